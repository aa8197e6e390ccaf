// What a printout's preview offers, on real files: the sheet export read back
// with openpyxl, PDF export, the printer, and no preview when preparation fails.

#include "ReportFixtures.h"
#include "platform/SaveFolder.h"
#include "reports/ReportPreview.h"
#include "reports/ReportSheet.h"
#include "ui/Messages.h"
#include "ui/Modal.h"

#include <QJsonArray>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QtTest>

using namespace dalu;
using namespace dalu::report;
using namespace fixtures;

// Builds reports over fixture payments and checks what leaves the program: a workbook, a PDF, a
// page on the printer, or nothing when preparation fails. The modal, message and file dialog
// scripts are set up before showReport runs, because the preview's dialogs are answered while that
// call is still running.
class TestReportOutput : public QObject {
    Q_OBJECT
private slots:
    void xlsxExportKeepsTypesAndTotals();
    void failedPreparationOpensNoPreview_data();
    void failedPreparationOpensNoPreview();
    void previewPrintsAndExports();
};

void TestReportOutput::xlsxExportKeepsTypesAndTotals() {
    const TableSource data = payments(5);
    Report r;
    r.name = "JOURNAL_PAIEMENT";
    buildList(r.section(), paymentLayout());
    // The section keeps a plain pointer, so data must outlive r; it is declared first and
    // therefore destroyed last.
    r.sections[0]->data = &data;
    QTemporaryDir dir;
    const QString path = dir.filePath("journal.xlsx");
    QString error;
    QVERIFY2(writeReportXlsx(r, path, &error), qPrintable(error));

    const QJsonObject book = readXlsx(path);
    QCOMPARE(book["title"].toString(), "JOURNAL_PAIEMENT");
    const QJsonArray rows = book["rows"].toArray();
    // A cell comes back as an array. The checks below read item 0 as the value, 1 as the type ("n"
    // for a number), 2 as the number format and 3 as the date flag.
    auto at = [&](int r, int c) { return rows[r].toArray()[c].toArray(); };
    // The title block first, as printed: the company, its address ..., the title.
    QCOMPARE(at(0, 0)[0].toString(), "SARL BATIR PLUS");
    QCOMPARE(at(1, 0)[0].toString(), "ADRESSE : 12 rue des Oliviers, Blida");
    int head = 0;
    // The caption row is searched for, so the length of the title block above it may change
    // without breaking the checks.
    while (head < rows.size() && at(head, 0)[0].toString() != "PROJET")
        ++head;
    QVERIFY(head < rows.size());
    QCOMPARE(at(head - 2, 0)[0].toString(), "JOURNAL_PAIEMENT");
    // Rows above the captions, the captions, five payments and the closing line: with head at 6
    // the sheet has 13 rows.
    QCOMPARE(rows.size(), head + 1 + 5 + 1);
    auto cell = [&](int r, int c) { return at(head + r, c); };
    const QStringList captions = {"PROJET", "DATE", "COMPTE", "N° CHEQUE RECU", "OBSERVATION", "MONTANT"};
    for (int c = 0; c < captions.size(); ++c)
        QCOMPARE(cell(0, c)[0].toString(), captions[c]);
    // Row 1: a date as a date, the amount as a number with a number format.
    QCOMPARE(cell(1, 1)[0].toString(), "2026-01-02T00:00:00");
    QVERIFY(cell(1, 1)[3].toBool());
    QCOMPARE(cell(1, 5)[1].toString(), "n");
    QCOMPARE(cell(1, 5)[0].toDouble(), data.value(0, 5).toDouble());
    QVERIFY(cell(1, 5)[2].toString().contains("0.00"));
    QCOMPARE(cell(1, 4)[0].toString(), "Row-0001");
    // The closing line: the label under its column, the total a number.
    double expected = 0;
    // Cell row 6 is the closing line, since the payments fill rows 1 to 5 below the captions;
    // source row 0 is cell row 1.
    for (int i = 0; i < 5; ++i)
        expected += data.value(i, 5).toDouble();
    QCOMPARE(cell(6, 4)[0].toString(), "T OT A L");
    QCOMPARE(cell(6, 5)[1].toString(), "n");
    QCOMPARE(cell(6, 5)[0].toDouble(), expected);
}

namespace {
// Column A exists, so the field itself resolves and the failure can come only from counting the
// rows.
class ThrowingSource : public DataSource {
public:
    QStringList columns() const override { return {"A"}; }
    int rowCount() const override { throw std::runtime_error("connexion perdue"); }
    QVariant value(int, int) const override { return {}; }
};
} // namespace

void TestReportOutput::failedPreparationOpensNoPreview_data() {
    QTest::addColumn<int>("fault");
    QTest::newRow("unknown field") << 0;
    QTest::newRow("data source throws") << 1;
    QTest::newRow("expression throws") << 2;
    QTest::newRow("margins wider than the page") << 3;
}

