/*
 * Locates, creates and reads the small ini file that holds a post's server address and database
 * path. The path comes from pathIn(), writeIfAbsent() creates the file, and read() fetches both
 * keys through readValue(), which opens and scans the file anew on each call. Nothing is cached,
 * so an edit made by hand is seen at the next read.
 */
#include "app/ConfigFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace dalu::ConfigFile {

QString missingKeyText() {
    return QStringLiteral("default\u00A0value");
}
QString defaultServer() {
    return QStringLiteral("127.0.0.1");
}
QString defaultDatabase() {
    QString home = qEnvironmentVariable("DALU_HOME");
    if (home.isEmpty()) home = QStringLiteral("/opt/DALU_TP");
    // "/srv/dalu/" and "/srv/dalu" give the same path; a lone "/" shrinks to nothing and gives
    // "/BASE/BASE_TP.FDB".
    while (home.endsWith(QLatin1Char('/')))
        home.chop(1);
    return home + QStringLiteral("/BASE/BASE_TP.FDB");
}

QString pathIn(const QString& folder) {
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir + QString::fromUtf16(kFileName);
}

bool writeIfAbsent(const QString& path, const QString& ip, const QString& base, QString* error) {
    if (QFileInfo::exists(path)) return true;
    QFile f(path);
    // NewOnly: a file that appeared meanwhile is never overwritten.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // Losing the race to another writer counts as success, like finding the file at the start.
        if (f.error() == QFileDevice::OpenError && QFileInfo::exists(path)) return true;
        if (error) *error = f.errorString();
        return false;
    }
    const QString text = QLatin1Char('[') + QString::fromUtf16(kSection) +
                         QStringLiteral("]\nIP=") + ip + QStringLiteral("\nBASE=") + base +
                         QLatin1Char('\n');
    const QByteArray bytes = text.toUtf8();
    // The size is compared in bytes of UTF-8, and flush() brings out a write error, such as a full
    // disk, while it can still be reported.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        if (error) *error = f.errorString();
        f.close();
        f.remove(); // a half-written file would be read as the configuration
        return false;
    }
    return true;
}

namespace {
QString unquote(QString v) {
    v = v.trimmed();
    // The quotes must be the same at both ends: "a b" in double quotes loses them, while a lone
    // quote or a mixed pair stays. Blanks inside the quotes are kept.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) &&
        v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}
} // namespace

QString readValue(const QString& path, const QString& section, const QString& key,
                  const QString& fallback) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return fallback;
    QString text = QString::fromUtf8(f.readAll());
    // With the byte order mark left in front, a section header on the first line would not start
    // with '[' and would be missed.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

    bool inSection = false;
    bool sectionSeen = false;
    for (QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
        // Trimming also drops the carriage return of a file with Windows line ends.
        const QStringView line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // A header without its closing bracket is still accepted: the name is then the rest of
            // the line.
            const QStringView name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // Only the first section of that name is searched.
            if (inSection || sectionSeen)
                inSection = false;
            else
                inSection = sectionSeen = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection) continue;
        // Split at the first '=', so a value may itself contain that sign.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return unquote(line.mid(eq + 1).toString());
    }
    return fallback;
}

ServerConfig read(const QString& path) {
    const QString section = QString::fromUtf16(kSection);
    ServerConfig c;
    c.ip = readValue(path, section, QStringLiteral("IP"), missingKeyText());
    c.base = readValue(path, section, QStringLiteral("BASE"), missingKeyText());
    // Applies to a key that is present but blank. A missing IP keeps the missing-key text, and a
    // blank BASE stays blank.
    if (c.ip.trimmed().isEmpty()) c.ip = defaultServer();
    return c;
}

} // namespace dalu::ConfigFile
