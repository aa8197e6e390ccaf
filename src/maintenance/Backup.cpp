/*
 * Makes, lists and restores backup archives, and swaps the working database for a restored one. A
 * backup or restore runs the server's part on a second thread and the ZIP part on the calling
 * thread, with a BytePipe carrying the bytes between them. Whichever side fails ends the pipe, the
 * thread is joined, and only then is the failure raised as a BackupError. replaceDatabase() builds
 * on restore() and touches the working file only after the new one has been opened. The other
 * functions derive file names, sizes and row count differences.
 */
#include "maintenance/Backup.h"

#include "data/DbError.h"
#include "data/FbClient.h"
#include "platform/BytePipe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <exception>
#include <thread>

namespace dalu::backup {

namespace {

// Counted in UTF-16 units. The date and time add 19 characters and ".zip" 4, so a dated archive
// name stays within 123.
constexpr int kMaxNamePart = 100;

// The closing sentence holds because make() refuses an existing path and deletes only the file it
// has just written.
QString failedStep(const QString& step, const QString& reason) {
    return QStringLiteral("Sauvegarde échouée (%1) : %2\nLes archives précédentes n'ont pas été "
                          "touchées.")
        .arg(step, reason);
}

// A writer gone away (the other side failed): its own text says why.
struct Stopped {};

} // namespace

// Checks text that will become part of a file name. `why` may be null and is written only on
// refusal. Nothing is trimmed or corrected: the text is accepted as it stands or refused.
bool validNamePart(const QString& text, QString* why) {
    const auto refuse = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    if (text.trimmed().isEmpty()) return refuse(QStringLiteral("Le nom est vide."));
    if (text.size() > kMaxNamePart)
        return refuse(QStringLiteral("Le nom dépasse %1 caractères.").arg(kMaxNamePart));
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (const QChar c : text) {
        // Other_Format covers invisible characters such as zero-width or direction marks, which
        // would let two different names look the same.
        if (c.unicode() < 32 || c.unicode() == 127 || c.category() == QChar::Other_Format)
            return refuse(QStringLiteral("Le nom contient un caractère de contrôle."));
        if (forbidden.contains(c))
            return refuse(QStringLiteral("Le nom ne peut pas contenir « %1 ».").arg(c));
    }
    if (text.startsWith(QLatin1Char('.')))
        return refuse(QStringLiteral("Le nom ne peut pas commencer par un point."));
    // Windows drops a final dot or space from a file name, so the file would not carry the name
    // asked for.
    if (text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char(' ')) ||
        text.startsWith(QLatin1Char(' ')))
        return refuse(QStringLiteral("Le nom ne peut pas commencer ni finir par un espace, ni finir "
                                     "par un point."));
    return true;
}

// Precise to the minute: the same label twice within one minute gives the same name, which make()
// refuses. With the year first, archives of one label sort by date when sorted by name.
QString archiveName(const QString& label, const QDateTime& when) {
    return label + QStringLiteral("__") + when.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral("__") + when.toString(QStringLiteral("HH-mm"));
}

QList<Entry> list(const QString& folder) {
    // Anchored at the end with a greedy first group, so a label may itself contain "__": in "A__B"
    // followed by date and time, the label is "A__B".
    static const QRegularExpression dated(
        QStringLiteral("^(.*)__(\\d{4})-(\\d{2})-(\\d{2})__(\\d{2})-(\\d{2})$"));
    QList<Entry> out;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.zip")}, QDir::Files | QDir::Readable,
                                   QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& f : files) {
        Entry e;
        e.fileName = f.fileName();
        e.name = e.fileName.left(e.fileName.size() - 4);
        // Default for names without a usable date: the whole name is the label and `when` stays
        // invalid.
        e.label = e.name;
        const auto m = dated.match(e.name);
        if (m.hasMatch()) {
            const QDate d(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
            const QTime t(m.captured(5).toInt(), m.captured(6).toInt());
            // Digits may fit the pattern and still be no date, such as month 13 or hour 25; the
            // entry is then listed as undated.
            if (d.isValid() && t.isValid()) {
                e.when = QDateTime(d, t);
                e.label = m.captured(1);
            }
        }
        out.append(e);
    }
    // Dated entries come first, newest to oldest, then the undated ones; equal dates and undated
    // entries go by name without regard to case.
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        if (a.when.isValid() != b.when.isValid()) return a.when.isValid();
        if (a.when != b.when) return a.when > b.when;
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return out;
}

