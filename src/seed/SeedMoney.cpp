// Money in and out: purchases and supplier payments, client payments, cash
// movements.

#include "seed/SeedTasks.h"

#include <algorithm>

namespace dalu::seed {

// Built at the first call and shared by reference. seedCashMovements() draws from it for the tenth
// of movements outside the three main categories and takes the name only, so each of the five
// comes to about 2 % of all movements.
const std::vector<std::pair<QString, bool>>& otherCategories() {
    // "encaissement" in lower case is a category of its own: the balances
    // compare category names exactly and leave it out.
    static const std::vector<std::pair<QString, bool>> v = {
        {QStringLiteral("Avance sur marché"), true},
        {QStringLiteral("Carburant"), false},
        {QStringLiteral("Location matériel"), false},
        {QStringLiteral("Transfert"), false},
        {QStringLiteral("encaissement"), true}};
    return v;
}

namespace {

constexpr int kMorning = 7 * 60, kEvening = 17 * 60;

// Cash goes through the cash boxes, everything else through the banks.
class AccountPicker {
public:
    // Index lists and weights grow side by side, so a position drawn from cash_ also counts in
    // cashIdx_. With a box, a bank and a box, cashIdx_ is 0, 2: position 1 means account 2. The
    // model needs at least one CAISSE account and one other, or cash() and bank() have nothing to
    // index.
    explicit AccountPicker(const SiteModel& m) : m_(m) {
        std::vector<double> cash, bank;
        for (size_t i = 0; i < m.accounts.size(); ++i) {
            const bool box = m.accounts[i].type == QLatin1String("CAISSE");
            (box ? cashIdx_ : bankIdx_).push_back(int(i));
            (box ? cash : bank).push_back(m.accountWeights[i]);
        }
        cash_ = cumulative(cash);
        bank_ = cumulative(bank);
        all_ = cumulative(m.accountWeights);
    }
    const QString& cash(Rng& rng) const {
        return m_.accounts[size_t(cashIdx_[size_t(weighted(rng, cash_))])].name;
    }
    const QString& bank(Rng& rng) const {
        return m_.accounts[size_t(bankIdx_[size_t(weighted(rng, bank_))])].name;
    }
    const QString& any(Rng& rng) const { return m_.accounts[size_t(weighted(rng, all_))].name; }
    const QString& forMode(Rng& rng, const QString& mode) const {
        return mode == QStringLiteral("Espèces") ? cash(rng) : bank(rng);
    }

private:
    // The accessors return references into this model, so it must outlive the picker and the names
    // taken from it.
    const SiteModel& m_;
    std::vector<int> cashIdx_, bankIdx_;
    std::vector<double> cash_, bank_, all_;
};

std::vector<double> projectWeights(const SiteModel& m) {
    std::vector<double> w;
    for (const Project& p : m.projects)
        w.push_back(double(p.rows.size()));
    return cumulative(w);
}

// Stable, so rows of the same minute stay in the order they were drawn; std::sort may order them
// differently in another standard library and change the numbering.
template <class Row> void sortByTime(std::vector<Row>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.day != b.day ? a.day < b.day : a.minute < b.minute;
    });
}

} // namespace

