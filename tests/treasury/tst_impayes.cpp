// The unpaid lists on the real database: each screen shows the rows and
// totals of its query, band by band, with the advances under them; the
// printout is what the grid shows; another workstation's payment reaches
// the open screen. DALU_KEEP_PICTURES=1 leaves the screens (1366 px wide,
// long names, many rows) and a printout page in the temporary folder.

#include "../purchases/PurchaseFixture.h"
#include "data/Data1.h"
#include "data/LiveRead.h"
#include "data/RowSet.h"
#include "maintenance/ExportGridToExcel.h"
#include "maintenance/SpreadsheetFile.h"
#include "reports/ReportPreview.h"
#include "reports/Sources.h"
#include "testlib/TestDatabase.h"
#include "treasury/Allocations.h"
#include "shell/ScreenRegistry.h"
#include "shell/UsersRight.h"
#include "treasury/ImpayesScreen.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace dalu;
using pfixture::at;
namespace al = dalu::allocation;

namespace {
const QDate kToday(2026, 4, 15);
const QStringList kBands{"R_0_30", "R_31_60", "R_61_90", "R_90"};

QString pdfText(const report::Report& r, const QString& pdf) {
    QString error;
    if (!report::writePdf(report::prepare(r), pdf, {}, &error)) return error;
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

class TstImpayes : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    QSqlDatabase db() { return data1.C1(); }
    void x(const QString& sql, const QVariantList& p = {}) { exec(db(), sql, p); }

    // The footer of `field` is the sum of the query's column over the rows shown.
    void checkTotals(const TF_Impayes& s, const RowSet& expected) {
        const DataGrid* g = s.grid();
        QCOMPARE(g->visibleRows().size(), expected.rowCount());
        for (const QString& f : QStringList{"DU", "PAYE", "RESTE"} + kBands) {
            double sum = 0;
            for (int r = 0; r < expected.rowCount(); ++r)
                sum += expected.value(r, f).toDouble();
            QVERIFY2(qAbs(g->footerValue(f).toDouble() - sum) < 0.005, qPrintable(f));
        }
    }
    void keepPictures(TF_Impayes& s, const QString& name) {
        if (!qEnvironmentVariableIsSet("DALU_KEEP_PICTURES")) return;
        s.resize(1366, 740);
        s.show();
        QTest::qWait(200);
        s.grab().save(QDir::temp().filePath(name + ".png"));
        const report::RowSetSource source(s.grid()->rows(), s.grid()->visibleRows());
        const QString pdf = QDir::temp().filePath(name + ".pdf");
        QString error;
        QVERIFY2(report::writePdf(report::prepare(impayesReport(s.side(), {}, source, kToday,
                                                                s.advancesTotal())),
                                  pdf, {}, &error),
                 qPrintable(error));
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        pfixture::site(db()); // SONATRACH: ECOLE (1), HOPITAL (2)
        x("INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (2, ?)",
          {QString("ENTREPRISE NATIONALE DES GRANDS TRAVAUX PETROLIERS ET DES OUVRAGES D'ART")});
        x("INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (3, 2, ?)",
          {QString("REALISATION DE 120 LOGEMENTS PROMOTIONNELS AIDES ET VRD TRIBUNE COTE NORD")});
        x("INSERT INTO TRAVAUX (TRAVAUX) VALUES ('BETON')");
        // Contracts at 10 % VAT, 5 % retention: a unit of BETON owes 1.045.
        // Project 1: statements of 1 000 and 500 owed (less the penalty);
        // project 3 (the long names): many statements, aged over every band.
        for (int p : {1, 3}) {
            x("INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, TAXE_TVA, RETENUE) VALUES (?, 1, 10, 5)", {p});
            x("INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC) VALUES (?, 1, 'A')", {p});
            x("INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX, QTE,"
              " PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES (?, 1, 'A', 'BETON', 1000000, 1, ?)", {p, p});
        }
        const auto statement = [&](int p, int n, const QDate& d, double qte, double penalite) {
            x("INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION,"
              " DATE_SUTUATION, PENALITE, AUTRES_RETENUE) VALUES (?, 1, ?, ?, ?, 0)",
              {p, n, d, penalite});
            x("INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, N_SITUATION,"
              " BLOC, TRAVAUX, QTE) VALUES (?, 1, ?, 'A', 'BETON', ?)",
              {p, n, qte});
        };
        statement(1, 1, {2026, 1, 10}, 1000, 45);  // 1 000 owed, 95 days
        statement(1, 2, {2026, 2, 20}, 500, 22.5); // 500 owed, 54 days
        for (int n = 1; n <= 40; ++n)
            statement(3, n, kToday.addDays(-3 * n), 100 * n, 0);
        // A payment of 1 200: 1 000 on the first, 200 on the second; 20 000
        // on project 3 pay its five oldest statements and part of the sixth;
        // 5 000 on a contract of project 2 without statements: an advance.
        const auto payment = [&](int p, int n, double montant) {
            x("INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, DATE_PAIEMENT,"
              " MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT) VALUES (?, 1, ?, '2026-03-01', 'Virement',"
              " 'CAISSE', 1, ?)",
              {p, n, montant});
            QString error;
            QVERIFY2(al::allocateClient(db(), "admin", {p, 1, n}, std::nullopt, &error), qPrintable(error));
        };
        payment(1, 1, 1200);
        payment(3, 1, 20000);
        x("INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, TAXE_TVA, RETENUE) VALUES (2, 1, 10, 5)");
        payment(2, 1, 5000);

        // Purchases: COSIDER owes 600 (100 paid on it) and 400; a separate
        // payment of 700 pays 500 of the first and 200 of the second.
        pfixture::purchase(db(), 1, at(2026, 1, 5), "COSIDER", 1, 0, 0, 100, "CAISSE");
        pfixture::line(db(), 1, "CIMENT", 6, 100);
        pfixture::purchase(db(), 2, at(2026, 3, 1), "COSIDER", 1);
        pfixture::line(db(), 2, "CIMENT", 4, 100);
        pfixture::payment(db(), 3, at(2026, 3, 10), "COSIDER", 1, 700);
        // A supplier with a long name, many documents, and an advance.
        x("INSERT INTO FOURNISSEUR (FOURNISSEUR) VALUES (?)",
          {QString("SOCIETE DES MATERIAUX DE CONSTRUCTION ET DE TRAVAUX PUBLICS DU GRAND SUD")});
        for (int n = 10; n < 50; ++n) {
            pfixture::purchase(db(), n, QDateTime(kToday.addDays(-3 * n), QTime(9, 0)),
                               "SOCIETE DES MATERIAUX DE CONSTRUCTION ET DE TRAVAUX PUBLICS DU GRAND SUD", 2);
            pfixture::line(db(), n, "SABLE", n, 1000);
        }
        pfixture::payment(db(), 60, at(2026, 4, 1), "ENACT", 1, 250);
        for (const char* f : {"COSIDER", "ENACT", "SOCIETE DES MATERIAUX DE CONSTRUCTION ET DE TRAVAUX PUBLICS DU GRAND SUD"})
            QVERIFY2(al::settleSupplier(db(), "admin", QString::fromLatin1(f), &error), qPrintable(error));
    }

    // Statements by client: the query's rows, its totals band by band, the
    // advances; the printout and the export are what the grid shows.
    void situationsImpayees() {
        TF_Impayes s(data1, TF_Impayes::Side::Clients);
        s.setToday(kToday);
        const RowSet expected = al::situationsImpayees(db(), kToday);
        QCOMPARE(expected.rowCount(), 36); // project 1's second, project 3's 35 latest
        checkTotals(s, expected);
        // The statement of 500 paid 200, 54 days old: 300 in the 31-60 band.
        const DataGrid* g = s.grid();
        const int r = g->rows().findRow({"NUM_PROJET", "N_SITUATION"}, {1, 2});
        QVERIFY(r >= 0);
        QCOMPARE(g->value(r, "RESTE").toDouble(), 300.0);
        QCOMPARE(g->value(r, "R_31_60").toDouble(), 300.0);
        QVERIFY(g->value(r, "R_0_30").isNull());
        const RowSet adv = al::avancesClients(db());
        QCOMPARE(s.advances()->visibleRows().size(), adv.rowCount());
        QCOMPARE(adv.rowCount(), 1);
        QCOMPARE(s.advancesTotal(), 5000.0);

        // The printout of the rows shown (one client searched).
        s.searchBox()->setText("SONATRACH");
        QCOMPARE(g->visibleRows().size(), 1);
        QTemporaryDir dir;
        const report::RowSetSource source(g->rows(), g->visibleRows());
        const QString text = pdfText(impayesReport(s.side(), {}, source, kToday, s.advancesTotal()),
                                     dir.filePath("s.pdf"));
        for (const char* t : {"SITUATIONS IMPAYEES", "Au 15/04/2026", "SONATRACH", "ECOLE", "20/02/2026",
                              "300.00", "TOTAL"})
            QVERIFY2(text.contains(QString::fromUtf8(t)), t);
        QVERIFY(!text.contains("LOGEMENTS"));
        // The export: the same row under its band's heading.
        const QString xlsx = dir.filePath("s.xlsx");
        QString error;
        QVERIFY2(writeXlsx(xlsx, gridSheet(g, "Situations_Impayees"), &error), qPrintable(error));
        QProcess py;
        py.start("/usr/bin/python3",
                 {"-c",
                  "import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active;"
                  "print(ws.max_row, '|', ws.cell(3,1).value, '|', ws.cell(3,11).value)",
                  xlsx});
        QVERIFY(py.waitForFinished(30000));
        // Two heading rows, the row, a blank row and the footer's totals.
        QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()).trimmed(),
                 QString("5 | SONATRACH | 300"));
        s.searchBox()->clear();
        keepPictures(s, "situations-impayees");
    }

    // Purchase documents by supplier, the same way; a payment saved on
    // another workstation reaches the open screen.
    void bonsImpayes() {
        TF_Impayes s(data1, TF_Impayes::Side::Fournisseurs);
        s.setToday(kToday);
        const RowSet expected = al::bonsImpayes(db(), kToday);
        QCOMPARE(expected.rowCount(), 41); // COSIDER's second document and the 40
        checkTotals(s, expected);
        const DataGrid* g = s.grid();
        const int r = g->rows().findRow({"NUM_ACHAT"}, {2});
        QVERIFY(r >= 0);
        QCOMPARE(g->value(r, "RESTE").toDouble(), 200.0);
        QCOMPARE(g->value(r, "R_31_60").toDouble(), 200.0);
        const RowSet adv = al::avancesFournisseurs(db());
        QCOMPARE(adv.rowCount(), 1);
        QCOMPARE(s.advances()->visibleRows().size(), 1);
        QCOMPARE(s.advancesTotal(), 250.0);
        keepPictures(s, "bons-impayes");

        QVERIFY(test::primeEvent(tdb, data1.events(), "EV_ACHAT_AFFECTATION"));
        QVERIFY(test::waitUntil([&] { return !s.live()->isPending(); }));
        tdb.otherExec("INSERT INTO ACHAT (NUM_ACHAT, OPERATION, FOURNISSEUR, NUM_PROJET, DATE_ACHAT, HT,"
                      " TAXE_TVA, TVA, VERSEMENT, MODE_REGLEMENT, COMPTE1) VALUES (61, 'Règlement',"
                      " 'COSIDER', 1, '2026-04-10', 0, 0, 0, 200, 'Espèces', 'CAISSE')");
        tdb.otherExec("INSERT INTO ACHAT_AFFECTATION (NUM_VERSEMENT, NUM_BON, MONTANT) VALUES (61, 2, 200)");
        QVERIFY(test::waitUntil([&] { return s.grid()->rows().findRow({"NUM_ACHAT"}, {2}) < 0; }));
        QCOMPARE(s.grid()->visibleRows().size(), 40);
    }

    // A database older than the lists gains their tasks at connection,
    // "admin" holding them and the others not; a user without the task
    // cannot open the screen.
    void tasksOnAnOlderDatabase() {
        const QStringList tasks{"B_Situations_Impayees", "B_Bons_Impayes"};
        for (const QString& t : tasks) {
            x("DELETE FROM UTILISATEUR_TACHE WHERE TACHE = ?", {t});
            x("DELETE FROM TACHE WHERE TACHE = ?", {t});
        }
        x("INSERT INTO UTILISATEUR (UTILISATEUR, ACTIF) VALUES ('zohra', 1)");
        QString error;
        Data1 again(nullptr, "older");
        QVERIFY2(again.connectC1(tdb.settings(), &error), qPrintable(error));
        for (const QString& t : tasks) {
            const RowSet rows = RowSet::fetch(
                db(), "SELECT UTILISATEUR, VALIDE FROM UTILISATEUR_TACHE WHERE TACHE = ? ORDER BY 1", {t});
            QCOMPARE(rows.rowCount(), 2);
            QCOMPARE(rows.value(0, 0).toString(), QString("admin"));
            QCOMPARE(rows.value(0, 1).toInt(), 1);
            QCOMPARE(rows.value(1, 1).toInt(), 0);
        }
        registerImpayesScreens();
        QVERIFY(test::waitUntil([&] { return data1.setCurrentUser("zohra"); }));
        const auto asAdmin = qScopeGuard([&] { data1.setCurrentUser("admin"); });
        for (const QString& t : tasks) {
            MessageScript messages;
            QVERIFY(!ScreenRegistry::create(t, nullptr));
            QCOMPARE(messages.texts(), QStringList{UsersRight::refusal()});
        }
        x("UPDATE UTILISATEUR_TACHE SET VALIDE = 1 WHERE UTILISATEUR = 'zohra' AND TACHE = ?", {tasks[1]});
        std::unique_ptr<QDialog> screen(ScreenRegistry::create(tasks[1], nullptr));
        QVERIFY(dynamic_cast<TF_Impayes*>(screen.get()));
    }
};

QTEST_MAIN(TstImpayes)
#include "tst_impayes.moc"
