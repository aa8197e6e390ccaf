// Backups and archived copies from the main window, on the real server: the
// backup said with its name and size, a client post backing up through the
// server, an archive opened as a private copy (the yellow bar, the buttons
// and tiles off, a login on the copy's users, the working database out of
// sight and untouched), its closing, openings that fail and leave the post on
// the working database, the hidden replacement, and the failures of the
// unattended backups shown once at the next login.

#include "data/Data1.h"
#include "data/DatabaseCreator.h"
#include "data/FbClient.h"
#include "data/RowSet.h"
#include "maintenance/ArchiveDialogs.h"
#include "maintenance/ArchiveMode.h"
#include "maintenance/Backup.h"
#include "platform/AppSettings.h"
#include "platform/NetworkPath.h"
#include "shell/LoginDialog.h"
#include "shell/MainWindow.h"
#include "shell/TileArea.h"
#include "testlib/Files.h"
#include "testlib/TestDatabase.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"
#include "ui/Modal.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUuid>
#include <QtTest>

#include "data/Security.h"

using namespace dalu;
using Kind = Messages::Kind;

namespace {

// Both the default of archiveNow() and the password stored in AppSettings by initTestCase(), so an
// archive made without naming a password opens with no question. The "wrong password" case works
// by leaving this one out.
const QString kPassword = QStringLiteral("Zq8-archives du site");

// A script step that fills in the login dialog. The passwords must match the ones initTestCase()
// sets: "Admin-essai-1" for admin, and "Mdp-" plus the name for others, so "karim" types
// "Mdp-karim". The cast is unchecked, so the step has to stand where the script meets the login.
ModalScript::Step logIn(const QString& user) {
    return [user](QDialog& d) {
        auto& login = static_cast<TF_User&>(d);
        login.CH()->setCurrentText(user);
        login.PASS()->setText(user == QLatin1String("admin") ? QStringLiteral("Admin-essai-1")
                                                             : QStringLiteral("Mdp-") + user);
        login.tryLogin();
    };
}

// Picks `name` in the archive list and presses "Ouvrir".
ModalScript::Step choose(const QString& name, QStringList* shown = nullptr) {
    // The list goes through a pointer and is filled while the dialog runs, so it must outlive the
    // script. Each row is noted as "date|label" before the button is pressed.
    return [name, shown](QDialog& d) {
        auto& list = static_cast<TF_Liste_Archive&>(d);
        if (shown)
            for (int r : list.grid()->visibleRows())
                *shown << list.grid()->displayText(r, 0) + "|" + list.grid()->displayText(r, 1);
        // The key of a row is the archive's file name without ".zip", for example
        // "CONSULT__2025-09-02__09-15"; callers pass a baseName() or spell it out.
        list.grid()->setCurrentKey({name});
        list.Ouvrir()->click();
    };
}

// The table name is pasted into the SQL as it is, so pass a literal table name.
int rows(const QSqlDatabase& db, const QString& table) {
    return scalar(db, "SELECT COUNT(*) FROM " + table).toInt();
}

} // namespace

