// dalu_bench_workers: the worker work screen on a seeded site.
//
//   open       the screen made and shown with its default periods (the log
//              tabs on the current month: the month of --today, by default
//              one the seeded site worked in), against the bare fetch of the
//              two month lists;
//   balances   "ETAT DE CRÉANCES" read into its grid (from the balances the
//              database keeps), against the bare read of those, and the
//              same balances summed from the rows (as before they were
//              kept) with their floor, the bare per-source sums;
//   statement  the running statement of the busiest worker on his busiest
//              project, read into its grid (target 200 ms);
//   log, all   the day-work tab with both dates cleared (every row), against
//              its bare fetch (target 1.2x), and a search keystroke in it
//              (target 50 ms);
//   pdf        the payment listing of every payment to PDF: time and peak
//              memory (once, at the end).
// The benchmark only reads the database (a missing one is seeded first).

#include "common/BenchTarget.h"
#include "common/Results.h"
#include "common/Timing.h"
#include "data/Data1.h"
#include "data/DatabaseCreator.h"
#include "data/DbError.h"
#include "data/Ledger.h"
#include "data/RowSet.h"
#include "reports/Prepared.h"
#include "reports/Sources.h"
#include "seed/Seeder.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/PeriodBox.h"
#include "workers/TravauxOuvrierScreen.h"
#include "workers/WorkerPrintouts.h"
#include "workers/WorkerQueries.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace dalu;
using bench::measure;
using bench::Timed;
using bench::memoryKb;
using bench::resetPeak;
using Tab = TF_TRAVAUX_OUVRIER::Tab;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program does (main.cpp): no /etc/localtime look-up per date read.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Times the worker work screen against bare reads."));
    p.addHelpOption();
    const QCommandLineOption database = bench::databaseOption(
        QStringLiteral("Seeded database (env DALU_BENCH_DB); seeded at --scale if missing."));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Firebird server."),
                                    QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption scale(QStringLiteral("scale"), QStringLiteral("Scale of a new seed."),
                                   QStringLiteral("x"), QStringLiteral("1"));
    const QCommandLineOption today(QStringLiteral("today"),
                                   QStringLiteral("The day the screen opens on (yyyy-MM-dd)."),
                                   QStringLiteral("date"), QStringLiteral("2024-06-20"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Measured runs."),
                                  QStringLiteral("n"), QStringLiteral("7"));
    const QCommandLineOption warmup(QStringLiteral("warmup"),
                                    QStringLiteral("Runs before measuring."), QStringLiteral("n"),
                                    QStringLiteral("2"));
    const QCommandLineOption noPdf(QStringLiteral("no-pdf"),
                                   QStringLiteral("Leave out the PDF of every payment."));
    p.addOptions({database, server, scale, today, runs, warmup, noPdf});
    p.process(app);
    const ConnectionSettings s = bench::settingsFor(p.value(server), 3050, p.value(database));
    const int nRuns = std::max(1, p.value(runs).toInt());
    const int nWarmup = std::max(0, p.value(warmup).toInt());
    const QDate day = QDate::fromString(p.value(today), Qt::ISODate);
    if (!day.isValid()) {
        std::fprintf(stderr, "--today: not a date\n");
        return 1;
    }
    DateEdit::setClock([day] { return QDateTime(day, QTime(12, 0)); });

    try {
        if (!bench::localFileExists(s)) {
            std::printf("%s is missing: seeding it at scale %s\n", qPrintable(s.database),
                        qPrintable(p.value(scale)));
            if (!bench::prepareFolder(s))
                throw DbError(QStringLiteral("cannot prepare the folder"));
            DatabaseCreator::create(s);
        }
        if (!seed::isSeeded(s)) {
            seed::SeedOptions o;
            o.scale = p.value(scale).toDouble();
            o.log = [](const QString& line) {
                std::printf("%s\n", qPrintable(line));
                std::fflush(stdout);
            };
            const seed::SeedReport r = seed::seedDatabase(s, o);
            std::printf("seeded %lld rows in %.1f s\n", r.rows, r.totalSeconds);
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }

    Data1 data;
    QString error;
    if (!data.connectC1(s, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QSqlDatabase db = data.C1();

    try {
        // The busiest worker on his busiest project (log rows and payments).
        const RowSet busiest = RowSet::fetch(
            db,
            QStringLiteral("SELECT FIRST 1 U.OUVRIER, U.NUM_PROJET, COUNT(*) FROM ("
                           " SELECT J.OUVRIER, J.NUM_PROJET FROM OUVRIER_JOURNEE J"
                           " UNION ALL SELECT M.OUVRIER, B.NUM_PROJET FROM OUVRIER_MITRAGE M"
                           "  JOIN PROJET_CONTRAT_BLOC_TRAVAUX B ON B.NUM_P_C_B_T = M.NUM_P_C_B_T"
                           " UNION ALL SELECT V.OUVRIER, V.NUM_PROJET FROM OUVRIER_VERSEMENT V"
                           ") U GROUP BY 1, 2 ORDER BY 3 DESC"));
        if (busiest.isEmpty()) throw DbError(QStringLiteral("the database holds no worker rows"));
        const QVariant worker = busiest.value(0, 0), projet = busiest.value(0, 1);
        const Period month = PeriodBox::currentMonth();
        const Period all;
        std::printf("%s: today %s; busiest pair %s / project %s with %s operations; %d warm-up "
                    "and %d measured runs\n",
                    qPrintable(s.database), qPrintable(day.toString(Qt::ISODate)),
                    qPrintable(worker.toString()), qPrintable(projet.toString()),
                    qPrintable(busiest.value(0, 2).toString()), nWarmup, nRuns);

        std::unique_ptr<TF_TRAVAUX_OUVRIER> opened; // closed after each measure, not timed
        TF_TRAVAUX_OUVRIER screen(data);
        screen.show();
        QCoreApplication::processEvents();
        // Before the balances were kept: the same query summing every
        // source's rows.
        ledger::Ledger fromRows = workers::balanceLedger();
        fromRows.stored.reset();
        const ledger::Query summed = ledger::balances(fromRows);
        // The per-source sums the balances add up, each run bare.
        const auto bareSums = [&] {
            RowSet::fetch(db, QStringLiteral("SELECT OUVRIER, NUM_PROJET, SUM(SOLDE_INITIAL) FROM "
                                             "OUVRIER_SOLDE_INITIAL GROUP BY OUVRIER, NUM_PROJET"));
            RowSet::fetch(
                db, QStringLiteral("SELECT M.OUVRIER, B.NUM_PROJET, SUM(M.TOTAL) FROM "
                                   "OUVRIER_MITRAGE M LEFT JOIN PROJET_CONTRAT_BLOC_TRAVAUX B "
                                   "ON B.NUM_P_C_B_T = M.NUM_P_C_B_T GROUP BY M.OUVRIER, "
                                   "B.NUM_PROJET"));
            RowSet::fetch(db, QStringLiteral("SELECT OUVRIER, NUM_PROJET, SUM(TOTAL) FROM "
                                             "OUVRIER_JOURNEE GROUP BY OUVRIER, NUM_PROJET"));
            RowSet::fetch(db, QStringLiteral("SELECT OUVRIER, NUM_PROJET, SUM(VERSEMENT) FROM "
                                             "OUVRIER_VERSEMENT GROUP BY OUVRIER, NUM_PROJET"));
        };
        DataGrid* log = screen.grid(Tab::Journee);
        std::vector<Timed> rounds = {
            {"open the screen",
             [&] {
                 opened = std::make_unique<TF_TRAVAUX_OUVRIER>(data);
                 opened->show();
             },
             {}},
            {"  floor: the two month lists bare",
             [&] {
                 RowSet::fetch(db, workers::mitrageSql(month), month.params());
                 RowSet::fetch(db, workers::journeeSql(month), month.params());
             },
             {}},
            {"ETAT DE CREANCES", [&] { screen.read(Tab::Creances); }, {}},
            {"  floor: the stored balances bare",
             [&] { RowSet::fetch(db, QStringLiteral("SELECT * FROM SOLDE_OUVRIER_PROJET")); },
             {}},

            {"running statement, busiest pair",
             [&] { screen.chooseStatement(worker, projet); },
             {}},
            {"  same query, no grid", [&] { workers::situation(db, worker, projet, all); }, {}},
            {"day work, every date", [&] { screen.read(Tab::Journee); }, {}},
            {"  floor: bare fetch",
             [&] { RowSet::fetch(db, workers::journeeSql(all), all.params()); },
             {}},
            {"balances before: summed from the rows, bare",
             [&] { RowSet::fetch(db, summed.sql, summed.params); },
             {}},
            {"  floor before: per-source sums bare", bareSums, {}},
        };
        screen.period(Tab::Journee)->setPeriod(all);

        // The search index of a new list is built by a worker after the list
        // shows; it is waited for, untimed, before the next measure.
        const auto settle = [&] {
            log->setFindText(QStringLiteral("\u00A4\u00A4"));
            log->setFindText(QString());
        };
        for (int i = 0; i < nWarmup + nRuns; ++i)
            for (Timed& t : rounds) {
                measure(t, i >= nWarmup);
                opened.reset();
                settle();
            }

        // Keystrokes one after the other as typed, then back.
        std::vector<std::pair<QString, std::vector<double>>> keys;
        const QString word = worker.toString().left(6);
        for (int i = 0; i < nWarmup + nRuns; ++i) {
            // The same rows again: nothing typed before is remembered; a text
            // found nowhere waits for the new search index, untimed.
            log->setRows(RowSet(log->rows()));
            log->setFindText(QStringLiteral("\u00A4\u00A4"));
            log->setFindText(QString());
            QCoreApplication::processEvents();
            std::vector<QString> typed;
            for (int n = 1; n <= word.size(); ++n)
                typed.push_back(word.left(n));
            for (int n = word.size() - 1; n >= 0; --n)
                typed.push_back(word.left(n));
            if (keys.empty())
                for (const QString& t : typed)
                    keys.emplace_back(t.isEmpty() ? QStringLiteral("(empty)") : t,
                                      std::vector<double>{});
            for (size_t k = 0; k < typed.size(); ++k) {
                QElapsedTimer clock;
                clock.start();
                log->setFindText(typed[k]);
                QCoreApplication::processEvents();
                if (i >= nWarmup) keys[k].second.push_back(clock.nsecsElapsed() / 1e6);
            }
        }
        log->setFindText(QString());

        std::printf("\nday-work rows: %d; statement rows: %d; balance rows: %d\n",
                    log->rows().rowCount(), screen.grid(Tab::Situation)->rows().rowCount(),
                    screen.grid(Tab::Creances)->rows().rowCount());
        std::printf("\n%-42s %10s %10s\n", "", "best ms", "median ms");
        bench::TableRecorder recordRow(QStringLiteral("workers"));
        for (const Timed& t : rounds) {
            std::printf("%-42s %10.1f %10.1f\n", t.label, t.best(), t.median());
            recordRow(QString::fromUtf8(t.label), t.median());
        }
        std::printf("\nkeystrokes in the day-work search box (\"%s\" typed, then erased):\n",
                    qPrintable(word));
        double worstKey = 0;
        for (const auto& [text, ms] : keys) {
            Timed k{"", {}, ms};
            worstKey = std::max(worstKey, k.median());
            std::printf("  %-20s best %7.1f  median %7.1f ms\n", qPrintable(text), k.best(),
                        k.median());
        }
        const auto ratio = [&](int i) {
            return rounds[size_t(i)].median() / rounds[size_t(i) + 1].median();
        };
        std::printf("\nopen: %.1f ms, %.2fx the bare fetch (target < 1000 ms and 2x)\n",
                    rounds[0].median(), ratio(0));
        std::printf("balances: %.1f ms, %.2fx the stored balances bare (target < 1000 ms); "
                    "summed from the rows (before): %.1f ms, floor %.1f ms\n",
                    rounds[2].median(), ratio(2), rounds[8].median(), rounds[9].median());
        std::printf("statement of the busiest pair: %.1f ms (target 200 ms)\n", rounds[4].median());
        std::printf("day work, every date: %.2fx its fetch (target 1.2x)\n", ratio(6));
        std::printf("worst median keystroke: %.1f ms (target 50 ms)\n", worstKey);

        if (!p.isSet(noPdf)) {
            // Every payment, printed as the payment tab would with both dates cleared.
            screen.tabs()->setCurrentIndex(Tab::Versements);
            screen.period(Tab::Versements)->setPeriod(all);
            screen.read(Tab::Versements);
            const DataGrid* v = screen.grid(Tab::Versements);
            QTemporaryDir dir;
            const QString path = dir.path() + QStringLiteral("/versements.pdf");
            const long rssBefore = memoryKb("VmRSS:");
            resetPeak();
            QElapsedTimer clock;
            clock.start();
            const report::RowSetSource rows(v->rows(), v->visibleRows());
            const report::Report r =
                report::versementsReport(report::listIdentity(data.IDENTITE()), rows, QString());
            const report::PreparedReport prepared = report::prepare(r);
            const double laidOut = clock.nsecsElapsed() / 1e6;
            QString why;
            if (!report::writePdf(prepared, path, r.name, &why)) throw DbError(why);
            const double written = clock.nsecsElapsed() / 1e6;
            std::printf("\npayment listing: %d rows, %d pages; layout %.0f ms, PDF %.0f ms, "
                        "total %.0f ms; file %.1f MB\n",
                        v->visibleRowCount(), prepared.pageCount(), laidOut, written - laidOut,
                        written, QFileInfo(path).size() / 1e6);
            std::printf("memory: resident %ld MB before, peak %ld MB during\n", rssBefore / 1024,
                        memoryKb("VmHWM:") / 1024);
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    } catch (const report::ReportError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
