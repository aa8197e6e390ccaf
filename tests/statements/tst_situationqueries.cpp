// The statement lists on the real database: the amounts the server computes
// (own, previous, cumulative; tax, retention, penalty, net), the line
// quantities and amounts, the journal across contracts, and the lines that
// "Actualiser" adds from the measured work of the period.

#include "data/Data1.h"
#include "data/RowSet.h"
#include "statements/SituationQueries.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"

#include <QTest>

using namespace dalu;
namespace sit = dalu::situation;

// Seeds one project with two contracts and compares what the situation queries return with amounts
// worked out by hand. The slots run in the order they are declared and share one database, so each
// sees the rows that earlier slots left. The journal's row count holds only until the "Actualiser"
// test adds a second statement to contract 2, and newStatementPeriod reads the dates of that very
// statement. The rate test puts its change back, since contractList counts on 9 %.
class TstSituationQueries : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // Declared after tdb, so it is destroyed first and the connection object goes before the
    // database object it was opened from.
    Data1 data1;

    QSqlDatabase db() { return data1.C1(); }

    // Adds a statement to project 1. Without dates DU and AU stay NULL, and AUTRES_RETENUE is 0,
    // so the penalty is the one deduction besides the contract's retention.
    void situation(int contrat, int n, double penalite = 0, const QVariant& du = {},
                   const QVariant& au = {}) {
        // An empty QVariant carries no type; it is swapped for a null of type QDate so that the
        // parameter is bound as a date.
        exec(db(),
             "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION, DU, AU,"
             " PENALITE, AUTRES_RETENUE) VALUES (1, ?, ?, ?, ?, ?, 0)",
             {contrat, n, du.isNull() ? QVariant(QMetaType(QMetaType::QDate)) : du,
              au.isNull() ? QVariant(QMetaType(QMetaType::QDate)) : au, penalite});
    }
    // A line has no price of its own: its amount comes from the works row of the same contract,
    // block and works, so travaux must be one that initTestCase priced.
    void line(int contrat, int n, const QString& travaux, const QVariant& qte) {
        exec(db(),
             "INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, N_SITUATION,"
             " BLOC, TRAVAUX, QTE) VALUES (1, ?, ?, 'BLOC A', ?, ?)",
             {contrat, n, travaux, qte});
    }
    // pcbt is the NUM_P_C_B_T of a works row, which initTestCase sets to contract * 10 + 1 for
    // BETON and + 2 for FER: 21 is BETON of contract 2.
    void measured(int op, int pcbt, const QDateTime& when, double qte) {
        exec(db(),
             "INSERT INTO OUVRIER_MITRAGE (NUM_OPERATION, DATE_OP, QTE, NUM_P_C_B_T)"
             " VALUES (?, ?, ?, ?)",
             {op, when, qte, pcbt});
    }
    // A statement absent from the list gives the text "missing" and not a null, so a test that
    // expects an empty amount fails on an absent row instead of passing.
    static QVariant at(const RowSet& rs, int n, const QString& col) {
        const int row = rs.findRow({"N_SITUATION"}, {n});
        return row < 0 ? QVariant("missing") : rs.value(row, col);
    }

