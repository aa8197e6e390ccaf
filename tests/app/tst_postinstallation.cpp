// The installation of a post on the real server, through the set-up tool's
// privileged steps (run directly: the tests run as root) with the commands
// that would change the system (group membership, server restart, firewall,
// timer) replaced by a recorder, and the server's configuration in a file of
// the test's own: nothing runs on a post installed before, a client post
// keeps the server's address and the archive password post-wide, a server
// post gets its folders with the site's group, its database, its archive,
// admin's password on standard input only, and a closing message listing
// every change; a failed step shows its command's own output, and the
// archive password is shown after any run once it is in effect.

#include "app/ConfigFile.h"
#include "app/PostInstallation.h"
#include "app/Startup.h"
#include "data/Data1.h"
#include "data/FbClient.h"
#include "data/RowSet.h"
#include "maintenance/Backup.h"
#include "platform/AppSettings.h"
#include "platform/FolderShare.h"
#include "testlib/Files.h"
#include "testlib/TestDatabase.h"
#include "ui/Messages.h"
#include "ui/Modal.h"

#include <QButtonGroup>
#include <grp.h>
#include <sys/stat.h>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace dalu;
using Kind = Messages::Kind;

namespace {

// Typed in both boxes by default. The server test also searches the closing message and the
// recorded commands for it, where it must not appear.
const QString kAdminPassword = QStringLiteral("Chantier-2026");

// "Poste Client" with an address and the archive password, or "Poste
// Serveur" with admin's password typed twice.
ModalScript::Step client(const QString& address, const QString& archive = "archives-du-serveur") {
    // Captured by copy: the step runs later, when the dialog opens, and by then the reference
    // parameters of client() may be gone.
    return [=](QDialog& d) {
        auto& dialog = static_cast<TF_Installation&>(d);
        dialog.item(1)->setChecked(true);
        dialog.IP_Serveur()->setText(address);
        dialog.archivePasswordBox()->setText(archive);
        dialog.B_Suivant()->click();
    };
}
ModalScript::Step server(const QString& admin = kAdminPassword, const QString& again = kAdminPassword) {
    return [=](QDialog& d) {
        // The cast is not checked, so this step may only be scripted where the installation dialog
        // is the one that opens.
        auto& dialog = static_cast<TF_Installation&>(d);
        dialog.item(0)->setChecked(true);
        dialog.adminPasswordBox()->setText(admin);
        dialog.adminConfirmBox()->setText(again);
        dialog.B_Suivant()->click();
    };
}

// Gives numeric owner, group and octal mode, for instance "0:1000 2775". The mask 07777 drops the
// file type but keeps the setgid bit, which the folder checks depend on. A path that stat cannot
// read gives an empty string, which matches none of the expected values.
QString ownersAndMode(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return QStringLiteral("%1:%2 %3").arg(st.st_uid).arg(st.st_gid).arg(st.st_mode & 07777, 0, 8);
}

// Both output channels are merged, so an error text of 7z lands in the same string as its listing.
// The wait is limited to 60 s.
int sevenZip(const QStringList& args, QString* output = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("7z", args);
    p.waitForFinished(60000);
    if (output) *output = QString::fromUtf8(p.readAll());
    return p.exitCode();
}

} // namespace

// The tests share one pattern: freshSettings points the settings at files under `work`, a
// ModalScript plays the user in the dialog, a MessageScript collects what is said, and
// PostInstallation::run does the work. The results are then read back from the disk, the database
// and the recorder's log.
class TstPostInstallation : public QObject {
    Q_OBJECT
    test::TestDatabase tdb; // only for the server's password and folder
    // Holds the recorder, its log, the settings files, the post file and the server configuration,
    // and removes them with the test object.
    QTemporaryDir work;
    // Full path of the script written once by initTestCase. setupCommands puts it in front of each
    // replaced command.
    QString recorder;
    QString group; // the site's group here: this process's own
    QString serverUid;

