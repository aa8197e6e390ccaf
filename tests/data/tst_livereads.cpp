// Lists read beside the screen: another workstation's commit is seen, a burst
// of changes gives one read, a read on the spot voids older ones, unchanged
// rows are not handed over again, rows wait while a cell is typed, a failed
// read falls back to the screen's own read.

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/LiveRead.h"
#include "data/RowSet.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>
#include <atomic>

using namespace dalu;

class TestLiveReads : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;

    static RowSet names(const QSqlDatabase& db) {
        return RowSet::fetch(db, QStringLiteral("SELECT ENTREPRISE FROM ENTREPRISE ORDER BY 1"));
    }
    static QStringList texts(const RowSet& rows) {
        QStringList out;
        for (int r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, 0).toString();
        return out;
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        exec(data1.C1(), "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (1, 'ALPHA')");
    }

    void aBurstIsReadOnceBesideTheScreenAndSeesTheCommit() {
        std::atomic<int> reads{0};
        Qt::HANDLE readingThread = nullptr;
        RowSet shown;
        LiveRead live(
            [&](const QSqlDatabase& db) {
                ++reads;
                readingThread = QThread::currentThreadId();
                return names(db);
            },
            [&](RowSet rows) { shown = std::move(rows); }, this);
        live.setFallback([] { QFAIL("no fallback expected"); });
        live.readNow(data1.C1());
        QCOMPARE(texts(shown), QStringList({"ALPHA"}));
        QCOMPARE(reads.load(), 1);

        tdb.otherExec("INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (2, 'BETA')");
        QSignalSpy settled(&live, &LiveRead::settled);
        for (int i = 0; i < 5; ++i)
            live.changed();
        QVERIFY(live.isPending());
        QVERIFY(settled.wait(5000));
        QCOMPARE(texts(shown), QStringList({"ALPHA", "BETA"}));
        QCOMPARE(reads.load(), 2); // five changes, one read
        QVERIFY(readingThread != QThread::currentThreadId());
        QVERIFY(!live.isPending());
    }

    void unchangedRowsAreNotHandedOverAgain() {
        int applied = 0;
        LiveRead live(&names, [&](RowSet) { ++applied; }, this);
        live.readNow(data1.C1());
        QCOMPARE(applied, 1);
        QSignalSpy settled(&live, &LiveRead::settled);
        live.changed();
        QVERIFY(settled.wait(5000));
        QCOMPARE(applied, 1); // the screen's own save, heard again: nothing to do
        tdb.otherExec("UPDATE ENTREPRISE SET ENTREPRISE = 'BETA 2' WHERE NUM_ENTREPRISE = 2");
        live.changed();
        QVERIFY(settled.wait(5000));
        QCOMPARE(applied, 2);
        tdb.otherExec("UPDATE ENTREPRISE SET ENTREPRISE = 'BETA' WHERE NUM_ENTREPRISE = 2");
    }

    void aReadOnTheSpotVoidsTheOlderOne() {
        // The background read is slow and sees the old rows; the user's read
        // on the spot comes after the change: the older rows never replace it.
        std::atomic<bool> slow{true};
        RowSet shown;
        LiveRead live(
            [&](const QSqlDatabase& db) {
                RowSet rows = names(db);
                if (slow) QThread::msleep(400);
                return rows;
            },
            [&](RowSet rows) { shown = std::move(rows); }, this);
        live.setDelay(0);
        QSignalSpy settled(&live, &LiveRead::settled);
        live.changed();
        QTest::qWait(100); // the slow read has started
        tdb.otherExec("INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (3, 'GAMMA')");
        slow = false;
        live.readNow(data1.C1());
        QCOMPARE(texts(shown), QStringList({"ALPHA", "BETA", "GAMMA"}));
        QVERIFY(settled.wait(5000));
        QCOMPARE(texts(shown), QStringList({"ALPHA", "BETA", "GAMMA"}));
    }

    void rowsWaitWhileACellIsTyped() {
        bool typing = true;
        RowSet shown;
        LiveRead live(&names, [&](RowSet rows) { shown = std::move(rows); }, this);
        live.setBusy([&] { return typing; });
        live.readNow(data1.C1());
        tdb.otherExec("DELETE FROM ENTREPRISE WHERE NUM_ENTREPRISE = 3");
        live.changed();
        QTest::qWait(600);
        QCOMPARE(texts(shown), QStringList({"ALPHA", "BETA", "GAMMA"}));
        QVERIFY(live.isPending());
        typing = false;
        QVERIFY(test::waitUntil([&] { return texts(shown) == QStringList({"ALPHA", "BETA"}); }));
    }

    void aFailedReadFallsBackToTheScreensOwnRead() {
        int fallbacks = 0;
        LiveRead live(
            [](const QSqlDatabase& db) {
                return RowSet::fetch(db, QStringLiteral("SELECT NO_SUCH_COLUMN FROM ENTREPRISE"));
            },
            [](RowSet) { QFAIL("nothing to hand over"); }, this);
        live.setFallback([&] { ++fallbacks; });
        live.changed();
        QVERIFY(test::waitUntil([&] { return fallbacks == 1; }));
        // Without a connection the read is made on the spot at once.
        data1.reads().clear();
        live.changed();
        QCOMPARE(fallbacks, 2);
        data1.reads().setSettings(tdb.settings());
    }

    void aScreenClosedDuringItsReadGetsNothing() {
        bool called = false;
        auto* owner = new QObject(this);
        auto* live = new LiveRead(
            [](const QSqlDatabase& db) {
                QThread::msleep(200);
                return names(db);
            },
            [&](RowSet) { called = true; }, owner);
        live->setDelay(0);
        live->changed();
        QTest::qWait(50);
        delete owner;
        QTest::qWait(500);
        QVERIFY(!called);
    }
};

QTEST_MAIN(TestLiveReads)
#include "tst_livereads.moc"
