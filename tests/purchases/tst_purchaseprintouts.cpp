// The purchase printouts read back from their PDFs: the detailed supplier
// statement with each purchase's lines under its row, the closing balance of
// the last row, the period typed in the boxes, the lists' labels and totals.

#include "PurchaseFixture.h"
#include "data/Data1.h"
#include "purchases/AchatScreen.h"
#include "purchases/EtatProduitScreen.h"
#include "purchases/PurchasePrintouts.h"
#include "purchases/PurchaseQueries.h"
#include "reports/Prepared.h"
#include "reports/ReportPreview.h"
#include "reports/Sources.h"
#include "testlib/TestDatabase.h"
#include "ui/DataGrid.h"
#include "ui/Modal.h"
#include "ui/PeriodBox.h"

#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace dalu;
using pfixture::at;

namespace {
// Prepares the report, writes it and returns its text. A failed write gives the error in angle
// brackets instead. `keep` names a copy for the temp directory, made only when DALU_KEEP_PICTURES
// is set.
QString pdfText(const report::Report& r, const QString& keep = {}) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("p.pdf");
    QString error;
    if (!report::writePdf(report::prepare(r), pdf, {}, &error)) return "<" + error + ">";
    if (!keep.isEmpty() && qEnvironmentVariableIsSet("DALU_KEEP_PICTURES")) {
        // QFile::copy does not overwrite, so the copy of an earlier run is removed first.
        QFile::remove(QDir::temp().filePath(keep));
        QFile::copy(pdf, QDir::temp().filePath(keep));
    }
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
// The words of a text with single spaces, for labels pdftotext may space out.
QString squeeze(QString s) { return s.simplified(); }

// Presses `button`, exports the preview it opens to PDF and reads it back
// (empty when no preview opened).
QString printedBy(QAbstractButton* button) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("button.pdf");
    // Both scripts are set up before the click, because the click returns only after the preview
    // it opened has been dealt with.
    FileDialogScript files({pdf});
    bool exported = false;
    ModalScript preview({[&](QDialog& d) {
        // The cast to a reference throws if the dialog that opened is not a report preview.
        auto& p = dynamic_cast<report::ReportPreview&>(d);
        exported = p.exportPdf();
        // Closes the preview, so that the click can return.
        p.reject();
    }});
    button->click();
    // Exactly one dialog must have opened and its export succeeded; otherwise the empty text makes
    // the caller's title check fail.
    if (preview.runs().size() != 1 || !exported) return {};
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

// The slots share one database and run in the order declared. A slot that adds purchases must
// either delete them, as linesAddUpToThePurchase does, or come last, as
// buttonsPrintWhatTheirGridsShow does.
class TstPurchasePrintouts : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    QSqlDatabase db() { return data1.C1(); }

    // The settings of a detailed statement: the supplier and period texts for its heading, and
    // `lines`, which gives the rows to print under a purchase. The movements come separately,
    // through the source handed to the report, so these texts do not select them.
    report::StatementPrint detailed() {
        report::StatementPrint p;
        p.fournisseur = "COSIDER";
        p.du = "01/03/2025";
        p.au = "";
        const QSqlDatabase c = db();
        // The connection is captured by value, so the callback does not depend on this object or
        // on the local variable.
        p.lines = [c](const QVariant& num) -> std::shared_ptr<const report::DataSource> {
            auto rows = std::make_shared<RowSet>(purchases::statementLines(c, num));
            // Ties the rows to the source that reads them: `keep` holds the RowSet for as long as
            // the source lives, after the local `rows` is gone. The base is built from *r before
            // `r` is moved into `keep`, and the move leaves the RowSet where it is.
            struct Owned : report::RowSetSource {
                std::shared_ptr<RowSet> keep;
                explicit Owned(std::shared_ptr<RowSet> r) : report::RowSetSource(*r), keep(std::move(r)) {}
            };
            return std::make_shared<Owned>(rows);
        };
        return p;
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        pfixture::site(db());
        pfixture::opening(db(), "COSIDER", 1, 300);
        // The three numbers after the project are the discount, the VAT rate and the amount paid
        // at once. The lines below make 4 x 25 + 10 x 100 = 1100, of which 400 is paid.
        pfixture::purchase(db(), 1, at(2025, 3, 5, 23, 30), "COSIDER", 1, 0, 0, 400, "CAISSE");
        // SABLE goes in before CIMENT, so finding CIMENT first in the printout shows that the
        // lines are sorted by product.
        pfixture::line(db(), 1, "SABLE", 4, 25);
        pfixture::line(db(), 1, "CIMENT", 10, 100);
        pfixture::payment(db(), 2, at(2025, 3, 6), "COSIDER", 1, 200);
    }

