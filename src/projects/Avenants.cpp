/*
 * Reads a contract's amendments and works out its amount in three parts: initial, amendments,
 * updated. The works rows hold the figures in force, so marche() sums them for the updated amount,
 * takes the amendments from avenants() and gets the initial amount by subtraction. storeIssued()
 * writes that result to AVENANT_EMIS for one statement, and marchesEmis() and marcheEmis() read it
 * back, so that later amendments don't alter what was issued. Number 0 marks the initial contract
 * in those stored rows, which both sides must respect.
 */
#include "projects/Avenants.h"

#include "ui/Formats.h"

namespace dalu::avenant {

namespace {
// SUM gives NULL when there are no rows to add, as for an amendment without changes; such an
// amount counts as 0 here.
double num(const QVariant& v) {
    return v.isNull() ? 0.0 : v.toDouble();
}
// A figure as the lists show it (two decimals, the grids' rounding).
double shown(double v) {
    return Formats::fixed(v, 2, false).toDouble();
}
// The rate is a percentage, 20 meaning 20 %, and a null rate counts as 0, which makes TTC equal to
// HT.
double tvaRate(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat) {
    return num(scalar(db,
                      QStringLiteral("SELECT TAXE_TVA FROM PROJET_CONTRAT"
                                     " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ?"),
                      {numProjet, numContrat}));
}
// Shared by both list queries, which must therefore give AVENANT_LIG the alias L. COALESCE lets an
// added works row, without former figures, count in full. Going from 10 x 5 to 12 x 6 gives 72 -
// 50 = 22; without a former quantity and price it gives 72.
const QString kEcart = QStringLiteral("COALESCE(L.NOUVEAU_QTE, 0) * COALESCE(L.NOUVEAU_PRIX, 0)"
                                      " - COALESCE(L.ANCIEN_QTE, 0) * COALESCE(L.ANCIEN_PRIX, 0)");
} // namespace

// The changes are summed per amendment in a subquery before the join, so an amendment comes out as
// a single row. The LEFT JOIN keeps an amendment without changes, with NB_CHANGEMENTS 0 and null
// amounts. The contract's numbers are bound twice because the subquery's two places come before
// those of the outer WHERE. With HT 1000 and a rate of 20, the tax is 200 and TTC is 1000 x 120 /
// 100 = 1200.
RowSet avenants(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat) {
    return RowSet::fetch(
        db,
        QStringLiteral(
            "SELECT A.NUM_PROJET, A.NUM_CONTRAT, A.N_AVENANT, A.DATE_AVENANT, A.OBJET,"
            " A.CREE_PAR, A.MODIFIER_PAR, COALESCE(X.N, 0) AS NB_CHANGEMENTS,"
            " X.HT AS MONTANT_HT, X.HT * COALESCE(C.TAXE_TVA, 0) / 100 AS MONTANT_TVA,"
            " X.HT * (100 + COALESCE(C.TAXE_TVA, 0)) / 100 AS MONTANT_TTC"
            " FROM AVENANT A"
            " JOIN PROJET_CONTRAT C ON C.NUM_PROJET = A.NUM_PROJET AND C.NUM_CONTRAT = "
            "A.NUM_CONTRAT"
            " LEFT JOIN (SELECT L.N_AVENANT, COUNT(*) AS N, SUM(%1) AS HT FROM AVENANT_LIG L"
            "  WHERE L.NUM_PROJET = ? AND L.NUM_CONTRAT = ? GROUP BY L.N_AVENANT) X"
            "  ON X.N_AVENANT = A.N_AVENANT"
            " WHERE A.NUM_PROJET = ? AND A.NUM_CONTRAT = ?"
            " ORDER BY A.N_AVENANT")
            .arg(kEcart),
        {numProjet, numContrat, numProjet, numContrat});
}

// The LEFT JOIN on the catalog keeps a change whose works item isn't found there, with a null
// unit. TRIM removes blanks that could pad the shorter of the two words of NATURE.
RowSet changements(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
                   const QVariant& nAvenant) {
    return RowSet::fetch(
        db,
        QStringLiteral(
            "SELECT L.NUM_PROJET, L.NUM_CONTRAT, L.N_AVENANT, L.BLOC, L.TRAVAUX, L.AJOUT,"
            " CAST(TRIM(IIF(L.AJOUT = 1, 'Ajout', 'Modification')) AS VARCHAR(20)) AS NATURE,"
            " T.UNITE1, L.ANCIEN_QTE, L.ANCIEN_PRIX, L.NOUVEAU_QTE, L.NOUVEAU_PRIX,"
            " COALESCE(L.ANCIEN_QTE, 0) * COALESCE(L.ANCIEN_PRIX, 0) AS ANCIEN_MONTANT,"
            " COALESCE(L.NOUVEAU_QTE, 0) * COALESCE(L.NOUVEAU_PRIX, 0) AS NOUVEAU_MONTANT,"
            " %1 AS ECART, L.OBSERVATION, L.CREE_PAR, L.MODIFIER_PAR"
            " FROM AVENANT_LIG L LEFT JOIN TRAVAUX T ON T.TRAVAUX = L.TRAVAUX"
            " WHERE L.NUM_PROJET = ? AND L.NUM_CONTRAT = ? AND L.N_AVENANT = ?"
            " ORDER BY L.BLOC, L.TRAVAUX")
            .arg(kEcart),
        {numProjet, numContrat, nAvenant});
}

// Asks for a single constant row, since whether one exists is enough and the amendments needn't be
// read.
bool contratHasAvenants(const QSqlDatabase& db, const QVariant& numProjet,
                        const QVariant& numContrat) {
    return !RowSet::fetch(db,
                          QStringLiteral("SELECT FIRST 1 1 FROM AVENANT"
                                         " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ?"),
                          {numProjet, numContrat})
                .isEmpty();
}

RowSet travauxDuContrat(const QSqlDatabase& db, const QVariant& numProjet,
                        const QVariant& numContrat) {
    return RowSet::fetch(db,
                         QStringLiteral("SELECT BLOC, TRAVAUX, QTE, PRIX_SOUS_TRAITANT"
                                        " FROM PROJET_CONTRAT_BLOC_TRAVAUX"
                                        " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ?"
                                        " ORDER BY BLOC, TRAVAUX"),
                         {numProjet, numContrat});
}

QStringList blocsDuContrat(const QSqlDatabase& db, const QVariant& numProjet,
                           const QVariant& numContrat) {
    const RowSet rows = RowSet::fetch(db,
                                      QStringLiteral("SELECT BLOC FROM PROJET_CONTRAT_BLOC"
                                                     " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ?"
                                                     " ORDER BY BLOC"),
                                      {numProjet, numContrat});
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, 0).toString();
    return out;
}

