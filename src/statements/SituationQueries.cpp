#include "statements/SituationQueries.h"

#include "data/DbError.h"
#include "data/Record.h"
#include "treasury/Allocations.h"

#include <QDateTime>

namespace dalu::situation {

namespace {
const QString kLig = QStringLiteral("PROJET_CONTRAT_SITUATION_LIG");

// One statement list for a contract (`where` binds NUM_PROJET, NUM_CONTRAT)
// or for all of them. Innermost: the statement's own HT (kept with the
// statement by the database from its lines) and the running sum by number
// (the cumulative HT); the level above takes the previous statement's
// cumulative as this one's previous HT (statement numbers are unique in a
// contract, so no two rows share a sort key). The window functions sort
// narrow rows (keys and amounts); the statement's text columns, the rates
// and the project's name are joined afterwards, and the outer level applies
// the rates.
QString situationsQuery(bool oneContract) {
    const QString where =
        oneContract ? QStringLiteral(" WHERE S.NUM_PROJET = ? AND S.NUM_CONTRAT = ?") : QString();
    const QString order =
        oneContract ? QStringLiteral(" ORDER BY Y.N_SITUATION")
                    : QStringLiteral(" ORDER BY Y.N_SITUATION, Y.NUM_PROJET, Y.NUM_CONTRAT");
    const QString ttc = QStringLiteral("(Y.MONTANT_HT * Y.T / 100 + Y.MONTANT_HT)");
    return QStringLiteral(
               "SELECT Y.NUM_PROJET, Y.NUM_CONTRAT, Y.N_SITUATION, Y.DATE_SUTUATION, Y.DU, Y.AU,"
               " Y.OBSERVATION, Y.PENALITE, Y.AUTRES_RETENUE, Y.CREE_PAR, Y.MODIFIER_PAR, Y.PROJET,"
               " Y.TAXE_TVA, Y.RETENUE,"
               " Y.MONTANT_HT,"
               " Y.MONTANT_HT * Y.T / 100 AS MONTANT_TVA,"
               " %1 AS MONTANT_TTC,"
               " %1 * Y.R / 100 AS RETENUE_GARANTIE,"
               " %1 - %1 * Y.R / 100 - COALESCE(Y.AUTRES_RETENUE, 0) - COALESCE(Y.PENALITE, 0)"
               "   AS NET_A_PAYER,"
               " Y.P_MONTANT_HT,"
               " Y.P_MONTANT_HT * (Y.T / 100) AS P_MONTANT_TVA,"
               " Y.P_MONTANT_HT * ((100 + Y.T) / 100) AS P_MONTANT_TTC,"
               " Y.C_MONTANT_HT,"
               " Y.C_MONTANT_HT * (Y.T / 100) AS C_MONTANT_TVA,"
               " Y.C_MONTANT_HT * ((100 + Y.T) / 100) AS C_MONTANT_TTC,"
               " COALESCE(Y.PAYE, 0) AS PAYE, Y.DU_SITUATION - COALESCE(Y.PAYE, 0) AS RESTE"
               " FROM ("
               "  SELECT W.NUM_PROJET, W.NUM_CONTRAT, W.N_SITUATION, W.MONTANT_HT, W.C_MONTANT_HT,"
               "   W.P_MONTANT_HT, S.DATE_SUTUATION, S.DU, S.AU, S.OBSERVATION, S.PENALITE,"
               "   S.AUTRES_RETENUE, S.CREE_PAR, S.MODIFIER_PAR, P.PROJET, C.TAXE_TVA, C.RETENUE,"
               "   COALESCE(C.TAXE_TVA, 0) AS T, COALESCE(C.RETENUE, 0) AS R,"
               // What the statement owes and what payments pay of it.
               "   %4 AS DU_SITUATION,"
               "   (SELECT SUM(A.MONTANT) FROM PAIEMENT_SITUATION A WHERE A.NUM_PROJET = S.NUM_PROJET"
               "    AND A.NUM_CONTRAT = S.NUM_CONTRAT AND A.N_SITUATION = S.N_SITUATION) AS PAYE"
               "  FROM ("
               "   SELECT X.*, LAG(X.C_MONTANT_HT) OVER"
               "    (PARTITION BY X.NUM_PROJET, X.NUM_CONTRAT ORDER BY X.N_SITUATION) AS P_MONTANT_HT"
               "   FROM ("
               "    SELECT S.NUM_PROJET, S.NUM_CONTRAT, S.N_SITUATION, S.HT_SITUATION AS MONTANT_HT,"
               "     SUM(S.HT_SITUATION) OVER (PARTITION BY S.NUM_PROJET, S.NUM_CONTRAT"
               "      ORDER BY S.N_SITUATION) AS C_MONTANT_HT"
               "    FROM PROJET_CONTRAT_SITUATION S%2) X) W"
               "  JOIN PROJET_CONTRAT_SITUATION S ON S.NUM_PROJET = W.NUM_PROJET"
               "   AND S.NUM_CONTRAT = W.NUM_CONTRAT AND S.N_SITUATION = W.N_SITUATION"
               "  LEFT JOIN PROJET_CONTRAT C"
               "   ON C.NUM_PROJET = W.NUM_PROJET AND C.NUM_CONTRAT = W.NUM_CONTRAT"
               "  LEFT JOIN PROJET P ON P.NUM_PROJET = W.NUM_PROJET) Y"
               "%3")
        .arg(ttc, where, order, allocation::situationOwed(QStringLiteral("S"), QStringLiteral("C")));
}

double num(const QVariant& v) {
    return v.isNull() ? 0.0 : v.toDouble();
}

QVariant timestampParam(const QDate& d) {
    return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0)))
                       : QVariant(QMetaType(QMetaType::QDateTime));
}
} // namespace

