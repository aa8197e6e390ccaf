// Progress statements and the workers' log: days, measured work, payments.

#include "seed/SeedTasks.h"

#include <algorithm>
#include <numeric>

namespace dalu::seed {

namespace {

// Work hours, in minutes of the day.
constexpr int kMorning = 6 * 60, kEvening = 18 * 60;

// Orders by day, then by minute within the day. The sort is stable, so rows of the same minute
// keep the order in which they were drawn and get the same numbers on each run with the same seed.
// Row needs the members day and minute.
template <class Row> void sortByTime(std::vector<Row>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.day != b.day ? a.day < b.day : a.minute < b.minute;
    });
}

// Some workers are on site much more often than others.
std::vector<double> workerWeights(const SiteModel& m, Rng& rng) {
    // Weights run from 0.2 to 1.8, so one worker can be up to nine times as likely as another.
    // They are returned as running sums, the form weighted() searches. Each task calls this with
    // its own stream, so a worker who is busy in one table need not be busy in the next.
    std::vector<double> w(m.workers.size());
    for (double& x : w)
        x = rng.uniform(0.2, 1.8);
    return cumulative(w);
}

} // namespace

// Walks the contracts in model order and writes each statement followed by its lines. Block works
// are reached by position: a contract owns the run of rowCount entries of m.blockWorks that starts
// at firstRow.
void seedStatements(const SiteModel& m, Session& s) {
    Rng rng = Rng::stream(m.seed, "PROJET_CONTRAT_SITUATION");
    BatchInserter& sit =
        s.table(QStringLiteral("PROJET_CONTRAT_SITUATION"),
                {"NUM_PROJET", "NUM_CONTRAT", "N_SITUATION", "DATE_SUTUATION", "DU", "AU",
                 "OBSERVATION", "CREE_PAR", "MODIFIER_PAR", "PENALITE", "AUTRES_RETENUE"});
    BatchInserter& lig = s.table(QStringLiteral("PROJET_CONTRAT_SITUATION_LIG"),
                                 {"NUM_PROJET", "NUM_CONTRAT", "N_SITUATION", "BLOC", "TRAVAUX",
                                  "QTE", "OBSERVATION", "CREE_PAR", "MODIFIER_PAR"});
    lig.dependsOn(&sit); // lines refer to their statement
    std::vector<int> pool;
    for (const Contract& c : m.contracts) {
        const int project = m.projectOf(c).num;
        // The part of each quantity that one statement bills on average. With 4 statements it is
        // 0.25, so a line on a quantity of 100 gets between 5 and 40 after the random factor of
        // 0.2 to 1.6. The max() avoids dividing by zero for a contract without statements.
        const double share = 1.0 / double(std::max<size_t>(1, c.statements.size()));
        for (const Statement& st : c.statements) {
            sit.add({project, c.num, st.number, st.date, st.du, st.au,
                     rng.chance(0.2) ? QVariant(QStringLiteral("Situation n° %1").arg(st.number))
                                     : QVariant(),
                     admin(), admin(), rng.chance(0.1) ? cents(rng.uniform(10000, 500000)) : 0.0,
                     rng.chance(0.05) ? cents(rng.uniform(5000, 200000)) : 0.0});
            // A statement lists distinct block works of its own contract.
            pool.resize(size_t(c.rowCount));
            // Refilled for every statement, since the swaps below leave it shuffled. The vector is
            // declared outside the loops only to reuse its memory.
            std::iota(pool.begin(), pool.end(), c.firstRow);
            for (int i = 0; i < st.lines; ++i) {
                // A partial shuffle: place i takes a random entry from i onwards, so a works
                // already taken cannot come back. With rows 40 to 44, drawing place 3 first puts
                // 43 in front, and the next draw sees only places 1 to 4. It needs st.lines to be
                // at most c.rowCount.
                std::swap(pool[size_t(i)], pool[size_t(rng.range(i, c.rowCount - 1))]);
                const BlockWorks& r = m.blockWorks[size_t(pool[size_t(i)])];
                lig.add({project, c.num, st.number, m.blocks[size_t(r.block)].name,
                         m.catalog[size_t(r.works)].name,
                         cents(r.qte * share * rng.uniform(0.2, 1.6)), QVariant(), admin(),
                         admin()});
            }
            // Counted once for the header and all its lines, because tick() may commit: a commit
            // then never falls in the middle of a statement.
            s.tick(1 + st.lines);
        }
    }
}