// The tests share one database, one window and one archive folder, and Qt Test runs the slots in
// the order they are declared. What a test leaves behind is seen by the next ones: the "MENSUEL"
// archive of the first test is expected at the top of the list when an archive is opened later. A
// test that adds rows, moves the connection or changes the current user has to put that back.
class TstArchives : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // Stands for the installation folder. Its last component also serves as the share name in the
    // network paths the tests expect, which is why they take it from dirName() and do not spell it
    // out.
    QTemporaryDir program{QDir::tempPath() + "/DALU_TP_XXXXXX"};
    QTemporaryDir settingsDir;
    Data1 data1;
    // Declared after data1, on which it is built, so that it is destroyed before it.
    std::unique_ptr<TF_PRINCIPAL> w;
    // Counts the calls of the window's terminate hook; the last test checks that there were none.
    int terminated = 0;

    QString archiveFolder() const { return program.filePath("ARCHIVE"); }
    // Where the private copy of admin is expected: beside the working database, with the four
    // characters of the extension replaced. "/x/base.fdb" gives "/x/base_admin.FDB". The user is
    // fixed, so this holds while admin is the one logged in.
    QString copyFile() const {
        QString stem = tdb.settings().database;
        stem.chop(4);
        return stem + "_admin.FDB";
    }
    // An archive of the working database as it is now.
    QString archiveNow(const QString& label, const QDateTime& when,
                       const QString& password = kPassword) {
        // Goes straight to backup::make(), without the window or its messages, and lets a
        // BackupError through to the test.
        backup::Request r;
        r.login = fbsvc::Login::of(tdb.settings());
        r.database = tdb.settings().database;
        r.folder = archiveFolder();
        r.label = label;
        r.password = password;
        // The date ends up in the file name, which lets a test know the key in advance: label
        // "ECHEC" with 1 October 2025 at 10:00 gives "ECHEC__2025-10-01__10-00.zip".
        r.when = when;
        return backup::make(r).path;
    }
    // True when both buttons and both tiles are in the given state. Passing false is therefore not
    // the negation of passing true: with one button on and the rest off, both calls return false.
    bool buttonsAndTilesEnabled(bool enabled) {
        for (const char* name : {"B_Sauvgarger_Base", "B_Restore_base"})
            if (w->button(name)->isEnabled() != enabled) return false;
        for (const char* text : {"SAUVEGARDER", "RESTAURER"})
            if (w->tiles()->tile(text)->isEnabled() != enabled) return false;
        return true;
    }

