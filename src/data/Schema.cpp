/*
 * Describes the database's tables in code (columns, types, sizes, required values, keys) and holds
 * the SQL that refills or verifies the figures the database stores. build() makes the descriptions
 * once, on the first call of tables(), and find() and table() search that one list, so the
 * pointers and references they give stay valid while the program runs. storedFigures() and
 * storedTables() list the statements that compute stored values again. storedDifferences() derives
 * a comparison query from a stored table's own fill statement, so refill and comparison share one
 * definition.
 */
#include "data/Schema.h"

#include <stdexcept>

namespace dalu {

// The name is compared exactly, case included. The pointer leads into this definition's own
// vector, so it is good only as long as the definition lives and its columns are not changed.
const ColumnDef* TableDef::column(const QString& col) const {
    for (const auto& c : columns)
        if (c.name == col) return &c;
    return nullptr;
}

namespace {

// These short builders keep the table list below readable. The third member is the text size,
// which only V() sets; the other types pass 0. A column may be null unless the last argument says
// otherwise.
ColumnDef I(const char* n, bool nn = false) { return {QString::fromLatin1(n), ColType::Integer, 0, nn}; }
ColumnDef D(const char* n, bool nn = false) { return {QString::fromLatin1(n), ColType::Double, 0, nn}; }
ColumnDef V(const char* n, int size, bool nn = false) {
    return {QString::fromLatin1(n), ColType::Varchar, size, nn};
}
ColumnDef Dt(const char* n, bool nn = false) { return {QString::fromLatin1(n), ColType::Date, 0, nn}; }
// Takes no NOT NULL argument, so a required timestamp has to be written out member by member, as
// DATE_HEURE of JOURNAL is.
ColumnDef Ts(const char* n) { return {QString::fromLatin1(n), ColType::Timestamp, 0, false}; }
constexpr bool NN = true;

// Appends at the point of the call, which is why some tables list further columns after these two.
// Both are nullable, and Record::post() stamps them with the user. Tables that do not call this
// have no such pair unless they declare the columns themselves.
void audit(std::vector<ColumnDef>& cols) {
    cols.push_back(V("CREE_PAR", 50));
    cols.push_back(V("MODIFIER_PAR", 50));
}

// Shared by IDENTITE and ENTREPRISE, so a column added here appears in both descriptions.
// ENTREPRISE itself is left to the callers because it is required in one table and optional in the
// other.
std::vector<ColumnDef> identityColumns() {
    return {V("ENTREPRISE_AR", 255), V("ACTIVITE", 255), V("ADRESSE", 255), V("TEL1", 100),
            V("TEL2", 100),          V("MOBILE1", 100),  V("MOBILE2", 100), V("FAX", 100),
            V("EMAIL", 100),         V("N_RC", 50),      V("NIF", 50),      V("NIS", 50),
            V("RIB", 50),            V("ARTICLE_A_IMPOSITION", 50),        V("COMPTE", 100),
            V("N_COMPTE", 50),       D("CAPITAL"),       V("SITE_WEB", 100)};
}

// Builds the complete list by value, and tables() keeps the result. The blocks only limit the
// scope of the temporary column lists; each add() copies or moves its list into the new
// definition.
std::vector<TableDef> build() {
    std::vector<TableDef> t;
    // ev goes unchanged into the last member of TableDef and is true unless a call passes false,
    // as the calls for SITUATION_EMISE_LIG, PRODUIT, CATEGORIE and the three SOLDE_ tables do.
    auto add = [&](const char* name, QStringList key, std::vector<ColumnDef> cols, bool ev = true) {
        t.push_back(TableDef{QString::fromLatin1(name), std::move(key), std::move(cols), ev});
    };

    add("UTILISATEUR", {"UTILISATEUR"}, {V("UTILISATEUR", 50, NN), I("ACTIF")});
    add("TACHE", {"TACHE"}, {V("TACHE", 200, NN), V("BUTTON_AR", 200)});
    // The key is the pair, so a user has at most one row per task, and VALIDE belongs to that
    // pair.
    add("UTILISATEUR_TACHE", {"UTILISATEUR", "TACHE"},
        {V("UTILISATEUR", 50, NN), V("TACHE", 200, NN), I("VALIDE")});
    {
        const ColumnDef blob = {QStringLiteral("AVANT"), ColType::Blob, 0, false};
        // Copied from the first blob so that the two columns differ in name alone.
        ColumnDef after = blob;
        after.name = QStringLiteral("APRES");
        add("JOURNAL", {"NUM"},
            {I("NUM", NN), {QStringLiteral("DATE_HEURE"), ColType::Timestamp, 0, NN},
             V("UTILISATEUR", 63, NN), V("POSTE", 255), V("TABLE_NOM", 63, NN),
             V("OPERATION", 20, NN), V("CLE", 250), blob, after});
    }
    {
        std::vector<ColumnDef> c{V("ENTREPRISE", 255)};
        for (auto& x : identityColumns()) c.push_back(x);
        c.push_back({QStringLiteral("LOGO"), ColType::Blob, 0, false});
        // The key list is empty: no column identifies a row, so code that addresses rows by key
        // has nothing to work with here.
        add("IDENTITE", {}, c);
    }
    {
        std::vector<ColumnDef> c{I("NUM_ENTREPRISE", NN), V("ENTREPRISE", 255, NN)};
        for (auto& x : identityColumns()) c.push_back(x);
        audit(c);
        add("ENTREPRISE", {"NUM_ENTREPRISE"}, c);
    }
    {
        std::vector<ColumnDef> c{I("NUM_PROJET", NN), I("NUM_ENTREPRISE", NN), V("PROJET", 255),
                                 V("LIEU", 255), V("OBSERVATION", 255)};
        audit(c);
        // Belongs to the figures that storedFigures() recomputes: its entry there sets the column
        // to null so that the database fills it in again.
        c.push_back(D("MONTANT_FRAIS"));
        add("PROJET", {"NUM_PROJET"}, c);
    }
    {
        std::vector<ColumnDef> c{I("NUM_PROJET", NN), I("NUM_CONTRAT", NN), Dt("DEBUT_CONTRAT"),
                                 Dt("FIN_CONTRAT"), V("OBSERVATION", 255)};
        audit(c);
        c.push_back(D("TAXE_TVA"));
        c.push_back(D("RETENUE"));
        c.push_back(V("LOT", 255));
        // This column and PAIEMENT_VALIDE are stored figures, refilled by the entries for
        // PROJET_CONTRAT in storedFigures(). A rename has to be made in both places, since those
        // entries name the columns as plain text.
        c.push_back(D("HT_MARCHE"));
        c.push_back(D("PAIEMENT_VALIDE"));
        c.push_back(D("AVANCE"));
        c.push_back(Dt("DATE_AVANCE"));
        c.push_back(D("TAUX_AVANCE"));
        c.push_back(I("AVANCE_DEBUT"));
        c.push_back(I("AVANCE_FIN"));
        // The contract number is unique only within its project, so the tables below a contract
        // repeat both columns at the head of their keys.
        add("PROJET_CONTRAT", {"NUM_PROJET", "NUM_CONTRAT"}, c);
    }
    {
        std::vector<ColumnDef> c{I("NUM_PROJET", NN), I("NUM_CONTRAT", NN), V("BLOC", 150, NN)};
        audit(c);
        c.push_back(V("OBSERVATION", 255));
        c.push_back(V("TYPE1", 50));
        add("PROJET_CONTRAT_BLOC", {"NUM_PROJET", "NUM_CONTRAT", "BLOC"}, c);
    }
    {
        std::vector<ColumnDef> c{I("NUM_PROJET", NN), I("NUM_CONTRAT", NN), V("BLOC", 150, NN),
                                 V("TRAVAUX", 150, NN)};
        audit(c);
        // REALISER and QTE_SITUATION are refilled through storedFigures(). NUM_P_C_B_T is not part
        // of the key, yet storedTables() joins OUVRIER_MITRAGE on it to find the project of a
        // measured work.
        for (auto& x : {V("OBSERVATION", 255), D("QTE"), D("PRIX_SOUS_TRAITANT"),
                        D("PRIX_MAIN_D_OEUVRE"), I("NUM_P_C_B_T"), D("REALISER"),
                        D("QTE_SITUATION")})
            c.push_back(x);
        add("PROJET_CONTRAT_BLOC_TRAVAUX", {"NUM_PROJET", "NUM_CONTRAT", "BLOC", "TRAVAUX"}, c);
    }
    {
        std::vector<ColumnDef> c{V("TRAVAUX", 150, NN), V("OBSERVATION", 255)};
        audit(c);
        c.push_back(D("PRIX_MAIN_D_OEUVRE"));
        c.push_back(V("UNITE1", 50));
        add("TRAVAUX", {"TRAVAUX"}, c);
    }
    {
        std::vector<ColumnDef> c{V("TRAVAUX", 150, NN), V("TRAVAUX_DETAIL", 150, NN),
                                 V("OBSERVATION", 255)};
        audit(c);
        c.push_back(D("PRIX_MAIN_D_OEUVRE"));
        add("TRAVAUX_DETAIL", {"TRAVAUX", "TRAVAUX_DETAIL"}, c);
    }
    {
        std::vector<ColumnDef> c{I("NUM_PROJET", NN), I("NUM_CONTRAT", NN), I("N_SITUATION", NN),
                                 Dt("DATE_SUTUATION"), Dt("DU"), Dt("AU"), V("OBSERVATION", 255)};
        audit(c);
        c.push_back(D("PENALITE"));
        c.push_back(D("AUTRES_RETENUE"));
        // Refilled by calling TS_HT_SITUATION with the row's three key columns, unlike the other
        // stored figures, which are set to null and left to a trigger.
        c.push_back(D("HT_SITUATION"));
        add("PROJET_CONTRAT_SITUATION", {"NUM_PROJET", "NUM_CONTRAT", "N_SITUATION"}, c);
    }
    {
        std::vector<ColumnDef> c{I("NUM_PROJET", NN), I("NUM_CONTRAT", NN), I("N_SITUATION", NN),
                                 V("BLOC", 150, NN),  V("TRAVAUX", 150, NN), D("QTE"),
                                 V("OBSERVATION", 255)};
        audit(c);
        // The first three columns are the key of the statement, the last two name the work, so a
        // work occurs at most once in a statement.
        add("PROJET_CONTRAT_SITUATION_LIG",
            {"NUM_PROJET", "NUM_CONTRAT", "N_SITUATION", "BLOC", "TRAVAUX"}, c);
    }
    {
        // Apart from the audit pair, only N_CHEQUE and OBSERVATION may stay empty. COMPTE1 and
        // DATE_PAIEMENT are required, and storedTables() groups the payments by exactly these two
        // for the balance per account and day.
        std::vector<ColumnDef> c{I("NUM_PROJET", NN),          I("NUM_CONTRAT", NN),
                                 I("NUM_PAIEMENT", NN),        Dt("DATE_PAIEMENT", NN),
                                 V("MODE_REGLEMENT", 50, NN),  V("N_CHEQUE", 50),
                                 V("COMPTE1", 50, NN),         I("VALIDE", NN),
                                 V("OBSERVATION", 255),        D("MONTANT", NN)};
        audit(c);
        add("PROJET_CONTRAT_PAIEMENT", {"NUM_PROJET", "NUM_CONTRAT", "NUM_PAIEMENT"}, c);
    }
    {
        // An issued statement's record (figures to the cent, as shown).
        std::vector<ColumnDef> c{I("NUM_PROJET", NN), I("NUM_CONTRAT", NN), I("N_SITUATION", NN),
                                 Ts("DATE_EMISSION"), V("EMISE_PAR", 63)};
        // These names all become nullable doubles, so they are listed as plain names and wrapped
        // by D() in the loop. A figure of another type has to be added outside the list, as
        // SOMME_LETTRES is.
        for (const char* n : {"TAXE_TVA", "RETENUE", "MARCHE_TTC", "MONTANT_HT", "MONTANT_TVA",
                              "MONTANT_TTC", "RETENUE_GARANTIE", "PENALITE", "AUTRES_RETENUE",
                              "REMB_AVANCE", "C_REMB_AVANCE", "NET_A_PAYER", "P_MONTANT_HT",
                              "P_MONTANT_TVA", "P_MONTANT_TTC", "C_MONTANT_HT", "C_MONTANT_TVA",
                              "C_MONTANT_TTC"})
            c.push_back(D(n));
        c.push_back(V("SOMME_LETTRES", 500));
        // Has the same key as PROJET_CONTRAT_SITUATION, hence at most one issued record per
        // statement.
        add("SITUATION_EMISE", {"NUM_PROJET", "NUM_CONTRAT", "N_SITUATION"}, c);
    }
    {
        std::vector<ColumnDef> c{I("NUM_PROJET", NN), I("NUM_CONTRAT", NN), I("N_SITUATION", NN),
                                 V("BLOC", 150, NN),  V("TRAVAUX", 150, NN), V("TYPE1", 50)};
        for (const char* n : {"PRIX_SOUS_TRAITANT", "QTE_MARCHE", "QTE_PRECEDENT", "QTE",
                              "QTE_CUMULE", "MONTANT_MARCHE", "MONTANT_PRECEDENT",
                              "MONTANT_ACTUELLE", "MONTANT_CUMULE"})
            c.push_back(D(n));
        // The key matches that of PROJET_CONTRAT_SITUATION_LIG, so an issued line can be paired
        // with its working line column by column. The prices and amounts are columns of this
        // table, not looked up from the contract.
        add("SITUATION_EMISE_LIG",
            {"NUM_PROJET", "NUM_CONTRAT", "N_SITUATION", "BLOC", "TRAVAUX"}, c, false);
    }
    {
        std::vector<ColumnDef> c{I("NUM_PROJET", NN), I("NUM_CONTRAT", NN), I("NUM_PAIEMENT", NN),
                                 I("N_SITUATION", NN), D("MONTANT", NN)};
        audit(c);
        // Payment and statement together form the key: one payment can be spread over several
        // statements and one statement paid by several payments, each pair having one amount.
        add("PAIEMENT_SITUATION", {"NUM_PROJET", "NUM_CONTRAT", "NUM_PAIEMENT", "N_SITUATION"}, c);
    }
    {
        // Guarantee retention given back, and the final account of a contract.
        std::vector<ColumnDef> c{I("NUM_PROJET", NN),       I("NUM_CONTRAT", NN),
                                 I("NUM_RESTITUTION", NN),  Dt("DATE_RESTITUTION", NN),
                                 V("RECEPTION", 100, NN),   D("MONTANT", NN),
                                 V("OBSERVATION", 255)};
        audit(c);
        add("RESTITUTION_RETENUE", {"NUM_PROJET", "NUM_CONTRAT", "NUM_RESTITUTION"}, c);
        std::vector<ColumnDef> d{I("NUM_PROJET", NN), I("NUM_CONTRAT", NN), Dt("DATE_DECOMPTE", NN),
                                 V("OBSERVATION", 255), Ts("DATE_EMISSION"), V("EMISE_PAR", 63),
                                 I("N_DERNIERE_SITUATION")};
        for (const char* n : {"MARCHE_TTC", "TRAVAUX_HT", "TRAVAUX_TVA", "TRAVAUX_TTC", "PENALITE",
                              "AUTRES_RETENUE", "AVANCE", "REMB_AVANCE", "RETENUE_DETENUE",
                              "RETENUE_RESTITUEE", "PAIEMENTS", "SOLDE"})
            d.push_back(D(n));
        d.push_back(V("SOMME_LETTRES", 500));
        // Only this column is declared and not the pair from audit(), so the table has no
        // MODIFIER_PAR.
        d.push_back(V("CREE_PAR", 50));
        // Keyed by the contract alone, so a contract has at most one final account, while the
        // restitutions above carry their own number and can be several.
        add("DECOMPTE_DEFINITIF", {"NUM_PROJET", "NUM_CONTRAT"}, d);
    }
    {
        // Amendments of a contract and their changes to its works.
        std::vector<ColumnDef> c{I("NUM_PROJET", NN), I("NUM_CONTRAT", NN), I("N_AVENANT", NN),
                                 Dt("DATE_AVENANT", NN), V("OBJET", 255)};
        audit(c);
        add("AVENANT", {"NUM_PROJET", "NUM_CONTRAT", "N_AVENANT"}, c);
        std::vector<ColumnDef> l{I("NUM_PROJET", NN), I("NUM_CONTRAT", NN), I("N_AVENANT", NN),
                                 V("BLOC", 150, NN),  V("TRAVAUX", 150, NN), I("AJOUT", NN)};
        for (const char* n : {"ANCIEN_QTE", "ANCIEN_PRIX", "NOUVEAU_QTE", "NOUVEAU_PRIX"})
            l.push_back(D(n));
        l.push_back(Ts("APPLIQUE_LE"));
        l.push_back(V("OBSERVATION", 255));
        audit(l);
        // Block and work complete the amendment's key, so an amendment holds one line per work,
        // with the old and new quantity and price side by side.
        add("AVENANT_LIG", {"NUM_PROJET", "NUM_CONTRAT", "N_AVENANT", "BLOC", "TRAVAUX"}, l);
        std::vector<ColumnDef> e{I("NUM_PROJET", NN), I("NUM_CONTRAT", NN), I("N_SITUATION", NN),
                                 I("N_AVENANT", NN),  Dt("DATE_AVENANT"),  V("OBJET", 255),
                                 D("MONTANT_HT"),     D("MONTANT_TTC")};
        // The statement number is part of the key, so the same amendment can be recorded once for
        // each statement issued.
        add("AVENANT_EMIS", {"NUM_PROJET", "NUM_CONTRAT", "N_SITUATION", "N_AVENANT"}, e);
    }
    {
        std::vector<ColumnDef> c{V("OUVRIER", 150, NN), V("ADRESSE", 255), V("MOBILE1", 50),
                                 V("MOBILE2", 50), V("OBSERVATION", 255)};
        audit(c);
        c.push_back(V("TYPE1", 50));
        // The name itself is the key. Tables that refer to it declare OUVRIER with the same size
        // of 150, and must go on doing so for every valid name to fit there.
        add("OUVRIER", {"OUVRIER"}, c);
    }
    {
        std::vector<ColumnDef> c{V("OUVRIER", 150, NN), I("NUM_PROJET", NN), D("SOLDE_INITIAL")};
        audit(c);
        add("OUVRIER_SOLDE_INITIAL", {"OUVRIER", "NUM_PROJET"}, c);
    }
    {
        // OUVRIER and NUM_PROJET may both be null here. The balances need a value in their keys,
        // so storedTables() files such rows under '' and -1.
        std::vector<ColumnDef> c{I("NUM_OPERATION", NN), Ts("DATE_OP"), V("OUVRIER", 150),
                                 D("PRIX"),  D("QTE"),  D("EXTRA"),  D("TOTAL"),
                                 V("OBSERVATION", 255), I("NUM_PROJET"), V("TRAVAUX", 150)};
        audit(c);
        add("OUVRIER_JOURNEE", {"NUM_OPERATION"}, c);
    }
    {
        std::vector<ColumnDef> c{I("NUM_OPERATION", NN), Ts("DATE_OP"), V("OUVRIER", 150),
                                 D("PRIX"),  D("QTE"),  D("EXTRA"),  D("TOTAL"),
                                 V("OBSERVATION", 150)};
        audit(c);
        // There is no NUM_PROJET in this table. The project comes from the contract's work with
        // this number, and a row without a match is counted under project -1.
        c.push_back(I("NUM_P_C_B_T"));
        add("OUVRIER_MITRAGE", {"NUM_OPERATION"}, c);
    }
    {
        std::vector<ColumnDef> c{I("NUM_VERSEMENT", NN), V("OUVRIER", 150), I("NUM_PROJET"),
                                 D("VERSEMENT"), V("OBSERVATION", 255)};
        audit(c);
        c.push_back(Ts("DATE_VERSEMENT"));
        // The table has no account column; the balances per account and day book each of its rows
        // to 'CAISSE'.
        add("OUVRIER_VERSEMENT", {"NUM_VERSEMENT"}, c);
    }
    {
        std::vector<ColumnDef> c{V("FOURNISSEUR", 255, NN), V("ADRESSE", 255), V("MOBILE1", 50),
                                 V("MOBILE2", 50), V("OBSERVATION", 255)};
        audit(c);
        add("FOURNISSEUR", {"FOURNISSEUR"}, c);
    }
    {
        std::vector<ColumnDef> c{V("FOURNISSEUR", 255, NN), I("NUM_PROJET", NN), D("SOLDE_INITIAL")};
        audit(c);
        add("FOURNISSEUR_SOLDE_INITIAL", {"FOURNISSEUR", "NUM_PROJET"}, c);
    }
    add("PRODUIT", {"PRODUIT"}, {V("PRODUIT", 100, NN)}, false);
    {
        std::vector<ColumnDef> c{I("NUM_ACHAT", NN), V("FOURNISSEUR", 255), Ts("DATE_ACHAT"),
                                 V("OBSERVATION", 255)};
        audit(c);
        // The tax and net-of-tax figures are required while TOTAL, REMISE, NET_A_PAYER and
        // VERSEMENT may be null, which the balance sums turn into 0. Rows without COMPTE1 count
        // for the supplier's balance but not for an account's.
        for (auto& x : {I("NUM_PROJET", NN), V("OPERATION", 50), D("TOTAL"), D("REMISE"),
                        D("HT", NN), D("TAXE_TVA", NN), D("TVA", NN), D("NET_A_PAYER"),
                        V("MODE_REGLEMENT", 50, NN), D("VERSEMENT"), V("COMPTE1", 50)})
            c.push_back(x);
        add("ACHAT", {"NUM_ACHAT"}, c);
    }
    {
        std::vector<ColumnDef> c{I("NUM_VERSEMENT", NN), I("NUM_BON", NN), D("MONTANT", NN)};
        audit(c);
        add("ACHAT_AFFECTATION", {"NUM_VERSEMENT", "NUM_BON"}, c);
    }
    {
        ColumnDef id = I("ID_LIG", NN);
        // The only column in the list flagged as generated, which tells users of the definition
        // that its value does not come from the screen.
        id.generated = true;
        add("ACHAT_LIG", {"ID_LIG"},
            {id, I("NUM_ACHAT", NN), V("PRODUIT", 100, NN), D("QTE"), D("PRIX_ACHAT"),
             D("MONTANT")});
    }
    {
        std::vector<ColumnDef> c{V("COMPTE1", 50, NN), V("TYPE1", 50), Dt("DATE_CREATION"),
                                 D("SOLDE_INITIAL")};
        audit(c);
        add("COMPTES", {"COMPTE1"}, c);
    }
    add("CATEGORIE", {"CATEGORIE"}, {V("CATEGORIE", 50, NN), I("ENCAISSEMENT")}, false);
    // One column bears the table's own name. Together with CATEGORIE it is handed to
    // TS_SENS_MOUVEMENT, whose result multiplies MONTANT in the account balances; rows where it
    // gives 0 are left out. The table records UTILISATEUR instead of the audit pair.
    add("ENCAISSEMENT_DECAISSEMENT", {"NUM"},
        {I("NUM", NN), V("CATEGORIE", 50), V("MOTIF", 100), V("COMPTE1", 50),
         V("N_CHEQUE_RECU", 50), Dt("DATE_CHEQUE_RECU"), D("MONTANT"),
         V("ENCAISSEMENT_DECAISSEMENT", 50), V("UTILISATEUR", 50), Ts("DATE_OP"),
         V("OBSERVATION", 255), I("NUM_PROJET"), I("NUM_TRANSFERT")});

    // Stored balances (kept by the database, never written by a screen).
    add("SOLDE_OUVRIER_PROJET", {"OUVRIER", "NUM_PROJET"},
        {V("OUVRIER", 150, NN), I("NUM_PROJET", NN), D("SOLDE_INITIAL", NN),
         I("N_SOLDE_INITIAL", NN), D("METRAGE", NN), I("N_METRAGE", NN), D("JOURNEE", NN),
         I("N_JOURNEE", NN), D("VERSEMENT", NN), I("N_VERSEMENT", NN)},
        false);
    // The N_ columns hold the number of source rows behind a sum. They expose a lost row that a
    // sum alone would hide, for instance one with amount 0.
    add("SOLDE_FOURNISSEUR_PROJET", {"FOURNISSEUR", "NUM_PROJET"},
        {I("NUM_PROJET", NN), V("FOURNISSEUR", 255, NN), D("SOLDE_INITIAL", NN),
         I("N_SOLDE_INITIAL", NN), D("ACHAT", NN), D("VERSEMENT", NN), I("N_ACHAT", NN)},
        false);
    // JOUR is a whole number of the form yyyymmdd and not a date, so undated rows can have the key
    // value 0, where a date column would need null.
    add("SOLDE_COMPTE_JOUR", {"COMPTE1", "JOUR"},
        {V("COMPTE1", 50, NN), I("JOUR", NN), D("PAIEMENT", NN), I("N_PAIEMENT", NN),
         D("MOUVEMENT", NN), I("N_MOUVEMENT", NN), D("VERSEMENT_OUVRIER", NN),
         I("N_VERSEMENT_OUVRIER", NN), D("VERSEMENT_ACHAT", NN), I("N_VERSEMENT_ACHAT", NN)},
        false);
    return t;
}

} // namespace

namespace schema {

// The list is built on the first call, which C++ makes safe for threads arriving together, and is
// never changed afterwards. Pointers into it therefore stay valid.
const std::vector<TableDef>& tables() {
    static const std::vector<TableDef> all = build();
    return all;
}

// Gives the text of a query that counts the keys on which the stored table and its sources
// disagree; 0 means they match. Stored METRAGE 500 against 480 recomputed sums to 20, beyond
// 0.001, so that key counts. A key present on one side only has SIDES 1 and counts even if its
// figures are 0. The tolerance absorbs rounding in sums of doubles.
QString storedDifferences(const StoredTable& t) {
    // Both sides in one union, the sources' figures negated, grouped by the
    // key: a row on one side only is a group of one, a figure apart a sum
    // away from 0 (one sort, where a full join on a derived table would
    // read it again for every stored row).
    const QString insert = t.fill.last();
    // Reads the text of the INSERT, so the last fill statement must have its column list in the
    // first pair of parentheses, separated by a comma and one space, followed directly by the
    // SELECT. Another spacing would leave names that match no key column.
    const int open = insert.indexOf(QLatin1Char('(')), close = insert.indexOf(QLatin1Char(')'));
    const QStringList cols = insert.mid(open + 1, close - open - 1).split(QStringLiteral(", "));
    const QString select = insert.mid(close + 1).trimmed();
    const TableDef& def = table(t.name);
    QStringList mine, theirs, keys, sums, apart;
    for (const QString& c : cols) {
        mine << c;
        // Key columns keep their value on both sides so that the rows meet in one group; the other
        // columns are negated so that equal figures cancel out.
        if (def.key.contains(c)) {
            theirs << QStringLiteral("F.") + c;
            keys << c;
        } else {
            theirs << QStringLiteral("-F.") + c;
            sums << QStringLiteral("SUM(%1) AS %1").arg(c);
            apart << QStringLiteral("ABS(%1) > 0.001").arg(c);
        }
    }
    // The seven texts go into a single arg() call, which replaces them in one pass, so a percent
    // sign inside one of them cannot be taken for a placeholder. F (%3) names the SELECT's columns
    // by position, hence its order must be that of the INSERT list.
    return QStringLiteral("SELECT COUNT(*) FROM (SELECT %1, COUNT(*) AS SIDES, %2 FROM ("
                          "SELECT %3 FROM %4 UNION ALL SELECT %5 FROM (%6) F (%3)) U GROUP BY %1) D"
                          " WHERE SIDES <> 2 OR %7")
        .arg(keys.join(QStringLiteral(", ")), sums.join(QStringLiteral(", ")),
             mine.join(QStringLiteral(", ")), t.name, theirs.join(QStringLiteral(", ")), select,
             apart.join(QStringLiteral(" OR ")));
}

// A linear search with an exact comparison; an unknown name gives null, for callers that can go on
// without the table.
const TableDef* find(const QString& name) {
    for (const auto& t : tables())
        if (t.name == name) return &t;
    return nullptr;
}

// For names that must exist: an unknown one throws std::out_of_range with the name in the message,
// so the reference returned is always valid.
const TableDef& table(const QString& name) {
    if (const TableDef* t = find(name)) return *t;
    throw std::out_of_range("unknown table " + name.toStdString());
}

QStringList standardTasks() {
    return {"B_PROJET",  "B_Situation_Projet", "B_Produit",     "B_TRAVAUX",
            "B_OUVRIER", "B_TRAVAUX_OUVRIER",  "B_Les_Comptes", "B_Encaisse_Decaisse",
            "B_RECAP_G", "B_ETAT_PRODUIT",     "B_Utilisateur", "B_Restore_base_Principal",
            "B_Journal", "B_Emettre_Situation", "B_Annuler_Emission",
            "B_Situations_Impayees", "B_Bons_Impayes",
            // Retention released, the final account, the monthly VAT summary.
            "B_Restitution_Retenue", "B_Decompte_Definitif", "B_Annuler_Decompte",
            "B_TVA_Mensuelle", "B_Avenant"};
}

// Not a subset of standardTasks(): B_Achat, B_IDENTITE, B_Sauvgarger_Base and B_Restore_base
// appear only here, while seven others, such as B_Avenant and B_Emettre_Situation, appear only
// there. A new task has to be considered for each list separately.
QStringList initialTasks() {
    return {"B_PROJET",          "B_Situation_Projet", "B_Produit",     "B_TRAVAUX",
            "B_OUVRIER",         "B_TRAVAUX_OUVRIER",  "B_Les_Comptes", "B_Encaisse_Decaisse",
            "B_RECAP_G",         "B_ETAT_PRODUIT",     "B_Achat",       "B_IDENTITE",
            "B_Sauvgarger_Base", "B_Restore_base",     "B_Utilisateur",    "B_Journal",
            "B_Situations_Impayees", "B_Bons_Impayes", "B_TVA_Mensuelle"};
}

// Each fill lets the database compute the figure with the definition its
// triggers use: TS_HT_SITUATION for a statement, the BEFORE triggers for the
// others (TS_BLOC_TRAVAUX_QTE, TS_CONTRAT_FIGURES, TS_PROJET_FRAIS compute a
// figure found empty).
const std::vector<StoredFigure>& storedFigures() {
    // No statement has a WHERE, so each one rewrites every row of its table. Setting a figure to
    // null is not the end state: the BEFORE trigger replaces it during the same update, and
    // without that trigger the column would stay empty.
    static const std::vector<StoredFigure> figures{
        {QStringLiteral("PROJET_CONTRAT_SITUATION"), QStringLiteral("HT_SITUATION"),
         QStringLiteral("UPDATE PROJET_CONTRAT_SITUATION SET HT_SITUATION = "
                        "TS_HT_SITUATION(NUM_PROJET, NUM_CONTRAT, N_SITUATION)")},
        {QStringLiteral("PROJET_CONTRAT_BLOC_TRAVAUX"), QStringLiteral("REALISER"),
         QStringLiteral("UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET REALISER = NULL")},
        {QStringLiteral("PROJET_CONTRAT_BLOC_TRAVAUX"), QStringLiteral("QTE_SITUATION"),
         QStringLiteral("UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET QTE_SITUATION = NULL")},
        {QStringLiteral("PROJET_CONTRAT"), QStringLiteral("HT_MARCHE"),
         QStringLiteral("UPDATE PROJET_CONTRAT SET HT_MARCHE = NULL")},
        {QStringLiteral("PROJET_CONTRAT"), QStringLiteral("PAIEMENT_VALIDE"),
         QStringLiteral("UPDATE PROJET_CONTRAT SET PAIEMENT_VALIDE = NULL")},
        {QStringLiteral("PROJET"), QStringLiteral("MONTANT_FRAIS"),
         QStringLiteral("UPDATE PROJET SET MONTANT_FRAIS = NULL")},
    };
    return figures;
}

namespace {
// The day of a moment as the account balances keep it: yyyymmdd, 0 undated.
QString day(const QString& moment) {
    // The single arg() fills all three places. 7 March 2024 gives 2024 * 10000 + 3 * 100 + 7 =
    // 20240307, so the numbers sort as the dates do; a null moment makes the whole sum null, which
    // COALESCE turns into 0.
    return QStringLiteral("COALESCE(EXTRACT(YEAR FROM %1) * 10000 + EXTRACT(MONTH FROM %1) * 100 + "
                          "EXTRACT(DAY FROM %1), 0)")
        .arg(moment);
}
} // namespace

// Each source summed per pair on its own, then the sums put side by side.
// Empty members are kept as '' and -1, as the procedures TS_SOLDE_... do.
const std::vector<StoredTable>& storedTables() {
    // The statements of an entry run in order: the DELETE has to come first, or the INSERT would
    // meet the old keys. The INSERT must stay last, because storedDifferences() takes its column
    // list and SELECT from there. In each union a source fills its own columns and puts 0 in the
    // others, so the outer SUM merges them and a key known to one source alone still gets a row.
    static const std::vector<StoredTable> tables{
        {QStringLiteral("SOLDE_OUVRIER_PROJET"),
         {QStringLiteral("DELETE FROM SOLDE_OUVRIER_PROJET"),
          QStringLiteral(
              "INSERT INTO SOLDE_OUVRIER_PROJET (OUVRIER, NUM_PROJET, SOLDE_INITIAL, "
              "N_SOLDE_INITIAL, METRAGE, N_METRAGE, JOURNEE, N_JOURNEE, VERSEMENT, N_VERSEMENT) "
              "SELECT U.W, U.P, SUM(U.S1), SUM(U.N1), SUM(U.S2), SUM(U.N2), SUM(U.S3), SUM(U.N3), "
              "SUM(U.S4), SUM(U.N4) FROM ("
              " SELECT COALESCE(OUVRIER, '') AS W, COALESCE(NUM_PROJET, -1) AS P,"
              "  COALESCE(SUM(SOLDE_INITIAL), 0) AS S1, COUNT(*) AS N1,"
              "  CAST(0 AS DOUBLE PRECISION) AS S2, 0 AS N2, CAST(0 AS DOUBLE PRECISION) AS S3,"
              "  0 AS N3, CAST(0 AS DOUBLE PRECISION) AS S4, 0 AS N4"
              "  FROM OUVRIER_SOLDE_INITIAL GROUP BY 1, 2"
              " UNION ALL SELECT COALESCE(M.OUVRIER, ''), COALESCE(B.NUM_PROJET, -1), 0, 0,"
              "  COALESCE(SUM(M.TOTAL), 0), COUNT(*), 0, 0, 0, 0 FROM OUVRIER_MITRAGE M"
              "  LEFT JOIN PROJET_CONTRAT_BLOC_TRAVAUX B ON B.NUM_P_C_B_T = M.NUM_P_C_B_T"
              "  GROUP BY 1, 2"
              " UNION ALL SELECT COALESCE(OUVRIER, ''), COALESCE(NUM_PROJET, -1), 0, 0, 0, 0,"
              "  COALESCE(SUM(TOTAL), 0), COUNT(*), 0, 0 FROM OUVRIER_JOURNEE GROUP BY 1, 2"
              " UNION ALL SELECT COALESCE(OUVRIER, ''), COALESCE(NUM_PROJET, -1), 0, 0, 0, 0, 0, 0,"
              "  COALESCE(SUM(VERSEMENT), 0), COUNT(*) FROM OUVRIER_VERSEMENT GROUP BY 1, 2"
              ") U GROUP BY U.W, U.P")}},
        {QStringLiteral("SOLDE_FOURNISSEUR_PROJET"),
         {QStringLiteral("DELETE FROM SOLDE_FOURNISSEUR_PROJET"),
          QStringLiteral(
              "INSERT INTO SOLDE_FOURNISSEUR_PROJET (NUM_PROJET, FOURNISSEUR, SOLDE_INITIAL, "
              "N_SOLDE_INITIAL, ACHAT, VERSEMENT, N_ACHAT) "
              "SELECT U.P, U.F, SUM(U.S1), SUM(U.N1), SUM(U.S2), SUM(U.V2), SUM(U.N2) FROM ("
              " SELECT COALESCE(NUM_PROJET, -1) AS P, COALESCE(FOURNISSEUR, '') AS F,"
              "  COALESCE(SUM(SOLDE_INITIAL), 0) AS S1, COUNT(*) AS N1,"
              "  CAST(0 AS DOUBLE PRECISION) AS S2, CAST(0 AS DOUBLE PRECISION) AS V2, 0 AS N2"
              "  FROM FOURNISSEUR_SOLDE_INITIAL GROUP BY 1, 2"
              " UNION ALL SELECT COALESCE(NUM_PROJET, -1), COALESCE(FOURNISSEUR, ''), 0, 0,"
              "  COALESCE(SUM(NET_A_PAYER), 0), COALESCE(SUM(VERSEMENT), 0), COUNT(*) FROM ACHAT"
              "  GROUP BY 1, 2"
              ") U GROUP BY U.P, U.F")}},
        {QStringLiteral("SOLDE_COMPTE_JOUR"),
         {QStringLiteral("DELETE FROM SOLDE_COMPTE_JOUR"),
          QStringLiteral(
              "INSERT INTO SOLDE_COMPTE_JOUR (COMPTE1, JOUR, PAIEMENT, N_PAIEMENT, MOUVEMENT, "
              "N_MOUVEMENT, VERSEMENT_OUVRIER, N_VERSEMENT_OUVRIER, VERSEMENT_ACHAT, "
              "N_VERSEMENT_ACHAT) "
              "SELECT U.C, U.J, SUM(U.S1), SUM(U.N1), SUM(U.S2), SUM(U.N2), SUM(U.S3), SUM(U.N3), "
              "SUM(U.S4), SUM(U.N4) FROM ("
              " SELECT COMPTE1 AS C, %1 AS J, COALESCE(SUM(MONTANT), 0) AS S1, COUNT(*) AS N1,"
              "  CAST(0 AS DOUBLE PRECISION) AS S2, 0 AS N2, CAST(0 AS DOUBLE PRECISION) AS S3,"
              "  0 AS N3, CAST(0 AS DOUBLE PRECISION) AS S4, 0 AS N4"
              "  FROM PROJET_CONTRAT_PAIEMENT WHERE COMPTE1 IS NOT NULL GROUP BY 1, 2"
              " UNION ALL SELECT COMPTE1, %2, 0, 0, COALESCE(SUM(MONTANT *"
              "  TS_SENS_MOUVEMENT(CATEGORIE, ENCAISSEMENT_DECAISSEMENT)), 0), COUNT(*), 0, 0, 0, 0"
              "  FROM ENCAISSEMENT_DECAISSEMENT WHERE COMPTE1 IS NOT NULL"
              "  AND TS_SENS_MOUVEMENT(CATEGORIE, ENCAISSEMENT_DECAISSEMENT) <> 0 GROUP BY 1, 2"
              " UNION ALL SELECT CAST('CAISSE' AS VARCHAR(50)), %3, 0, 0, 0, 0,"
              "  COALESCE(SUM(VERSEMENT), 0), COUNT(*), 0, 0 FROM OUVRIER_VERSEMENT GROUP BY 2"
              " UNION ALL SELECT COMPTE1, %4, 0, 0, 0, 0, 0, 0, COALESCE(SUM(VERSEMENT), 0), "
              "COUNT(*)"
              "  FROM ACHAT WHERE COMPTE1 IS NOT NULL GROUP BY 1, 2"
              ") U GROUP BY U.C, U.J")
              .arg(day(QStringLiteral("DATE_PAIEMENT")), day(QStringLiteral("DATE_OP")),
                   day(QStringLiteral("DATE_VERSEMENT")), day(QStringLiteral("DATE_ACHAT")))}},
    };
    return tables;
}

} // namespace schema
} // namespace dalu
