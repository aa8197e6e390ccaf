/*
 * Runs the start-up from its inputs to its outcome, each test on a temporary program folder,
 * against the real database server. A Data1 receives the values read from the configuration file
 * and holds the connection, and a MessageScript collects what the user would be told. The tests
 * cover the ways the start-up can stop (program name, second instance, cancelled installation,
 * folder that cannot be written, failed connection) and the one way it ends with a main window.
 * The last test starts copies of the built program as separate processes.
 */
#include "testlib/Files.h"
#include "app/ConfigFile.h"
#include "ui/LoadingWindow.h"
#include "app/Startup.h"
#include "data/Data1.h"
#include "platform/AppSettings.h"
#include "shell/MainWindow.h"
#include "ui/Modal.h"

#include <QLabel>
#include "testlib/TestDatabase.h"
#include "ui/Messages.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace dalu;
using dalu::test::bytesOf;
using Kind = Messages::Kind;

namespace {
// Hidden entries count too, so a stray file cannot go unnoticed. The order by name lets whole
// lists be compared.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A program folder of its own, with its own lock, per test.
struct Post {
    // Removed with the Post, so a Post must outlive the Startup that holds a lock in it.
    QTemporaryDir dir;
    QString folder() const { return dir.path(); }
    QString ini() const { return ConfigFile::pathIn(dir.path()); }
    // Two starts from the same Post meet at this path, while two Posts never do. The second-start
    // test depends on the former.
    QString lock() const { return dir.filePath("DALU_TP.lock"); }
    // The executable is only a path: no such file is created, because the start-up looks at its
    // name alone.
    StartupInputs inputs(const QString& exeName = "DALU_TP") const {
        StartupInputs in;
        in.executablePath = dir.filePath(exeName);
        in.programFolder = dir.path();
        in.lockPath = lock();
        return in;
    }
};
} // namespace

class TstStartup : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;

    // Lines end in CRLF and the address goes in byte for byte, so a caller can pass blanks to see
    // how an empty address is treated.
    QByteArray iniFor(const QByteArray& ip) const {
        return "[SERVEUR_DALU_FB]\r\nIP=" + ip + "\r\nBASE=" + tdb.settings().database.toUtf8() +
               "\r\n";
    }