// The user's name becomes part of the path, so it must pass validNamePart(): a slash in it would
// point to another folder. "BASE.fdb" and user "U1" give "BASE_U1.FDB", the same path each time
// for that user. An empty result means refused.
QString copyPath(const QString& workingDatabase, const QString& user, QString* why) {
    QString reason;
    if (!validNamePart(user, &reason)) {
        if (why)
            *why = QStringLiteral("Le nom d'utilisateur « %1 » ne peut pas servir de nom de "
                                  "fichier : %2")
                       .arg(user, reason);
        return {};
    }
    QString stem = workingDatabase;
    if (stem.endsWith(QLatin1String(".fdb"), Qt::CaseInsensitive)) stem.chop(4);
    return stem + QLatin1Char('_') + user + QStringLiteral(".FDB");
}

// Below 1 MiB, sizes are rounded up to whole Ko and never show 0: 0 or 1 byte gives 1 Ko, 1,025
// bytes give 2 Ko. From 1 MiB on there is one decimal, so 1,572,864 bytes read "1,5 Mo".
QString sizeText(qint64 bytes) {
    const QLocale fr(QLocale::French, QLocale::France);
    if (bytes < 1024 * 1024)
        return fr.toString(qMax<qint64>(1, (bytes + 1023) / 1024)) + QStringLiteral(" Ko");
    return fr.toString(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" Mo");
}

// Checks the name and folder, streams the server's backup into a new ZIP, then reads that ZIP
// back. It returns only when both passes agree; otherwise it throws BackupError.
Made make(const Request& r) {
    QString why;
    if (!validNamePart(r.label, &why))
        throw BackupError(QStringLiteral("Nom d'archive refusé : ") + why);

    // The folder first: a backup that could not be kept is not started.
    const QString folder = QDir::cleanPath(r.folder);
    if (!QDir().mkpath(folder))
        throw BackupError(failedStep(QStringLiteral("dossier des archives"),
                                     QStringLiteral("impossible de créer %1").arg(folder)));
    {
        // Creating a real file tests the folder better than its permission flags would. The probe
        // is deleted at the end of this block.
        QTemporaryFile probe(folder + QStringLiteral("/.essai_XXXXXX"));
        if (!probe.open())
            throw BackupError(failedStep(QStringLiteral("dossier des archives"),
                                         QStringLiteral("%1 n'accepte pas d'écriture (%2)")
                                             .arg(folder, probe.errorString())));
    }

    // A name given in the request replaces the dated one, and also names the member inside the
    // ZIP.
    const QString name = r.name.isEmpty() ? archiveName(r.label, r.when) : r.name;
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".zip");
    if (QFileInfo::exists(path))
        throw BackupError(QStringLiteral("Une archive nommée %1.zip existe déjà (même nom dans la "
                                         "même minute) : elle est gardée telle quelle. Changez le "
                                         "nom ou attendez la minute suivante.")
                              .arg(name));

    // The server streams the backup into a pipe; the archive is written from it.
    BytePipe pipe;
    // Written by the thread and read only after join(), so it needs no lock.
    QString serverFailure;
    // Each handler stays inside the lambda because an exception leaving a std::thread ends the
    // program.
    std::thread server([&] {
        try {
            fbsvc::backup(r.login, r.database, [&](const char* data, qsizetype size) {
                // A refused write means the archive side has given up. Throwing is the way out of
                // fbsvc::backup(), and no text is recorded since the other side holds the reason.
                if (!pipe.write(data, size)) throw Stopped{};
            });
            // Reached only when the server has sent everything, so a broken backup is not taken
            // for a complete one.
            pipe.finish();
        } catch (const DbError& e) {
            serverFailure = e.text();
            pipe.fail(e.text());
        } catch (const Stopped&) {
        } catch (const std::exception& e) {
            serverFailure = QString::fromLocal8Bit(e.what());
            pipe.fail(serverFailure);
        }
    });
    archive::Digest written;
    QString writeFailure;
    try {
        written = archive::write(
            path, name + QStringLiteral(".nbk"), r.password,
            [&](char* buffer, qsizetype capacity) -> qsizetype {
                const qsizetype n = pipe.read(buffer, capacity);
                // A negative count means the server side failed. Stopped travels through
                // archive::write(), which discards the unfinished ZIP and rethrows it.
                if (n < 0) throw Stopped{};
                return n;
            },
            r.level);
    } catch (const archive::ArchiveError& e) {
        writeFailure = e.text();
    } catch (const Stopped&) {
    }
    // Must come before join(): if the archive side stopped early, the thread may still be sending,
    // and this makes its next write fail so that it can end.
    pipe.fail(QStringLiteral("arrêt"));
    server.join();
    // The side that merely got Stopped leaves its text empty, so the message shown is that of the
    // side where the trouble began.
    if (!serverFailure.isEmpty())
        throw BackupError(failedStep(QStringLiteral("sauvegarde par le serveur"), serverFailure));
    if (!writeFailure.isEmpty())
        throw BackupError(failedStep(QStringLiteral("écriture de l'archive"), writeFailure));
    // A backup of zero bytes still makes a valid ZIP, so it has to be caught by its size.
    if (written.size == 0) {
        QFile::remove(path);
        throw BackupError(failedStep(QStringLiteral("sauvegarde par le serveur"),
                                     QStringLiteral("le serveur n'a rien envoyé")));
    }

    // Read back whole: the archive counts as made only once it opens with the
    // password and gives back what the server sent, to the last byte.
    QString readFailure;
    try {
        // The consumer drops the bytes; only the size and hash matter here.
        const archive::Digest back = archive::read(path, r.password, [](const char*, qsizetype) {});
        if (!(back == written))
            readFailure = QStringLiteral("le contenu relu diffère de la sauvegarde");
    } catch (const archive::ArchiveError& e) {
        readFailure = e.text();
    }
    if (!readFailure.isEmpty()) {
        // A file that failed the check must not stay, or list() would offer it as an archive.
        QFile::remove(path);
        throw BackupError(failedStep(QStringLiteral("relecture de l'archive"), readFailure));
    }
    // Two sizes: the ZIP on disk, then the uncompressed backup.
    return {path, QFileInfo(path).size(), written.size};
}

