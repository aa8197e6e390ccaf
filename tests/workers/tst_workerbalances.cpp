// What the server computes for the workers on a small site: balances per
// worker and project, balances over a period, the running statement with its
// carried balances, and the usage checks that keep a worker or a project.

#include "WorkerFixture.h"
#include "data/Data1.h"
#include "data/Ledger.h"
#include "projects/ProjetQueries.h"
#include "testlib/TestDatabase.h"
#include "workers/WorkerQueries.h"

#include <QTest>

using namespace dalu;
using fixture::at;

namespace {
QString cents(const QVariant& v) {
    return v.isNull() ? QStringLiteral("null") : QString::number(v.toDouble(), 'f', 2);
}

// One row per pair: "OUVRIER/NUM_PROJET" -> the listed columns in cents.
QMap<QString, QStringList> byPair(const RowSet& rows, const QStringList& cols) {
    QMap<QString, QStringList> out;
    for (int r = 0; r < rows.rowCount(); ++r) {
        QStringList values;
        for (const QString& c : cols)
            values << cents(rows.value(r, c));
        out.insert(rows.value(r, "OUVRIER").toString() + "/" +
                       rows.value(r, "NUM_PROJET").toString(),
                   values);
    }
    return out;
}
} // namespace

class TstWorkerBalances : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    QSqlDatabase db() { return data1.C1(); }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        fixture::site(db());
    }
    void init() { fixture::clearWork(db()); }

    // Opening 10 000 + measured 25 000 (two blocks) + days 5 000 - payments
    // 30 000; a pair with payments only; a pair with an opening balance only.
    void balancesPerWorkerAndProject() {
        fixture::opening(db(), "ALI", 1, 10000);
        fixture::measured(db(), 1, at(2024, 3, 5, 8), "ALI", 10, 20000);
        fixture::measured(db(), 2, at(2024, 3, 10), "ALI", 12, 5000);
        fixture::day(db(), 1, at(2024, 3, 12), "ALI", 1, 5000);
        fixture::payment(db(), 1, at(2024, 3, 15), "ALI", 1, 12000);
        fixture::payment(db(), 2, at(2024, 4, 15), "ALI", 1, 18000);
        // Cents that a double adds up with a remainder: 0.10 + 0.20.
        fixture::day(db(), 2, at(2024, 3, 12), "ALI", 2, 1000.10);
        fixture::day(db(), 3, at(2024, 3, 13), "ALI", 2, 0.20);
        fixture::payment(db(), 3, at(2024, 3, 20), "OMAR", 2, 4000);
        fixture::opening(db(), "SAID", 2, 700);

        const RowSet rows = workers::creances(db());
        const QStringList cols{"SOLDE_INITIAL", "TRAVAIL", "VERSEMENT", "SOLDE"};
        const QMap<QString, QStringList> expected{
            {"ALI/1", {"10000.00", "30000.00", "30000.00", "10000.00"}},
            {"ALI/2", {"0.00", "1000.30", "0.00", "1000.30"}},
            {"OMAR/2", {"0.00", "0.00", "4000.00", "-4000.00"}},
            {"SAID/2", {"700.00", "0.00", "0.00", "700.00"}},
        };
        QCOMPARE(byPair(rows, cols), expected);
        // By worker, then project; the names and the workstation's columns.
        QCOMPARE(rows.value(0, "OUVRIER").toString(), QString("ALI"));
        QCOMPARE(rows.value(0, "PROJET").toString(), QString("ECOLE"));
        QCOMPARE(rows.value(0, "MOBILE").toString(), QString("0550"));
        QCOMPARE(rows.value(0, "TYPE1").toString(), QString("MACON"));
        QCOMPARE(rows.value(0, "OUVRIER_PROJET").toString(), QString("ALI_____ECOLE"));
        QCOMPARE(rows.value(2, "OUVRIER_PROJET").toString(), QString("OMAR_____HOPITAL"));
    }

    // Half-open periods: 23:59:59 on the last day counts, 00:00 the day after
    // does not; opening balances never count; a pair is listed only when it
    // moved in the period.
    void balancesOverAPeriod() {
        fixture::opening(db(), "ALI", 1, 10000);
        fixture::opening(db(), "SAID", 2, 700);
        fixture::day(db(), 1, at(2024, 2, 29, 23, 59, 59), "ALI", 1, 1);
        fixture::day(db(), 2, at(2024, 3, 1, 0, 0, 0), "ALI", 1, 10);
        fixture::measured(db(), 1, at(2024, 3, 31, 23, 59, 59), "ALI", 10, 100);
        fixture::payment(db(), 1, at(2024, 4, 1, 0, 0, 0), "ALI", 1, 1000);
        fixture::payment(db(), 2, at(2024, 3, 31, 23, 59, 59), "OMAR", 2, 50);

        struct Case {
            Period period;
            QMap<QString, QStringList> expected; // TRAVAIL, VERSEMENT, SOLDE
        };
        const QList<Case> cases{
            {{QDate(2024, 3, 1), QDate(2024, 3, 31)},
             {{"ALI/1", {"110.00", "0.00", "110.00"}}, {"OMAR/2", {"0.00", "50.00", "-50.00"}}}},
            {{QDate(2024, 4, 1), QDate(2024, 4, 1)}, {{"ALI/1", {"0.00", "1000.00", "-1000.00"}}}},
            {{QDate(), QDate(2024, 2, 29)}, {{"ALI/1", {"1.00", "0.00", "1.00"}}}},
            {{QDate(2025, 1, 1), QDate()}, {}},
            // No bound: every movement at any date, still no opening balance.
            {{},
             {{"ALI/1", {"111.00", "1000.00", "-889.00"}},
              {"OMAR/2", {"0.00", "50.00", "-50.00"}}}},
        };
        for (const Case& c : cases) {
            const RowSet rows = workers::creancesDate(db(), c.period);
            QCOMPARE(byPair(rows, {"TRAVAIL", "VERSEMENT", "SOLDE"}), c.expected);
            QCOMPARE(rows.column("SOLDE_INITIAL"), -1);
        }
    }

    // Operations at one moment share both balances; a period that starts
    // later carries the balance of what came before it; each balance before
    // a moment is the balance after the previous one, to the cent.
    void runningStatement() {
        fixture::opening(db(), "ALI", 1, 10000);
        const QDateTime t1 = at(2024, 3, 5, 8), t2 = at(2024, 3, 6, 9), t3 = at(2024, 4, 2);
        fixture::day(db(), 1, t1, "ALI", 1, 500.10);
        fixture::measured(db(), 1, t1, "ALI", 10, 2000.20);
        fixture::payment(db(), 1, t2, "ALI", 1, 1500.30);
        fixture::measured(db(), 2, t3, "ALI", 12, 300.70);
        // Another worker and another project stay apart.
        fixture::payment(db(), 2, t2, "ALI", 2, 99);
        fixture::payment(db(), 3, t2, "OMAR", 1, 77);

        const auto statement = [&](const Period& p) {
            return workers::situation(db(), "ALI", 1, p);
        };
        const RowSet all = statement({});
        QCOMPARE(all.rowCount(), 5);
        const QStringList ops{"SOLDE INITIAL  ", "OUVRIER METRAGE", "OUVRIER JOURNEE",
                              "Versement      ", "OUVRIER METRAGE"};
        const QStringList before{"null", "10000.00", "10000.00", "12500.30", "11000.00"};
        const QStringList after{"10000.00", "12500.30", "12500.30", "11000.00", "11300.70"};
        const QStringList reste{"10000.00", "2000.20", "500.10", "-1500.30", "300.70"};
        for (int r = 0; r < all.rowCount(); ++r) {
            QCOMPARE(all.value(r, "OPERATION").toString(), ops[r]);
            QCOMPARE(cents(all.value(r, "ANCIEN_SOLDE")), before[r]);
            QCOMPARE(cents(all.value(r, "NOUNEAU_SOLDE")), after[r]);
            QCOMPARE(cents(all.value(r, "RESTE")), reste[r]);
        }
        QCOMPARE(all.value(0, "DATE_OP").toDateTime(), at(2000, 1, 1, 0));
        QCOMPARE(cents(all.value(1, "TRAVAIL")), QString("2000.20"));
        QCOMPARE(cents(all.value(3, "VERSEMENT")), QString("1500.30"));
        QCOMPARE(cents(all.value(3, "TRAVAIL")), QString("0.00"));
        // The previous moment's figure, to the cent.
        for (int r = 2; r < all.rowCount(); ++r)
            if (all.value(r, "DATE_OP") != all.value(r - 1, "DATE_OP"))
                QCOMPARE(cents(all.value(r, "ANCIEN_SOLDE")),
                         cents(all.value(r - 1, "NOUNEAU_SOLDE")));

        // From the day after t1: the payment opens with what came before.
        const RowSet later = statement({QDate(2024, 3, 6), QDate()});
        QCOMPARE(later.rowCount(), 2);
        QCOMPARE(cents(later.value(0, "ANCIEN_SOLDE")), QString("12500.30"));
        QCOMPARE(cents(later.value(1, "NOUNEAU_SOLDE")), QString("11300.70"));
        // Up to the day of t1: the opening balance and both t1 operations.
        QCOMPARE(statement({QDate(), QDate(2024, 3, 5)}).rowCount(), 3);
        // A pair without operations has no statement.
        QCOMPARE(workers::situation(db(), "SAID", 1, {}).rowCount(), 0);

        // Every pair at once: each runs on its own.
        const ledger::Query q = ledger::statement(workers::balanceLedger(), {}, {});
        const RowSet every = RowSet::fetch(db(), q.sql, q.params);
        QCOMPARE(every.rowCount(), 7);
        const int omar = every.findRow({"OUVRIER"}, {"OMAR"});
        QVERIFY(omar >= 0);
        QCOMPARE(cents(every.value(omar, "NOUNEAU_SOLDE")), QString("-77.00"));
        QCOMPARE(cents(every.value(omar, "ANCIEN_SOLDE")), QString("null"));
    }

    // Any row naming a worker keeps him; any worker row naming a project
    // keeps it (payments and opening balances included).
    void usageChecks() {
        const QList<std::function<void()>> users{
            [&] { fixture::opening(db(), "OMAR", 2, 0); },
            [&] { fixture::payment(db(), 1, at(2024, 1, 1), "OMAR", 2, 1); },
            [&] { fixture::day(db(), 1, at(2024, 1, 1), "OMAR", 2, 1); },
        };
        QVERIFY(!workers::ouvrierUsed(db(), "OMAR"));
        QVERIFY(!projet::projetUsed(db(), 2));
        for (const auto& insert : users) {
            insert();
            QVERIFY(workers::ouvrierUsed(db(), "OMAR"));
            QVERIFY(projet::projetUsed(db(), 2));
            QVERIFY(!workers::ouvrierUsed(db(), "SAID"));
            fixture::clearWork(db());
        }
        // Measured work names the worker; its project is kept by its contract.
        fixture::measured(db(), 1, at(2024, 1, 1), "OMAR", 20, 1);
        QVERIFY(workers::ouvrierUsed(db(), "OMAR"));
    }
};

QTEST_GUILESS_MAIN(TstWorkerBalances)
#include "tst_workerbalances.moc"
