// Saves and deletes with two workstations on the real server: an update
// writes only over what was read, a deleted row is never "saved", values that
// do not fit their column are refused, and the foreign keys keep a delete and
// an insert under it from both succeeding, whichever comes first.

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/Record.h"
#include "data/RowSet.h"
#include "testlib/TestDatabase.h"

#include <QSignalSpy>
#include <QtTest>
#include <limits>

using namespace dalu;
using F = Record::Failure;

class TestSafeSaves : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // Declared after tdb, so it is destroyed before it: members go in reverse order.
    Data1 data1{nullptr, QStringLiteral("C1_safesaves")};
    QSqlDatabase db() { return data1.C1(); }
    // Reads through A's connection, so a change made by B shows here only once it is committed.
    QVariant stored(const QString& sql, const QVariantList& p = {}) { return scalar(db(), sql, p); }

    // QVERIFY cannot be used in a function that returns a value, hence qFatal: a missing project
    // ends the whole run, not just one test.
    Record loadProjet(int num) {
        auto r = Record::load(db(), "PROJET", {num});
        if (!r) qFatal("no project %d", num);
        return *r;
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        exec(db(), "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (1, 'SONATRO')");
        // Project 1 serves the edits and most contracts, project 2 gets a contract and must
        // survive its delete, and project 3 stays without children so that it can be deleted.
        for (int p : {1, 2, 3})
            exec(db(),
                 "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET, LIEU) VALUES (?, 1, ?, "
                 "'ORAN')",
                 {p, QString("PROJET %1").arg(p)});
    }

    // A reads, B saves the same row, A saves: A's write is refused, B's
    // change stays; after a reload A saves over what is stored now.
    void lostUpdateRefused() {
        // The load must come before B's update: the Record then remembers 'PROJET 1' as the value
        // read, while the table holds 'PAR B' by the time A posts.
        Record a = loadProjet(1);
        tdb.otherExec("UPDATE PROJET SET PROJET = 'PAR B' WHERE NUM_PROJET = 1");
        a.setValue("PROJET", "PAR A");
        QString error;
        QVERIFY(!a.post(db(), "ali", &error));
        QCOMPARE(a.failure(), F::Modified);
        QCOMPARE(error, QString("Cette ligne a été modifiée par un autre poste."));
        QCOMPARE(stored("SELECT PROJET FROM PROJET WHERE NUM_PROJET = 1").toString(),
                 QString("PAR B"));

        // A change of another column by B is no conflict: nothing of B's is lost.
        QVERIFY(a.reload(db()));
        // The reload drops A's refused 'PAR A' as well as the old value, which is why the edit is
        // set again below.
        QCOMPARE(a.value("PROJET").toString(), QString("PAR B"));
        // Done after A's reload, so A's Record still holds 'ORAN' for LIEU when it posts.
        tdb.otherExec("UPDATE PROJET SET LIEU = 'ALGER' WHERE NUM_PROJET = 1");
        a.setValue("PROJET", "PAR A");
        QVERIFY2(a.post(db(), "ali", &error), qPrintable(error));
        const RowSet row = RowSet::fetch(
            db(), "SELECT PROJET, LIEU, MODIFIER_PAR FROM PROJET WHERE NUM_PROJET = 1");
        QCOMPARE(row.value(0, "PROJET").toString(), QString("PAR A"));
        // If post wrote back every column it had read, this would be 'ORAN' again and B's change
        // would be lost.
        QCOMPARE(row.value(0, "LIEU").toString(), QString("ALGER"));
        // The test never sets this column: post fills it from the user name it is given.
        QCOMPARE(row.value(0, "MODIFIER_PAR").toString(), QString("ali"));
    }

    void editOfDeletedRowRefused() {
        exec(db(), "INSERT INTO TRAVAUX (TRAVAUX, PRIX_MAIN_D_OEUVRE) VALUES ('ENDUIT', 10)");
        auto a = Record::load(db(), "TRAVAUX", {"ENDUIT"});
        QVERIFY(a);
        tdb.otherExec("DELETE FROM TRAVAUX WHERE TRAVAUX = 'ENDUIT'");
        a->setValue("PRIX_MAIN_D_OEUVRE", 12.5);
        QString error;
        QVERIFY(!a->post(db(), "ali", &error));
        QCOMPARE(a->failure(), F::Deleted);
        QCOMPARE(error, QString("Cette ligne a été supprimée par un autre poste."));
        // Shows that the refused post did not bring the row back by inserting it again.
        QCOMPARE(stored("SELECT COUNT(*) FROM TRAVAUX WHERE TRAVAUX = 'ENDUIT'").toInt(), 0);
        // Deleting it again says the same, never "done".
        F why = F::None;
        // In SQL a DELETE that finds no row is no error, so remove has to notice this case itself.
        // There is no Record to ask here, so the reason comes back through why.
        QVERIFY(!Record::remove(db(), "TRAVAUX", {"ENDUIT"}, &error, &why));
        QCOMPARE(why, F::Deleted);
    }

    void duplicateKeyReported() {
        Record r = Record::append("TRAVAUX");
        r.setValue("TRAVAUX", "BETON");
        QVERIFY(r.post(db(), "ali"));
        // A second new Record, not an edit of the first: both posts are inserts with the same key.
        Record again = Record::append("TRAVAUX");
        again.setValue("TRAVAUX", "BETON");
        QString error;
        QVERIFY(!again.post(db(), "ali", &error));
        QCOMPARE(again.failure(), F::Duplicate);
    }

    void valuesThatDoNotFitAreRefused_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("says");
        // The integer columns hold 32 bits, from -2147483648 to 2147483647.
        QTest::newRow("integer too large")
            << "PROJET_CONTRAT"
            << "NUM_CONTRAT" << QVariant(qlonglong(99999999999)) << "limites d'un nombre entier";
        // The same number as text: it must be converted before its range can be checked, and gives
        // the same message.
        QTest::newRow("integer text too large")
            << "PROJET_CONTRAT"
            << "NUM_CONTRAT" << QVariant("99999999999") << "limites d'un nombre entier";
        // One below the smallest value, so a limit that is off by one would show.
        QTest::newRow("integer below range")
            << "PROJET_CONTRAT"
            << "NUM_CONTRAT" << QVariant(qlonglong(-2147483649LL)) << "limites d'un nombre entier";
        QTest::newRow("not a number") << "PROJET_CONTRAT"
                                      << "TAXE_TVA" << QVariant("abc") << "pas un nombre valide";
        QTest::newRow("nan") << "PROJET_CONTRAT"
                             << "TAXE_TVA" << QVariant(std::numeric_limits<double>::quiet_NaN())
                             << "pas un nombre valide";
        QTest::newRow("infinite") << "PROJET_CONTRAT"
                                  << "RETENUE" << QVariant(std::numeric_limits<double>::infinity())
                                  << "pas un nombre valide";
        // All digits, yet about 1e400, while a double ends near 1.8e308: it has no finite value to
        // store.
        QTest::newRow("400 digits")
            << "PROJET_CONTRAT"
            << "RETENUE" << QVariant(QString(400, '9')) << "pas un nombre valide";
        // One character more than the column takes; the message gives both the limit and the
        // length found.
        QTest::newRow("text too long")
            << "PROJET_CONTRAT"
            << "LOT" << QVariant(QString(256, 'X')) << "dépasse 255 caractères (256)";
        // QDate accepts these arguments but holds an invalid date, which must be refused and not
        // saved as an empty one.
        QTest::newRow("impossible date")
            << "PROJET_CONTRAT"
            << "DEBUT_CONTRAT" << QVariant(QDate(2026, 2, 31)) << "pas une date valide";
    }
    void valuesThatDoNotFitAreRefused() {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QString, says);
        // Compared with the count after the post, so rows left by other tests do not matter.
        const int before = stored("SELECT COUNT(*) FROM PROJET_CONTRAT").toInt();
        Record r = Record::append(table);
        r.setValue("NUM_PROJET", 1);
        r.setValue("NUM_CONTRAT", 7);
        // Set last on purpose: in the NUM_CONTRAT rows it replaces the valid 7 given just above.
        r.setValue(column, value);
        QString error;
        QVERIFY(!r.post(db(), "ali", &error));
        QCOMPARE(r.failure(), F::Invalid);
        QCOMPARE(r.failedColumn(), column);
        QVERIFY2(error.contains(says), qPrintable(error));
        QCOMPARE(stored("SELECT COUNT(*) FROM PROJET_CONTRAT").toInt(), before);
    }

    void valuesAtTheLimitsAreKept() {
        Record r = Record::append("PROJET_CONTRAT");
        r.setValue("NUM_PROJET", 1);
        r.setValue("NUM_CONTRAT", "2147483647");
        // É takes two bytes in UTF-8, so a limit counted in bytes would refuse this text.
        r.setValue("LOT", QString(255, QChar(0x00C9))); // 255 characters, 510 bytes
        r.setValue("TAXE_TVA", "19.5");
        QString error;
        QVERIFY2(r.post(db(), "ali", &error), qPrintable(error));
        const RowSet row = RowSet::fetch(db(), "SELECT LOT, TAXE_TVA FROM PROJET_CONTRAT WHERE "
                                               "NUM_PROJET = 1 AND NUM_CONTRAT = 2147483647");
        QCOMPARE(row.value(0, "LOT").toString(), QString(255, QChar(0x00C9)));
        QCOMPARE(row.value(0, "TAXE_TVA").toDouble(), 19.5);
        exec(db(), "DELETE FROM PROJET_CONTRAT WHERE NUM_CONTRAT = 2147483647");
    }

    // The delete of a project and the insert of a contract under it, in both
    // orders: never both, never an orphan.
    void deleteRaceLeavesNoOrphan() {
        // B first: B's contract and payment are in; A's delete is refused.
        tdb.otherExec("INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT) VALUES (2, 1)");
        // The payment names contract (2, 1), so the contract has to be inserted first.
        tdb.otherExec("INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, "
                      "DATE_PAIEMENT, MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT) "
                      "VALUES (2, 1, 1, CURRENT_DATE, 'Cheque', 'CAISSE', 0, 1000)");
        QString error;
        F why = F::None;
        QVERIFY(!Record::remove(db(), "PROJET", {2}, &error, &why));
        QCOMPARE(why, F::Referenced);
        QCOMPARE(stored("SELECT COUNT(*) FROM PROJET WHERE NUM_PROJET = 2").toInt(), 1);

        // A first: the project is gone; B's contract under it is refused.
        QVERIFY2(Record::remove(db(), "PROJET", {3}, &error, &why), qPrintable(error));
        try {
            // otherExec throws when the server refuses, so QFAIL is reached only if the insert
            // went through.
            tdb.otherExec("INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT) VALUES (3, 1)");
            QFAIL("a contract was added to a deleted project");
        } catch (const DbError& e) {
            QVERIFY(e.isForeignKeyViolation());
            // This insert did not go through Record, so the error is classified by hand. A broken
            // foreign key has two sides: Referenced for the delete above, ParentGone for an insert
            // under a missing row.
            QCOMPARE(Record::classify(e.code(), e.text()), F::ParentGone);
        }
        // Looks at every contract in the table, not only those of project 3.
        QCOMPARE(stored("SELECT COUNT(*) FROM PROJET_CONTRAT C WHERE NOT EXISTS "
                        "(SELECT 1 FROM PROJET P WHERE P.NUM_PROJET = C.NUM_PROJET)")
                     .toInt(),
                 0);
    }

    // A works item priced in a block is never renamed: its rows would name nothing.
    void referencedNameIsNotRenamed() {
        exec(db(), "INSERT INTO TRAVAUX (TRAVAUX) VALUES ('FOUILLE')");
        // Contract (2, 1) is the one deleteRaceLeavesNoOrphan leaves in place, so this test has to
        // run after it.
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC) VALUES (2, 1, "
                   "'BLOC A')");
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, "
                   "TRAVAUX, NUM_P_C_B_T) "
                   "VALUES (2, 1, 'BLOC A', 'FOUILLE', 1)");
        auto r = Record::load(db(), "TRAVAUX", {"FOUILLE"});
        QVERIFY(r);
        // TRAVAUX is the key the row was loaded by, so this edit is a change of key.
        r->setValue("TRAVAUX", "FOUILLES");
        QString error;
        QVERIFY(!r->post(db(), "ali", &error));
        QCOMPARE(r->failure(), F::Referenced);
        // The line still has its old name: the rename neither reached it nor removed it.
        QCOMPARE(
            stored("SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE TRAVAUX = 'FOUILLE'")
                .toInt(),
            1);
    }

    // The shared accounts list follows a client payment, not only the
    // accounts table; a burst of changes is read once.
    void balancesFollowEverySource() {
        exec(db(), "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT) VALUES (1, 5)");
        data1.openCOMPTES();
        QVERIFY(test::primeEvent(tdb, data1.events(), "EV_PROJET_CONTRAT_PAIEMENT"));
        // Finds the row again on each call, because a new read of the list may move it; -1 means
        // that CAISSE is not in the list.
        auto caisse = [&] {
            const int r = data1.COMPTES().findRow({"COMPTE1"}, {"CAISSE"});
            return r < 0 ? -1.0 : data1.COMPTES().value(r, "SOLDE").toDouble();
        };
        // Not assumed to be zero: deleteRaceLeavesNoOrphan has already put a payment of 1000 on
        // CAISSE.
        const double before = caisse();
        const QString pay =
            "INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, "
            "DATE_PAIEMENT, MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT) "
            "VALUES (1, 5, ?, CURRENT_DATE, 'Cheque', 'CAISSE', 0, 250)";
        tdb.otherExec(pay, {1});
        QVERIFY(test::waitUntil([&] { return caisse() == before + 250; }));

        // Created only once the first payment has shown up, so that the count starts with the
        // burst.
        QSignalSpy reads(&data1, &Data1::comptesChanged);
        for (int n = 2; n <= 11; ++n)
            tdb.otherExec(pay, {n});
        // Payments 2 to 11 are ten more, and with the first one that makes 11 x 250 = 2750 over
        // the starting balance.
        QVERIFY(test::waitUntil([&] { return caisse() == before + 11 * 250; }));
        // The condition is never true, so this waits out its full time and lets any late read
        // reach the spy.
        test::waitUntil([] { return false; }, 200);
        // Two are allowed for ten payments, since a read may start while the burst is still coming
        // in.
        QVERIFY2(reads.size() <= 2, qPrintable(QString::number(reads.size())));
        data1.closeCOMPTES();
    }
};

// Gives a QCoreApplication without a GUI. The moc file is included below because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSafeSaves)
#include "tst_safesaves.moc"