private slots:
    // Runs once before the other slots; if the connection fails here, Qt Test runs none of them.
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        // Project 1, contract 1 (TVA 9 %, retention 5 %) and contract 2 (TVA 19 %, no
        // retention); block A with BETON at 100 (contract quantity 50) and FER at 10.
        exec(db(), "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (1, 'SONATRACH')");
        exec(db(),
             "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (1, 1, 'ECOLE')");
        exec(db(),
             "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION, TAXE_TVA, RETENUE)"
             " VALUES (1, 1, 'GROS OEUVRE', 9, 5)");
        exec(db(), "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, TAXE_TVA, RETENUE)"
                   " VALUES (1, 2, 19, 0)");
        // ENDUIT is in no contract yet; the "Actualiser" test adds it to contract 2 later.
        for (const char* t : {"BETON", "FER", "ENDUIT"}) test::fixture::works(db(), t);
        // Both contracts get the same block and works, so each is worth 50 x 100 + 200 x 10 = 7
        // 000 before tax.
        for (int c : {1, 2}) {
            exec(db(),
                 "INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC, TYPE1)"
                 " VALUES (1, ?, 'BLOC A', 'R+2')",
                 {c});
            exec(db(),
                 "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX,"
                 " QTE, PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES (1, ?, 'BLOC A', 'BETON', 50, 100, "
                 "?)",
                 {c, c * 10 + 1});
            exec(
                db(),
                "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX,"
                " QTE, PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES (1, ?, 'BLOC A', 'FER', 200, 10, ?)",
                {c, c * 10 + 2});
        }
        // Contract 1: statements 1..3 bill 10, 5 and 4 of BETON; statement 4 bills
        // 1 000 with a penalty of 20; statement 5 has no line.
        situation(1, 1);
        situation(1, 2);
        situation(1, 3);
        situation(1, 4, 20);
        situation(1, 5);
        line(1, 1, "BETON", 10);
        line(1, 2, "BETON", 5);
        line(1, 3, "BETON", 4);
        // 9 x 100 of BETON and 10 x 10 of FER make the 1 000 of statement 4.
        line(1, 4, "BETON", 9);
        line(1, 4, "FER", 10);
        // Contract 2: one statement of 2 x 100.
        situation(2, 1);
        line(2, 1, "BETON", 2);
    }

    // Statement 3 bills 4 of BETON after 10 and 5: 15 before it and 19 with it, each multiplied by
    // the price of 100. Montant_MARCHE uses the contract quantity, 50 x 100.
    void lineQuantitiesAndAmounts() {
        const RowSet rs = sit::lignes(db(), 1, 1, 3);
        QCOMPARE(rs.rowCount(), 1);
        QCOMPARE(rs.value(0, "TYPE1").toString(), QString("R+2"));
        QCOMPARE(rs.value(0, "QTE_PRECEDENT").toDouble(), 15.0);
        QCOMPARE(rs.value(0, "QTE_CUMULE").toDouble(), 19.0);
        QCOMPARE(rs.value(0, "Montant_ACTUELLE").toDouble(), 400.0);
        QCOMPARE(rs.value(0, "Montant_PRECEDENT").toDouble(), 1500.0);
        QCOMPARE(rs.value(0, "Montant_CUMULE").toDouble(), 1900.0);
        QCOMPARE(rs.value(0, "Montant_MARCHE").toDouble(), 5000.0);

        // First statement: no previous quantity (empty), its amount counts as 0.
        const RowSet first = sit::lignes(db(), 1, 1, 1);
        QVERIFY(first.value(0, "QTE_PRECEDENT").isNull());
        QCOMPARE(first.value(0, "Montant_PRECEDENT").toDouble(), 0.0);
        QCOMPARE(first.value(0, "QTE_CUMULE").toDouble(), 10.0);
        // Lines come by BLOC, TRAVAUX.
        const RowSet four = sit::lignes(db(), 1, 1, 4);
        QCOMPARE(four.rowCount(), 2);
        QCOMPARE(four.value(0, "TRAVAUX").toString(), QString("BETON"));
        QCOMPARE(four.value(1, "TRAVAUX").toString(), QString("FER"));
        // FER is billed for the first time in statement 4, so its previous quantity is empty
        // although three statements come before.
        QCOMPARE(four.value(1, "QTE_PRECEDENT").isNull(), true);
    }

    void statementAmounts_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("column");
        QTest::addColumn<double>("expected");
        // Statement 3: own 400, previous 1 500, cumulative 1 900 at TVA 9 %.
        QTest::newRow("3 HT") << 3 << "MONTANT_HT" << 400.0;
        QTest::newRow("3 P_HT") << 3 << "P_MONTANT_HT" << 1500.0;
        QTest::newRow("3 C_HT") << 3 << "C_MONTANT_HT" << 1900.0;
        // 9 % of the previous 1 500; the next row is 1 900 x 1.09.
        QTest::newRow("3 P_TVA") << 3 << "P_MONTANT_TVA" << 135.0;
        QTest::newRow("3 C_TTC") << 3 << "C_MONTANT_TTC" << 2071.0;
        // Statement 4: HT 1 000, penalty 20.
        QTest::newRow("4 HT") << 4 << "MONTANT_HT" << 1000.0;
        QTest::newRow("4 TVA") << 4 << "MONTANT_TVA" << 90.0;
        QTest::newRow("4 TTC") << 4 << "MONTANT_TTC" << 1090.0;
        // The 5 % retention is taken on the amount with tax: 1 090 x 0.05 = 54.5. The net is then
        // 1 090 - 54.5 - 20 = 1 015.5.
        QTest::newRow("4 retention") << 4 << "RETENUE_GARANTIE" << 54.5;
        QTest::newRow("4 net") << 4 << "NET_A_PAYER" << 1015.5;
        QTest::newRow("4 P_HT") << 4 << "P_MONTANT_HT" << 1900.0;
        QTest::newRow("4 C_HT") << 4 << "C_MONTANT_HT" << 2900.0;
        // Statement 5 has no line: its own amounts are empty (NaN here), the
        // cumulative is what the earlier statements billed.
        QTest::newRow("5 HT") << 5 << "MONTANT_HT" << qQNaN();
        QTest::newRow("5 TVA") << 5 << "MONTANT_TVA" << qQNaN();
        QTest::newRow("5 net") << 5 << "NET_A_PAYER" << qQNaN();
        // 1 000 + 500 + 400 + 1 000 from statements 1 to 4; with nothing of its own, statement 5
        // has equal previous and cumulative amounts.
        QTest::newRow("5 P_HT") << 5 << "P_MONTANT_HT" << 2900.0;
        QTest::newRow("5 C_HT") << 5 << "C_MONTANT_HT" << 2900.0;
        // The first statement has no previous amount.
        QTest::newRow("1 P_HT") << 1 << "P_MONTANT_HT" << qQNaN();
        QTest::newRow("1 P_TTC") << 1 << "P_MONTANT_TTC" << qQNaN();
    }
    // Runs once per row of statementAmounts_data. The double column cannot hold a null, so NaN
    // stands for it and selects the isNull check.
    void statementAmounts() {
        QFETCH(int, n);
        QFETCH(QString, column);
        QFETCH(double, expected);
        const RowSet rs = sit::situations(db(), 1, 1);
        QCOMPARE(rs.rowCount(), 5);
        const QVariant v = at(rs, n, column);
        if (qIsNaN(expected)) {
            QVERIFY2(v.isNull(), qPrintable(v.toString()));
        } else {
            QVERIFY(!v.isNull());
            QCOMPARE(v.toDouble(), expected);
        }
    }

    void journalKeepsEachContractApart() {
        const RowSet all = sit::situationsAll(db());
        // Five statements of contract 1 and one of contract 2, ordered by statement number, then
        // contract. The fixed row indexes below rely on that order: row 1 is 1/2 and row 3 is 3/1.
        QCOMPARE(all.rowCount(), 6);
        QStringList order;
        for (int r = 0; r < all.rowCount(); ++r)
            order << all.value(r, "N_SITUATION").toString() + "/" +
                         all.value(r, "NUM_CONTRAT").toString();
        QCOMPARE(order, QStringList({"1/1", "1/2", "2/1", "3/1", "4/1", "5/1"}));
        // Contract 2's first statement: nothing before it, TVA at 19 %.
        QVERIFY(all.value(1, "P_MONTANT_HT").isNull());
        // 2 x 100 x 1.19; the rate of contract 1 would give 218.
        QCOMPARE(all.value(1, "MONTANT_TTC").toDouble(), 238.0);
        QCOMPARE(all.value(1, "PROJET").toString(), QString("ECOLE"));
        // The same figures as the contract's own list.
        QCOMPARE(all.value(3, "C_MONTANT_HT").toDouble(), 1900.0);
    }

    // The rate is read with the list: a new rate changes earlier statements.
    void laterRateChangesEarlierStatements() {
        exec(db(),
             "UPDATE PROJET_CONTRAT SET TAXE_TVA = 19 WHERE NUM_PROJET = 1 AND NUM_CONTRAT = 1");
        const RowSet rs = sit::situations(db(), 1, 1);
        // The rate goes back before the first QCOMPARE, because a failed check leaves the function
        // at once and later slots would then compute with 19 %.
        exec(db(),
             "UPDATE PROJET_CONTRAT SET TAXE_TVA = 9 WHERE NUM_PROJET = 1 AND NUM_CONTRAT = 1");
        QCOMPARE(at(rs, 1, "MONTANT_TVA").toDouble(), 190.0);
        QCOMPARE(at(rs, 4, "MONTANT_TTC").toDouble(), 1190.0);
        QCOMPARE(at(rs, 4, "C_MONTANT_TTC").toDouble(), 2900.0 * 1.19);
    }

    void contractList() {
        const RowSet rs = sit::contrats(db(), 1);
        QCOMPARE(rs.rowCount(), 2);
        QCOMPARE(rs.value(0, "SS").toString(), QString("1 - GROS OEUVRE"));
        // 7 000 at 9 % gives 7 630; the project adds the 7 000 of both contracts. This holds until
        // a later slot puts ENDUIT in contract 2.
        QCOMPARE(rs.value(0, "MONTANT_HT").toDouble(), 7000.0);
        QCOMPARE(rs.value(0, "MONTANT_TTC").toDouble(), 7630.0);
        const RowSet p = sit::projets(db());
        QCOMPARE(p.value(0, "MONTANT_HT").toDouble(), 14000.0);
    }

    // The project list reads the amounts the contracts keep: the same figure
    // as the sum of every block works row, for a project without contract,
    // one whose contract has no works, one with works without a price.
    void projectListEqualsTheSummedWorks() {
        test::fixture::project(db(), 7);
        test::fixture::contract(db(), 8, 1);
        test::fixture::blockWorks(db(), 9, 1, "BLOC B", "ENDUIT", 91);
        test::fixture::blockWorks(db(), 9, 2, "BLOC B", "FER", 92);
        exec(db(), "UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET QTE = 3, PRIX_SOUS_TRAITANT = 12.35"
                   " WHERE NUM_PROJET = 9 AND NUM_CONTRAT = 2");
        // Without a price the product is NULL and SUM skips it, so project 9 comes to 3 x 12.35 =
        // 37.05 from contract 2 alone.
        exec(db(), "UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET QTE = 4 WHERE NUM_PROJET = 9"
                   " AND NUM_CONTRAT = 1");
        const RowSet summed = RowSet::fetch(
            db(), "SELECT P.NUM_PROJET, (SELECT SUM(B.PRIX_SOUS_TRAITANT * B.QTE)"
                  " FROM PROJET_CONTRAT_BLOC_TRAVAUX B WHERE B.NUM_PROJET = P.NUM_PROJET)"
                  " FROM PROJET P ORDER BY 1");
        const RowSet listed = sit::projets(db());
        QCOMPARE(listed.rowCount(), summed.rowCount());
        // Projects 1, 7, 8 and 9 must be there; two empty lists would otherwise count as equal.
        QVERIFY(listed.rowCount() >= 4);
        for (int r = 0; r < summed.rowCount(); ++r) {
            // Rows are compared by position, so both lists have to come in NUM_PROJET order.
            QCOMPARE(listed.value(r, "NUM_PROJET"), summed.value(r, 0));
            const QVariant a = listed.value(r, "MONTANT_HT"), b = summed.value(r, 1);
            QVERIFY2(a.isNull() == b.isNull() && qAbs(a.toDouble() - b.toDouble()) < 1e-6,
                     qPrintable(QString("project %1: %2 listed, %3 summed")
                                    .arg(summed.value(r, 0).toString(), a.toString(),
                                         b.toString())));
        }
        QCOMPARE(listed.value(listed.findRow({"NUM_PROJET"}, {9}), "MONTANT_HT").toDouble(),
                 3 * 12.35);
    }

    // Measured work from the first day at 00:00 to the last day at any time;
    // not the midnight after it.
    void actualiserTakesThePeriodAndKeepsExistingLines() {
        exec(db(),
             "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION, DU, AU)"
             " VALUES (1, 2, 2, '2024-03-01', '2024-03-31')");
        const QDate du(2024, 3, 1), au(2024, 3, 31);
        // Operations 1 and 2 lie on the two edges of the period and count: 1 + 2 = 3. Operations 3
        // and 4 lie just outside, and their 100 and 1 000 differ so that a wrong total tells which
        // edge let them in.
        measured(1, 21, QDateTime(du, QTime(0, 0)), 1);
        measured(2, 21, QDateTime(au, QTime(23, 59, 59)), 2);
        measured(3, 21, QDateTime(au.addDays(1), QTime(0, 0)), 100);
        measured(4, 21, QDateTime(du.addDays(-1), QTime(23, 59)), 1000);
        measured(5, 22, QDateTime(QDate(2024, 3, 15), QTime(12, 0)), 7.5);

        // The result is the number of lines added, here one for BETON and one for FER.
        QCOMPARE(sit::actualiser(db(), "admin", 1, 2, 2), 2);
        RowSet rs = sit::lignes(db(), 1, 2, 2);
        QCOMPARE(rs.rowCount(), 2);
        QCOMPARE(rs.value(0, "QTE").toDouble(), 3.0);
        QCOMPARE(rs.value(1, "QTE").toDouble(), 7.5);
        QCOMPARE(rs.value(0, "CREE_PAR").toString(), QString("admin"));

        // A typed quantity stays; a second run adds nothing and changes nothing.
        exec(db(), "UPDATE PROJET_CONTRAT_SITUATION_LIG SET QTE = 4 WHERE NUM_CONTRAT = 2"
                   " AND N_SITUATION = 2 AND TRAVAUX = 'BETON'");
        QCOMPARE(sit::actualiser(db(), "admin", 1, 2, 2), 0);
        rs = sit::lignes(db(), 1, 2, 2);
        QCOMPARE(rs.rowCount(), 2);
        QCOMPARE(rs.value(0, "QTE").toDouble(), 4.0);
        QCOMPARE(rs.value(1, "QTE").toDouble(), 7.5);

        // A works row added since gets its line (0 with nothing measured).
        exec(db(),
             "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX,"
             " QTE, PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES (1, 2, 'BLOC A', 'ENDUIT', 1, 1, 23)");
        QCOMPARE(sit::actualiser(db(), "admin", 1, 2, 2), 1);
        rs = sit::lignes(db(), 1, 2, 2);
        QCOMPARE(rs.rowCount(), 3);
        // ENDUIT sorts between BETON and FER, so the new line takes row 1 and FER moves to row 2.
        QCOMPARE(rs.value(1, "TRAVAUX").toString(), QString("ENDUIT"));
        QCOMPARE(rs.value(1, "QTE").toDouble(), 0.0);

        // No statement: nothing is added.
        QCOMPARE(sit::actualiser(db(), "admin", 1, 2, QVariant()), 0);
        QCOMPARE(sit::actualiser(db(), "admin", 1, 2, 99), 0);
    }

    // The proposed start is the day after the last statement's AU, else the contract's
    // DEBUT_CONTRAT, else an invalid date; contracts 2, 3 and 4 stand for the three cases.
    void newStatementPeriod() {
        const QSqlDatabase d = db();
        // Contract 3 has no row yet at this point; the number 0 means that no statement was found.
        sit::LastSituation none = sit::lastSituation(d, 1, 3);
        QCOMPARE(none.number, 0);
        exec(d, "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, DEBUT_CONTRAT) VALUES (1, 3, "
                "'2024-01-15')");
        QCOMPARE(sit::proposedStart(d, 1, 3, none), QDate(2024, 1, 15));
        exec(d, "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT) VALUES (1, 4)");
        QVERIFY(!sit::proposedStart(d, 1, 4, sit::lastSituation(d, 1, 4)).isValid());
        const sit::LastSituation last = sit::lastSituation(d, 1, 2);
        // Statement 2 of contract 2, ending on 31 March, was inserted by the "Actualiser" test, so
        // this slot cannot run alone.
        QCOMPARE(last.number, 2);
        QCOMPARE(last.au, QDate(2024, 3, 31));
        QCOMPARE(sit::proposedStart(d, 1, 2, last), QDate(2024, 4, 1));
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstSituationQueries)
#include "tst_situationqueries.moc"
