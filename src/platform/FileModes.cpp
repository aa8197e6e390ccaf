#include "platform/FileModes.h"

#include <QFile>
#include <sys/stat.h>

namespace dalu::FileModes {

namespace {
// The mask as the kernel reports it, without changing it (umask() can only
// be read by setting it, which other threads creating files would see).
bool maskFromProc(mode_t* mask) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return false;
    while (!status.atEnd()) {
        const QByteArray line = status.readLine();
        if (!line.startsWith("Umask:")) continue;
        bool ok = false;
        const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
        if (ok) *mask = mode_t(value);
        return ok;
    }
    return false;
}

mode_t currentMask() {
    mode_t mask = 0;
    if (maskFromProc(&mask)) return mask;
    mask = ::umask(022);
    ::umask(mask);
    return mask;
}
} // namespace

QFileDevice::Permissions newFile() {
    const mode_t mode = 0666 & ~currentMask();
    QFileDevice::Permissions p;
    // Qt sets the owner and user flags together.
    if (mode & S_IRUSR) p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & S_IWUSR) p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & S_IRGRP) p |= QFileDevice::ReadGroup;
    if (mode & S_IWGRP) p |= QFileDevice::WriteGroup;
    if (mode & S_IROTH) p |= QFileDevice::ReadOther;
    if (mode & S_IWOTH) p |= QFileDevice::WriteOther;
    return p;
}

QFileDevice::Permissions groupFolder() {
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
           QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser |
           QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup;
}

QFileDevice::Permissions groupFile() {
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
           QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::WriteGroup;
}

} // namespace dalu::FileModes
