/*
 * Builds the in-memory part of a generated site from a scale and a seed. Totals are scaled first,
 * then shared out level by level: clients get projects, projects get contracts, contracts get
 * blocks, and blocks get works from the catalog. Later steps read the vectors filled by earlier
 * ones and link to them by index, so they must run in the order used by SiteModel::build. One
 * random stream runs through the steps, so a draw that is added, removed or moved changes what is
 * generated after it.
 */
#include "seed/SiteModel.h"

#include "seed/Rng.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace dalu::seed {

// The floors from projects to contracts, blocks and block works are the count of the level above,
// so every parent can have at least one child. At scale 0.001, 0.3 projects rounds to 0 and is
// lifted to 1, beside 2 contracts, 8 blocks and 60 block works. Without these floors the builders
// would pass negative totals to apportion.
Counts Counts::forScale(double scale) {
    auto n = [scale](double base, int atLeast) {
        return std::max(atLeast, int(std::llround(base * scale)));
    };
    Counts c{};
    c.projects = n(300, 1);
    // Every client receives at least one project, so there can't be more clients than projects.
    c.clients = std::min(n(60, 1), c.projects);
    c.contracts = n(1500, c.projects);
    c.blocks = n(7500, c.contracts);
    c.blockWorks = n(60000, c.blocks);
    // Not scaled: this is the size asked of the catalog, and build() replaces it with the size
    // obtained.
    c.works = 200;
    c.statements = n(5000, 1);
    c.statementLines = n(300000, 1);
    c.workers = n(500, 1);
    c.dayRows = n(300000, 1);
    c.measuredRows = n(300000, 1);
    c.workerPayments = n(300000, 1);
    c.suppliers = n(400, 1);
    c.products = n(300, 1);
    c.purchases = n(100000, 1);
    c.purchaseLines = n(300000, 1);
    c.clientPayments = n(200000, 1);
    c.cashMovements = n(50000, 1);
    return c;
}

// Shares by largest remainder, then cuts the entries above their cap, closes them and shares the
// rest again among the open ones. Total 10 with weights 5, 3, 2 and caps 3, 10, 10 first gives 5,
// 3, 2; the first is fixed at 3 and the remaining 7 split as 4.2 and 2.8, giving 3, 4, 3. The sum
// falls short of the total when the caps together are too small. A non-empty caps must be as long
// as weights.
std::vector<int> apportionCapped(long long total, const std::vector<double>& weights,
                                 const std::vector<int>& caps) {
    const size_t n = weights.size();
    std::vector<int> out(n, 0);
    std::vector<bool> open(n, true);
    // In a caps vector 0 means "gets nothing", while for apportion() a cap of 0 means "no limit".
    for (size_t i = 0; i < n; ++i)
        if (weights[i] <= 0 || (!caps.empty() && caps[i] == 0)) open[i] = false;
    // Each repeat follows the closing of at least one entry, so the loop ends after at most n + 1
    // passes.
    for (;;) {
        long long fixed = 0;
        double sum = 0;
        for (size_t i = 0; i < n; ++i) {
            if (open[i])
                sum += weights[i];
            else
                fixed += out[i];
        }
        const long long left = total - fixed;
        if (sum <= 0 || left <= 0) break;
        // Closed entries keep -1 and so sort behind every open one, whose fraction is at least 0.
        std::vector<double> frac(n, -1.0);
        long long given = 0;
        for (size_t i = 0; i < n; ++i) {
            if (!open[i]) continue;
            const double raw = double(left) * weights[i] / sum;
            out[i] = int(raw);
            frac[i] = raw - out[i];
            given += out[i];
        }
        std::vector<size_t> order(n);
        std::iota(order.begin(), order.end(), size_t(0));
        // Stable, so equal fractions favour the lower index and the result is the same on each
        // run.
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return frac[a] > frac[b]; });
        // Truncation loses less than one unit per open entry, so one extra unit each, largest
        // fractions first, is enough to reach the amount left.
        for (size_t k = 0; k < n && given < left; ++k)
            if (open[order[k]]) ++out[order[k]], ++given;
        bool over = false;
        for (size_t i = 0; i < n; ++i)
            if (open[i] && !caps.empty() && caps[i] > 0 && out[i] > caps[i]) {
                // Open entries are recomputed from scratch in the next pass; only this capped
                // value is kept and counted as fixed.
                out[i] = caps[i];
                open[i] = false;
                over = true;
            }
        if (!over) break;
    }
    return out;
}

