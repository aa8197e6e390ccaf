/*
 * Builds the SQL of the workspace's lists, runs it, and answers the yes-or-no questions asked
 * before a row is deleted or its key is left open to change. Every list comes from RowSet::fetch;
 * those with quantities then pass through withTaux, which works out the billed rate in C++ instead
 * of SQL. Parameters are positional, so each value list has to follow the order of the question
 * marks in its query. Nothing is kept between calls and no exception is caught here: a failed read
 * goes straight to the caller.
 */
#include "projects/ProjetQueries.h"

#include "data/Usage.h"

#include <cmath>

namespace dalu::projet {

namespace {
// The figures of a level, from its block works: their quantity and amount, and
// the quantities billed by the statements and measured by the workers, which
// the database keeps on each block works row (REALISER, QTE_SITUATION). One
// derived table grouped on the leading key columns, joined to the outer row on
// them; Firebird pushes the join condition into it, so every outer row reads
// only its own block works through the primary key.
QString figures(const QStringList& keys, const QString& outer) {
    // For the keys NUM_PROJET and NUM_CONTRAT and the outer alias C, the join reads B.NUM_PROJET =
    // C.NUM_PROJET AND B.NUM_CONTRAT = C.NUM_CONTRAT. The outer query must therefore name its own
    // key columns the same way.
    QStringList parts;
    for (const QString& k : keys)
        parts << QStringLiteral("B.%1 = %2.%1").arg(k, outer);
    // The left join keeps a contract or block that has no works, with null figures. SUM skips
    // nulls one expression at a time: rows of 10 at 500 and 4 without a price give QUANTITE 14 but
    // MONTANT 5000.
    return QStringLiteral(
               " LEFT JOIN (SELECT %1, SUM(QTE) AS QUANTITE, SUM(QTE * PRIX_SOUS_TRAITANT) AS MONTANT,"
               " SUM(QTE_SITUATION) AS QUANTITE_SITUATION, SUM(REALISER) AS REALISER"
               " FROM PROJET_CONTRAT_BLOC_TRAVAUX GROUP BY %1) B ON %2")
        .arg(keys.join(QStringLiteral(", ")), parts.join(QStringLiteral(" AND ")));
}

// Handed to figures() from the project inwards, the leading-column order its grouping relies on.
const QString kProjet = QStringLiteral("NUM_PROJET");
const QString kContrat = QStringLiteral("NUM_CONTRAT");
const QString kBloc = QStringLiteral("BLOC");
const QString kTaux = QStringLiteral("Taux");

// Adds Taux to a fetched list. The quantity column is a parameter because block works carry QTE
// where the levels above carry a summed QUANTITE.
RowSet withTaux(RowSet rows, const QString& quantityColumn) {
    // The positions are looked up once, not per row. The lambda captures just these two numbers
    // and receives the row set as an argument, so it holds no reference to the local one, which is
    // gone after the return.
    const int s = rows.column(QStringLiteral("QUANTITE_SITUATION"));
    const int q = rows.column(quantityColumn);
    rows.addColumn(kTaux, [s, q](const RowSet& r, int row) {
        return QVariant(taux(r.value(row, s), r.value(row, q)));
    });
    return rows;
}

// The answer is whether a row came back; its value is not looked at. The queries given here select
// FIRST 1 1, so one matching row is enough however many there are.
bool any(const QSqlDatabase& db, const QString& sql, const QVariantList& params) {
    return !RowSet::fetch(db, sql, params).isEmpty();
}
} // namespace

// 50 billed out of 200 gives 25. The result is not capped: 250 out of 200 gives 125, which shows
// billing beyond the contract.
double taux(const QVariant& situation, const QVariant& quantite) {
    const double s = situation.isNull() ? 0.0 : situation.toDouble();
    const double q = quantite.isNull() ? 0.0 : quantite.toDouble();
    if (q == 0) return 0;
    const double t = s * 100.0 / q;
    // A very small quantity can push the division past the range of a double; infinity or NaN must
    // not reach the percent column, so both become 0.
    return std::isfinite(t) ? t : 0.0;
}

QString entreprisesSql() {
    return QStringLiteral(
        "SELECT NUM_ENTREPRISE, ENTREPRISE, ENTREPRISE_AR, ACTIVITE, ADRESSE, TEL1, TEL2, MOBILE1,"
        " MOBILE2, FAX, EMAIL, SITE_WEB, N_RC, NIF, NIS, RIB, ARTICLE_A_IMPOSITION, COMPTE, "
        "N_COMPTE,"
        " CAPITAL, CREE_PAR, MODIFIER_PAR FROM ENTREPRISE ORDER BY NUM_ENTREPRISE");
}

// Repeats the formulas of figures() with the project as the only key. A change to one has to be
// made in the other, or a project's totals stop agreeing with those of its contracts.
QString projetsSql() {
    // One pass over the block works gives every project's figures.
    return QStringLiteral(
        "SELECT P.NUM_PROJET, P.PROJET, P.LIEU, P.OBSERVATION, P.NUM_ENTREPRISE, P.CREE_PAR,"
        " P.MODIFIER_PAR, E.ENTREPRISE, B.QUANTITE, B.MONTANT, B.QUANTITE_SITUATION, B.REALISER"
        " FROM PROJET P"
        " LEFT JOIN ENTREPRISE E ON E.NUM_ENTREPRISE = P.NUM_ENTREPRISE"
        " LEFT JOIN (SELECT NUM_PROJET, SUM(QTE) AS QUANTITE, SUM(QTE * PRIX_SOUS_TRAITANT) AS MONTANT,"
        "  SUM(QTE_SITUATION) AS QUANTITE_SITUATION, SUM(REALISER) AS REALISER"
        "  FROM PROJET_CONTRAT_BLOC_TRAVAUX GROUP BY NUM_PROJET) B ON B.NUM_PROJET = P.NUM_PROJET"
        " ORDER BY P.NUM_PROJET");
}

// Suppose the works now give 1,200,000 and one amendment line went from 100 x 5,000 to 120 x
// 5,000. AVENANTS_HT is 100,000 and MARCHE_INITIAL_HT 1,100,000. An added item has no old figures,
// which count as 0, so its whole new amount is a change. Without amendments the initial amount is
// MONTANT itself, null included.
QString contratsSql() {
    // MONTANT_TTC treats a missing amount or tax rate as 0, so it is 0 where MONTANT is null. With
    // 1,200,000 and a rate of 9 it gives 1,200,000 x 109 / 100 = 1,308,000.
    return QStringLiteral(
               "SELECT C.NUM_PROJET, C.NUM_CONTRAT, C.OBSERVATION, C.DEBUT_CONTRAT,"
               " C.FIN_CONTRAT, C.LOT, C.TAXE_TVA, C.RETENUE, C.CREE_PAR, C.MODIFIER_PAR,"
               " B.QUANTITE, B.MONTANT, B.QUANTITE_SITUATION, B.REALISER,"
               // The works rows hold the amended figures: the initial contract
               // is what they give less what the amendments changed.
               " V.AVENANTS_HT,"
               " IIF(V.AVENANTS_HT IS NULL, B.MONTANT, COALESCE(B.MONTANT, 0) - V.AVENANTS_HT)"
               " AS MARCHE_INITIAL_HT,"
               " COALESCE(B.MONTANT, 0) * (100 + COALESCE(C.TAXE_TVA, 0)) / 100 AS MONTANT_TTC"
               " FROM PROJET_CONTRAT C") +
           figures({kProjet, kContrat}, QStringLiteral("C")) +
           QStringLiteral(
               " LEFT JOIN (SELECT L.NUM_PROJET, L.NUM_CONTRAT, SUM(COALESCE(L.NOUVEAU_QTE, 0)"
               "  * COALESCE(L.NOUVEAU_PRIX, 0) - COALESCE(L.ANCIEN_QTE, 0) * COALESCE(L.ANCIEN_PRIX, 0))"
               "  AS AVENANTS_HT FROM AVENANT_LIG L GROUP BY L.NUM_PROJET, L.NUM_CONTRAT) V"
               "  ON V.NUM_PROJET = C.NUM_PROJET AND V.NUM_CONTRAT = C.NUM_CONTRAT"
               " WHERE C.NUM_PROJET = ? ORDER BY C.NUM_CONTRAT");
}

QString blocsSql() {
    return QStringLiteral("SELECT K.NUM_PROJET, K.NUM_CONTRAT, K.BLOC, K.TYPE1, K.OBSERVATION,"
                          " K.CREE_PAR, K.MODIFIER_PAR,"
                          " B.QUANTITE, B.MONTANT, B.QUANTITE_SITUATION, B.REALISER"
                          " FROM PROJET_CONTRAT_BLOC K") +
           figures({kProjet, kContrat, kBloc}, QStringLiteral("K")) +
           QStringLiteral(" WHERE K.NUM_PROJET = ? AND K.NUM_CONTRAT = ? ORDER BY K.BLOC");
}

// No grouping at this level: the quantity keeps its own name QTE, and callers have to ask for that
// name and not QUANTITE.
QString travauxSql() {
    // A row's own quantity and amount, and the quantities its statement lines
    // bill and its measured work reaches, as the database keeps them.
    return QStringLiteral(
        "SELECT W.NUM_PROJET, W.NUM_CONTRAT, W.BLOC, W.TRAVAUX, W.NUM_P_C_B_T,"
        " W.PRIX_SOUS_TRAITANT, W.PRIX_MAIN_D_OEUVRE, W.QTE, W.OBSERVATION, W.CREE_PAR,"
        " W.MODIFIER_PAR, W.QTE * W.PRIX_SOUS_TRAITANT AS MONTANT,"
        " W.QTE_SITUATION AS QUANTITE_SITUATION, W.REALISER"
        " FROM PROJET_CONTRAT_BLOC_TRAVAUX W"
        " WHERE W.NUM_PROJET = ? AND W.NUM_CONTRAT = ? AND W.BLOC = ? ORDER BY W.TRAVAUX");
}

// The company query has no quantities, so this list alone comes back without a Taux column.
RowSet entreprises(const QSqlDatabase& db) {
    return RowSet::fetch(db, entreprisesSql());
}

RowSet projets(const QSqlDatabase& db) {
    return withTaux(RowSet::fetch(db, projetsSql()), QStringLiteral("QUANTITE"));
}

RowSet contrats(const QSqlDatabase& db, const QVariant& numProjet) {
    return withTaux(RowSet::fetch(db, contratsSql(), {numProjet}), QStringLiteral("QUANTITE"));
}

RowSet blocs(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat) {
    return withTaux(RowSet::fetch(db, blocsSql(), {numProjet, numContrat}),
                    QStringLiteral("QUANTITE"));
}

RowSet travaux(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
               const QVariant& bloc) {
    return withTaux(RowSet::fetch(db, travauxSql(), {numProjet, numContrat, bloc}),
                    QStringLiteral("QTE"));
}

// Joining a null to a text gives null in SQL. The COALESCE keeps a company without a name in the
// list, as its number followed by a space.
RowSet entrepriseChoices(const QSqlDatabase& db) {
    return RowSet::fetch(db, QStringLiteral("SELECT NUM_ENTREPRISE, ENTREPRISE,"
                                            " NUM_ENTREPRISE || ' ' || COALESCE(ENTREPRISE, '')"
                                            " AS NUM_NOM FROM ENTREPRISE ORDER BY NUM_ENTREPRISE"));
}

// Null and empty types are left out, so the list offers no blank entry.
QStringList blockTypes(const QSqlDatabase& db) {
    // Each type once, however many blocks use it.
    const RowSet rows = RowSet::fetch(
        db, QStringLiteral("SELECT DISTINCT TYPE1 FROM PROJET_CONTRAT_BLOC"
                           " WHERE TYPE1 IS NOT NULL AND TYPE1 <> '' ORDER BY TYPE1"));
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, 0).toString();
    return out;
}

