// The general recap on the real database: one small site holding every
// source the recap adds up, each figure checked by hand, then against the
// figures the other screens show for the same project; the banded export,
// the printout, the chart following the filters, and another workstation's
// save reaching the open screen.

#include "../purchases/PurchaseFixture.h"
#include "../reports/ReportFixtures.h"
#include "data/Data1.h"
#include "data/LiveRead.h"
#include "data/RowSet.h"
#include "maintenance/ExportGridToExcel.h"
#include "maintenance/SpreadsheetFile.h"
#include "projects/ProjetQueries.h"
#include "purchases/PurchaseQueries.h"
#include "reports/ReportPreview.h"
#include "reports/Sources.h"
#include "statements/SituationQueries.h"
#include "testlib/TestDatabase.h"
#include "treasury/RecapChart.h"
#include "treasury/RecapPrintout.h"
#include "treasury/RecapQueries.h"
#include "treasury/RecapScreen.h"
#include "treasury/TreasuryQueries.h"
#include "ui/DataGrid.h"
#include "workers/WorkerQueries.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace dalu;
using pfixture::at;

namespace {
// Gives NaN when the project has no row. NaN equals nothing, itself included, so a project missing
// from the recap fails each comparison below instead of passing as a 0.
double fig(const RowSet& rows, int projet, const QString& column) {
    const int r = rows.findRow({"NUM_PROJET"}, {projet});
    if (r < 0) return std::nan("");
    return rows.value(r, column).toDouble();
}
} // namespace

