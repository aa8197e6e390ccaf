// The rules of the software update that need no file: version order, the
// vendor's version file, the choice of the copy to apply and its relays.

#include "maintenance/UpdateVersion.h"

#include <QTest>

using namespace dalu;
using namespace dalu::Update;

// The data tables pass these types through QVariant, which needs them declared as metatypes. The
// macro must stand outside any namespace, hence the full names.
Q_DECLARE_METATYPE(dalu::Update::Plan)
Q_DECLARE_METATYPE(dalu::Update::Versions)

namespace {
// Builds the state from the installed, Updates, server and site versions, in that order.
// computeApply() runs last, once the four fields are filled, so that Apply_Version and
// updateAvailable() can be read from the result at once. An empty string stands for a place
// without a known version.
Versions versions(const QString& app, const QString& upd, const QString& srv, const QString& site) {
    Versions v;
    v.AppName = QStringLiteral("DALU_TP");
    v.Application_Version = app;
    v.Updates_Version = upd;
    v.Server_Version = srv;
    v.Site_Version = site;
    v.computeApply();
    return v;
}
} // namespace

class TstUpdateRules : public QObject {
    Q_OBJECT
private slots:
    // The column "order" holds the expected sign of compareVersions(a, b): -1 when a is older, 0
    // when equal, 1 when a is newer.
    void compare_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("numbers, not text") << "1.0.9.0"
                                           << "1.0.10.0" << -1;
        QTest::newRow("major first") << "2.0.0.0"
                                     << "1.99.99.99" << 1;
        QTest::newRow("build counts") << "1.0.0.1"
                                      << "1.0.0.0" << 1;
        QTest::newRow("equal") << "18.0.1.6"
                               << "18.0.1.6" << 0;
        QTest::newRow("missing numbers are 0") << "1.2"
                                               << "1.2.0.0" << 0;
        // Missing numbers count as 0, but a missing version does not: it stays below even 0.0.0.0.
        QTest::newRow("empty is lowest") << ""
                                         << "0.0.0.0" << -1;
        QTest::newRow("both empty") << ""
                                    << "" << 0;
        QTest::newRow("no version is as empty") << "1.x.0.0"
                                                << "0.0.0.1" << -1;
        QTest::newRow("five numbers are no version") << "1.0.0.0.1"
                                                     << "" << 0;
        // A carriage return left over from a text file must be trimmed; kept, it would make the
        // text no version, thus the lower of the two.
        QTest::newRow("blanks around") << " 1.0.10.0\r"
                                       << "1.0.9.0" << 1;
    }
    void compare() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        // Only the sign of the result counts, so compareVersions may return any positive or
        // negative number.
        const auto sign = [](int x) { return (x > 0) - (x < 0); };
        QCOMPARE(sign(compareVersions(a, b)), order);
        // Swapping the arguments must turn the sign round, so each row also checks the opposite
        // direction.
        QCOMPARE(sign(compareVersions(b, a)), -order);
    }

    void versionFile_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("version");
        // An entry is the program name, the date, the version and further text, parted by single
        // spaces and closed by ';'.
        QTest::newRow("one entry") << QByteArray("DALU_TP 30/08/2025 1.0.10.0 x;") << "30/08/2025"
                                   << "1.0.10.0";
        // The wanted entry comes after another program and after a longer name that begins the
        // same way. The line break in front of its name must not spoil the match.
        QTest::newRow("several programs, lines")
            << QByteArray("AUTRE 01/01/2020 9.9.9.9 y;\r\nDALU_TP.exe 02/02/2025 7.0.0.0 w;\r\n"
                          "DALU_TP 30/08/2025 1.0.10.0 x;\r\nFIN 1 2 3;")
            << "30/08/2025"
            << "1.0.10.0";
        QTest::newRow("two spaces make an empty field")
            << QByteArray("DALU_TP  30/08/2025 1.0.10.0;") << ""
            << "30/08/2025";
        // The version is the last field here, so the line break before ';' must be taken off it.
        QTest::newRow("no fourth field")
            << QByteArray("DALU_TP 30/08/2025 1.0.10.0\n;") << "30/08/2025"
            << "1.0.10.0";
        QTest::newRow("missing entry") << QByteArray("AUTRE 01/01/2020 9.9.9.9 y;") << ""
                                       << "";
        QTest::newRow("only a longer name") << QByteArray("DALU_TP.exe 02/02/2025 7.0.0.0 w;") << ""
                                            << "";
        // The name counts only as the first field of an entry, not wherever it appears in the
        // text.
        QTest::newRow("name inside another entry") << QByteArray("AUTRE DALU_TP 1.0 9.9.9.9;") << ""
                                                   << "";
        // An entry without its ';' is not read at all, though its date and version are there.
        QTest::newRow("no closing ;") << QByteArray("DALU_TP 30/08/2025 1.0.10.0 x") << ""
                                      << "";
        QTest::newRow("empty file") << QByteArray() << ""
                                    << "";
    }
    void versionFile() {
        QFETCH(QByteArray, text);
        QFETCH(QString, date);
        QFETCH(QString, version);
        const SiteEntry e = parseVersionFile(text, QStringLiteral("DALU_TP"));
        QCOMPARE(e.date, date);
        QCOMPARE(e.version, version);
    }

    void applicable() {
        QCOMPARE(versions("1.0.9.0", "", "", "1.0.10.0").Apply_Version, QStringLiteral("1.0.10.0"));
        QVERIFY(versions("1.0.9.0", "", "", "1.0.10.0").updateAvailable());
        // All equal: nothing to do.
        QVERIFY(!versions("2.0.0.0", "2.0.0.0", "2.0.0.0", "2.0.0.0").updateAvailable());
        // An older copy never applies.
        QCOMPARE(versions("2.0.0.0", "1.0.0.0", "", "").Apply_Version, QStringLiteral("2.0.0.0"));
        // A program without version takes any.
        QVERIFY(versions("", "", "1.0.0.0", "").updateAvailable());
    }

    void clientPost_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("client");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("loopback") << "127.0.0.1" << false;
        QTest::newRow("LocalHost") << "LocalHost" << false;
        QTest::newRow("LOCALHOST") << "LOCALHOST" << false;
        // Only the name of another machine makes this post a client. An empty name, a dot, the
        // loopback address and localhost in any case mean the server runs here.
        QTest::newRow("another machine") << "10.255.254.253" << true;
    }
    void clientPost() {
        QFETCH(QString, server);
        QFETCH(bool, client);
        QCOMPARE(isClientPost(server), client);
    }

    // After the source, the first flag of a Plan is the relay to the server and the second the
    // copy into the local Updates.
    void choice_data() {
        QTest::addColumn<Versions>("v");
        QTest::addColumn<bool>("client");
        QTest::addColumn<Plan>("plan");
        // The older and the newer version are chosen so that a comparison as text would take the
        // wrong one.
        const QString o = "1.0.9.0", n = "1.0.10.0";
        QTest::newRow("nothing newer") << versions(n, n, n, n) << true << Plan{};
        QTest::newRow("client: local copy newest goes to the server")
            << versions(o, n, o, o) << true << Plan{Source::Updates, true, false};
        QTest::newRow("server post: local copy, no relay")
            << versions(o, n, o, o) << false << Plan{Source::Updates, false, false};
        // On a tie the local copy is preferred, and as the server already has that version nothing
        // is relayed.
        QTest::newRow("client: local copy as new as the server's")
            << versions(o, n, n, "") << true << Plan{Source::Updates, false, false};
        QTest::newRow("server's copy newest comes to the local Updates")
            << versions(o, o, n, "") << true << Plan{Source::Server, false, true};
        QTest::newRow("client: site newest, relayed to the server")
            << versions(o, "", o, n) << true << Plan{Source::Site, true, false};
        QTest::newRow("server post: site newest, kept in its own Updates")
            << versions(o, "", "", n) << false << Plan{Source::Site, false, false};
        QTest::newRow("client: site and server equal, the server's first")
            << versions(o, "", n, n) << true << Plan{Source::Server, false, true};
    }
    void choice() {
        QFETCH(Versions, v);
        QFETCH(bool, client);
        QFETCH(Plan, plan);
        QCOMPARE(choose(v, client), plan);
    }
};

QTEST_GUILESS_MAIN(TstUpdateRules)
#include "tst_updaterules.moc"