    void detailedStatement() {
        // The default Period sets no dates here; the 01/03/2025 looked for below comes from
        // detailed().
        const RowSet rows = purchases::situation(db(), "COSIDER", Period{});
        const report::RowSetSource source(rows);
        const QString text = pdfText(report::supplierStatementReport({}, source, detailed()), "statement-det.pdf");
        QVERIFY(text.contains("SITUATION DE FOURNISSEUR : COSIDER"));
        QVERIFY(text.contains("Date du : 01/03/2025"));
        QVERIFY(!text.contains("Imprimé le"));
        // Lines under the purchase, by product; none under the payment.
        const int ciment = text.indexOf("CIMENT"), sable = text.indexOf("SABLE");
        // indexOf gives -1 for a missing word, so the first test also catches a printout without
        // CIMENT.
        QVERIFY(ciment > 0 && sable > ciment);
        // A second CIMENT would mean that the lines were printed under another row as well, such
        // as the payment.
        QCOMPARE(text.count("CIMENT"), 1);
        QVERIFY(text.contains("1 000.00"));
        // Totals: opening 300 and purchase 1 100, paid 600; the closing balance is the last row's.
        const QString last = squeeze(text.mid(text.lastIndexOf("T O T A L") >= 0 ? text.lastIndexOf("T O T A L")
                                                                                   : text.lastIndexOf("TOTAL")));
        // 300 + 1100 = 1400; 400 paid with the purchase and 200 later make 600; 1400 - 600 leaves
        // 800.
        QVERIFY2(last.contains("1 400.00") && last.contains("600.00") && last.contains("800.00"), qPrintable(last));
    }

    // Under a purchase its lines add up to the purchase: the discount and
    // the VAT are lines of their own.
    void linesAddUpToThePurchase() {
        // A discount of 50 and VAT at 19 %: the lines make 3 x 150 + 2 x 97.5 = 645, the discount
        // leaves 595, and 113.05 of VAT brings the net to 708.05.
        pfixture::purchase(db(), 7, at(2025, 4, 2), "ENACT", 1, 50, 19);
        pfixture::line(db(), 7, "SABLE", 3, 150);
        pfixture::line(db(), 7, "FER 12", 2, 97.5);
        // VAT at a rate with a decimal and no discount: 1000 x 12.25 = 12250, and 9.5 % of it is
        // 1163.75.
        pfixture::purchase(db(), 8, at(2025, 4, 3), "ENACT", 1, 0, 9.5);
        pfixture::line(db(), 8, "CIMENT", 1000, 12.25);
        // Purchase 1 has neither discount nor VAT, so its product lines alone must reach the net.
        for (int num : {1, 7, 8}) {
            const RowSet lines = purchases::statementLines(db(), num);
            double sum = 0;
            for (int r = 0; r < lines.rowCount(); ++r)
                sum += lines.value(r, "MONTANT").toDouble();
            const double net =
                RowSet::fetch(db(), "SELECT NET_A_PAYER FROM ACHAT WHERE NUM_ACHAT = ?", {num}).value(0, 0).toDouble();
            // Less than half a cent apart counts as equal, as the sum is made in floating point.
            QVERIFY2(std::abs(sum - net) < 0.005, qPrintable(QString("%1: %2 / %3").arg(num).arg(sum).arg(net)));
        }
        const RowSet rows = purchases::situation(db(), "ENACT", Period{});
        const report::RowSetSource source(rows);
        // Only the supplier changes; the callback finds lines by purchase number and serves ENACT
        // as it is.
        report::StatementPrint p = detailed();
        p.fournisseur = "ENACT";
        const QString text = squeeze(pdfText(report::supplierStatementReport({}, source, p), "statement-ttc.pdf"));
        // 450 + 195 = 645, less 50, then 19 % of 595.
        for (const char* s : {"REMISE", "-50.00", "TVA (19 %)", "113.05", "708.05", "TVA (9.50 %)", "1 163.75"})
            QVERIFY2(text.contains(QString::fromUtf8(s)), s);
        // The other cases of this suite know one purchase of ENACT's: none.
        pfixture::exec(db(), "DELETE FROM ACHAT_LIG WHERE NUM_ACHAT IN (7, 8)");
        // The lines were deleted first, so none is left without its purchase in between.
        pfixture::exec(db(), "DELETE FROM ACHAT WHERE NUM_ACHAT IN (7, 8)");
    }

