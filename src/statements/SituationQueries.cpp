/*
 * Reads projects, contracts, statements, lines, payments and measured work, and turns draft
 * statements into issued ones and back. A draft is computed at today's rates and prices, starting
 * from the last issued statement; an issued one is shown from its record in SITUATION_EMISE and
 * SITUATION_EMISE_LIG. emettre() takes the draft figures, rounds them with asShown() and writes
 * that record in one transaction; annulerEmission() deletes it, which makes the statement a draft
 * again. Query parameters are positional, so an SQL text and the list of values passed to it must
 * change together.
 */
#include "statements/SituationQueries.h"

#include "data/DbError.h"
#include "data/Record.h"
#include "treasury/Allocations.h"

#include "data/Security.h"
#include "projects/Avenants.h"
#include "statements/CurrToWords.h"
#include "ui/Formats.h"

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>

namespace dalu::situation {

namespace {
const QString kLig = QStringLiteral("PROJET_CONTRAT_SITUATION_LIG");

// The advance. The contract's advance AV is repaid by the statements from
// AVANCE_DEBUT (1 when empty) to AVANCE_FIN (none: until repaid), each at TA %
// of its amount with tax, never beyond what is left; statement AVANCE_FIN
// repays what is left. What is repaid up to a draft is the last issued
// statement's (I_AV) plus the eligible drafts' share since (D_AV, their HT,
// at today's tax rate), at most AV; a draft repays the difference with the
// statement before it.
QString advanceColumns() {
    // Spliced into the middle of a select list, hence the leading space and the closing comma. AD
    // and AF are left null when empty, because the expressions on Y give null a meaning: start at
    // 1, no end.
    return QStringLiteral(" COALESCE(C.AVANCE, 0) AS AV, COALESCE(C.TAUX_AVANCE, 0) AS TA,"
                          " C.AVANCE_DEBUT AS AD, C.AVANCE_FIN AS AF,");
}
// Written for the innermost level, with its aliases S and K. rembExpression() repeats the same
// test on Y's columns; the two must agree, or D_AV would add up other drafts than those that
// repay. With a start of 2 and an end of 4, statements 2, 3 and 4 qualify.
QString advanceEligible() {
    return QStringLiteral("COALESCE(K.AVANCE, 0) > 0 AND S.N_SITUATION >= COALESCE(K.AVANCE_DEBUT, 1)"
                          " AND (K.AVANCE_FIN IS NULL OR S.N_SITUATION <= K.AVANCE_FIN)");
}
// Brings the contract's advance into the innermost level, where D_AV has to test it. A left join,
// so that it never drops a statement.
QString advanceJoin() {
    return QStringLiteral(" LEFT JOIN PROJET_CONTRAT K ON K.NUM_PROJET = S.NUM_PROJET"
                          " AND K.NUM_CONTRAT = S.NUM_CONTRAT");
}
// Example: an advance of 100000 repaid at 20 %, tax 19 %, 30000 repaid by issued statements.
// Drafts of 200000 before tax add 20 / 100 * 1.19 * 200000 = 47600, so 77600 is repaid; drafts of
// 400000 would give 125200, cut to 100000. The COALESCE calls matter: MINVALUE gives null as soon
// as one of its arguments is null.
QString repaidUpTo(const QString& draftsHt) {
    return QStringLiteral("MINVALUE(Y.AV, COALESCE(Y.I_AV, 0) + Y.TA / 100 * ((100 + Y.T) / 100)"
                          " * COALESCE(%1, 0))")
        .arg(draftsHt);
}
// Takes what is repaid up to this statement less what was repaid up to the one before. If 77600 of
// 100000 is already repaid and this draft's share is 47600, the ceiling leaves 22400. With no end
// set, comparing with AF is neither true nor false and IIF falls to the difference, as it should.
// Outside the eligible range the result is 0.
QString rembExpression() {
    const QString eligible = QStringLiteral(
        "Y.AV > 0 AND Y.N_SITUATION >= COALESCE(Y.AD, 1) AND (Y.AF IS NULL OR Y.N_SITUATION <= "
        "Y.AF)");
    const QString before = repaidUpTo(QStringLiteral("Y.P_D_AV"));
    return QStringLiteral("IIF(%1, IIF(Y.N_SITUATION = Y.AF, Y.AV - %2, %3 - %2), 0)")
        .arg(eligible, before, repaidUpTo(QStringLiteral("Y.D_AV")));
}
// From statement AF on, the whole advance counts as repaid, even where the shares did not add up
// to it. No start test is needed: before AVANCE_DEBUT, D_AV is null and only the issued part, if
// any, remains.
QString cumulRembExpression() {
    return QStringLiteral("IIF(Y.AV > 0, IIF(Y.N_SITUATION >= Y.AF, Y.AV, %1), 0)")
        .arg(repaidUpTo(QStringLiteral("Y.D_AV")));
}

// One statement list for a contract (`where` binds NUM_PROJET, NUM_CONTRAT)
// or for all of them. Innermost: the statement's own HT (kept with the
// statement by the database from its lines), the running sum by number (the
// cumulative HT) and the running sum of the drafts alone (D_HT); the level
// above takes the previous statement's sums as this one's previous ones
// (statement numbers are unique in a contract, so no two rows share a sort
// key). The window functions sort narrow rows (keys and amounts); the
// statement's text columns, the rates, the project's name, the issued record
// and the contract's last issued record are joined afterwards, and the outer
// level applies the rates.
//
// An issued statement shows its record. A draft after issued statements
// starts from the last one's cumulative figures (I_) and adds the drafts
// before it at today's rates; without an issued statement the figures are
// those of the drafts alone, computed as they always were.
QString situationsQuery(bool oneContract) {
    // Goes into the innermost level, so that the sums run over one contract's rows alone instead
    // of being filtered after the work is done.
    const QString where =
        oneContract ? QStringLiteral(" WHERE S.NUM_PROJET = ? AND S.NUM_CONTRAT = ?") : QString();
    const QString order =
        oneContract ? QStringLiteral(" ORDER BY Y.N_SITUATION")
                    : QStringLiteral(" ORDER BY Y.N_SITUATION, Y.NUM_PROJET, Y.NUM_CONTRAT");
    // An amount of 1000 at 19 % gives 1000 * 19 / 100 + 1000 = 1190.
    const QString ttc = QStringLiteral("(Y.MONTANT_HT * Y.T / 100 + Y.MONTANT_HT)");
    // %1 is the amount with tax and %2 the repayment of the advance. For 1190 with 5 % retained, a
    // penalty of 30 and a repayment of 100: 1190 - 59.50 - 30 - 100 = 1000.50. The retention is
    // taken on the amount with tax.
    const QString net = QStringLiteral(
        "%1 - %1 * Y.R / 100 - COALESCE(Y.AUTRES_RETENUE, 0) - COALESCE(Y.PENALITE, 0) - %2");
    // With an ORDER BY and no frame, SUM runs from the first statement to the current one, which
    // makes it a running total for each contract.
    const QString window =
        QStringLiteral(" OVER (PARTITION BY S.NUM_PROJET, S.NUM_CONTRAT ORDER BY S.N_SITUATION)");
    // Same partition, read one level up on X. The first statement of a contract has no row before
    // it, so its P_ values are null.
    const QString lag =
        QStringLiteral(" OVER (PARTITION BY X.NUM_PROJET, X.NUM_CONTRAT ORDER BY X.N_SITUATION)");
    // A draft's repayment of the advance, and what is repaid up to it.
    const QString remb = rembExpression();
    const QString cremb = cumulRembExpression();
    // A draft's figure: `issued` when the contract has an issued statement,
    // else `alone`.
    const auto draft = [](const QString& issued, const QString& alone) {
        // Mind the order: the caller names the issued case first, while the SQL tests for no
        // issued statement and so puts `alone` first.
        return QStringLiteral("IIF(Y.I_N IS NULL, %1, %2)").arg(alone, issued);
    };
    // An issued statement takes the column of the same name prefixed E_, so a name passed here
    // needs its E_ alias in the query below.
    const auto shown = [](const QString& column, const QString& draftValue) {
        return QStringLiteral("IIF(Y.EMISE = 1, Y.E_%1, %2) AS %1").arg(column, draftValue);
    };
    // Cumulative tax is not recomputed on the whole total. If issued statements reached 5000 with
    // a tax of 950 at 19 % and the rate is now 9 %, a draft of 1000 gives 950 + 90 = 1040, not
    // 6000 * 9 % = 540: what was issued keeps its rate. In the case without an issued statement,
    // the first one's previous amounts stay null.
    QStringList cols{
        shown(QStringLiteral("MONTANT_HT"), QStringLiteral("Y.MONTANT_HT")),
        shown(QStringLiteral("MONTANT_TVA"), QStringLiteral("Y.MONTANT_HT * Y.T / 100")),
        shown(QStringLiteral("MONTANT_TTC"), ttc),
        shown(QStringLiteral("RETENUE_GARANTIE"), ttc + QStringLiteral(" * Y.R / 100")),
        shown(QStringLiteral("REMB_AVANCE"), remb),
        shown(QStringLiteral("C_REMB_AVANCE"), cremb),
        shown(QStringLiteral("NET_A_PAYER"), net.arg(ttc, remb)),
        shown(QStringLiteral("P_MONTANT_HT"),
              draft(QStringLiteral("COALESCE(Y.I_HT, 0) + COALESCE(Y.P_D_HT, 0)"),
                    QStringLiteral("Y.P_MONTANT_HT"))),
        shown(QStringLiteral("P_MONTANT_TVA"),
              draft(QStringLiteral("COALESCE(Y.I_TVA, 0) + COALESCE(Y.P_D_HT, 0) * (Y.T / 100)"),
                    QStringLiteral("Y.P_MONTANT_HT * (Y.T / 100)"))),
        shown(QStringLiteral("P_MONTANT_TTC"),
              draft(QStringLiteral(
                        "COALESCE(Y.I_TTC, 0) + COALESCE(Y.P_D_HT, 0) * ((100 + Y.T) / 100)"),
                    QStringLiteral("Y.P_MONTANT_HT * ((100 + Y.T) / 100)"))),
        shown(QStringLiteral("C_MONTANT_HT"),
              draft(QStringLiteral("COALESCE(Y.I_HT, 0) + COALESCE(Y.D_HT, 0)"),
                    QStringLiteral("Y.C_MONTANT_HT"))),
        shown(QStringLiteral("C_MONTANT_TVA"),
              draft(QStringLiteral("COALESCE(Y.I_TVA, 0) + COALESCE(Y.D_HT, 0) * (Y.T / 100)"),
                    QStringLiteral("Y.C_MONTANT_HT * (Y.T / 100)"))),
        shown(QStringLiteral("C_MONTANT_TTC"),
              draft(QStringLiteral(
                        "COALESCE(Y.I_TTC, 0) + COALESCE(Y.D_HT, 0) * ((100 + Y.T) / 100)"),
                    QStringLiteral("Y.C_MONTANT_HT * ((100 + Y.T) / 100)"))),
    };
    return QStringLiteral(
               "SELECT Y.NUM_PROJET, Y.NUM_CONTRAT, Y.N_SITUATION, Y.DATE_SUTUATION, Y.DU, Y.AU,"
               " Y.OBSERVATION, IIF(Y.EMISE = 1, Y.E_PENALITE, Y.PENALITE) AS PENALITE,"
               " IIF(Y.EMISE = 1, Y.E_AUTRES_RETENUE, Y.AUTRES_RETENUE) AS AUTRES_RETENUE,"
               " Y.CREE_PAR, Y.MODIFIER_PAR, Y.PROJET,"
               " IIF(Y.EMISE = 1, Y.E_TAXE_TVA, Y.TAXE_TVA) AS TAXE_TVA,"
               " IIF(Y.EMISE = 1, Y.E_RETENUE, Y.RETENUE) AS RETENUE,"
               " Y.EMISE, CAST(TRIM(IIF(Y.EMISE = 1, 'Émise', 'Brouillon')) AS VARCHAR(20)) AS ETAT,"
               " Y.DATE_EMISSION,"
               " Y.EMISE_PAR, Y.E_MARCHE_TTC AS MARCHE_TTC, Y.E_SOMME_LETTRES AS SOMME_LETTRES,"
               " %4,"
               " COALESCE(Y.PAYE, 0) AS PAYE, Y.DU_SITUATION - COALESCE(Y.PAYE, 0) AS RESTE"
               " FROM ("
               "  SELECT W.*, S.DATE_SUTUATION, S.DU, S.AU, S.OBSERVATION, S.PENALITE,"
               "   S.AUTRES_RETENUE, S.CREE_PAR, S.MODIFIER_PAR, P.PROJET, C.TAXE_TVA, C.RETENUE,"
               "   COALESCE(C.TAXE_TVA, 0) AS T, COALESCE(C.RETENUE, 0) AS R,%5"
               "   E.DATE_EMISSION, E.EMISE_PAR, E.TAXE_TVA AS E_TAXE_TVA, E.RETENUE AS E_RETENUE,"
               "   E.MARCHE_TTC AS E_MARCHE_TTC, E.MONTANT_HT AS E_MONTANT_HT,"
               "   E.MONTANT_TVA AS E_MONTANT_TVA, E.MONTANT_TTC AS E_MONTANT_TTC,"
               "   E.RETENUE_GARANTIE AS E_RETENUE_GARANTIE, E.PENALITE AS E_PENALITE,"
               "   E.AUTRES_RETENUE AS E_AUTRES_RETENUE, E.REMB_AVANCE AS E_REMB_AVANCE,"
               "   E.C_REMB_AVANCE AS E_C_REMB_AVANCE, E.NET_A_PAYER AS E_NET_A_PAYER,"
               "   E.P_MONTANT_HT AS E_P_MONTANT_HT, E.P_MONTANT_TVA AS E_P_MONTANT_TVA,"
               "   E.P_MONTANT_TTC AS E_P_MONTANT_TTC, E.C_MONTANT_HT AS E_C_MONTANT_HT,"
               "   E.C_MONTANT_TVA AS E_C_MONTANT_TVA, E.C_MONTANT_TTC AS E_C_MONTANT_TTC,"
               "   E.SOMME_LETTRES AS E_SOMME_LETTRES,"
               "   I.N_SITUATION AS I_N, I.C_MONTANT_HT AS I_HT, I.C_MONTANT_TVA AS I_TVA,"
               "   I.C_MONTANT_TTC AS I_TTC, I.C_REMB_AVANCE AS I_AV,"
               // What the statement owes and what payments pay of it.
               "   %9 AS DU_SITUATION,"
               "   (SELECT SUM(A.MONTANT) FROM PAIEMENT_SITUATION A WHERE A.NUM_PROJET = S.NUM_PROJET"
               "    AND A.NUM_CONTRAT = S.NUM_CONTRAT AND A.N_SITUATION = S.N_SITUATION) AS PAYE"
               "  FROM ("
               "   SELECT X.*,"
               "    LAG(X.C_MONTANT_HT)%3 AS P_MONTANT_HT,"
               "    LAG(X.D_HT)%3 AS P_D_HT,"
               "    LAG(X.D_AV)%3 AS P_D_AV"
               "   FROM ("
               "    SELECT S.NUM_PROJET, S.NUM_CONTRAT, S.N_SITUATION, S.HT_SITUATION AS MONTANT_HT,"
               "     IIF(G.N_SITUATION IS NULL, 0, 1) AS EMISE,"
               "     SUM(S.HT_SITUATION)%2 AS C_MONTANT_HT,"
               "     SUM(IIF(G.N_SITUATION IS NULL, S.HT_SITUATION, NULL))%2 AS D_HT,"
               "     SUM(IIF(G.N_SITUATION IS NULL AND %6, S.HT_SITUATION, NULL))%2 AS D_AV"
               "    FROM PROJET_CONTRAT_SITUATION S"
               "    LEFT JOIN SITUATION_EMISE G ON G.NUM_PROJET = S.NUM_PROJET"
               "     AND G.NUM_CONTRAT = S.NUM_CONTRAT AND G.N_SITUATION = S.N_SITUATION%7%1) X) W"
               "  JOIN PROJET_CONTRAT_SITUATION S ON S.NUM_PROJET = W.NUM_PROJET"
               "   AND S.NUM_CONTRAT = W.NUM_CONTRAT AND S.N_SITUATION = W.N_SITUATION"
               "  LEFT JOIN PROJET_CONTRAT C"
               "   ON C.NUM_PROJET = W.NUM_PROJET AND C.NUM_CONTRAT = W.NUM_CONTRAT"
               "  LEFT JOIN PROJET P ON P.NUM_PROJET = W.NUM_PROJET"
               "  LEFT JOIN SITUATION_EMISE E ON E.NUM_PROJET = W.NUM_PROJET"
               "   AND E.NUM_CONTRAT = W.NUM_CONTRAT AND E.N_SITUATION = W.N_SITUATION"
               "  LEFT JOIN (SELECT M.NUM_PROJET, M.NUM_CONTRAT, MAX(M.N_SITUATION) AS N"
               "   FROM SITUATION_EMISE M GROUP BY M.NUM_PROJET, M.NUM_CONTRAT) LI"
               "   ON LI.NUM_PROJET = W.NUM_PROJET AND LI.NUM_CONTRAT = W.NUM_CONTRAT"
               "  LEFT JOIN SITUATION_EMISE I ON I.NUM_PROJET = LI.NUM_PROJET"
               "   AND I.NUM_CONTRAT = LI.NUM_CONTRAT AND I.N_SITUATION = LI.N) Y"
               "%8")
        .arg(where, window, lag, cols.join(QStringLiteral(", ")), advanceColumns(),
             advanceEligible(), advanceJoin(), order,
             allocation::situationOwed(QStringLiteral("S"), QStringLiteral("C")));
}

// A missing price, quantity or measure counts as 0 in the products and sums.
double num(const QVariant& v) {
    return v.isNull() ? 0.0 : v.toDouble();
}

// Midnight at the start of the day. An invalid date becomes a null of date-time type; a comparison
// with it is never true, so no measured work is summed.
QVariant timestampParam(const QDate& d) {
    return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0)))
                       : QVariant(QMetaType(QMetaType::QDateTime));
}
} // namespace

