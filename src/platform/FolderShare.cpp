/*
 * Builds and starts one "net usershare add" command for each shared subfolder that exists. share()
 * walks the list made by commands(), which takes each access list from the settings and leaves the
 * share name to be checked by command(). A refused name comes back as an empty list and is dropped
 * in commands(), because share() calls first() on what it receives.
 */
#include "platform/FolderShare.h"

#include "platform/AppSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace dalu::FolderShare {

QStringList command(const QString& folder, const QString& acl, const QString& shareName) {
    const QFileInfo info(folder);
    const QString name = shareName.isEmpty() ? QDir(info.absoluteFilePath()).dirName() : shareName;
    // Share names: no separators or control characters, and not too long.
    static const QString refused = QStringLiteral("\\/[]:|<>+=;,*?\"");
    if (name.isEmpty() || name.size() > 80) return {};
    for (QChar c : name)
        if (refused.contains(c) || c.unicode() < 32) return {};
    return {QStringLiteral("net"), QStringLiteral("usershare"), QStringLiteral("add"), name,
            info.absoluteFilePath(), QStringLiteral("DALU TP"), acl, QStringLiteral("guest_ok=n")};
}

QList<QStringList> commands(const QString& folder) {
    const QDir program(QFileInfo(folder).absoluteFilePath());
    const struct {
        const char* sub;
        const char* setting;
        const char* acl;
    } shares[] = {{"ARCHIVE", "ShareAclArchive", "dalu_tp:F"},
                  {"Updates", "ShareAcl", "dalu_tp:R"},
                  {"DOC_OUVRIER", "ShareAclDocuments", "dalu_tp:F"}};
    QList<QStringList> out;
    for (const auto& s : shares) {
        const QString sub = QString::fromLatin1(s.sub);
        if (!program.exists(sub)) continue;
        // The share is named after both folders: ARCHIVE inside /srv/DALU_TP becomes
        // "DALU_TP_ARCHIVE". The table's access list serves only as the default for the setting.
        const QStringList cmd = command(
            program.filePath(sub),
            AppSettings::value(QString::fromLatin1(s.setting), QString::fromLatin1(s.acl)),
            program.dirName() + QLatin1Char('_') + sub);
        if (!cmd.isEmpty()) out << cmd;
    }
    return out;
}

void share(const QString& folder) {
    if (QStandardPaths::findExecutable(QStringLiteral("net")).isEmpty()) return;
    // Program and arguments are handed over separately, so spaces in a folder name need no
    // quoting.
    for (const QStringList& cmd : commands(folder))
        QProcess::startDetached(cmd.first(), cmd.mid(1));
}

} // namespace dalu::FolderShare
