// The installation of a post on the real server, with the commands that need
// the system's rights replaced by a recorder (the real server, its
// configuration and the firewall are never changed): nothing runs on a post
// installed before, a client post keeps the server's address and passwords,
// a server post gets its folders, database, empty-database archive, secrets
// shown once and handed over on standard input only, its shares and its
// daily backup; a second installation keeps all of it, and a missing
// database comes back empty.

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
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace dalu;
using Kind = Messages::Kind;

namespace {

// "Poste Client" with an address and the two passwords, or "Poste Serveur".
ModalScript::Step client(const QString& address, const QString& dba = "dba-du-serveur",
                         const QString& archive = "archives-du-serveur") {
    return [=](QDialog& d) {
        auto& dialog = static_cast<TF_Installation&>(d);
        dialog.item(1)->setChecked(true);
        dialog.IP_Serveur()->setText(address);
        dialog.dbaPasswordBox()->setText(dba);
        dialog.archivePasswordBox()->setText(archive);
        dialog.B_Suivant()->click();
    };
}
ModalScript::Step server() {
    return [](QDialog& d) {
        auto& dialog = static_cast<TF_Installation&>(d);
        dialog.item(0)->setChecked(true);
        dialog.B_Suivant()->click();
    };
}

int sevenZip(const QStringList& args, QString* output = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("7z", args);
    p.waitForFinished(60000);
    if (output) *output = QString::fromUtf8(p.readAll());
    return p.exitCode();
}

} // namespace

class TstPostInstallation : public QObject {
    Q_OBJECT
    test::TestDatabase tdb; // only for the server's password and folder
    QTemporaryDir work;
    QString recorder;

    QString log() const { return work.filePath("commandes.log"); }
    QStringList recorded() const {
        return QString::fromUtf8(test::bytesOf(log())).split('\n', Qt::SkipEmptyParts);
    }
    // Every command that needs the system's rights goes to the recorder,
    // which exits with `code`.
    void recordCommands(int code = 0) {
        QFile::remove(log());
        const QString rec = "\"" + recorder + "\" " + QString::number(code) + " ";
        AppSettings::setValue("InstallServerCommand", rec + "install-server");
        AppSettings::setValue("AlignPasswordCommand", rec + "align \"{ADMIN}\" align-password \"{BASE}\" --stdin");
        AppSettings::setValue("ServerConfigCommand", rec + "config \"{ADMIN}\" configure-server --aux-port {AUXPORT}");
        AppSettings::setValue("FirewallCommand", rec + "firewall 3050,{AUXPORT}");
        AppSettings::setValue("TimerCommand", rec + "timer dalu-sauvegarde.timer");
        AppSettings::setValue("SystemdUserFolder", work.filePath("systemd"));
    }
    // A settings file of this test's own, as on a new machine.
    void freshSettings(const QString& name) {
        AppSettings::useFile(work.filePath(name + "/DALU_TP.conf"));
        AppSettings::setValue("ServerProgram", "/bin/sh");
        AppSettings::setValue("ConnectTimeout", "2");
        recordCommands();
    }
    // A program folder the database server may enter.
    QString programFolder(const QString& name) {
        const QString folder = test::TestDatabase::folder() + "/inst_" + name + "_" +
                               QString::number(QCoreApplication::applicationPid()) + "/DALU_TP";
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QFile::setPermissions(QFileInfo(folder).path(), QFile::Permissions(0x7755));
        QFile::setPermissions(folder, QFile::Permissions(0x7755));
        return folder;
    }

private slots:
    void initTestCase() {
        recorder = work.filePath("record.sh");
        // Writes its arguments on one line and what came on its input apart.
        QVERIFY(test::writeBytes(recorder,
                                 "#!/bin/sh\ncode=$1; shift\n"
                                 "echo \"$*\" >> \"" + log().toUtf8() + "\"\n"
                                 "cat > \"" + work.filePath("stdin-").toUtf8() + "$1\"\n"
                                 "exit $code\n"));
        QFile::setPermissions(recorder, QFile::Permissions(0x7700));
    }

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
        QFile::remove(program);
        AppSettings::setValue("ServerProgram", program);
        AppSettings::setValue("InstallServerCommand",
                              brought ? "/bin/touch \"" + program + "\"" : "/bin/true");
        QTemporaryDir folder;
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