// The left join keeps a project that has no contract; its amount is then null, not 0.
QString projetsSql() {
    return QStringLiteral(
        "SELECT P.NUM_PROJET, P.NUM_ENTREPRISE, P.PROJET, P.LIEU, P.OBSERVATION,"
        " A.MONTANT_HT"
        " FROM PROJET P"
        // Each contract keeps the sum of its block works (HT_MARCHE).
        " LEFT JOIN (SELECT NUM_PROJET, SUM(HT_MARCHE) AS MONTANT_HT"
        "  FROM PROJET_CONTRAT GROUP BY NUM_PROJET) A ON A.NUM_PROJET = P.NUM_PROJET"
        " ORDER BY P.NUM_PROJET");
}

// Both parameters are the project. The sub-select is limited to it by the first one, which is why
// joining on NUM_CONTRAT alone is enough; without that filter, contracts with the same number in
// other projects would be added together. A contract without works has null amounts.
QString contratsSql() {
    return QStringLiteral(
        "SELECT C.NUM_PROJET, C.NUM_CONTRAT, C.DEBUT_CONTRAT, C.FIN_CONTRAT, C.OBSERVATION,"
        " C.TAXE_TVA, C.RETENUE, C.LOT, C.CREE_PAR, C.MODIFIER_PAR,"
        " A.MONTANT_HT,"
        " COALESCE(C.TAXE_TVA, 0) / 100 * A.MONTANT_HT AS MONTANT_TVA,"
        " COALESCE(C.TAXE_TVA, 0) / 100 * A.MONTANT_HT + A.MONTANT_HT AS MONTANT_TTC,"
        " C.NUM_CONTRAT || ' - ' || COALESCE(C.OBSERVATION, '') AS SS"
        " FROM PROJET_CONTRAT C"
        " LEFT JOIN (SELECT NUM_CONTRAT, SUM(PRIX_SOUS_TRAITANT * QTE) AS MONTANT_HT"
        "  FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE NUM_PROJET = ? GROUP BY NUM_CONTRAT) A"
        "  ON A.NUM_CONTRAT = C.NUM_CONTRAT"
        " WHERE C.NUM_PROJET = ?"
        " ORDER BY C.NUM_CONTRAT");
}

