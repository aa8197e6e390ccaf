#include "platform/SingleInstance.h"

#include <QDir>

namespace dalu {

SingleInstance::SingleInstance(const QString& lockPath) : lock_(lockPath) {
    // A running instance may hold it for days: never stale by age, only when
    // the process that wrote it is gone.
    lock_.setStaleLockTime(0);
}

QString SingleInstance::defaultLockPath() {
    return QDir::tempPath() + QStringLiteral("/DALU_TP.lock");
}

bool SingleInstance::acquire() {
    return lock_.isLocked() || lock_.tryLock(0);
}

} // namespace dalu
