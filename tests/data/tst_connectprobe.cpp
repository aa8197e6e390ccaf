// The probe that asks the server before the connection opens: a server that
// answers, a refusal with the client library's text, and a server that never
// answers given up on within the timeout while events go on being handled.

#include "data/ConnectProbe.h"
#include "testlib/TestDatabase.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace dalu;

namespace {
constexpr int kTimeout = 2; // seconds, short for the tests

// A free port of this machine where nothing listens.
quint16 portWithNoListener() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
} // namespace

class TstConnectProbe : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;

private slots:
    void theServerIsAskedAndAnswers_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<QString>("inMessage"); // "timeout": the timeout message
        QTest::newRow("the server and its database") << "database" << true << false << "";
        QTest::newRow("a missing database") << "missing" << false << false << "absent_probe.fdb";
        QTest::newRow("a port where nothing listens") << "closed" << false << false << "127.0.0.1";
        QTest::newRow("a listener that never answers") << "silent" << false << true << "timeout";
    }
    void theServerIsAskedAndAnswers() {
        QFETCH(QString, kind);
        QFETCH(bool, ok);
        QFETCH(bool, timedOut);
        QFETCH(QString, inMessage);

        ConnectionSettings s = tdb.settings();
        QTcpServer silent; // accepts and never writes
        std::vector<std::unique_ptr<QTcpSocket>> accepted;
        if (kind == "missing") {
            s.database = test::TestDatabase::folder() + "/absent_probe.fdb";
        } else if (kind == "closed") {
            s.port = portWithNoListener();
            QVERIFY(s.port != 0);
        } else if (kind == "silent") {
            QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
            connect(&silent, &QTcpServer::newConnection, this, [&] {
                while (QTcpSocket* c = silent.nextPendingConnection())
                    accepted.emplace_back(c);
            });
            s.port = silent.serverPort();
        }

        // The calling thread goes on handling its events while it waits.
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
        tick.start(50);

        const ConnectProbe::Result r = ConnectProbe::run(s, kTimeout);
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.timedOut, timedOut);
        if (inMessage == "timeout") {
            QCOMPARE(r.error,
                     QString("Le serveur 127.0.0.1/%1 ne répond pas (délai de 2 s dépassé).")
                         .arg(s.port));
            QVERIFY(ticks >= 10);       // about 40 in the two seconds
            QVERIFY(!accepted.empty()); // the attempt did reach the listener
            // Left to itself, the abandoned attempt ends on the library's own
            // timeout, a few seconds after the wait.
            QVERIFY(ConnectProbe::waitForPending(20000));
        } else {
            QVERIFY2(r.error.contains(inMessage), qPrintable(r.error));
        }
        if (ok) QVERIFY(r.error.isEmpty());
    }

    void theTimeoutMessageNamesTheServer() {
        ConnectionSettings s;
        s.server = "10.0.0.5";
        QCOMPARE(ConnectProbe::timeoutMessage(s, 15),
                 QString("Le serveur 10.0.0.5 ne répond pas (délai de 15 s dépassé)."));
    }
};

QTEST_MAIN(TstConnectProbe)
#include "tst_connectprobe.moc"