// Takes two parameters, the project then the contract.
QString situationsSql() {
    return situationsQuery(true);
}

QString situationsAllSql() {
    return situationsQuery(false);
}

// If a works item was billed 10 in statement 1, 5 in statement 2 and 4 in statement 3, then
// statement 3 shows 15 as previous and 19 as cumulative. An item billed for the first time has a
// null previous quantity, as the CASE has no ELSE. The amounts are not computed here:
// addLineAmounts() adds them.
QString lignesSql() {
    // Parameters: N_SITUATION, NUM_PROJET, NUM_CONTRAT, N_SITUATION (the sums
    // by works item up to this statement), then the statement's key.
    return QStringLiteral(
        "SELECT L.NUM_PROJET, L.NUM_CONTRAT, L.N_SITUATION, L.BLOC, K.TYPE1, L.TRAVAUX,"
        " B.PRIX_SOUS_TRAITANT, B.QTE AS QTE_MARCHE, H.QTE_PRECEDENT, H.QTE_CUMULE,"
        " L.QTE, L.OBSERVATION, L.CREE_PAR, L.MODIFIER_PAR"
        " FROM PROJET_CONTRAT_SITUATION_LIG L"
        " LEFT JOIN PROJET_CONTRAT_BLOC K"
        "  ON K.NUM_PROJET = L.NUM_PROJET AND K.NUM_CONTRAT = L.NUM_CONTRAT AND K.BLOC = L.BLOC"
        " LEFT JOIN PROJET_CONTRAT_BLOC_TRAVAUX B"
        "  ON B.NUM_PROJET = L.NUM_PROJET AND B.NUM_CONTRAT = L.NUM_CONTRAT"
        "  AND B.BLOC = L.BLOC AND B.TRAVAUX = L.TRAVAUX"
        " LEFT JOIN ("
        "  SELECT H.BLOC, H.TRAVAUX,"
        "   SUM(CASE WHEN H.N_SITUATION < ? THEN H.QTE END) AS QTE_PRECEDENT,"
        "   SUM(H.QTE) AS QTE_CUMULE"
        "  FROM PROJET_CONTRAT_SITUATION_LIG H"
        "  WHERE H.NUM_PROJET = ? AND H.NUM_CONTRAT = ? AND H.N_SITUATION <= ?"
        "  GROUP BY H.BLOC, H.TRAVAUX) H ON H.BLOC = L.BLOC AND H.TRAVAUX = L.TRAVAUX"
        " WHERE L.NUM_PROJET = ? AND L.NUM_CONTRAT = ? AND L.N_SITUATION = ?"
        " ORDER BY L.BLOC, L.TRAVAUX");
}