// The reverse of make(): the calling thread unpacks the archive and the second thread feeds the
// server. The server's part has already started when the password is tried, so a wrong one must
// end the pipe too.
void restore(const QString& zip, const QString& password, const fbsvc::Login& login,
             const QString& target) {
    BytePipe pipe;
    QString serverFailure;
    std::thread server([&] {
        try {
            fbsvc::restore(login, target, [&](char* buffer, qsizetype capacity) -> qsizetype {
                const qsizetype n = pipe.read(buffer, capacity);
                if (n < 0) throw Stopped{};
                return n;
            });
        } catch (const DbError& e) {
            serverFailure = e.text();
        } catch (const Stopped&) {
            // Unlike in make(), Stopped leaves a text here, so an interrupted restore cannot pass
            // for a finished one. An archive error, if there is one, is still reported ahead of
            // it.
            serverFailure = QStringLiteral("restauration interrompue");
        } catch (const std::exception& e) {
            serverFailure = QString::fromLocal8Bit(e.what());
        }
        // Runs after success and failure alike: if the server stopped before the end of the data,
        // the unpacking side's next write is refused and it stops too.
        pipe.fail(QStringLiteral("arrêt"));
    });
    QString readFailure;
    try {
        archive::read(zip, password, [&](const char* data, qsizetype size) {
            if (!pipe.write(data, size)) throw Stopped{};
        });
        // Comes after archive::read() has returned, hence after its final checks. Damage found at
        // the very last byte therefore reaches the server as a failure, not as a normal end.
        pipe.finish();
    } catch (const archive::ArchiveError& e) {
        readFailure = e.text();
        pipe.fail(readFailure);
    } catch (const Stopped&) {
    }
    server.join();
    // The archive's fault first: the server's refusal then only follows from it.
    if (!readFailure.isEmpty())
        throw BackupError(QStringLiteral("Restauration impossible : ") + readFailure);
    if (!serverFailure.isEmpty())
        throw BackupError(QStringLiteral("Restauration refusée par le serveur : ") + serverFailure);
}

namespace {
// The service login turned into ordinary connection settings for one database file.
ConnectionSettings settingsOf(const fbsvc::Login& login, const QString& database) {
    ConnectionSettings s;
    s.server = login.server;
    s.port = login.port;
    s.user = login.user;
    s.password = login.password;
    s.database = database;
    return s;
}

// Clean-up on the way to another error: a failure here is swallowed so that the first reason
// reaches the user.
void dropQuietly(const fbsvc::Login& login, const QString& database) {
    try {
        fb::dropDatabase(settingsOf(login, database));
    } catch (const DbError&) {
    }
}
} // namespace

