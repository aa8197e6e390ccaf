// The purchase printouts read back from their PDFs: the detailed supplier
// statement with each purchase's lines under its row, the closing balance of
// the last row, the period typed in the boxes, the lists' labels and totals.

#include "PurchaseFixture.h"
#include "data/Data1.h"
#include "purchases/PurchasePrintouts.h"
#include "purchases/PurchaseQueries.h"
#include "reports/Prepared.h"
#include "reports/Sources.h"
#include "testlib/TestDatabase.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace dalu;
using pfixture::at;

namespace {
QString pdfText(const report::Report& r, const QString& keep = {}) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("p.pdf");
    QString error;
    if (!report::writePdf(report::prepare(r), pdf, {}, &error)) return "<" + error + ">";
    if (!keep.isEmpty() && qEnvironmentVariableIsSet("DALU_KEEP_PICTURES")) {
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
} // namespace

class TstPurchasePrintouts : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    QSqlDatabase db() { return data1.C1(); }

    report::StatementPrint detailed() {
        report::StatementPrint p;
        p.fournisseur = "COSIDER";
        p.du = "01/03/2025";
        p.au = "";
        const QSqlDatabase c = db();
        p.lines = [c](const QVariant& num) -> std::shared_ptr<const report::DataSource> {
            auto rows = std::make_shared<RowSet>(purchases::lignes(c, num));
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
        pfixture::purchase(db(), 1, at(2025, 3, 5, 23, 30), "COSIDER", 1, 0, 0, 400, "CAISSE");
        pfixture::line(db(), 1, "SABLE", 4, 25);
        pfixture::line(db(), 1, "CIMENT", 10, 100);
        pfixture::payment(db(), 2, at(2025, 3, 6), "COSIDER", 1, 200);
    }

    void detailedStatement() {
        const RowSet rows = purchases::situation(db(), "COSIDER", Period{});
        const report::RowSetSource source(rows);
        const QString text = pdfText(report::supplierStatementReport({}, source, detailed()), "statement-det.pdf");
        QVERIFY(text.contains("SITUATION DE FOURNISSEUR : COSIDER"));
        QVERIFY(text.contains("Date du : 01/03/2025"));
        QVERIFY(!text.contains("Imprimé le"));
        // Lines under the purchase, by product; none under the payment.
        const int ciment = text.indexOf("CIMENT"), sable = text.indexOf("SABLE");
        QVERIFY(ciment > 0 && sable > ciment);
        QCOMPARE(text.count("CIMENT"), 1);
        QVERIFY(text.contains("1 000.00"));
        // Totals: opening 300 and purchase 1 100, paid 600; the closing balance is the last row's.
        const QString last = squeeze(text.mid(text.lastIndexOf("T O T A L") >= 0 ? text.lastIndexOf("T O T A L")
                                                                                   : text.lastIndexOf("TOTAL")));
        QVERIFY2(last.contains("1 400.00") && last.contains("600.00") && last.contains("800.00"), qPrintable(last));
    }

    void emptyStatementPrintsNoHeader() {
        // A period with no movement: the statement's columns, no row.
        const RowSet rows(purchases::situation(db(), "ENACT", Period{}).columns());
        const report::RowSetSource source(rows);
        const QString text = pdfText(report::supplierStatementReport({}, source, detailed()));
        QVERIFY(text.contains("SITUATION DE FOURNISSEUR : COSIDER")); // the chosen one
        QVERIFY(!text.contains("NOUVEAU SOLDE"));
        QVERIFY(text.contains("0.00"));
    }

    void listsCarryTheirLabelsAndTotals() {
        const RowSet fp = purchases::fournisseurs(db());
        const report::RowSetSource s1(fp);
        QString text = pdfText(report::fournisseursReport({}, s1), "fournisseurs.pdf");
        QVERIFY(text.contains("ETAT FOURNISSEUR GLOBAL"));
        QVERIFY(text.contains("Imprimé le :"));
        QVERIFY(text.contains("800.00"));
        const RowSet pp = purchases::fournisseurProjet(db());
        const report::RowSetSource s2(pp);
        text = pdfText(report::fournisseurProjetReport({}, s2));
        QVERIFY(text.contains("ETAT FOURNISSEUR GLOBAL PAR PROJET"));
        const RowSet ac = purchases::achats(db(), Period{});
        const report::RowSetSource s3(ac, {0}); // a filtered grid: its first row only
        text = pdfText(report::achatsReport({}, s3), "achats.pdf");
        QVERIFY(text.contains("OPERATION ACHATS"));
        QVERIFY(text.contains("NET A PAYER"));
        QCOMPARE(text.count("COSIDER"), 1);
    }
};

QTEST_MAIN(TstPurchasePrintouts)
#include "tst_purchaseprintouts.moc"