// Draws all rows first, sorts them by time, then numbers and writes them. Rows hold positions in
// the model's lists rather than names, which keeps the full set small in memory until it is
// written.
void seedDayWork(const SiteModel& m, Session& s) {
    Rng rng = Rng::stream(m.seed, "OUVRIER_JOURNEE");
    struct Row {
        int day, minute, worker, project, works;
        double qte, extra;
    };
    const std::vector<double> workers = workerWeights(m, rng);
    std::vector<Row> rows(size_t(m.counts.dayRows));
    for (Row& r : rows) {
        r.worker = weighted(rng, workers);
        // Taken from the worker's own projects, so the log never places someone on a project that
        // is not in their list.
        r.project = rng.pick(m.workers[size_t(r.worker)].projects);
        const Project& p = m.projects[size_t(r.project)];
        r.day = rng.range(p.firstDay, p.lastDay);
        r.minute = rng.range(kMorning, kEvening);
        // p.rows holds positions in m.blockWorks. Going through it, rather than straight to the
        // catalog, makes sure the works is one that the project really has.
        r.works = m.blockWorks[size_t(rng.pick(p.rows))].works;
        const double q = rng.uniform();
        // Days credited: 1 in 70% of cases, 0.5 in 15%, 2 in 10% and 3 in 5%. A q of 0.9, for
        // instance, gives 2.
        r.qte = q < 0.7 ? 1.0 : q < 0.85 ? 0.5 : q < 0.95 ? 2.0 : 3.0;
        r.extra = rng.chance(0.1) ? roundTo(rng.uniform(200, 1500), 50) : 0.0;
    }
    sortByTime(rows); // numbers follow the order of entry, which follows the days
    BatchInserter& out =
        s.table(QStringLiteral("OUVRIER_JOURNEE"),
                {"NUM_OPERATION", "DATE_OP", "OUVRIER", "PRIX", "QTE", "EXTRA", "TOTAL",
                 "OBSERVATION", "NUM_PROJET", "TRAVAUX", "CREE_PAR", "MODIFIER_PAR"});
    int num = 0;
    for (const Row& r : rows) {
        const Worker& w = m.workers[size_t(r.worker)];
        // The total repeats the figures of its own row: a wage of 2500 for half a day with 300
        // extra gives 1550. The remark is drawn here, after the sort, so it depends on the final
        // order of the rows.
        out.add({++num, at(r.day, r.minute), w.name, w.dayWage, r.qte, r.extra,
                 w.dayWage * r.qte + r.extra, text(rng.pick(vocab::remarks())),
                 m.projects[size_t(r.project)].num, m.catalog[size_t(r.works)].name, admin(),
                 admin()});
        s.tick();
    }
}