namespace {
// Database figures per project (no parameter), in project order, added up
// from the source rows themselves in one query: slow on a large site, it
// checks recap() and the stored figures it reads.
QString recapSql() {
    // Each source is added up once per project in a derived table, then
    // joined to the projects: one pass over each table, whatever the number
    // of projects. A missing sum counts 0.
    static const QString inner = QStringLiteral(
        "SELECT P.PROJET, P.NUM_PROJET, P.NUM_ENTREPRISE, E.ENTREPRISE,"
        " COALESCE(BT.M, 0) AS MONTANT_MARCHE_TTC,"
        " COALESCE(SI.TTC, 0) AS SITUATION_MONTANT_TTC,"
        " COALESCE(SI.RG, 0) AS RETENUE_GARANTIE,"
        " COALESCE(SI.PEN, 0) AS PENALITE,"
        " COALESCE(SI.AR, 0) AS AUTRES_RETENUE,"
        " COALESCE(PA.M, 0) AS PAIEMENT,"
        " COALESCE(A.NET, 0) AS ACHAT,"
        " COALESCE(A.VERS, 0) AS ACHAT_VERSEMENT,"
        " COALESCE(FSI.S, 0) AS FOURNISSEUR_SOLDE_INITIAL,"
        " COALESCE(OSI.S, 0) AS OUVRIER_SOLDE_INITIAL,"
        " COALESCE(OJ.S, 0) AS OUVRIER_JOURNEE,"
        " COALESCE(OM.S, 0) AS OUVRIER_MITRAGE,"
        " COALESCE(OV.S, 0) AS OUVRIER_VERSEMENT,"
        " COALESCE(FR.S, 0) AS FRAIS"
        " FROM PROJET P"
        " LEFT JOIN ENTREPRISE E ON E.NUM_ENTREPRISE = P.NUM_ENTREPRISE"
        " LEFT JOIN (SELECT B.NUM_PROJET,"
        "   SUM(B.QTE * B.PRIX_SOUS_TRAITANT * (1 + COALESCE(C.TAXE_TVA, 0) / 100)) AS M"
        "   FROM PROJET_CONTRAT_BLOC_TRAVAUX B JOIN PROJET_CONTRAT C"
        "   ON C.NUM_PROJET = B.NUM_PROJET AND C.NUM_CONTRAT = B.NUM_CONTRAT"
        "   GROUP BY B.NUM_PROJET) BT ON BT.NUM_PROJET = P.NUM_PROJET"
        " LEFT JOIN (SELECT S.NUM_PROJET,"
        "   SUM(S.HT_SITUATION * (1 + COALESCE(C.TAXE_TVA, 0) / 100)) AS TTC,"
        "   SUM(S.HT_SITUATION * (1 + COALESCE(C.TAXE_TVA, 0) / 100) * COALESCE(C.RETENUE, 0) / 100) AS RG,"
        "   SUM(S.PENALITE) AS PEN, SUM(S.AUTRES_RETENUE) AS AR"
        "   FROM PROJET_CONTRAT_SITUATION S JOIN PROJET_CONTRAT C"
        "   ON C.NUM_PROJET = S.NUM_PROJET AND C.NUM_CONTRAT = S.NUM_CONTRAT"
        "   GROUP BY S.NUM_PROJET) SI ON SI.NUM_PROJET = P.NUM_PROJET"
        " LEFT JOIN (SELECT NUM_PROJET, SUM(MONTANT) AS M FROM PROJET_CONTRAT_PAIEMENT"
        "   WHERE VALIDE = 1 GROUP BY NUM_PROJET) PA ON PA.NUM_PROJET = P.NUM_PROJET"
        " LEFT JOIN (SELECT NUM_PROJET, SUM(NET_A_PAYER) AS NET, SUM(VERSEMENT) AS VERS FROM ACHAT"
        "   GROUP BY NUM_PROJET) A ON A.NUM_PROJET = P.NUM_PROJET"
        " LEFT JOIN (SELECT NUM_PROJET, SUM(SOLDE_INITIAL) AS S FROM FOURNISSEUR_SOLDE_INITIAL"
        "   GROUP BY NUM_PROJET) FSI ON FSI.NUM_PROJET = P.NUM_PROJET"
        " LEFT JOIN (SELECT NUM_PROJET, SUM(SOLDE_INITIAL) AS S FROM OUVRIER_SOLDE_INITIAL"
        "   GROUP BY NUM_PROJET) OSI ON OSI.NUM_PROJET = P.NUM_PROJET"
        " LEFT JOIN (SELECT NUM_PROJET, SUM(TOTAL) AS S FROM OUVRIER_JOURNEE"
        "   GROUP BY NUM_PROJET) OJ ON OJ.NUM_PROJET = P.NUM_PROJET"
        " LEFT JOIN (SELECT B.NUM_PROJET, SUM(M.TOTAL) AS S FROM OUVRIER_MITRAGE M"
        "   JOIN PROJET_CONTRAT_BLOC_TRAVAUX B ON B.NUM_P_C_B_T = M.NUM_P_C_B_T"
        "   GROUP BY B.NUM_PROJET) OM ON OM.NUM_PROJET = P.NUM_PROJET"
        " LEFT JOIN (SELECT NUM_PROJET, SUM(VERSEMENT) AS S FROM OUVRIER_VERSEMENT"
        "   GROUP BY NUM_PROJET) OV ON OV.NUM_PROJET = P.NUM_PROJET"
        " LEFT JOIN (SELECT NUM_PROJET, SUM(MONTANT) AS S FROM ENCAISSEMENT_DECAISSEMENT"
        "   WHERE CATEGORIE = 'FRAIS' GROUP BY NUM_PROJET) FR ON FR.NUM_PROJET = P.NUM_PROJET");
    // The outer level exists because a select list cannot reuse its own aliases: the sums get
    // their names in the inner query, then the derived figures combine them here. For ECOLE, 10900
    // - 100 - 50 - 545 gives a SITUATION_NET_A_PAYER of 10205. TOTAL_NET_A_PAYER leaves the 5 %
    // retention in, hence 10750, and REST_A_PAYER takes the confirmed 5000 off that, leaving 5750.
    static const QString sql = QStringLiteral(
        "SELECT X.*,"
        " X.SITUATION_MONTANT_TTC - X.PENALITE - X.AUTRES_RETENUE - X.RETENUE_GARANTIE AS SITUATION_NET_A_PAYER,"
        " X.SITUATION_MONTANT_TTC - X.PENALITE - X.AUTRES_RETENUE AS TOTAL_NET_A_PAYER,"
        " X.SITUATION_MONTANT_TTC - X.PENALITE - X.AUTRES_RETENUE - X.PAIEMENT AS REST_A_PAYER,"
        " X.FOURNISSEUR_SOLDE_INITIAL + X.ACHAT - X.ACHAT_VERSEMENT AS ACHAT_CREDIT,"
        " X.OUVRIER_SOLDE_INITIAL + X.OUVRIER_JOURNEE + X.OUVRIER_MITRAGE - X.OUVRIER_VERSEMENT AS OUVRIER_CREDIT,"
        " X.FOURNISSEUR_SOLDE_INITIAL + X.ACHAT - X.ACHAT_VERSEMENT + X.OUVRIER_SOLDE_INITIAL"
        "   + X.OUVRIER_JOURNEE + X.OUVRIER_MITRAGE - X.OUVRIER_VERSEMENT AS TOTAL_CREDIT"
        " FROM (%1) X ORDER BY X.NUM_PROJET").arg(inner);
    return sql;
}
} // namespace

// Qt Test runs the private slots in the order they are declared, and they all work on the one
// database that initTestCase() fills. A test that adds rows deletes them again, because figures()
// expects exactly two projects. changedPriceRevalues() leaves its new price in place, so a test
// that needs the amounts based on a price of 1000 belongs before it.
class TstRecap : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // Declared after tdb, so it is destroyed first: the connection goes away before the database
    // it is open on.
    Data1 data1;
    // Usable only once initTestCase() has connected C1. The QSqlDatabase returned is a handle on
    // that same connection, not a new one.
    QSqlDatabase db() { return data1.C1(); }
    void x(const QString& sql, const QVariantList& p = {}) { exec(db(), sql, p); }