// Works in two passes: draw the documents, then sort them by time and write, so that NUM_ACHAT
// rises with the date. The draws come from one stream in a fixed order; an extra draw shifts
// everything after it in these two tables.
void seedPurchases(const SiteModel& m, Session& s) {
    Rng rng = Rng::stream(m.seed, "ACHAT");
    const AccountPicker accounts(m);
    struct Row {
        int day, minute, supplier, project, lines;
        bool purchase;
    };
    std::vector<Row> rows(size_t(m.counts.purchases));
    const std::vector<double> projects = projectWeights(m);
    std::vector<double> suppliers(m.suppliers.size());
    for (double& x : suppliers)
        x = rng.uniform(0.1, 1.9);
    suppliers = cumulative(suppliers);
    std::vector<double> lineWeights;
    for (Row& r : rows) {
        r.purchase = rng.chance(0.72); // the rest are separate payments ("Règlement")
        r.supplier = weighted(rng, suppliers);
        r.project = weighted(rng, projects);
        const Project& p = m.projects[size_t(r.project)];
        r.day = rng.range(p.firstDay, p.lastDay);
        r.minute = rng.range(kMorning, kEvening);
        lineWeights.push_back(r.purchase ? rng.uniform(0.2, 1.8) : 0.0);
    }
    // Every purchase has at least one line when there are enough lines.
    const long long documents =
        std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.purchase; });
    // With 100 lines for 72 purchases each gets 1 and 28 are spread by weight; with 50 lines base
    // is 0 and all 50 are spread, so some purchases stay empty.
    const long long base = m.counts.purchaseLines >= documents ? 1 : 0;
    const std::vector<int> extra =
        apportion(m.counts.purchaseLines - base * documents, lineWeights);
    // Must come before the sort: extra is indexed by the order of drawing.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].lines = rows[i].purchase ? int(base) + extra[i] : 0;
    sortByTime(rows);

    BatchInserter& achat =
        s.table(QStringLiteral("ACHAT"),
                {"NUM_ACHAT", "FOURNISSEUR", "DATE_ACHAT", "OBSERVATION", "CREE_PAR",
                 "MODIFIER_PAR", "NUM_PROJET", "OPERATION", "TOTAL", "REMISE", "HT", "TAXE_TVA",
                 "TVA", "NET_A_PAYER", "MODE_REGLEMENT", "VERSEMENT", "COMPTE1"});
    BatchInserter& lig = s.table(QStringLiteral("ACHAT_LIG"),
                                 {"NUM_ACHAT", "PRODUIT", "QTE", "PRIX_ACHAT", "MONTANT"});
    lig.dependsOn(&achat);
    // Repeats act as weights: three in six cash, two cheque, one transfer.
    static const char* const paidModes[] = {"Espèces", "Espèces", "Espèces",
                                            "Cheque",  "Cheque",  "Virement"};
    static const char* const paymentModes[] = {"Espèces", "Cheque", "Virement", "Versement"};
    struct Line {
        const ProductItem* product;
        double qte, price;
    };
    std::vector<Line> lines;
    int num = 0;
    for (const Row& r : rows) {
        ++num;
        const QString& supplier = m.suppliers[size_t(r.supplier)].name;
        const int project = m.projects[size_t(r.project)].num;
        // A payment keeps its amount in VERSEMENT and leaves the document figures at 0, which
        // still satisfies the purchase arithmetic check; it has no ACHAT_LIG rows.
        if (!r.purchase) {
            const QString mode = QString::fromUtf8(rng.pick(paymentModes));
            achat.add({num, supplier, at(r.day, r.minute), text(rng.pick(vocab::remarks())),
                       admin(), admin(), project, QStringLiteral("Règlement"), 0.0, 0.0, 0.0, 0.0,
                       0.0, 0.0, mode, roundTo(rng.uniform(20000, 900000), 100),
                       accounts.forMode(rng, mode)});
            s.tick();
            continue;
        }
        double total = 0;
        lines.clear();
        for (int l = 0; l < r.lines; ++l) {
            const ProductItem& p = rng.pick(m.products);
            const double qte =
                p.price < 500 ? double(rng.range(50, 1500)) : double(rng.range(1, 100));
            const double price = cents(p.price * rng.uniform(0.9, 1.15));
            lines.push_back({&p, qte, price});
            // The same product goes into MONTANT below, unrounded, so TOTAL agrees with the sum of
            // the lines.
            total += qte * price;
        }
        // The document's arithmetic, as the purchase screen does it (no rounding).
        const double remise = rng.chance(0.2) ? cents(total * rng.uniform(0.01, 0.05)) : 0.0;
        // With total 1000, remise 30 and rate 19: ht 970, tva 184.3, net 1154.3.
        const double ht = total - remise;
        // One draw splits the rates: 70 % at 19, 20 % at 9, 10 % at 0.
        const double t = rng.uniform();
        const double rate = t < 0.7 ? 19.0 : t < 0.9 ? 9.0 : 0.0;
        const double tva = rate * ht / 100.0;
        const double net = ht + tva;
        // The unpaid case, about 35 %: nothing paid and an invalid account, stored as NULL, which
        // the account check passes over.
        QVariant paid = 0.0, account;
        QString mode = QStringLiteral("A Terme");
        if (rng.chance(0.65)) {
            mode = QString::fromUtf8(rng.pick(paidModes));
            // Six in ten are paid in full with net itself, so VERSEMENT equals NET_A_PAYER to the
            // last digit; the others pay 20 to 90 % of it.
            paid = rng.chance(0.6) ? net : cents(net * rng.uniform(0.2, 0.9));
            account = accounts.forMode(rng, mode);
        }
        achat.add({num, supplier, at(r.day, r.minute), text(rng.pick(vocab::remarks())), admin(),
                   admin(), project, QStringLiteral("Achat"), total, remise, ht, rate, tva, net,
                   mode, paid, account});
        // Added after the document: if achat.add() has just sent a batch, these lines wait for its
        // next write.
        for (const Line& l : lines)
            lig.add({num, l.product->name, l.qte, l.price, l.qte * l.price});
        s.tick(1 + r.lines);
    }
}

