// dalu_bench_journal_pdf: the statement journal of a seeded site (every
// statement with its amounts), read, laid out and written as PDF, as the
// journal's "Imprimer" then "Exporter PDF" do. Prints best and median of
// several runs for the read, the layout pass and the PDF.
//
//   dalu_bench_journal_pdf [--database PATH] [--runs N] [--out FILE.pdf]
//   (default database: the scale-1 site of dalu_seed, DALU_BENCH_DB)

#include "common/BenchTarget.h"
#include "data/Data1.h"
#include "reports/Prepared.h"
#include "reports/Sources.h"
#include "statements/StatementPrintouts.h"
#include "statements/SituationQueries.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace dalu;

namespace {
struct Times {
    QList<double> ms;
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const {
        QList<double> s = ms;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({"database", "seeded database", "path",
                 qEnvironmentVariable("DALU_BENCH_DB", bench::defaultFolder() + "/dalu_bench_s1.fdb")});
    p.addOption({"runs", "measured runs", "n", "5"});
    p.addOption({"out", "keep the PDF here", "file"});
    p.process(app);

    Data1 data;
    QString error;
    if (!data.connectC1(bench::settingsFor("127.0.0.1", 3050, p.value("database")), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir tmp;
    const QString out = p.isSet("out") ? p.value("out") : tmp.filePath("journal.pdf");
    Times read, layout, pdf;
    int pages = 0, rows = 0;
    for (int run = 0; run <= p.value("runs").toInt(); ++run) { // run 0 warms the caches
        QElapsedTimer t;
        t.start();
        const RowSet all = situation::situationsAll(data.C1());
        const double readMs = t.nsecsElapsed() / 1e6;
        const report::RowSetSource source(all); // the report keeps a pointer to it
        const report::Report r = report::journalSituationReport(
            report::statementIdentity(data.IDENTITE()).list, source);
        t.restart();
        const report::PreparedReport prepared = report::prepare(r);
        const double layoutMs = t.nsecsElapsed() / 1e6;
        t.restart();
        report::writePdf(prepared, out);
        const double pdfMs = t.nsecsElapsed() / 1e6;
        if (run == 0) continue;
        read.ms << readMs;
        layout.ms << layoutMs;
        pdf.ms << pdfMs;
        pages = int(prepared.pages.size());
        rows = all.rowCount();
    }
    std::printf("statement journal: %d statements, %d pages\n", rows, pages);
    std::printf("%-22s %10s %10s\n", "step", "best ms", "median ms");
    std::printf("%-22s %10.0f %10.0f\n", "read (query)", read.best(), read.median());
    std::printf("%-22s %10.0f %10.0f\n", "layout", layout.best(), layout.median());
    std::printf("%-22s %10.0f %10.0f\n", "write PDF", pdf.best(), pdf.median());
    return 0;
}