// The catalog is not filtered by block: works already present in the block are listed too.
RowSet worksCatalog(const QSqlDatabase& db) {
    return RowSet::fetch(
        db, QStringLiteral("SELECT TRAVAUX, OBSERVATION, UNITE1 FROM TRAVAUX ORDER BY TRAVAUX"));
}

bool entrepriseUsed(const QSqlDatabase& db, const QVariant& numEntreprise) {
    return any(db, QStringLiteral("SELECT FIRST 1 1 FROM PROJET WHERE NUM_ENTREPRISE = ?"),
               {numEntreprise});
}

bool projetHasContrats(const QSqlDatabase& db, const QVariant& numProjet) {
    return any(db, QStringLiteral("SELECT FIRST 1 1 FROM PROJET_CONTRAT WHERE NUM_PROJET = ?"),
               {numProjet});
}

bool projetUsed(const QSqlDatabase& db, const QVariant& numProjet) {
    // Every row naming the project counts; its contracts (which carry its
    // statements and client payments) are told apart by projetHasContrats.
    return usage::isUsed(db, QStringLiteral("PROJET"), {{QStringLiteral("NUM_PROJET"), numProjet}},
                         {QStringLiteral("PROJET_CONTRAT")});
}

bool contratHasBlocs(const QSqlDatabase& db, const QVariant& numProjet,
                     const QVariant& numContrat) {
    return any(db,
               QStringLiteral("SELECT FIRST 1 1 FROM PROJET_CONTRAT_BLOC"
                              " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ?"),
               {numProjet, numContrat});
}