    // Deleted by setupCommands, so what a test reads here was recorded since its last call of that
    // method.
    QString log() const { return work.filePath("commandes.log"); }
    // One entry per command, in the order they ran, without the exit code that the script takes
    // off first. SkipEmptyParts drops the empty piece after the last line break.
    QStringList recorded() const {
        return QString::fromUtf8(test::bytesOf(log())).split('\n', Qt::SkipEmptyParts);
    }
    // The set-up tool is given this path as --post-file and AppSettings reads from it through
    // usePostFile. Both must name the same file, or the archive password would be written in one
    // place and looked for in another.
    QString postFile() const { return work.filePath("poste.conf"); }
    // The set-up tool itself, as root, with the commands that would change
    // this machine recorded; `joinCode` is the exit code of the group step.
    void setupCommands(int joinCode = 0) {
        QFile::remove(log());
        const QString rec = recorder + " "; // a path without blanks, inside quoted options
        // Only %1 to %3 are filled in here; {ADDRESS} and {P} stay as they are for the code under
        // test. The three values go in by a single arg() call, so a percent sign inside a path is
        // not taken for a place to fill.
        AppSettings::setValue("SetupClientCommand",
                              QString("\"%1\" install-client {ADDRESS} \"{P}\" --archive-password-stdin "
                                      "--group %2 --post-file \"%3\"")
                                  .arg(DALU_ADMIN_EXE, group, postFile()));
        // The recorder comes with a blank after it, so "%6%7 join" becomes "record.sh 1 join" for
        // a joinCode of 1: the script takes the 1 as its exit code and records the rest. The
        // restart, firewall and timer steps have a fixed 0 and succeed.
        AppSettings::setValue(
            "SetupServerCommand",
            QString("\"%1\" install-server \"{P}\" --aux-port {AUXPORT} --admin-password-stdin "
                    "--archive-password-stdin --group %2 --post-file \"%3\" --conf \"%4\" "
                    "--sysdba-file \"%5\" --networks 192.168.50.0/24 "
                    "--join \"%6%7 join {ACCOUNT} {GROUP}\" --restart \"%6 0 restart\" "
                    "--firewall \"%6 0 ufw allow from {FROM} port 3050,{AUXPORT}\" --timer \"%6 0 timer\"")
                .arg(DALU_ADMIN_EXE, group, postFile(), work.filePath("firebird.conf"),
                     work.filePath("SYSDBA.password"), rec, QString::number(joinCode)));
    }
    // A settings file of this test's own, as on a new machine.
    void freshSettings(const QString& name) {
        // Each name has its own settings file, while the post file is one path for all the tests.
        // That is why the post file is removed below: an archive password left by an earlier test
        // would otherwise still be in effect.
        AppSettings::useFile(work.filePath(name + "/DALU_TP.conf"));
        AppSettings::usePostFile(postFile());
        QFile::remove(postFile());
        // A file that exists passes for the installed database server, so the installation does
        // not have to bring one. The test of the missing server overrides this.
        AppSettings::setValue("ServerProgram", "/bin/sh");
        // Keeps the wait to two seconds in the client test, whose server does not answer.
        AppSettings::setValue("ConnectTimeout", "2");
        // Starts out restricted to localhost, so the server test can see that the installation
        // lifted the restriction.
        QVERIFY(test::writeBytes(work.filePath("firebird.conf"), "RemoteBindAddress = localhost\n"));
        setupCommands();
    }
    // A program folder the database server may enter.
    QString programFolder(const QString& name) {
        // The process id keeps two runs apart. The program folder sits one level below, as in
        // inst_server_1234/DALU_TP, so the tests clean up by removing its parent.
        const QString folder = test::TestDatabase::folder() + "/inst_" + name + "_" +
                               QString::number(QCoreApplication::applicationPid()) + "/DALU_TP";
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        // QFile's flags have one hexadecimal digit each for owner, current user, group and others,
        // so 0x7755 is mode 755. Both levels need it, because the database server works under
        // another account and must pass through each folder on the way to BASE.
        QFile::setPermissions(QFileInfo(folder).path(), QFile::Permissions(0x7755));
        QFile::setPermissions(folder, QFile::Permissions(0x7755));
        return folder;
    }

private slots:
    void initTestCase() {
        // The shift takes the exit code off the arguments. Called with "1 join firebird dalu", the
        // script logs "join firebird dalu", prints "sortie de join (1)" and exits with 1; the test
        // of the failed step looks for that printed line.
        recorder = work.filePath("record.sh");
        // Writes its arguments on one line, says a word and exits with its code.
        QVERIFY(test::writeBytes(recorder,
                                 "#!/bin/sh\ncode=$1; shift\n"
                                 "echo \"$*\" >> \"" + log().toUtf8() + "\"\n"
                                 "echo \"sortie de $1 ($code)\"\n"
                                 "exit $code\n"));
        // The script is started as a program, so it needs the execute bit.
        QFile::setPermissions(recorder, QFile::Permissions(0x7700));
        // A group that surely exists here, and whose number the ownership checks can take from
        // getgid().
        group = QString::fromLocal8Bit(::getgrgid(::getgid())->gr_name);
        // The server package's file, as the set-up tool reads it.
        QVERIFY(test::writeBytes(work.filePath("SYSDBA.password"),
                                 "ISC_USER=sysdba\nISC_PASSWORD=\"" + tdb.settings().password.toUtf8() + "\"\n"));
    }

