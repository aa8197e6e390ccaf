// A report laid out a slice at a time, as the preview does for a long one:
// the same pages as at once; the preview shows the first pages while the rest
// is laid out, prints and exports every page with its true "of M", stops
// when closed, and says a failure found late.

#include "ReportFixtures.h"
#include "reports/ReportPreview.h"
#include "reports/Sources.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"
#include "ui/Modal.h"

#include <QtTest>

using namespace dalu;
using namespace dalu::report;
using namespace fixtures;

namespace {

// Two groups with headers and footers, a detail under some rows, wrapped
// texts of several heights, a summary: every kind of band a slice may stop
// between.
struct Fixture {
    TableSource data{{"G", "N", "T"}};
    TableSource lines{QStringList{"L"}};
    Report r;
    explicit Fixture(int rows) {
        lines.append({"ligne a"});
        lines.append({"ligne b"});
        for (int i = 0; i < rows; ++i)
            data.append(
                {i < rows / 3 ? "A" : "B", i,
                 i % 7 == 0
                     ? QString("un texte assez long pour tenir sur plusieurs lignes %1").arg(i)
                     : QString("court %1").arg(i)});
        Section& s = r.section(PageSetup::a4Portrait(10));
        s.data = &data;
        Group& g = s.groupBy("G");
        g.header << text({0, 0, 100, 6}, concat("Groupe ", "G")).bold();
        g.footer << text({0, 0, 100, 6}, sumOf("N"));
        g.repeatHeader = true;
        s.row << text({0, 0, 20, 5}, field("N")) << text({20, 0, 40, 5}, field("T")).wrap();
        s.detail.rows = [this](const Context& c) -> std::shared_ptr<const DataSource> {
            if (c.field("N").toInt() % 5) return {};
            return std::shared_ptr<const DataSource>(&lines, [](const DataSource*) {});
        };
        s.detail.row << text({30, 0, 40, 5}, field("L"));
        s.summary << text({0, 0, 100, 6}, sumOf("N"));
        s.pageFooter << text({0, 0, 100, 6}, pageOfPages());
    }
};

} // namespace

class TestLongReport : public QObject {
    Q_OBJECT
private slots:
    void slicesGiveThePagesOfOneLayout();
    void previewShowsFirstPagesThenAll();
    void closingStopsTheLayout();
    void lateFailureIsSaidAndClosesThePreview();
    void gridRowsWaitWhileAPreviewIsOpen();
};

void TestLongReport::slicesGiveThePagesOfOneLayout() {
    const Fixture f(400);
    const PreparedReport whole = prepare(f.r, kPrinted);
    QVERIFY(whole.pageCount() > 5);
    // One page per slice: a deadline already past, one more final page each time.
    LayoutJob job(f.r, kPrinted);
    int slices = 0;
    while (!job.run(QDeadlineTimer(0), job.finalPages() + 1)) {
        ++slices;
        QVERIFY(!job.prepared().complete);
    }
    QVERIFY(slices >= whole.pageCount() - 1);
    const PreparedReport& sliced = job.prepared();
    QVERIFY(sliced.complete);
    QCOMPARE(sliced.pageCount(), whole.pageCount());
    for (int p = 0; p < whole.pageCount(); ++p) {
        const QList<PlacedBand>& a = whole.pages[p].bands;
        const QList<PlacedBand>& b = sliced.pages[p].bands;
        QCOMPARE(b.size(), a.size());
        for (int i = 0; i < a.size(); ++i) {
            QCOMPARE(b[i].band, a[i].band);
            QCOMPARE(b[i].context.row, a[i].context.row);
            QCOMPARE(b[i].context.page, p + 1);
            QCOMPARE(b[i].y, a[i].y);
            QCOMPARE(b[i].height, a[i].height);
        }
    }
}