// Looks at the statements themselves, not at their lines, so a statement without lines still
// counts.
bool contratHasSituations(const QSqlDatabase& db, const QVariant& numProjet,
                          const QVariant& numContrat) {
    return any(db,
               QStringLiteral("SELECT FIRST 1 1 FROM PROJET_CONTRAT_SITUATION"
                              " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ?"),
               {numProjet, numContrat});
}

bool contratHasPaiements(const QSqlDatabase& db, const QVariant& numProjet,
                         const QVariant& numContrat) {
    return any(db,
               QStringLiteral("SELECT FIRST 1 1 FROM PROJET_CONTRAT_PAIEMENT"
                              " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ?"),
               {numProjet, numContrat});
}

// The block name alone would not do: the same name may stand in another contract, so all three key
// parts are compared.
bool blocHasTravaux(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
                    const QVariant& bloc) {
    return any(db,
               QStringLiteral("SELECT FIRST 1 1 FROM PROJET_CONTRAT_BLOC_TRAVAUX"
                              " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ? AND BLOC = ?"),
               {numProjet, numContrat, bloc});
}

// Both sums are taken from the measured work and the statement lines themselves, not from the
// totals kept on the works row. Measured work is found through the row's number, statement lines
// through the four key columns. The sub-selects have no alias, so the results are read by
// position: 0 the number, 1 measured, 2 billed.
WorksUse worksUse(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
                  const QVariant& bloc, const QVariant& travaux) {
    const RowSet r = RowSet::fetch(
        db,
        QStringLiteral(
            "SELECT W.NUM_P_C_B_T,"
            " (SELECT SUM(M.QTE) FROM OUVRIER_MITRAGE M WHERE M.NUM_P_C_B_T = W.NUM_P_C_B_T),"
            " (SELECT SUM(L.QTE) FROM PROJET_CONTRAT_SITUATION_LIG L WHERE L.NUM_PROJET ="
            " W.NUM_PROJET AND L.NUM_CONTRAT = W.NUM_CONTRAT AND L.BLOC = W.BLOC"
            " AND L.TRAVAUX = W.TRAVAUX)"
            " FROM PROJET_CONTRAT_BLOC_TRAVAUX W"
            " WHERE W.NUM_PROJET = ? AND W.NUM_CONTRAT = ? AND W.BLOC = ? AND W.TRAVAUX = ?"),
        {numProjet, numContrat, bloc, travaux});
    // If the row no longer exists, the defaults are returned and it reads as not used at all.
    WorksUse use;
    if (r.isEmpty()) return use;
    // Any row naming it through its number: measured work today.
    use.measured = usage::isUsed(db, QStringLiteral("PROJET_CONTRAT_BLOC_TRAVAUX"),
                                 {{QStringLiteral("NUM_P_C_B_T"), r.value(0, 0)}});
    // A sum over no rows is null and becomes 0. Entries of 5 and -5 also give 0, which is why
    // measured is kept apart from the sum.
    use.realiser = r.value(0, 1).isNull() ? 0.0 : r.value(0, 1).toDouble();
    use.situation = r.value(0, 2).isNull() ? 0.0 : r.value(0, 2).toDouble();
    return use;
}

} // namespace dalu::projet