QString Marche::titre(const LigneMarche& a) {
    QString t = QStringLiteral("Avenant N° %1").arg(a.numero);
    // The date and the object are left out when missing, and an object made of blanks counts as
    // missing, so the title can be just "Avenant N° 2".
    if (a.date.isValid())
        t += QStringLiteral(" du ") + a.date.toString(QStringLiteral("dd/MM/yyyy"));
    if (!a.objet.trimmed().isEmpty()) t += QStringLiteral(" : ") + a.objet.trimmed();
    return t;
}

// Rounds the updated contract and each amendment first, then takes the initial amount as the
// difference, so that rounding can't keep the three parts from adding up. Amendments of 33.333 and
// 66.666 become 33.33 and 66.67, together 100.00; with an updated amount of 1100.00 the initial
// one is 1000.00.
Marche marche(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat) {
    Marche m;
    const double t = tvaRate(db, numProjet, numContrat);
    const double ht = num(scalar(db,
                                 QStringLiteral("SELECT SUM(QTE * PRIX_SOUS_TRAITANT)"
                                                " FROM PROJET_CONTRAT_BLOC_TRAVAUX"
                                                " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ?"),
                                 {numProjet, numContrat}));
    // The contract's amount as the lists show it (HT x t / 100 + HT).
    m.actualiseHt = shown(ht);
    m.actualiseTtc = shown(t / 100 * ht + ht);
    const RowSet rows = avenants(db, numProjet, numContrat);
    double sumHt = 0, sumTtc = 0;
    for (int r = 0; r < rows.rowCount(); ++r) {
        LigneMarche a;
        a.numero = rows.value(r, QStringLiteral("N_AVENANT")).toInt();
        a.date = rows.value(r, QStringLiteral("DATE_AVENANT")).toDate();
        a.objet = rows.value(r, QStringLiteral("OBJET")).toString();
        const double aht = num(rows.value(r, QStringLiteral("MONTANT_HT")));
        a.ht = shown(aht);
        // TTC is worked out from the unrounded HT with the rate read above, by the same formula as
        // the contract's total, and rounded once.
        a.ttc = shown(aht * t / 100 + aht);
        sumHt += a.ht;
        sumTtc += a.ttc;
        m.avenants << a;
    }
    // Rounded again because subtracting doubles can leave a tiny remainder beyond the cents.
    m.initialHt = shown(m.actualiseHt - sumHt);
    m.initialTtc = shown(m.actualiseTtc - sumTtc);
    return m;
}

