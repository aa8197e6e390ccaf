/*
 * Keeps this post's settings as key=value lines in a per-user file and works out which source each
 * secret comes from. Nothing is cached: value() parses the file at each call, and setValue() reads
 * the pairs, changes one and writes the whole file again. The only state held in memory is the two
 * override paths set by useFile() and usePostFile(), which later calls follow.
 */
#include "platform/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace dalu::AppSettings {

namespace {
// A static inside the function is built at first use, so it is ready even for code that runs
// during static initialisation. The reference returned lets useFile() assign through it.
QString& overridden() {
    static QString path;
    return path;
}
QString& overriddenPost() {
    static QString path;
    return path;
}

QString configDir() {
    if (!overridden().isEmpty()) return QFileInfo(overridden()).absolutePath();
    // $XDG_CONFIG_HOME (~/.config); a test folder of its own while
    // QStandardPaths is in test mode, so suites never touch the real file.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/DALU_TP");
}

// A file that is missing or cannot be read gives an empty list, so callers fall back to their
// defaults. The default path is worked out at each call and so follows useFile().
QList<QPair<QString, QString>> readAll(const QString& path = filePath()) {
    QList<QPair<QString, QString>> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char('[')))
            continue;
        // Cut at the first equals sign: "k=a=b" gives key "k" and value "a=b". Lines without one,
        // or with nothing before it, are ignored.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        out.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return out;
}
} // namespace

QString filePath() {
    return overridden().isEmpty() ? configDir() + QStringLiteral("/DALU_TP.conf") : overridden();
}

void useFile(const QString& path) { overridden() = path; }

QString postFilePath() {
    if (!overriddenPost().isEmpty()) return overriddenPost();
    if (QStandardPaths::isTestModeEnabled())
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/DALU_TP/poste.conf");
    return QStringLiteral("/etc/dalu-tp/poste.conf");
}

void usePostFile(const QString& path) { overriddenPost() = path; }

QString value(const QString& key, const QString& fallback) {
    for (const auto& [k, v] : readAll())
        if (k == key) return v;
    return fallback;
}

void setValue(const QString& key, const QString& value) {
    auto all = readAll();
    bool found = false;
    for (auto& kv : all)
        if (kv.first == key) {
            kv.second = value;
            found = true;
        }
    if (!found) all.append({key, value});
    QDir().mkpath(configDir());
    QFile::setPermissions(configDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
    // QSaveFile writes to a temporary file and replaces the real one at commit(), so an
    // interrupted write leaves the former settings whole.
    QSaveFile f(filePath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return;
    // Set before the first byte is written, so the secrets are never in a file that others can
    // read.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const auto& [k, v] : all) f.write((k + QLatin1Char('=') + v + QLatin1Char('\n')).toUtf8());
    f.commit();
    QFile::setPermissions(filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

namespace {
// ISC_PASSWORD of the server package's file, when this process may read it.
QString serverPackagePassword() {
    const QString handed = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
    // The copy handed over by systemd is preferred when it exists; otherwise the package's own
    // file is tried.
    QFile f(!handed.isEmpty() && QFileInfo::exists(handed + QStringLiteral("/sysdba"))
                ? handed + QStringLiteral("/sysdba")
                : QStringLiteral("/etc/firebird/3.0/SYSDBA.password"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Multiline mode lets the key start any line, and the quotes are optional: both
    // ISC_PASSWORD="abc" and ISC_PASSWORD=abc give abc.
    const auto m = QRegularExpression(QStringLiteral("^ISC_PASSWORD=\"?([^\"\n]*)\"?"),
                                      QRegularExpression::MultilineOption)
                       .match(QString::fromUtf8(f.readAll()));
    return m.hasMatch() ? m.captured(1) : QString();
}
} // namespace

// Looks at the setting alone, so it can be false while dbaPassword() still finds the server
// package's password.
bool hasDbaPassword() { return !value(QStringLiteral("DbaPassword"), QString()).isEmpty(); }
QString dbaPassword() {
    const QString set = value(QStringLiteral("DbaPassword"), QString());
    return set.isEmpty() ? serverPackagePassword() : set;
}
void setDbaPassword(const QString& password) { setValue(QStringLiteral("DbaPassword"), password); }
QString archivePassword() {
    // An empty entry in the post-wide file counts as not set and lets the user's own setting
    // apply.
    for (const auto& [k, v] : readAll(postFilePath()))
        if (k == QLatin1String("ArchivePassword") && !v.isEmpty()) return v;
    return value(QStringLiteral("ArchivePassword"), QString());
}
// Writes the user's file only; a password in the post-wide file still takes precedence when read
// back.
void setArchivePassword(const QString& password) {
    setValue(QStringLiteral("ArchivePassword"), password);
}

QString randomPassword(int length) {
    // The look-alikes I, O, l, 0 and 1 are left out, as the password may be copied by hand.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    // Leaves out the string's closing null character, which could otherwise be drawn.
    constexpr int n = int(sizeof(alphabet)) - 1;
    QString out;
    out.reserve(length);
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < length; ++i) out += QLatin1Char(alphabet[random->bounded(n)]);
    return out;
}

int connectTimeout() {
    constexpr int kDefault = 15;
    bool ok = false;
    const int seconds = value(QStringLiteral("ConnectTimeout"), QString()).toInt(&ok);
    // An absent setting fails the conversion and gives 15, as do "0" and "601".
    return ok && seconds >= 1 && seconds <= 600 ? seconds : kDefault;
}

} // namespace dalu::AppSettings
