// Which list of a tabbed screen reads when: a burst of changes gives one
// read per list, in the order the lists were added; a hidden list is read
// when its tab is entered, and only if a change was seen; the screen's own
// save reads the shown lists at once; a list read on every entry is.

#include "data/TabbedReads.h"

#include <QSignalSpy>
#include <QTest>

using namespace dalu;

class TstTabbedReads : public QObject {
    Q_OBJECT

    enum { Always, First, Second, Count };
    int tab = 0;
    QStringList reads;
    std::unique_ptr<TabbedReads> make(bool secondOnEntry = false) {
        auto r = std::make_unique<TabbedReads>(nullptr, 10);
        r->add(Second, {.shown = [this] { return tab == 1; },
                        .read = [this] { reads << "second"; },
                        .readOnEntry = secondOnEntry});
        r->add(Always, {.read = [this] { reads << "always"; }});
        r->add(First, {.shown = [this] { return tab == 0; }, .read = [this] { reads << "first"; }});
        return r;
    }

private slots:
    void init() {
        tab = 0;
        reads.clear();
    }

    void aBurstIsOneReadPerShownList() {
        auto r = make();
        r->changed({First, Always});
        r->changed({First, Second});
        r->changed({Always});
        QVERIFY(reads.isEmpty());
        QVERIFY(r->isBehind(First));
        QTRY_COMPARE(reads, QStringList({"always", "first"}));
        QVERIFY(r->isStale(Second));
        QVERIFY(!r->isBehind(First));

        // Entered: the stale list once; entered again, nothing new.
        tab = 1;
        r->entered();
        QCOMPARE(reads, QStringList({"always", "first", "second"}));
        r->entered();
        QCOMPARE(reads.size(), 3);
    }

    void enteringReadsThePendingListOfTheTabAtOnce() {
        auto r = make();
        r->changed({Second});
        tab = 1;
        r->entered(); // before the pass: read on the spot
        QCOMPARE(reads, QStringList({"second"}));
        QTest::qWait(30);
        QCOMPARE(reads.size(), 1);
    }

    void ownSavesAndPrintouts() {
        auto r = make(true);
        r->readNow({First, Second, Always});
        QCOMPARE(reads, QStringList({"always", "first"}));
        QVERIFY(r->isStale(Second));
        r->ensureCurrent(Second); // a printout of the hidden list
        QCOMPARE(reads.last(), QString("second"));
        r->ensureCurrent(Second);
        QCOMPARE(reads.size(), 3);
        tab = 1;
        r->entered(); // read on every entry
        QCOMPARE(reads.size(), 4);
        r->refresh({First});
        QVERIFY(r->isStale(First));
        QCOMPARE(reads.size(), 4);
    }
};

QTEST_MAIN(TstTabbedReads)
#include "tst_tabbedreads.moc"
