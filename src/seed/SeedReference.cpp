// The small tables of a site and its block works, in one session.

#include "data/RowSet.h"
#include "seed/SeedTasks.h"

namespace dalu::seed {

namespace {

// Gives "0", an area part of 21 to 49 and three pairs of 10 to 99: draws of 23, 45, 10 and 88 make
// "023 45 10 88". The lower bound of 10 keeps each pair at two figures, since arg() does not pad.
QString phone(Rng& rng) {
    return QStringLiteral("0%1 %2 %3 %4")
        .arg(rng.range(21, 49))
        .arg(rng.range(10, 99))
        .arg(rng.range(10, 99))
        .arg(rng.range(10, 99));
}

// Text rather than a number, so leading zeros survive and lengths such as 15 are possible. An n of
// 0 gives an empty string.
QString digits(Rng& rng, int n) {
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(u'0' + rng.range(0, 9));
    return s;
}

// Writes four levels, each naming the one above: owner, project, contract, block. Each level is
// flushed whole before the next one starts, so a child row can never reach the database ahead of
// its parent, even when the parent's batch is only half full.
void clientsAndProjects(const SiteModel& m, Session& s, Rng& rng) {
    BatchInserter& ent =
        s.table(QStringLiteral("ENTREPRISE"),
                {"NUM_ENTREPRISE", "ENTREPRISE", "ENTREPRISE_AR", "ACTIVITE", "ADRESSE", "TEL1",
                 "MOBILE1", "EMAIL", "N_RC", "NIF", "CREE_PAR", "MODIFIER_PAR"});
    for (const Client& c : m.clients) {
        // An empty Arabic name is what marks a private owner in the model. It picks the activity
        // below, and text() stores the name itself as NULL.
        const bool privateOwner = c.nameAr.isEmpty();
        ent.add(
            {c.num, c.name, text(c.nameAr),
             privateOwner ? QStringLiteral("Promotion immobilière")
                          : QStringLiteral("Maître d'ouvrage public"),
             QStringLiteral("Centre-ville, %1").arg(c.city), phone(rng),
             rng.chance(0.5) ? QVariant(QStringLiteral("05%1").arg(digits(rng, 8))) : QVariant(),
             rng.chance(0.4) ? QVariant(QStringLiteral("contact%1@exemple.dz").arg(c.num))
                             : QVariant(),
             QStringLiteral("%1 B %2").arg(rng.range(10, 48)).arg(digits(rng, 7)), digits(rng, 15),
             admin(), admin()});
        s.tick();
    }
    ent.flush(); // the database refuses a row before its parent
    BatchInserter& prj =
        s.table(QStringLiteral("PROJET"), {"NUM_PROJET", "NUM_ENTREPRISE", "PROJET", "LIEU",
                                           "OBSERVATION", "CREE_PAR", "MODIFIER_PAR"});
    for (const Project& p : m.projects) {
        prj.add(
            {p.num, p.client, p.name, p.city, text(rng.pick(vocab::remarks())), admin(), admin()});
        s.tick();
    }
    prj.flush();
    BatchInserter& ctr =
        s.table(QStringLiteral("PROJET_CONTRAT"),
                {"NUM_PROJET", "NUM_CONTRAT", "DEBUT_CONTRAT", "FIN_CONTRAT", "OBSERVATION",
                 "CREE_PAR", "MODIFIER_PAR", "TAXE_TVA", "RETENUE", "LOT"});
    for (const Contract& c : m.contracts) {
        ctr.add({m.projectOf(c).num, c.num, dayDate(c.startDay), dayDate(c.endDay),
                 text(rng.pick(vocab::remarks())), admin(), admin(), c.tva, c.retenue, c.lot});
        s.tick();
    }
    ctr.flush();
    BatchInserter& blk = s.table(
        QStringLiteral("PROJET_CONTRAT_BLOC"),
        {"NUM_PROJET", "NUM_CONTRAT", "BLOC", "CREE_PAR", "MODIFIER_PAR", "OBSERVATION", "TYPE1"});
    for (const Block& b : m.blocks) {
        // b.contract is a position in m.contracts, not a contract number. The row needs c.num, and
        // the project number found through the same contract, so that the pair matches the
        // PROJET_CONTRAT row written above.
        const Contract& c = m.contracts[size_t(b.contract)];
        blk.add({m.projectOf(c).num, c.num, b.name, admin(), admin(), QVariant(), b.type});
        s.tick();
    }
    blk.flush();
}

// Runs after clientsAndProjects in the same session, because the block works written at the end
// name contracts and blocks that must already be in the database.
void catalogAndBlockWorks(const SiteModel& m, Session& s, Rng& rng) {
    BatchInserter& trv =
        s.table(QStringLiteral("TRAVAUX"), {"TRAVAUX", "OBSERVATION", "CREE_PAR", "MODIFIER_PAR",
                                            "PRIX_MAIN_D_OEUVRE", "UNITE1"});
    BatchInserter& det =
        s.table(QStringLiteral("TRAVAUX_DETAIL"),
                {"TRAVAUX", "TRAVAUX_DETAIL", "CREE_PAR", "MODIFIER_PAR", "PRIX_MAIN_D_OEUVRE"});
    // Items and their details are added in turn, so the detail batch can fill up while its items
    // still wait in the other batch. The link ties the details to their parent table.
    det.dependsOn(&trv);
    for (const WorksItem& w : m.catalog) {
        trv.add({w.name, QVariant(), admin(), admin(), w.labourPrice, w.unit});
        s.tick();
        for (const QString& d : w.details) {
            // The labour price of an item is shared equally among its details: 900 over 3 details
            // is 300 each. An item without details never gets here, so the division has no zero
            // case.
            det.add({w.name, d, admin(), admin(), cents(w.labourPrice / double(w.details.size()))});
            s.tick();
        }
    }
    // The block works below name catalog items, so the items must be out first. The details can
    // wait for a later flush, as nothing written here refers to them.
    trv.flush();
    BatchInserter& pcbt =
        s.table(QStringLiteral("PROJET_CONTRAT_BLOC_TRAVAUX"),
                {"NUM_PROJET", "NUM_CONTRAT", "BLOC", "TRAVAUX", "CREE_PAR", "MODIFIER_PAR",
                 "OBSERVATION", "QTE", "PRIX_SOUS_TRAITANT", "PRIX_MAIN_D_OEUVRE", "NUM_P_C_B_T"});
    for (const BlockWorks& r : m.blockWorks) {
        const Contract& c = m.contractOf(r);
        // r.block and r.works are positions in the model's lists, while the table wants the names
        // found there. NUM_P_C_B_T is given from the model, not left to the database, because
        // seedMeasuredWork writes the same numbers as references.
        pcbt.add({m.projectOf(c).num, c.num, m.blocks[size_t(r.block)].name,
                  m.catalog[size_t(r.works)].name, admin(), admin(),
                  rng.chance(0.05) ? QVariant(QStringLiteral("Selon plans")) : QVariant(), r.qte,
                  r.priceClient, r.priceLabour, r.numPCBT});
        s.tick();
    }
}

// Workers and suppliers follow the same pattern: a person's row, then opening balances per
// project. The balances name projects, which clientsAndProjects has already flushed.
void workersAndSuppliers(const SiteModel& m, Session& s, Rng& rng) {
    BatchInserter& ouv =
        s.table(QStringLiteral("OUVRIER"), {"OUVRIER", "ADRESSE", "MOBILE1", "MOBILE2",
                                            "OBSERVATION", "CREE_PAR", "MODIFIER_PAR", "TYPE1"});
    BatchInserter& osi =
        s.table(QStringLiteral("OUVRIER_SOLDE_INITIAL"),
                {"OUVRIER", "NUM_PROJET", "SOLDE_INITIAL", "CREE_PAR", "MODIFIER_PAR"});
    osi.dependsOn(&ouv);
    for (const Worker& w : m.workers) {
        ouv.add({w.name, w.address, w.mobile, QVariant(), QVariant(), admin(), admin(), w.trade});
        s.tick();
        for (size_t k = 0; k < w.projects.size(); ++k) {
            // Everyone starts with a balance on a first project; some on others.
            if (k > 0 && !rng.chance(0.3)) continue;
            // One balance in ten is negative, and drawn from a smaller range (1000 to 30000) than
            // the positive ones (5000 to 150000).
            const double amount = rng.chance(0.1) ? -roundTo(rng.uniform(1000, 30000), 100)
                                                  : roundTo(rng.uniform(5000, 150000), 100);
            osi.add({w.name, m.projects[size_t(w.projects[k])].num, amount, admin(), admin()});
            s.tick();
        }
    }
    BatchInserter& frn =
        s.table(QStringLiteral("FOURNISSEUR"), {"FOURNISSEUR", "ADRESSE", "MOBILE1", "MOBILE2",
                                                "OBSERVATION", "CREE_PAR", "MODIFIER_PAR"});
    BatchInserter& fsi =
        s.table(QStringLiteral("FOURNISSEUR_SOLDE_INITIAL"),
                {"FOURNISSEUR", "NUM_PROJET", "SOLDE_INITIAL", "CREE_PAR", "MODIFIER_PAR"});
    fsi.dependsOn(&frn);
    for (const Supplier& f : m.suppliers) {
        frn.add({f.name, f.address, f.mobile, QVariant(), QVariant(), admin(), admin()});
        s.tick();
        // About half of the suppliers have no opening balance at all.
        if (!rng.chance(0.5)) continue;
        const int first = rng.range(0, int(m.projects.size()) - 1);
        // With a single project the count stays 1 even when 2 is drawn.
        const int count = std::min(int(m.projects.size()), rng.range(1, 2));
        for (int k = 0; k < count; ++k) { // distinct projects: one key per supplier and project
            // A step of 7, wrapped round the list, finds the second project: with 10 projects and
            // first = 5, it is 12 % 10 = 2. With exactly 7 projects the step leads back to 5, and
            // the test below stops before the same key is written twice.
            const int p = (first + k * 7) % int(m.projects.size());
            if (k > 0 && p == first) break;
            fsi.add({f.name, m.projects[size_t(p)].num, roundTo(rng.uniform(10000, 2000000), 100),
                     admin(), admin()});
            s.tick();
        }
    }
    BatchInserter& prd = s.table(QStringLiteral("PRODUIT"), {"PRODUIT"});
    for (const ProductItem& p : m.products) {
        prd.add({p.name});
        s.tick();
    }
}

// Relies on the first account of the model being "CAISSE". That row exists already, so it is
// updated, on the session's own connection and thus in its transaction; the insert loop starts at
// 1 to leave it out.
void treasury(const SiteModel& m, Session& s) {
    // "CAISSE" comes with every new database.
    const Account& caisse = m.accounts.front();
    exec(
        s.db(),
        QStringLiteral(
            "UPDATE COMPTES SET TYPE1 = ?, DATE_CREATION = ?, SOLDE_INITIAL = ? WHERE COMPTE1 = ?"),
        {caisse.type, caisse.created, caisse.opening, caisse.name});
    BatchInserter& cpt =
        s.table(QStringLiteral("COMPTES"),
                {"COMPTE1", "TYPE1", "DATE_CREATION", "SOLDE_INITIAL", "CREE_PAR", "MODIFIER_PAR"});
    for (size_t i = 1; i < m.accounts.size(); ++i) {
        const Account& a = m.accounts[i];
        cpt.add({a.name, a.type, a.created, a.opening, admin(), admin()});
        s.tick();
    }
    BatchInserter& cat = s.table(QStringLiteral("CATEGORIE"), {"CATEGORIE", "ENCAISSEMENT"});
    for (const auto& [name, receipt] : otherCategories()) {
        cat.add({name, receipt ? 1 : 0});
        s.tick();
    }
}

} // namespace

// The first three groups draw from one stream, one after the other, so an added or moved draw
// changes every value after it for the same seed. Their order also keeps parents ahead of
// children: projects and blocks come before the block works and balances that name them.
void seedReference(const SiteModel& m, Session& s) {
    Rng rng = Rng::stream(m.seed, "reference");
    clientsAndProjects(m, s, rng);
    catalogAndBlockWorks(m, s, rng);
    workersAndSuppliers(m, s, rng);
    treasury(m, s);
}

} // namespace dalu::seed
