// Another workstation's save holding a stored row this one writes too (the
// balance of an account and day, a purchase's totals) is not a change of the
// row: a delete, a transfer changed or deleted, a purchase line deleted wait
// for it and save; a real change of the row itself is still refused.

#include "data/Data1.h"
#include "data/Record.h"
#include "data/RowSet.h"
#include "data/Schema.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"
#include "treasury/TreasuryQueries.h"

#include <QDateTime>
#include <QTest>
#include <functional>

using namespace dalu;
using F = Record::Failure;

// Sets a write made here against a statement that another connection holds open, and checks how
// the write ends. Each data row names the write, the held statement, the expected Failure and a
// query that must give 1; the metatype declaration lets the Failure pass through QFETCH. init
// rebuilds the same movement, transfer and purchase before each data row, as the writes change or
// delete them. The test slot runs the write inside tdb.whileHeld, then compares the outcome, the
// rows and the stored tables.
Q_DECLARE_METATYPE(dalu::Record::Failure)

class TstHeldRows : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    QSqlDatabase db() { return data1.C1(); }
    const QDateTime day{QDate(2024, 3, 5), QTime(9, 0)};

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        // These rows are made once and stay: init clears only movements, purchases and purchase
        // lines, which refer to them.
        test::fixture::account(db(), "BNA");
        test::fixture::project(db(), 1);
        test::fixture::supplier(db(), "ENACT");
        test::fixture::product(db(), "CIMENT");
    }
    void init() {
        // Lines go before their purchase, so that no line is left pointing to a deleted header.
        for (const char* t : {"ENCAISSEMENT_DECAISSEMENT", "ACHAT_LIG", "ACHAT"})
            exec(db(), QString("DELETE FROM %1").arg(t));
        // A movement and a transfer on 'CAISSE' that day, a purchase with a line.
        exec(db(),
             "INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, CATEGORIE, COMPTE1, MONTANT, DATE_OP) "
             "VALUES (1, 'Encaissement', 'CAISSE', 500, ?)",
             {day});
        treasury::Transfer t;
        t.from = "CAISSE";
        t.to = "BNA";
        t.amount = 200.0;
        t.date = day;
        QString error;
        // The null pointer stands where a change passes the transfer as loaded, so this saves a
        // new one.
        QCOMPARE(treasury::saveTransfer(db(), "u", t, nullptr, &error), F::None);
        // The movement above took number 1. The data rows name transfer 2 in their SQL, so another
        // number here would make them meaningless.
        QCOMPARE(t.num.toInt(), 2);
        exec(db(),
             "INSERT INTO ACHAT (NUM_ACHAT, OPERATION, FOURNISSEUR, NUM_PROJET, DATE_ACHAT, "
             "REMISE, TAXE_TVA, HT, TVA, MODE_REGLEMENT) VALUES (1, 'Achat', 'ENACT', 1, ?, 0, "
             "0, 0, 0, 'Espèces')",
             {day});
        exec(db(), "INSERT INTO ACHAT_LIG (ID_LIG, NUM_ACHAT, PRODUIT, QTE, PRIX_ACHAT) VALUES "
                   "(1, 1, 'CIMENT', 2, 50)");
    }

    void aHeldStoredRowIsNoChange_data() {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("held");
        QTest::addColumn<F>("failure");
        QTest::addColumn<QString>("check"); // counts 1 once the write is done
        // Number 10 is none of the rows written here, but 15:00 falls on the same day as their
        // 09:00 and on the same account, so only the balance row is shared.
        const QString sameDay =
            "INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, CATEGORIE, COMPTE1, MONTANT, DATE_OP) "
            "VALUES (10, 'Decaissement', 'CAISSE', 40, TIMESTAMP '2024-03-05 15:00')";
        // RDB$DATABASE is Firebird's table of exactly one row, so the count is 1 when the movement
        // is gone and 0 when it is still there.
        QTest::newRow("a movement deleted")
            << "remove movement" << sameDay << F::None
            << "SELECT COUNT(*) FROM RDB$DATABASE WHERE NOT EXISTS "
               "(SELECT 1 FROM ENCAISSEMENT_DECAISSEMENT WHERE NUM = 1)";
        QTest::newRow("a transfer deleted")
            << "delete transfer" << sameDay << F::None
            << "SELECT COUNT(*) FROM RDB$DATABASE WHERE NOT EXISTS "
               "(SELECT 1 FROM ENCAISSEMENT_DECAISSEMENT WHERE NUM_TRANSFERT = 2)";
        // A transfer is stored as two movements. Integer division gives 2 / 2 = 1 when both have
        // the new amount, and 1 / 2 = 0 when only one has.
        QTest::newRow("a transfer changed")
            << "change transfer" << sameDay << F::None
            << "SELECT COUNT(*) / 2 FROM ENCAISSEMENT_DECAISSEMENT WHERE NUM_TRANSFERT = 2 "
               "AND MONTANT = 350";
        // Both writes touch the same header row and both must last: the total falls to 0 with its
        // only line, and the remark stays.
        QTest::newRow("a purchase line deleted, the header's remark being saved elsewhere")
            << "remove line"
            << "UPDATE ACHAT SET OBSERVATION = 'LIVRÉ' WHERE NUM_ACHAT = 1" << F::None
            << "SELECT COUNT(*) FROM ACHAT WHERE TOTAL = 0 AND OBSERVATION = 'LIVRÉ'";
        // Here the held statement changes the very rows being saved. The amount must stay at 250,
        // not become the 350 of the refused save.
        QTest::newRow("the transfer itself changed elsewhere: refused")
            << "change transfer"
            << "UPDATE ENCAISSEMENT_DECAISSEMENT SET MONTANT = 250 WHERE NUM_TRANSFERT = 2"
            << F::Modified
            << "SELECT COUNT(*) / 2 FROM ENCAISSEMENT_DECAISSEMENT WHERE NUM_TRANSFERT = 2 "
               "AND MONTANT = 250";
    }
    void aHeldStoredRowIsNoChange() {
        QFETCH(QString, write);
        QFETCH(QString, held);
        QFETCH(F, failure);
        QFETCH(QString, check);
        QString error;
        // No data row expects Refused, so the comparison below fails if the write is never run.
        F f = F::Refused;
        QVERIFY(tdb.whileHeld(held, [&] {
            f = [&] {
                F why = F::None;
                if (write == "remove movement") {
                    Record::remove(db(), "ENCAISSEMENT_DECAISSEMENT", {1}, &error, &why);
                    // The reason is returned, not the result of remove; it starts as None and so
                    // stays None unless remove sets it.
                    return why;
                }
                if (write == "remove line") {
                    Record::remove(db(), "ACHAT_LIG", {1}, &error, &why);
                    return why;
                }
                if (write == "delete transfer") return treasury::deleteTransfer(db(), 2, &error);
                // Loading relies on init having saved transfer 2. The untouched copy goes to
                // saveTransfer with the changed one, so that the stored rows can be compared with
                // what was loaded.
                const treasury::Transfer was = *treasury::loadTransfer(db(), 2);
                treasury::Transfer t = was;
                t.amount = 350.0;
                return treasury::saveTransfer(db(), "u", t, &was, &error);
            }();
        }));
        // Checked with QVERIFY2 so that a wrong outcome prints the error text of the write.
        QVERIFY2(f == failure, qPrintable(error));
        if (failure == F::Modified)
            QCOMPARE(error, QString("Cette ligne a été modifiée par un autre poste."));
        QCOMPARE(scalar(db(), check).toInt(), 1);
        // After refused writes as well as saved ones, each stored table must show no difference,
        // so neither side's share of a balance or total was lost.
        for (const StoredTable& t : schema::storedTables())
            QCOMPARE(scalar(db(), schema::storedDifferences(t)).toInt(), 0);
    }
};

QTEST_MAIN(TstHeldRows)
#include "tst_heldrows.moc"
