// The software update against a real HTTPS server on 127.0.0.1 (its own test
// authority) and real files: a post's program folder and its Updates, the
// server post's share, downloads, signatures, the swap and the restart (the
// start of the new program and the end of this one are recorded).

#include "maintenance/UpdateCheck.h"
#include "maintenance/UpdateHttp.h"
#include "maintenance/UpdateInstall.h"
#include "maintenance/UpdateSignature.h"
#include "maintenance/UpdateWindow.h"
#include "platform/AppSettings.h"
#include "platform/SingleInstance.h"
#include "platform/VersionInfo.h"
#include "testlib/Files.h"
#include "testlib/HttpsTestServer.h"
#include "testlib/TestDatabase.h"
#include "ui/Messages.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace dalu;
using namespace dalu::test;

namespace {

const QString kOld = QStringLiteral("1.0.9.0");
const QString kNew = QStringLiteral("1.0.10.0");
const QString kClientServer = QStringLiteral("10.255.254.253"); // another machine

// A program file: its version block among bytes enough for several blocks.
QByteArray programBytes(const QString& version, char fill) {
    return QByteArray("\x7f"
                      "ELF fake program\n") +
           versionBlockMarker() + "ProductVersion=" + version.toLatin1() + "\nMAJ=30/08/2025\n" +
           QByteArray(1, '\0') + QByteArray(300 * 1024, fill);
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TstUpdate : public QObject {
    Q_OBJECT

    QTemporaryDir pkiDir_;
    TestPki pki_;
    UpdateSignature::KeyPair vendor_;
    UpdateSignature::KeyPair stranger_;
    std::unique_ptr<HttpsTestServer> site_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString post_, shareRoot_;
    QByteArray oldProgram_, newProgram_;

    QString program() const { return post_ + QStringLiteral("/DALU_TP"); }
    QString localUpdates() const { return post_ + QStringLiteral("/Updates"); }
    QString serverUpdates() const { return shareRoot_ + QStringLiteral("/Updates"); }

    UpdateSetup setup(const QString& server, const QString& site = {}) const {
        UpdateSetup s;
        s.programFile = program();
        s.serverAddress = server;
        s.siteAddress = site.isEmpty() ? site_->address() : site;
        return s;
    }

    QByteArray signature(const QByteArray& bytes, const QByteArray& secret) const {
        return UpdateSignature::toText(UpdateSignature::sign(bytes, secret)) + '\n';
    }

    // The vendor's site: the version file and the signed program.
    void publish(const QString& version, const QByteArray& bytes, const QByteArray& sig) {
        site_->setFile("/LOGICIEL/Version.txt",
                       "AUTRE 01/01/2024 9.9.9.9 x;\r\nDALU_TP 30/08/2025 " + version.toLatin1() +
                           " x;\r\n");
        site_->setFile("/LOGICIEL/DALU_TP", bytes);
        site_->setFile("/LOGICIEL/DALU_TP.sig", sig);
    }

    // A signed copy of the new program in `folder`.
    void placeCopy(const QString& folder, const QByteArray& bytes, const QByteArray& secret) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeBytes(folder + "/DALU_TP", bytes));
        QVERIFY(writeBytes(folder + "/DALU_TP.sig", signature(bytes, secret)));
    }

private slots:
    void initTestCase() {
        pki_ = makeTestPki(pkiDir_.path());
        QVERIFY(pki_.ok);
        UpdateHttp::addTrustedCaForTests({pki_.ca});
        vendor_ = UpdateSignature::generate();
        stranger_ = UpdateSignature::generate();
        UpdateSignature::replaceVendorKeyForTests(vendor_.publicKey);
        site_ = std::make_unique<HttpsTestServer>(pki_.serverCert, pki_.serverKey);
        QVERIFY(site_->port() != 0);
        oldProgram_ = programBytes(kOld, 'o');
        newProgram_ = programBytes(kNew, 'n');
    }

    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        post_ = dir_->filePath("post");
        shareRoot_ = dir_->filePath("serveur");
        QVERIFY(QDir().mkpath(localUpdates()));
        QVERIFY(QDir().mkpath(serverUpdates()));
        AppSettings::setValue(QStringLiteral("ShareMountRoot"), shareRoot_);
        QVERIFY(writeBytes(program(), oldProgram_));
        QFile::setPermissions(program(), QFile::permissions(program()) | QFileDevice::ExeOwner);
        site_->setDelay(0);
        publish(kNew, newProgram_, signature(newProgram_, vendor_.secretKey));
    }

    // The start-up's check finds the site's version, downloads it, swaps it
    // in and starts it; this program ends only after that start.
    void siteUpdateIsInstalledAndTheNewProgramStarted() {
        TF_Telecharger_Mise_a_Jour window(setup("127.0.0.1"));
        QStringList started;
        bool ended = false;
        bool startedNew = false;
        window.setRestart([&](const QString& p) {
            started << p;
            // What starts is the new program, before this one ends.
            startedNew = !ended && bytesOf(p) == newProgram_;
            return true;
        });
        window.setTerminate([&] { ended = true; });
        window.startChecking(true);
        QVERIFY(waitUntil([&] { return ended; }));

        QCOMPARE(started, QStringList{program()});
        QVERIFY(startedNew);
        QCOMPARE(window.field("Site_Version")->text(), kNew);
        QCOMPARE(window.field("Site_Date")->text(), QStringLiteral("30/08/2025"));
        QCOMPARE(window.field("Application_Version")->text(), kOld);
        QCOMPARE(window.field("Apply_Version")->text(), kNew);
        QVERIFY(window.field("Application_Version")->styleSheet().contains("red"));
        QVERIFY(window.field("Site_Version")->styleSheet().contains("green"));
        QCOMPARE(window.ProgressBar1()->value(), window.ProgressBar1()->maximum());
        QCOMPARE(bytesOf(program()), newProgram_);
        QVERIFY(QFileInfo(program()).isExecutable());
        QCOMPARE(bytesOf(program() + ".bak"), oldProgram_);
        // The download is kept for the client posts, with its signature, and
        // nothing half-written is left anywhere.
        QCOMPARE(filesIn(localUpdates()), (QStringList{"DALU_TP", "DALU_TP.sig"}));
        QCOMPARE(bytesOf(localUpdates() + "/DALU_TP"), newProgram_);
        QCOMPARE(filesIn(post_), (QStringList{"DALU_TP", "DALU_TP.bak"}));
        QVERIFY(filesIn(serverUpdates()).isEmpty());

        // The next check (the new program's) removes the former program.
        const Update::Versions next = Update::check(setup("127.0.0.1"));
        QVERIFY(!QFileInfo::exists(program() + ".bak"));
        QCOMPARE(next.Application_Version, kNew);
        QVERIFY(!next.updateAvailable());
    }

    // Where the applicable copy comes from and where it is passed on.
    void relays_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("newest"); // "site", "local" or "server"
        QTest::addColumn<bool>("inLocal");
        QTest::addColumn<bool>("inServer");
        QTest::newRow("client: site, relayed to the server")
            << kClientServer << "site" << true << true;
        QTest::newRow("client: local copy goes to the server")
            << kClientServer << "local" << true << true;
        QTest::newRow("client: server's copy comes here")
            << kClientServer << "server" << true << true;
        QTest::newRow("server post: site, nothing on the share path") << "LocalHost"
                                                                      << "site" << true << false;
    }
    void relays() {
        QFETCH(QString, server);
        QFETCH(QString, newest);
        QFETCH(bool, inLocal);
        QFETCH(bool, inServer);
        if (newest != "site") site_->removeFile("/LOGICIEL/Version.txt");
        if (newest == "local") placeCopy(localUpdates(), newProgram_, vendor_.secretKey);
        if (newest == "server") placeCopy(serverUpdates(), newProgram_, vendor_.secretKey);

        const Update::Versions v = Update::check(setup(server));
        QCOMPARE(v.Apply_Version, kNew);
        UpdateInstaller installer(setup(server));
        QVERIFY(installer.prepare(v));
        QCOMPARE(bytesOf(program() + ".new"), newProgram_);
        QCOMPARE(bytesOf(program()), oldProgram_);
        for (const auto& [folder, expected] :
             {std::pair{localUpdates(), inLocal}, std::pair{serverUpdates(), inServer}}) {
            if (!expected) {
                QVERIFY(filesIn(folder).isEmpty());
                continue;
            }
            QCOMPARE(filesIn(folder), (QStringList{"DALU_TP", "DALU_TP.sig"}));
            QCOMPARE(bytesOf(folder + "/DALU_TP"), newProgram_);
            QVERIFY(UpdateSignature::verifyFile(folder + "/DALU_TP"));
        }
    }

    // A server whose certificate the test authority did not sign: no site
    // version, and nothing is downloaded from it.
    void wrongCertificateGivesNoSiteVersion() {
        HttpsTestServer rogue(pki_.rogueCert, pki_.rogueKey);
        rogue.setFile("/LOGICIEL/Version.txt", "DALU_TP 30/08/2025 1.0.10.0 x;");
        rogue.setFile("/LOGICIEL/DALU_TP", newProgram_);
        rogue.setFile("/LOGICIEL/DALU_TP.sig", signature(newProgram_, vendor_.secretKey));
        const UpdateSetup s = setup("127.0.0.1", rogue.address());
        const Update::Versions v = Update::check(s);
        QCOMPARE(v.Site_Version, QString());
        QCOMPARE(v.Site_Date, QString());
        QVERIFY(!v.updateAvailable());

        Update::Versions forced = v;
        forced.Site_Version = kNew;
        forced.computeApply();
        UpdateInstaller installer(s);
        QVERIFY(!installer.prepare(forced));
        QVERIFY(rogue.requests().isEmpty());
        QVERIFY(filesIn(localUpdates()).isEmpty());
        QCOMPARE(filesIn(post_), QStringList{"DALU_TP"});
    }

    // A download that cannot be trusted replaces nothing, leaves no file
    // and is never relayed.
    void refusedDownloads_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("signedBy"); // 0 vendor, 1 another key, 2 no signature
        QTest::newRow("0 bytes") << QByteArray() << 0;
        QTest::newRow("another key") << programBytes(kNew, 'n') << 1;
        QTest::newRow("no signature") << programBytes(kNew, 'n') << 2;
        QTest::newRow("signed file altered") << programBytes(kNew, 'x') << 3;
        QTest::newRow("signed older program served again") << programBytes("1.0.8.0", 'n') << 0;
    }
    void refusedDownloads() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, signedBy);
        QByteArray sig;
        if (signedBy == 0) sig = signature(bytes, vendor_.secretKey);
        if (signedBy == 1) sig = signature(bytes, stranger_.secretKey);
        if (signedBy == 3) sig = signature(newProgram_, vendor_.secretKey);
        publish(kNew, bytes, sig);
        if (signedBy == 2) site_->removeFile("/LOGICIEL/DALU_TP.sig");

        TF_Telecharger_Mise_a_Jour window(setup(kClientServer));
        bool started = false;
        window.setRestart([&](const QString&) { return started = true; });
        window.setTerminate([] {});
        QSignalSpy ended(&window.service(), &UpdateService::replacementEnded);
        window.startChecking(true);
        QVERIFY(waitUntil([&] { return ended.size() == 1; }));
        QCOMPARE(ended.first().first().toBool(), false);
        QVERIFY(!window.Updating());
        QVERIFY(!window.isVisible());
        QVERIFY(!started);
        QCOMPARE(bytesOf(program()), oldProgram_);
        QCOMPARE(filesIn(post_), QStringList{"DALU_TP"});
        QVERIFY(filesIn(localUpdates()).isEmpty());
        QVERIFY(filesIn(serverUpdates()).isEmpty());
    }

    // A local copy that does not verify is not installed nor passed to the
    // server, and is removed so that it stops hiding good copies.
    void badLocalCopyIsRemovedNotRelayed() {
        site_->removeFile("/LOGICIEL/Version.txt");
        placeCopy(localUpdates(), newProgram_, stranger_.secretKey);
        const Update::Versions v = Update::check(setup(kClientServer));
        QCOMPARE(v.Updates_Version, kNew);
        UpdateInstaller installer(setup(kClientServer));
        QVERIFY(!installer.prepare(v));
        QVERIFY(filesIn(localUpdates()).isEmpty());
        QVERIFY(filesIn(serverUpdates()).isEmpty());
        QCOMPARE(filesIn(post_), QStringList{"DALU_TP"});
    }

    // The new program is checked again just before the swap.
    void alteredNewProgramIsNotSwapped_data() {
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("truncated") << newProgram_.left(newProgram_.size() / 2);
        QByteArray same = newProgram_;
        same[same.size() - 1] = 'z';
        QTest::newRow("same size, other bytes") << same;
    }
    void alteredNewProgramIsNotSwapped() {
        QFETCH(QByteArray, written);
        UpdateInstaller installer(setup("127.0.0.1"));
        QVERIFY(installer.prepare(Update::check(setup("127.0.0.1"))));
        QVERIFY(writeBytes(program() + ".new", written));
        QVERIFY(!installer.swap());
        QCOMPARE(bytesOf(program()), oldProgram_);
        QCOMPARE(filesIn(post_), QStringList{"DALU_TP"});
    }

    // A new program that cannot be started: the former one goes back and
    // this one keeps running.
    void newProgramThatDoesNotStartIsPutBack() {
        TF_Telecharger_Mise_a_Jour window(setup("127.0.0.1"));
        int starts = 0;
        bool ended = false;
        window.setRestart([&](const QString&) {
            ++starts;
            return false;
        });
        window.setTerminate([&] { ended = true; });
        window.startChecking(true);
        QVERIFY(waitUntil([&] { return starts == 1 && !window.Updating(); }));
        QVERIFY(!ended);
        QCOMPARE(bytesOf(program()), oldProgram_);
        QVERIFY(!QFileInfo::exists(program() + ".bak"));
        QVERIFY(!window.isVisible());
    }

    // A build without the vendor's key: the window says so, nothing applies,
    // and a signed copy waiting in Updates is kept.
    void withoutTheVendorKeyNothingIsInstalledNorDeleted() {
        UpdateSignature::replaceVendorKeyForTests({});
        if (!UpdateSignature::vendorPublicKey().isEmpty()) {
            UpdateSignature::replaceVendorKeyForTests(vendor_.publicKey);
            QSKIP("this build carries a vendor key");
        }
        placeCopy(localUpdates(), newProgram_, vendor_.secretKey);
        TF_Telecharger_Mise_a_Jour window(setup("127.0.0.1"));
        window.setRestart([](const QString&) { return true; });
        window.setTerminate([] {});
        window.startChecking(true);
        QVERIFY(waitUntil([&] { return window.field("Site_Version")->text() == kNew; }));
        QTest::qWait(100);
        UpdateInstaller installer(setup("127.0.0.1"));
        const bool prepared = installer.prepare(Update::check(setup("127.0.0.1")));
        UpdateSignature::replaceVendorKeyForTests(vendor_.publicKey);
        QVERIFY(!prepared);
        QCOMPARE(window.disabledNote()->text(),
                 QStringLiteral("Mises à jour désactivées : aucune clé de signature"));
        QVERIFY(!window.disabledNote()->isHidden());
        QCOMPARE(window.field("Apply_Version")->text(), QString());
        QVERIFY(!window.Updating());
        QCOMPARE(bytesOf(program()), oldProgram_);
        QCOMPARE(filesIn(localUpdates()), (QStringList{"DALU_TP", "DALU_TP.sig"}));
    }

    // Programs owned by root: the copy waits in Updates and the set-up tool,
    // as root, verifies it again itself before it replaces anything.
    void theSetUpToolVerifiesTheCopyBeforeTheSwap_data() {
        QTest::addColumn<QByteArray>("copy");
        QTest::addColumn<QByteArray>("signedBytes");
        QTest::addColumn<QString>("said"); // empty: installed
        QByteArray altered = newProgram_;
        altered[altered.size() - 1] = 'z';
        QTest::newRow("verified") << newProgram_ << newProgram_ << QString();
        QTest::newRow("changed after its check") << altered << newProgram_ << "signature invalide";
        QTest::newRow("not newer") << oldProgram_ << oldProgram_ << "pas plus récente";
    }
    void theSetUpToolVerifiesTheCopyBeforeTheSwap() {
        QFETCH(QByteArray, copy);
        QFETCH(QByteArray, signedBytes);
        QFETCH(QString, said);
        QVERIFY(writeBytes(localUpdates() + "/DALU_TP", copy));
        QVERIFY(writeBytes(localUpdates() + "/DALU_TP.sig", signature(signedBytes, vendor_.secretKey)));
        QString why;
        QCOMPARE(Update::installVerifiedCopy(program(), &why), said.isEmpty());
        QVERIFY2(why.contains(said), qPrintable(why));
        if (said.isEmpty()) {
            QCOMPARE(bytesOf(program()), newProgram_);
            QVERIFY(QFileInfo(program()).isExecutable());
            QCOMPARE(bytesOf(program() + ".bak"), oldProgram_);
            QVERIFY(Update::revertToBackup(program(), &why));
        }
        QCOMPARE(bytesOf(program()), oldProgram_);
        QCOMPARE(filesIn(post_), QStringList{"DALU_TP"}); // no temporary file left
    }

    // The program's side: the privileged swap is the set-up tool's; its
    // refusal (here: the tool carries no key) is said in its words and
    // nothing is replaced.
    void aPrivilegedSwapRunsTheSetUpTool() {
        UpdateSetup s = setup("127.0.0.1");
        s.privilegedSwap = true;
        s.swapCommand = QStringLiteral("\"%1\" install-update \"%2\"").arg(DALU_ADMIN_EXE, post_);
        TF_Telecharger_Mise_a_Jour window(s);
        bool started = false;
        window.setRestart([&](const QString&) { return started = true; });
        window.setTerminate([] {});
        MessageScript messages;
        window.startChecking(true);
        QVERIFY(waitUntil([&] { return !messages.asked().isEmpty(); }, 20000));
        QVERIFY(!started);
        const QString said = messages.asked()[0].text;
        QVERIFY2(said.contains("aucune clé de signature") || said.contains("signature invalide"), qPrintable(said));
        QCOMPARE(bytesOf(program()), oldProgram_);
        // The verified download waits in Updates; nothing was written beside the program.
        QCOMPARE(bytesOf(localUpdates() + "/DALU_TP"), newProgram_);
        QCOMPARE(filesIn(post_), QStringList{"DALU_TP"});
    }

    // The vendor's tools say what is wrong: a key that is no key, a tool
    // built without a key (never "another key").
    void signAndVerifySayWhatIsWrong() {
        const auto run = [](const QStringList& args, QString* out) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral(DALU_ADMIN_EXE), args);
            p.waitForFinished(30000);
            *out = QString::fromUtf8(p.readAll());
            return p.exitCode();
        };
        const QString key = dir_->filePath("vendeur.key");
        QString out;
        QCOMPARE(run({"keygen", key}, &out), 0);
        QCOMPARE(run({"sign", key, program()}, &out), 0);
        QVERIFY2(out.contains("signed (version " + kOld + ")"), qPrintable(out));
        QVERIFY2(out.contains("carries no public key") != out.contains("carries another public key"),
                 qPrintable(out));
        const QString publicKey = out.section("-DDALU_UPDATE_PUBLIC_KEY=", 1).section('\n', 0, 0).trimmed();
        if (!publicKey.isEmpty()) { // a tool built without a key names the one to build with
            QCOMPARE(run({"verify", program(), "--key", publicKey}, &out), 0);
            QVERIFY2(out.contains("signature valid"), qPrintable(out));
        }
        QCOMPARE(run({"verify", program(), "--key", "pas-une-cle"}, &out), 2);
        QVERIFY2(out.contains("--key: not a public key"), qPrintable(out));
        QVERIFY(!out.contains("none given"));
    }

    // The alert says a newer version exists, only then, and its button asks
    // before installing.
    void alertOnlyWhenAnUpdateExists() {
        publish(kOld, oldProgram_, signature(oldProgram_, vendor_.secretKey));
        TF_Telecharger_Mise_a_Jour window(setup("127.0.0.1"));
        window.setRestart([](const QString&) { return false; });
        window.setTerminate([] {});
        window.startChecking(false);
        QVERIFY(waitUntil([&] { return window.field("Site_Version")->text() == kOld; }));
        QTest::qWait(50);
        QVERIFY(!window.alert()->isVisible());
        QVERIFY(window.field("Application_Version")->styleSheet().contains("green"));

        publish(kNew, newProgram_, signature(newProgram_, vendor_.secretKey));
        window.service().requestCheck(false);
        QVERIFY(waitUntil([&] { return window.alert()->isVisible(); }));
        QCOMPARE(window.alert()->message()->text(),
                 QStringLiteral("Il existe Un Mise a Jour Version : 1.0.10.0"));
        QVERIFY(!window.Updating());
        QCOMPARE(bytesOf(program()), oldProgram_);

        MessageScript no({false});
        window.alert()->button()->click();
        QCOMPARE(no.texts(), QStringList{"Voulez-vous mettre à jour et redémarrer le logiciel ?"});
        QTest::qWait(300);
        QVERIFY(!window.Updating());
        QCOMPARE(bytesOf(program()), oldProgram_);
    }

    // While a replacement runs the window stays up (modal) and no alert
    // shows; it closes when the replacement ends.
    void whileUpdating() {
        TF_Telecharger_Mise_a_Jour window(setup("127.0.0.1"));
        bool ended = false;
        window.setRestart([](const QString&) { return true; });
        window.setTerminate([&] { ended = true; });
        const Update::Versions v = Update::check(setup("127.0.0.1"));
        site_->setDelay(1500); // the download takes its time
        window.onChecked(v, true);
        QVERIFY(window.Updating());
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowModality(), Qt::ApplicationModal);
        window.close();
        window.reject();
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(window.isVisible());
        window.onChecked(v, false);
        QVERIFY(!window.alert()->isVisible());
        QVERIFY(waitUntil([&] { return ended; }));
    }

    // The new program starts once this one has let go of its single-instance
    // lock; one that cannot start gives the lock back.
    void theNewProgramStartsAfterTheLockIsReleased() {
        const QString lockPath = dir_->filePath("DALU_TP.lock");
        SingleInstance lock(lockPath);
        QVERIFY(lock.acquire());
        const QString marker = dir_->filePath("marker");
        QVERIFY(writeBytes(program(), "#!/bin/sh\nif [ -e '" + lockPath.toUtf8() +
                                          "' ]; then echo held; else echo free; fi > '" +
                                          marker.toUtf8() + "'\n"));
        QFile::setPermissions(program(), QFile::permissions(program()) | QFileDevice::ExeOwner);
        QVERIFY(Update::startNewProgram(program(), &lock));
        QVERIFY(waitUntil([&] { return bytesOf(marker) == "free\n"; }));

        QVERIFY(lock.acquire());
        QFile::setPermissions(program(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(!Update::startNewProgram(program(), &lock));
        QVERIFY(lock.isHeld());
    }

    // Only a status 200 counts, a server silent for the time-out is given
    // up, and only HTTPS addresses are asked.
    void requestRules() {
        QByteArray body;
        QBuffer sink(&body);
        sink.open(QIODevice::WriteOnly);
        const QUrl url = UpdateHttp::siteUrl(site_->address(), "/LOGICIEL/Version.txt");
        QVERIFY(UpdateHttp::get(url, sink));
        QVERIFY(body.contains("DALU_TP 30/08/2025 1.0.10.0"));
        QVERIFY(UpdateHttp::fetchText(UpdateHttp::siteUrl(site_->address(), "/LOGICIEL/absent"))
                    .isEmpty());
        site_->setDelay(1500);
        UpdateHttp::Options quick;
        quick.idleTimeoutMs = 300;
        QVERIFY(!UpdateHttp::get(url, sink, quick));
        QCOMPARE(UpdateHttp::siteUrl("https://vendeur.example:8443/dalu/", "/LOGICIEL/Version.txt"),
                 QUrl("https://vendeur.example:8443/dalu/LOGICIEL/Version.txt"));
        for (const char* refused : {"http://vendeur.example", "", "vendeur.example", "ftp://x/"})
            QVERIFY2(UpdateHttp::siteUrl(refused, "/LOGICIEL/Version.txt").isEmpty(), refused);
    }

    // At the end of the program the checker gives its request up rather
    // than wait for a server that does not answer.
    void checkerStopsAtExit() {
        site_->setDelay(60000);
        QElapsedTimer clock;
        {
            TF_Telecharger_Mise_a_Jour window(setup("127.0.0.1"));
            window.startChecking(false);
            QVERIFY(waitUntil([&] { return site_->requests().size() > 0; }));
            QVERIFY(window.service().isChecking());
            clock.start();
            window.service().stop();
            QVERIFY(!window.service().isChecking());
        }
        QVERIFY2(clock.elapsed() < 4000, "stopped only by the server's time-out");
    }
};

QTEST_MAIN(TstUpdate)
#include "tst_update.moc"