    // A configuration file with an address, next to a database server that is present, makes
    // needed() false. run() then returns true at once, with no dialog, no message and the values
    // as they came in.
    void nothingRunsOnAPostInstalledBefore() {
        freshSettings("installed");
        QTemporaryDir program;
        QVERIFY(test::writeBytes(ConfigFile::pathIn(program.path()), "[SERVEUR_DALU_FB]\nIP=10.0.0.2\n"));
        PostInstallation installation(program.path(), "/opt/DALU_TP/dalu_admin");
        QVERIFY(!installation.needed());
        ModalScript noDialog;
        MessageScript noMessage;
        StartupValues values{"127.0.0.1", "/x/BASE_TP.FDB"};
        QVERIFY(installation.run(values));
        QCOMPARE(values.server, QString("127.0.0.1"));
        QVERIFY(recorded().isEmpty());
        // Hidden files aside, the folder still holds just the file this test wrote.
        QCOMPARE(QDir(program.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{"SERVEUR_DALU_FB.ini"});
    }

    void aMissingDatabaseServerIsInstalledByItsCommand_data() {
        QTest::addColumn<bool>("brought");
        QTest::newRow("installed") << true;
        QTest::newRow("still missing") << false;
    }
    void aMissingDatabaseServerIsInstalledByItsCommand() {
        QFETCH(bool, brought);
        freshSettings("missing");
        const QString program = work.filePath("fbguard");
        // Both rows use the same path and the first one creates the file. Left in place, it would
        // make the second row find a server.
        QFile::remove(program);
        AppSettings::setValue("ServerProgram", program);
        // touch makes the program appear, whereas true succeeds without bringing anything. The
        // second row thus shows that a command's success is not enough: the program itself is
        // looked for afterwards.
        AppSettings::setValue("InstallServerCommand",
                              brought ? "/bin/touch \"" + program + "\"" : "/bin/true");
        QTemporaryDir folder;
        // With the configuration file in place, the missing program is the only reason for
        // needed() to be true. No dialog is scripted, since the type of post is not asked again.
        QVERIFY(test::writeBytes(ConfigFile::pathIn(folder.path()), "[SERVEUR_DALU_FB]\n"));
        PostInstallation installation(folder.path(), "/opt/DALU_TP/dalu_admin");
        QVERIFY(installation.needed());
        MessageScript messages;
        StartupValues values;
        QCOMPARE(installation.run(values), brought);
        if (brought) {
            QVERIFY(messages.asked().isEmpty());
        } else {
            QCOMPARE(messages.asked().size(), 1);
            QVERIFY(messages.asked()[0].text.startsWith(
                "Installation interrompue : le serveur de base de données n'est pas installé"));
        }
    }

    void aClientPostKeepsTheAddressAndTheArchivePasswordPostWide() {
        freshSettings("client");
        // Through the start-up; the server 192.168.1.20 does not answer here.
        QTemporaryDir folder;
        StartupInputs in;
        in.executablePath = folder.filePath("DALU_TP");
        in.programFolder = folder.path();
        in.lockPath = folder.filePath("lock");
        // Holds `folder` by reference, so the folder must outlive the start-up that calls this.
        in.installPost = [&](StartupValues& v) {
            return PostInstallation(folder.path(), folder.filePath("dalu_admin")).run(v);
        };
        Data1 data(nullptr, "C1_client_post");
        // The step first checks how the dialog opens, with the client choice (id 1) already made.
        // It then switches to the server choice to see the password boxes change places, and
        // finally hands over to client(), which chooses the client again and goes on.
        ModalScript script({[](QDialog& d) {
            auto& dialog = static_cast<TF_Installation&>(d);
            QCOMPARE(dialog.windowTitle(), QString("INSTALLATION DALU TP"));
            QCOMPARE(dialog.RG()->checkedId(), 1);
            QCOMPARE(dialog.item(0)->text(), QString("Poste Serveur"));
            QCOMPARE(dialog.item(1)->text(), QString("Poste Client"));
            QCOMPARE(dialog.IP_Serveur()->text(), QString("192.168.1.123"));
            QVERIFY(dialog.IP_Serveur()->alignment() & Qt::AlignHCenter);
            // No database password is asked of a client post any more.
            QVERIFY(!dialog.adminPasswordBox()->isEnabled());
            dialog.item(0)->setChecked(true);
            QVERIFY(dialog.adminPasswordBox()->isEnabled() && !dialog.archivePasswordBox()->isEnabled());
            client("192.168.1.20")(d);
        }});
        MessageScript messages;
        Startup startup(in, data);
        // The expected failure shows that the installation went through: a refused or cancelled
        // one would have ended with InstallationCancelled before any connection was tried.
        QCOMPARE(startup.run(), StartupOutcome::ConnectionFailed);
        // The database path is derived from the program folder: a folder /tmp/a gives
        // BASE=/tmp/a/BASE/BASE_TP.FDB, although that file is not on this machine.
        QCOMPARE(test::bytesOf(ConfigFile::pathIn(folder.path())),
                 "[SERVEUR_DALU_FB]\nIP=192.168.1.20\nBASE=" + folder.path().toUtf8() +
                     "/BASE/BASE_TP.FDB\n");
        // Mode 644 lets every account read the address. The post file below gets 640 instead,
        // because it holds the archive password.
        QCOMPARE(ownersAndMode(ConfigFile::pathIn(folder.path())), QString("0:%1 644").arg(::getgid()));
        // Post-wide, for root and the site's group only; nothing per OS user.
        QCOMPARE(AppSettings::archivePassword(), QString("archives-du-serveur"));
        QCOMPARE(ownersAndMode(postFile()), QString("0:%1 640").arg(::getgid()));
        QVERIFY(!QFile::exists(AppSettings::filePath()) ||
                !test::bytesOf(AppSettings::filePath()).contains("archives-du-serveur"));
        QVERIFY(recorded().isEmpty()); // a client post changes nothing else of the system
        QCOMPARE(QDir(folder.path()).entryList({"ARCHIVE", "BASE", "Updates"}, QDir::Dirs), QStringList());
    }

    void anAddressThatIsNoHostIsRefused_data() {
        // These texts would change the meaning of a command line or of a connection string.
        // "-oserveur" reads as an option, and "serveur/3050:base" already carries a port and a
        // database. The row named empty holds two blanks, which leave nothing once trimmed.
        QTest::addColumn<QString>("address");
        QTest::newRow("space") << "192.168.1 .20";
        QTest::newRow("quotes") << "\"192.168.1.20\"";
        QTest::newRow("quote") << "serveur'";
        QTest::newRow("command") << "x;reboot";
        QTest::newRow("option") << "-oserveur";
        QTest::newRow("empty") << "  ";
        QTest::newRow("path") << "serveur/3050:base";
    }
    // The same address is tried at three levels: the check itself, the dialog, and the set-up tool
    // called directly. The last matters because the tool can be run without the dialog.
    void anAddressThatIsNoHostIsRefused() {
        QFETCH(QString, address);
        freshSettings("refused");
        // Trimmed here, while the dialog and the tool below get the text exactly as typed.
        QVERIFY(!PostInstallation::addressProblem(address.trimmed()).isEmpty());
        QTemporaryDir folder;
        PostInstallation installation(folder.path(), folder.filePath("dalu_admin"));
        bool stayed = false;
        // The first step types the address and asks to go on. The second can only run if a dialog
        // is still there after the refusal; it notes that the typed text was kept and then
        // cancels. Without the second step `stayed` remains false and the test fails.
        ModalScript script({client(address), [&](QDialog& d) {
                                stayed = static_cast<TF_Installation&>(d).IP_Serveur()->text() == address;
                                static_cast<TF_Installation&>(d).B_Anuller()->click();
                            }});
        MessageScript messages;
        StartupValues values{"127.0.0.1", "x"};
        QVERIFY(!installation.run(values)); // cancelled after the refusal
        QVERIFY(stayed);
        QCOMPARE(messages.asked().size(), 1);
        QCOMPARE(messages.asked()[0].kind, Kind::Warn);
        QCOMPARE(values.server, QString("127.0.0.1"));
        // A refusal must leave no trace: with a configuration file present, the next start would
        // take this post for an installed one.
        QVERIFY(!QFile::exists(postFile()) && !QFile::exists(ConfigFile::pathIn(folder.path())));
        // The set-up tool refuses it too, whoever calls it.
        QProcess p;
        // The address travels as one argument of its own, without a shell, so the tool receives
        // its blanks and quotes unchanged.
        p.start(DALU_ADMIN_EXE, {"install-client", address, folder.path(), "--group", group,
                                 "--post-file", postFile()});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(!QFile::exists(ConfigFile::pathIn(folder.path())));
    }

    void adminsPasswordIsTypedTwiceAndNeverEmpty_data() {
        QTest::addColumn<QString>("admin");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("said");
        // Two empty entries are equal, so comparing them would not be enough to refuse them. The
        // other row has entries of the same length that differ in the last digit only.
        QTest::newRow("empty") << "" << "" << "ne peut pas être vide";
        QTest::newRow("different") << "Chantier-2026" << "Chantier-2025" << "ne sont pas les mêmes";
    }
    void adminsPasswordIsTypedTwiceAndNeverEmpty() {
        QFETCH(QString, admin);
        QFETCH(QString, again);
        QFETCH(QString, said);
        freshSettings("admin");
        QTemporaryDir folder;
        PostInstallation installation(folder.path(), folder.filePath("dalu_admin"));
        bool stayed = false;
        // As for the addresses: the second step finds the dialog still open with its text, then
        // cancels it.
        ModalScript script({server(admin, again), [&](QDialog& d) {
                                stayed = static_cast<TF_Installation&>(d).adminPasswordBox()->text() == admin;
                                static_cast<TF_Installation&>(d).B_Anuller()->click();
                            }});
        MessageScript messages;
        StartupValues values;
        QVERIFY(!installation.run(values));
        QVERIFY(stayed);
        QCOMPARE(messages.asked().size(), 1);
        QVERIFY2(messages.asked()[0].text.contains(said), qPrintable(messages.asked()[0].text));
        // The refusal comes before the first command that would change the system.
        QVERIFY(recorded().isEmpty());
    }

    void aServerPostGetsItsFoldersDatabaseAndArchive() {
        freshSettings("server");
        const QString folder = programFolder("server");
        const QString admin = folder + "/dalu_admin";
        // A worker's document added by an earlier version, private to its user.
        QVERIFY(QDir().mkpath(folder + "/DOC_OUVRIER/ALI"));
        QVERIFY(test::writeBytes(folder + "/DOC_OUVRIER/ALI/contrat.pdf", "CONTRAT"));
        // Only the owner can open the folder (700) and the file (600). The installation has to
        // widen both for the site's group, and the checks below expect 2770 and 660.
        QFile::setPermissions(folder + "/DOC_OUVRIER/ALI", QFile::Permissions(0x7700));
        QFile::setPermissions(folder + "/DOC_OUVRIER/ALI/contrat.pdf", QFile::Permissions(0x6600));
        // This one object serves for the three installations of the test, so it must not depend on
        // being used once.
        PostInstallation installation(folder, admin);
        ModalScript script({server()});
        MessageScript messages;
        StartupValues values{"x", "y"};
        QVERIFY(installation.run(values));
        // A server post reaches its own database over the loopback address, whatever values came
        // in.
        QCOMPARE(values.server, QString("127.0.0.1"));
        QCOMPARE(values.database, folder + "/BASE/BASE_TP.FDB");

        // The site's group writes where it must (setgid), the server owns BASE.
        const QString site = QString::number(::getgid());
        // The leading 2 is the setgid bit: files created in these folders take the site's group
        // instead of the creator's own. The last 5 lets other accounts read.
        for (const char* sub : {"ARCHIVE", "Updates"})
            QCOMPARE(ownersAndMode(folder + "/" + sub), "0:" + site + " 2775");
        // The workers' documents are closed to other accounts, hence 2770 instead of 2775. The
        // file gets 660, without setgid or execute bits.
        QCOMPARE(ownersAndMode(folder + "/DOC_OUVRIER"), "0:" + site + " 2770");
        QCOMPARE(ownersAndMode(folder + "/DOC_OUVRIER/ALI"), "0:" + site + " 2770");
        QCOMPARE(ownersAndMode(folder + "/DOC_OUVRIER/ALI/contrat.pdf"), "0:" + site + " 660");
        // The number of the server's account differs between machines, so the check asks only for
        // an owner other than root. An empty result would fail on the ending.
        const QString base = ownersAndMode(folder + "/BASE");
        QVERIFY2(base.endsWith(":" + site + " 2770") && !base.startsWith("0:"), qPrintable(base));
        QCOMPARE(ownersAndMode(postFile()), "0:" + site + " 640");
        QVERIFY(test::bytesOf(ConfigFile::pathIn(folder)).contains("BASE=" + values.database.toUtf8()));

        // The empty database, ready for the first login.
        ConnectionSettings db = test::TestDatabase::settingsFor(values.database);
        QVERIFY(fb::canAttach(db, 5));
        {
            // The block makes the connection object go away before removeDatabase is called, since
            // Qt requires that no QSqlDatabase still refers to a connection being removed.
            QSqlDatabase c = db.connection("installed_base");
            QVERIFY(c.open());
            QCOMPARE(scalar(c, "SELECT COUNT(*) FROM UTILISATEUR WHERE UTILISATEUR = 'admin'").toInt(), 1);
            // A marker row. It is looked up after the second installation, where finding it proves
            // that the database was kept and not made anew.
            exec(c, "INSERT INTO CATEGORIE (CATEGORIE) VALUES ('Saisie du premier jour')");
            c.close();
        }
        QSqlDatabase::removeDatabase("installed_base");

        // The closing message: every change made, and the archive password.
        const QString archivePassword = AppSettings::archivePassword();
        // Nobody typed this password: the server step fills in admin's boxes only, so the
        // installation made the 24 characters itself.
        QCOMPARE(archivePassword.size(), 24);
        QCOMPARE(messages.asked().size(), 1);
        QCOMPARE(messages.asked()[0].kind, Kind::Info);
        const QString said = messages.asked()[0].text;
        // Each expected sentence is checked separately, so a failure names the missing one and
        // prints the whole message. The count of 2 in the documents' line is the folder ALI and
        // the file contrat.pdf made above; DOC_OUVRIER itself is not counted.
        for (const QString& change :
             {QString("Compte firebird ajouté au groupe %1").arg(group),
              QString("ouvert à toutes les adresses, événements sur le port 3051"),
              QString("Serveur de base de données redémarré"),
              QString("Dossier %1/ARCHIVE créé : root:%2, mode 2775").arg(folder, group),
              QString("Base %1 créée").arg(values.database),
              QString("Pare-feu : ports 3050 et 3051 ouverts au réseau 192.168.50.0/24"),
              QString("Documents des ouvriers déjà présents ouverts au groupe %1 (2 fichiers ou dossiers)").arg(group),
              QString("minuteur système dalu-sauvegarde.timer activé"),
              QString("  archives : ") + archivePassword})
            QVERIFY2(said.contains(change), qPrintable(change + "\n---\n" + said));
        // The archive password is the one secret the message may show, because the client posts
        // need it; sysdba's and admin's must stay out.
        QVERIFY(!said.contains(tdb.settings().password) && !said.contains(kAdminPassword));
        QVERIFY(!test::bytesOf(work.filePath("firebird.conf")).contains("localhost"));

        // VIDE.zip holds VIDE.nbk under the archive password.
        const QString vide = folder + "/ARCHIVE/VIDE.zip";
        QString listing;
        // With -slt 7z prints one property per line, so the entry's name can be matched whole,
        // from one line break to the next, and is not confused with the path of the archive
        // itself.
        QCOMPARE(sevenZip({"l", "-slt", "-p" + archivePassword, vide}, &listing), 0);
        QVERIFY(listing.contains("\nPath = VIDE.nbk\n"));

        // What would change the system, as recorded: never a password.
        QCOMPARE(recorded(), (QStringList{"join firebird " + group, "restart",
                                          "ufw allow from 192.168.50.0/24 port 3050,3051", "timer"}));
        for (const QString& line : recorded())
            QVERIFY(!line.contains(archivePassword) && !line.contains(kAdminPassword));
        // The shares: the archives, the updates and the workers' documents,
        // for the site's group, never guests.
        const QList<QStringList> shares = FolderShare::commands(folder);
        QCOMPARE(shares.size(), 3);
        // The letter after the group is its right on the share: F for full control where posts
        // write archives and documents, R for read only on the updates.
        QCOMPARE(shares[0], (QStringList{"net", "usershare", "add", "DALU_TP_ARCHIVE", folder + "/ARCHIVE",
                                         "DALU TP", "dalu_tp:F", "guest_ok=n"}));
        QCOMPARE(shares[1], (QStringList{"net", "usershare", "add", "DALU_TP_Updates", folder + "/Updates",
                                         "DALU TP", "dalu_tp:R", "guest_ok=n"}));
        QCOMPARE(shares[2], (QStringList{"net", "usershare", "add", "DALU_TP_DOC_OUVRIER",
                                         folder + "/DOC_OUVRIER", "DALU TP", "dalu_tp:F", "guest_ok=n"}));

        // A second installation in the same folder (its configuration file
        // removed: the program installs only a post without one) keeps everything.
        const QByteArray videBytes = test::bytesOf(vide);
        QVERIFY(QFile::remove(ConfigFile::pathIn(folder)));
        {
            // Each run needs new script objects: the first ModalScript has used its only step, and
            // a new MessageScript counts the messages of this run alone.
            ModalScript again({server()});
            MessageScript said2;
            StartupValues v2;
            QVERIFY(installation.run(v2));
            QCOMPARE(said2.asked().size(), 1);
            QVERIFY(said2.asked()[0].text.contains("  archives : " + archivePassword));
        }
        // Archive and password must stay together. A new password beside the old VIDE.zip would no
        // longer open it, and the third installation below restores from that file.
        QCOMPARE(test::bytesOf(vide), videBytes);
        QCOMPARE(AppSettings::archivePassword(), archivePassword);
        {
            QSqlDatabase c = db.connection("installed_again");
            QVERIFY(c.open());
            // The marker row is still there, once, so the second run neither emptied nor replaced
            // the database.
            QCOMPARE(scalar(c, "SELECT COUNT(*) FROM CATEGORIE WHERE CATEGORIE = 'Saisie du premier jour'").toInt(), 1);
            c.close();
        }
        QSqlDatabase::removeDatabase("installed_again");

        // The database file gone: the empty database comes back from VIDE.zip.
        fb::dropDatabase(db);
        QVERIFY(QFile::remove(ConfigFile::pathIn(folder)));
        {
            ModalScript again({server()});
            MessageScript said3;
            StartupValues v3;
            QVERIFY(installation.run(v3));
            QCOMPARE(said3.asked().size(), 1);
            // The wording differs from the first run's "créée", which shows which of the two ways
            // the database was made.
            QVERIFY2(said3.asked()[0].text.contains("restaurée vide depuis"), qPrintable(said3.asked()[0].text));
        }
        QVERIFY(fb::canAttach(db, 5));
        QCOMPARE(test::bytesOf(vide), videBytes);
        // The database is dropped through the server before its folder is deleted, so the server
        // does not keep a file that is gone.
        fb::dropDatabase(db);
        QDir(QFileInfo(folder).path()).removeRecursively();
    }

    // Two runs of the same object on the same folder: the first is stopped at the group step, the
    // second must not be hindered by it.
    void aFailedStepShowsItsOutputAndTheRetryThePassword() {
        freshSettings("retry");
        const QString folder = programFolder("retry");
        PostInstallation installation(folder, folder + "/dalu_admin");

        // The group step refuses: its own words are shown, nothing was made.
        setupCommands(1);
        {
            ModalScript script({server()});
            MessageScript messages;
            StartupValues values;
            QVERIFY(!installation.run(values));
            QCOMPARE(messages.asked().size(), 1);
            const QString said = messages.asked()[0].text;
            QVERIFY2(said.startsWith("Installation interrompue : l'installation du poste serveur a échoué :"),
                     qPrintable(said));
            // The last words are the recorder's own output, which proves that the text of the
            // failing command reaches the user, not just its code.
            QVERIFY2(said.contains("a échoué (code 1) :\nsortie de join (1)"), qPrintable(said));
            QVERIFY2(said.contains("Changements apportés au système :\n  (aucun)"), qPrintable(said));
            // No archive password is in effect yet, so announcing one would mislead whoever sets
            // up the client posts.
            QVERIFY(!said.contains("archives :"));
        }
        QVERIFY(!QFile::exists(folder + "/BASE/BASE_TP.FDB") && !QFile::exists(postFile()));

        // Taken up again: it goes through and shows the password then.
        setupCommands(0);
        ModalScript script({server()});
        MessageScript messages;
        StartupValues values;
        QVERIFY(installation.run(values));
        QVERIFY(messages.asked()[0].text.contains("  archives : " + AppSettings::archivePassword()));
        fb::dropDatabase(test::TestDatabase::settingsFor(values.database));
        QDir(QFileInfo(folder).path()).removeRecursively();
    }

    void aMissingOrRefusedPkexecGetsAHint_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("hint");
        // The first row names a program that cannot be started. {ADMIN} is left for the code under
        // test, while {REFUSE} in the second row is this test's own mark, replaced in the test
        // body by the path of the refusing script.
        QTest::newRow("missing") << "/nonexistent/pkexec \"{ADMIN}\" install-server" << "installez le paquet pkexec";
        QTest::newRow("not authorized") << "{REFUSE}" << "demande le mot de passe d'un administrateur";
    }
    void aMissingOrRefusedPkexecGetsAHint() {
        QFETCH(QString, command);
        QFETCH(QString, hint);
        freshSettings("pkexec");
        // What pkexec says when the administrator's password is not given.
        const QString refuse = work.filePath("refuse.sh");
        // Imitates the refusal in both respects: the text goes to the error channel, and 127 is
        // the code pkexec gives when it gets no authorization.
        QVERIFY(test::writeBytes(refuse, "#!/bin/sh\necho 'Error executing command as another user: "
                                         "Not authorized' >&2\nexit 127\n"));
        QFile::setPermissions(refuse, QFile::Permissions(0x7700));
        AppSettings::setValue("SetupServerCommand", QString(command).replace("{REFUSE}", refuse));
        QTemporaryDir folder;
        PostInstallation installation(folder.path(), folder.filePath("dalu_admin"));
        ModalScript script({server()});
        MessageScript messages;
        StartupValues values;
        QVERIFY(!installation.run(values));
        // value(0) gives an empty entry if nothing was said, so the test fails with a report and
        // does not read past the end of the list.
        const QString said = messages.asked().value(0).text;
        QVERIFY2(said.contains(hint), qPrintable(said));
        QVERIFY2(said.contains("pkexec") || said.contains("Not authorized"), qPrintable(said));
    }

