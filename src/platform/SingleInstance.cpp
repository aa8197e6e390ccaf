#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace dalu {

SingleInstance::SingleInstance(const QString& lockPath) : lock_(lockPath) {
    // A running instance may hold it for days: never stale by age, only when
    // the process that wrote it is gone.
    lock_.setStaleLockTime(0);
}

QString SingleInstance::defaultLockPath() {
    // Qt hands out the runtime folder only when it is the user's own and
    // 0700 (creating it so); a folder others can write could let another
    // user hold or replace the lock.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
              QStringLiteral("/DALU_TP");
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
    }
    return dir + QStringLiteral("/DALU_TP.lock");
}

bool SingleInstance::acquire() {
    return lock_.isLocked() || lock_.tryLock(0);
}

} // namespace dalu
