// The period of every screen: half-open bounds on the real server (23:59:59
// on the last day counts, 00:00 the day after does not, empty is no bound),
// and the chooser that takes a period when the user leaves a box.

#include "data/Data1.h"
#include "data/Period.h"
#include "data/RowSet.h"
#include "testlib/TestDatabase.h"
#include "testlib/Typing.h"
#include "ui/DateEdit.h"
#include "ui/PeriodBox.h"

#include <QSignalSpy>
#include <QTest>

using namespace dalu;

// Four rows are written once, in pairs one second apart at each edge of March 2026, and no later
// test changes them. Each data row then checks the same bounds twice: as an SQL condition run by
// the server, and through Period::contains() on this side.
class TstPeriod : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1{nullptr, QStringLiteral("C1_period")};

    // Payments dated at the edges of March 2026.
    QList<int> inPeriod(const Period& p) {
        // The condition text and its parameters both come from the same Period, and the sort lets
        // the result be compared with a literal list.
        const RowSet rows = RowSet::fetch(data1.C1(),
                                          "SELECT NUM_VERSEMENT FROM OUVRIER_VERSEMENT WHERE " +
                                              p.where("DATE_VERSEMENT") + " ORDER BY NUM_VERSEMENT",
                                          p.params());
        QList<int> out;
        for (int r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, 0).toInt();
        return out;
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        const QString ins =
            "INSERT INTO OUVRIER_VERSEMENT (NUM_VERSEMENT, DATE_VERSEMENT, VERSEMENT) "
            "VALUES (?, ?, 1)";
        exec(data1.C1(), ins, {1, QDateTime(QDate(2026, 2, 28), QTime(23, 59, 59))});
        exec(data1.C1(), ins, {2, QDateTime(QDate(2026, 3, 1), QTime(0, 0))});
        exec(data1.C1(), ins, {3, QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59))});
        exec(data1.C1(), ins, {4, QDateTime(QDate(2026, 4, 1), QTime(0, 0))});
    }

    void boundsOnTheServer_data() {
        QTest::addColumn<QDate>("du");
        QTest::addColumn<QDate>("au");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("march") << QDate(2026, 3, 1) << QDate(2026, 3, 31) << QList<int>{2, 3};
        QTest::newRow("one day") << QDate(2026, 3, 31) << QDate(2026, 3, 31) << QList<int>{3};
        QTest::newRow("february, next to march")
            << QDate(2026, 2, 1) << QDate(2026, 2, 28) << QList<int>{1};
        // With au at 1 March, row 2 (00:00 that day) counts and row 3 does not; row 1 comes in
        // because nothing bounds the start.
        QTest::newRow("no start") << QDate() << QDate(2026, 3, 1) << QList<int>{1, 2};
        QTest::newRow("no end") << QDate(2026, 3, 31) << QDate() << QList<int>{3, 4};
        QTest::newRow("empty boxes") << QDate() << QDate() << QList<int>{1, 2, 3, 4};
        // No moment is both on or after 31 March and before 2 March, so the list is empty; the two
        // dates are not swapped.
        QTest::newRow("reversed") << QDate(2026, 3, 31) << QDate(2026, 3, 1) << QList<int>{};
    }
    void boundsOnTheServer() {
        QFETCH(QDate, du);
        QFETCH(QDate, au);
        QFETCH(QList<int>, rows);
        const Period p{du, au};
        QCOMPARE(inPeriod(p), rows);
        // The workstation's own test agrees with the server's.
        for (int n : {1, 2, 3, 4}) {
            // The date is read back from the table, so contains() judges the value as stored.
            const QDateTime t = scalar(data1.C1(),
                                       "SELECT DATE_VERSEMENT FROM OUVRIER_VERSEMENT "
                                       "WHERE NUM_VERSEMENT = ?",
                                       {n})
                                    .toDateTime();
            QCOMPARE(p.contains(t), rows.contains(n));
        }
    }

    void theChooserTakesThePeriodWhenABoxIsLeft() {
        QWidget screen;
        auto* period = new PeriodBox(&screen, "Date du :", "Date au :");
        auto* after = new QLineEdit(&screen);
        period->setPeriod({QDate(2026, 3, 1), QDate(2026, 3, 31)});
        screen.show();
        screen.activateWindow();
        // Qt delivers focus events only to an active window, and the boxes below are left through
        // the focus.
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        // Created after setPeriod(), so the counts start with the first edit.
        QSignalSpy changed(period, &PeriodBox::changed);

        test::retype(period->duBox(), "15/03/2026");
        QCOMPARE(changed.size(), 0); // nothing while typing
        after->setFocus();
        QTRY_COMPARE(changed.size(), 1);
        // Only du was retyped; au still holds 31 March from setPeriod().
        QCOMPARE(period->period(), (Period{QDate(2026, 3, 15), QDate(2026, 3, 31)}));

        // No date in the box: nothing taken, the text stays to be corrected.
        test::retype(period->auBox(), "31/02/2026");
        after->setFocus();
        // A signal that must not come cannot be waited for with QTRY_COMPARE, so the event loop
        // runs for 50 ms and the count must still be 1.
        QTest::qWait(50);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(period->auBox()->text(), QString("31/02/2026"));

        // An emptied box is no bound.
        test::retype(period->auBox(), "");
        after->setFocus();
        QTRY_COMPARE(changed.size(), 2);
        QCOMPARE(period->period(), (Period{QDate(2026, 3, 15), QDate()}));

        // Leaving without a change takes nothing anew.
        period->duBox()->setFocus();
        // Both moves are focus changes only: the text of the box is the one already taken, so the
        // count stays at 2.
        after->setFocus();
        QTest::qWait(50);
        QCOMPARE(changed.size(), 2);
    }
};

QTEST_MAIN(TstPeriod)
#include "tst_period.moc"