    void aClientPostKeepsTheAddressTypedAndThePasswords() {
        freshSettings("client");
        // Through the start-up, which writes the configuration file; the
        // server 192.168.1.20 does not answer here.
        QTemporaryDir folder;
        StartupInputs in;
        in.executablePath = folder.filePath("DALU_TP");
        in.programFolder = folder.path();
        in.lockPath = folder.filePath("lock");
        in.installPost = [&](StartupValues& v) {
            return PostInstallation(folder.path(), folder.filePath("dalu_admin")).run(v);
        };
        Data1 data(nullptr, "C1_client_post");
        ModalScript script({[](QDialog& d) {
            auto& dialog = static_cast<TF_Installation&>(d);
            QCOMPARE(dialog.windowTitle(), QString("INSTALLATION DALU TP"));
            QCOMPARE(dialog.RG()->checkedId(), 1);
            QCOMPARE(dialog.item(0)->text(), QString("Poste Serveur"));
            QCOMPARE(dialog.item(1)->text(), QString("Poste Client"));
            QCOMPARE(dialog.IP_Serveur()->text(), QString("192.168.1.123"));
            QVERIFY(dialog.IP_Serveur()->alignment() & Qt::AlignHCenter);
            dialog.item(0)->setChecked(true);
            QVERIFY(!dialog.dbaPasswordBox()->isEnabled());
            client("192.168.1.20")(d);
        }});
        MessageScript messages;
        Startup startup(in, data);
        QCOMPARE(startup.run(), StartupOutcome::ConnectionFailed);
        QCOMPARE(test::bytesOf(ConfigFile::pathIn(folder.path())),
                 "[SERVEUR_DALU_FB]\nIP=192.168.1.20\nBASE=" +
                     ConfigFile::defaultDatabase().toUtf8() + "\n");
        QCOMPARE(AppSettings::dbaPassword(), QString("dba-du-serveur"));
        QCOMPARE(AppSettings::archivePassword(), QString("archives-du-serveur"));
        QCOMPARE(QFileInfo(AppSettings::filePath()).permissions() & 0x0077, QFile::Permissions());
        QVERIFY(recorded().isEmpty()); // a client post changes nothing of the system
        QCOMPARE(QDir(folder.path()).entryList({"ARCHIVE", "BASE", "Updates"}, QDir::Dirs), QStringList());
    }

