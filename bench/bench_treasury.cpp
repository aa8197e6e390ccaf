// dalu_bench_treasury: the treasury screens on a seeded site.
//
//   list, period   the movement screen's list for its default period (the
//                  last 30 days up to the site's last movement): fetch, the
//                  signed amounts, the grid; against the bare fetch
//   list, all      the same over every movement (50 000 at scale 1)
//   suggestions    the reasons, then the remarks, read as on entering their
//                  box (distinct values over every movement, sorted, put in
//                  the box); target under 100 ms each
//   accounts       the accounts screen made and shown with every balance;
//                  against the bare sums of each source
//   unpaid lists   "Situations impayées" and "Bons impayés" made and shown
//                  (the unpaid rows aged, and the advances); against their
//                  two bare queries
//
// Targets: both lists and the accounts screen within 1.5x of their floor;
// each unpaid list under 1 s. The benchmark only reads the database, but for
// a site seeded without parts of payments: its payments are allocated first
// by the default rule, as an upgrade does (timed once).

#include "common/BenchTarget.h"
#include "common/Results.h"
#include "common/Timing.h"
#include "data/Data1.h"
#include "data/DatabaseCreator.h"
#include "data/DbError.h"
#include "data/RowSet.h"
#include "data/Upgrades.h"
#include "seed/Seeder.h"
#include "treasury/ComptesScreen.h"
#include "treasury/MouvementScreen.h"
#include "treasury/Allocations.h"
#include "treasury/ImpayesScreen.h"
#include "treasury/TreasuryQueries.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/PeriodBox.h"
#include "ui/SuggestionCombo.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace dalu;
using bench::measure;
using bench::Timed;

namespace {

void ratio(const char* what, const Timed& t, double floorBest, double floorMedian) {
    const double best = t.best() / floorBest, median = t.median() / floorMedian;
    std::printf("%-28s %.2f (best), %.2f (median); target 1.5: %s\n", what, best, median,
                best <= 1.5 ? "met" : "MISSED");
}

// The unpaid lists: each screen made and shown, against its bare queries.
void unpaidLists(Data1& data, int nRuns) {
    QSqlDatabase db = data.C1();
    if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM PAIEMENT_SITUATION")).toInt() == 0 &&
        scalar(db, QStringLiteral("SELECT COUNT(*) FROM ACHAT_AFFECTATION")).toInt() == 0) {
        // The site as a database made before payments were allocated: the
        // upgrade's steps make the tables again and allocate every payment.
        exec(db, QStringLiteral("DROP TABLE PAIEMENT_SITUATION"));
        exec(db, QStringLiteral("DROP TABLE ACHAT_AFFECTATION"));
        QElapsedTimer clock;
        clock.start();
        QString step;
        double at = 0;
        upgrades::run(db, [&](const upgrades::Progress& p) {
            if (p.name == step) return;
            if (!step.isEmpty())
                std::printf("upgrade: %s %.1f s\n", qPrintable(step), clock.nsecsElapsed() / 1e9 - at);
            step = p.name;
            at = clock.nsecsElapsed() / 1e9;
        });
        if (!step.isEmpty())
            std::printf("upgrade: %s %.1f s\n", qPrintable(step), clock.nsecsElapsed() / 1e9 - at);
        std::printf("payments of the seeded site allocated (once, as an upgrade): %.1f s\n",
                    clock.nsecsElapsed() / 1e9);
    }
    const QDate today = QDate::currentDate();
    std::vector<Timed> t;
    for (const auto side : {TF_Impayes::Side::Clients, TF_Impayes::Side::Fournisseurs}) {
        const bool clients = side == TF_Impayes::Side::Clients;
        t.push_back({clients ? "unpaid statements open" : "unpaid purchases open",
                     [&data, side] {
                         TF_Impayes screen(data, side);
                         screen.show();
                         QCoreApplication::processEvents();
                     },
                     {}});
        t.push_back({clients ? "unpaid statements: bare" : "unpaid purchases: bare",
                     [db, clients, today] {
                         if (clients) {
                             allocation::situationsImpayees(db, today);
                             allocation::avancesClients(db);
                         } else {
                             allocation::bonsImpayes(db, today);
                             allocation::avancesFournisseurs(db);
                         }
                     },
                     {}});
    }
    for (int i = 0; i < 2 + nRuns; ++i)
        for (Timed& x : t)
            measure(x, i >= 2);
    std::printf("unpaid statements %d, client advances %d, unpaid purchases %d, supplier "
                "advances %d\n",
                allocation::situationsImpayees(db, today).rowCount(),
                allocation::avancesClients(db).rowCount(), allocation::bonsImpayes(db, today).rowCount(),
                allocation::avancesFournisseurs(db).rowCount());
    std::printf("%-28s %10s %10s\n", "", "best ms", "median ms");
    for (const Timed& x : t) {
        std::printf("%-28s %10.1f %10.1f\n", x.label, x.best(), x.median());
        bench::record(QStringLiteral("treasury: %1").arg(QString::fromUtf8(x.label)), x.median());
    }
    for (int i : {0, 2})
        std::printf("%-28s %.1f ms (median); target 1000 ms: %s\n\n", t[size_t(i)].label,
                    t[size_t(i)].median(), t[size_t(i)].median() < 1000 ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Times the treasury screens on a seeded site."));
    p.addHelpOption();
    const QCommandLineOption database = bench::databaseOption(
        QStringLiteral("Seeded database (env DALU_BENCH_DB); seeded at scale 1 if missing."));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Measured runs."),
                                  QStringLiteral("n"), QStringLiteral("9"));
    const QCommandLineOption unpaidOnly(QStringLiteral("unpaid-only"),
                                        QStringLiteral("Only the unpaid lists."));
    p.addOptions({database, runs, unpaidOnly});
    p.process(app);
    const ConnectionSettings s =
        bench::settingsFor(QStringLiteral("127.0.0.1"), 3050, p.value(database));
    const int nRuns = std::max(1, p.value(runs).toInt());