// The outer select is there because AVANCE uses AFFECTE, which a select cannot read at its own
// level. A payment of 5000 with 3000 allocated to statements leaves an advance of 2000; with
// nothing allocated, the whole payment is one.
QString paiementsSql() {
    return QStringLiteral(
        "SELECT X.*, X.MONTANT - X.AFFECTE AS AVANCE FROM ("
        "SELECT Y.NUM_PROJET, Y.NUM_CONTRAT, Y.NUM_PAIEMENT, Y.DATE_PAIEMENT, Y.MODE_REGLEMENT,"
        " Y.N_CHEQUE, Y.COMPTE1, Y.VALIDE, Y.OBSERVATION, Y.MONTANT, Y.CREE_PAR, Y.MODIFIER_PAR,"
        // What the payment pays of the statements; the rest is an advance.
        " COALESCE((SELECT SUM(A.MONTANT) FROM PAIEMENT_SITUATION A WHERE A.NUM_PROJET ="
        " Y.NUM_PROJET AND A.NUM_CONTRAT = Y.NUM_CONTRAT AND A.NUM_PAIEMENT = Y.NUM_PAIEMENT), 0)"
        " AS AFFECTE"
        " FROM PROJET_CONTRAT_PAIEMENT Y WHERE Y.NUM_PROJET = ? AND Y.NUM_CONTRAT = ?) X"
        " ORDER BY X.NUM_PAIEMENT");
}

