// The product state on the real database: which lines it lists, the date
// texts, the footer under filters and search, and its printout read back.

#include "PurchaseFixture.h"
#include "data/Data1.h"
#include "purchases/EtatProduitQueries.h"
#include "purchases/EtatProduitScreen.h"
#include "reports/Prepared.h"
#include "reports/Sources.h"
#include "testlib/TestDatabase.h"
#include "ui/DataGrid.h"

#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace dalu;
using pfixture::at;

namespace {
QString pdfText(const report::PreparedReport& prepared) {
    // The directory and the PDF in it are deleted when this function returns, so the text is read,
    // and any copy made, before that.
    QTemporaryDir dir;
    const QString pdf = dir.filePath("etat.pdf");
    QString error;
    if (!report::writePdf(prepared, pdf, {}, &error)) return "<" + error + ">";
    if (qEnvironmentVariableIsSet("DALU_KEEP_PICTURES")) QFile::copy(pdf, QDir::temp().filePath("etat.pdf"));
    QProcess p;
    // "-layout" keeps a row's columns side by side and the final "-" sends the text to standard
    // output, which is read once the process has ended.
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

// The slots run in the order declared and share the rows that initTestCase puts in. The later
// slots only read them, so the counts they expect hold for each one.
class TstEtatProduit : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    QSqlDatabase db() { return data1.C1(); }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        pfixture::site(db());
        // Half an hour before midnight: the listed date must still be 05/03/2025, with no time in
        // it.
        pfixture::purchase(db(), 1, at(2025, 3, 5, 23, 30), "COSIDER", 1);
        pfixture::line(db(), 1, "CIMENT", 10, 100);
        pfixture::line(db(), 1, "SABLE", 4, 25);
        // The first instant of April, the other side of the month filter's edge.
        pfixture::purchase(db(), 2, at(2025, 4, 1, 0, 0), "ENACT", 2);
        pfixture::line(db(), 2, "CIMENT", 3, 110);
        pfixture::purchase(db(), 3, at(2025, 3, 20), "SARL BATIMAT", 2); // no line
        // A payment takes a number like a purchase but has no lines, so number 4 must not be
        // listed.
        pfixture::payment(db(), 4, at(2025, 3, 21), "COSIDER", 1, 500);
    }

    void listsLinesOfPurchasesOnly() {
        const RowSet rows = purchases::etatProduit(db());
        // Two lines of purchase 1 and one of purchase 2; purchase 3 and payment 4 bring none.
        QCOMPARE(rows.rowCount(), 3);
        for (int r = 0; r < rows.rowCount(); ++r)
            QVERIFY(rows.value(r, "NUM_ACHAT").toInt() == 1 || rows.value(r, "NUM_ACHAT").toInt() == 2);
        // Both columns are needed to find the row: purchase 1 has two lines and CIMENT is in two
        // purchases.
        const int r = rows.findRow({"NUM_ACHAT", "PRODUIT"}, {1, "CIMENT"});
        QCOMPARE(rows.value(r, "DATE").toString(), QString("05/03/2025"));
        // The leading space belongs to the text, and a filter on the month must carry it too.
        QCOMPARE(rows.value(r, "MOIS").toString(), QString(" 2025_03"));
        QCOMPARE(rows.value(r, "ANNEE").toString(), QString(" 2025"));
        QCOMPARE(rows.value(r, "PROJET").toString(), QString("ECOLE"));
        QCOMPARE(rows.value(r, "FOURNISSEUR").toString(), QString("COSIDER"));
        QCOMPARE(rows.value(r, "MONTANT").toDouble(), 1000.0);
    }

    void filtersAndSearchDriveTheFooter() {
        TF_ETAT_PRODUIT screen(data1);
        DataGrid* g = screen.grid();
        // This footer counts rows: three lines, though they come from two purchases.
        QCOMPARE(g->footerValue("PROJET").toInt(), 3);
        g->setColumnFilter("PRODUIT", {"CIMENT"});
        // The two filters narrow together: CIMENT leaves purchases 1 and 2, March then leaves
        // purchase 1, with 10 x 100 = 1000.
        g->setColumnFilter("MOIS", {" 2025_03"});
        QCOMPARE(g->visibleRowCount(), 1);
        QCOMPARE(g->sum("QTE"), 10.0);
        QCOMPARE(g->sum("MONTANT"), 1000.0);
        // The filters go before the search, since ENACT's only line is in April and March would
        // hide it.
        g->clearColumnFilters();
        screen.searchBox()->setText("ENACT");
        QCOMPARE(g->visibleRowCount(), 1);
        // 3 x 110, the one line of purchase 2.
        QCOMPARE(g->sum("MONTANT"), 330.0);
        screen.searchBox()->clear();
        QCOMPARE(g->visibleRowCount(), 3);
    }

    // Labels exact, the shown rows only, totals over every row across pages.
    void printoutReadsBack() {
        TF_ETAT_PRODUIT screen(data1);
        DataGrid* g = screen.grid();
        g->setColumnFilter("PRODUIT", {"CIMENT"});
        {
            // The source takes the grid's rows together with the list of visible ones, which is
            // how the filter reaches the paper.
            const report::RowSetSource source(g->rows(), g->visibleRows());
            const report::Report r = etatProduitReport({}, source);
            const QString text = pdfText(report::prepare(r));
            QVERIFY(text.contains("ETAT DES PRODUITS"));
            QVERIFY(text.contains("Imprimé le :"));
            // 1000 + 330, the two CIMENT lines, with a space between the thousands.
            QVERIFY(text.contains("1 330.00"));
            QVERIFY(!text.contains("SABLE"));
        }
        // Many rows over several pages: the closing total is over all of them.
        RowSet many(QStringList{"PROJET", "FOURNISSEUR", "PRODUIT", "DATE", "PRIX_ACHAT", "QTE", "MONTANT"});
        // 120 rows of 100.00 make the 12 000.00 looked for below; a total of the last page alone
        // would be smaller.
        for (int i = 0; i < 120; ++i)
            many.appendRow({QString("PROJET TRES LONG NUMERO %1 AVEC UN NOM QUI NE TIENT PAS").arg(i), "COSIDER",
                            "CIMENT", "05/03/2025", 100.0, 1.0, 100.0});
        const report::RowSetSource source(many);
        const report::Report r = etatProduitReport({}, source);
        const report::PreparedReport prepared = report::prepare(r);
        QVERIFY(prepared.pageCount() > 2);
        const QString text = pdfText(prepared);
        QVERIFY(text.contains("12 000.00"));
        QCOMPARE(text.count("MONTANT"), 1); // the header once
        // Both %1 take the page count, so five pages would give "Page 5/5", the last page's
        // number.
        QVERIFY(text.contains(QString("Page %1/%1").arg(prepared.pageCount())));
    }
};

// Makes the application object that the screens need, then runs the slots.
QTEST_MAIN(TstEtatProduit)
#include "tst_etatproduit.moc"
