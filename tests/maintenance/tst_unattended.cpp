// The set-up tool's unattended backup and restore, run as the timer runs
// them: each archive verified by a restore and the rows of every table, only
// the newest of its label kept, a server that does not answer reported with
// its reason (exit code, log, notice for the next login), and a restore that
// never goes over a database in use.

#include "data/FbClient.h"
#include "data/RowSet.h"
#include "maintenance/Backup.h"
#include "maintenance/Unattended.h"
#include "platform/AppSettings.h"
#include "testlib/Files.h"
#include "testlib/TestDatabase.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using namespace dalu;

namespace {
// The set-up writes this into the settings file the tool reads, while the first test hands it
// straight to the restore, so both must stay the same value.
const QString kPassword = QStringLiteral("archives-9Xq");

// A code of -1 stands for a process that did not end normally, such as a crash. No test expects
// it, so a crash cannot pass for the refusal code 1.
struct Run {
    int code = -1;
    QString out;
    QString err;
};
} // namespace

// Qt Test runs the private slots in declaration order, and these share one database, one settings
// file and one ARCHIVE folder. The order matters: the first test counts the log lines from an
// empty log and leaves the AUTO archive that the last one restores.
class TstUnattended : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    QTemporaryDir program;
    QTemporaryDir settingsDir;

    QString archives() const { return program.filePath("ARCHIVE"); }
    QString settingsFile() const { return settingsDir.filePath("DALU_TP.conf"); }

    // Runs the tool as a separate process and waits up to 120000 ms, two minutes. It learns what
    // to work on only through its arguments and the files they name. Output is read as UTF-8
    // because the expected messages carry accents.
    Run admin(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(DALU_ADMIN_EXE), args);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // The scratch folder given here is the one the first test searches for leftover verification
    // copies. Extra options go after the fixed ones, so a test can vary one thing of an otherwise
    // good run.
    Run backupRun(const QStringList& extra = {}) {
        return admin(QStringList{"backup", "--label", "AUTO", "--keep", "1", "--program-folder",
                                 program.path(), "--settings", settingsFile(), "--scratch",
                                 test::TestDatabase::folder()} +
                     extra);
    }
    // Sorted by name, so a test can compare the whole folder with an exact list.
    QStringList zips() const { return QDir(archives()).entryList({"*.zip"}, QDir::Files, QDir::Name); }
    QString text(const QString& path) const { return QString::fromUtf8(test::bytesOf(path)); }

