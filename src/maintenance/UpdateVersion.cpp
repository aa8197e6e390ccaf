/*
 * Decides, without touching network or files beyond the test of the server's name, which version
 * of the program wins and where it is taken from. numbersOf() turns a text into four numbers, and
 * every comparison rests on it. Versions::computeApply() picks the highest version; choose() then
 * needs that result to find its source and the copies to relay.
 */
#include "maintenance/UpdateVersion.h"

#include "platform/NetworkPath.h"

#include <QList>
#include <QStringList>

namespace dalu::Update {

namespace {

// The numbers of a version, or nothing for a text that is not one.
bool numbersOf(const QString& text, QList<quint64>& out) {
    // On success the list holds exactly four numbers: "1.2" gives 1, 2, 0, 0, while "1..2" is
    // refused for its empty field. On failure it may be partly filled.
    out.clear();
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    const QStringList parts = t.split(QLatin1Char('.'));
    if (parts.size() > 4) return false;
    for (const QString& p : parts) {
        // Nine digits at most, so the conversion below cannot overflow.
        if (p.isEmpty() || p.size() > 9) return false;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        out.append(p.toULongLong());
    }
    while (out.size() < 4)
        out.append(0);
    return true;
}

} // namespace

bool isVersion(const QString& text) {
    QList<quint64> n;
    return numbersOf(text, n);
}

int compareVersions(const QString& a, const QString& b) {
    QList<quint64> x, y;
    const bool okA = numbersOf(a, x);
    const bool okB = numbersOf(b, y);
    // A valid text counts 1 and an invalid one 0: valid against invalid gives 1, two invalid texts
    // give 0.
    if (!okA || !okB) return int(okA) - int(okB);
    for (int i = 0; i < 4; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

SiteEntry parseVersionFile(const QByteArray& text, const QString& appName) {
    const QString all = QString::fromUtf8(text);
    const QString name = appName + QLatin1Char(' ');
    qsizetype from = 0;
    while (true) {
        const qsizetype at = all.indexOf(name, from);
        if (at < 0) return {};
        // A rejected match resumes the search one character further on.
        from = at + 1;
        // The name must open an entry: the start of the file or after the
        // previous entry's ";" (blanks and line ends between them).
        qsizetype before = at - 1;
        while (before >= 0 && all.at(before).isSpace())
            --before;
        if (before >= 0 && all.at(before) != QLatin1Char(';')) continue;
        const qsizetype end = all.indexOf(QLatin1Char(';'), at);
        if (end < 0) return {};
        QString entry = all.mid(at, end - at);
        while (!entry.isEmpty() && entry.back().isSpace())
            entry.chop(1);
        const QStringList fields = entry.split(QLatin1Char(' '));
        SiteEntry e;
        if (fields.size() > 1) e.date = fields[1].trimmed();
        if (fields.size() > 2) e.version = fields[2].trimmed();
        return e;
    }
}

bool isClientPost(const QString& server) {
    const QString s = server.trimmed();
    if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String("127.0.0.1") ||
        s.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return false;
    // The server's own address: its share is its own program folder.
    return !NetworkPath::isThisMachine(s);
}

void Versions::computeApply() {
    Apply_Version = Application_Version;
    // An empty or invalid version never replaces the current one, since it compares lower or
    // equal.
    for (const QString* v : {&Updates_Version, &Server_Version, &Site_Version})
        if (compareVersions(*v, Apply_Version) > 0) Apply_Version = *v;
}

Plan choose(const Versions& v, bool clientPost) {
    Plan p;
    if (!v.updateAvailable()) return p;
    const auto same = [&](const QString& x) { return compareVersions(x, v.Apply_Version) == 0; };
    // With Updates and Site at 1.0.3 and Server at 1.0.2, the local copy is taken, sparing the
    // download, and a client post relays it to the server.
    if (same(v.Updates_Version)) {
        p.source = Source::Updates;
        p.relayToServer = clientPost && compareVersions(v.Updates_Version, v.Server_Version) > 0;
    } else if (same(v.Server_Version)) {
        p.source = Source::Server;
        p.relayToLocal = compareVersions(v.Server_Version, v.Updates_Version) > 0;
    } else if (same(v.Site_Version)) {
        p.source = Source::Site;
        p.relayToServer = clientPost && compareVersions(v.Site_Version, v.Server_Version) > 0;
    }
    return p;
}

} // namespace dalu::Update