// Covers the payments of all projects. The left joins keep a payment even when its project has no
// company.
QString journalPaiementsSql() {
    return QStringLiteral(
        "SELECT E.ENTREPRISE, P.PROJET, Y.NUM_PROJET, Y.NUM_CONTRAT, Y.NUM_PAIEMENT,"
        " Y.DATE_PAIEMENT, Y.MODE_REGLEMENT, Y.N_CHEQUE, Y.COMPTE1, Y.VALIDE, Y.OBSERVATION,"
        " Y.MONTANT, Y.CREE_PAR, Y.MODIFIER_PAR"
        " FROM PROJET_CONTRAT_PAIEMENT Y"
        " LEFT JOIN PROJET P ON P.NUM_PROJET = Y.NUM_PROJET"
        " LEFT JOIN ENTREPRISE E ON E.NUM_ENTREPRISE = P.NUM_ENTREPRISE"
        " ORDER BY Y.NUM_PROJET, Y.NUM_CONTRAT, Y.NUM_PAIEMENT");
}

// Each works item of the contract comes back, measured or not: REALISE is null when nothing falls
// in the period.
QString mitrageSql() {
    // Parameters: the first day at 00:00, the day after the last at 00:00
    // (excluded), NUM_PROJET, NUM_CONTRAT. The sub-select reads the index on
    // (NUM_P_C_B_T, DATE_OP).
    return QStringLiteral(
        "SELECT B.BLOC, B.TRAVAUX, B.QTE, B.NUM_P_C_B_T,"
        " (SELECT SUM(M.QTE) FROM OUVRIER_MITRAGE M"
        "   WHERE M.NUM_P_C_B_T = B.NUM_P_C_B_T AND M.DATE_OP >= ? AND M.DATE_OP < ?) AS REALISE"
        " FROM PROJET_CONTRAT_BLOC_TRAVAUX B"
        " WHERE B.NUM_PROJET = ? AND B.NUM_CONTRAT = ?"
        " ORDER BY B.BLOC, B.TRAVAUX");
}

RowSet projets(const QSqlDatabase& db) {
    return RowSet::fetch(db, projetsSql());
}

// The project is passed twice, once for the sub-select on the works and once for the contracts.
RowSet contrats(const QSqlDatabase& db, const QVariant& numProjet) {
    return RowSet::fetch(db, contratsSql(), {numProjet, numProjet});
}

RowSet situations(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat) {
    return RowSet::fetch(db, situationsSql(), {numProjet, numContrat});
}

RowSet situationsAll(const QSqlDatabase& db) {
    return RowSet::fetch(db, situationsAllSql());
}

// Amount is price times quantity for the contract, the previous statements, this one and the
// total: 200 * 5 = 1000. A null price or quantity gives 0. The column names, mixed case included,
// must match the aliases in lignesEmisesSql(), so that draft and issued lines can be read alike.
void addLineAmounts(RowSet& lines) {
    const int price = lines.column(QStringLiteral("PRIX_SOUS_TRAITANT"));
    const auto amount = [price](const QString& qty) {
        return [price, qty](const RowSet& rs, int row) -> QVariant {
            return num(rs.value(row, price)) * num(rs.value(row, qty));
        };
    };
    lines.addColumn(QStringLiteral("Montant_MARCHE"), amount(QStringLiteral("QTE_MARCHE")));
    lines.addColumn(QStringLiteral("Montant_PRECEDENT"), amount(QStringLiteral("QTE_PRECEDENT")));
    lines.addColumn(QStringLiteral("Montant_ACTUELLE"), amount(QStringLiteral("QTE")));
    lines.addColumn(QStringLiteral("Montant_CUMULE"), amount(QStringLiteral("QTE_CUMULE")));
}

namespace {
// A draft after issued statements starts, line by line, from the last issued
// one: its previous amount is that record's cumulative amount of the works
// plus the drafts between them at today's price (a price changed since, by
// an amendment say, applies to what is billed from then on), as its
// statement's previous figures do. Without an issued statement before it,
// nothing changes.
void startFromIssued(const QSqlDatabase& db, const QVariant& numProjet,
                     const QVariant& numContrat, const QVariant& nSituation, RowSet& rows) {
    // Expects rows that already went through addLineAmounts(), since it overwrites two of the
    // columns added there.
    if (rows.isEmpty()) return;
    // Strictly before this statement, so its own record is never its starting point. MAX over no
    // rows gives null: no issued statement before it, and the amounts stay as computed.
    const QVariant last =
        scalar(db,
               QStringLiteral("SELECT MAX(N_SITUATION) FROM SITUATION_EMISE WHERE NUM_PROJET = ?"
                              " AND NUM_CONTRAT = ? AND N_SITUATION < ?"),
               {numProjet, numContrat, nSituation});
    if (last.isNull()) return;
    // Each works item as the latest issued statement billing it left it: its
    // cumulative amount and quantity (issued in order, nothing before an
    // issued statement changes any more).
    const RowSet issued = RowSet::fetch(
        db,
        QStringLiteral("SELECT BLOC, TRAVAUX, MONTANT_CUMULE, QTE_CUMULE FROM SITUATION_EMISE_LIG"
                       " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ? AND N_SITUATION <= ?"
                       " ORDER BY N_SITUATION"),
        {numProjet, numContrat, last});
    // Maps a works item to the row of its latest issue. The rows come in statement order and
    // insert() replaces an earlier entry, so the ORDER BY above is what makes the last one win.
    // The null character between block and works keeps "1" + "23" apart from "12" + "3".
    QHash<QString, int> latest;
    for (int i = 0; i < issued.rowCount(); ++i)
        latest.insert(issued.value(i, 0).toString() + QChar(0) + issued.value(i, 1).toString(), i);
    const int bloc = rows.column(QStringLiteral("BLOC"));
    const int travaux = rows.column(QStringLiteral("TRAVAUX"));
    const int price = rows.column(QStringLiteral("PRIX_SOUS_TRAITANT"));
    const int previousQty = rows.column(QStringLiteral("QTE_PRECEDENT"));
    const int previous = rows.column(QStringLiteral("Montant_PRECEDENT"));
    const int current = rows.column(QStringLiteral("Montant_ACTUELLE"));
    const int cumulative = rows.column(QStringLiteral("Montant_CUMULE"));
    for (int r = 0; r < rows.rowCount(); ++r) {
        const int i = latest.value(
            rows.value(r, bloc).toString() + QChar(0) + rows.value(r, travaux).toString(), -1);
        // Works the issued statements never billed keep today's price.
        if (i < 0) continue;
        // The quantity billed by the drafts between the last issue and this statement. Example: 15
        // units issued for 1500, a draft of 4, then this one of 6, with today's price at 120. The
        // previous quantity is 19, so 4 lie between; the previous amount is 1500 + 4 * 120 = 1980
        // and the cumulative one 1980 + 720 = 2700. Pricing all 25 units at 120 would give 3000.
        const double between = num(rows.value(r, previousQty)) - num(issued.value(i, 3));
        const double amount = num(issued.value(i, 2)) + num(rows.value(r, price)) * between;
        rows.setValue(r, previous, amount);
        rows.setValue(r, cumulative, amount + num(rows.value(r, current)));
    }
}
} // namespace