// Same draw, sort and number steps as seedDayWork, but each row points at one block works instead
// of a project and a catalog item. NUM_P_C_B_T alone then leads to the project, contract and
// block.
void seedMeasuredWork(const SiteModel& m, Session& s) {
    Rng rng = Rng::stream(m.seed, "OUVRIER_MITRAGE");
    struct Row {
        int day, minute, worker, row;
        double qte, extra;
    };
    const std::vector<double> workers = workerWeights(m, rng);
    std::vector<Row> rows(size_t(m.counts.measuredRows));
    for (Row& r : rows) {
        r.worker = weighted(rng, workers);
        const Project& p = m.projects[size_t(rng.pick(m.workers[size_t(r.worker)].projects))];
        r.row = rng.pick(p.rows);
        const BlockWorks& bw = m.blockWorks[size_t(r.row)];
        const Contract& c = m.contractOf(bw);
        // Dates stay within the contract that owns the works, not merely within the project, which
        // may have other contracts.
        r.day = rng.range(c.startDay, c.endDay);
        r.minute = rng.range(kMorning, kEvening);
        const QString& unit = m.catalog[size_t(bw.works)].unit;
        // The size of a quantity depends on its unit: 200 to 6000 for "kg", whole numbers from 1
        // to 30 for "U", and 5 to 150 for other units.
        r.qte = unit == QLatin1String("kg")  ? cents(rng.uniform(200, 6000))
                : unit == QLatin1String("U") ? double(rng.range(1, 30))
                                             : cents(rng.uniform(5, 150));
        r.extra = rng.chance(0.05) ? roundTo(rng.uniform(500, 5000), 100) : 0.0;
    }
    sortByTime(rows);
    BatchInserter& out =
        s.table(QStringLiteral("OUVRIER_MITRAGE"),
                {"NUM_OPERATION", "DATE_OP", "OUVRIER", "PRIX", "QTE", "EXTRA", "TOTAL",
                 "OBSERVATION", "CREE_PAR", "MODIFIER_PAR", "NUM_P_C_B_T"});
    int num = 0;
    for (const Row& r : rows) {
        const BlockWorks& bw = m.blockWorks[size_t(r.row)];
        // Price and total both use the labour price of the block works: 12.5 at 400 with 500 extra
        // gives 5500.
        out.add({++num, at(r.day, r.minute), m.workers[size_t(r.worker)].name, bw.priceLabour,
                 r.qte, r.extra, bw.priceLabour * r.qte + r.extra, text(rng.pick(vocab::remarks())),
                 admin(), admin(), bw.numPCBT});
        s.tick();
    }
}

void seedWorkerPayments(const SiteModel& m, Session& s) {
    Rng rng = Rng::stream(m.seed, "OUVRIER_VERSEMENT");
    struct Row {
        int day, minute, worker, project;
        double amount;
    };
    // The three empty entries out of seven are deliberate weights: text() turns them into NULL, so
    // about 43% of payments carry no note.
    static const char* const notes[] = {
        "", "", "", "Acompte", "Avance", "Paie de quinzaine", "Solde de tout compte"};
    const std::vector<double> workers = workerWeights(m, rng);
    std::vector<Row> rows(size_t(m.counts.workerPayments));
    for (Row& r : rows) {
        r.worker = weighted(rng, workers);
        r.project = rng.pick(m.workers[size_t(r.worker)].projects);
        const Project& p = m.projects[size_t(r.project)];
        // Payments may trail the work by up to 60 days, but never pass the last day of the model.
        // If that day is 730, a project ending on 500 allows payments until 560, and one ending on
        // 700 until 730.
        r.day = rng.range(p.firstDay, std::min(lastDayIndex(), p.lastDay + 60));
        r.minute = rng.range(kMorning, kEvening);
        r.amount = roundTo(rng.uniform(5000, 150000), 500);
    }
    sortByTime(rows);
    BatchInserter& out = s.table(QStringLiteral("OUVRIER_VERSEMENT"),
                                 {"NUM_VERSEMENT", "OUVRIER", "NUM_PROJET", "VERSEMENT",
                                  "OBSERVATION", "CREE_PAR", "MODIFIER_PAR", "DATE_VERSEMENT"});
    int num = 0;
    for (const Row& r : rows) {
        out.add({++num, m.workers[size_t(r.worker)].name, m.projects[size_t(r.project)].num,
                 r.amount, text(QString::fromUtf8(rng.pick(notes))), admin(), admin(),
                 at(r.day, r.minute)});
        s.tick();
    }
}

} // namespace dalu::seed
