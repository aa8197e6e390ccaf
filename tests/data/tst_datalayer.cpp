// RowSet reading, Record posting, MAX + 1 numbering and change events on the
// real server.

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/Numbering.h"
#include "data/Record.h"
#include "data/RowSet.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"

#include <QtTest>
#include <atomic>
#include <thread>

using namespace dalu;

// Runs the data classes over one Data1 connection to a test database, while tdb.otherExec or a
// second thread plays another workstation. initTestCase connects first; Qt Test then calls the
// slots in the order they are declared. No slot cleans up after itself, so rows, table rules and
// the connection carry over, and a slot that needs an empty table must clear it or rely on the
// earlier ones. Expected values are mostly read back by SQL, so they show what was stored rather
// than what a Record holds in memory.
class TestDataLayer : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1{nullptr, QStringLiteral("C1_datalayer")};
    // Asked of Data1 at each call rather than kept, so that statements after the second connectC1
    // in listenersSurviveAReconnection use the connection Data1 then holds.
    QSqlDatabase db() { return data1.C1(); }
    int count(const QString& sql, const QVariantList& p = {}) { return scalar(db(), sql, p).toInt(); }

private slots:
    void initTestCase() {
        QString error;
        // When this fails, Qt Test skips all the other slots, which could do nothing without a
        // connection.
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
    }

    void rowSetReadsTypesAndComputedColumns() {
        test::fixture::project(db(), 1);
        // The accented text is bound as a parameter, so reading it back equal also checks the
        // character set in both directions.
        exec(db(), "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, DEBUT_CONTRAT, TAXE_TVA, "
                   "OBSERVATION) VALUES (1, 1, '2025-03-01', 9, ?)", {QString("Lot ÉTÉ")});
        RowSet rs = RowSet::fetch(db(), "SELECT NUM_CONTRAT, DEBUT_CONTRAT, TAXE_TVA, OBSERVATION, "
                                        "RETENUE FROM PROJET_CONTRAT WHERE NUM_PROJET = ?", {1});
        QCOMPARE(rs.rowCount(), 1);
        QCOMPARE(rs.value(0, "NUM_CONTRAT").toInt(), 1);
        QCOMPARE(rs.value(0, "DEBUT_CONTRAT").toDate(), QDate(2025, 3, 1));
        QCOMPARE(rs.value(0, "TAXE_TVA").toDouble(), 9.0);
        QCOMPARE(rs.value(0, "OBSERVATION").toString(), QString("Lot ÉTÉ"));
        // RETENUE is left out of the INSERT above: it must come back null, not as 0.
        QVERIFY(rs.value(0, "RETENUE").isNull());
        // The function gets the set and a row index and may read the fetched columns by name: 9 *
        // 2 = 18 here.
        rs.addColumn("DOUBLE_TVA", [](const RowSet& r, int row) {
            return r.value(row, "TAXE_TVA").toDouble() * 2;
        });
        QCOMPARE(rs.value(0, "DOUBLE_TVA").toDouble(), 18.0);
        // Read once more after addColumn, to show that the extra column leaves the fetched ones in
        // place.
        QCOMPARE(rs.value(0, "OBSERVATION").toString(), QString("Lot ÉTÉ"));
        QCOMPARE(rs.findRow({"NUM_CONTRAT"}, {1}), 0);
        // findRow gives a row index, so 0 is a match on the first row and only -1 means none.
        QCOMPARE(rs.findRow({"NUM_CONTRAT"}, {2}), -1);
        QVERIFY_THROWS_EXCEPTION(DbError, RowSet::fetch(db(), "SELECT NOPE FROM PROJET"));
    }

    void numbering_data() {
        QTest::addColumn<QList<int>>("existing");
        QTest::addColumn<int>("next");
        QTest::newRow("empty") << QList<int>{} << 1;
        // The next number is the highest plus one, 7 + 1 = 8; the free numbers 3 to 6 are not
        // filled.
        QTest::newRow("gap") << QList<int>{1, 2, 7} << 8;
    }
    void numbering() {
        QFETCH(QList<int>, existing);
        QFETCH(int, next);
        // The slot runs once per data row, so the numbers of the row before must go first.
        exec(db(), "DELETE FROM OUVRIER_VERSEMENT");
        for (int n : existing)
            exec(db(), "INSERT INTO OUVRIER_VERSEMENT (NUM_VERSEMENT) VALUES (?)", {n});
        QCOMPARE(nextNumber(db(), "OUVRIER_VERSEMENT", "NUM_VERSEMENT"), next);
        if (!existing.isEmpty()) {
            // The highest number deleted is given again.
            exec(db(), "DELETE FROM OUVRIER_VERSEMENT WHERE NUM_VERSEMENT = ?", {next - 1});
            // With 1, 2, 7 the 7 is deleted, leaving 2 as the highest, and 3 is expected. This
            // reads the last but one entry, so a data row must be empty or hold at least two
            // numbers in ascending order.
            QCOMPARE(nextNumber(db(), "OUVRIER_VERSEMENT", "NUM_VERSEMENT"), existing.at(existing.size() - 2) + 1);
        }
    }

    void scopedNumbersStartAtOnePerScope() {
        test::fixture::project(db(), 2);
        exec(db(), "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT) VALUES (2, 1)");
        exec(db(), "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT) VALUES (2, 2)");
        QCOMPARE(nextNumber(db(), "PROJET_CONTRAT", "NUM_CONTRAT", {{"NUM_PROJET", 2}}), 3);
        // Project 3 has no contract, and the two of project 2 must not count for it.
        QCOMPARE(nextNumber(db(), "PROJET_CONTRAT", "NUM_CONTRAT", {{"NUM_PROJET", 3}}), 1);
        exec(db(), "INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, "
                   "DATE_PAIEMENT, MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT) "
                   "VALUES (2, 1, 1, CURRENT_DATE, 'Cheque', 'CAISSE', 0, 1)");
        // The only payment belongs to contract 1 of the same project. Both columns must filter: on
        // NUM_PROJET alone the answer would be 2 instead of 1.
        const Scope other{{"NUM_PROJET", 2}, {"NUM_CONTRAT", 2}};
        QCOMPARE(nextNumber(db(), "PROJET_CONTRAT_PAIEMENT", "NUM_PAIEMENT", other), 1);
        // A table name cannot be bound as an SQL parameter, so one that is not a plain name must
        // be refused with an exception.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 nextNumber(db(), "PROJET; DROP TABLE X", "NUM_PROJET"));
    }

    void recordInsertStampsAndEditsOnlyChangedColumns() {
        Record r = Record::append("TRAVAUX");
        r.setValue("TRAVAUX", "BETON ARME");
        r.setValue("PRIX_MAIN_D_OEUVRE", 1200.5);
        QString error;
        QVERIFY2(r.post(db(), "karim", &error), qPrintable(error));
        RowSet rs = RowSet::fetch(db(), "SELECT * FROM TRAVAUX WHERE TRAVAUX = 'BETON ARME'");
        QCOMPARE(rs.value(0, "CREE_PAR").toString(), QString("karim"));
        QCOMPARE(rs.value(0, "MODIFIER_PAR").toString(), QString("karim"));

        // Another workstation changes the remark while this one edits the price.
        Record e = Record::edit("TRAVAUX", rs, 0);
        // Committed after e was built from rs, so e still carries the old remark when it posts.
        tdb.otherExec("UPDATE TRAVAUX SET OBSERVATION = 'autre poste' WHERE TRAVAUX = 'BETON ARME'");
        e.setValue("PRIX_MAIN_D_OEUVRE", 1300.0);
        QVERIFY2(e.post(db(), "samia", &error), qPrintable(error));
        rs = RowSet::fetch(db(), "SELECT * FROM TRAVAUX WHERE TRAVAUX = 'BETON ARME'");
        QCOMPARE(rs.value(0, "PRIX_MAIN_D_OEUVRE").toDouble(), 1300.0);
        // Fails if post writes back every column, since the old remark held by e would then
        // replace this one.
        QCOMPARE(rs.value(0, "OBSERVATION").toString(), QString("autre poste"));
        QCOMPARE(rs.value(0, "CREE_PAR").toString(), QString("karim"));
        QCOMPARE(rs.value(0, "MODIFIER_PAR").toString(), QString("samia"));

        // The key itself can change (a renamed item).
        Record k = Record::edit("TRAVAUX", rs, 0);
        // The row has to be found by its old key, BETON ARME, while the new one is written.
        k.setValue("TRAVAUX", "BETON");
        QVERIFY(k.post(db(), "samia", &error));
        QCOMPARE(count("SELECT COUNT(*) FROM TRAVAUX WHERE TRAVAUX = 'BETON'"), 1);
        QVERIFY(Record::remove(db(), "TRAVAUX", {"BETON"}));
        // Zero rows also proves that the rename moved the row: a copy would have left BETON ARME
        // behind.
        QCOMPARE(count("SELECT COUNT(*) FROM TRAVAUX"), 0);
    }

    void recordRefusalsLoseNothingStored() {
        QString error;
        Record missing = Record::append("PROJET_CONTRAT_PAIEMENT");
        missing.setValue("NUM_PROJET", 7);
        missing.setValue("NUM_CONTRAT", 1);
        missing.setValue("NUM_PAIEMENT", 1);
        missing.setValue("MODE_REGLEMENT", "");
        QVERIFY(!missing.post(db(), "u", &error));
        // Two columns are unfit at once, DATE_PAIEMENT never set and MODE_REGLEMENT empty. Either
        // name will do, so the order in which they are checked stays free.
        QVERIFY(error.contains("DATE_PAIEMENT") || error.contains("MODE_REGLEMENT"));

        Record a = Record::append("OUVRIER");
        a.setValue("OUVRIER", "ALI");
        a.setValue("ADRESSE", "Alger");
        QVERIFY(a.post(db(), "u", &error));
        Record dup = Record::append("OUVRIER");
        dup.setValue("OUVRIER", "ALI");
        dup.setValue("ADRESSE", "Oran");
        QVERIFY(!dup.post(db(), "u", &error));
        QCOMPARE(dup.failure(), Record::Failure::Duplicate);
        QVERIFY(!error.isEmpty());
        // The first address must remain: a refused insert may not turn into an update of the row
        // that has the key.
        QCOMPARE(scalar(db(), "SELECT ADRESSE FROM OUVRIER WHERE OUVRIER = 'ALI'").toString(),
                 QString("Alger"));
    }

    void tableRulesRunBeforeEveryPost() {
        // The rule is registered for the table, not for one record, and is not taken off here, so
        // it also applies to later posts to this table in the same run.
        Record::addTableRule("OUVRIER_JOURNEE", [](Record& r) {
            r.setValue("TOTAL", r.value("PRIX").toDouble() * r.value("QTE").toDouble() +
                                    r.value("EXTRA").toDouble());
        });
        Record r = Record::append("OUVRIER_JOURNEE");
        r.setValue("NUM_OPERATION", 1);
        r.setValue("PRIX", 2500.0);
        r.setValue("QTE", 3.0);
        r.setValue("EXTRA", 100.0);
        QVERIFY(r.post(db(), "u"));
        // 2500 * 3 + 100 = 7600. The slot never sets TOTAL itself, so the stored value shows that
        // the rule ran before the row was written.
        QCOMPARE(scalar(db(), "SELECT TOTAL FROM OUVRIER_JOURNEE WHERE NUM_OPERATION = 1").toDouble(), 7600.0);
    }

    void numberTakenMeanwhileIsTakenAgain() {
        // Another workstation has saved number 1 but not committed yet when
        // this one reads MAX + 1; its commit lands while this insert runs.
        for (const char* t : {"PROJET_CONTRAT_PAIEMENT", "PROJET_CONTRAT", "PROJET", "ENTREPRISE"})
            exec(db(), QString("DELETE FROM %1").arg(t));
        std::atomic<bool> inserted{false};
        std::thread other([&] {
            {
                // Qt allows a connection to be used only in the thread that created it, so this
                // one is opened, used and closed here.
                QSqlDatabase o = tdb.settings().connection("racer");
                QVERIFY(o.open());
                QVERIFY(o.transaction());
                exec(o, "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (1, 'COSIDER')");
                // Set between the insert and the commit: the main thread then posts while number 1
                // is taken but not yet visible to it.
                inserted = true;
                QThread::msleep(400);
                QVERIFY(o.commit());
                o.close();
            }
            // Comes after the inner block because o must be destroyed before its connection is
            // removed; Qt warns of a connection still in use otherwise.
            QSqlDatabase::removeDatabase("racer");
        });
        while (!inserted) QThread::msleep(5);
        Record mine = Record::append("ENTREPRISE");
        mine.setValue("ENTREPRISE", "SONATRACH");
        mine.numberOnPost("NUM_ENTREPRISE");
        QString error;
        const bool posted = mine.post(db(), "u", &error);
        // Joined before the result is checked: a failing QVERIFY2 returns from the slot, and
        // destroying a thread not yet joined ends the whole program.
        other.join();
        QVERIFY2(posted, qPrintable(error));
        // The first try gets 1 from the table that looks empty and clashes with COSIDER; the
        // second reads 1 as the highest and takes 2.
        QCOMPARE(mine.value("NUM_ENTREPRISE").toInt(), 2);
        QCOMPARE(count("SELECT COUNT(*) FROM ENTREPRISE"), 2);

        // A key clash on something else than the number is not retried.
        Record same = Record::append("ENTREPRISE");
        // Set by hand, without numberOnPost, so the clash on 2 must be reported and not solved
        // with a 3.
        same.setValue("NUM_ENTREPRISE", 2);
        same.setValue("ENTREPRISE", "DOUBLON");
        QVERIFY(!same.post(db(), "u", &error));
        QCOMPARE(count("SELECT COUNT(*) FROM ENTREPRISE"), 2);
    }

    void eventFromAnotherWorkstationReachesItsListener() {
        QObject screen;
        int calls = 0;
        QVERIFY(test::primeEvent(tdb, data1.events(), "EV_OUVRIER"));
        data1.events().listen("EV_OUVRIER", &screen, [&] { ++calls; });
        tdb.otherExec("INSERT INTO OUVRIER (OUVRIER) VALUES ('BRAHIM')");
        QVERIFY(test::waitUntil([&] { return calls >= 1; }));
        // Tables without an event post nothing.
        const int before = calls;
        tdb.otherExec("INSERT INTO PRODUIT (PRODUIT) VALUES ('SABLE')");
        // A call that must not come cannot be waited for, so this change, which must raise the
        // count by one, marks the end of the wait.
        tdb.otherExec("UPDATE OUVRIER SET ADRESSE = 'Blida' WHERE OUVRIER = 'BRAHIM'");
        QVERIFY(test::waitUntil([&] { return calls == before + 1; }));
    }

    void listenerGoesWithItsScreen() {
        int calls = 0;
        {
            QObject screen;
            data1.events().listen("EV_FOURNISSEUR", &screen, [&] { ++calls; });
            QVERIFY(data1.events().subscribed().contains("EV_FOURNISSEUR"));
        }
        // Destroying the screen at the end of the block removes its listener, and an event with no
        // listener left is no longer subscribed.
        QVERIFY(!data1.events().subscribed().contains("EV_FOURNISSEUR"));
        tdb.otherExec("INSERT INTO FOURNISSEUR (FOURNISSEUR) VALUES ('ENACT')");
        // The witness listens to another event: once its later change is heard, the FOURNISSEUR
        // insert has had its time to call the dead screen's listener.
        QObject witness;
        bool seen = false;
        QVERIFY(test::primeEvent(tdb, data1.events(), "EV_COMPTES"));
        data1.events().listen("EV_COMPTES", &witness, [&] { seen = true; });
        tdb.otherExec("UPDATE COMPTES SET TYPE1 = 'X'");
        QVERIFY(test::waitUntil([&] { return seen; }));
        QCOMPARE(calls, 0);
    }

    void listenersSurviveAReconnection() {
        QObject screen;
        int calls = 0;
        data1.events().listen("EV_PROJET", &screen, [&] { ++calls; });
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        QVERIFY(test::primeEvent(tdb, data1.events(), "EV_PROJET"));
        test::fixture::client(db(), 1);
        // Forgets calls made during the reconnection and the priming, so that only the insert
        // below can satisfy the wait.
        calls = 0;
        tdb.otherExec("INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE) VALUES (50, 1)");
        QVERIFY(test::waitUntil([&] { return calls >= 1; }));
    }
};

QTEST_GUILESS_MAIN(TestDataLayer)
#include "tst_datalayer.moc"