void TestReportOutput::failedPreparationOpensNoPreview() {
    QFETCH(int, fault);
    const TableSource data = payments(3);
    const ThrowingSource broken;
    Report r;
    Section& s = r.section();
    // The two sources are unrelated pointer types, so the cast to the base gives the conditional a
    // common type.
    s.data = fault == 1 ? static_cast<const DataSource*>(&broken) : &data;
    if (fault == 0) s.row << text({0, 0, 50, 5}, field("NO_SUCH_FIELD"));
    if (fault == 1) s.row << text({0, 0, 50, 5}, field("A"));
    if (fault == 2)
        s.summary << text({0, 0, 50, 5}, [](const Context&) -> QVariant { throw std::runtime_error("x"); });
    if (fault == 3) s.page.margins = {150, 10, 150, 10};
    // The std::runtime_error of cases 1 and 2 must also arrive as ReportError; showReport then
    // turns it into false.
    QVERIFY_THROWS_EXCEPTION(ReportError, prepare(r));

    ModalScript modal;
    MessageScript messages;
    QVERIFY(!showReport(r));
    QVERIFY(modal.runs().isEmpty());
    QVERIFY(messages.asked().isEmpty());
}

void TestReportOutput::previewPrintsAndExports() {
    // Sixty rows fill at least two pages, which the page range printed at the end needs.
    const TableSource data = payments(60);
    Report r;
    r.name = "JOURNAL_PAIEMENT";
    r.fileName = "Situation 2 - ECOLE: BLOC A/B - contrat 1";
    buildList(r.section(), paymentLayout());
    r.sections[0]->data = &data;
    QTemporaryDir dir;
    // The workbook's path has no extension on purpose: the export must add it, giving export.xlsx.
    const QString pdf = dir.filePath("export.pdf"), xlsx = dir.filePath("export"),
                  printed = dir.filePath("printed.pdf");

    FileDialogScript files({pdf, xlsx, ""});
    MessageScript messages;
    // A QVERIFY that fails inside the lambda leaves only the lambda. The results start as false,
    // so the check after showReport still notices exports that never ran.
    bool results[4] = {};
    ModalScript modal;
    modal.then([&](QDialog& d) {
        auto& preview = dynamic_cast<ReportPreview&>(d);
        QVERIFY(preview.view()->pageCount() >= 2);
        results[0] = preview.exportPdf();
        results[1] = preview.exportXlsx();
        results[2] = preview.exportPdf(); // cancelled
        results[3] = preview.print();     // the print dialog, cancelled: next step
        d.accept();
    });
    // Queued second because print() opens its dialog from within the first step, while the preview
    // is still open.
    modal.then(ModalScript::reject());
    QVERIFY(showReport(r));
    QCOMPARE(modal.names(), QStringList({"ReportPreview", "QPrintDialog"}));
    QVERIFY(results[0] && results[1] && !results[2] && !results[3]);
    QVERIFY(messages.asked().isEmpty());
    QCOMPARE(files.asked().size(), 3);
    QCOMPARE(files.asked()[0].filter, "PDF (*.pdf)");
    QCOMPARE(files.asked()[1].filter, "Excel (*.xlsx)");
    // A name that says what the file holds, made acceptable as a file name;
    // the next dialog opens where the last file went.
    const QFileInfo first(files.asked()[0].path), second(files.asked()[1].path);
    // The colon and the slash each become a hyphen, and the dialog's own extension is appended.
    QCOMPARE(first.fileName(), "Situation 2 - ECOLE- BLOC A-B - contrat 1.pdf");
    QCOMPARE(second.fileName(), "Situation 2 - ECOLE- BLOC A-B - contrat 1.xlsx");
    QCOMPARE(second.absolutePath(), QFileInfo(pdf).absolutePath());
    QCOMPARE(SaveFolder::folder(), QFileInfo(xlsx).absolutePath());

    const QStringList exported = pdfPages(pdf);
    QVERIFY(exported.size() >= 2);
    // Both %1 take the same number, so a three-page export must end with "Page 3/3".
    QVERIFY(exported.last().contains(QString("Page %1/%1").arg(exported.size())));
    QVERIFY(QFile::exists(xlsx + ".xlsx"));

    // The printer itself, here one that prints to a file: page 2 only.
    const PreparedReport prepared = prepare(r, kPrinted);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 2);
    QList<QPair<int, int>> heard; // what a progress window hears
    QVERIFY(printReport(prepared, printer, [&](int page, int pages) {
        heard.append({page, pages});
        return true;
    }));
    // Progress counts the pages being printed, not the report's: page 2 alone is heard as 1 of 1,
    // while its footer still says 2 of the whole.
    QCOMPARE(heard, (QList<QPair<int, int>>{{1, 1}}));
    const QStringList onPaper = pdfPages(printed);
    QCOMPARE(onPaper.size(), 1);
    QVERIFY(onPaper[0].contains(QString("Page 2/%1").arg(prepared.pageCount())));
    QVERIFY(onPaper[0].contains("Row-00"));
}

QTEST_MAIN(TestReportOutput)
#include "tst_reportoutput.moc"