// Gives the same columns in the same order as a draft's lines after addLineAmounts(). The quoted
// aliases keep their mixed case, which Firebird would otherwise turn into capitals. Prices,
// quantities and amounts come from the record, so later changes to the contract do not show; the
// left join keeps a recorded line even if the stored one is gone.
QString lignesEmisesSql() {
    // The issued record's lines with the stored line's note and stamps.
    return QStringLiteral(
        "SELECT G.NUM_PROJET, G.NUM_CONTRAT, G.N_SITUATION, G.BLOC, G.TYPE1, G.TRAVAUX,"
        " G.PRIX_SOUS_TRAITANT, G.QTE_MARCHE, G.QTE_PRECEDENT, G.QTE_CUMULE, G.QTE,"
        " L.OBSERVATION, L.CREE_PAR, L.MODIFIER_PAR,"
        " G.MONTANT_MARCHE AS \"Montant_MARCHE\", G.MONTANT_PRECEDENT AS \"Montant_PRECEDENT\","
        " G.MONTANT_ACTUELLE AS \"Montant_ACTUELLE\", G.MONTANT_CUMULE AS \"Montant_CUMULE\""
        " FROM SITUATION_EMISE_LIG G"
        " LEFT JOIN PROJET_CONTRAT_SITUATION_LIG L ON L.NUM_PROJET = G.NUM_PROJET"
        "  AND L.NUM_CONTRAT = G.NUM_CONTRAT AND L.N_SITUATION = G.N_SITUATION"
        "  AND L.BLOC = G.BLOC AND L.TRAVAUX = G.TRAVAUX"
        " WHERE G.NUM_PROJET = ? AND G.NUM_CONTRAT = ? AND G.N_SITUATION = ?"
        " ORDER BY G.BLOC, G.TRAVAUX");
}

// The existence of the record is the issued state: the statement's own row carries no flag for it.
bool isIssued(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
              const QVariant& nSituation) {
    return scalar(db,
                  QStringLiteral("SELECT COUNT(*) FROM SITUATION_EMISE"
                                 " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ? AND N_SITUATION = ?"),
                  {numProjet, numContrat, nSituation})
               .toInt() > 0;
}

// Picks the source by state: the record as it stands for an issued statement, a fresh computation
// for a draft.
RowSet lignes(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
              const QVariant& nSituation) {
    if (isIssued(db, numProjet, numContrat, nSituation))
        return RowSet::fetch(db, lignesEmisesSql(), {numProjet, numContrat, nSituation});
    return lignesBrouillon(db, numProjet, numContrat, nSituation);
}

// The order is fixed: the lines, then their amounts at today's price, then the correction from the
// last issued statement. emettre() calls it directly to get the lines it is about to record.
RowSet lignesBrouillon(const QSqlDatabase& db, const QVariant& numProjet,
                       const QVariant& numContrat, const QVariant& nSituation) {
    RowSet rows = RowSet::fetch(
        db, lignesSql(),
        {nSituation, numProjet, numContrat, nSituation, numProjet, numContrat, nSituation});
    addLineAmounts(rows);
    startFromIssued(db, numProjet, numContrat, nSituation, rows);
    return rows;
}

RowSet paiements(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat) {
    return RowSet::fetch(db, paiementsSql(), {numProjet, numContrat});
}

RowSet journalPaiements(const QSqlDatabase& db) {
    return RowSet::fetch(db, journalPaiementsSql());
}

// The upper bound is the day after `au`, excluded, so the last day counts in full: for 1 to 31
// March the bounds are 1 March 00:00 and 1 April 00:00, and work noted on 31 March at 17:00 is
// included.
RowSet mitrage(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
               const QDate& du, const QDate& au) {
    return RowSet::fetch(db, mitrageSql(),
                         {timestampParam(du), timestampParam(au.isValid() ? au.addDays(1) : au),
                          numProjet, numContrat});
}

// The highest number, whether issued or draft. For a contract without a statement the result keeps
// its default values.
LastSituation lastSituation(const QSqlDatabase& db, const QVariant& numProjet,
                            const QVariant& numContrat) {
    const RowSet rs = RowSet::fetch(
        db,
        QStringLiteral("SELECT FIRST 1 N_SITUATION, AU FROM PROJET_CONTRAT_SITUATION"
                       " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ? ORDER BY N_SITUATION DESC"),
        {numProjet, numContrat});
    LastSituation last;
    if (!rs.isEmpty()) {
        last.number = rs.value(0, 0).toInt();
        last.au = rs.value(0, 1).toDate();
    }
    return last;
}

// A statement ending on 31 March proposes 1 April. If the last one has no end date, the result is
// an invalid date rather than the contract's start, which serves only when there is no statement
// yet.
QDate proposedStart(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
                    const LastSituation& last) {
    if (last.number > 0) return last.au.isValid() ? last.au.addDays(1) : QDate();
    return scalar(db,
                  QStringLiteral("SELECT DEBUT_CONTRAT FROM PROJET_CONTRAT"
                                 " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ?"),
                  {numProjet, numContrat})
        .toDate();
}