    try {
        if (!bench::localFileExists(s)) {
            std::printf("%s is missing: seeding it at scale 1\n", qPrintable(s.database));
            if (!bench::prepareFolder(s))
                throw DbError(QStringLiteral("cannot prepare the folder"));
            DatabaseCreator::create(s);
        }
        if (!seed::isSeeded(s)) {
            seed::SeedOptions o;
            o.log = [](const QString& line) { std::printf("%s\n", qPrintable(line)); };
            seed::seedDatabase(s, o);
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
        unpaidLists(data, nRuns);
        if (p.isSet(unpaidOnly)) return 0;
        // "Today" is the day of the site's last movement, so that the default
        // period holds what a working site's would.
        const QDateTime last =
            scalar(db, QStringLiteral("SELECT MAX(DATE_OP) FROM ENCAISSEMENT_DECAISSEMENT"))
                .toDateTime();
        DateEdit::setClock([last] { return last; });
        const Period recent = PeriodBox::lastDays(30);
        const Period all{QDate(2000, 1, 1), QDate(2100, 12, 31)};
        const long long total =
            scalar(db, QStringLiteral("SELECT COUNT(*) FROM ENCAISSEMENT_DECAISSEMENT"))
                .toLongLong();
        const int inRecent = treasury::mouvements(db, recent).rowCount();
        std::printf("%s: %lld movements, %d in the default period %s - %s; %d measured runs\n",
                    qPrintable(s.database), total, inRecent,
                    qPrintable(recent.du.toString(Qt::ISODate)),
                    qPrintable(recent.au.toString(Qt::ISODate)), nRuns);

        TF_Encaissement_decaissement screen(data);
        auto show = [&](const Period& period) { emit screen.periodBox()->changed(period); };
        auto bare = [&](const Period& period) {
            const RowSet r = RowSet::fetch(db, treasury::mouvementsSql(period), period.params());
            (void)r;
        };
        SuggestionCombo motif, observation;
        motif.setSource([&] { return treasury::motifs(db); });
        observation.setSource([&] { return treasury::observations(db); });

        std::vector<Timed> t = {
            {"list, period: screen", [&] { show(recent); }, {}},
            {"list, period: bare fetch", [&] { bare(recent); }, {}},
            {"list, all: screen", [&] { show(all); }, {}},
            {"list, all: bare fetch", [&] { bare(all); }, {}},
            {"suggestions: reasons", [&] { motif.refresh(); }, {}},
            {"suggestions: remarks", [&] { observation.refresh(); }, {}},
            {"accounts screen open",
             [&] {
                 TF_Comptes comptes(data);
                 comptes.show();
                 QCoreApplication::processEvents();
             },
             {}},
        };
        // The floor of the accounts: each source's bare sums, one after the other.
        const QStringList sums = {
            "SELECT COMPTE1, SUM(MONTANT) FROM PROJET_CONTRAT_PAIEMENT GROUP BY COMPTE1",
            "SELECT COMPTE1, CATEGORIE, SUM(MONTANT) FROM ENCAISSEMENT_DECAISSEMENT GROUP BY "
            "COMPTE1, CATEGORIE",
            "SELECT SUM(VERSEMENT) FROM OUVRIER_VERSEMENT",
            "SELECT COMPTE1, SUM(VERSEMENT) FROM ACHAT GROUP BY COMPTE1", "SELECT * FROM COMPTES"};
        t.push_back({"accounts: bare sums",
                     [&] {
                         for (const QString& q : sums)
                             RowSet::fetch(db, q);
                     },
                     {}});

        // Rounds of each pair in turn: the period's list is timed while the
        // grid holds the period's rows, not the 50 000 of the other list.
        for (const auto& group : {std::vector<int>{0, 1}, std::vector<int>{2, 3},
                                  std::vector<int>{4, 5}, std::vector<int>{6, 7}})
            for (int i = 0; i < 2 + nRuns; ++i)
                for (int x : group)
                    measure(t[size_t(x)], i >= 2);

        std::printf("\n%-28s %10s %10s\n", "", "best ms", "median ms");
        for (const Timed& x : t) {
            std::printf("%-28s %10.1f %10.1f\n", x.label, x.best(), x.median());
            bench::record(QStringLiteral("treasury: %1").arg(QString::fromUtf8(x.label)), x.median());
        }
        std::printf("\n");
        ratio("list, period / fetch:", t[0], t[1].best(), t[1].median());
        ratio("list, all / fetch:", t[2], t[3].best(), t[3].median());
        ratio("accounts / bare sums:", t[6], t[7].best(), t[7].median());
        for (int i : {4, 5})
            std::printf("%-28s %.1f ms (median); target 100 ms: %s\n", t[i].label, t[i].median(),
                        t[i].median() < 100 ? "met" : "MISSED");
        std::printf("reasons offered: %d, remarks offered: %d, rows shown: %d\n",
                    int(motif.count()), int(observation.count()), screen.grid()->rows().rowCount());
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
