// dalu_bench_long_printout: the product state printout of every purchase line
// of a seeded site (about 16 000 pages at scale 1): the time to lay the pages
// out (what the preview waits for before its first page), the time to write
// the PDF, and the process's peak memory.
//
//   dalu_bench_long_printout --database PATH [--pdf FILE]

#include "common/BenchTarget.h"
#include "common/Timing.h"
#include "data/Data1.h"
#include "data/DbError.h"
#include "purchases/EtatProduitQueries.h"
#include "purchases/EtatProduitScreen.h"
#include "reports/ListReport.h"
#include "reports/Prepared.h"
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
    p.addOptions({database, pdf});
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
        t.restart();
        const report::PreparedReport prepared = report::prepare(r);
        const double laid = t.nsecsElapsed() / 1e6;
        const long afterLayout = bench::memoryKb("VmRSS:");
        t.restart();
        const bool written = report::writePdf(prepared, p.value(pdf));
        const double pdfMs = t.nsecsElapsed() / 1e6;
        std::printf("%d lines, %d pages\n", rows.rowCount(), prepared.pageCount());
        std::printf("fetch %.0f ms; layout of every page (the preview's first page waits for it) %.0f ms;"
                    " PDF %s in %.0f ms (%.1f MB)\n",
                    fetched, laid, written ? "written" : "FAILED", pdfMs,
                    QFileInfo(p.value(pdf)).size() / 1048576.0);
        std::printf("memory: after the fetch %ld MB, after the layout %ld MB, peak %ld MB\n",
                    afterFetch / 1024, afterLayout / 1024, bench::memoryKb("VmHWM:") / 1024);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