// Goes through the stored rows by statement, and out[] creates a statement's entry at its first
// row. The row numbered 0 gives the initial amount, the others become amendments, and the updated
// amount is built up along the way: 1000, then 200, then -50 give 1150.
QMap<int, Marche> marchesEmis(const QSqlDatabase& db, const QVariant& numProjet,
                              const QVariant& numContrat) {
    QMap<int, Marche> out;
    const RowSet rows = RowSet::fetch(
        db,
        QStringLiteral("SELECT N_SITUATION, N_AVENANT, DATE_AVENANT, OBJET, MONTANT_HT, MONTANT_TTC"
                       " FROM AVENANT_EMIS WHERE NUM_PROJET = ? AND NUM_CONTRAT = ?"
                       " ORDER BY N_SITUATION, N_AVENANT"),
        {numProjet, numContrat});
    for (int r = 0; r < rows.rowCount(); ++r) {
        Marche& m = out[rows.value(r, 0).toInt()];
        LigneMarche a;
        a.numero = rows.value(r, 1).toInt();
        a.date = rows.value(r, 2).toDate();
        a.objet = rows.value(r, 3).toString();
        a.ht = num(rows.value(r, 4));
        a.ttc = num(rows.value(r, 5));
        if (a.numero == 0) {
            m.initialHt = a.ht;
            m.initialTtc = a.ttc;
        } else {
            m.avenants << a;
        }
        // Stored so that the lines add up to the contract as it printed.
        m.actualiseHt = shown(m.actualiseHt + a.ht);
        m.actualiseTtc = shown(m.actualiseTtc + a.ttc);
    }
    return out;
}

// A statement without stored rows was issued when the contract had no amendment. The amount handed
// in is then both the initial and the updated TTC, and the HT figures stay 0.
Marche marcheEmis(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
                  const QVariant& nSituation, double marcheTtc) {
    const QMap<int, Marche> all = marchesEmis(db, numProjet, numContrat);
    if (all.contains(nSituation.toInt())) return all.value(nSituation.toInt());
    Marche m;
    m.initialTtc = m.actualiseTtc = marcheTtc;
    return m;
}

// Writes the initial contract as number 0, then one row per amendment, with the rounded figures of
// marche(), so marchesEmis() finds the same total by adding them. It opens no transaction of its
// own: the caller's keeps these rows together. An amendment's own number must not be 0, or it
// would be read back as the initial contract.
void storeIssued(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
                 const QVariant& nSituation) {
    const Marche m = marche(db, numProjet, numContrat);
    if (!m.hasAvenants()) return;
    const QString insert = QStringLiteral(
        "INSERT INTO AVENANT_EMIS (NUM_PROJET, NUM_CONTRAT, N_SITUATION, N_AVENANT,"
        " DATE_AVENANT, OBJET, MONTANT_HT, MONTANT_TTC) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // The initial contract has no date; the null is given the date type so that it is bound as a
    // date.
    exec(db, insert,
         {numProjet, numContrat, nSituation, 0, QVariant(QMetaType(QMetaType::QDate)),
          QStringLiteral("Marché initial"), m.initialHt, m.initialTtc});
    for (const LigneMarche& a : m.avenants)
        exec(db, insert,
             {numProjet, numContrat, nSituation, a.numero,
              a.date.isValid() ? QVariant(a.date) : QVariant(QMetaType(QMetaType::QDate)), a.objet,
              a.ht, a.ttc});
}

} // namespace dalu::avenant