// Works on the database file through local paths, so it must run on the machine that holds it.
// Returns the path under which the former database is kept.
QString replaceDatabase(const QString& zip, const QString& password, const fbsvc::Login& login,
                        const QString& target, const QDateTime& when) {
    if (!QFileInfo::exists(target))
        throw BackupError(QStringLiteral("La base %1 n'existe pas sur ce poste.").arg(target));
    QString stem = target;
    if (stem.endsWith(QLatin1String(".fdb"), Qt::CaseInsensitive)) stem.chop(4);
    const QString stamp = when.toString(QStringLiteral("yyyy-MM-dd__HH-mm-ss"));
    // Both names lie in the folder of `target`, so the later renames do not move data. For
    // "BASE.FDB" they are "BASE_restauration__" and "BASE_avant_restauration__", each followed by
    // the time to the second.
    const QString fresh = stem + QStringLiteral("_restauration__") + stamp + QStringLiteral(".FDB");
    const QString kept = stem + QStringLiteral("_avant_restauration__") + stamp + QStringLiteral(".FDB");
    if (QFileInfo::exists(fresh) || QFileInfo::exists(kept))
        throw BackupError(QStringLiteral("Une restauration vient d'avoir lieu : recommencez dans "
                                         "une seconde."));

    // 1. The archive into a new file, which must open.
    restore(zip, password, login, fresh);
    QString why;
    // Up to here the working database has not been touched, so giving up only means dropping the
    // new file.
    if (!fb::canAttach(settingsOf(login, fresh), login.connectTimeout, &why)) {
        dropQuietly(login, fresh);
        throw BackupError(QStringLiteral("La base restaurée ne s'ouvre pas : ") + why);
    }

    // 2. Closed to everyone, or refused while anyone is at work on it.
    try {
        // Done after the long restore, so the working database is closed only for the exchange. It
        // must precede the renames, which need a file nobody has open.
        fbsvc::shutdownIfUnused(login, target);
    } catch (const DbError& e) {
        dropQuietly(login, fresh);
        throw BackupError(QStringLiteral("La base %1 est ouverte par d'autres postes : fermez-y "
                                         "DALU TP puis recommencez. Rien n'a été changé.\n(%2)")
                              .arg(target, e.text()));
    }

    // 3. The two files trade places; the working one is kept.
    const auto putBack = [&](const QString& reason) {
        try {
            fbsvc::bringOnline(login, target);
        } catch (const DbError&) {
        }
        dropQuietly(login, fresh);
        throw BackupError(QStringLiteral("Remplacement de la base impossible : %1. Rien n'a été "
                                         "changé.")
                              .arg(reason));
    };
    if (!QFile::rename(target, kept))
        putBack(QStringLiteral("%1 ne peut pas être renommée").arg(target));
    if (!QFile::rename(fresh, target)) {
        // The former file gets its name back first, because putBack() brings the database online
        // under `target`.
        QFile::rename(kept, target);
        putBack(QStringLiteral("%1 ne peut pas prendre la place de %2").arg(fresh, target));
    }
    // The former database stays usable under its new name.
    try {
        // The shutdown state is stored in the database file and followed it through the rename.
        // The restored file was never shut down. A failure is ignored, as the exchange is already
        // done.
        fbsvc::bringOnline(login, kept);
    } catch (const DbError&) {
    }
    return kept;
}

// The source may be in use during the backup, so a restored count is accepted anywhere between the
// counts taken before and after. With 10 before and 14 after, 12 passes and 15 is reported. An
// empty list means no difference; only tables present in `before` are checked.
QStringList compareCounts(const Counts& before, const Counts& after, const Counts& restored) {
    QStringList out;
    QHash<QString, qint64> got;
    for (const auto& [table, n] : restored) got.insert(table, n);
    QHash<QString, qint64> late;
    for (const auto& [table, n] : after) late.insert(table, n);
    for (const auto& [table, n] : before) {
        // A table missing from `after` falls back to its earlier count, which then must match
        // exactly.
        const qint64 other = late.value(table, n);
        const qint64 low = qMin(n, other);
        const qint64 high = qMax(n, other);
        // Tested apart, because value() would give 0 for a missing table and it would pass for an
        // empty one.
        if (!got.contains(table)) {
            out << QStringLiteral("%1 : table absente de la copie restaurée").arg(table);
            continue;
        }
        const qint64 r = got.value(table);
        if (r < low || r > high)
            out << (low == high ? QStringLiteral("%1 : %2 lignes au lieu de %3").arg(table).arg(r).arg(low)
                                : QStringLiteral("%1 : %2 lignes, hors de %3 à %4")
                                      .arg(table).arg(r).arg(low).arg(high));
    }
    return out;
}

} // namespace dalu::backup