QString projetsSql() {
    return QStringLiteral(
        "SELECT P.NUM_PROJET, P.NUM_ENTREPRISE, P.PROJET, P.LIEU, P.OBSERVATION,"
        " A.MONTANT_HT"
        " FROM PROJET P"
        " LEFT JOIN (SELECT NUM_PROJET, SUM(PRIX_SOUS_TRAITANT * QTE) AS MONTANT_HT"
        "  FROM PROJET_CONTRAT_BLOC_TRAVAUX GROUP BY NUM_PROJET) A ON A.NUM_PROJET = P.NUM_PROJET"
        " ORDER BY P.NUM_PROJET");
}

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

QString situationsSql() {
    return situationsQuery(true);
}

QString situationsAllSql() {
    return situationsQuery(false);
}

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

RowSet contrats(const QSqlDatabase& db, const QVariant& numProjet) {
    return RowSet::fetch(db, contratsSql(), {numProjet, numProjet});
}

RowSet situations(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat) {
    return RowSet::fetch(db, situationsSql(), {numProjet, numContrat});
}

RowSet situationsAll(const QSqlDatabase& db) {
    return RowSet::fetch(db, situationsAllSql());
}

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

RowSet lignes(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
              const QVariant& nSituation) {
    RowSet rows = RowSet::fetch(
        db, lignesSql(),
        {nSituation, numProjet, numContrat, nSituation, numProjet, numContrat, nSituation});
    addLineAmounts(rows);
    return rows;
}

RowSet paiements(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat) {
    return RowSet::fetch(db, paiementsSql(), {numProjet, numContrat});
}

RowSet journalPaiements(const QSqlDatabase& db) {
    return RowSet::fetch(db, journalPaiementsSql());
}

RowSet mitrage(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
               const QDate& du, const QDate& au) {
    return RowSet::fetch(db, mitrageSql(),
                         {timestampParam(du), timestampParam(au.isValid() ? au.addDays(1) : au),
                          numProjet, numContrat});
}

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

QDate proposedStart(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
                    const LastSituation& last) {
    if (last.number > 0) return last.au.isValid() ? last.au.addDays(1) : QDate();
    return scalar(db,
                  QStringLiteral("SELECT DEBUT_CONTRAT FROM PROJET_CONTRAT"
                                 " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ?"),
                  {numProjet, numContrat})
        .toDate();
}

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
        line.setValue(QStringLiteral("QTE"), num(works.value(i, QStringLiteral("REALISE"))));
        // A works item that already has its line is refused by the key: skipped.
        if (line.post(db, user))
            ++added;
        else
            line.cancel();
    }
    return added;
}

} // namespace dalu::situation
