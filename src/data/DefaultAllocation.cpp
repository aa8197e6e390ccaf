/*
 * Builds the SQL expressions for what a statement or a purchase document owes, and shares payments
 * out over such dues in a given order. The two functions for existing payments read the dues less
 * the parts already recorded, then walk the payments that have no part. What each payment covers
 * is deducted in memory before the next is taken, so the order of both reads decides the result.
 * They write nothing themselves: they return INSERT statements with their values for the caller to
 * run.
 */
#include "data/DefaultAllocation.h"

#include "data/RowSet.h"

#include <QHash>
#include <map>

namespace dalu::allocation {

namespace {
// What the drafts of the contract of `s` repay of its advance (contract `c`)
// up to that statement: the last issued statement's cumulative repayment
// plus TAUX_AVANCE % of the eligible drafts' amount with tax numbered `cmp`
// this one, at most the advance. The statement list's rule, term for term.
QString repaidUpTo(const QString& s, const QString& c, const char* cmp) {
    // Issued statements are left out of the sum because the cumulative figure of the last one
    // already covers them. With an advance of 1000, 300 repaid at the last issue, a rate of 10, a
    // tax of 20 and drafts of 2000, this gives 300 + 0.1 x 1.2 x 2000 = 540. MINVALUE is NULL when
    // AVANCE is NULL, so the caller must test the advance first.
    return QStringLiteral(
               "MINVALUE(%2.AVANCE, COALESCE((SELECT FIRST 1 EA.C_REMB_AVANCE FROM SITUATION_EMISE EA"
               " WHERE EA.NUM_PROJET = %1.NUM_PROJET AND EA.NUM_CONTRAT = %1.NUM_CONTRAT"
               " ORDER BY EA.N_SITUATION DESC), 0) + COALESCE(%2.TAUX_AVANCE, 0) / 100"
               " * ((100 + COALESCE(%2.TAXE_TVA, 0)) / 100) * COALESCE((SELECT SUM(SA.HT_SITUATION)"
               " FROM PROJET_CONTRAT_SITUATION SA WHERE SA.NUM_PROJET = %1.NUM_PROJET"
               " AND SA.NUM_CONTRAT = %1.NUM_CONTRAT AND SA.N_SITUATION %3 %1.N_SITUATION"
               " AND SA.N_SITUATION >= COALESCE(%2.AVANCE_DEBUT, 1)"
               " AND (%2.AVANCE_FIN IS NULL OR SA.N_SITUATION <= %2.AVANCE_FIN)"
               " AND NOT EXISTS (SELECT 1 FROM SITUATION_EMISE GA WHERE GA.NUM_PROJET ="
               " SA.NUM_PROJET AND GA.NUM_CONTRAT = SA.NUM_CONTRAT"
               " AND GA.N_SITUATION = SA.N_SITUATION)), 0))")
        .arg(s, c, QLatin1String(cmp));
}
} // namespace

QString draftAdvanceRepayment(const QString& s, const QString& c) {
    // Read only for a statement that repays (a contract without advance
    // costs nothing); the one that ends the repayment repays what is left.
    const QString before = repaidUpTo(s, c, "<");
    // The repayment is the capped total including this draft less the capped total before it. With
    // an advance of 1000 and 540 repaid before, a total of 900 makes this draft repay 360; if the
    // next would bring the total to 1260, the cap leaves it 100. When AVANCE_FIN is NULL the
    // equality is not true, so the plain difference applies.
    return QStringLiteral(
               "IIF(COALESCE(%2.AVANCE, 0) > 0 AND %1.N_SITUATION >= COALESCE(%2.AVANCE_DEBUT, 1)"
               " AND (%2.AVANCE_FIN IS NULL OR %1.N_SITUATION <= %2.AVANCE_FIN),"
               " IIF(%1.N_SITUATION = %2.AVANCE_FIN, %2.AVANCE - %3, %4 - %3), 0)")
        .arg(s, c, before, repaidUpTo(s, c, "<="));
}

// Looks the statement up among the issued ones by its three keys, and falls back on the draft's
// formula when there is no such row or its net is NULL. Both aliases must exist in the query that
// receives the text.
QString situationOwed(const QString& s, const QString& c) {
    // TTC - TTC x r / 100 - other deductions - penalty - advance repaid,
    // with TTC = HT x t / 100 + HT: the statement list's NET_A_PAYER, term
    // for term.
    const QString ttc = QStringLiteral("(%1.HT_SITUATION * COALESCE(%2.TAXE_TVA, 0) / 100 + "
                                       "%1.HT_SITUATION)")
                            .arg(s, c);
    // HT 1000 with a tax of 20 makes a TTC of 1200; a RETENUE of 5 takes 60, a penalty 40 and the
    // advance 100, so 1000 is owed. The outer COALESCE gives 0 when HT_SITUATION is NULL.
    const QString draft =
        QStringLiteral("COALESCE(%1 - %1 * COALESCE(%2.RETENUE, 0) / 100"
                       " - COALESCE(%3.AUTRES_RETENUE, 0) - COALESCE(%3.PENALITE, 0) - %4, 0)")
            .arg(ttc, c, s, draftAdvanceRepayment(s, c));
    // An issued statement owes what it said when it was sent.
    return QStringLiteral("COALESCE((SELECT EO.NET_A_PAYER FROM SITUATION_EMISE EO"
                          " WHERE EO.NUM_PROJET = %1.NUM_PROJET AND EO.NUM_CONTRAT = %1.NUM_CONTRAT"
                          " AND EO.N_SITUATION = %1.N_SITUATION), %2)")
        .arg(s, draft);
}

QString situationDuSql() {
    // The LEFT JOIN keeps a statement whose contract row is missing, with its rates and advance
    // read as 0. The text ends after the join so that a caller can append its own WHERE on S or C.
    return QStringLiteral(
               "SELECT S.NUM_PROJET, S.NUM_CONTRAT, S.N_SITUATION, S.DATE_SUTUATION, %1 AS DU"
               " FROM PROJET_CONTRAT_SITUATION S"
               " LEFT JOIN PROJET_CONTRAT C ON C.NUM_PROJET = S.NUM_PROJET"
               "  AND C.NUM_CONTRAT = S.NUM_CONTRAT")
        .arg(situationOwed());
}

QString bonOwed(const QString& a) {
    return QStringLiteral("IIF(%1.OPERATION = 'Achat', COALESCE(%1.NET_A_PAYER, 0), 0)").arg(a);
}

QString versementOf(const QString& a) {
    return QStringLiteral("IIF(COALESCE(%1.VERSEMENT, 0) > 0, %1.VERSEMENT, 0)").arg(a);
}

// Nothing is sorted here: the caller's order is the rule. An amount of 100 over dues of 30, 0, 50
// and 40 gives parts of 30, 50 and 20. What exceeds the dues gets no part, and a zero or negative
// amount gives none.
Parts oldestFirst(const std::vector<Due>& dues, double amount) {
    Parts out;
    double left = amount;
    for (const Due& d : dues) {
        if (left < kCent) break;
        if (d.remaining < kCent) continue;
        const double part = qMin(d.remaining, left);
        out.push_back({d.target, part});
        left -= part;
    }
    return out;
}

// ---- a database made before payments were allocated

namespace {
double num(const QVariant& v) {
    return v.isNull() ? 0.0 : v.toDouble();
}

// The parts of `amount` over `order`, each deducted from what its due in
// `owed` still owes (for the payments that follow).
Parts spend(std::vector<Due>& owed, const std::vector<Due>& order, double amount) {
    // The parts are complete before any due is reduced, so `order` may be the same vector as
    // `owed`. Targets must be unique in `owed`, or one part would be deducted several times.
    const Parts parts = oldestFirst(order, amount);
    for (const Part& p : parts)
        for (Due& d : owed)
            if (d.target == p.target) d.remaining -= p.amount;
    return parts;
}
} // namespace

std::vector<Statement> existingClientParts(const QSqlDatabase& db, const QVariant& lo,
                                           const QVariant& hi) {
    // What each statement still owes, per contract, in the default order.
    const RowSet dues = RowSet::fetch(
        db,
        QStringLiteral("SELECT D.NUM_PROJET, D.NUM_CONTRAT, D.N_SITUATION, D.DU - "
                       "COALESCE((SELECT SUM(M.MONTANT) FROM PAIEMENT_SITUATION M WHERE "
                       "M.NUM_PROJET = D.NUM_PROJET AND M.NUM_CONTRAT = D.NUM_CONTRAT AND "
                       "M.N_SITUATION = D.N_SITUATION), 0) FROM (%1 WHERE S.NUM_PROJET BETWEEN ? "
                       "AND ?) D ORDER BY D.NUM_PROJET, D.NUM_CONTRAT, D.DATE_SUTUATION NULLS "
                       "LAST, D.N_SITUATION")
            .arg(situationDuSql()),
        {lo, hi});
    std::map<std::pair<int, int>, std::vector<Due>> byContract;
    // Rows are appended as read, so each contract keeps the order of the query: by date, undated
    // statements last, then by number.
    for (int r = 0; r < dues.rowCount(); ++r)
        byContract[{dues.value(r, 0).toInt(), dues.value(r, 1).toInt()}].push_back(
            {dues.value(r, 2).toInt(), num(dues.value(r, 3))});
    // A payment with even one part is left alone; its parts were already deducted from the dues
    // above.
    const RowSet payments = RowSet::fetch(
        db,
        QStringLiteral("SELECT Y.NUM_PROJET, Y.NUM_CONTRAT, Y.NUM_PAIEMENT, Y.MONTANT FROM "
                       "PROJET_CONTRAT_PAIEMENT Y WHERE Y.NUM_PROJET BETWEEN ? AND ? AND NOT "
                       "EXISTS (SELECT 1 FROM PAIEMENT_SITUATION M WHERE M.NUM_PROJET = "
                       "Y.NUM_PROJET AND M.NUM_CONTRAT = Y.NUM_CONTRAT AND M.NUM_PAIEMENT = "
                       "Y.NUM_PAIEMENT) ORDER BY Y.DATE_PAIEMENT, Y.NUM_PROJET, Y.NUM_CONTRAT, "
                       "Y.NUM_PAIEMENT"),
        {lo, hi});
    const QString insert = QStringLiteral("INSERT INTO PAIEMENT_SITUATION (NUM_PROJET, NUM_CONTRAT, "
                                          "NUM_PAIEMENT, N_SITUATION, MONTANT) VALUES (?, ?, ?, ?, ?)");
    std::vector<Statement> out;
    for (int r = 0; r < payments.rowCount(); ++r) {
        auto it = byContract.find({payments.value(r, 0).toInt(), payments.value(r, 1).toInt()});
        // A payment on a contract without statements has nothing to cover and gets no part.
        if (it == byContract.end()) continue;
        for (const Part& p : spend(it->second, it->second, num(payments.value(r, 3))))
            out.push_back({insert, {payments.value(r, 0), payments.value(r, 1),
                                    payments.value(r, 2), p.target, p.amount}});
    }
    return out;
}

std::vector<Statement> existingSupplierParts(const QSqlDatabase& db, const QVariant& lo,
                                             const QVariant& hi) {
    // Only "Achat" rows are dues, whereas the payments below come from rows of any operation, so
    // one row can be both a document and a payment.
    const RowSet docs = RowSet::fetch(
        db,
        QStringLiteral("SELECT A.FOURNISSEUR, A.NUM_ACHAT, %1 - COALESCE((SELECT "
                       "SUM(M.MONTANT) FROM ACHAT_AFFECTATION M WHERE M.NUM_BON = "
                       "A.NUM_ACHAT), 0) FROM ACHAT A WHERE A.OPERATION = 'Achat' AND "
                       "A.FOURNISSEUR BETWEEN ? AND ? ORDER BY A.FOURNISSEUR, A.DATE_ACHAT "
                       "NULLS LAST, A.NUM_ACHAT")
            .arg(bonOwed()),
        {lo, hi});
    QHash<QString, std::vector<Due>> bySupplier;
    for (int r = 0; r < docs.rowCount(); ++r)
        bySupplier[docs.value(r, 0).toString()].push_back(
            {docs.value(r, 1).toInt(), num(docs.value(r, 2))});
    // The one argument fills both places of %1, so the value read and the test above zero cannot
    // differ.
    const RowSet payments = RowSet::fetch(
        db,
        QStringLiteral("SELECT A.FOURNISSEUR, A.NUM_ACHAT, %1 FROM ACHAT A WHERE "
                       "A.FOURNISSEUR BETWEEN ? AND ? AND %1 > 0 AND NOT EXISTS (SELECT 1 FROM "
                       "ACHAT_AFFECTATION M WHERE M.NUM_VERSEMENT = A.NUM_ACHAT) ORDER BY "
                       "A.DATE_ACHAT NULLS LAST, A.NUM_ACHAT")
            .arg(versementOf()),
        {lo, hi});
    const QString insert = QStringLiteral(
        "INSERT INTO ACHAT_AFFECTATION (NUM_VERSEMENT, NUM_BON, MONTANT) VALUES (?, ?, ?)");
    std::vector<Statement> out;
    for (int r = 0; r < payments.rowCount(); ++r) {
        auto it = bySupplier.find(payments.value(r, 0).toString());
        if (it == bySupplier.end()) continue;
        const int own = payments.value(r, 1).toInt();
        // A payment made on a document pays that document first.
        std::vector<Due> order;
        // The two passes keep the oldest-first order among the other documents. A payment of 80
        // made on document 7, which owes 50, gives it 50 and the remaining 30 to older document 3,
        // which owes 60.
        for (const Due& d : *it)
            if (d.target == own) order.push_back(d);
        for (const Due& d : *it)
            if (d.target != own) order.push_back(d);
        // `order` is a copy, so the deductions must go to the supplier's own list for his next
        // payments to see them.
        for (const Part& p : spend(*it, order, num(payments.value(r, 2))))
            out.push_back({insert, {own, p.target, p.amount}});
    }
    return out;
}

} // namespace dalu::allocation