void seedClientPayments(const SiteModel& m, Session& s) {
    Rng rng = Rng::stream(m.seed, "PROJET_CONTRAT_PAIEMENT");
    const AccountPicker accounts(m);
    std::vector<double> weights;
    for (const Contract& c : m.contracts)
        weights.push_back(c.weight);
    // Contract weight decides how many payments each contract gets; perContract runs parallel to
    // m.contracts.
    const std::vector<int> perContract = apportion(m.counts.clientPayments, weights);
    BatchInserter& out = s.table(QStringLiteral("PROJET_CONTRAT_PAIEMENT"),
                                 {"NUM_PROJET", "NUM_CONTRAT", "NUM_PAIEMENT", "DATE_PAIEMENT",
                                  "MODE_REGLEMENT", "N_CHEQUE", "COMPTE1", "VALIDE", "OBSERVATION",
                                  "MONTANT", "CREE_PAR", "MODIFIER_PAR"});
    std::vector<int> days;
    for (size_t k = 0; k < m.contracts.size(); ++k) {
        const Contract& c = m.contracts[k];
        days.resize(size_t(perContract[k]));
        // Payments may come up to 180 days after the contract ends but not past lastDayIndex();
        // the contract must start by then, as range() needs lo <= hi.
        for (int& d : days)
            d = rng.range(c.startDay, std::min(lastDayIndex(), c.endDay + 180));
        std::sort(days.begin(), days.end()); // numbered in date order within the contract
        // Starts again for each contract, giving the 1.. numbering that checkSite() asks for.
        int num = 0;
        for (int d : days) {
            const double x = rng.uniform();
            const QString mode = x < 0.45   ? QStringLiteral("Virement")
                                 : x < 0.75 ? QStringLiteral("Cheque")
                                 : x < 0.9  ? QStringLiteral("Versement")
                                            : QStringLiteral("Espèces");
            // A seven-digit number for cheques only; other modes make no draw and store NULL.
            const QVariant cheque = mode == QLatin1String("Cheque")
                                        ? QVariant(QString::number(rng.range(1000000, 9999999)))
                                        : QVariant();
            const QString& account = accounts.forMode(rng, mode);
            // Values in braces are evaluated left to right, so the draws in this row come in the
            // same order with every compiler. About 93 % are marked VALIDE.
            out.add({m.projectOf(c).num, c.num, ++num, dayDate(d), mode, cheque, account,
                     rng.chance(0.93) ? 1 : 0, text(rng.pick(vocab::remarks())),
                     cents(rng.uniform(50000, 1700000)), admin(), admin()});
            s.tick();
        }
    }
}

// Rows are drawn and sorted before they get NUM, so the numbers follow time; category, amount and
// account are drawn after the sort, in the order written.
void seedCashMovements(const SiteModel& m, Session& s) {
    Rng rng = Rng::stream(m.seed, "ENCAISSEMENT_DECAISSEMENT");
    const AccountPicker accounts(m);
    struct Row {
        int day, minute, project;
    };
    std::vector<Row> rows(size_t(m.counts.cashMovements));
    const std::vector<double> projects = projectWeights(m);
    for (Row& r : rows) {
        r.project = weighted(rng, projects);
        const Project& p = m.projects[size_t(r.project)];
        r.day = rng.range(p.firstDay, p.lastDay);
        r.minute = rng.range(kMorning, kEvening);
    }
    sortByTime(rows);
    BatchInserter& out = s.table(QStringLiteral("ENCAISSEMENT_DECAISSEMENT"),
                                 {"NUM", "CATEGORIE", "MOTIF", "COMPTE1", "N_CHEQUE_RECU",
                                  "DATE_CHEQUE_RECU", "MONTANT", "ENCAISSEMENT_DECAISSEMENT",
                                  "UTILISATEUR", "DATE_OP", "OBSERVATION", "NUM_PROJET"});
    const auto& others = otherCategories();
    int num = 0;
    for (const Row& r : rows) {
        const double x = rng.uniform();
        const QString category = x < 0.28   ? QStringLiteral("Encaissement")
                                 : x < 0.56 ? QStringLiteral("Decaissement")
                                 : x < 0.90 ? QStringLiteral("FRAIS")
                                            : rng.pick(others).first;
        const bool reference = rng.chance(0.2);
        const QVariant refNumber =
            reference ? QVariant(QString::number(rng.range(100000, 9999999))) : QVariant();
        // Up to 20 days before the movement but not before day 0: day 5 less 12 gives 0.
        const QVariant refDate =
            reference ? QVariant(dayDate(std::max(0, r.day - rng.range(0, 20)))) : QVariant();
        // Cash for the wages comes into the cash boxes; disbursements leave the banks.
        double amount;
        QString account;
        if (category == QLatin1String("Encaissement")) {
            const bool cash = rng.chance(0.6); // withdrawals that pay the wages
            amount =
                cash ? cents(rng.uniform(1000000, 5000000)) : cents(rng.uniform(50000, 2000000));
            account = cash ? accounts.cash(rng) : accounts.any(rng);
        } else if (category == QLatin1String("Decaissement")) {
            amount = cents(rng.uniform(10000, 1500000));
            // any() can also land on a bank, so the banks' share is at least 80 %.
            account = rng.chance(0.8) ? accounts.bank(rng) : accounts.any(rng);
        } else {
            // The lower-case "encaissement" lands here as well, as the comparison above is exact.
            amount = category == QLatin1String("FRAIS") ? cents(rng.uniform(500, 80000))
                                                        : cents(rng.uniform(1000, 500000));
            account = accounts.any(rng);
        }
        out.add({++num, category, rng.pick(vocab::cashReasons()), account, refNumber, refDate,
                 amount, QVariant(), admin(), at(r.day, r.minute), text(rng.pick(vocab::remarks())),
                 m.projects[size_t(r.project)].num});
        s.tick();
    }
}

} // namespace dalu::seed
