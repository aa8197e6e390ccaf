// dalu_seed: fills a database with a large generated site.

#include "common/BenchTarget.h"
#include "data/DatabaseCreator.h"
#include "data/DbError.h"
#include "seed/SeedChecks.h"
#include "seed/Seeder.h"
#include "seed/SiteModel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace dalu;

// Works in up to three stages on one database: create or recreate it, seed it, check it. The exit
// code says how far it got: 2 for a refused --scale, 1 when the folder cannot be prepared or a
// DbError stops a stage, 3 when the checks ran and at least one found offending rows, 0 otherwise.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Fills a DALU TP database with a large, reproducible site."));
    p.addHelpOption();
    const QCommandLineOption scale(QStringLiteral("scale"),
                                   QStringLiteral("Size factor (1 = about 2 million rows)."),
                                   QStringLiteral("factor"), QStringLiteral("1"));
    const QCommandLineOption database(
        QStringLiteral("database"), QStringLiteral("Database path on the server."),
        QStringLiteral("path"), bench::defaultFolder() + QStringLiteral("/dalu_seed.fdb"));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Firebird server."),
                                    QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Server port."),
                                  QStringLiteral("port"), QStringLiteral("3050"));
    const QCommandLineOption create(QStringLiteral("create"),
                                    QStringLiteral("Create the empty database first."));
    const QCommandLineOption recreate(
        QStringLiteral("recreate"),
        QStringLiteral("Drop the database if it exists, then create it."));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Random seed."),
                                  QStringLiteral("n"), QStringLiteral("20150101"));
    const QCommandLineOption jobs(QStringLiteral("jobs"),
                                  QStringLiteral("Connections writing in parallel."),
                                  QStringLiteral("n"), QStringLiteral("2"));
    const QCommandLineOption batch(QStringLiteral("batch"),
                                   QStringLiteral("Rows per EXECUTE BLOCK."),
                                   QStringLiteral("rows"), QStringLiteral("100"));
    const QCommandLineOption commit(QStringLiteral("commit"),
                                    QStringLiteral("Rows per transaction."), QStringLiteral("rows"),
                                    QStringLiteral("50000"));
    const QCommandLineOption safeWrites(
        QStringLiteral("safe-writes"),
        QStringLiteral("Keep forced writes and the cache size while loading."));
    const QCommandLineOption buffers(QStringLiteral("buffers"),
                                     QStringLiteral("Cache pages while loading."),
                                     QStringLiteral("pages"), QStringLiteral("16384"));
    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral("Afterwards, check the keys and sums of the site in the server."));
    p.addOptions({scale, database, server, port, create, recreate, seed, jobs, batch, commit,
                  safeWrites, buffers, check});
    // process() ends the program itself for --help and for an unknown option, so the code below
    // sees a command line that parsed.
    p.process(app);

    seed::SeedOptions o;
    bool ok = true;
    o.scale = p.value(scale).toDouble(&ok);
    if (!ok || o.scale <= 0 || o.scale > 100) {
        std::fprintf(stderr, "--scale: a number between 0 and 100\n");
        return 2;
    }
    o.seed = p.value(seed).toULongLong();
    o.jobs = p.value(jobs).toInt();
    // Text that is not a number reads as 0 and is raised to 1; 1000 comes down to 240, which stays
    // 15 below the limit of contexts.
    o.batchRows =
        std::clamp(p.value(batch).toInt(), 1, 240); // a request holds at most 255 contexts
    // Zero, a negative number or plain text becomes 1, so a transaction is given at least one row.
    o.commitRows = std::max(1, p.value(commit).toInt());
    // The option is the negative of the field: without --safe-writes the load runs with fast
    // writes.
    o.fastWrites = !p.isSet(safeWrites);
    // Unlike the two row counts above, 0 is let through here; a negative number becomes 0.
    o.loadPageBuffers = std::max(0, p.value(buffers).toInt());
    // Flushed line by line, because stdout is buffered in blocks when it goes to a file or a pipe
    // and progress would then arrive late.
    o.log = [](const QString& line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    };
    const ConnectionSettings s =
        bench::settingsFor(p.value(server), p.value(port).toInt(), p.value(database));

    try {
        // Started before the drop, so the creation time and the last total both include dropping
        // the old database.
        QElapsedTimer t;
        t.start();
        // When no file is found there is nothing to drop, and --recreate goes on to the creation
        // like --create.
        if (p.isSet(recreate) && bench::localFileExists(s)) {
            DatabaseCreator::drop(s);
            std::printf("dropped %s\n", qPrintable(s.database));
        }
        // --recreate implies --create; giving both still creates the database once.
        if (p.isSet(create) || p.isSet(recreate)) {
            if (!bench::prepareFolder(s)) {
                std::fprintf(stderr, "cannot prepare the folder of %s\n", qPrintable(s.database));
                return 1;
            }
            DatabaseCreator::create(s);
            std::printf("created %s in %.1f s\n", qPrintable(s.database), t.elapsed() / 1000.0);
        }
        // On a site that is already there, --check alone checks it.
        const bool seedIt =
            !(p.isSet(check) && !p.isSet(create) && !p.isSet(recreate) && seed::isSeeded(s));
        // isSeeded() is asked only for --check without --create or --recreate. In that case a
        // seeded site goes straight to the checks, and an unseeded one is filled first. Without
        // --check the seeding runs whatever the database holds.
        if (seedIt) {
            // These counts serve the announcement below; the seeder is given the options, not this
            // object.
            const seed::Counts c = seed::Counts::forScale(o.scale);
            // The text behind each qPrintable() lives until the end of the full statement, so
            // these calls must stay inside the printf arguments and not be kept in a pointer.
            std::printf(
                "seeding %s at scale %g (seed %llu, %d jobs, %d rows per block, %s)\n",
                qPrintable(s.target()), o.scale, static_cast<unsigned long long>(o.seed), o.jobs,
                o.batchRows,
                o.fastWrites
                    ? qPrintable(QStringLiteral("no forced writes, %1 cache pages while loading")
                                     .arg(o.loadPageBuffers))
                    : "forced writes");
            std::printf("  %d projects, %d contracts, %d block works, %d statements / %d lines, %d "
                        "+ %d work rows,\n"
                        "  %d worker payments, %d purchases / %d lines, %d client payments, %d "
                        "cash movements\n",
                        c.projects, c.contracts, c.blockWorks, c.statements, c.statementLines,
                        c.dayRows, c.measuredRows, c.workerPayments, c.purchases, c.purchaseLines,
                        c.clientPayments, c.cashMovements);
            // Pushes the announcement out before the long call that follows.
            std::fflush(stdout);
            const seed::SeedReport r = seed::seedDatabase(s, o);
            // The column widths 38, 10, 9 and 10 are repeated in the rows below; change them
            // together.
            std::printf("\n%-38s %10s %9s %10s\n", "tables", "rows", "seconds", "rows/s");
            // The time is taken as at least one millisecond for the rate, which avoids a division
            // by zero: 500 rows in 0 s print as 500000 rows/s.
            for (const seed::TaskTiming& task : r.tasks)
                std::printf("%-38s %10lld %9.1f %10.0f\n", qPrintable(task.tables), task.rows,
                            task.seconds, task.rows / std::max(0.001, task.seconds));
            // The model and the statistics write no table rows, so their row column stays blank
            // and they have no rate.
            std::printf("%-38s %10s %9.1f\n", "site model in memory", "", r.modelSeconds);
            std::printf("%-38s %10s %9.1f\n", "index statistics", "", r.statisticsSeconds);
            std::printf("%-38s %10lld %9.1f %10.0f\n", "total (seeding)", r.rows, r.totalSeconds,
                        r.rows / std::max(0.001, r.totalSeconds));
            std::printf("total with creation: %.1f s\n", t.elapsed() / 1000.0);
        }
        if (p.isSet(check)) {
            // A separate timer, so that the time shown for the checks leaves out creation and
            // seeding.
            QElapsedTimer ct;
            ct.start();
            int broken = 0;
            std::printf("\nchecks\n");
            for (const seed::CheckResult& c : seed::checkSite(s)) {
                std::printf("  %-62s %s\n", qPrintable(c.check),
                            c.offending
                                ? qPrintable(QStringLiteral("FAILED (%1 rows)").arg(c.offending))
                                : "OK");
                // Counts failed checks, not rows: a check with 12 offending rows adds 1.
                broken += c.offending ? 1 : 0;
            }
            std::printf("checks: %s in %.1f s\n", broken ? "FAILED" : "OK", ct.elapsed() / 1000.0);
            // A code of its own lets a script tell a site with broken data from a run that could
            // not finish.
            if (broken) return 3;
        }
    } catch (const DbError& e) {
        // Reached from whichever stage threw. Nothing is rolled back here: a database created
        // before a failed seeding is not dropped.
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