// Adds a line for each works item of the contract, filled with the quantity measured in the
// statement's period, and returns how many were added. Lines already present keep their quantity.
// A null key or a statement that no longer exists gives 0.
int actualiser(const QSqlDatabase& db, const QString& user, const QVariant& numProjet,
               const QVariant& numContrat, const QVariant& nSituation) {
    if (numProjet.isNull() || numContrat.isNull() || nSituation.isNull()) return 0;
    const RowSet period = RowSet::fetch(
        db,
        QStringLiteral("SELECT DU, AU FROM PROJET_CONTRAT_SITUATION"
                       " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ? AND N_SITUATION = ?"),
        {numProjet, numContrat, nSituation});
    if (period.isEmpty()) return 0;
    const RowSet works = mitrage(db, numProjet, numContrat, period.value(0, 0).toDate(),
                                 period.value(0, 1).toDate());
    int added = 0;
    for (int i = 0; i < works.rowCount(); ++i) {
        Record line = Record::append(kLig);
        line.setValue(QStringLiteral("NUM_PROJET"), numProjet);
        line.setValue(QStringLiteral("NUM_CONTRAT"), numContrat);
        line.setValue(QStringLiteral("N_SITUATION"), nSituation);
        line.setValue(QStringLiteral("BLOC"), works.value(i, QStringLiteral("BLOC")));
        line.setValue(QStringLiteral("TRAVAUX"), works.value(i, QStringLiteral("TRAVAUX")));
        // Nothing measured becomes 0, so the item still gets its line and can be filled in by
        // hand.
        line.setValue(QStringLiteral("QTE"), num(works.value(i, QStringLiteral("REALISE"))));
        // A works item that already has its line is refused by the key: skipped.
        if (line.post(db, user))
            ++added;
        else
            line.cancel();
    }
    return added;
}

// Rounds by writing the number with two decimals and reading it back, so a recorded amount equals
// the one on screen. 2.675, held in binary slightly below that value, becomes 2.68 and not 2.67.
// Null gives 0.
double asShown(const QVariant& v) {
    // The grids' own rounding (half away from zero on 15 significant digits).
    return Formats::fixed(num(v), 2, false).toDouble();
}

namespace {
// Keeps a missing amount missing: the previous amounts of a contract's first statement, for
// instance, are recorded as null and not as 0.
QVariant shownOrNull(const QVariant& v) {
    return v.isNull() ? QVariant(QMetaType(QMetaType::Double)) : QVariant(asShown(v));
}

// Prefers the French text found in the database's message and falls back on the raw message, so
// the result is not left empty when there is no French in it.
QString refusalText(const QString& databaseText) {
    const QString french = security::frenchText(databaseText);
    return french.isEmpty() ? databaseText : french;
}
} // namespace