    void theServerIsOpenedToTheOtherPostsInItsOwnFile() {
        const QString conf = work.filePath("firebird-own.conf");
        // Covers three cases: commented lines that look like settings must stay, the active
        // RemoteBindAddress is emptied so that the server listens on all addresses, and a
        // RemoteAuxPort that is only commented out is added at the end.
        const QByteArray original = "# RemoteBindAddress = \nRemoteBindAddress = localhost\n"
                                    "#RemoteAuxPort = 0\nUdfAccess = None\n";
        QVERIFY(test::writeBytes(conf, original));
        // The second run must change nothing: a single RemoteAuxPort line is expected, and the
        // saved copy must still be the original, not the result of the first run.
        for (int run = 0; run < 2; ++run) {
            QProcess p;
            p.start(DALU_ADMIN_EXE, {"configure-server", "--aux-port", "3051", "--conf", conf,
                                     "--restart", "no"});
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitCode(), 0);
        }
        QCOMPARE(test::bytesOf(conf), QByteArray("# RemoteBindAddress = \nRemoteBindAddress =\n"
                                                 "#RemoteAuxPort = 0\nUdfAccess = None\n"
                                                 "RemoteAuxPort = 3051\n"));
        QCOMPARE(test::bytesOf(conf + ".avant-dalu"), original); // kept once, as it was
    }
};

QTEST_MAIN(TstPostInstallation)
#include "tst_postinstallation.moc"
