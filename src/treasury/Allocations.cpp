/*
 * Divides client payments over the statements of a contract and supplier payments over purchase
 * documents, and stores the parts in PAIEMENT_SITUATION and ACHAT_AFFECTATION. The write functions
 * expect a transaction already open: they hold the rows concerned, read what is still owed, then
 * replace the payment's parts with those given or with the default rule. They report through
 * `held` whether another transaction stood in the way. The functions returning bool wrap them in
 * inTransaction, which rolls back a failed try and runs a held one again. The lists at the end
 * read the same two tables to show what remains unpaid and which payments have money left.
 */
#include "treasury/Allocations.h"

#include "data/DbError.h"

#include <QHash>
#include <cmath>
#include <map>

namespace dalu::allocation {

namespace {

// A null amount counts as zero, which is what the SUM in writeSettleSupplier gives for a supplier
// without rows.
double num(const QVariant& v) {
    return v.isNull() ? 0.0 : v.toDouble();
}

// For messages only: the amounts stored and compared keep their full precision.
QString money(double v) {
    return QString::number(v, 'f', 2);
}

// A failure of the database inside a save: another transaction's hold (the
// save runs again) or a refusal said in French.
Record::Failure failed(const DbError& e, QString* error, bool& held) {
    // Set on each failure, to false as well, so that an ordinary refusal is not taken for a hold
    // left over from an earlier try.
    held = Record::isHold(e.code(), e.text());
    const Record::Failure f = Record::classify(e.code(), e.text());
    if (error) *error = Record::failureText(f, e.text());
    return f;
}

// Leaves `held` alone: the writers clear it on entry, so a refusal made here ends the save instead
// of running it again.
Record::Failure refuse(const QString& text, QString* error) {
    if (error) *error = text;
    return Record::Failure::Refused;
}

// Checks `parts` against `dues` (target -> remaining) and `amount`; empty
// when they fit. `what` names a target in a message ("La situation N° %1").
QString checkParts(const Parts& parts, const QHash<int, double>& dues, double amount,
                   const QString& what) {
    // Example: with a payment of 400, parts of 300 and 200 each fit dues of 300 and 250, but their
    // total of 500 is refused.
    double total = 0;
    for (const Part& p : parts) {
        // NaN must be caught here: the comparisons below are all false for it, so it would pass
        // them and spoil the total.
        if (!std::isfinite(p.amount) || p.amount < 0)
            return QStringLiteral("Montant affecté invalide.");
        // Tested before the lookup, so an empty part on a target that has disappeared does not
        // refuse the save. The writers skip the same parts when they insert.
        if (p.amount < kCent) continue;
        if (!dues.contains(p.target))
            return what.arg(p.target) + QStringLiteral(" n'existe plus.");
        // A target paid beyond its due has a negative remainder. It counts as zero here, so the
        // message says 0.00 and not a negative amount.
        const double left = qMax(0.0, dues.value(p.target));
        // One kCent of slack absorbs the rounding of doubles.
        if (p.amount > left + kCent)
            return what.arg(p.target) +
                   QStringLiteral(" ne reste à payer que %1 (affectée entre-temps par un autre "
                                  "poste ?).")
                       .arg(money(left));
        total += p.amount;
    }
    // Only an excess is refused. A total below the amount is accepted, and the difference stays as
    // an advance.
    if (total > amount + kCent)
        return QStringLiteral("Les montants affectés (%1) dépassent le montant du paiement (%2).")
            .arg(money(total), money(amount));
    return {};
}

// Runs `write` in a transaction of its own, again while another one holds a
// row it needs.
bool inTransaction(const QSqlDatabase& db,
                   const std::function<Record::Failure(QString*, bool&)>& write, QString* error) {
    const Record::Failure f = Record::saveAgainWhileHeld([&](bool& held) {
        // transaction() is not const, hence the copy. A copied QSqlDatabase shares the connection,
        // so what `write` runs through `db` belongs to this transaction.
        QSqlDatabase conn = db;
        if (!conn.transaction()) {
            if (error) *error = DbError::clientText(conn.lastError());
            return Record::Failure::Refused;
        }
        const Record::Failure r = write(error, held);
        // Each failure undoes the whole try, so a writer may stop halfway and the next try starts
        // from the committed rows.
        if (r != Record::Failure::None) {
            conn.rollback();
            return r;
        }
        if (!conn.commit()) {
            // The error is taken before the rollback, which may replace the connection's last
            // error.
            const DbError e(conn.lastError());
            conn.rollback();
            return failed(e, error, held);
        }
        return Record::Failure::None;
    });
    // When the outcome is Busy, the general text for it replaces whatever the last try left in
    // `error`.
    if (f == Record::Failure::Busy && error) *error = Record::failureText(f);
    return f == Record::Failure::None;
}

// D gives what each statement owes, O the sum other payments have put on it, and M this payment's
// own part. With 1000 due, 400 from others and 250 from this one, PAYE_AUTRES is 400, RESTE 600
// and AFFECTE 250: RESTE does not subtract the payment's own part. For a null payment number, IS
// DISTINCT FROM keeps all numbered payments in O, while the plain = in M matches nothing, so
// AFFECTE is null.
QString clientDuesSql() {
    // Parameters: the payment excluded (twice), NUM_PROJET, NUM_CONTRAT.
    return QStringLiteral(
               "SELECT D.N_SITUATION, D.DATE_SUTUATION, D.DU,"
               " COALESCE(O.PAYE, 0) AS PAYE_AUTRES, D.DU - COALESCE(O.PAYE, 0) AS RESTE,"
               " M.MONTANT AS AFFECTE"
               " FROM (%1) D"
               " LEFT JOIN (SELECT N_SITUATION, SUM(MONTANT) AS PAYE FROM PAIEMENT_SITUATION"
               "  WHERE NUM_PROJET = ? AND NUM_CONTRAT = ? AND NUM_PAIEMENT IS DISTINCT FROM ?"
               "  GROUP BY N_SITUATION) O ON O.N_SITUATION = D.N_SITUATION"
               " LEFT JOIN PAIEMENT_SITUATION M ON M.NUM_PROJET = D.NUM_PROJET"
               "  AND M.NUM_CONTRAT = D.NUM_CONTRAT AND M.N_SITUATION = D.N_SITUATION"
               "  AND M.NUM_PAIEMENT = ?"
               " WHERE D.NUM_PROJET = ? AND D.NUM_CONTRAT = ?"
               " ORDER BY D.DATE_SUTUATION NULLS LAST, D.N_SITUATION")
        .arg(situationDuSql());
}

// Same shape as clientDuesSql, over the supplier's rows whose OPERATION is 'Achat'. The IIF sorts
// the payment's own document ahead of older ones, because an ACHAT row can be both a document and
// a payment. With a null number the comparison is never true and the order is by date alone.
QString supplierDuesSql() {
    // Parameters: the payment excluded, the payment (own document first and
    // its part), FOURNISSEUR.
    return QStringLiteral(
               "SELECT A.NUM_ACHAT, A.DATE_ACHAT, %1 AS DU,"
               " COALESCE(O.PAYE, 0) AS PAYE_AUTRES, %1 - COALESCE(O.PAYE, 0) AS RESTE,"
               " M.MONTANT AS AFFECTE"
               " FROM ACHAT A"
               " LEFT JOIN (SELECT NUM_BON, SUM(MONTANT) AS PAYE FROM ACHAT_AFFECTATION"
               "  WHERE NUM_VERSEMENT IS DISTINCT FROM ? GROUP BY NUM_BON) O"
               "  ON O.NUM_BON = A.NUM_ACHAT"
               " LEFT JOIN ACHAT_AFFECTATION M ON M.NUM_BON = A.NUM_ACHAT AND M.NUM_VERSEMENT = ?"
               " WHERE A.FOURNISSEUR = ? AND A.OPERATION = 'Achat'"
               " ORDER BY IIF(A.NUM_ACHAT = ?, 0, 1), A.DATE_ACHAT NULLS LAST, A.NUM_ACHAT")
        .arg(bonOwed());
}

// Keeps the order of the rows, which carries the priority set by the ORDER BY of the two dues
// queries. Remainders are passed on as they are, negative ones included.
std::vector<Due> duesOf(const RowSet& rows, const QString& target) {
    std::vector<Due> out;
    const int t = rows.column(target);
    const int r = rows.column(QStringLiteral("RESTE"));
    for (int i = 0; i < rows.rowCount(); ++i)
        out.push_back({rows.value(i, t).toInt(), num(rows.value(i, r))});
    return out;
}

// The lookup form for checkParts, where the order no longer matters.
QHash<int, double> remainingOf(const RowSet& rows, const QString& target) {
    QHash<int, double> out;
    for (const Due& d : duesOf(rows, target))
        out.insert(d.target, d.remaining);
    return out;
}

// The age columns of an unpaid list whose rows carry `dateField`.
void addAges(RowSet& rows, const QString& dateField, const QDate& today) {
    const int date = rows.column(dateField);
    // Captures the column index by value, since the function is handed to the RowSet.
    const auto days = [date, today](const RowSet& rs, int row) -> QVariant {
        const QVariant v = rs.value(row, date);
        // A row without a date shows no age, yet the band below counts it as 0 days, so its amount
        // still lands in "0-30".
        if (v.isNull()) return {};
        return qint64(v.toDate().daysTo(today));
    };
    rows.addColumn(QStringLiteral("JOURS"), days);
    // Looked up only now: JOURS exists once the column above has been added, and TRANCHE is
    // computed from it.
    const int jours = rows.column(QStringLiteral("JOURS"));
    const int reste = rows.column(QStringLiteral("RESTE"));
    rows.addColumn(QStringLiteral("TRANCHE"), [jours](const RowSet& rs, int row) -> QVariant {
        const QVariant d = rs.value(row, jours);
        return ageBand(d.isNull() ? 0 : d.toInt());
    });
    const int band = rows.column(QStringLiteral("TRANCHE"));
    // One amount column per band, and the labels must match ageBand's text exactly or the column
    // stays empty. A row aged 45 days with 200 remaining gets TRANCHE "31-60", 200 in R_31_60 and
    // null in the other three.
    for (const char* b : {"0-30", "31-60", "61-90", "+90"}) {
        QString name = QStringLiteral("R_") + QString::fromLatin1(b);
        // Turns the label into a plain column name: "0-30" gives R_0_30 and "+90" gives R_90.
        name.replace(QLatin1Char('-'), QLatin1Char('_')).replace(QLatin1Char('+'), QString());
        const QString label = QString::fromLatin1(b);
        rows.addColumn(name, [band, reste, label](const RowSet& rs, int row) -> QVariant {
            return rs.value(row, band).toString() == label ? rs.value(row, reste) : QVariant();
        });
    }
}

} // namespace

// ---- client payments

RowSet clientDues(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
                  const QVariant& numPaiement) {
    // The values follow the question marks in the order of the SQL text: O takes project, contract
    // and payment, M the payment, and the final WHERE project and contract. Moving a mark in
    // clientDuesSql means moving its value here.
    return RowSet::fetch(db, clientDuesSql(),
                         {numProjet, numContrat, numPaiement, numPaiement, numProjet, numContrat});
}

// Needs an open transaction, and `key` in the order NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT. After
// any result other than None the caller must roll back, as some rows may already have changed.
Record::Failure writeClient(const QSqlDatabase& db, const QString& user, const QVariantList& key,
                            const std::optional<Parts>& parts, QString* error, bool& held) {
    held = false;
    try {
        // The payment, and every statement of its contract: held until the
        // end of this transaction, so another post's parts wait for these.
        const RowSet payment = RowSet::fetch(
            db,
            QStringLiteral("SELECT MONTANT FROM PROJET_CONTRAT_PAIEMENT WHERE NUM_PROJET = ? AND "
                           "NUM_CONTRAT = ? AND NUM_PAIEMENT = ? WITH LOCK"),
            key);
        if (payment.isEmpty()) {
            if (error) *error = Record::failureText(Record::Failure::Deleted);
            return Record::Failure::Deleted;
        }
        // A write, not SELECT ... WITH LOCK: a transaction's snapshot keeps
        // its view after waiting for a lock, while a write meeting another
        // post's change fails and the whole save runs again on what that
        // post committed. Unchanged, the row leaves no trace in the journal.
        exec(db,
             QStringLiteral("UPDATE PROJET_CONTRAT_SITUATION SET PENALITE = PENALITE WHERE "
                            "NUM_PROJET = ? AND NUM_CONTRAT = ?"),
             {key[0], key[1]});
        // The amount comes from the locked row and not from the caller, so it includes what a post
        // in this same transaction has just written.
        const double amount = num(payment.value(0, 0));
        // Read after the write above, so the remainders are those no other post can change before
        // the commit. The payment's own old parts are not subtracted, so they do not count against
        // its new ones.
        const RowSet dues = clientDues(db, key[0], key[1], key[2]);
        Parts chosen = parts ? *parts : oldestFirst(duesOf(dues, QStringLiteral("N_SITUATION")), amount);
        // Only parts given by the caller are checked: they may have been chosen on a screen that
        // another post has since made out of date. The default rule is computed from the dues just
        // read.
        if (parts) {
            const QString why = checkParts(chosen, remainingOf(dues, QStringLiteral("N_SITUATION")),
                                           amount, QStringLiteral("La situation N° %1"));
            if (!why.isEmpty()) return refuse(why, error);
        }
        // The parts are replaced as a whole, so a statement left out of `chosen` loses its row.
        exec(db,
             QStringLiteral("DELETE FROM PAIEMENT_SITUATION WHERE NUM_PROJET = ? AND NUM_CONTRAT = "
                            "? AND NUM_PAIEMENT = ?"),
             key);
        for (const Part& p : chosen) {
            if (p.amount < kCent) continue;
            exec(db,
                 QStringLiteral("INSERT INTO PAIEMENT_SITUATION (NUM_PROJET, NUM_CONTRAT, "
                                "NUM_PAIEMENT, N_SITUATION, MONTANT, CREE_PAR, MODIFIER_PAR) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {key[0], key[1], key[2], p.target, p.amount, user, user});
        }
    } catch (const DbError& e) {
        return failed(e, error, held);
    }
    return Record::Failure::None;
}

// Posts the payment and its parts in one transaction, so neither is stored without the other.
bool postClientPayment(const QSqlDatabase& db, const QString& user, Record& payment,
                       const std::optional<Parts>& parts, QString* error) {
    // Each try works on a copy: a try rolled back must not leave the record
    // believing its row was written.
    std::optional<Record> saved;
    const bool ok = inTransaction(
        db,
        [&](QString* err, bool& held) {
            Record attempt = payment;
            if (!attempt.post(db, user, err)) {
                held = attempt.failure() == Record::Failure::Busy;
                // A post that failed without giving a reason becomes Refused, because None would
                // make inTransaction commit.
                return attempt.failure() == Record::Failure::None ? Record::Failure::Refused
                                                                  : attempt.failure();
            }
            // The key is taken from the posted copy, not from `payment`, which is unchanged until
            // the commit.
            const Record::Failure f = writeClient(db, user, attempt.keyValues(), parts, err, held);
            if (f == Record::Failure::None) saved = attempt;
            return f;
        },
        error);
    // `saved` alone is not enough: it is also set when the writes succeeded but the commit then
    // failed.
    if (ok && saved) payment = *saved;
    return ok;
}

// For a payment already stored: its own row stays as it is and only its parts are replaced.
bool allocateClient(const QSqlDatabase& db, const QString& user, const QVariantList& key,
                    const std::optional<Parts>& parts, QString* error) {
    return inTransaction(
        db, [&](QString* err, bool& held) { return writeClient(db, user, key, parts, err, held); },
        error);
}

// ---- supplier payments

RowSet supplierDues(const QSqlDatabase& db, const QVariant& fournisseur,
                    const QVariant& numVersement) {
    // The payment number is bound three times: to exclude its parts from O, to find them in M, and
    // to put its own document first in the ORDER BY.
    return RowSet::fetch(db, supplierDuesSql(),
                         {numVersement, numVersement, fournisseur, numVersement});
}

// The supplier counterpart of writeClient, with the same need for an open transaction and for a
// rollback after a failure. The payment is an ACHAT row, and its amount is the expression given by
// versementOf().
Record::Failure writeSupplier(const QSqlDatabase& db, const QString& user,
                              const QVariant& numVersement, const std::optional<Parts>& parts,
                              QString* error, bool& held) {
    held = false;
    try {
        const RowSet payment = RowSet::fetch(
            db,
            QStringLiteral("SELECT A.FOURNISSEUR, %1 FROM ACHAT A WHERE A.NUM_ACHAT = ? WITH LOCK")
                .arg(versementOf()),
            {numVersement});
        if (payment.isEmpty()) {
            if (error) *error = Record::failureText(Record::Failure::Deleted);
            return Record::Failure::Deleted;
        }
        const QVariant fournisseur = payment.value(0, 0);
        // The old parts go before the check on the new ones, so a refusal further down relies on
        // the caller's rollback to bring them back.
        exec(db, QStringLiteral("DELETE FROM ACHAT_AFFECTATION WHERE NUM_VERSEMENT = ?"),
             {numVersement});
        // A payment without a supplier has no documents to pay. It ends here as a success, with
        // its former parts removed.
        if (fournisseur.isNull()) return Record::Failure::None;
        // The supplier's row is where two posts paying him meet.
        // (A write, as for the statements: see writeClient.)
        exec(db,
             QStringLiteral("UPDATE FOURNISSEUR SET ADRESSE = ADRESSE WHERE FOURNISSEUR = ?"),
             {fournisseur});
        const double amount = num(payment.value(0, 1));
        // Read after the write on the supplier's row, for the same reason as in writeClient.
        const RowSet dues = supplierDues(db, fournisseur, numVersement);
        Parts chosen = parts ? *parts : oldestFirst(duesOf(dues, QStringLiteral("NUM_ACHAT")), amount);
        if (parts) {
            const QString why = checkParts(chosen, remainingOf(dues, QStringLiteral("NUM_ACHAT")),
                                           amount, QStringLiteral("Le bon N° %1"));
            if (!why.isEmpty()) return refuse(why, error);
        }
        for (const Part& p : chosen) {
            if (p.amount < kCent) continue;
            exec(db,
                 QStringLiteral("INSERT INTO ACHAT_AFFECTATION (NUM_VERSEMENT, NUM_BON, MONTANT, "
                                "CREE_PAR, MODIFIER_PAR) VALUES (?, ?, ?, ?, ?)"),
                 {numVersement, p.target, p.amount, user, user});
        }
    } catch (const DbError& e) {
        return failed(e, error, held);
    }
    return Record::Failure::None;
}

bool allocateSupplier(const QSqlDatabase& db, const QString& user, const QVariant& numVersement,
                      const std::optional<Parts>& parts, QString* error) {
    return inTransaction(
        db,
        [&](QString* err, bool& held) {
            return writeSupplier(db, user, numVersement, parts, err, held);
        },
        error);
}

// Works inside the caller's transaction and can rewrite several payments. If one fails, those
// already rewritten are undone only by the caller's rollback.
Record::Failure writeSettleSupplier(const QSqlDatabase& db, const QString& user,
                                    const QVariant& fournisseur, QString* error, bool& held) {
    held = false;
    // No supplier means nothing to settle, and counts as success. settleBoth relies on this for a
    // new row, which has no former supplier.
    if (fournisseur.isNull() || fournisseur.toString().isEmpty()) return Record::Failure::None;
    try {
        // A payment is allocated again when its parts exceed it, when one of
        // its documents is paid beyond what it owes or belongs to another
        // supplier, or when it has money left while one of the supplier's
        // documents is unpaid; oldest payments first.
        const RowSet pay = RowSet::fetch(
            db,
            QStringLiteral(
                "SELECT A.NUM_ACHAT, %1 AS V, COALESCE(X.AFF, 0) AS AFF,"
                " (SELECT COUNT(*) FROM ACHAT_AFFECTATION P JOIN ACHAT B ON B.NUM_ACHAT = P.NUM_BON"
                "   WHERE P.NUM_VERSEMENT = A.NUM_ACHAT AND (B.FOURNISSEUR IS DISTINCT FROM"
                "   A.FOURNISSEUR OR %2 < (SELECT SUM(Q.MONTANT) FROM ACHAT_AFFECTATION Q"
                "   WHERE Q.NUM_BON = B.NUM_ACHAT) - 0.005)) AS OVERPAID"
                " FROM ACHAT A LEFT JOIN (SELECT NUM_VERSEMENT, SUM(MONTANT) AS AFF"
                "  FROM ACHAT_AFFECTATION GROUP BY NUM_VERSEMENT) X ON X.NUM_VERSEMENT = A.NUM_ACHAT"
                " WHERE A.FOURNISSEUR = ? ORDER BY A.DATE_ACHAT NULLS LAST, A.NUM_ACHAT")
                .arg(versementOf(), bonOwed(QStringLiteral("B"))),
            {fournisseur});
        // What the supplier's documents still owe, read again after each
        // payment allocated (an earlier one may have paid them all).
        const auto unpaid = [&] {
            // A document paid beyond its due counts as zero, so its excess does not hide another's
            // debt: remainders of 100 and -30 give 100, not 70.
            return num(scalar(
                db,
                QStringLiteral("SELECT SUM(IIF(R > 0, R, 0)) FROM (SELECT %1 - COALESCE((SELECT "
                               "SUM(P.MONTANT) FROM ACHAT_AFFECTATION P WHERE P.NUM_BON = "
                               "A.NUM_ACHAT), 0) AS R FROM ACHAT A WHERE A.FOURNISSEUR = ?)")
                    .arg(bonOwed()),
                {fournisseur}));
        };
        bool anyUnpaid = unpaid() >= kCent;
        for (int r = 0; r < pay.rowCount(); ++r) {
            const double v = num(pay.value(r, 1));
            const double aff = num(pay.value(r, 2));
            const bool over = aff > v + kCent || pay.value(r, 3).toInt() > 0;
            // Money left over matters only while something is unpaid. A payment of 500 with 300
            // allocated is taken up again if a document is open, and otherwise keeps its 200 as an
            // advance.
            const bool idle = anyUnpaid && v > aff + kCent;
            if (!over && !idle) continue;
            // With no parts and no money, allocating again would change nothing.
            if (aff < kCent && v < kCent) continue;
            // std::nullopt applies the default rule, so parts a user had chosen for this payment
            // are replaced.
            const Record::Failure f =
                writeSupplier(db, user, pay.value(r, 0), std::nullopt, error, held);
            if (f != Record::Failure::None) return f;
            anyUnpaid = unpaid() >= kCent;
        }
    } catch (const DbError& e) {
        return failed(e, error, held);
    }
    return Record::Failure::None;
}

// Settles one supplier in a transaction of its own. Code that already has one open calls
// writeSettleSupplier instead.
bool settleSupplier(const QSqlDatabase& db, const QString& user, const QVariant& fournisseur,
                    QString* error) {
    return inTransaction(
        db,
        [&](QString* err, bool& held) {
            return writeSettleSupplier(db, user, fournisseur, err, held);
        },
        error);
}

namespace {
// Every supplier whose payments follow a change of rows: their own and,
// when a row changed supplier, its former one.
Record::Failure settleBoth(const QSqlDatabase& db, const QString& user, const QVariant& now,
                           const QVariant& before, QString* error, bool& held) {
    Record::Failure f = writeSettleSupplier(db, user, now, error, held);
    // Compared as text, so a null and an empty supplier are equal and an unchanged one is not
    // settled twice.
    if (f == Record::Failure::None && before.toString() != now.toString())
        f = writeSettleSupplier(db, user, before, error, held);
    return f;
}
} // namespace

bool postSupplierPayment(const QSqlDatabase& db, const QString& user, Record& row,
                         QString* error) {
    std::optional<Record> saved;
    // The supplier stored before the edit, kept so that settleBoth can also settle the one the row
    // leaves.
    const QVariant before = row.isInsert() ? QVariant() : row.original(QStringLiteral("FOURNISSEUR"));
    const bool ok = inTransaction(
        db,
        [&](QString* err, bool& held) {
            Record attempt = row;
            if (!attempt.post(db, user, err)) {
                held = attempt.failure() == Record::Failure::Busy;
                return attempt.failure() == Record::Failure::None ? Record::Failure::Refused
                                                                  : attempt.failure();
            }
            // This local hides the function num() inside the lambda.
            const QVariant num = attempt.value(QStringLiteral("NUM_ACHAT"));
            // Runs before the settling, which rewrites only payments that are over or idle, while
            // the posted row must have its parts computed again in any case. It also clears the
            // parts of a row left without a supplier, for which settleBoth does nothing.
            Record::Failure f = writeSupplier(db, user, num, std::nullopt, err, held);
            if (f == Record::Failure::None)
                f = settleBoth(db, user, attempt.value(QStringLiteral("FOURNISSEUR")), before, err,
                               held);
            if (f == Record::Failure::None) saved = attempt;
            return f;
        },
        error);
    // As in postClientPayment, the caller's record changes only once the commit has succeeded.
    if (ok && saved) row = *saved;
    return ok;
}

bool removeSupplierRow(const QSqlDatabase& db, const QString& user, const QVariant& numAchat,
                       QString* error, Record::Failure* why) {
    // Keeps the result of the latest write, because inTransaction returns only a bool.
    Record::Failure last = Record::Failure::None;
    const bool ok = inTransaction(
        db,
        [&](QString* err, bool& held) {
            held = false;
            try {
                // The supplier is read before the delete, since afterwards nothing would tell
                // whose payments to settle.
                const RowSet row = RowSet::fetch(
                    db, QStringLiteral("SELECT FOURNISSEUR FROM ACHAT WHERE NUM_ACHAT = ? WITH LOCK"),
                    {numAchat});
                if (row.isEmpty()) {
                    if (err) *err = Record::failureText(Record::Failure::Deleted);
                    return last = Record::Failure::Deleted;
                }
                // Its parts go with it (and the parts others paid on it).
                exec(db, QStringLiteral("DELETE FROM ACHAT WHERE NUM_ACHAT = ?"), {numAchat});
                // Payments that had parts on the removed document may now have money left, and
                // settling puts it on the supplier's other unpaid documents.
                return last = writeSettleSupplier(db, user, row.value(0, 0), err, held);
            } catch (const DbError& e) {
                return last = failed(e, err, held);
            }
        },
        error);
    if (why) *why = ok ? Record::Failure::None : last;
    return ok;
}

// All the suppliers share one transaction: a failure on one undoes the settling of those before
// it.
bool settleSuppliers(const QSqlDatabase& db, const QString& user, const QStringList& fournisseurs,
                     QString* error) {
    return inTransaction(
        db,
        [&](QString* err, bool& held) {
            // Declared inside the lambda so that a repeated try starts with an empty list.
            // Outside, it would skip suppliers whose work had been rolled back.
            QStringList done;
            for (const QString& f : fournisseurs) {
                if (f.isEmpty() || done.contains(f)) continue;
                done << f;
                const Record::Failure r = writeSettleSupplier(db, user, f, err, held);
                if (r != Record::Failure::None) return r;
            }
            return Record::Failure::None;
        },
        error);
}

// ---- the unpaid lists

QString ageBand(int days) {
    // Upper bounds are included: 30 gives "0-30", 31 gives "31-60", 90 gives "61-90" and 91 gives
    // "+90". A negative age, from a date after today, falls in "0-30".
    if (days <= 30) return QStringLiteral("0-30");
    if (days <= 60) return QStringLiteral("31-60");
    if (days <= 90) return QStringLiteral("61-90");
    return QStringLiteral("+90");
}

// Here the parts of all payments are subtracted, with none excluded as in clientDues. A remainder
// under half a cent counts as paid: 1000 due with 999.996 allocated leaves 0.004 and is not
// listed. The LEFT JOINs keep a statement whose project or company is not found.
RowSet situationsImpayees(const QSqlDatabase& db, const QDate& today) {
    RowSet rows = RowSet::fetch(
        db, QStringLiteral(
                "SELECT E.ENTREPRISE, P.PROJET, D.NUM_PROJET, D.NUM_CONTRAT, D.N_SITUATION,"
                " D.DATE_SUTUATION, D.DU, COALESCE(A.PAYE, 0) AS PAYE,"
                " D.DU - COALESCE(A.PAYE, 0) AS RESTE"
                " FROM (%1) D"
                " LEFT JOIN (SELECT NUM_PROJET, NUM_CONTRAT, N_SITUATION, SUM(MONTANT) AS PAYE"
                "  FROM PAIEMENT_SITUATION GROUP BY NUM_PROJET, NUM_CONTRAT, N_SITUATION) A"
                "  ON A.NUM_PROJET = D.NUM_PROJET AND A.NUM_CONTRAT = D.NUM_CONTRAT"
                "  AND A.N_SITUATION = D.N_SITUATION"
                " LEFT JOIN PROJET P ON P.NUM_PROJET = D.NUM_PROJET"
                " LEFT JOIN ENTREPRISE E ON E.NUM_ENTREPRISE = P.NUM_ENTREPRISE"
                " WHERE D.DU - COALESCE(A.PAYE, 0) >= 0.005"
                " ORDER BY E.ENTREPRISE, P.PROJET, D.NUM_PROJET, D.NUM_CONTRAT, D.N_SITUATION")
                .arg(situationDuSql()));
    addAges(rows, QStringLiteral("DATE_SUTUATION"), today);
    return rows;
}

// What a payment has not allocated: 500 with parts of 300 shows an advance of 200, and a payment
// without parts shows its full amount.
RowSet avancesClients(const QSqlDatabase& db) {
    return RowSet::fetch(
        db, QStringLiteral(
                "SELECT E.ENTREPRISE, P.PROJET, Y.NUM_PROJET, Y.NUM_CONTRAT, Y.NUM_PAIEMENT,"
                " Y.DATE_PAIEMENT, Y.MONTANT, COALESCE(A.AFF, 0) AS AFFECTE,"
                " Y.MONTANT - COALESCE(A.AFF, 0) AS AVANCE"
                " FROM PROJET_CONTRAT_PAIEMENT Y"
                " LEFT JOIN (SELECT NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, SUM(MONTANT) AS AFF"
                "  FROM PAIEMENT_SITUATION GROUP BY NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT) A"
                "  ON A.NUM_PROJET = Y.NUM_PROJET AND A.NUM_CONTRAT = Y.NUM_CONTRAT"
                "  AND A.NUM_PAIEMENT = Y.NUM_PAIEMENT"
                " LEFT JOIN PROJET P ON P.NUM_PROJET = Y.NUM_PROJET"
                " LEFT JOIN ENTREPRISE E ON E.NUM_ENTREPRISE = P.NUM_ENTREPRISE"
                " WHERE Y.MONTANT - COALESCE(A.AFF, 0) >= 0.005"
                " ORDER BY E.ENTREPRISE, P.PROJET, Y.NUM_CONTRAT, Y.NUM_PAIEMENT"));
}

// The supplier counterpart of situationsImpayees. The owed expression stands at each %1, in the
// columns and in the WHERE, and a single arg() fills them all, so the filter and the RESTE shown
// cannot differ.
RowSet bonsImpayes(const QSqlDatabase& db, const QDate& today) {
    RowSet rows = RowSet::fetch(
        db, QStringLiteral(
                "SELECT A.FOURNISSEUR, P.PROJET, A.NUM_PROJET, A.NUM_ACHAT, A.DATE_ACHAT,"
                " %1 AS DU, COALESCE(X.PAYE, 0) AS PAYE, %1 - COALESCE(X.PAYE, 0) AS RESTE"
                " FROM ACHAT A"
                " LEFT JOIN (SELECT NUM_BON, SUM(MONTANT) AS PAYE FROM ACHAT_AFFECTATION"
                "  GROUP BY NUM_BON) X ON X.NUM_BON = A.NUM_ACHAT"
                " LEFT JOIN PROJET P ON P.NUM_PROJET = A.NUM_PROJET"
                " WHERE A.OPERATION = 'Achat' AND %1 - COALESCE(X.PAYE, 0) >= 0.005"
                " ORDER BY A.FOURNISSEUR, A.DATE_ACHAT, A.NUM_ACHAT")
                .arg(bonOwed()));
    addAges(rows, QStringLiteral("DATE_ACHAT"), today);
    return rows;
}

// Not limited to one OPERATION, unlike bonsImpayes: a purchase row that carries a payment of its
// own is listed too when part of that money is unallocated.
RowSet avancesFournisseurs(const QSqlDatabase& db) {
    return RowSet::fetch(
        db, QStringLiteral(
                "SELECT A.FOURNISSEUR, P.PROJET, A.NUM_ACHAT, A.OPERATION, A.DATE_ACHAT,"
                " %1 AS VERSEMENT, COALESCE(X.AFF, 0) AS AFFECTE, %1 - COALESCE(X.AFF, 0) AS AVANCE"
                " FROM ACHAT A"
                " LEFT JOIN (SELECT NUM_VERSEMENT, SUM(MONTANT) AS AFF FROM ACHAT_AFFECTATION"
                "  GROUP BY NUM_VERSEMENT) X ON X.NUM_VERSEMENT = A.NUM_ACHAT"
                " LEFT JOIN PROJET P ON P.NUM_PROJET = A.NUM_PROJET"
                " WHERE %1 - COALESCE(X.AFF, 0) >= 0.005"
                " ORDER BY A.FOURNISSEUR, A.DATE_ACHAT, A.NUM_ACHAT")
                .arg(versementOf()));
}

// ---- existing payments

} // namespace dalu::allocation
