/*
 * Writes a desktop entry that starts the given program, named after its executable, then marks it
 * executable.
 */
#include "platform/DesktopShortcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace dalu::DesktopShortcut {

namespace {
// Quoting of an argument of the Exec key (desktop entry specification).
QString quoteExec(const QString& arg) {
    QString out;
    for (QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    // A percent sign starts a field code in an Exec key, so a literal one is doubled: "50%"
    // becomes "50%%".
    out.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Values of other keys: no new lines.
QString plain(QString v) {
    // Backslashes go first; otherwise the one added for a new line would be doubled in its turn.
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return v;
}
} // namespace

QString displayName(const QString& executablePath) {
    // Only the last extension is dropped: "My_Tool.v2.bin" gives "My Tool.v2".
    return QFileInfo(executablePath).completeBaseName().replace(QLatin1Char('_'), QLatin1Char(' '));
}

bool create(const QString& executablePath, const QString& desktopFolder) {
    QString folder = desktopFolder;
    // An empty folder argument means the user's own desktop.
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) return false;
    const QFileInfo exe(executablePath);
    const QString name = displayName(executablePath);
    QSaveFile f(QDir(folder).filePath(name + QStringLiteral(".desktop")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\n"
                                        "Comment=Shortcut to %1\nExec=%2\nPath=%3\nIcon=%4\n"
                                        "Terminal=false\n")
                             .arg(plain(name), quoteExec(exe.absoluteFilePath()),
                                  plain(exe.absolutePath()), plain(exe.absoluteFilePath()));
    f.write(text.toUtf8());
    // The entry has its final name only after commit(), so the permissions are set after it.
    if (!f.commit()) return false;
    // Desktops only start entries marked executable.
    QFile::setPermissions(f.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ReadOther);
    return true;
}

} // namespace dalu::DesktopShortcut