std::vector<int> apportion(long long total, const std::vector<double>& weights, int cap) {
    return apportionCapped(total, weights,
                           cap > 0 ? std::vector<int>(weights.size(), cap) : std::vector<int>{});
}

namespace {

// Weights spread around 1. The spread must stay below 1, or a weight could reach zero and its
// entry would get no share.
std::vector<double> jitter(Rng& rng, size_t n, double spread) {
    std::vector<double> w(n);
    for (double& x : w)
        x = rng.uniform(1.0 - spread, 1.0 + spread);
    return w;
}

// "Bloc A" .. "Bloc Z", "Bloc AA" ..
QString letters(int k) {
    QString s;
    do {
        s.prepend(QChar(u'A' + k % 26));
        // The minus one is needed because there is no zero digit: 25 gives Z, 26 gives AA and 27
        // gives AB.
        k = k / 26 - 1;
    } while (k >= 0);
    return s;
}

// The lower bounds of 40 and 10 keep each group at two digits without padding, so the result has
// ten digits in groups of 4, 2, 2 and 2.
QString mobile(Rng& rng) {
    return QStringLiteral("0%1%2 %3 %4 %5")
        .arg(rng.range(5, 7))
        .arg(rng.range(40, 99))
        .arg(rng.range(10, 99))
        .arg(rng.range(10, 99))
        .arg(rng.range(10, 99));
}

// Fisher-Yates written out, because the standard does not fix how std::shuffle uses its generator
// and the order could then differ between libraries for the same seed.
template <class T> void shuffle(Rng& rng, std::vector<T>& v) {
    for (int i = int(v.size()) - 1; i > 0; --i)
        std::swap(v[size_t(i)], v[size_t(rng.range(0, i))]);
}

void buildClients(SiteModel& m, Rng& rng) {
    struct Owner {
        const char* fr;
        const char* ar;
    };
    static const Owner owners[] = {
        {"OPGI de %1", "ديوان الترقية والتسيير العقاري"},
        {"Direction des Équipements Publics de %1", "مديرية التجهيزات العمومية"},
        {"APC de %1", "المجلس الشعبي البلدي"},
        {"Direction du Logement de %1", "مديرية السكن"},
        {"DUAC de %1", "مديرية التعمير والهندسة المعمارية والبناء"},
        {"SARL Promotion Immobilière %1", ""},
    };
    const int kinds = int(std::size(owners));
    std::vector<int> cityOrder(size_t(vocab::cities().size()));
    std::iota(cityOrder.begin(), cityOrder.end(), 0);
    shuffle(rng, cityOrder);
    // The owner kind changes with each client and the city after each full round of kinds. With 6
    // kinds and 40 cities, the first 240 names are distinct; client 241 starts over with the first
    // city and the suffix 2.
    for (int i = 0; i < m.counts.clients; ++i) {
        const int kind = i % kinds;
        const int round = i / kinds;
        QString city = vocab::cities()[cityOrder[size_t(round % int(cityOrder.size()))]];
        Client c;
        c.num = i + 1;
        // Stored before the suffix is added, since projects use it as a plain place name.
        c.city = city;
        if (round >= int(cityOrder.size()))
            city += QStringLiteral(" %1").arg(round / int(cityOrder.size()) + 1);
        c.name = QString::fromUtf8(owners[kind].fr).arg(city);
        c.nameAr = QString::fromUtf8(owners[kind].ar);
        m.clients.push_back(c);
    }
}

void buildProjects(SiteModel& m, Rng& rng) {
    const Counts& c = m.counts;
    // Only the projects beyond the first of each client are shared out; the loop below runs to k
    // <= share and so adds that first one.
    std::vector<int> perClient =
        apportion(c.projects - c.clients, jitter(rng, size_t(c.clients), 0.8));
    for (int i = 0; i < c.clients; ++i)
        for (int k = 0; k <= perClient[size_t(i)]; ++k) {
            Project p;
            p.num = int(m.projects.size()) + 1;
            p.client = m.clients[size_t(i)].num;
            p.city = rng.chance(0.7) ? m.clients[size_t(i)].city : rng.pick(vocab::cities());
            p.name = rng.pick(vocab::projectKinds()).arg(rng.range(2, 60) * 10) +
                     QStringLiteral(" à ") + p.city;
            m.projects.push_back(p);
        }
}

void buildContractsAndBlocks(SiteModel& m, Rng& rng) {
    const Counts& c = m.counts;
    const int nProjects = int(m.projects.size());
    std::vector<int> perProject =
        apportion(c.contracts - nProjects, jitter(rng, size_t(nProjects), 0.9));
    for (int p = 0; p < nProjects; ++p)
        for (int k = 0; k <= perProject[size_t(p)]; ++k) {
            // Numbers restart at 1 in each project, so a contract is identified by project and
            // number together.
            Contract ct;
            ct.project = p;
            ct.num = k + 1;
            const double t = rng.uniform();
            ct.tva = t < 0.5 ? 9 : t < 0.9 ? 19 : 7;
            const double r = rng.uniform();
            ct.retenue = r < 0.85 ? 5 : r < 0.95 ? 10 : 0;
            ct.lot = rng.pick(vocab::lots());
            // The index is taken before the push, when the vector's size is the position the
            // contract will get.
            m.projects[size_t(p)].contracts.push_back(int(m.contracts.size()));
            m.contracts.push_back(ct);
        }
    const int nContracts = int(m.contracts.size());
    // Contracts vary a lot in size: a few large ones, many small ones.
    std::vector<double> richness = jitter(rng, size_t(nContracts), 0.9);
    std::vector<int> perContract =
        apportion(c.blocks - nContracts, jitter(rng, size_t(nContracts), 0.9));
    for (int k = 0; k < nContracts; ++k) {
        Contract& ct = m.contracts[size_t(k)];
        ct.firstBlock = int(m.blocks.size());
        ct.blockCount = perContract[size_t(k)] + 1;
        const bool buildings = rng.chance(0.3);
        for (int b = 0; b < ct.blockCount; ++b) {
            Block bl;
            bl.contract = k;
            bl.name = buildings ? QStringLiteral("Bâtiment %1").arg(b + 1)
                                : QStringLiteral("Bloc ") + letters(b);
            bl.type = rng.pick(vocab::blockTypes());
            m.blocks.push_back(bl);
        }
    }
    // The contract's factor is shared by its blocks and multiplied by a factor for each block, so
    // blocks of one contract tend to be rich or poor together.
    std::vector<double> blockWeights(m.blocks.size());
    for (size_t b = 0; b < m.blocks.size(); ++b)
        blockWeights[b] = richness[size_t(m.blocks[b].contract)] * rng.uniform(0.1, 1.9);
    const int nBlocks = int(m.blocks.size());
    // The cap is one below the catalog size because each block gets one more row below. A block
    // can therefore list the whole catalog but never needs a repeated work.
    std::vector<int> perBlock =
        apportion(c.blockWorks - nBlocks, blockWeights, int(m.catalog.size()) - 1);
    std::vector<int> pool(m.catalog.size());
    for (int b = 0; b < nBlocks; ++b) {
        Block& bl = m.blocks[size_t(b)];
        bl.firstRow = int(m.blockWorks.size());
        bl.rowCount = perBlock[size_t(b)] + 1;
        std::iota(pool.begin(), pool.end(), 0);
        for (int i = 0; i < bl.rowCount; ++i) { // distinct works within a block
            // Partial shuffle: position i takes a random entry from those not yet used. It relies
            // on the pool being reset for each block and on rowCount not exceeding the pool size.
            std::swap(pool[size_t(i)], pool[size_t(rng.range(i, int(pool.size()) - 1))]);
            const WorksItem& w = m.catalog[size_t(pool[size_t(i)])];
            BlockWorks r;
            r.block = b;
            r.works = pool[size_t(i)];
            // Runs across the whole site, one above the row's index in blockWorks.
            r.numPCBT = int(m.blockWorks.size()) + 1;
            const QString& u = w.unit;
            // Pieces (U) get whole quantities from 2 to 400; the other units may have fractions.
            const double q = u == QLatin1String("kg")   ? rng.uniform(1000, 80000)
                             : u == QLatin1String("U")  ? double(rng.range(2, 400))
                             : u == QLatin1String("m³") ? rng.uniform(10, 800)
                             : u == QLatin1String("ml") ? rng.uniform(20, 3000)
                                                        : rng.uniform(50, 5000);
            r.qte = cents(q);
            r.priceLabour = cents(w.labourPrice * rng.uniform(0.85, 1.2));
            // Derived from the labour price already rounded, so the client price stays at roughly
            // 1.8 to 3.2 times the stored one.
            r.priceClient = cents(r.priceLabour * rng.uniform(1.8, 3.2));
            m.blockWorks.push_back(r);
        }
        Contract& ct = m.contracts[size_t(bl.contract)];
        // Blocks are visited in contract order and each has at least one row, so a zero count
        // marks the contract's first block and its rows stay contiguous.
        if (ct.rowCount == 0) ct.firstRow = bl.firstRow;
        ct.rowCount += bl.rowCount;
    }
    for (size_t r = 0; r < m.blockWorks.size(); ++r)
        m.projects[size_t(m.contractOf(m.blockWorks[r]).project)].rows.push_back(int(r));
}

// Statements go mostly to the large contracts, which last longer; every
// statement lists most of its contract's block works.
void buildStatementsAndDates(SiteModel& m, Rng& rng) {
    const Counts& c = m.counts;
    const size_t n = m.contracts.size();
    std::vector<double> w(n);
    // The power 1.5 favours large contracts more than proportionally: four times the rows gives
    // eight times the weight, before the random factor.
    for (size_t k = 0; k < n; ++k)
        w[k] = std::pow(double(m.contracts[k].rowCount), 1.5) * rng.uniform(0.5, 1.5);
    const std::vector<int> perContract = apportion(c.statements, w);
    std::vector<double> lineWeights;
    std::vector<int> lineCaps;
    const int last = lastDayIndex();
    for (size_t k = 0; k < n; ++k) {
        Contract& ct = m.contracts[k];
        std::vector<int> months(size_t(perContract[k]));
        int total = 0;
        for (int& mo : months)
            total += (mo = rng.chance(0.75) ? 1 : 2);
        // Reserves the statement months plus two spare ones. Ten months take 366 days, so with the
        // last day at 3652 the contract starts on day 3286 at the latest.
        const int span = int(30.5 * (total + 2));
        const int latestStart = std::max(0, last - span);
        ct.startDay = std::min(rng.range(0, last - 200), latestStart);
        QDate du = dayDate(ct.startDay);
        for (size_t s = 0; s < months.size(); ++s) {
            Statement st;
            st.number = int(s) + 1;
            st.du = du;
            // Periods follow each other without gap or overlap: a month from 15 January ends on 14
            // February and the next starts on the 15th.
            st.au = du.addMonths(months[s]).addDays(-1);
            st.date = std::min(st.au.addDays(rng.range(0, 10)), dayDate(last));
            du = st.au.addDays(1);
            ct.statements.push_back(st);
            lineWeights.push_back(double(ct.rowCount) * rng.uniform(0.8, 1.2));
            // A statement can't list more rows than its contract has.
            lineCaps.push_back(ct.rowCount);
        }
        const int end = int(firstDay().daysTo(du)) + rng.range(30, 200);
        // The start is at least 200 days before the last day, so a contract lasts at least 180
        // days even after this cut. Without statements, du is still the start day.
        ct.endDay = std::min(last, std::max(end, ct.startDay + 180));
        ct.weight = double(ct.rowCount) * rng.uniform(0.5, 1.5);
    }
    const std::vector<int> lines = apportionCapped(c.statementLines, lineWeights, lineCaps);
    // Weights were pushed contract by contract and statement by statement; this walk must keep
    // that order. Statement::lines has no value before it.
    size_t i = 0;
    for (Contract& ct : m.contracts)
        for (Statement& st : ct.statements)
            st.lines = lines[i++];
    for (Project& p : m.projects) {
        // Starts from the reversed extremes so that the first contract replaces both; every
        // project has at least one.
        p.firstDay = last;
        p.lastDay = 0;
        for (int k : p.contracts) {
            p.firstDay = std::min(p.firstDay, m.contracts[size_t(k)].startDay);
            p.lastDay = std::max(p.lastDay, m.contracts[size_t(k)].endDay);
        }
    }
}

void buildWorkers(SiteModel& m, Rng& rng) {
    const QStringList& first = vocab::firstNames();
    const QStringList& lastN = vocab::lastNames();
    std::vector<int> combos(size_t(first.size() * lastN.size()));
    std::iota(combos.begin(), combos.end(), 0);
    shuffle(rng, combos);
    std::vector<double> projectWeights;
    for (const Project& p : m.projects)
        projectWeights.push_back(double(p.rows.size()));
    double totalWeight = std::accumulate(projectWeights.begin(), projectWeights.end(), 0.0);
    for (int i = 0; i < m.counts.workers; ++i) {
        // One shuffled number stands for a pair of names: the quotient picks the surname and the
        // remainder the first name. Pairs repeat only after all have been used, and then get a
        // number.
        const int k = combos[size_t(i) % combos.size()];
        Worker w;
        w.name = lastN[k / first.size()] + QLatin1Char(' ') + first[k % first.size()];
        if (i >= int(combos.size()))
            w.name += QStringLiteral(" %1").arg(i / int(combos.size()) + 1);
        const int trade = rng.range(0, int(vocab::workerTrades().size()) - 1);
        w.trade = vocab::workerTrades()[trade];
        // The position of the trade in the list sets the pay: index 0 starts from 1500 and index
        // 11 from 2820, plus up to 800.
        w.dayWage = roundTo(1500 + 120.0 * trade + rng.uniform(0, 800), 100);
        w.address = QStringLiteral("Cité %1 logements, %2")
                        .arg(rng.range(2, 50) * 10)
                        .arg(rng.pick(vocab::cities()));
        w.mobile = mobile(rng);
        const int want = std::min(int(m.projects.size()), rng.range(2, 8));
        QSet<int> chosen;
        // Draws projects in proportion to their block works; the set drops repeats. The limit of
        // 100 attempts ends the loop when a few projects hold nearly all the weight, leaving fewer
        // than wanted.
        for (int attempt = 0; int(chosen.size()) < want && attempt < 100; ++attempt) {
            double x = rng.uniform(0, totalWeight);
            int p = 0;
            // The bound on p keeps the last project as the result if rounding leaves x just past
            // the total.
            while (p + 1 < int(projectWeights.size()) && x >= projectWeights[size_t(p)])
                x -= projectWeights[size_t(p++)];
            chosen.insert(p);
        }
        w.projects.assign(chosen.begin(), chosen.end());
        // QSet has no fixed iteration order, so without the sort the same seed could give
        // different lists.
        std::sort(w.projects.begin(), w.projects.end());
        m.workers.push_back(w);
    }
}

void buildSuppliersAndAccounts(SiteModel& m, Rng& rng) {
    const QStringList& lastN = vocab::lastNames();
    const QStringList& trades = vocab::supplierTrades();
    std::vector<int> combos(size_t(lastN.size() * trades.size()));
    std::iota(combos.begin(), combos.end(), 0);
    shuffle(rng, combos);
    for (int i = 0; i < m.counts.suppliers; ++i) {
        const int k = combos[size_t(i) % combos.size()];
        Supplier s;
        s.name =
            QStringLiteral("Ets %1 - %2").arg(lastN[k / trades.size()], trades[k % trades.size()]);
        if (i >= int(combos.size()))
            s.name += QStringLiteral(" %1").arg(i / int(combos.size()) + 1);
        s.address = QStringLiteral("Zone d'activités, %1").arg(rng.pick(vocab::cities()));
        s.mobile = mobile(rng);
        m.suppliers.push_back(s);
    }
    struct A {
        const char* name;
        const char* type;
        double weight;
    };
    static const A accounts[] = {
        {"CAISSE", "CAISSE", 0.34},
        {"BNA Agence Sétif", "BANQUE", 0.16},
        {"CPA Alger Centre", "BANQUE", 0.12},
        {"BEA El Eulma", "BANQUE", 0.12},
        {"BADR Bordj Bou Arréridj", "BANQUE", 0.08},
        {"CCP", "CCP", 0.06},
        {"Caisse chantier", "CAISSE", 0.08},
        {"Trésor Public", "TRESOR", 0.04},
    };
    for (const A& a : accounts) {
        // Braced values are evaluated left to right, so the date is drawn before the opening
        // balance. accountWeights must stay parallel to accounts; the weights add up to 1.
        m.accounts.push_back({QString::fromUtf8(a.name), QString::fromUtf8(a.type),
                              dayDate(rng.range(0, 60)), cents(rng.uniform(0, 3'000'000))});
        m.accountWeights.push_back(a.weight);
    }
}

} // namespace

// The catalog must be loaded before the blocks, which use its size as their limit. Both list sizes
// are written back to counts because the vocabulary can return fewer entries than asked.
SiteModel SiteModel::build(double scale, std::uint64_t seed) {
    SiteModel m;
    m.seed = seed;
    m.counts = Counts::forScale(scale);
    Rng rng = Rng::stream(seed, "model");
    m.catalog = vocab::worksCatalog(m.counts.works);
    m.counts.works = int(m.catalog.size());
    m.products = vocab::products(m.counts.products);
    m.counts.products = int(m.products.size());
    buildClients(m, rng);
    buildProjects(m, rng);
    buildContractsAndBlocks(m, rng);
    buildStatementsAndDates(m, rng);
    buildWorkers(m, rng);
    buildSuppliersAndAccounts(m, rng);
    return m;
}

} // namespace dalu::seed