// Returns an empty text on success and the reason otherwise. In one transaction it holds the
// statement, checks its state and the order of issue, then records the lines, the amendments and
// the header; an error on the way undoes them all.
QString emettre(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
                const QVariant& nSituation) {
    const QString n = nSituation.toString();
    // QSqlDatabase is a handle: the copy is the same connection, taken only because transaction(),
    // commit() and rollback() cannot be called on a const object.
    QSqlDatabase conn = db;
    if (!conn.transaction()) return refusalText(DbError::clientText(conn.lastError()));
    QString failure;
    bool duplicate = false;
    try {
        // The statement held first: a line changed by another workstation
        // meanwhile (which saves its statement's amount) waits for this issue
        // and is then refused, or this issue is refused while it is held.
        exec(conn,
             QStringLiteral("UPDATE PROJET_CONTRAT_SITUATION SET MODIFIER_PAR = MODIFIER_PAR"
                            " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ? AND N_SITUATION = ?"),
             {numProjet, numContrat, nSituation});
        // Read after the hold and inside the transaction, so that the checks and the recorded
        // figures come from the same state of the contract.
        const RowSet all = situations(conn, numProjet, numContrat);
        const int row = all.findRow({QStringLiteral("N_SITUATION")}, {nSituation});
        // From here on, an early return must end the transaction, or the statement would stay held
        // for the other posts.
        const auto refuse = [&](const QString& why) {
            conn.rollback();
            return why;
        };
        if (row < 0) return refuse(QStringLiteral("La situation N° %1 n'existe plus.").arg(n));
        if (all.value(row, QStringLiteral("EMISE")).toInt() == 1)
            return refuse(QStringLiteral("La situation N° %1 est déjà émise.").arg(n));
        // The statements are issued in order: said here in words, refused by
        // the database anyway.
        for (int r = 0; r < all.rowCount(); ++r)
            if (all.value(r, QStringLiteral("N_SITUATION")).toInt() < nSituation.toInt() &&
                all.value(r, QStringLiteral("EMISE")).toInt() == 0)
                return refuse(QStringLiteral("La situation N° %1 n'est pas émise : les situations "
                                             "sont émises dans l'ordre.")
                                  .arg(all.value(r, QStringLiteral("N_SITUATION")).toString()));
        const RowSet lines = lignesBrouillon(conn, numProjet, numContrat, nSituation);
        for (int r = 0; r < lines.rowCount(); ++r) {
            const auto v = [&](const char* c) { return lines.value(r, QLatin1String(c)); };
            // Amounts and price are rounded as displayed, while the quantities are stored as read.
            // Without its price a line keeps a null price, but its amounts are 0.
            exec(conn,
                 QStringLiteral(
                     "INSERT INTO SITUATION_EMISE_LIG (NUM_PROJET, NUM_CONTRAT,"
                     " N_SITUATION, BLOC, TRAVAUX, TYPE1, PRIX_SOUS_TRAITANT, QTE_MARCHE,"
                     " QTE_PRECEDENT, QTE, QTE_CUMULE, MONTANT_MARCHE, MONTANT_PRECEDENT,"
                     " MONTANT_ACTUELLE, MONTANT_CUMULE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                     " ?, ?, ?, ?)"),
                 {numProjet, numContrat, nSituation, v("BLOC"), v("TRAVAUX"), v("TYPE1"),
                  shownOrNull(v("PRIX_SOUS_TRAITANT")), v("QTE_MARCHE"), v("QTE_PRECEDENT"),
                  v("QTE"), v("QTE_CUMULE"), asShown(v("Montant_MARCHE")),
                  asShown(v("Montant_PRECEDENT")), asShown(v("Montant_ACTUELLE")),
                  asShown(v("Montant_CUMULE"))});
        }
        // The contract in force, amendments included, as the summary prints it.
        avenant::storeIssued(conn, numProjet, numContrat, nSituation);
        // Read for the contract's total with tax at the time of issue. If the contract is not
        // found, null is recorded and not 0.
        const RowSet contract = contrats(conn, numProjet);
        const int k = contract.findRow({QStringLiteral("NUM_CONTRAT")}, {numContrat});
        // `all` was read before anything was recorded, so these are still the draft's figures.
        const auto f = [&](const char* c) { return all.value(row, QLatin1String(c)); };
        // Rounded once and used both as the figure and for the words, so the two agree to the
        // cent.
        const double net = asShown(f("NET_A_PAYER"));
        exec(conn,
             QStringLiteral(
                 "INSERT INTO SITUATION_EMISE (NUM_PROJET, NUM_CONTRAT,"
                 " N_SITUATION, TAXE_TVA, RETENUE, MARCHE_TTC, MONTANT_HT, MONTANT_TVA,"
                 " MONTANT_TTC, RETENUE_GARANTIE, PENALITE, AUTRES_RETENUE, REMB_AVANCE,"
                 " C_REMB_AVANCE, NET_A_PAYER, P_MONTANT_HT, P_MONTANT_TVA, P_MONTANT_TTC,"
                 " C_MONTANT_HT, C_MONTANT_TVA, C_MONTANT_TTC, SOMME_LETTRES) VALUES (?, ?, ?,"
                 " ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {numProjet, numContrat, nSituation, f("TAXE_TVA"), f("RETENUE"),
              k < 0 ? QVariant(QMetaType(QMetaType::Double))
                    : shownOrNull(contract.value(k, QStringLiteral("MONTANT_TTC"))),
              shownOrNull(f("MONTANT_HT")), shownOrNull(f("MONTANT_TVA")),
              shownOrNull(f("MONTANT_TTC")), shownOrNull(f("RETENUE_GARANTIE")),
              asShown(f("PENALITE")), asShown(f("AUTRES_RETENUE")), asShown(f("REMB_AVANCE")),
              asShown(f("C_REMB_AVANCE")), net, shownOrNull(f("P_MONTANT_HT")),
              shownOrNull(f("P_MONTANT_TVA")), shownOrNull(f("P_MONTANT_TTC")),
              shownOrNull(f("C_MONTANT_HT")), shownOrNull(f("C_MONTANT_TVA")),
              shownOrNull(f("C_MONTANT_TTC")), CurrToWords(QStringLiteral(" Dinars"), net)});
        // A failed commit joins the same path as a failed insert: text kept, rollback, then the
        // search for the cause.
        if (!conn.commit()) throw DbError(conn.lastError());
        return {};
    } catch (const DbError& e) {
        // The text is taken now, before the rollback and the question that follows put the
        // connection to other use. A lost connection returns at once, as neither of them could run
        // on it.
        failure = refusalText(e.text());
        duplicate = e.isKeyViolation();
        if (e.isConnectionLoss()) return failure;
    }
    // Ends the failed transaction first, so that isIssued() below looks at the table afresh and
    // can see a record committed by another post.
    conn.rollback();
    // Another workstation issued it first (or holds it while issuing it).
    try {
        // A key violation already tells that the record exists, so no query is needed in that
        // case. If the query itself fails, its error is dropped and the first failure is reported.
        if (duplicate || isIssued(conn, numProjet, numContrat, nSituation))
            return QStringLiteral("La situation N° %1 vient d'être émise par un autre poste : "
                                  "elle est affichée telle qu'elle a été émise.")
                .arg(n);
    } catch (const DbError&) {
    }
    // A lock conflict raises no French text of its own, so refusalText() has kept the engine's
    // English message and these words can be looked for in it.
    if (failure.contains(QLatin1String("lock conflict")) ||
        failure.contains(QLatin1String("concurrent")))
        return QStringLiteral("Un autre poste enregistre en ce moment sur la situation N° %1 : "
                              "rien n'a été émis ; réessayez dans un instant.")
            .arg(n);
    return failure;
}

// Deletes the record in one transaction; the statement and its lines are not touched and are
// computed as a draft again at today's rates. Returns an empty text on success and the reason
// otherwise.
QString annulerEmission(const QSqlDatabase& db, const QVariant& numProjet,
                        const QVariant& numContrat, const QVariant& nSituation) {
    const QString n = nSituation.toString();
    QSqlDatabase conn = db;
    if (!conn.transaction()) return refusalText(DbError::clientText(conn.lastError()));
    QString failure;
    try {
        // The query is run by hand, not through exec(), because the number of deleted rows is
        // needed afterwards.
        QSqlQuery q(conn);
        if (!q.prepare(QStringLiteral("DELETE FROM SITUATION_EMISE"
                                      " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ? AND N_SITUATION = ?")))
            throw DbError(q.lastError());
        for (const QVariant& v : {numProjet, numContrat, nSituation})
            q.addBindValue(v);
        if (!q.exec()) throw DbError(q.lastError());
        // No row deleted means that there was no record to cancel. Thrown as an error so that it
        // takes the common path, with its rollback, and the text reaches the caller.
        if (q.numRowsAffected() != 1)
            throw DbError(QStringLiteral("La situation N° %1 n'est pas émise (son émission a "
                                         "peut-être été annulée par un autre poste).")
                              .arg(n));
        // The lines and amendments recorded with the statement go in the same transaction. Left
        // behind, they would stand beside those written when the statement is issued again.
        exec(conn,
             QStringLiteral("DELETE FROM SITUATION_EMISE_LIG"
                            " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ? AND N_SITUATION = ?"),
             {numProjet, numContrat, nSituation});
        exec(conn,
             QStringLiteral("DELETE FROM AVENANT_EMIS"
                            " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ? AND N_SITUATION = ?"),
             {numProjet, numContrat, nSituation});
        if (!conn.commit()) throw DbError(conn.lastError());
        return {};
    } catch (const DbError& e) {
        failure = refusalText(e.text());
        if (e.isConnectionLoss()) return failure;
    }
    // Puts the header back if a later delete or the commit failed, so a record is never left
    // without its lines.
    conn.rollback();
    return failure;
}

} // namespace dalu::situation