private slots:
    void initTestCase() {
        // The settings file is chosen before the passwords are set, so that they land in the file
        // later passed as --settings.
        AppSettings::useFile(settingsFile());
        AppSettings::setDbaPassword(tdb.settings().password);
        AppSettings::setArchivePassword(kPassword);
        QVERIFY(test::writeBytes(program.filePath("SERVEUR_DALU_FB.ini"),
                                 "[SERVEUR_DALU_FB]\nIP=127.0.0.1\nBASE=" +
                                     tdb.settings().database.toUtf8() + "\n"));
        tdb.otherExec("INSERT INTO UTILISATEUR (UTILISATEUR) VALUES ('nuit')");
        QDir().mkpath(archives());
        // Archives of other kinds are never let go.
        QVERIFY(test::writeBytes(archives() + "/VIDE.zip", "vide"));
        // Dated well before the AUTO archives and named in the same form, so a clean-up that
        // looked at age and not at the label would remove it.
        QVERIFY(test::writeBytes(archives() + "/MANUEL__2019-05-05__10-00.zip", "manuel"));
    }

    void twoRunsKeepingOneLeaveOneVerifiedArchive() {
        const Run first = backupRun();
        QVERIFY2(first.code == 0, qPrintable(first.err));
        QVERIFY2(first.out.contains(") vérifiée : ") && first.out.contains(" tables, mêmes lignes"),
                 qPrintable(first.out));
        QStringList autos = QDir(archives()).entryList({"AUTO__*.zip"});
        QCOMPARE(autos.size(), 1);
        // As if it had been made the day before.
        QVERIFY(QFile::rename(archives() + "/" + autos[0], archives() + "/AUTO__2020-01-01__02-00.zip"));

        // The extra row makes the two archives differ: the first holds one UTILISATEUR row fewer,
        // so the row counts after the restore below tell which one was kept.
        tdb.otherExec("INSERT INTO UTILISATEUR (UTILISATEUR) VALUES ('jour')");
        const Run second = backupRun();
        QVERIFY2(second.code == 0, qPrintable(second.err));
        // With --keep 1, the renamed archive is the older of the two AUTO ones and must be the one
        // named as removed.
        QVERIFY2(second.out.contains("retirée(s) : AUTO__2020-01-01__02-00.zip"), qPrintable(second.out));
        autos = QDir(archives()).entryList({"AUTO__*.zip"});
        QCOMPARE(autos.size(), 1);
        QCOMPARE(zips(), (QStringList{autos[0], "MANUEL__2019-05-05__10-00.zip", "VIDE.zip"}));

        // The one left is the newest, and holds today's row.
        const QString target = test::TestDatabase::folder() + "/u_" +
                               QUuid::createUuid().toString(QUuid::Id128).left(10) + ".fdb";
        backup::restore(archives() + "/" + autos[0], kPassword, fbsvc::Login::of(tdb.settings()), target);
        QCOMPARE(fbsvc::rowCounts(test::TestDatabase::settingsFor(target)), fbsvc::rowCounts(tdb.settings()));
        fb::dropDatabase(test::TestDatabase::settingsFor(target));

        // Each run adds one line. Skipping empty parts drops the piece after the last line break,
        // which would otherwise count as a third line.
        const QStringList log = text(unattended::logFile(archives())).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(log.size(), 2);
        for (const QString& line : log) QVERIFY2(line.contains(") vérifiée : "), qPrintable(line));
        QVERIFY(!QFile::exists(unattended::noticeFile(archives())));
        // No verification copy left behind.
        QCOMPARE(QDir(test::TestDatabase::folder()).entryList({"verification_*"}), QStringList());
    }

    void aServerThatDoesNotAnswerFailsWithTheReason() {
        // Taken before the failing run, to show that it neither adds a partial archive nor removes
        // a good one.
        const QStringList before = zips();
        const Run run = backupRun({"--port", "3999"});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.startsWith("Échec : base injoignable : ") &&
                     run.err.contains("Unable to complete network request"),
                 qPrintable(run.err));
        QCOMPARE(zips(), before);
        const QString notice = text(unattended::noticeFile(archives()));
        QVERIFY2(notice.contains(" ÉCHEC : base injoignable : "), qPrintable(notice));
        QVERIFY(text(unattended::logFile(archives())).contains(" ÉCHEC : base injoignable : "));
        // The archive folder is shared, so the notice is cleared and does not outlast this test.
        QFile::remove(unattended::noticeFile(archives()));
    }

    // An archive folder that refuses writing (here: no folder at all, root
    // writes anywhere else): the failure goes to the error output (the
    // journal, under systemd) and the alert to the service's own folder.
    void anArchiveFolderThatRefusesWritingLeavesTheAlertElsewhere() {
        QTemporaryDir other;
        QVERIFY(test::writeBytes(other.filePath("SERVEUR_DALU_FB.ini"),
                                 test::bytesOf(program.filePath("SERVEUR_DALU_FB.ini"))));
        // A plain file takes the name of the folder, so nothing can be created beneath it,
        // whatever the user's rights.
        QVERIFY(test::writeBytes(other.filePath("ARCHIVE"), "not a folder"));
        QTemporaryDir alerts;
        const Run run = admin({"backup", "--label", "AUTO", "--program-folder", other.path(),
                               "--settings", settingsFile(), "--scratch", test::TestDatabase::folder(),
                               "--alert-folder", alerts.path()});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.startsWith("Échec : ") &&
                     run.err.contains("le journal des sauvegardes ne peut pas être écrit dans " +
                                      other.filePath("ARCHIVE")) &&
                     run.err.contains(" ; écrit dans " + alerts.path()),
                 qPrintable(run.err));
        QVERIFY(text(unattended::noticeFile(alerts.path())).contains(" ÉCHEC : "));
        QVERIFY(text(unattended::logFile(alerts.path())).contains(" ÉCHEC : "));
    }

    void withoutAnArchivePasswordNothingStarts() {
        QTemporaryDir other;
        const QString file = other.filePath("DALU_TP.conf");
        // Written by hand with the database password alone, so the archive password is the one
        // setting missing and the shared settings file stays as it was.
        QVERIFY(test::writeBytes(file, "DbaPassword=" + tdb.settings().password.toUtf8() + "\n"));
        const Run run = admin({"backup", "--label", "AUTO", "--program-folder", program.path(),
                               "--settings", file});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains("mot de passe des archives non réglé"), qPrintable(run.err));
        QFile::remove(unattended::noticeFile(archives()));
    }

    void aRestoreNeverGoesOverADatabaseInUse() {
        // value(0) gives an empty string when no archive is found, so the restore then fails with
        // a message instead of an index error.
        const QString zip = archives() + "/" + QDir(archives()).entryList({"AUTO__*.zip"}).value(0);
        const QString target = test::TestDatabase::folder() + "/n_" +
                               QUuid::createUuid().toString(QUuid::Id128).left(10) + ".fdb";
        // Restoring to a new file first proves the archive good, so the refusal further down can
        // only come from the target.
        const Run fresh = admin({"restore", zip, target, "--settings", settingsFile()});
        QVERIFY2(fresh.code == 0, qPrintable(fresh.err));
        QCOMPARE(fbsvc::rowCounts(test::TestDatabase::settingsFor(target)), fbsvc::rowCounts(tdb.settings()));
        fb::dropDatabase(test::TestDatabase::settingsFor(target));

        // The working database, with this suite's second connection on it.
        tdb.other();
        const backup::Counts before = fbsvc::rowCounts(tdb.settings());
        const Run refused = admin({"restore", zip, tdb.settings().database, "--settings", settingsFile()});
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains("est ouverte par d'autres postes"), qPrintable(refused.err));
        QCOMPARE(fbsvc::rowCounts(tdb.settings()), before);
        // Three rows: 'nuit' from the set-up, 'jour' from the first test, and one the test
        // database already held. Reading through the second connection also shows that it survived
        // the refused restore.
        QCOMPARE(scalar(tdb.other(), "SELECT COUNT(*) FROM UTILISATEUR").toInt(), 3);
    }
};

// Starts a QCoreApplication without any GUI, so the suite needs no display.
QTEST_GUILESS_MAIN(TstUnattended)
#include "tst_unattended.moc"