void TestLongReport::previewShowsFirstPagesThenAll() {
    const Fixture f(400);
    const int total = prepare(f.r, kPrinted).pageCount();
    auto job = std::make_unique<LayoutJob>(f.r, kPrinted);
    job->run(QDeadlineTimer(0), 1); // what a long report has when the preview opens
    ReportPreview preview(f.r, std::move(job));
    QCOMPARE(preview.view()->pageCount(), 1);
    QCOMPARE(preview.view()->currentPage(), 1);
    QVERIFY(!preview.view()->complete());
    QVERIFY(!preview.view()->pageImage().isNull());

    // The PDF export waits for the last page: every page says its true M.
    QTemporaryDir dir;
    const QString pdf = dir.filePath("long.pdf");
    FileDialogScript files({pdf});
    QVERIFY(preview.exportPdf());
    QVERIFY(preview.layoutDone());
    QCOMPARE(preview.view()->pageCount(), total);
    QVERIFY(preview.view()->complete());
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), total);
    for (int p = 0; p < total; ++p)
        QVERIFY2(pages[p].contains(QString("Page %1/%2").arg(p + 1).arg(total)),
                 qPrintable(pages[p]));
    // The user pages through the preview.
    preview.view()->setCurrentPage(total);
    QCOMPARE(preview.view()->currentPage(), total);
    preview.view()->setCurrentPage(total + 5);
    QCOMPARE(preview.view()->currentPage(), total);
}

void TestLongReport::closingStopsTheLayout() {
    const Fixture f(3000);
    auto job = std::make_unique<LayoutJob>(f.r, kPrinted);
    job->run(QDeadlineTimer(0), 1);
    auto* preview = new ReportPreview(f.r, std::move(job));
    preview->show();
    QCoreApplication::processEvents(); // a slice or two
    preview->reject();
    const int pages = preview->prepared().pageCount();
    QTest::qWait(50); // no slice runs once closed
    QCOMPARE(preview->prepared().pageCount(), pages);
    QVERIFY(!preview->layoutDone());
    delete preview; // mid-layout
}

void TestLongReport::lateFailureIsSaidAndClosesThePreview() {
    // The summary fails: found only once every row is laid out.
    Fixture f(3000);
    f.r.sections[0]->summary << text({0, 0, 10, 5}, [](const Context&) -> QVariant {
        throw std::runtime_error("somme impossible");
    });
    auto job = std::make_unique<LayoutJob>(f.r, kPrinted);
    job->run(QDeadlineTimer(0), 1);
    ReportPreview preview(f.r, std::move(job));
    MessageScript messages;
    preview.show();
    QTRY_VERIFY_WITH_TIMEOUT(preview.layoutFailed(), 30000);
    QVERIFY(!preview.isVisible());
    QCOMPARE(messages.asked().size(), 1);
    QVERIFY(messages.asked()[0].text.contains("somme impossible"));
    // Nothing is exported from a layout that failed.
    FileDialogScript files({QDir::temp().filePath("never.pdf")});
    QVERIFY(!preview.exportPdf());
    QVERIFY(!QFile::exists(QDir::temp().filePath("never.pdf")));
}

// A list printout reads the grid's rows while its pages are laid out: rows
// read meanwhile (another workstation's save) wait until the preview closes.
void TestLongReport::gridRowsWaitWhileAPreviewIsOpen() {
    DataGrid grid;
    grid.setColumns({{"N", "N", ColumnKind::Integer}});
    grid.setRows(RowSet::fromValues({"N"}, {{1}, {2}, {3}}));
    const RowSetSource shown(grid.rows(), grid.visibleRows());
    const Fixture f(400);
    auto job = std::make_unique<LayoutJob>(f.r, kPrinted);
    job->run(QDeadlineTimer(0), 1);
    {
        ReportPreview preview(f.r, std::move(job));
        grid.setRows(RowSet::fromValues({"N"}, {{7}}));
        grid.setRowsLater(RowSet::fromValues({"N"}, {{8}, {9}}));
        QCOMPARE(shown.rowCount(), 3);
        QCOMPARE(shown.value(2, 0).toInt(), 3);
        QVERIFY(grid.hasHeldRows());
        QVERIFY(preview.finishLayout());
    }
    QVERIFY(!grid.hasHeldRows());
    QCOMPARE(grid.rows().rowCount(), 2); // the newest rows
    QCOMPARE(grid.value(1, "N").toInt(), 9);
}

QTEST_MAIN(TestLongReport)
#include "tst_longreport.moc"
