// dalu_bench_projet: opening the project workspace on a seeded database.
//
// Measured, best and median of several runs:
//   floor     the bare RowSet::fetch of the workspace's five queries, in the
//             order the screen reads them: companies, projects, the contracts
//             of the first project, the blocks of its first contract, the
//             block works of the first block (each list with its figures)
//   open      TF_PROJET built (the same five lists read, Taux added, grids
//             filled) and shown offscreen, up to its first paint
//   projects  the project list alone (what entering the "PROJET" tab costs)
// Target: open within twice the floor and under one second.
//
//   dalu_bench_projet [--database PATH] [--server HOST] [--port N] [--runs N] [--tour SECONDS]
// The database must already be seeded (dalu_seed); it is only read.
// --tour then shows the workspace on a real display, each tab and each editor
// for that many seconds, to look at it (QT_QPA_PLATFORM=xcb).

#include "common/BenchTarget.h"
#include "common/Results.h"
#include "data/Data1.h"
#include "data/DbError.h"
#include "data/RowSet.h"
#include "data/Record.h"
#include "projects/ProjetEditors.h"
#include "projects/ProjetQueries.h"
#include "projects/ProjetScreen.h"
#include "ui/DataGrid.h"
#include "ui/RecordCommands.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QThread>
#include <algorithm>
#include <memory>
#include <cstdio>
#include <vector>

using namespace dalu;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double best(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

struct Figure {
    const char* name;
    std::vector<double> ms;
};

// The five queries as the screen chains them; returns the rows read.
long long bareFetch(const QSqlDatabase& db, std::vector<double>* perList) {
    long long rows = 0;
    QElapsedTimer t;
    auto timed = [&](int i, const QString& sql, const QVariantList& params) {
        t.start();
        RowSet r = RowSet::fetch(db, sql, params);
        (*perList)[size_t(i)] += double(t.nsecsElapsed()) / 1e6;
        rows += r.rowCount();
        return r;
    };
    timed(0, projet::entreprisesSql(), {});
    const RowSet p = timed(1, projet::projetsSql(), {});
    if (p.isEmpty()) return rows;
    const QVariant pr = p.value(0, QStringLiteral("NUM_PROJET"));
    const RowSet c = timed(2, projet::contratsSql(), {pr});
    if (c.isEmpty()) return rows;
    const QVariant co = c.value(0, QStringLiteral("NUM_CONTRAT"));
    const RowSet b = timed(3, projet::blocsSql(), {pr, co});
    if (b.isEmpty()) return rows;
    timed(4, projet::travauxSql(), {pr, co, b.value(0, QStringLiteral("BLOC"))});
    return rows;
}

void wait(double seconds) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < seconds * 1000) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

