#include "platform/FolderShare.h"

#include "platform/AppSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace dalu::FolderShare {

QStringList command(const QString& folder, const QString& acl) {
    const QFileInfo info(folder);
    const QString name = QDir(info.absoluteFilePath()).dirName();
    // Share names: no separators or control characters, and not too long.
    static const QString refused = QStringLiteral("\\/[]:|<>+=;,*?\"");
    if (name.isEmpty() || name.size() > 80) return {};
    for (QChar c : name)
        if (refused.contains(c) || c.unicode() < 32) return {};
    return {QStringLiteral("net"), QStringLiteral("usershare"), QStringLiteral("add"), name,
            info.absoluteFilePath(), QStringLiteral("DALU TP"), acl, QStringLiteral("guest_ok=n")};
}

void share(const QString& folder) {
    if (QStandardPaths::findExecutable(QStringLiteral("net")).isEmpty()) return;
    const QStringList cmd =
        command(folder, AppSettings::value(QStringLiteral("ShareAcl"), QStringLiteral("Everyone:R")));
    if (cmd.isEmpty()) return;
    QProcess::startDetached(cmd.first(), cmd.mid(1));
}

} // namespace dalu::FolderShare