    void emptyStatementPrintsNoHeader() {
        // A period with no movement: the statement's columns, no row.
        const RowSet rows(purchases::situation(db(), "ENACT", Period{}).columns());
        // The RowSet was built from the columns alone, so the report knows its fields but has no
        // row to print.
        const report::RowSetSource source(rows);
        const QString text = pdfText(report::supplierStatementReport({}, source, detailed()));
        // The rows were asked for ENACT, yet the heading says COSIDER: it comes from the print
        // settings and so survives an empty list.
        QVERIFY(text.contains("SITUATION DE FOURNISSEUR : COSIDER")); // the chosen one
        QVERIFY(!text.contains("NOUVEAU SOLDE"));
        // With nothing to add up, the totals still print, as zero.
        QVERIFY(text.contains("0.00"));
    }

    void listsCarryTheirLabelsAndTotals() {
        const RowSet fp = purchases::fournisseurs(db());
        const report::RowSetSource s1(fp);
        QString text = pdfText(report::fournisseursReport({}, s1), "fournisseurs.pdf");
        QVERIFY(text.contains("ETAT FOURNISSEUR GLOBAL"));
        QVERIFY(text.contains("Imprimé le :"));
        // COSIDER's balance: 300 + 1100 - 400 - 200.
        QVERIFY(text.contains("800.00"));
        const RowSet pp = purchases::fournisseurProjet(db());
        const report::RowSetSource s2(pp);
        text = pdfText(report::fournisseurProjetReport({}, s2));
        QVERIFY(text.contains("ETAT FOURNISSEUR GLOBAL PAR PROJET"));
        const RowSet ac = purchases::achats(db(), Period{});
        // The second argument lists the row indexes to print, as a grid's visibleRows() does.
        const report::RowSetSource s3(ac, {0}); // a filtered grid: its first row only
        text = pdfText(report::achatsReport({}, s3), "achats.pdf");
        QVERIFY(text.contains("OPERATION ACHATS"));
        QVERIFY(text.contains("NET A PAYER"));
        QCOMPARE(text.count("COSIDER"), 1);
    }

