// The monthly VAT summary on the real server: the issued statements' VAT by
// issue month (drafts left out) against the purchases' VAT by document month,
// the difference and the totals, over a half-open period (23:59:59 on the
// last day counts, 00:00 the day after does not); the screen and its
// printout as the grid shows them.

#include "data/Data1.h"
#include "data/Period.h"
#include "data/RowSet.h"
#include "reports/ListReport.h"
#include "reports/Sources.h"
#include "statements/SituationQueries.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"
#include "treasury/TvaQueries.h"
#include "treasury/TvaScreen.h"
#include "ui/DataGrid.h"
#include "ui/PeriodBox.h"
#include "../reports/ReportFixtures.h"

#include <QTest>

using namespace dalu;

class TstTva : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    QTemporaryDir dir;
    QDate first; // the first day of this month, on the server's clock

    QSqlDatabase db() { return data1.C1(); }

    void purchase(int n, const QDateTime& when, double rate, double qte, double prix,
                  const char* operation = "Achat") {
        exec(db(), "INSERT INTO ACHAT (NUM_ACHAT, FOURNISSEUR, DATE_ACHAT, NUM_PROJET, OPERATION,"
                   " HT, TAXE_TVA, TVA, MODE_REGLEMENT) VALUES (?, 'SARL CIMENTS', ?, 1, ?, 0, ?,"
                   " 0, 'Espèces')",
             {n, when, QString::fromLatin1(operation), rate});
        exec(db(), "INSERT INTO ACHAT_LIG (NUM_ACHAT, PRODUIT, QTE, PRIX_ACHAT) VALUES"
                   " (?, 'CIMENT', ?, ?)",
             {n, qte, prix});
    }
    static double at(const RowSet& rows, const QString& periode, const char* column) {
        const int r = rows.findRow({"PERIODE"}, {periode});
        return r < 0 ? -1 : rows.value(r, QLatin1String(column)).toDouble();
    }
    static QString month(const QDate& d) { return d.toString("MM/yyyy"); }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        exec(db(), "INSERT INTO IDENTITE (ENTREPRISE) VALUES ('DALU BTP')");
        data1.reloadIDENTITE();
        const QDate today = scalar(db(), "SELECT CURRENT_DATE FROM RDB$DATABASE").toDate();
        first = QDate(today.year(), today.month(), 1);
        test::fixture::client(db());
        test::fixture::project(db(), 1);
        exec(db(), "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, TAXE_TVA, RETENUE)"
                   " VALUES (1, 1, 19, 5)");
        test::fixture::blockWorks(db(), 1, 1, "BLOC A", "BETON");
        exec(db(), "UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET QTE = 100, PRIX_SOUS_TRAITANT = 1000");
        // Two statements issued now (VAT 1 900 and 1 045), a third left a draft.
        for (auto [n, q] : {std::pair{1, 10.0}, {2, 5.5}, {3, 7.0}}) {
            exec(db(), "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT,"
                       " N_SITUATION, PENALITE, AUTRES_RETENUE) VALUES (1, 1, ?, 0, 0)",
                 {n});
            exec(db(), "INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT,"
                       " N_SITUATION, BLOC, TRAVAUX, QTE) VALUES (1, 1, ?, 'BLOC A', 'BETON', ?)",
                 {n, q});
            if (n < 3) QCOMPARE(situation::emettre(db(), 1, 1, n), QString());
        }
        test::fixture::supplier(db(), "SARL CIMENTS");
        test::fixture::product(db(), "CIMENT");
        const QDate last = first.addMonths(1).addDays(-1);
        const QDate previous = first.addMonths(-1);
        // This month: 1 250 at 19 % (237.50) and, at the last second of the
        // month, 100 at 19 % (19.00).
        purchase(1, QDateTime(first, QTime(8, 0)), 19, 100, 12.5);
        purchase(2, QDateTime(last, QTime(23, 59, 59)), 19, 1, 100);
        // Last month: 3 333.30 at 9 % (299.997).
        purchase(3, QDateTime(previous.addDays(14), QTime(10, 0)), 9, 10, 333.33);
        // Outside the period on either side: the day before it, the first
        // moment after it.
        purchase(4, QDateTime(previous.addDays(-1), QTime(23, 59, 59)), 19, 1, 1000);
        purchase(5, QDateTime(last.addDays(1), QTime(0, 0)), 19, 1, 2000);
        // A supplier payment is no purchase: no VAT of its own.
        purchase(6, QDateTime(first, QTime(9, 0)), 19, 1, 5000, "Règlement");
    }

    // Last month and this month: each figure against the hand-made sums.
    void monthsOfAPeriod() {
        const Period p{first.addMonths(-1), first.addMonths(1).addDays(-1)};
        const RowSet rows = tva::mensuelle(db(), p);
        QCOMPARE(rows.rowCount(), 2);
        const QString prev = month(first.addMonths(-1)), now = month(first);
        QCOMPARE(rows.value(0, "PERIODE").toString(), prev); // oldest first
        const QList<std::tuple<QString, const char*, double>> cases{
            {prev, "N_SITUATIONS", 0},      {prev, "TVA_SITUATIONS", 0},
            {prev, "N_ACHATS", 1},          {prev, "HT_ACHATS", 3333.3},
            {prev, "TVA_ACHATS", 299.997},  {prev, "DIFFERENCE", -299.997},
            {now, "N_SITUATIONS", 2},       {now, "HT_SITUATIONS", 15500},
            {now, "TVA_SITUATIONS", 2945},  {now, "N_ACHATS", 2},
            {now, "HT_ACHATS", 1350},       {now, "TVA_ACHATS", 256.5},
            {now, "DIFFERENCE", 2688.5}};
        for (const auto& [m, column, value] : cases)
            QVERIFY2(qAbs(at(rows, m, column) - value) < 1e-6,
                     qPrintable(QString("%1 %2 = %3").arg(m, column).arg(at(rows, m, column))));
        // Without bounds every month shows, the draft still left out.
        const RowSet all = tva::mensuelle(db(), Period{});
        QCOMPARE(all.rowCount(), 4);
        double vat = 0;
        for (int r = 0; r < all.rowCount(); ++r)
            vat += all.value(r, "TVA_SITUATIONS").toDouble();
        QCOMPARE(vat, 2945.0);
    }

    // The screen over the same period: its footer totals, its printout.
    void screenAndPrintout() {
        TF_TVA_Mensuelle screen(data1);
        const Period p{first.addMonths(-1), first.addMonths(1).addDays(-1)};
        screen.periodBox()->setPeriod(p);
        screen.read();
        QCOMPARE(screen.grid()->rows().rowCount(), 2);
        QVERIFY(qAbs(screen.grid()->footerValue("DIFFERENCE").toDouble() - 2388.503) < 1e-6);
        QVERIFY(qAbs(screen.grid()->footerValue("TVA_ACHATS").toDouble() - 556.497) < 1e-6);
        const report::RowSetSource source(screen.grid()->rows(), screen.grid()->visibleRows());
        QString path;
        const QStringList problems = fixtures::writeAndCheck(
            dir, report::tvaReport(report::listIdentity(data1.IDENTITE()), p, source), "tva.pdf",
            &path);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.mid(0, 10).join('\n')));
        const QString text = fixtures::pdfPages(path).join('\f').simplified();
        for (const QString& want : {QString("TVA MENSUELLE"), month(first), QString("2 945.00"),
                                    QString("556.50"), QString("2 388.50"), QString("-300.00")})
            QVERIFY2(text.contains(want), qPrintable(want));
        if (qEnvironmentVariableIsSet("DALU_KEEP_PNG"))
            fixtures::run("pdftoppm", {"-png", "-r", "70", path, qEnvironmentVariable("DALU_KEEP_PNG")});
    }
};

QTEST_MAIN(TstTva)
#include "tst_tva.moc"