    void anAddressThatIsNoHostIsRefused_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("space") << "192.168.1 .20";
        QTest::newRow("quotes") << "\"192.168.1.20\"";
        QTest::newRow("quote") << "serveur'";
        QTest::newRow("command") << "x;reboot";
        QTest::newRow("empty") << "  ";
        QTest::newRow("path") << "serveur/3050:base";
    }
    void anAddressThatIsNoHostIsRefused() {
        QFETCH(QString, address);
        freshSettings("refused");
        QVERIFY(!PostInstallation::addressProblem(address.trimmed()).isEmpty());
        QTemporaryDir folder;
        PostInstallation installation(folder.path(), folder.filePath("dalu_admin"));
        bool stayed = false;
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
        QVERIFY(!AppSettings::hasDbaPassword());
    }

    void aServerPostGetsItsFoldersDatabaseAndArchive() {
        freshSettings("server");
        AppSettings::setDbaPassword(tdb.settings().password); // the server's, set before
        const QString folder = programFolder("server");
        const QString admin = folder + "/dalu_admin";
        PostInstallation installation(folder, admin);
        ModalScript script({server()});
        MessageScript messages;
        StartupValues values{"x", "y"};
        QVERIFY(installation.run(values));
        QCOMPARE(values.server, QString("127.0.0.1"));
        QCOMPARE(values.database, folder + "/BASE/BASE_TP.FDB");
        for (const char* sub : {"ARCHIVE", "BASE", "Updates"}) QVERIFY(QDir(folder).exists(sub));

        // The empty database, ready for the first login.
        ConnectionSettings base = test::TestDatabase::settingsFor(values.database);
        QVERIFY(fb::canAttach(base, 5));
        {
            QSqlDatabase db = base.connection("installed_base");
            QVERIFY(db.open());
            QCOMPARE(scalar(db, "SELECT COUNT(*) FROM UTILISATEUR WHERE UTILISATEUR = 'admin'").toInt(), 1);
            exec(db, "INSERT INTO CATEGORIE (CATEGORIE) VALUES ('Saisie du premier jour')");
            db.close();
        }
        QSqlDatabase::removeDatabase("installed_base");

        // The archive password, drawn here, shown once; the database's was set before.
        const QString archivePassword = AppSettings::archivePassword();
        QCOMPARE(archivePassword.size(), 24);
        QCOMPARE(messages.asked().size(), 1);
        const QString said = messages.asked()[0].text;
        QVERIFY2(said.contains("  archives : " + archivePassword), qPrintable(said));
        QVERIFY(!said.contains(tdb.settings().password) && !said.contains("SYSDBA) :"));
        QVERIFY2(!said.contains("À reprendre"), qPrintable(said));
        QCOMPARE(QFileInfo(AppSettings::filePath()).permissions() & 0x0077, QFile::Permissions());

        // VIDE.zip holds VIDE.nbk under the archive password.
        const QString vide = folder + "/ARCHIVE/VIDE.zip";
        QString listing;
        QCOMPARE(sevenZip({"l", "-slt", "-p" + archivePassword, vide}, &listing), 0);
        QVERIFY(listing.contains("\nPath = VIDE.nbk\n"));

        // What needs the system's rights, as recorded: no password anywhere.
        QCOMPARE(recorded(), (QStringList{
                                 "config " + admin + " configure-server --aux-port 3051",
                                 "firewall 3050,3051",
                                 "timer dalu-sauvegarde.timer"}));
        for (const QString& line : recorded()) QVERIFY(!line.contains(archivePassword));
        QCOMPARE(QString::fromUtf8(test::bytesOf(work.filePath("systemd/dalu-sauvegarde.service"))),
                 "[Unit]\nDescription=DALU TP : sauvegarde de la base\n\n[Service]\nType=oneshot\n"
                 "ExecStart=\"" + admin + "\" backup --label AUTO --keep 7 --program-folder \"" +
                     folder + "\"\n");
        QVERIFY(test::bytesOf(work.filePath("systemd/dalu-sauvegarde.timer")).contains("OnCalendar=daily"));
        // The shares: the archives and the updates, never the database, never guests.
        const QList<QStringList> shares = FolderShare::commands(folder);
        QCOMPARE(shares.size(), 2);
        QCOMPARE(shares[0], (QStringList{"net", "usershare", "add", "DALU_TP_ARCHIVE", folder + "/ARCHIVE",
                                         "DALU TP", "Everyone:F", "guest_ok=n"}));
        QCOMPARE(shares[1], (QStringList{"net", "usershare", "add", "DALU_TP_Updates", folder + "/Updates",
                                         "DALU TP", "Everyone:R", "guest_ok=n"}));

        // A second installation in the same folder keeps everything.
        const QByteArray videBytes = test::bytesOf(vide);
        {
            ModalScript again({server()});
            MessageScript said2;
            StartupValues v2;
            QVERIFY(installation.run(v2));
            QVERIFY(!said2.asked()[0].text.contains("Notez ces mots de passe"));
        }
        QCOMPARE(test::bytesOf(vide), videBytes);
        QCOMPARE(AppSettings::archivePassword(), archivePassword);
        {
            QSqlDatabase db = base.connection("installed_again");
            QVERIFY(db.open());
            QCOMPARE(scalar(db, "SELECT COUNT(*) FROM CATEGORIE WHERE CATEGORIE = 'Saisie du premier jour'").toInt(), 1);
            db.close();
        }
        QSqlDatabase::removeDatabase("installed_again");

        // The database file gone: the empty database comes back from VIDE.zip.
        fb::dropDatabase(base);
        {
            ModalScript again({server()});
            MessageScript said3;
            StartupValues v3;
            QVERIFY(installation.run(v3));
            QVERIFY2(!said3.asked()[0].text.contains("À reprendre"), qPrintable(said3.asked()[0].text));
        }
        QVERIFY(fb::canAttach(base, 5));
        QCOMPARE(test::bytesOf(vide), videBytes);
        fb::dropDatabase(base);
        QDir(QFileInfo(folder).path()).removeRecursively();
    }

    void theDatabasePasswordIsDrawnAndHandedOverOnStandardInputOnly() {
        freshSettings("secret");
        const QString folder = programFolder("secret");
        PostInstallation installation(folder, folder + "/dalu_admin");

        // The server refuses the change: nothing is kept, nothing is created.
        recordCommands(1);
        {
            ModalScript script({server()});
            MessageScript messages;
            StartupValues values;
            QVERIFY(!installation.run(values));
            QCOMPARE(messages.asked().size(), 1);
            QVERIFY(messages.asked()[0].text.startsWith(
                "Installation interrompue : le mot de passe de l'administrateur de la base n'a "
                "pas pu être réglé sur le serveur."));
        }
        QVERIFY(!AppSettings::hasDbaPassword());
        QVERIFY(!QFile::exists(folder + "/BASE/BASE_TP.FDB"));

        // Accepted: kept in the owner-only file, given on standard input only.
        recordCommands(0);
        ModalScript script({server()});
        MessageScript messages;
        StartupValues values;
        installation.run(values); // the real server was not changed: its refusal ends it
        const QString dba = AppSettings::value("DbaPassword", {});
        QCOMPARE(dba.size(), 24);
        QCOMPARE(QString::fromUtf8(test::bytesOf(work.filePath("stdin-align"))), dba + "\n");
        QCOMPARE(recorded().value(0), "align " + folder + "/dalu_admin align-password " + folder + "/BASE --stdin");
        for (const QString& line : recorded()) QVERIFY(!line.contains(dba));
        QVERIFY2(messages.texts().join('\n').contains("la base vide"), qPrintable(messages.texts().join('\n')));
        QVERIFY(!messages.texts().join('\n').contains(dba)); // not shown before it works
        // Two installations never draw the same secret.
        QVERIFY(dba != AppSettings::randomPassword());
        QDir(QFileInfo(folder).path()).removeRecursively();
    }

    void theServerIsOpenedToTheOtherPostsInItsOwnFile() {
        const QString conf = work.filePath("firebird.conf");
        const QByteArray original = "# RemoteBindAddress = \nRemoteBindAddress = localhost\n"
                                    "#RemoteAuxPort = 0\nUdfAccess = None\n";
        QVERIFY(test::writeBytes(conf, original));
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