    // Each print button prints its own list over the rows its grid shows: the
    // five of the purchases screen and the product state's.
    void buttonsPrintWhatTheirGridsShow() {
        // Unpaid, so its 2 x 50 = 100.00 is also what ENACT is owed, and that is the figure looked
        // for in the supplier list and the statement.
        pfixture::purchase(db(), 3, at(2025, 3, 10), "ENACT", 2, 0, 0, 0, "CAISSE");
        pfixture::line(db(), 3, "FER 12", 2, 50);
        TF_Achat screen(data1);
        screen.show();
        const Period march{QDate(2025, 3, 1), QDate(2025, 3, 31)};
        screen.operationsPeriod()->setPeriod(march);
        // Read after the period is set, so the list is the one for March.
        screen.read(TF_Achat::Achats);
        for (int t = 0; t < TF_Achat::TabCount; ++t)
            screen.tabs()->setCurrentIndex(t); // each list read
        // The suppliers' list narrowed by a column filter to one supplier,
        // whose statement the statement tab shows.
        screen.grid(TF_Achat::Suppliers)->setColumnFilter("FOURNISSEUR", {"ENACT"});
        // The supplier and the period are both chosen before the statement is read, and the
        // printed heading must repeat them.
        screen.chooseSupplier("ENACT");
        screen.statementPeriod()->setPeriod(march);
        screen.read(TF_Achat::Statement);

        // One button to press, by object name, with the title its printout must carry, the texts
        // it must contain and those it must not.
        struct Case {
            const char* button;
            const char* title;
            QStringList shown, hidden;
        };
        // COSIDER hidden in the supplier list proves that the column filter is followed. The two
        // statement buttons share a title and are told apart by FER 12, a purchase line that only
        // the detailed one prints.
        const QList<Case> cases{
            {"B_Imprimer_ACHAT", "OPERATION ACHATS", {"ENACT", "COSIDER", "NET A PAYER"}, {}},
            {"B_Imprimer_FOURNISSEUR", "ETAT FOURNISSEUR GLOBAL", {"ENACT", "100.00"}, {"COSIDER"}},
            {"B_Imprimer_FOURNISSEUR_PROJET",
             "ETAT FOURNISSEUR GLOBAL PAR PROJET",
             {"HOPITAL", "ENACT"},
             {}},
            {"B_Imprimer_Situation",
             "SITUATION DE FOURNISSEUR : ENACT",
             {"Date du : 01/03/2025", "au : 31/03/2025", "100.00"},
             {"FER 12", "COSIDER"}},
            {"B_Imprimer_Det_Situation",
             "SITUATION DE FOURNISSEUR : ENACT",
             {"FER 12", "50.00"},
             {"COSIDER", "CIMENT"}},
        };
        for (const Case& c : cases) {
            // findChild gives null for an unknown name, and the check stops the test before the
            // button is used.
            auto* button = screen.findChild<QPushButton*>(c.button);
            QVERIFY2(button, c.button);
            // Brings forward the tab that holds the button, found through its parents, so a case
            // need not name its tab.
            for (int t = 0; t < screen.tabs()->count(); ++t)
                if (screen.tabs()->widget(t)->isAncestorOf(button))
                    screen.tabs()->setCurrentIndex(t);
            const QString text = printedBy(button);
            QVERIFY2(text.contains(c.title), qPrintable(QString(c.button) + "\n" + text));
            for (const QString& s : c.shown)
                QVERIFY2(squeeze(text).contains(s), qPrintable(QString(c.button) + ": " + s));
            for (const QString& s : c.hidden)
                QVERIFY2(!text.contains(s), qPrintable(QString(c.button) + ": " + s));
        }

        TF_ETAT_PRODUIT etat(data1);
        // CIMENT and SABLE are still among the grid's rows, so their absence from the paper comes
        // from this filter.
        etat.grid()->setColumnFilter("PRODUIT", {"FER 12"});
        // This button is a QToolButton; findChild matches the type as well as the name, so asking
        // for a QPushButton would find nothing.
        const QString text = printedBy(etat.findChild<QToolButton*>("B_Imprimer"));
        QVERIFY(text.contains("ETAT DES PRODUITS"));
        QVERIFY(text.contains("ENACT") && text.contains("100.00"));
        QVERIFY(!text.contains("CIMENT"));
    }
};

QTEST_MAIN(TstPurchasePrintouts)
#include "tst_purchaseprintouts.moc"
