// dalu_bench_long_printout: the product state printout of every purchase line
// of a seeded site (about 13 000 pages at scale 1): the time until the
// preview shows its first page, the time it takes to lay out the rest while
// it is open (and the longest the user-interface thread is held by one slice
// of it), the time to write the PDF, and the process's peak memory.
//
//   dalu_bench_long_printout --database PATH [--pdf FILE] [--grab PNG]
//
// --grab saves a picture of the preview as it opens, and as it is once the
// layout is done (on its last page), beside it.

#include "common/BenchTarget.h"
#include "common/Timing.h"
#include "data/Data1.h"
#include "data/DbError.h"
#include "purchases/EtatProduitQueries.h"
#include "purchases/EtatProduitScreen.h"
#include "reports/ListReport.h"
#include "reports/Prepared.h"
#include "reports/ReportPreview.h"
#include "reports/Sources.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

using namespace dalu;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Seeded database."),
                                      QStringLiteral("path"));
    const QCommandLineOption pdf(QStringLiteral("pdf"), QStringLiteral("PDF written."),
                                 QStringLiteral("file"), QDir::tempPath() + QStringLiteral("/etat_produits.pdf"));
    const QCommandLineOption grab(QStringLiteral("grab"), QStringLiteral("Picture of the preview."),
                                  QStringLiteral("png"));
    p.addOptions({database, pdf, grab});
    p.process(app);
    Data1 data;
    QString error;
    if (!data.connectC1(bench::settingsFor(QStringLiteral("127.0.0.1"), 3050, p.value(database)), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    try {
        QElapsedTimer t;
        t.start();
        const RowSet rows = purchases::etatProduit(data.C1());
        const double fetched = t.nsecsElapsed() / 1e6;
        const long afterFetch = bench::memoryKb("VmRSS:");
        const report::RowSetSource source(rows);
        const report::Report r = etatProduitReport(report::listIdentity(data.IDENTITE()), source);

        // What the user waits for: the preview on its first page.
        t.restart();
        std::unique_ptr<report::ReportPreview> preview = report::openPreview(r);
        if (!preview) {
            std::fprintf(stderr, "no preview\n");
            return 1;
        }
        preview->show();
        QCoreApplication::processEvents();
        const double firstPage = t.nsecsElapsed() / 1e6;
        const bool shown = !preview->view()->pageImage().isNull();
        const int pagesAtOpen = preview->view()->pageCount();
        if (p.isSet(grab)) preview->grab().save(p.value(grab));

        // The rest, laid out between events while the preview is open; the
        // user pages on meanwhile.
        QElapsedTimer paging;
        paging.start();
        double longestTurn = 0;
        int turns = 0;
        while (!preview->layoutDone() && !preview->layoutFailed()) {
            if (paging.elapsed() > 500) {
                QElapsedTimer turn;
                turn.start();
                preview->view()->nextPage();
                longestTurn = std::max(longestTurn, turn.nsecsElapsed() / 1e6);
                ++turns;
                paging.restart();
            }
            QCoreApplication::processEvents();
        }
        const double laid = t.nsecsElapsed() / 1e6;
        if (p.isSet(grab)) {
            preview->view()->setCurrentPage(preview->view()->pageCount());
            QCoreApplication::processEvents();
            QString last = p.value(grab);
            last.insert(last.lastIndexOf(QLatin1Char('.')), QStringLiteral("-last"));
            preview->grab().save(last);
        }
        const long afterLayout = bench::memoryKb("VmRSS:");
        const report::PreparedReport& prepared = preview->prepared();
        t.restart();
        const bool written = report::writePdf(prepared, p.value(pdf));
        const double pdfMs = t.nsecsElapsed() / 1e6;
        std::printf("%d lines, %d pages\n", rows.rowCount(), prepared.pageCount());
        std::printf(
            "fetch %.0f ms; preview on page 1 %s in %.0f ms (%d pages ready); every page laid out"
            " %.0f ms after the call, longest slice %.1f ms, %d page turns meanwhile (longest %.1f "
            "ms);"
            " PDF %s in %.0f ms (%.1f MB)\n",
            fetched, shown ? "shown" : "NOT SHOWN", firstPage, pagesAtOpen, laid,
            preview->longestSliceMs(), turns, longestTurn, written ? "written" : "FAILED", pdfMs,
            QFileInfo(p.value(pdf)).size() / 1048576.0);
        std::printf("memory: after the fetch %ld MB, after the layout %ld MB, peak %ld MB\n",
                    afterFetch / 1024, afterLayout / 1024, bench::memoryKb("VmHWM:") / 1024);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
