// Backups into encrypted archives and restores, on the real server: archives
// that 7-Zip reads with the archive password and that restore to the same
// rows, the archives made before (traditional ZIP encryption), names refused
// and listed, and every failure said with nothing lost: a folder that takes
// no writing, a server that refuses, a full disk, a wrong password, a
// damaged archive.

#include "data/DatabaseCreator.h"
#include "data/FbClient.h"
#include "data/RowSet.h"
#include "maintenance/Backup.h"
#include "testlib/Files.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace dalu;
using test::bytesOf;

namespace {

// The password holds a space, punctuation and a non-ASCII letter, so it exercises quoting and
// UTF-8 on its way to 7-Zip and back. It goes to 7-Zip as one element of an argument list, with no
// shell to split it at the space.
const QString kPassword = QStringLiteral("k7 Zq!é-archive");

// 7-Zip, the independent reader; returns its exit code and output.
int sevenZip(const QStringList& args, QString* output = nullptr) {
    QProcess p;
    // Errors go to the same output as the listing, so a failed check can print what 7-Zip
    // complained about.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("7z"), args);
    p.waitForFinished(60000);
    if (output) *output = QString::fromUtf8(p.readAll());
    // A crash gives -1, which fails a check for exit code 0 instead of passing as an ordinary
    // result.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString scratchDatabase() {
    // Only builds a path and creates nothing, because a restore refuses a target that exists. The
    // Id128 form has neither braces nor hyphens, so left(12) gives twelve hexadecimal digits,
    // enough to keep the tests from colliding in the shared folder.
    return test::TestDatabase::folder() + QStringLiteral("/r_") +
           QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".fdb");
}

// A folder mounted for one test (a small or a read-only file system); needs
// the right to mount, which the test run has when it runs as root.
struct Mount {
    QString path;
    // Tells the test whether the mount worked, so that it can fail or fall back to another method.
    // The destructor reads it too, so as not to unmount something this object did not mount.
    bool mounted = false;
    Mount(const QString& where, const QByteArray& options) : path(where) {
        // The mount point must exist before the call. Whatever the folder already holds is hidden
        // while the mount lasts and shows again after it.
        QDir().mkpath(where);
        mounted = ::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0,
                          options.constData()) == 0;
    }
    ~Mount() {
        // MNT_DETACH takes the mount out of the tree at once, even if a file on it is still open.
        // In the tests the Mount is declared after the QTemporaryDir, so it goes first and the
        // folder can then be removed.
        if (mounted) ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
    }
};

} // namespace

// The slots share one source database, filled once by initTestCase(), and compare row counts
// against it. Archives go to a temporary folder made by each test, and restores go to scratch
// paths, so the source keeps its rows from one slot to the next. The replacement test works on a
// second database of its own for the same reason.
class TstBackup : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;

    // Builds a request that is valid as it stands; a test then changes the one part it wants to
    // break. The date is fixed, so the archive name is known in advance: ESSAI at 14:05 on 30
    // August 2025 gives ESSAI__2025-08-30__14-05.zip. Two requests for the same folder therefore
    // ask for the same name.
    backup::Request request(const QString& folder, const QString& label = QStringLiteral("ESSAI")) {
        backup::Request r;
        r.login = fbsvc::Login::of(tdb.settings());
        r.database = tdb.settings().database;
        r.folder = folder;
        r.label = label;
        r.password = kPassword;
        r.when = QDateTime(QDate(2025, 8, 30), QTime(14, 5));
        return r;
    }

    // Restores into a fresh database, counts its rows and drops it again. The counts have to be
    // taken before the drop, and comparing them with the source's counts is how the tests
    // recognise a complete restore.
    backup::Counts restoredCounts(const QString& zip, const QString& password = kPassword) {
        const QString target = scratchDatabase();
        backup::restore(zip, password, fbsvc::Login::of(tdb.settings()), target);
        const backup::Counts counts = fbsvc::rowCounts(test::TestDatabase::settingsFor(target));
        fb::dropDatabase(test::TestDatabase::settingsFor(target));
        return counts;
    }

    // Hidden entries and folders are included so that a temporary file left behind shows up as a
    // difference. Sorting by name gives a stable order to compare with a literal list.
    static QStringList files(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }

private slots:
    void initTestCase() {
        QSqlDatabase db = tdb.other();
        // Three values of p times three descriptions make the nine PROJET_CONTRAT_BLOC_TRAVAUX
        // rows that a later test expects.
        for (int p = 1; p <= 3; ++p)
            for (const char* w : {"Béton armé", "Coffrage", "Enduit extérieur"})
                test::fixture::blockWorks(db, p, 1, QStringLiteral("Bloc A"), QString::fromUtf8(w));
        // Together with the user row already in the database this makes the two UTILISATEUR rows
        // counted later.
        exec(db, "INSERT INTO UTILISATEUR (UTILISATEUR) VALUES ('عمر')");
    }

    void archiveReadBy7zAndRestoredToTheSameRows() {
        // The server writes nothing here (a folder only this process may
        // enter): the backup comes to this process through the service.
        QTemporaryDir dir;
        const backup::Made made = backup::make(request(dir.path()));
        QCOMPARE(made.path, dir.filePath("ESSAI__2025-08-30__14-05.zip"));
        QCOMPARE(made.archiveSize, QFileInfo(made.path).size());
        // The archive must be smaller than the backup it wraps, which shows that the member is
        // compressed as well as encrypted.
        QVERIFY(made.archiveSize > 0 && made.archiveSize < made.backupSize);
        // Nothing but the archive may remain: an unencrypted backup or a partial file beside it
        // would make this list longer.
        QCOMPARE(files(dir.path()), QStringList{"ESSAI__2025-08-30__14-05.zip"});

        QString listing;
        QCOMPARE(sevenZip({"l", "-slt", "-p" + kPassword, made.path}, &listing), 0);
        // The technical listing prints a "Path = " line for the archive too, so one is subtracted
        // to count the members.
        QCOMPARE(listing.count("\nPath = ") - 1, 1); // the archive itself, then one member
        // The line breaks on both sides force a match on the whole name, so a member stored with a
        // folder in front of it would fail.
        QVERIFY(listing.contains("\nPath = ESSAI__2025-08-30__14-05.nbk\n"));
        QVERIFY2(listing.contains("AES-256"), qPrintable(listing));
        QCOMPARE(sevenZip({"t", "-p" + kPassword, made.path}), 0);
        // The opposite check: with another password the test command must fail, otherwise the
        // success above would prove nothing about the encryption.
        QVERIFY(sevenZip({"t", "-pqov59786215", made.path}) != 0);

        // 7-Zip's extraction is the very backup that was read back.
        QTemporaryDir out;
        // 7-Zip takes the values of -p and -o joined to the switch, hence the concatenation.
        QCOMPARE(sevenZip({"x", "-p" + kPassword, "-o" + out.path(), made.path}), 0);
        QCOMPARE(QFileInfo(out.filePath("ESSAI__2025-08-30__14-05.nbk")).size(), made.backupSize);

        const backup::Counts before = fbsvc::rowCounts(tdb.settings());
        QCOMPARE(restoredCounts(made.path), before);
        // Looks a table up in the list of table and count pairs. A missing table gives -1, so it
        // cannot be mistaken for an empty one, which gives 0.
        const auto rows = [](const backup::Counts& c, const char* t) {
            for (const auto& [table, n] : c)
                if (table == QLatin1String(t)) return n;
            return qint64(-1);
        };
        QCOMPARE(rows(before, "PROJET_CONTRAT_BLOC_TRAVAUX"), qint64(9));
        QCOMPARE(rows(before, "UTILISATEUR"), qint64(2));
    }

    void archivesMadeBeforeOpenToo() {
        // The former archives: 7-Zip's traditional ZIP encryption around a
        // backup file named like the archive.
        QTemporaryDir dir;
        const QString nbk = dir.filePath("ANCIEN__2019-03-02__09-30.nbk");
        QFile f(nbk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The server's backup arrives in pieces through the callback, and each piece is appended
        // to the open file.
        fbsvc::backup(fbsvc::Login::of(tdb.settings()), tdb.settings().database,
                      [&f](const char* d, qsizetype n) { f.write(d, n); });
        // Closing flushes what QFile still buffers. 7-Zip reads the file by its name just after,
        // and without this it could pack a truncated backup.
        f.close();
        const QString zip = dir.filePath("ANCIEN__2019-03-02__09-30.zip");
        QCOMPARE(sevenZip({"a", "-tzip", "-mem=ZipCrypto", "-pqov59786215", zip, nbk}), 0);
        QString listing;
        sevenZip({"l", "-slt", "-pqov59786215", zip}, &listing);
        // Confirms that the archive really uses the older encryption; otherwise the restore below
        // would only repeat the AES case.
        QVERIFY2(listing.contains("ZipCrypto"), qPrintable(listing));
        QCOMPARE(restoredCounts(zip, "qov59786215"), fbsvc::rowCounts(tdb.settings()));
    }

    void namesThatCannotBeArchivesAreRefused_data() {
        QTest::addColumn<QString>("label");
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << "   ";
        QTest::newRow("parent") << "../x";
        QTest::newRow("separator") << "a/b";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("colon") << "C:x";
        QTest::newRow("wildcard") << "x*";
        QTest::newRow("hidden") << ".x";
        QTest::newRow("ends with a dot") << "x.";
        QTest::newRow("control") << "a\tb";
        // 101 characters, so this row fails on length alone: the letter itself is acceptable in a
        // name.
        QTest::newRow("too long") << QString(101, 'A');
    }
    void namesThatCannotBeArchivesAreRefused() {
        QFETCH(QString, label);
        QTemporaryDir dir;
        // The archive folder sits one level below the temporary one, so that a label such as
        // "../x" would leave its file in a place the last check looks at.
        QDir(dir.path()).mkdir("ARCHIVE");
        const QString folder = dir.filePath("ARCHIVE");
        QString why;
        QVERIFY(!backup::validNamePart(label, &why));
        QVERIFY(!why.isEmpty());
        try {
            backup::make(request(folder, label));
            // QFAIL records the failure and returns, so a make() that wrongly succeeds does not
            // reach the catch block. An exception of another type is not caught here and fails the
            // test as well.
            QFAIL("made an archive");
        } catch (const backup::BackupError& e) {
            QVERIFY2(e.text().startsWith("Nom d'archive refusé : "), qPrintable(e.text()));
        }
        QCOMPARE(files(folder), QStringList());
        QCOMPARE(files(dir.path()), QStringList{"ARCHIVE"});
    }

    void theSameNameInOneMinuteIsRefusedAndTheFirstKept() {
        QTemporaryDir dir;
        const backup::Made first = backup::make(request(dir.path()));
        // The content is kept, not just the name, because a second run that overwrote the file
        // would leave the same name in the folder.
        const QByteArray kept = bytesOf(first.path);
        try {
            backup::make(request(dir.path()));
            QFAIL("second archive made");
        } catch (const backup::BackupError& e) {
            QVERIFY(e.text().contains("ESSAI__2025-08-30__14-05.zip existe déjà"));
        }
        QCOMPARE(bytesOf(first.path), kept);
        QCOMPARE(files(dir.path()), QStringList{"ESSAI__2025-08-30__14-05.zip"});
    }

    void theListIsNewestFirstByTheNamesDate() {
        QTemporaryDir dir;
        const QStringList names{"B__2024-01-05__08-00.zip", "A__2025-02-01__17-45.zip",
                                "VIDE.zip", "C__2024-01-05__09-30.zip", "mal__2024-13-40__99-99.zip",
                                "notes.txt"};
        // File times the other way round: the names alone decide.
        int age = 0;
        // Each file is made one day older than the one before it, so B is the newest on disk
        // although its name puts it third. A list sorted by file time would come out in a
        // different order.
        for (const QString& n : names) {
            QVERIFY(test::writeBytes(dir.filePath(n), "x"));
            QFile f(dir.filePath(n));
            // Qt can set a file's time only while the file is open.
            f.open(QIODevice::ReadWrite);
            f.setFileTime(QDateTime::currentDateTime().addDays(-(age++)),
                          QFileDevice::FileModificationTime);
        }
        QDir(dir.path()).mkdir("ANCIENNES");
        // A folder with a well-formed archive name and the latest date: it would head the list if
        // folders were taken for archives.
        QDir(dir.path()).mkdir("D__2030-01-01__00-00.zip");
        const QList<backup::Entry> list = backup::list(dir.path());
        QStringList got;
        // An invalid date formats as an empty string, so an undated entry ends with a bare
        // separator. Month 13 at 99:99 is such a case: the whole base name becomes the label, and
        // the entry goes after the dated ones.
        for (const auto& e : list) got << e.name + "|" + e.label + "|" + e.when.toString("yyyy-MM-dd HH:mm");
        QCOMPARE(got, (QStringList{"A__2025-02-01__17-45|A|2025-02-01 17:45",
                                   "C__2024-01-05__09-30|C|2024-01-05 09:30",
                                   "B__2024-01-05__08-00|B|2024-01-05 08:00",
                                   "mal__2024-13-40__99-99|mal__2024-13-40__99-99|",
                                   "VIDE|VIDE|"}));
        QVERIFY(backup::list(dir.filePath("absent")).isEmpty());
    }

    void aFolderThatTakesNoWritingStopsBeforeTheBackup() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("ARCHIVE");
        QDir().mkpath(folder);
        QVERIFY(test::writeBytes(folder + "/ANCIEN__2024-01-01__10-00.zip", "ancienne"));
        // Read-only for the owner, and for root a read-only file system.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        std::unique_ptr<Mount> ro;
        if (::geteuid() == 0) {
            ro = std::make_unique<Mount>(folder, "ro,size=64k");
            QVERIFY2(ro->mounted, "cannot mount a read-only folder");
        }
        try {
            backup::make(request(folder));
            QFAIL("made an archive in a read-only folder");
        } catch (const backup::BackupError& e) {
            QVERIFY2(e.text().startsWith("Sauvegarde échouée (dossier des archives) : "),
                     qPrintable(e.text()));
            QVERIFY(e.text().contains("n'accepte pas d'écriture"));
            QVERIFY(e.text().contains("Les archives précédentes n'ont pas été touchées."));
        }
        // Must come before the checks: while the mount lasts it hides the earlier archive, and the
        // permissions set next would be applied to the read-only file system instead of the
        // folder.
        ro.reset();
        // Gives back the write permission so that QTemporaryDir can delete the folder's content at
        // the end.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        QCOMPARE(files(folder), QStringList{"ANCIEN__2024-01-01__10-00.zip"});
        QCOMPARE(bytesOf(folder + "/ANCIEN__2024-01-01__10-00.zip"), QByteArray("ancienne"));
    }

    void aServerThatRefusesLeavesNothing_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("database");
        // A fragment the message must contain: the server's own wording or the path asked for, so
        // that the user learns the cause and not just that the backup failed.
        QTest::addColumn<QString>("said");
        QTest::newRow("wrong administrator password")
            << "pas-le-bon" << "" << "Your user name and password are not defined";
        QTest::newRow("no such database") << "" << "/nulle/part/BASE_TP.FDB" << "/nulle/part/BASE_TP.FDB";
    }
    void aServerThatRefusesLeavesNothing() {
        QFETCH(QString, password);
        QFETCH(QString, database);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QVERIFY(test::writeBytes(dir.filePath("ANCIEN__2024-01-01__10-00.zip"), "ancienne"));
        backup::Request r = request(dir.path());
        // An empty column leaves request()'s own value in place, so a row changes just the part it
        // names.
        if (!password.isEmpty()) r.login.password = password;
        if (!database.isEmpty()) r.database = database;
        try {
            backup::make(r);
            QFAIL("made an archive");
        } catch (const backup::BackupError& e) {
            QVERIFY2(e.text().startsWith("Sauvegarde échouée (sauvegarde par le serveur) : "),
                     qPrintable(e.text()));
            QVERIFY2(e.text().contains(said), qPrintable(e.text()));
        }
        QCOMPARE(files(dir.path()), QStringList{"ANCIEN__2024-01-01__10-00.zip"});
        QCOMPARE(bytesOf(dir.filePath("ANCIEN__2024-01-01__10-00.zip")), QByteArray("ancienne"));
    }

    void aFullDiskLeavesTheEarlierArchivesAndNoHalfFile() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("ARCHIVE");
        // A small file system of its own when the run may mount one;
        // otherwise a limit on the size of the files this process writes.
        Mount small(folder, "size=24k");
        // The limit belongs to the whole process, so the former value is saved here and put back
        // before the final checks.
        struct rlimit before {};
        getrlimit(RLIMIT_FSIZE, &before);
        if (!small.mounted) {
            qInfo("no mount here: the disk is full through RLIMIT_FSIZE");
            // Writing past the limit raises SIGXFSZ, which by default ends the process. With the
            // signal ignored, the write fails with "File too large", an ordinary error that make()
            // can report.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = before;
            // Only the soft limit is lowered. The hard limit stays as it was, which is what allows
            // an unprivileged process to raise the soft one again afterwards.
            limit.rlim_cur = 8 * 1024;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        // Written after the mount, which would otherwise hide it, and at 4 KiB it fits under the 8
        // KiB limit too.
        QVERIFY(test::writeBytes(folder + "/ANCIEN__2024-01-01__10-00.zip", QByteArray(4096, 'a')));
        // Of the 24 KiB, the earlier archive takes 4 and this filler 12. That leaves 8 KiB, the
        // same figure as the limit used without a mount.
        if (small.mounted) // what is left is less than the archive needs
            QVERIFY(test::writeBytes(folder + "/remplissage", QByteArray(12 * 1024, 'r')));
        // Stays empty if make() succeeds, and the startsWith check below then fails, so no QFAIL
        // is needed inside the try block.
        QString text;
        try {
            backup::make(request(folder));
        } catch (const backup::BackupError& e) {
            text = e.text();
        }
        // Done before the checks, since a failed check returns from the function and would leave
        // the limit on the tests that follow.
        if (!small.mounted) setrlimit(RLIMIT_FSIZE, &before);
        QVERIFY2(text.startsWith("Sauvegarde échouée (écriture de l'archive) : "), qPrintable(text));
        QVERIFY2(text.contains(small.mounted ? "No space left on device" : "File too large"),
                 qPrintable(text));
        QStringList left = files(folder);
        // The filler exists only in the mounted case; removing it lets one expected list serve
        // both.
        left.removeAll("remplissage");
        QCOMPARE(left, QStringList{"ANCIEN__2024-01-01__10-00.zip"});
        QCOMPARE(bytesOf(folder + "/ANCIEN__2024-01-01__10-00.zip"), QByteArray(4096, 'a'));
    }

    void aWrongPasswordOrADamagedArchiveRestoresNothing() {
        QTemporaryDir dir;
        const backup::Made made = backup::make(request(dir.path()));
        const fbsvc::Login login = fbsvc::Login::of(tdb.settings());
        const QString target = scratchDatabase();

        try {
            backup::restore(made.path, "qov59786215", login, target);
            QFAIL("restored with a wrong password");
        } catch (const backup::BackupError& e) {
            QCOMPARE(e.text(), QString("Restauration impossible : Mot de passe de l'archive "
                                       "incorrect : ESSAI__2025-08-30__14-05.zip"));
        }
        // Checked at once, without waiting: a wrong password must be noticed before any database
        // is left at the target.
        QVERIFY(!QFile::exists(target));

        // Damage the middle of the member: the checks at its end say so, and
        // the database the server began is dropped.
        QByteArray bytes = bytesOf(made.path);
        // XOR with a non-zero value changes each of the 64 bytes for certain, whatever they held.
        // The length stays the same, so the archive's structure at both ends is intact and the
        // damage lies in the encrypted data.
        for (int i = 0; i < 64; ++i) bytes[bytes.size() / 2 + i] = char(bytes[bytes.size() / 2 + i] ^ 0x5a);
        const QString damaged = dir.filePath("ABIME__2025-08-30__14-05.zip");
        QVERIFY(test::writeBytes(damaged, bytes));
        try {
            backup::restore(damaged, kPassword, login, target);
            QFAIL("restored a damaged archive");
        } catch (const backup::BackupError& e) {
            // Two messages are accepted because either side may notice first: the check on the
            // archive, or the server when it receives data it cannot restore.
            QVERIFY2(e.text().startsWith("Restauration impossible : Archive endommagée : "
                                         "ABIME__2025-08-30__14-05.zip") ||
                         e.text().startsWith("Restauration refusée par le serveur : "),
                     qPrintable(e.text()));
        }
        // The server may still be removing the file when restore() has already thrown, so the test
        // allows it up to five seconds.
        QVERIFY(test::waitUntil([&] { return !QFile::exists(target); }, 5000));

        // An existing database is never the target of a restore.
        try {
            backup::restore(made.path, kPassword, login, tdb.settings().database);
            QFAIL("restored over the working database");
        } catch (const backup::BackupError& e) {
            QVERIFY2(e.text().contains("existe déjà"), qPrintable(e.text()));
        }
        // The refusal must also leave the database usable, so it is attached to once more.
        QVERIFY(fb::canAttach(tdb.settings(), 5));
    }

    void theWorkingDatabaseIsReplacedOnlyWhenNobodyUsesIt() {
        QTemporaryDir dir;
        const backup::Made made = backup::make(request(dir.path()));
        const backup::Counts archived = fbsvc::rowCounts(tdb.settings());
        // The working database of another site, with one user row.
        const QString target = scratchDatabase();
        const ConnectionSettings working = test::TestDatabase::settingsFor(target);
        DatabaseCreator::create(working);
        const backup::Counts before = fbsvc::rowCounts(working);
        // The two databases must differ in their counts, or the comparisons below could not tell a
        // replaced database from an untouched one.
        QVERIFY(before != archived);
        const fbsvc::Login login = fbsvc::Login::of(working);
        // Lists the files named after the target plus an underscore, which covers working copies
        // as well as the database set aside. The target itself does not match, since a dot follows
        // its base name.
        const auto leftBeside = [&] {
            QStringList names = QDir(QFileInfo(target).path())
                                    .entryList({QFileInfo(target).baseName() + "_*"}, QDir::Files);
            return names;
        };

        {
            // Another post at work on it: refused, nothing changed.
            QSqlDatabase post = working.connection("another_post");
            // The open connection is what makes the database count as in use; it must last through
            // the call to replaceDatabase().
            QVERIFY(post.open());
            try {
                backup::replaceDatabase(made.path, kPassword, login, target);
                QFAIL("replaced a database in use");
            } catch (const backup::BackupError& e) {
                QVERIFY2(e.text().contains("est ouverte par d'autres postes"), qPrintable(e.text()));
                QVERIFY(e.text().contains("Rien n'a été changé."));
            }
            // Read through the same connection, so it also shows that the other post was not cut
            // off by the attempt.
            QCOMPARE(scalar(post, "SELECT COUNT(*) FROM UTILISATEUR").toInt(), 1);
            post.close();
        }
        // Qt wants no QSqlDatabase object left on a connection when it is removed; the block above
        // ends first for that reason.
        QSqlDatabase::removeDatabase("another_post");
        QCOMPARE(fbsvc::rowCounts(working), before);
        QVERIFY(test::waitUntil([&] { return leftBeside().isEmpty(); }, 5000));

        // A wrong password: nothing changed either.
        QVERIFY_THROWS_EXCEPTION(backup::BackupError,
                                 backup::replaceDatabase(made.path, "faux", login, target));
        QCOMPARE(fbsvc::rowCounts(working), before);

        // The time is passed in to make the kept file's name predictable, down to the seconds. The
        // call returns the path of the former database.
        const QString kept = backup::replaceDatabase(made.path, kPassword, login, target,
                                                     QDateTime(QDate(2025, 9, 1), QTime(8, 0, 0)));
        QCOMPARE(QFileInfo(kept).fileName(),
                 QFileInfo(target).baseName() + "_avant_restauration__2025-09-01__08-00-00.FDB");
        QCOMPARE(fbsvc::rowCounts(working), archived);
        // The former database is kept, and opens.
        QCOMPARE(fbsvc::rowCounts(test::TestDatabase::settingsFor(kept)), before);
        QCOMPARE(leftBeside(), QStringList{QFileInfo(kept).fileName()});
        // The replacement leaves two databases in the shared folder, the one set aside and the new
        // one, and both are dropped.
        fb::dropDatabase(test::TestDatabase::settingsFor(kept));
        fb::dropDatabase(working);
    }

    void restoredCountsMustLieWithinTheBackupsCounts_data() {
        QTest::addColumn<backup::Counts>("before");
        QTest::addColumn<backup::Counts>("after");
        QTest::addColumn<backup::Counts>("restored");
        QTest::addColumn<QStringList>("said");
        // Rows can be added while the server makes its backup, so the counts taken before and
        // after it are the two bounds for the restored count. With A at 5 before and 9 after, 7 is
        // accepted and 10 is not. When both bounds are equal, the message names the single
        // expected number instead of a range.
        const backup::Counts two{{"A", 5}, {"B", 0}};
        QTest::newRow("nothing changed") << two << two << two << QStringList();
        QTest::newRow("rows added during the backup")
            << two << backup::Counts{{"A", 9}, {"B", 0}} << backup::Counts{{"A", 7}, {"B", 0}}
            << QStringList();
        QTest::newRow("rows lost")
            << two << two << backup::Counts{{"A", 4}, {"B", 0}}
            << QStringList{"A : 4 lignes au lieu de 5"};
        QTest::newRow("outside the range")
            << two << backup::Counts{{"A", 9}, {"B", 0}} << backup::Counts{{"A", 10}, {"B", 0}}
            << QStringList{"A : 10 lignes, hors de 5 à 9"};
        QTest::newRow("a table missing")
            << two << two << backup::Counts{{"A", 5}} << QStringList{"B : table absente de la copie restaurée"};
    }
    void restoredCountsMustLieWithinTheBackupsCounts() {
        QFETCH(backup::Counts, before);
        QFETCH(backup::Counts, after);
        QFETCH(backup::Counts, restored);
        QFETCH(QStringList, said);
        // compareCounts() needs no server: it returns one sentence for each table that does not
        // fit, and an empty list means the restored copy is accepted.
        QCOMPARE(backup::compareCounts(before, after, restored), said);
    }
};

// This main creates a QCoreApplication, so these tests run without a display. The .moc file has to
// be included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstBackup)
#include "tst_backup.moc"