// Each tab, then each editor on the current row (shown, never saved).
void tour(Data1& data, double seconds) {
    TF_PROJET screen(data);
    screen.show();
    for (int t = 0; t < 5; ++t) {
        screen.tabs()->setCurrentIndex(t);
        std::printf("tab %s\n", qPrintable(screen.tabs()->tabText(t)));
        std::fflush(stdout);
        wait(seconds);
    }
    const struct {
        TF_PROJET::Tab tab;
        const char* table;
    } editors[] = {{TF_PROJET::ENTREPRISE, "ENTREPRISE"},
                   {TF_PROJET::PROJET, "PROJET"},
                   {TF_PROJET::CONTRAT, "PROJET_CONTRAT"},
                   {TF_PROJET::BLOC, "PROJET_CONTRAT_BLOC"},
                   {TF_PROJET::TRAVAUX, "PROJET_CONTRAT_BLOC_TRAVAUX"}};
    for (const auto& e : editors) {
        const DataGrid* g = screen.grid(e.tab);
        if (g->currentSourceRow() < 0) continue;
        Record r = Record::edit(QLatin1String(e.table), g->rows(), g->currentSourceRow());
        std::unique_ptr<QDialog> d;
        switch (e.tab) {
        case TF_PROJET::ENTREPRISE: d.reset(new TF_Ajouter_Modifier_ENTREPRISE(r, &screen)); break;
        case TF_PROJET::PROJET: d.reset(new TF_Ajouter_Modifier_PROJET(r, data.C1(), &screen)); break;
        case TF_PROJET::CONTRAT: d.reset(new TF_Ajouter_Modifier_CONTRAT(r, &screen)); break;
        case TF_PROJET::BLOC:
            d.reset(new TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC(r, data.C1(), &screen));
            break;
        case TF_PROJET::TRAVAUX:
            d.reset(new TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC_TRAVAUX(r, data.C1(), &screen));
            break;
        }
        std::printf("editor %s\n", qPrintable(d->objectName()));
        std::fflush(stdout);
        d->show();
        wait(seconds);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Opening the project workspace on a seeded database."));
    p.addHelpOption();
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Seeded database."),
                                      QStringLiteral("path"),
                                      bench::defaultFolder() + QStringLiteral("/dalu_seed.fdb"));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Firebird server."),
                                    QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Server port."),
                                  QStringLiteral("port"), QStringLiteral("3050"));
    const QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("Runs per figure."),
                                     QStringLiteral("n"), QStringLiteral("7"));
    const QCommandLineOption tourOpt(QStringLiteral("tour"),
                                     QStringLiteral("Then show each tab and editor that long."),
                                     QStringLiteral("seconds"));
    p.addOptions({database, server, port, runsOpt, tourOpt});
    p.process(app);
    const int runs = std::max(1, p.value(runsOpt).toInt());

    Data1 data;
    QString error;
    if (!data.connectC1(bench::settingsFor(p.value(server), p.value(port).toInt(), p.value(database)),
                        &error)) {
        std::fprintf(stderr, "connection: %s\n", qPrintable(error));
        return 1;
    }

    static const char* const lists[] = {"companies", "projects", "contracts of the first project",
                                        "blocks of its first contract", "works of the first block"};
    std::vector<double> perList(5, 0.0);
    Figure floor{"floor (bare fetch of the five lists)", {}};
    Figure open{"open (TF_PROJET built, shown, painted)", {}};
    Figure projects{"project list re-read (PROJET tab)", {}};
    long long rows = 0;
    int shownRows[5] = {};

    try {
        // One unmeasured round warms the server's cache and the client's code.
        std::vector<double> ignored(5, 0.0);
        bareFetch(data.C1(), &ignored);
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            rows = bareFetch(data.C1(), &perList);
            floor.ms.push_back(double(t.nsecsElapsed()) / 1e6);

            t.start();
            {
                TF_PROJET screen(data);
                screen.show();
                QApplication::processEvents(); // the first paint
                open.ms.push_back(double(t.nsecsElapsed()) / 1e6);
                for (int l = 0; l < 5; ++l)
                    shownRows[l] = screen.grid(TF_PROJET::Tab(l == 0 ? TF_PROJET::ENTREPRISE : l - 1))
                                       ->rows()
                                       .rowCount();
                t.start();
                screen.readProjets();
                projects.ms.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            QApplication::processEvents(); // deferred deletions
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "database: %s\n", qPrintable(e.text()));
        return 1;
    }

    std::printf("database %s, %d runs, %lld rows read per opening\n", qPrintable(p.value(database)),
                runs, rows);
    for (int l = 0; l < 5; ++l)
        std::printf("  %-34s %6d rows  %8.1f ms (mean of the bare fetch)\n", lists[l], shownRows[l],
                    perList[size_t(l)] / runs);
    std::printf("%-44s %10s %10s\n", "", "best ms", "median ms");
    for (const Figure* f : {&floor, &open, &projects}) {
        std::printf("%-44s %10.1f %10.1f\n", f->name, best(f->ms), median(f->ms));
        bench::record(QStringLiteral("projects: %1").arg(QString::fromUtf8(f->name)), median(f->ms));
    }
    const double ratio = median(open.ms) / std::max(0.001, median(floor.ms));
    std::printf("open / floor (medians): %.2f  (target <= 2.00)\n", ratio);
    std::printf("open (median): %.0f ms  (target < 1000 ms)\n", median(open.ms));
    std::fflush(stdout);
    if (p.isSet(tourOpt)) tour(data, p.value(tourOpt).toDouble());
    return 0;
}
