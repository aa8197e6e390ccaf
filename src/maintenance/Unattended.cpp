/*
 * Makes a database backup with no user present and proves it by restoring it. backupAndVerify
 * counts the rows, makes the archive, restores it into a scratch database, compares the counts,
 * and only then retires old archives through beyond. Its Outcome carries the result as text, which
 * record appends to a log, and to a separate notice file when the backup failed.
 */
#include "maintenance/Unattended.h"

#include "data/DbError.h"
#include "data/FbClient.h"
#include "maintenance/Backup.h"
#include "platform/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace dalu::unattended {

namespace {
// Serves both the working and the scratch database, so the two are reached on the same server with
// the same user.
ConnectionSettings settingsOf(const fbsvc::Login& login, const QString& database) {
    ConnectionSettings s;
    s.server = login.server;
    s.port = login.port;
    s.user = login.user;
    s.password = login.password;
    s.database = database;
    return s;
}

// True only when the whole line was written and flushed; a partial write counts as a failure.
bool append(const QString& path, const QString& line) {
    QFile f(path);
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    return f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text) &&
           f.write(bytes) == bytes.size() && f.flush();
}
} // namespace

QString logFile(const QString& archiveFolder) {
    return QDir(archiveFolder).filePath(QStringLiteral("sauvegardes-auto.log"));
}

QString noticeFile(const QString& archiveFolder) {
    return QDir(archiveFolder).filePath(QStringLiteral("sauvegardes-auto.alerte"));
}

bool record(const QString& archiveFolder, const QDateTime& when, const Outcome& o) {
    const QString line = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                         (o.ok ? QStringLiteral(" ") : QStringLiteral(" ÉCHEC : ")) + o.text;
    QDir().mkpath(archiveFolder);
    const bool logged = append(logFile(archiveFolder), line);
    // The notice is attempted before `logged` is looked at, so a log that cannot be written does
    // not suppress the alert. A success never touches the notice file.
    return (o.ok || append(noticeFile(archiveFolder), line)) && logged;
}

QString alertFolder() {
    return AppSettings::value(QStringLiteral("AlertFolder"), QStringLiteral("/var/lib/dalu-tp"));
}

// The first `keep` matching entries stay and the later ones are returned, so the order of
// backup::list decides which archives count as old. With keep = 3 and five matches, the fourth and
// fifth are returned. Zero or less retires none.
QStringList beyond(const QString& folder, const QString& label, int keep) {
    QStringList out;
    if (keep <= 0) return out;
    int seen = 0;
    for (const backup::Entry& e : backup::list(folder)) {
        // Entries without a valid date or under another label are neither counted nor returned, so
        // each label has its own quota.
        if (!e.when.isValid() || e.label != label) continue;
        if (++seen > keep) out << e.fileName;
    }
    return out;
}

Outcome backupAndVerify(const Options& o) {
    Outcome out;
    // Returns a copy of `out` as filled so far: a failure after the archive was made still carries
    // its path.
    const auto fail = [&out](const QString& why) {
        out.ok = false;
        out.text = why;
        return out;
    };
    if (o.password.isEmpty())
        return fail(QStringLiteral("mot de passe des archives non réglé (ArchivePassword)"));
    const ConnectionSettings working = settingsOf(o.login, o.database);

    // Counted before the archive is made and again after it, since rows may change while the
    // backup runs. An unreachable database ends here, before any archive exists.
    backup::Counts before;
    try {
        before = fbsvc::rowCounts(working);
    } catch (const DbError& e) {
        return fail(QStringLiteral("base injoignable : ") + e.text().simplified());
    }
    backup::Request r;
    r.login = o.login;
    r.database = o.database;
    r.folder = o.archiveFolder;
    r.label = o.label;
    r.password = o.password;
    r.when = o.when;
    backup::Made made;
    try {
        made = backup::make(r);
    } catch (const backup::BackupError& e) {
        return fail(e.text().simplified());
    }
    out.archive = made.path;
    const QString name = QFileInfo(made.path).fileName();

    // Verified: restored by the server into a scratch database, whose rows
    // must be those the working database held around the backup.
    backup::Counts after;
    backup::Counts restored;
    // Twelve random hexadecimal digits keep the name apart from other runs and from existing
    // databases.
    const QString scratch = QDir(o.scratchFolder).filePath(
        QStringLiteral("verification_") + QUuid::createUuid().toString(QUuid::Id128).left(12) +
        QStringLiteral(".FDB"));
    QString problem;
    try {
        after = fbsvc::rowCounts(working);
        backup::restore(made.path, o.password, o.login, scratch);
        restored = fbsvc::rowCounts(settingsOf(o.login, scratch));
    } catch (const backup::BackupError& e) {
        problem = e.text().simplified();
    } catch (const DbError& e) {
        problem = e.text().simplified();
    }
    try {
        // Runs before the verdict, so a failed verification also drops its scratch database. After
        // a successful restore the drop is tried even if this process cannot see the file; after a
        // failure, only if the file exists.
        if (QFileInfo::exists(scratch) || problem.isEmpty()) fb::dropDatabase(settingsOf(o.login, scratch));
    } catch (const DbError&) {
    }
    // After an error `restored` may be empty, and comparing it would bury the real cause under
    // differences.
    if (problem.isEmpty()) {
        const QStringList differences = backup::compareCounts(before, after, restored);
        if (!differences.isEmpty()) problem = differences.join(QStringLiteral("; "));
    }
    // Returns before the old archives are touched. The unverified archive stays on disk, and the
    // text names it.
    if (!problem.isEmpty())
        return fail(QStringLiteral("%1 (%2) non vérifiée : %3")
                        .arg(name, backup::sizeText(made.archiveSize), problem));

    // Only a verified archive lets the oldest ones go.
    for (const QString& old : beyond(o.archiveFolder, o.label, o.keep))
        if (QFile::remove(QDir(o.archiveFolder).filePath(old))) out.removed << old;
    // An old archive that could not be deleted is just left out of `removed`; the backup still
    // counts as a success.
    out.ok = true;
    out.text = QStringLiteral("%1 (%2) vérifiée : %3 tables, mêmes lignes")
                   .arg(name, backup::sizeText(made.archiveSize))
                   .arg(restored.size());
    if (!out.removed.isEmpty())
        out.text += QStringLiteral("; retirée(s) : ") + out.removed.join(QStringLiteral(", "));
    return out;
}

} // namespace dalu::unattended