private slots:
    void initTestCase() {
        // Done before the first value is set, so that the passwords below go to a temporary file.
        AppSettings::useFile(settingsDir.filePath("DALU_TP.conf"));
        AppSettings::setDbaPassword(tdb.settings().password);
        AppSettings::setArchivePassword(kPassword);
        data1.DIR_DALU_FB = program.path() + "/";
        data1.SERVEUR_DALU_FB = "127.0.0.1";
        data1.BASE_DALU_FB = tdb.settings().database;
        // This overload takes no settings, so the folder, server and database fields above have to
        // be filled in first.
        QString error;
        QVERIFY2(data1.connectC1(&error), qPrintable(error));
        QVERIFY2(security::prepareDatabase(data1.C1(), "Admin-essai-1", &error), qPrintable(error));
        tdb.otherExec("INSERT INTO UTILISATEUR (UTILISATEUR) VALUES ('karim')");
        // The one right given to karim is not for backups; the last test relies on this to show
        // that he is not told of failed ones.
        tdb.otherExec("INSERT INTO UTILISATEUR_TACHE VALUES ('karim', 'B_PROJET', 1)");
        security::createUser(tdb.other(), "karim", "Mdp-karim");
        security::applyRights(tdb.other(), "karim");
        // The user was inserted on another connection, so the list held by data1 catches up after
        // a moment. The two rows are admin and karim, and the login below needs the list to be
        // there.
        QVERIFY(test::waitUntil([&] { return data1.UTILISATEUR().rowCount() == 2; }));
        ArchiveMode::registerActions();
        w = std::make_unique<TF_PRINCIPAL>(data1);
        w->setTerminate([this] { ++terminated; });
        ArchiveMode::attach(*w, data1);
        // A script has to exist before the call that opens its dialog, because that call does not
        // return until the dialog is closed.
        ModalScript login({logIn("admin")});
        QVERIFY(w->appel_user());
        QVERIFY(buttonsAndTilesEnabled(true));
    }

    void aBackupIsSaidWithItsNameAndSize() {
        QStringList refused;
        // One opening of the dialog takes four names: three that are refused and leave it open
        // with the text as typed, then one that is accepted and closes it.
        ModalScript script({[&](QDialog& d) {
            auto& dialog = static_cast<TF_Sauvgarder_Archive&>(d);
            QCOMPARE(dialog.windowTitle(), QString(" Sauvgarder Archive"));
            QCOMPARE(dialog.A1()->text(), QString("ARCHIVE"));
            QCOMPARE(dialog.A1()->selectedText(), QString("ARCHIVE"));
            QVERIFY(dialog.A1()->hasFocus());
            // Names refused with one message each; the dialog keeps them.
            for (const char* bad : {"../x", "", "a:b"}) {
                dialog.A1()->setText(bad);
                dialog.OK()->click();
                QVERIFY(dialog.isVisible());
                QCOMPARE(dialog.A1()->text(), QString(bad));
            }
            // The spaces around the name are dropped: the file looked for below starts with
            // "MENSUEL__".
            dialog.A1()->setText("  MENSUEL ");
            dialog.OK()->click();
        }});
        MessageScript messages;
        w->button("B_Sauvgarger_Base")->click();
        QCOMPARE(script.stepsLeft(), 0);
        // Three refusals and the final report, in that order, so the report is at index 3.
        QCOMPARE(messages.asked().size(), 4);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(messages.asked()[i].kind, Kind::Warn);
            QVERIFY(messages.asked()[i].text.startsWith("Nom d'archive refusé : "));
        }
        const QStringList made = QDir(archiveFolder()).entryList({"MENSUEL__*.zip"}, QDir::Files);
        QCOMPARE(made.size(), 1);
        const QString size = backup::sizeText(QFileInfo(archiveFolder() + "/" + made[0]).size());
        QCOMPARE(messages.asked()[3],
                 (MessageScript::Asked{Kind::Info, "Sauvegarde terminée : " + made[0] + " (" +
                                                       size + ")\nDossier : " + archiveFolder()}));
        QCOMPARE(QDir(archiveFolder()).entryList(QDir::Files), made); // nothing else written
    }

    void aClientPostBacksUpThroughTheServer() {
        // Another post that knows only the server's address and the
        // database's path on it; its archive folder is its view of the share.
        QTemporaryDir clientProgram;
        // A second connection in the same process needs a name of its own, since Qt replaces a
        // connection when another is added under the same name.
        Data1 client(nullptr, "C1_client");
        client.DIR_DALU_FB = clientProgram.path() + "/";
        client.SERVEUR_DALU_FB = "localhost";
        client.BASE_DALU_FB = tdb.settings().database;
        QString error;
        QVERIFY2(client.connectC1(&error), qPrintable(error));
        TF_PRINCIPAL post(client);
        ArchiveMode& mode = ArchiveMode::attach(post, client);
        // Built from the server's address and the last component of the post's own folder: a post
        // installed in "/tmp/abc/" expects "//localhost/abc/ARCHIVE/".
        QCOMPARE(mode.networkFolder(),
                 "//localhost/" + QDir(clientProgram.path()).dirName() + "/ARCHIVE/");
        ModalScript login({logIn("admin")});
        QVERIFY(post.appel_user());
        ModalScript script({[](QDialog& d) {
            static_cast<TF_Sauvgarder_Archive&>(d).A1()->setText("POSTE2");
            static_cast<TF_Sauvgarder_Archive&>(d).OK()->click();
        }});
        MessageScript messages;
        mode.Sauvgarger_Base_FB();
        QCOMPARE(messages.asked().size(), 1);
        QVERIFY2(messages.asked()[0].text.startsWith("Sauvegarde terminée : POSTE2__"),
                 qPrintable(messages.asked()[0].text));
        const QStringList made = QDir(mode.archiveFolder()).entryList({"POSTE2__*.zip"});
        QCOMPARE(made.size(), 1);
        // Ten hexadecimal digits of a fresh UUID keep the restored database from meeting one left
        // by another run.
        const QString target = test::TestDatabase::folder() + "/c_" +
                               QUuid::createUuid().toString(QUuid::Id128).left(10) + ".fdb";
        backup::restore(mode.archiveFolder() + made[0], kPassword, fbsvc::Login::of(tdb.settings()),
                        target);
        // The archive is proved by restoring it: the row counts, table by table, must equal those
        // of the working database, which nothing has changed since the backup.
        QCOMPARE(fbsvc::rowCounts(test::TestDatabase::settingsFor(target)),
                 fbsvc::rowCounts(tdb.settings()));
        fb::dropDatabase(test::TestDatabase::settingsFor(target));
    }

    void aClientReachesTheServersShareUnderTheMountRoot() {
        // Another machine's share is looked for under the default root, by its share name: root
        // "/mnt", then "DALU_TP", then the rest of the path.
        QCOMPARE(NetworkPath::resolve("//192.0.2.10/DALU_TP/ARCHIVE/", program.path()),
                 QString("/mnt/DALU_TP/ARCHIVE/"));
        AppSettings::setValue("ShareMountRoot", "/media/serveur");
        // A root that has been set stands for the share itself, so the share name drops out of the
        // result and "ARCHIVE/" follows the root directly.
        QCOMPARE(NetworkPath::resolve("//192.0.2.10/DALU_TP/ARCHIVE/", program.path()),
                 QString("/media/serveur/ARCHIVE/"));
        AppSettings::setValue("ShareMountRoot", "");
        // With a loopback address the server is this machine, so the installation folder takes the
        // place of the share and no mount is involved.
        QCOMPARE(NetworkPath::resolve("//127.0.0.1/DALU_TP/ARCHIVE/", program.path()),
                 program.path() + "/ARCHIVE/");
        // Joined to the default root, the two steps up would leave it and end in "/etc/"; such a
        // path comes back as an empty string.
        QCOMPARE(NetworkPath::resolve("//192.0.2.10/DALU_TP/../../etc/", program.path()),
                 QString());
    }

    void anArchiveOpensAsAPrivateCopyAndClosesBackToWork() {
        // The row is inserted, archived and then deleted, so that it exists in the archive and no
        // longer in the working database. It is the mark by which the test tells the two apart.
        tdb.otherExec("INSERT INTO CATEGORIE (CATEGORIE) VALUES ('Archivée')");
        const QString zip = archiveNow("CONSULT", QDateTime(QDate(2025, 9, 2), QTime(9, 15)));
        tdb.otherExec("DELETE FROM CATEGORIE WHERE CATEGORIE = 'Archivée'");
        // A copy left by an earlier run is replaced; a folder and the
        // installation's archive do not upset the list.
        QVERIFY(test::writeBytes(archiveFolder() + "/VIDE.zip", "x"));
        QDir(archiveFolder()).mkdir("ANCIENNES");
        // A folder named exactly like an archive, dated later than the others: were folders
        // listed, it would come first.
        QVERIFY(QDir().mkpath(archiveFolder() + "/DOSSIER__2030-01-01__00-00.zip"));
        // Counted after the deletion, so the copy is expected to hold one row more.
        const int categories = rows(data1.C1(), "CATEGORIE");

        QStringList shown;
        // Two dialogs follow each other: the archive list on the working database, then a login on
        // the users of the copy.
        ModalScript script({choose(QFileInfo(zip).baseName(), &shown), logIn("admin")});
        MessageScript messages;
        w->tiles()->tile("RESTAURER")->click();
        QCOMPARE(script.names(), QStringList({"F_Liste_Archive", "F_User"}));
        QVERIFY2(messages.asked().isEmpty(), qPrintable(messages.texts().join('\n')));
        // Newest first by the names' dates: today's "MENSUEL", this one, the undated.
        QCOMPARE(shown.size(), 3);
        QVERIFY(shown[0].endsWith("|MENSUEL"));
        QCOMPARE(shown[1], QString("02/09/2025 09:15|CONSULT"));
        QCOMPARE(shown[2], QString("|VIDE"));
        QVERIFY(!shown.join(' ').contains("DOSSIER") && !shown.join(' ').contains("ANCIENNES"));

        ArchiveMode* mode = ArchiveMode::of(w.get());
        QVERIFY(mode->isOpen());
        QCOMPARE(mode->copyFile(), copyFile());
        QVERIFY(QFile::exists(copyFile()));
        // The window keeps its Data1; the connection inside it has moved to the copy, so screens
        // read the copy without being told.
        QCOMPARE(data1.C1().databaseName(), copyFile());
        QCOMPARE(w->Database()->text(), copyFile());
        QVERIFY(w->Panel_ARCHIVE()->isVisibleTo(w.get()));
        // The archive's name and date, not a path; and that nothing is kept.
        QCOMPARE(w->archiveLabel()->text(),
                 QString(" Archive ---> CONSULT du 02/09/2025 09:15  (consultation : les "
                         "modifications faites dans l'archive ne seront pas conservées)"));
        QCOMPARE(w->archiveLabel()->toolTip(), "//127.0.0.1/" + QDir(program.path()).dirName() +
                                                   "/ARCHIVE/CONSULT__2025-09-02__09-15");
        QVERIFY(buttonsAndTilesEnabled(false));
        QCOMPARE(rows(data1.C1(), "CATEGORIE"), categories + 1); // the archived row

        // Meanwhile another post saves in the working database: not seen here.
        tdb.otherExec("INSERT INTO CATEGORIE (CATEGORIE) VALUES ('Pendant')");
        QCOMPARE(scalar(data1.C1(), "SELECT COUNT(*) FROM CATEGORIE WHERE CATEGORIE = 'Pendant'")
                     .toInt(),
                 0);
        // A new login keeps the backups off while the copy is open.
        script.then(logIn("admin"));
        w->openScreen("B_Changer_Utulisateur");
        QVERIFY(buttonsAndTilesEnabled(false));
        {
            // A recorder of its own, closed with the block, so that its texts hold this one
            // refusal. The click goes through the window by the tile's name, which reaches the
            // check of rights although the tile is disabled.
            MessageScript refused;
            w->clickTile("SAUVEGARDER");
            QCOMPARE(refused.texts(), QStringList{"Vous n'êtes pas autorisé"});
        }

        w->B_Fermer_Archive()->click();
        QVERIFY(!mode->isOpen());
        QVERIFY(w->Panel_ARCHIVE()->isHidden());
        QVERIFY(w->archiveLabel()->text().isEmpty());
        // The file may outlive the return to the working database for a moment, hence a wait of up
        // to five seconds and not a plain check.
        QVERIFY(test::waitUntil([&] { return !QFile::exists(copyFile()); }, 5000));
        QCOMPARE(data1.C1().databaseName(), tdb.settings().database);
        QCOMPARE(data1.currentUserName(), QString("admin")); // the first user
        QCOMPARE(w->Utilisateur()->text(), QString("admin"));
        // The count alone proves little: the copy had one row more through "Archivée", and the
        // working database now has one more through "Pendant". The query for "Archivée" below
        // settles which database is being read.
        QCOMPARE(rows(data1.C1(), "CATEGORIE"), categories + 1); // "Pendant", not "Archivée"
        QCOMPARE(scalar(data1.C1(), "SELECT COUNT(*) FROM CATEGORIE WHERE CATEGORIE = 'Archivée'")
                     .toInt(),
                 0);
        QVERIFY(buttonsAndTilesEnabled(true));
        tdb.otherExec("DELETE FROM CATEGORIE WHERE CATEGORIE = 'Pendant'");
        QDir(archiveFolder()).rmdir("ANCIENNES");
        QDir(archiveFolder()).rmdir("DOSSIER__2030-01-01__00-00.zip");
    }

    // A client post has no database server of its own that knows the site's
    // users: the copy is restored and served by the site's server, reached
    // by the address the post is configured with, and dropped there.
    void aClientPostsCopyIsServedByTheSiteServer() {
        // The site's server by name: here, this machine's own.
        const QString address = "localhost";
        data1.SERVEUR_DALU_FB = address;
        // Runs on leaving the test, also when a failed check returns early, so the later tests
        // find data1 on its usual address and connected again.
        auto back = qScopeGuard([&] {
            data1.SERVEUR_DALU_FB = "127.0.0.1";
            QString error;
            data1.connectC1(&error);
        });
        const QString zip = archiveNow("CLIENT", QDateTime(QDate(2025, 9, 3), QTime(8, 0)));
        ModalScript script({choose(QFileInfo(zip).baseName()), logIn("admin")});
        MessageScript messages;
        w->tiles()->tile("RESTAURER")->click();
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
        ArchiveMode* mode = ArchiveMode::of(w.get());
        QVERIFY(mode->isOpen());
        // The host is the configured address while the database is the copy: the copy is reached
        // through the same server as the working database.
        QCOMPARE(data1.C1().hostName(), address);
        QCOMPARE(data1.C1().databaseName(), copyFile());
        QVERIFY(QFile::exists(copyFile()));
        w->B_Fermer_Archive()->click();
        QVERIFY(!mode->isOpen());
        QVERIFY(test::waitUntil([&] { return !QFile::exists(copyFile()); }, 5000));
        QFile::remove(zip);
    }

    void anOpeningThatFailsStaysOnTheWorkingDatabase_data() {
        QTest::addColumn<QString>("kind");
        // A piece of the message's detail, searched for anywhere in the text; the beginning is the
        // same for the three cases and is checked in full.
        QTest::addColumn<QString>("said");
        QTest::newRow("wrong password") << "password"
                                        << "Mot de passe de l'archive incorrect";
        QTest::newRow("damaged") << "damaged"
                                 << "Restauration";
        QTest::newRow("no archive") << "garbage"
                                    << "Archive endommagée";
    }
    void anOpeningThatFailsStaysOnTheWorkingDatabase() {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        const QDateTime when(QDate(2025, 10, 1), QTime(10, 0));
        QString zip;
        // Captures the variable by reference, so it can be set up before the name is known and
        // still deletes whichever file the case makes.
        const auto removeZip = qScopeGuard([&] { QFile::remove(zip); });
        if (kind == "password") {
            // Made with a password other than the stored one, which is the one tried on opening.
            zip = archiveNow("ECHEC", when, "un autre mot de passe");
        } else if (kind == "damaged") {
            // A good archive has 32 bytes inverted from its middle on, its length unchanged: in a
            // file of 1000 bytes, those at 500 to 531.
            zip = archiveNow("ECHEC", when);
            QByteArray bytes = test::bytesOf(zip);
            for (int i = 0; i < 32; ++i)
                bytes[bytes.size() / 2 + i] = char(~bytes[bytes.size() / 2 + i]);
            QVERIFY(test::writeBytes(zip, bytes));
        } else {
            // Named by hand as archiveNow() would name it, so that the same key is chosen in all
            // three cases.
            zip = archiveFolder() + "/ECHEC__2025-10-01__10-00.zip";
            QVERIFY(test::writeBytes(zip, "PK pas une archive"));
        }
        // Taken once the archive exists, just before the opening, and compared at the end to show
        // that the failed attempt changed no row count in the working database.
        const backup::Counts before = fbsvc::rowCounts(tdb.settings());
        ModalScript script({choose("ECHEC__2025-10-01__10-00")});
        MessageScript messages;
        w->openScreen("B_Restore_base");
        QCOMPARE(script.names(), QStringList{"F_Liste_Archive"}); // no login asked
        QCOMPARE(messages.asked().size(), 1);
        QCOMPARE(messages.asked()[0].kind, Kind::Error);
        QVERIFY2(messages.asked()[0].text.startsWith(
                     "Ouverture de l'archive ECHEC__2025-10-01__10-00 impossible ; le poste reste "
                     "sur la base de travail.\n"),
                 qPrintable(messages.asked()[0].text));
        QVERIFY2(messages.asked()[0].text.contains(said), qPrintable(messages.asked()[0].text));
        QVERIFY(!ArchiveMode::of(w.get())->isOpen());
        QVERIFY(w->Panel_ARCHIVE()->isHidden());
        QVERIFY(buttonsAndTilesEnabled(true));
        QVERIFY(data1.isConnected());
        QCOMPARE(data1.C1().databaseName(), tdb.settings().database);
        QCOMPARE(fbsvc::rowCounts(tdb.settings()), before);
        // A restore may have begun writing the copy before it failed; whatever it left has to be
        // gone.
        QVERIFY(test::waitUntil([&] { return !QFile::exists(copyFile()); }, 5000));
    }

    void aUserNameThatCannotNameAFileOpensNothing() {
        tdb.otherExec("INSERT INTO UTILISATEUR (UTILISATEUR) VALUES ('../b')");
        // Made the current user on the owner's connection (the server would
        // take such a name; the archive's file name must not).
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        // Retried until it succeeds, because the new user must first have reached data1's own
        // list.
        QVERIFY(test::waitUntil([&] { return data1.setCurrentUser("../b"); }));
        archiveNow("NOM", QDateTime(QDate(2025, 10, 2), QTime(8, 0)));
        ModalScript script({choose("NOM__2025-10-02__08-00")});
        MessageScript messages;
        ArchiveMode::of(w.get())->Restore_base_FB_Archive();
        QCOMPARE(messages.asked().size(), 1);
        QVERIFY2(messages.asked()[0].text.startsWith("Le nom d'utilisateur « ../b » ne peut pas "
                                                     "servir de nom de fichier"),
                 qPrintable(messages.asked()[0].text));
        QVERIFY(!ArchiveMode::of(w.get())->isOpen());
        QCOMPARE(data1.C1().databaseName(), tdb.settings().database);
        QVERIFY(!QFile::exists(QFileInfo(tdb.settings().database).path() + "/b.FDB"));
        // The current user goes back to admin before the other's row is deleted.
        data1.setCurrentUser("admin");
        tdb.otherExec("DELETE FROM UTILISATEUR WHERE UTILISATEUR = '../b'");
    }

    void theHiddenReplacementKeepsTheFormerDatabase() {
        // A working database of its own, so that no other post holds it.
        const QString path = test::TestDatabase::folder() + "/w_" +
                             QUuid::createUuid().toString(QUuid::Id128).left(10) + ".fdb";
        const ConnectionSettings s = test::TestDatabase::settingsFor(path);
        // Freshly created, so its row counts differ from those of the archived database; that
        // difference is what lets the checks tell the replacement from the former content.
        DatabaseCreator::create(s);
        const QString zip = archiveNow("REMPLACE", QDateTime(QDate(2025, 11, 3), QTime(7, 30)));
        Data1 server(nullptr, "C1_replace");
        server.DIR_DALU_FB = program.path() + "/";
        server.SERVEUR_DALU_FB = "127.0.0.1";
        server.BASE_DALU_FB = path;
        QString error;
        QVERIFY2(server.connectC1(&error), qPrintable(error));
        TF_PRINCIPAL post(server);
        ArchiveMode& mode = ArchiveMode::attach(post, server);
        const backup::Counts archived = fbsvc::rowCounts(tdb.settings());
        const backup::Counts former = fbsvc::rowCounts(s);

        {
            // "No" to the question: nothing happens.
            ModalScript script({choose(QFileInfo(zip).baseName())});
            // The value is the answer given to the question: false here declines, true in the
            // second round accepts.
            MessageScript messages({false});
            mode.Restore_base_FB();
            QCOMPARE(messages.asked().size(), 1);
            QCOMPARE(messages.asked()[0].kind, Kind::Ask);
            QCOMPARE(fbsvc::rowCounts(s), former);
        }
        ModalScript script({choose(QFileInfo(zip).baseName())});
        MessageScript messages({true});
        mode.Restore_base_FB();
        // The question first, then the report that carries the path of the former database.
        QCOMPARE(messages.asked().size(), 2);
        QVERIFY2(messages.asked()[1].text.startsWith("Base principale remplacée par l'archive "
                                                     "REMPLACE__2025-11-03__07-30.\nL'ancienne "
                                                     "base est gardée : "),
                 qPrintable(messages.asked()[1].text));
        // Takes what follows the last " : " of the report, so "... est gardée : /x/old.fdb" gives
        // "/x/old.fdb".
        const QString kept = messages.asked()[1].text.section(" : ", -1);
        QVERIFY(server.isConnected());
        QCOMPARE(server.C1().databaseName(), path);
        // The contents have changed places: the working path now has the archive's counts, and the
        // kept file has the former ones.
        QCOMPARE(fbsvc::rowCounts(s), archived);
        QCOMPARE(fbsvc::rowCounts(test::TestDatabase::settingsFor(kept)), former);
        // The connection has to be closed first, since Firebird does not drop a database that
        // others are still attached to.
        server.disconnectC1();
        fb::dropDatabase(test::TestDatabase::settingsFor(kept));
        fb::dropDatabase(s);
    }

    void failedUnattendedBackupsAreShownOnceAtTheNextLogin() {
        const QString notice = ArchiveMode::noticeFile(archiveFolder());
        QVERIFY(test::writeBytes(notice, "2025-11-04 02:00 AUTO : le serveur ne répond pas\n"));
        // The one the daily backup's service left in its own folder, ARCHIVE
        // having refused it.
        QTemporaryDir alerts;
        // A second place to look for notices, beside the archive folder; the login has to gather
        // both.
        AppSettings::setValue("AlertFolder", alerts.path());
        const QString elsewhere = ArchiveMode::noticeFile(alerts.path());
        QVERIFY(test::writeBytes(elsewhere, "2025-11-05 02:00 ÉCHEC : ARCHIVE n'accepte pas d'écriture\n"));
        {
            // A user who may not back up is not told.
            ModalScript script({logIn("karim")});
            MessageScript messages;
            w->appel_user();
            QVERIFY(messages.asked().isEmpty());
            // The notice must survive the login of someone who is not told, or nobody with the
            // right to back up would learn of the failure.
            QVERIFY(QFile::exists(notice));
        }
        // Two logins of the same user: the first shows the notices, the second must stay silent.
        ModalScript script({logIn("admin"), logIn("admin")});
        MessageScript messages;
        w->appel_user();
        QCOMPARE(messages.asked().size(), 1);
        QCOMPARE(messages.asked()[0].kind, Kind::Warn);
        // Both notices in one message, the archive folder's first, with the last line end dropped.
        QVERIFY(messages.asked()[0].text.endsWith("2025-11-04 02:00 AUTO : le serveur ne répond pas\n"
                                                  "2025-11-05 02:00 ÉCHEC : ARCHIVE n'accepte pas d'écriture"));
        QVERIFY(!QFile::exists(notice) && !QFile::exists(elsewhere));
        w->appel_user();
        // Still the one message from the first login, as the files went once they were shown.
        QCOMPARE(messages.asked().size(), 1);
        QCOMPARE(terminated, 0);
    }
};

// Supplies main() with the application object the widgets need. The include after it brings in the
// meta-object code for the class, which moc generates separately because the class is declared in
// a source file.
QTEST_MAIN(TstArchives)
#include "tst_archives.moc"