private slots:
    void aRenamedProgramStopsBeforeAnythingElse_data() {
        QTest::addColumn<QString>("name");
        // The name must match exactly: other case, an extension, a digit more or a blank in front
        // are each enough to stop the program.
        for (const char* name :
             {"dalu_tp", "Dalu_TP", "DALU_Tp", "DALU_TP.exe", "DALU_TP2", " DALU_TP"})
            QTest::newRow(name) << QString(name);
    }
    void aRenamedProgramStopsBeforeAnythingElse() {
        QFETCH(QString, name);
        Post post;
        Data1 data(nullptr, "C1_renamed");
        MessageScript script;
        Startup startup(post.inputs(name), data);
        QCOMPARE(startup.run(), StartupOutcome::WrongName);
        QCOMPARE(script.asked(), (QList<MessageScript::Asked>{
                                     {Kind::Info, "Renemer Votre Application Par : DALU_TP"}}));
        QVERIFY(entries(post.folder()).isEmpty()); // no lock, no configuration file
        QVERIFY(!startup.mainWindow());
        QVERIFY(data.DIR_DALU_FB.isEmpty());
        // A process that started this one can tell from the exit code that it did not run.
        QVERIFY(exitCode(StartupOutcome::WrongName) != 0);
    }

    void theWholeSequenceOnAFreshDatabase() {
        Post post;
        // Edited by hand: blank IP, CRLF, a comment. It must stay as it is.
        const QByteArray ini = "; poste serveur\r\n" + iniFor("   ");
        QVERIFY(test::writeBytes(post.ini(), ini));

        Data1 data(nullptr, "C1_whole");
        MessageScript script;
        Startup startup(post.inputs(), data);
        QCOMPARE(startup.run(), StartupOutcome::Started);
        QVERIFY(script.asked().isEmpty());
        QVERIFY(!loadingWindow()); // gone once the main window shows

        // The stored folder ends with a slash, which the folder of the Post does not have.
        QCOMPARE(data.DIR_DALU_FB, post.folder() + "/");
        // The three blanks in the file count as no address, and the local server takes their place
        // in memory only; the file is compared byte for byte below.
        QCOMPARE(data.SERVEUR_DALU_FB, QString("127.0.0.1"));
        QCOMPARE(data.BASE_DALU_FB, tdb.settings().database);
        QVERIFY(data.isConnected());
        QCOMPARE(bytesOf(post.ini()), ini);

        TF_PRINCIPAL* w = startup.mainWindow();
        QVERIFY(w && w->isVisible() && w->isMaximized());
        QCOMPARE(w->windowTitle(), QString("DALU TP - Gestionnaire de Travaux Public"));
        // Finds a box by its object name and gives null if there is none, which is why the loop
        // tests the pointer before using it.
        const auto box = [w](const char* name) { return w->findChild<QLineEdit*>(name); };
        for (const char* name : {"Serveur", "Database", "Utilisateur"}) {
            QVERIFY2(box(name) && box(name)->isReadOnly() && box(name)->isVisible(), name);
            QVERIFY(box(name)->alignment().testFlag(Qt::AlignHCenter));
        }
        QCOMPARE(box("Serveur")->text(), QString("127.0.0.1"));
        QCOMPARE(box("Database")->text(), tdb.settings().database);
        QCOMPARE(box("Utilisateur")->text(), QString("admin"));

        // Its first showing asks for the login.
        QTemporaryDir desktop;
        // run() has returned but the login has not opened yet, as it waits for the event loop. The
        // folder must be set now, so that the shortcut is written here and not on the user's own
        // desktop.
        w->setDesktopFolder(desktop.path());
        ModalScript login({ModalScript::accept()});
        QVERIFY(test::waitUntil([&] { return login.stepsLeft() == 0; }));
        QCOMPARE(login.names(), QStringList{"F_User"});
        QVERIFY(w->self1()->text().startsWith("Version: 1.0.0.0 De "));
        QVERIFY(QFile::exists(desktop.filePath("tst startup.desktop")));

        // The user box follows the current user.
        tdb.otherExec("INSERT INTO UTILISATEUR (UTILISATEUR) VALUES ('zohra')");
        // The user was added by tdb and not through this Data1, so the change of user is tried
        // again until it succeeds.
        QVERIFY(test::waitUntil([&] { return data.setCurrentUser("zohra"); }));
        QCOMPARE(box("Utilisateur")->text(), QString("zohra"));
    }

    void aSecondStartIsRefusedAndTheFirstGoesOn() {
        Post post;
        QVERIFY(test::writeBytes(post.ini(), iniFor("127.0.0.1")));
        Data1 data(nullptr, "C1_first");
        // Stays alive to the end of the test and holds the lock that the second start, made from
        // the same Post, must run into.
        Startup first(post.inputs(), data);
        {
            // Limited to this block, so the script further down collects the messages of the
            // second start alone.
            MessageScript script;
            QCOMPARE(first.run(), StartupOutcome::Started);
        }

        Data1 data2(nullptr, "C1_second");
        MessageScript script;
        Startup second(post.inputs(), data2);
        QCOMPARE(second.run(), StartupOutcome::AlreadyRunning);
        QCOMPARE(script.asked(),
                 (QList<MessageScript::Asked>{{Kind::Info, "Application déja lancer."}}));
        QVERIFY(!second.mainWindow());
        QVERIFY(!data2.isConnected());

        // The refused start must not take away or release the lock of the running one, nor disturb
        // its connection and window.
        QVERIFY(first.instanceLock()->isHeld());
        QVERIFY(data.isConnected());
        QVERIFY(first.mainWindow()->isVisible());
        QCOMPARE(first.mainWindow()->findChild<QLineEdit*>("Utilisateur")->text(),
                 QString("admin"));
    }

    void aNewFileTakesTheStartupValues() {
        // Without an installation: the local server and the fixed database
        // path, in this run's own program folder (never the real one).
        const QString base = ConfigFile::defaultDatabase();
        // DALU_HOME moves the default path into the folder of this test run.
        QCOMPARE(base, qEnvironmentVariable("DALU_HOME") + "/BASE/BASE_TP.FDB");
        QVERIFY(!base.startsWith("/opt/"));
        // The database must be absent: the first start below is expected to fail on it, with one
        // error.
        QVERIFY(!QFile::exists(base));
        {
            Post post;
            Data1 data(nullptr, "C1_defaults");
            MessageScript script;
            Startup startup(post.inputs(), data);
            QCOMPARE(startup.run(), StartupOutcome::ConnectionFailed);
            // The file is there although the connection failed, so it is written before the
            // connection is tried.
            QCOMPARE(bytesOf(post.ini()),
                     "[SERVEUR_DALU_FB]\nIP=127.0.0.1\nBASE=" + base.toUtf8() + "\n");
            QCOMPARE(script.asked().size(), 1);
            QCOMPARE(script.asked().first().kind, Kind::Error);
        }
        // The installation of the post sets them.
        Post post;
        StartupInputs in = post.inputs();
        int installed = 0;
        in.installPost = [&](StartupValues& v) {
            ++installed;
            v.database = tdb.settings().database;
            return true;
        };
        Data1 data(nullptr, "C1_installed");
        MessageScript script;
        Startup startup(in, data);
        QCOMPARE(startup.run(), StartupOutcome::Started);
        QCOMPARE(installed, 1);
        QCOMPARE(bytesOf(post.ini()), "[SERVEUR_DALU_FB]\nIP=127.0.0.1\nBASE=" +
                                          tdb.settings().database.toUtf8() + "\n");
        QVERIFY(data.isConnected());
    }

    void aCancelledInstallationEndsTheProgram() {
        Post post;
        StartupInputs in = post.inputs();
        in.installPost = [](StartupValues&) { return false; };
        Data1 data(nullptr, "C1_cancelled");
        MessageScript script;
        Startup startup(in, data);
        QCOMPARE(startup.run(), StartupOutcome::InstallationCancelled);
        // Without a configuration file the next start finds a new post again and can offer the
        // installation once more.
        QVERIFY(!QFile::exists(post.ini()));
        QVERIFY(!startup.mainWindow());
    }

    void aFailedConnectionShowsTheClientTextAndChangesNothing_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("expectedBase");
        QTest::addColumn<QString>("inMessage");
        const QString absent = test::TestDatabase::folder() + "/absent_startup.fdb";
        // The text used when the key is missing has a no-break space (0xA0) between its two words,
        // so a comparison with an ordinary blank would fail.
        const QString dflt = QString("default") + QChar(0xA0) + "value";
        QTest::newRow("no BASE key")
            << QByteArray("[SERVEUR_DALU_FB]\nIP=127.0.0.1\n") << dflt << dflt;
        QTest::newRow("missing database")
            << "[SERVEUR_DALU_FB]\nIP=127.0.0.1\nBASE=" + absent.toUtf8() + "\n"
            << absent << "absent_startup.fdb";
        // A loopback address on which the database server does not listen. The database path is
        // valid, so the address alone causes the failure.
        QTest::newRow("unreachable server")
            << "[SERVEUR_DALU_FB]\nIP=127.0.0.2\nBASE=" + tdb.settings().database.toUtf8() + "\n"
            << tdb.settings().database << "127.0.0.2";
    }
    void aFailedConnectionShowsTheClientTextAndChangesNothing() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, expectedBase);
        QFETCH(QString, inMessage);
        Post post;
        QVERIFY(test::writeBytes(post.ini(), ini));
        const QStringList before = entries(post.folder());
        // The file exists in the row of the unreachable server and is absent in the row of the
        // missing database. Comparing before and after shows that a failed connection neither
        // creates nor removes it.
        const bool baseExisted = QFile::exists(expectedBase);

        Data1 data(nullptr, "C1_failed");
        MessageScript script;
        Startup startup(post.inputs(), data);
        QCOMPARE(startup.run(), StartupOutcome::ConnectionFailed);
        QCOMPARE(data.BASE_DALU_FB, expectedBase);
        QCOMPARE(script.asked().size(), 1);
        QCOMPARE(script.asked().first().kind, Kind::Error);
        QVERIFY2(script.asked().first().text.contains(inMessage),
                 qPrintable(script.asked().first().text));
        QVERIFY(!data.isConnected());
        // The window object exists by now, unlike after a wrong name, but it was never shown.
        QVERIFY(!startup.mainWindow()->isVisible());

        QCOMPARE(bytesOf(post.ini()), ini);
        // The lock file is the only addition, and it is still there because the Startup has not
        // been destroyed yet.
        QStringList after = before + QStringList{"DALU_TP.lock"};
        after.sort();
        QCOMPARE(entries(post.folder()), after);
        QCOMPARE(QFile::exists(expectedBase), baseExisted);
    }

    // A server that accepts and never answers: the loading window shows and
    // turns while the start-up waits, then the timeout of this post's
    // settings ends the wait with a message, and nothing else opens.
    void aServerThatDoesNotAnswerIsGivenUpOnWithTheLoadingWindowShown() {
        // The server's own port on an address of the loopback range where the
        // Firebird server does not listen (it binds 127.0.0.1 only).
        QTcpServer silent;
        QString address;
        for (int i = 0; i < 20 && !silent.isListening(); ++i) {
            address = QString("127.0.%1.%2")
                          .arg(QRandomGenerator::global()->bounded(1, 255))
                          .arg(QRandomGenerator::global()->bounded(2, 255));
            silent.listen(QHostAddress(address), 3050);
        }
        QVERIFY2(silent.isListening(), qPrintable(silent.errorString()));
        // Keeps the accepted connections open: closing them would end the wait with an error
        // before the timeout. The list is declared after the server and so destroyed first, which
        // matters because the sockets are also the server's children.
        std::vector<std::unique_ptr<QTcpSocket>> accepted;
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* c = silent.nextPendingConnection())
                accepted.emplace_back(c);
        });

        // This post's settings (the test folder of the settings, never the user's).
        const QString previous = AppSettings::value("ConnectTimeout", QString());
        // Restores the setting on every way out, including a failed check, which leaves the
        // function early.
        const auto restore = qScopeGuard([&] { AppSettings::setValue("ConnectTimeout", previous); });
        AppSettings::setValue("ConnectTimeout", "2");
        QCOMPARE(AppSettings::connectTimeout(), 2);

        Post post;
        QVERIFY(test::writeBytes(post.ini(), iniFor(address.toLatin1())));
        Data1 data(nullptr, "C1_silent");
        MessageScript script;
        Startup startup(post.inputs(), data);

        // Looked at while the start-up waits (`watch` ends the timers with the test).
        QObject watch;
        // The starting values are the failing ones: if the timers never fired, `shown` and
        // `turning` would stay false and `mainShown` true, and the test would not pass.
        bool shown = false, turning = false, mainShown = true;
        QImage first, later;
        // Both looks, at 400 and 800 ms, fall within the 2 s timeout. They can only happen if
        // run() keeps handling events while it waits, which is also what lets the circle turn.
        QTimer::singleShot(400, &watch, [&] {
            LoadingWindow* w = loadingWindow();
            shown = w && w->isVisible();
            turning = w && w->indicator()->isRunning();
            mainShown = startup.mainWindow() && startup.mainWindow()->isVisible();
            if (w) first = w->indicator()->grab().toImage();
        });
        QTimer::singleShot(800, &watch, [&] {
            if (LoadingWindow* w = loadingWindow()) later = w->indicator()->grab().toImage();
        });

        QCOMPARE(startup.run(), StartupOutcome::ConnectionFailed);
        QVERIFY(shown);
        QVERIFY(turning);
        QVERIFY(!first.isNull() && !later.isNull() && first != later);
        QVERIFY(!mainShown);
        // The connection did reach the silent server, so the time was spent waiting for an answer
        // and not on a refused connection.
        QVERIFY(!accepted.empty());
        QCOMPARE(script.asked(), (QList<MessageScript::Asked>{
                                     {Kind::Error, "Le serveur " + address +
                                                       " ne répond pas (délai de 2 s dépassé)."}}));
        QVERIFY(!loadingWindow());
        QVERIFY(!data.isConnected());
        QVERIFY(!startup.mainWindow()->isVisible());
    }

    void aProgramFolderWithoutWriteAccessIsReported() {
        Data1 data(nullptr, "C1_nofolder");
        Post post;
        StartupInputs in = post.inputs();
        // A folder that does not exist makes the writing fail even for root, whom permission bits
        // would not stop. The lock still points into the existing folder, so the configuration
        // file is what fails.
        in.programFolder = post.dir.filePath("gone");
        MessageScript script;
        Startup startup(in, data);
        QCOMPARE(startup.run(), StartupOutcome::ConfigWriteFailed);
        QCOMPARE(script.asked().size(), 1);
        QCOMPARE(script.asked().first().kind, Kind::Error);
        QVERIFY(script.asked().first().text.contains("SERVEUR_DALU_FB.ini"));
        QVERIFY(!data.isConnected());
    }

    // The built program, copied: under its own name it takes its lock in the
    // user's runtime folder and goes on (to the installation of this new
    // post: its folder has no configuration file); under another it stops
    // first. (Both then wait on a dialog or a message box, which no one
    // answers here, and are killed.) Their home, settings and program folder
    // are this test's.
    void theBuiltProgramChecksItsOwnFileName() {
        QTemporaryDir right, wrong, runtime, home;
        const QString good = right.filePath("DALU_TP"), bad = wrong.filePath("dalu_tp");
        QVERIFY(QFile::copy(DALU_TP_EXE, good));
        QVERIFY(QFile::copy(DALU_TP_EXE, bad));
        const auto start = [&](QProcess& p, const QString& exe, const QString& tmp) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Lets the program open its windows without a display.
            env.insert("QT_QPA_PLATFORM", "offscreen");
            env.insert("TMPDIR", tmp);
            env.insert("XDG_RUNTIME_DIR", runtime.path()); // a lock of its own
            env.insert("HOME", home.path());
            env.insert("XDG_CONFIG_HOME", home.filePath("config"));
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.start(exe, {});
        };
        QProcess pGood, pBad;
        // Declared after the two processes, so it runs before they are destroyed and ends them on
        // every way out, failed checks included.
        const auto stop = qScopeGuard([&] {
            for (QProcess* p : {&pGood, &pBad}) {
                p->kill();
                p->waitForFinished();
            }
        });
        // The wrongly named copy starts first. When the other one's lock appears, it has had at
        // least as much time to leave something in its folder.
        start(pBad, bad, wrong.path());
        start(pGood, good, right.path());
        QVERIFY(pBad.waitForStarted() && pGood.waitForStarted());

        QVERIFY(test::waitUntil([&] { return QFile::exists(runtime.filePath("DALU_TP.lock")); },
                                30000));
        // Each copy has its own folder as TMPDIR, so a lock here would mean that the temporary
        // folder was used instead of the runtime folder.
        QVERIFY(!QFile::exists(right.filePath("DALU_TP.lock")));
        QCOMPARE(pBad.state(), QProcess::Running);
        QCOMPARE(pGood.state(), QProcess::Running);
        // The stopped copy wrote nothing beside itself, neither a lock nor a configuration file.
        QCOMPARE(entries(wrong.path()), QStringList{"dalu_tp"});
    }
};

QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
