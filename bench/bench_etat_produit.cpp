// dalu_bench_etat_produit: the product state screen on a seeded site (every
// purchase line, 300 000 at scale 1, 12 columns), read only:
//   - its opening against the fetch of its rows (bare, and with the date texts);
//   - search keystrokes in its find box once the find index is built;
//   - the opening of a column's value-filter pop-up, for each column;
//   - the XLSX export of every row, through the screen's own button;
//   - its printout of every row: the preview on its first page, the layout of
//     the rest behind it, and (with --pdf) the PDF.
//
//   dalu_bench_etat_produit --database PATH [--runs 3] [--pdf FILE]

#include "common/BenchTarget.h"
#include "common/Results.h"
#include "common/Timing.h"
#include "data/Data1.h"
#include "data/DbError.h"
#include "data/RowSet.h"
#include "purchases/EtatProduitQueries.h"
#include "purchases/EtatProduitScreen.h"
#include "reports/ReportPreview.h"
#include "reports/Sources.h"
#include "ui/DataGrid.h"
#include "ui/DataGridHeader.h"
#include "ui/Messages.h"
#include "ui/Modal.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace dalu;

namespace {

// Calls f directly and drops any result it returns. Paints and other queued work count only when f
// runs the event loop itself, as the callers below do.
template <class F> double timedMs(F f) {
    QElapsedTimer e;
    e.start();
    f();
    return e.nsecsElapsed() / 1e6;
}

// Sorts its own copy, so the samples keep their order. With an even count it returns the upper
// middle value: the third of four.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // QApplication reads the platform when it is constructed, so this has to come first; a value
    // from the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // glibc takes a value with a leading colon as a time zone file, so local times stay those of
    // the machine. With TZ unset it may check that file again at each conversion, which would
    // weigh on rows full of dates.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("Seeded database."), QStringLiteral("path"));
    const QCommandLineOption runs(QStringLiteral("runs"),
                                  QStringLiteral("Runs of the fetch and the opening."),
                                  QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption pdf(QStringLiteral("pdf"),
                                 QStringLiteral("Also write the printout's PDF there."),
                                 QStringLiteral("file"));
    p.addOptions({database, runs, pdf});
    p.process(app);
    // Serves the fetches, the openings and each column's pop-up; unreadable text gives 1.
    const int n = std::max(1, p.value(runs).toInt());
    Data1 data;
    QString error;
    if (!data.connectC1(bench::settingsFor(QStringLiteral("127.0.0.1"), 3050, p.value(database)),
                        &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QSqlDatabase db = data.C1();
    try {
        // The fetch and the opening, alternated so that both see the same load.
        std::vector<double> bare, withTexts, open;
        int lines = 0;
        for (int i = 0; i < n; ++i) {
            bare.push_back(timedMs(
                [&] { lines = RowSet::fetch(db, purchases::etatProduitSql()).rowCount(); }));
            withTexts.push_back(timedMs([&] { purchases::etatProduit(db); }));
            // The screen is a local of the timed function, so its destruction is part of the
            // figure along with its construction, its rows and the events of its first showing.
            open.push_back(timedMs([&] {
                TF_ETAT_PRODUIT screen(data);
                screen.show();
                QCoreApplication::processEvents();
            }));
            // Handles what the closed screen left queued, so that it is not charged to the next
            // round.
            QCoreApplication::processEvents();
        }
        std::printf("%d lines; fetch %.0f ms, with the date texts %.0f ms; screen open %.0f ms "
                    "(%.2fx the fetch with its texts, %.2fx the bare fetch)\n",
                    lines, median(bare), median(withTexts), median(open),
                    median(open) / median(withTexts), median(open) / median(bare));
        bench::record(QStringLiteral("stock state: fetch"), median(bare));
        bench::record(QStringLiteral("stock state: screen open"), median(open));

        // This second screen stays open to the end: the search, the pop-ups, the export and the
        // printout all work on it.
        TF_ETAT_PRODUIT screen(data);
        screen.show();
        QCoreApplication::processEvents();
        DataGrid* g = screen.grid();
        // The call above handled the events of the showing; this one times the work still queued
        // after them. The keystrokes must come later, or the first would bear that cost.
        const double index = timedMs([] { QCoreApplication::processEvents(); });

        // Keystrokes as typed in the find box (the rows shown repainted).
        std::vector<double> keys;
        // Five letters are typed and then removed one by one, which gives ten samples. The last
        // text is empty, so the export and the printout below see every row again.
        for (const char* s : {"C", "CI", "CIM", "CIME", "CIMEN", "CIME", "CIM", "CI", "C", ""}) {
            keys.push_back(timedMs([&] {
                // setText signals a change only when the text differs, which holds at each step
                // here, so the screen's own search runs every time.
                screen.searchBox()->setText(QString::fromLatin1(s));
                QCoreApplication::processEvents();
                g->view()->viewport()->repaint();
            }));
        }
        std::printf("find index %.0f ms; search keystroke median %.1f ms, worst %.1f ms\n", index,
                    median(keys), *std::max_element(keys.begin(), keys.end()));
        bench::record(QStringLiteral("stock state: search keystroke (median)"), median(keys));

        // A header's filter button: the pop-up with the column's values (the
        // median of the runs for each column).
        auto* header = static_cast<DataGridHeader*>(g->view()->horizontalHeader());
        std::printf("filter pop-up opening (ms):");
        double worstPopup = 0;
        for (int c = 0; c < g->columnCount(); ++c) {
            std::vector<double> times;
            for (int i = 0; i < n; ++i) {
                times.push_back(timedMs([&] {
                    // Emitting the header's signal stands in for a mouse click; the events handled
                    // next let the pop-up appear within the measured time.
                    emit header->filterButtonClicked(c);
                    QCoreApplication::processEvents();
                }));
                // The signal hands back no pointer, so the pop-up is found among the top-level
                // windows by its object name.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == QStringLiteral("gridFilterPopup")) w->close();
                // No exec() is running, and processEvents() alone can leave deferred deletions
                // pending. Sending them explicitly frees a pop-up that uses deleteLater() before
                // the next one opens.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QCoreApplication::processEvents();
            }
            const double ms = median(times);
            // Keeps the largest of the columns' medians, not the slowest single opening: medians
            // of 12, 40 and 25 give 40.
            worstPopup = std::max(worstPopup, ms);
            std::printf(" %s %.0f;", qPrintable(g->column(c).field), ms);
        }
        std::printf(" worst %.0f\n", worstPopup);
        bench::record(QStringLiteral("stock state: filter pop-up (worst column)"), worstPopup);

        // "Transfert vers Excel": the file named, "Open file ...?" answered No.
        QTemporaryDir dir;
        // The temporary folder and the file go when dir is destroyed, so the size is read below
        // while dir is still alive.
        const QString xlsx = dir.filePath(QStringLiteral("etat.xlsx"));
        double exportMs = 0;
        bool exported = false;
        {
            // The scripted answers must be in place before the export starts, since nobody is
            // there to answer a dialog. The block ends them before the printout.
            FileDialogScript files({xlsx});
            MessageScript messages({false});
            exportMs = timedMs([&] { exported = screen.exportXlsx(); });
        }
        std::printf("XLSX export of %d rows %s in %.0f ms (%.1f MB)\n", g->visibleRowCount(),
                    exported ? "written" : "FAILED", exportMs, QFileInfo(xlsx).size() / 1048576.0);
        bench::record(QStringLiteral("stock state: XLSX export"), exportMs);

        // The printout of the rows shown, as the print button makes it.
        const report::RowSetSource source(g->rows(), g->visibleRows());
        const report::Report r = etatProduitReport(report::listIdentity(data.IDENTITE()), source);
        // One clock serves both printout figures, so the time for all the pages includes the time
        // to the first page.
        QElapsedTimer t;
        t.start();
        std::unique_ptr<report::ReportPreview> preview = report::openPreview(r, &screen);
        if (!preview) {
            std::fprintf(stderr, "no preview\n");
            return 1;
        }
        preview->show();
        QCoreApplication::processEvents();
        const double firstPage = t.nsecsElapsed() / 1e6;
        // The layout advances in slices from the event loop, so events must keep being handled for
        // it to end. Testing for failure as well keeps a failed layout from looping here for good.
        while (!preview->layoutDone() && !preview->layoutFailed())
            QCoreApplication::processEvents();
        const double laid = t.nsecsElapsed() / 1e6;
        std::printf("printout: first page shown after %.0f ms, %d pages laid out after %.0f ms "
                    "(longest slice "
                    "%.1f ms)\n",
                    firstPage, preview->prepared().pageCount(), laid, preview->longestSliceMs());
        bench::record(QStringLiteral("stock state printout: first page shown"), firstPage);
        bench::record(QStringLiteral("stock state printout: every page laid out"), laid);
        bench::record(QStringLiteral("stock state printout: pages"), preview->prepared().pageCount(), "pages");
        if (p.isSet(pdf)) {
            bool written = false;
            // Works on pages already laid out, so this time is that of writing the PDF alone.
            const double ms =
                timedMs([&] { written = report::writePdf(preview->prepared(), p.value(pdf)); });
            std::printf("PDF %s in %.0f ms (%.1f MB)\n", written ? "written" : "FAILED", ms,
                        QFileInfo(p.value(pdf)).size() / 1048576.0);
        }
        // Read after the PDF, so with --pdf the peak includes its writing.
        bench::record(QStringLiteral("stock state: peak memory of the process"), bench::memoryKb("VmHWM:") / 1024.0, "MB");
        // Whole division drops the fraction here: 2047 kB prints as 1 MB, while the recorded
        // figure keeps its decimals.
        std::printf("memory: now %ld MB, peak %ld MB\n", bench::memoryKb("VmRSS:") / 1024,
                    bench::memoryKb("VmHWM:") / 1024);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