private slots:
    // Qt Test calls this once before the first test, and a failure here keeps the tests from
    // running. The amounts are small and mostly different from one another, so that a source left
    // out or counted twice shows in the total. The rows go in from contract to block to works row,
    // then the statement and what refers to them.
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        pfixture::site(db()); // ECOLE (1), HOPITAL (2, left empty)
        // Contract: 9 % tax, 5 % retention; 20 units contracted at 1 000.00.
        x("INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, TAXE_TVA, RETENUE) VALUES (1, 1, 9, 5)");
        // The works row below names this block and the works BETON, so both are inserted ahead of
        // it.
        x("INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC) VALUES (1, 1, 'BLOC A')");
        x("INSERT INTO TRAVAUX (TRAVAUX) VALUES ('BETON')");
        // 20 x 1000 x 1.09 gives the contract figure of 21800. The key 7 is set by hand because
        // two other places rely on it: the worker's measured work reaches its project through it,
        // and changedPriceRevalues() updates the price by it.
        x("INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX, QTE, "
          "PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES (1, 1, 'BLOC A', 'BETON', 20, 1000, 7)");
        // One statement billing 10 units, with a penalty and another retention.
        x("INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION, PENALITE, "
          "AUTRES_RETENUE) VALUES (1, 1, 1, 100, 50)");
        // No insert here gives HT_SITUATION, although the recap query reads it: the database has
        // to work it out from this line and the price of the works row. 10 x 1000 is 10000 before
        // tax and 10900 with the 9 %, and the 5 % retention is taken on the amount with tax, so it
        // is 545 and not 500.
        x("INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, N_SITUATION, BLOC, TRAVAUX, QTE) "
          "VALUES (1, 1, 1, 'BLOC A', 'BETON', 10)");
        // Client payments: one confirmed, one not.
        x("INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, DATE_PAIEMENT, "
          "MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT) VALUES (1, 1, 1, '2025-03-01', 'Espèces', 'CAISSE', 1, 5000)");
        // VALIDE is 0, so these 2000 must stay out: PAIEMENT is 5000, and 7000 would mean that the
        // confirmation was ignored.
        x("INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, DATE_PAIEMENT, "
          "MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT) VALUES (1, 1, 2, '2025-03-02', 'Espèces', 'CAISSE', 0, 2000)");
        // Supplier: opening 300, a purchase of 1 000 with 400 paid on it, a payment of 200.
        pfixture::opening(db(), "COSIDER", 1, 300);
        // Purchases and payments both count through ACHAT, which is why they share one numbering,
        // 1 here and 2 for the payment below. The 400 paid on the purchase and the separate 200
        // make an ACHAT_VERSEMENT of 600, and the supplier is owed 300 + 1000 - 600 = 700.
        pfixture::purchase(db(), 1, at(2025, 3, 5, 23, 30), "COSIDER", 1, 0, 0, 400, "CAISSE");
        pfixture::line(db(), 1, "CIMENT", 10, 100);
        pfixture::payment(db(), 2, at(2025, 3, 6), "COSIDER", 1, 200);
        // Worker: opening 150, a day 700, measured work 250 (no project column:
        // its block works row's project), paid 300.
        x("INSERT INTO OUVRIER (OUVRIER) VALUES ('ALI')");
        x("INSERT INTO OUVRIER_SOLDE_INITIAL (OUVRIER, NUM_PROJET, SOLDE_INITIAL) VALUES ('ALI', 1, 150)");
        x("INSERT INTO OUVRIER_JOURNEE (NUM_OPERATION, DATE_OP, OUVRIER, PRIX, QTE, EXTRA, TOTAL, NUM_PROJET) "
          "VALUES (1, '2025-03-03 08:00', 'ALI', 700, 1, 0, 700, 1)");
        // Refers to works row 7 only. The join on NUM_P_C_B_T is what places these 250 on project
        // 1.
        x("INSERT INTO OUVRIER_MITRAGE (NUM_OPERATION, DATE_OP, OUVRIER, PRIX, QTE, EXTRA, TOTAL, NUM_P_C_B_T) "
          "VALUES (1, '2025-03-03 09:00', 'ALI', 25, 10, 0, 250, 7)");
        // Closes the worker's balance: 150 + 700 + 250 - 300 = 800. With the supplier's 700 this
        // makes the TOTAL_CREDIT of 1500.
        x("INSERT INTO OUVRIER_VERSEMENT (NUM_VERSEMENT, OUVRIER, NUM_PROJET, VERSEMENT, DATE_VERSEMENT) "
          "VALUES (1, 'ALI', 1, 300, '2025-03-04 10:00')");
        // Movements: an expense "FRAIS" 1 000 counts; another category and a
        // transfer between accounts (both halves on the project) do not.
        x("UPDATE OR INSERT INTO CATEGORIE (CATEGORIE, ENCAISSEMENT) VALUES ('FRAIS', 0)");
        // UPDATE OR INSERT works whether or not the category is already in the table, so the
        // fixture does not depend on what a new database holds.
        x("UPDATE OR INSERT INTO CATEGORIE (CATEGORIE, ENCAISSEMENT) VALUES ('Location', 0)");
        x("UPDATE OR INSERT INTO CATEGORIE (CATEGORIE, ENCAISSEMENT) VALUES ('Transfert entre comptes', 0)");
        const QString ed = "INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, CATEGORIE, COMPTE1, MONTANT, "
                           "ENCAISSEMENT_DECAISSEMENT, DATE_OP, NUM_PROJET, NUM_TRANSFERT) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
        // A null with a type: the column is bound as an integer without a value, which marks a
        // movement that is not half of a transfer.
        const QVariant none(QMetaType::fromType<int>());
        x(ed, {1, "FRAIS", "CAISSE", 1000, "Decaissement", at(2025, 3, 7), 1, none});
        x(ed, {2, "Location", "CAISSE", 80, "Decaissement", at(2025, 3, 7), 1, none});
        // The two halves share NUM_TRANSFERT 3 and both name project 1. They are far larger than
        // the real expense, so either one slipping into FRAIS would turn 1000 into 6000.
        x(ed, {3, "Transfert entre comptes", "CAISSE", 5000, "Decaissement", at(2025, 3, 8), 1, 3});
        x(ed, {4, "Transfert entre comptes", "BNA", 5000, "Encaissement", at(2025, 3, 8), 1, 3});
    }

    // Every figure of the busy project, and the empty one all 0.
    void figures_data() {
        // Qt Test pairs this function with figures() by the _data suffix and runs figures() once
        // for each row. The names given here must match those in its QFETCH lines.
        QTest::addColumn<int>("projet");
        QTest::addColumn<QString>("column");
        QTest::addColumn<double>("expected");
        // The last four figures are not in recapSql(). TOTAL_CONSOMATION is 300 + 1000 for the
        // supplier, 150 + 700 + 250 for the worker and 1000 of expenses, so 3400. TOTAL_VERSEMENT
        // is 600 + 300 + 1000 = 1900, the expenses counting on both sides. Against the 5000
        // received that leaves 3100 and 1600. The gap between 3400 and 1900 is the TOTAL_CREDIT of
        // 1500, a handy check when changing the amounts.
        const struct {
            int p;
            const char* c;
            double v;
        } cases[] = {
            {1, "MONTANT_MARCHE_TTC", 21800},    {1, "SITUATION_MONTANT_TTC", 10900},
            {1, "RETENUE_GARANTIE", 545},        {1, "PENALITE", 100},
            {1, "AUTRES_RETENUE", 50},           {1, "SITUATION_NET_A_PAYER", 10205},
            {1, "TOTAL_NET_A_PAYER", 10750},     {1, "PAIEMENT", 5000},
            {1, "REST_A_PAYER", 5750},           {1, "ACHAT", 1000},
            {1, "ACHAT_VERSEMENT", 600},         {1, "FOURNISSEUR_SOLDE_INITIAL", 300},
            {1, "ACHAT_CREDIT", 700},            {1, "OUVRIER_SOLDE_INITIAL", 150},
            {1, "OUVRIER_JOURNEE", 700},         {1, "OUVRIER_MITRAGE", 250},
            {1, "OUVRIER_VERSEMENT", 300},       {1, "OUVRIER_CREDIT", 800},
            {1, "TOTAL_CREDIT", 1500},           {1, "FRAIS", 1000},
            {1, "TOTAL_CONSOMATION", 3400},      {1, "TOTAL_VERSEMENT", 1900},
            {1, "PAIEMENT-VERSEMENT", 3100},     {1, "PAIEMENT-CONSOMATION", 1600},
        };
        for (const auto& c : cases)
            QTest::newRow(c.c) << c.p << QString::fromLatin1(c.c) << c.v;
        // Takes the columns from recap::amountColumns(), so a column added there is tested on
        // HOPITAL without a change here. The "empty " prefix keeps these row names apart from
        // those of ECOLE.
        for (const QString& c : recap::amountColumns())
            QTest::newRow(qPrintable("empty " + c)) << 2 << c << 0.0;
    }
    // Reads the recap afresh for each row. The row count shows that a project with several source
    // rows still gives one line, and that one with none is not dropped. QCOMPARE allows doubles a
    // small relative difference, but an expected 0 is met only by exactly 0.
    void figures() {
        QFETCH(int, projet);
        QFETCH(QString, column);
        QFETCH(double, expected);
        const RowSet rows = recap::recap(db());
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(fig(rows, projet, column), expected);
    }

    // The single query and the merged per-table sums give the same figures.
    void singleQueryAgrees() {
        const RowSet merged = recap::recap(db());
        RowSet single = RowSet::fetch(db(), recapSql());
        // recapSql() stops at the figures the database can add up, without TOTAL_CONSOMATION,
        // TOTAL_VERSEMENT and the two PAIEMENT- columns. This step has to come before the
        // comparison, which goes through all the amount columns.
        recap::addWorkstationFigures(single);
        // Compares with a plain ==, without tolerance. A project missing from both results still
        // fails, since fig() then gives NaN on each side.
        for (int p : {1, 2})
            for (const QString& c : recap::amountColumns())
                QVERIFY2(fig(merged, p, c) == fig(single, p, c), qPrintable(c));
    }

    // figures() proves only the amounts of the empty project. Its name and client must also be
    // there when no source table has a row for it.
    void emptyProjectKeepsNameAndClient() {
        const RowSet rows = recap::recap(db());
        const int r = rows.findRow({"NUM_PROJET"}, {2});
        QCOMPARE(rows.value(r, "PROJET").toString(), QString("HOPITAL"));
        QCOMPARE(rows.value(r, "ENTREPRISE").toString(), QString("SONATRACH"));
    }

    // Each recap figure equals what the other screens show for the project.
    void crossCheckWithOtherScreens() {
        const RowSet rows = recap::recap(db());
        for (int p : {1, 2}) {
            // The contract list gives MONTANT before tax, so the tax is added contract by
            // contract, each at its own rate, before the sum is compared with a figure that
            // includes it.
            double marche = 0;
            const RowSet contrats = projet::contrats(db(), p);
            for (int r = 0; r < contrats.rowCount(); ++r)
                marche += contrats.value(r, "MONTANT").toDouble() *
                          (1 + contrats.value(r, "TAXE_TVA").toDouble() / 100);
            // Statements and payments are read per contract, so the project's figures are built up
            // over its contracts. HOPITAL has none, the loop does not run and the sums stay at 0.
            double ttc = 0, rg = 0, pen = 0, ar = 0, paid = 0;
            for (int r = 0; r < contrats.rowCount(); ++r) {
                const QVariant c = contrats.value(r, "NUM_CONTRAT");
                const RowSet s = situation::situations(db(), p, c);
                for (int i = 0; i < s.rowCount(); ++i) {
                    ttc += s.value(i, "MONTANT_TTC").toDouble();
                    rg += s.value(i, "RETENUE_GARANTIE").toDouble();
                    pen += s.value(i, "PENALITE").toDouble();
                    ar += s.value(i, "AUTRES_RETENUE").toDouble();
                }
                // The recap counts confirmed payments only, so the same condition is applied here
                // before adding.
                const RowSet pa = situation::paiements(db(), p, c);
                for (int i = 0; i < pa.rowCount(); ++i)
                    if (pa.value(i, "VALIDE").toInt() == 1) paid += pa.value(i, "MONTANT").toDouble();
            }
            // This query takes no project, so the rows of the other projects are skipped here.
            // SOLDE is added separately and compared with ACHAT_CREDIT, which checks the balance
            // as the other screen works it out and not only its parts.
            double fsi = 0, achat = 0, vers = 0, fsolde = 0;
            const RowSet fp = purchases::fournisseurProjet(db());
            for (int r = 0; r < fp.rowCount(); ++r)
                if (fp.value(r, "NUM_PROJET").toInt() == p) {
                    fsi += fp.value(r, "SOLDE_INITIAL").toDouble();
                    achat += fp.value(r, "ACHAT").toDouble();
                    vers += fp.value(r, "VERSEMENT").toDouble();
                    fsolde += fp.value(r, "SOLDE").toDouble();
                }
            // TRAVAIL holds days and measured work together, 700 + 250 = 950 for ECOLE. It
            // therefore has no line in the table of checks and is compared at the end with the sum
            // of two recap columns.
            double osi = 0, travail = 0, overs = 0, osolde = 0;
            const RowSet cr = workers::creances(db());
            for (int r = 0; r < cr.rowCount(); ++r)
                if (cr.value(r, "NUM_PROJET").toInt() == p) {
                    osi += cr.value(r, "SOLDE_INITIAL").toDouble();
                    travail += cr.value(r, "TRAVAIL").toDouble();
                    overs += cr.value(r, "VERSEMENT").toDouble();
                    osolde += cr.value(r, "SOLDE").toDouble();
                }
            double frais = 0;
            // The default Period has to take in the movements of March 2025, or the expenses would
            // come out as 0 against the recap's 1000.
            const RowSet mv = treasury::mouvements(db(), Period{});
            for (int r = 0; r < mv.rowCount(); ++r)
                if (mv.value(r, "NUM_PROJET").toInt() == p && mv.value(r, "CATEGORIE").toString() == "FRAIS")
                    frais += mv.value(r, "MONTANT").toDouble();

            const struct {
                const char* column;
                double other;
            } checks[] = {{"MONTANT_MARCHE_TTC", marche},
                          {"SITUATION_MONTANT_TTC", ttc},
                          {"RETENUE_GARANTIE", rg},
                          {"PENALITE", pen},
                          {"AUTRES_RETENUE", ar},
                          {"PAIEMENT", paid},
                          {"FOURNISSEUR_SOLDE_INITIAL", fsi},
                          {"ACHAT", achat},
                          {"ACHAT_VERSEMENT", vers},
                          {"ACHAT_CREDIT", fsolde},
                          {"OUVRIER_SOLDE_INITIAL", osi},
                          {"OUVRIER_VERSEMENT", overs},
                          {"OUVRIER_CREDIT", osolde},
                          {"FRAIS", frais}};
            // The two sides are summed along different routes and may differ in the last digits,
            // so the comparison is a tolerant one. qFuzzyCompare works relative to the smaller
            // value and is of no use near 0, and HOPITAL is all zeros: adding 1 to both sides
            // gives it something to measure against.
            for (const auto& c : checks)
                QVERIFY2(qFuzzyCompare(1 + fig(rows, p, c.column), 1 + c.other),
                         qPrintable(QString("%1 projet %2: %3 vs %4").arg(c.column).arg(p)
                                        .arg(fig(rows, p, c.column)).arg(c.other)));
            QCOMPARE(fig(rows, p, "OUVRIER_JOURNEE") + fig(rows, p, "OUVRIER_MITRAGE"), travail);
        }
    }

    void screenShowsBandsFooterAndChart() {
        TF_RECAP_G screen(data1);
        DataGrid* g = screen.grid();
        QCOMPARE(g->visibleRowCount(), 2);
        QCOMPARE(g->bandCaptions(),
                 QStringList({"PROJET", "SITUATION", "RETENUE", "CONSOMATION", "VERSEMENT CONSOMATION", "DETTES",
                              "PAIEMENT", "RECAP"}));
        // The footer under the project names is a count of the projects, not a sum.
        QCOMPARE(g->footerValue("PROJET").toInt(), 2);
        QCOMPARE(g->sum("TOTAL_CONSOMATION"), 3400.0);
        // The chart follows the find filter.
        QCOMPARE(screen.chart()->categories(), QStringList({"ECOLE", "HOPITAL"}));
        g->setFindText("HOPI");
        QCOMPARE(screen.chart()->categories(), QStringList({"HOPITAL"}));
        // The list has one value per project still visible, so its length matters here as much as
        // the 0.
        QCOMPARE(screen.chart()->values(0), QList<double>({0.0}));
        g->setFindText({});
        // Clearing the find text must bring back both projects in their first order. Series 3
        // carries the TOTAL_CONSOMATION of each.
        QCOMPARE(screen.chart()->values(3), QList<double>({3400.0, 0.0}));

        QTemporaryDir dir;
        const QString png = dir.filePath("recap.png");
        QVERIFY(screen.chart()->savePng(png));
        QImage img(png);
        // The picture has its own fixed size, whatever the size of the chart on screen. The screen
        // is not even shown in this test.
        QCOMPARE(img.size(), QSize(1600, 900));
        // The temporary folder is deleted at the end of the test. Setting this variable leaves
        // copies in the system's temporary folder to look at.
        if (qEnvironmentVariableIsSet("DALU_KEEP_PICTURES")) {
            screen.resize(1500, 700);
            screen.grab().save(QDir::temp().filePath("recap-screen.png"));
            img.save(QDir::temp().filePath("recap-chart.png"));
        }

        // Export: bands as the first heading row, captions as the second.
        const QString xlsx = dir.filePath("recap.xlsx");
        QString error;
        QVERIFY2(writeXlsx(xlsx, gridSheet(g, "RECAPITULATION"), &error), qPrintable(error));
        QProcess py;
        // The workbook is read back by another library, so a mistake shared by the writer and a
        // reader of our own could not hide. Row 1 holds the bands, row 2 the captions and row 3
        // the first project. With -c, sys.argv[1] is the first argument after the script, the
        // path.
        py.start("/usr/bin/python3", {"-c",
                             "import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active;"
                             "print(ws.cell(1,4).value, '|', ws.cell(2,4).value, '|', ws.cell(3,1).value, '|',"
                             " ws.cell(3,4).value)",
                             xlsx});
        // Also false when python3 cannot be started, so a workstation without it fails here and
        // not on an empty output.
        QVERIFY(py.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()).trimmed(),
                 QString("SITUATION | Montant TTC | ECOLE | 10900"));
    }

    // The printout: what the grid shows, band captions over the captions,
    // the totals of the amounts.
    void printoutReadsBack() {
        TF_RECAP_G screen(data1);
        DataGrid* g = screen.grid();
        // Two bands are hidden and one project is filtered out before the report is built. The
        // columns and the visible rows are both read from the grid after that, and the last two
        // checks look for what must then be absent from the paper.
        g->setBandVisible("CONSOMATION", false);
        g->setBandVisible("VERSEMENT CONSOMATION", false);
        g->setFindText("ECOLE");
        const report::RowSetSource source(g->rows(), g->visibleRows());
        const report::Report r = report::recapReport({}, source, recapColumns(*g));
        const report::PreparedReport prepared = report::prepare(r);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("recap.pdf");
        QString error;
        QVERIFY2(report::writePdf(prepared, pdf, {}, &error), qPrintable(error));
        QProcess p;
        // The final "-" sends the text to standard output, and -layout keeps the words in their
        // places on the page, so that an amount stays on its line.
        p.start("pdftotext", {"-layout", pdf, "-"});
        QVERIFY(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        if (qEnvironmentVariableIsSet("DALU_KEEP_PICTURES")) QFile::copy(pdf, QDir::temp().filePath("recap.pdf"));
        // (The captions wrap: "Total" over "Dette".)
        for (const char* s : {"RECAPITULATION", "DETTES", "Dette", "ECOLE", "10 900.00", "1 500.00", "TOTAL"})
            QVERIFY2(text.contains(QString::fromUtf8(s)), s);
        QVERIFY(!text.contains("HOPITAL"));
        QVERIFY(!text.contains("Total Consomation"));
    }

    // On paper every figure reads whole: the longest amounts an editor takes
    // (and totals beyond them), negative ones with their sign, the longest
    // names, every band shown; no word crosses its cell or the page.
    void printoutShowsTheLongestFiguresWhole() {
        TF_RECAP_G screen(data1);
        const QList<report::RecapColumn> columns = recapColumns(*screen.grid());
        // The source is given its field names in the order of the columns, and each row below is
        // filled by a loop over the same list. The values are matched by position, so the two
        // loops must keep the same order.
        QStringList fields;
        for (const report::RecapColumn& c : columns)
            fields << c.field;
        // The text is 84 characters long. Four copies make 336, cut to 255, which leaves three
        // whole copies and three letters. The cut comes before the row number is put in, and arg()
        // replaces all three %1 at once, so each name ends up 252 characters long.
        const QString name = QString("RÉALISATION DE 120 LOGEMENTS PROMOTIONNELS ET VRD "
                                     "CITÉ EL MOUDJAHIDINE - TRANCHE %1 ").repeated(4).left(255);
        report::TableSource rows(fields);
        for (int r = 0; r < 3; ++r) {
            QVariantList row;
            // Row 1 is the negative one, with a sign to fit in as well as all the digits. The
            // other two end in 99.99 and 97.99, so they can be told apart.
            for (const report::RecapColumn& c : columns)
                row << (c.amount ? QVariant(r == 1 ? -999999999999.99 : 999999999999.99 - r)
                                 : QVariant(name.arg(r + 1)));
            rows.append(row);
        }
        QTemporaryDir dir;
        QString pdf;
        const QStringList problems =
            fixtures::writeAndCheck(dir, report::recapReport({}, rows, columns), "recap.pdf", &pdf);
        if (qEnvironmentVariableIsSet("DALU_KEEP_PICTURES")) QFile::copy(pdf, QDir::temp().filePath("recap-long.pdf"));
        // Only the first 12 problems are printed, since one column that is too narrow can give a
        // problem on many cells.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.mid(0, 12).join('\n')));
    }

    // Another workstation's save reaches the open recap.
    void followsOtherWorkstations() {
        TF_RECAP_G screen(data1);
        // The event must be known to arrive before the other workstation writes, otherwise its
        // notice could come before anyone listens and the wait below would run out.
        QVERIFY(test::primeEvent(tdb, data1.events(), "EV_ENCAISSEMENT_DECAISSEMENT"));
        // Lets any reload already under way finish, so that the change seen next comes from the
        // insert.
        QVERIFY(test::waitUntil([&] { return !screen.live()->isPending(); }));
        tdb.otherExec("INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, CATEGORIE, COMPTE1, MONTANT, "
                      "ENCAISSEMENT_DECAISSEMENT, DATE_OP, NUM_PROJET) VALUES (90, 'FRAIS', 'CAISSE', 250, "
                      "'Decaissement', '2025-03-09 10:00', 2)");
        // 1000 from the fixture plus the 250 just saved. The reload comes through the event loop,
        // so the figure is waited for and not read at once.
        QVERIFY(test::waitUntil([&] { return screen.grid()->sum("FRAIS") == 1250.0; }));
        // Position 1 is HOPITAL, whose consumption is now these 250 alone. value(1) gives 0 if the
        // list is too short, which fails the test without stopping the program.
        QCOMPARE(screen.chart()->values(3).value(1), 250.0);
        exec(db(), "DELETE FROM ENCAISSEMENT_DECAISSEMENT WHERE NUM = 90");
    }

    // Last: a price changed after the statement revalues it.
    void changedPriceRevalues() {
        // Only the price is touched; the statement and its line stay as they were. 10 x 1100 x
        // 1.09 gives 11990, its 5 % is 599.5, and the contract becomes 20 x 1100 x 1.09 = 23980.
        // The price is not put back: the tests below look at names, labels and widths, not at
        // amounts.
        x("UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET PRIX_SOUS_TRAITANT = 1100 WHERE NUM_P_C_B_T = 7");
        const RowSet rows = recap::recap(db());
        QCOMPARE(fig(rows, 1, "SITUATION_MONTANT_TTC"), 11990.0);
        QCOMPARE(fig(rows, 1, "RETENUE_GARANTIE"), 599.5);
        QCOMPARE(fig(rows, 1, "SITUATION_NET_A_PAYER"), 11990.0 - 100 - 50 - 599.5);
        QCOMPARE(fig(rows, 1, "MONTANT_MARCHE_TTC"), 23980.0);
    }

    // Names alike in their first letters keep a group of bars each, told
    // apart by their numbers.
    void chartKeepsProjectsWithLikeNames() {
        const QString name = "Construction d'une polyclinique de %1 lits à Guelma";
        // The name is bound as a parameter, so its apostrophe needs no escaping.
        exec(db(), "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (8, 1, ?)", {name.arg(20)});
        exec(db(), "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (9, 1, ?)", {name.arg(160)});
        {
            // The inner block closes this screen before the two projects are deleted.
            TF_RECAP_G screen(data1);
            const QStringList labels = screen.chart()->axisLabels();
            QCOMPARE(labels.size(), screen.grid()->visibleRowCount());
            QCOMPARE(labels.size(), 4);
            // Turning the labels into a set drops repeated ones, so a size of 4 means that no two
            // are alike. The projects come in number order, which puts 8 and 9 at positions 2 and
            // 3.
            QCOMPARE(QSet<QString>(labels.cbegin(), labels.cend()).size(), 4);
            QVERIFY2(labels[2].startsWith("8. Construction d'une"), qPrintable(labels[2]));
            QVERIFY2(labels[3].startsWith("9. Construction d'une"), qPrintable(labels[3]));
        }
        exec(db(), "DELETE FROM PROJET WHERE NUM_PROJET IN (8, 9)");
    }

    // A narrow screen: the last groups shown at first make room for the
    // project names; what the user then shows stays shown.
    void narrowScreenKeepsTheNamesReadable() {
        const QString name = "Réalisation de 220 logements LPA à Guelma, tranche 2";
        exec(db(), "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (8, 1, ?)", {name});
        TF_RECAP_G screen(data1);
        // Clears any maximized state first, so that the size set on the next line is the one the
        // window takes.
        screen.setWindowState(Qt::WindowNoState);
        screen.resize(1000, 600);
        screen.show();
        // The widths are settled by the event loop after the window is shown, so the test waits up
        // to 3 seconds for the column of names to reach 230 pixels.
        QVERIFY(test::waitUntil([&] { return screen.grid()->view()->columnWidth(0) >= 230; }, 3000));
        auto* paiement = screen.findChild<QToolButton*>("BAND_PAIEMENT");
        auto* situation = screen.findChild<QToolButton*>("BAND_SITUATION");
        // findChild() gives null when no button has that name, so both are checked before use.
        QVERIFY(paiement && situation);
        // PAIEMENT is near the end of the bands and gives way to the names, while SITUATION, the
        // second, stays.
        QVERIFY(!paiement->isChecked());
        QVERIFY(situation->isChecked());
        paiement->click();
        // Even less room than before: a rule that hid groups at each resize would now take
        // PAIEMENT away again. The short wait gives such a late change time to happen before the
        // check.
        screen.resize(700, 600);
        QTest::qWait(50);
        QVERIFY(paiement->isChecked());
        exec(db(), "DELETE FROM PROJET WHERE NUM_PROJET = 8");
    }
};

// Provides the main() with the QApplication that the screens need. The moc file has to be included
// after the class, because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstRecap)
#include "tst_recap.moc"
