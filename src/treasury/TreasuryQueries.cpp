/*
 * Reads and writes the cash movements of ENCAISSEMENT_DECAISSEMENT, where a transfer is a pair of
 * rows sharing one NUM_TRANSFERT. The reading functions let DbError through, while the writing
 * ones use run() inside a Transaction and return a Record::Failure with its sentence. Saving and
 * deleting a transfer go through Record::saveAgainWhileHeld, so the whole transaction can be
 * repeated from its start when another one holds a row. Changing a transfer also needs the copy
 * loaded beforehand, because the update writes only over rows that still match it.
 */
#include "treasury/TreasuryQueries.h"

#include "data/ConnectionLoss.h"
#include "data/Data1.h"
#include "data/DbError.h"
#include "data/Usage.h"

#include <QCollator>
#include <QLocale>
#include <QSqlQuery>
#include <algorithm>

namespace dalu::treasury {

namespace {

// Text that arrives as bytes is read as UTF-8. A null gives an empty text, which loadTransfer
// relies on for a missing observation.
QString textOf(const QVariant& v) {
    return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
}

QStringList distinctTexts(const QSqlDatabase& db, const QString& column) {
    // `column` is one of two names written below, never user input. Every
    // movement is read once (about 60 ms for 50 000 on the server).
    const RowSet rows = RowSet::fetch(
        db, QStringLiteral("SELECT DISTINCT %1 FROM ENCAISSEMENT_DECAISSEMENT WHERE %1 > ''")
                .arg(column));
    QStringList out;
    out.reserve(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString t = textOf(rows.value(r, 0));
        // The comparison in the query already drops NULLs; texts made only of spaces are dropped
        // here. What is kept is not trimmed.
        if (!t.trimmed().isEmpty()) out << t;
    }
    // Alphabetical as a French reader expects it: case and accents aside.
    QCollator collator(QLocale(QLocale::French, QLocale::France));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(out.begin(), out.end(), [&collator](const QString& a, const QString& b) {
        const int c = collator.compare(a, b);
        // Texts the collator finds equal, such as "Achat" and "ACHAT", are ordered by their
        // characters, so the list comes out in the same order each time.
        return c != 0 ? c < 0 : a < b;
    });
    return out;
}

// One transaction on the connection, rolled back unless committed.
class Transaction {
public:
    explicit Transaction(const QSqlDatabase& db) : db_(db) { open_ = db_.transaction(); }
    // Leaving the scope by a return or an exception undoes the work, which is why the error paths
    // below can simply return.
    ~Transaction() {
        if (open_) db_.rollback();
    }
    // Clears open_, so the destructor does not roll back a second time.
    void rollback() {
        if (open_) db_.rollback();
        open_ = false;
    }
    bool commit(QSqlError* error) {
        // A failed commit leaves open_ set, so the destructor still rolls back.
        if (open_ && !db_.commit()) {
            *error = db_.lastError();
            return false;
        }
        open_ = false;
        return true;
    }

private:
    // A copy of a QSqlDatabase refers to the same connection, so this covers the statements run
    // through the caller's `db`.
    QSqlDatabase db_;
    bool open_ = false;
};

// Runs `sql`; the number of rows it wrote, or -1 with `error` set.
int run(const QSqlDatabase& db, const QString& sql, const QVariantList& params, QSqlError* error) {
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        *error = q.lastError();
        return -1;
    }
    // Values are bound by position: `params` must follow the order of the question marks in `sql`.
    for (const QVariant& p : params)
        q.addBindValue(p);
    if (!q.exec()) {
        *error = q.lastError();
        return -1;
    }
    // Zero is not an error here: no row matched, and the callers compare the count to find that
    // out.
    return q.numRowsAffected();
}

// `held`, when given, says whether the failure was another transaction's
// hold on a row (the save may run again).
Record::Failure refused(const QSqlError& e, QString* error, bool* held = nullptr) {
    connection::noteFailure(e);
    const QString text = DbError::clientText(e);
    const Record::Failure f = Record::classify(e.nativeErrorCode(), text);
    // Written on each failure, so a retry that fails for another reason clears an earlier hold.
    if (held) *held = Record::isHold(e.nativeErrorCode(), text);
    if (error) *error = f == Record::Failure::Refused ? text : Record::failureText(f, text);
    return f;
}

// What saveAgainWhileHeld gives up with, said.
Record::Failure settled(Record::Failure f, QString* error) {
    // The other failures already had their sentence from refused or said; only Busy is given its
    // own here.
    if (f == Record::Failure::Busy && error) *error = Record::failureText(f);
    return f;
}

Record::Failure said(Record::Failure f, QString* error) {
    if (error) *error = Record::failureText(f);
    return f;
}

// The two halves of a transfer differ in NUM, MOTIF, COMPTE1 and ENCAISSEMENT_DECAISSEMENT; the
// other values are the same in both.
const QString kInsertHalf = QStringLiteral(
    "INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, NUM_TRANSFERT, CATEGORIE, MOTIF, COMPTE1, "
    "MONTANT, ENCAISSEMENT_DECAISSEMENT, UTILISATEUR, DATE_OP, OBSERVATION) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// Writes the half of `num` only while it holds what `was` says.
const QString kUpdateHalf = QStringLiteral(
    "UPDATE ENCAISSEMENT_DECAISSEMENT SET MOTIF = ?, COMPTE1 = ?, MONTANT = ?, DATE_OP = ?, "
    "OBSERVATION = ? WHERE NUM = ? AND NUM_TRANSFERT = ? AND ENCAISSEMENT_DECAISSEMENT = ? "
    "AND COMPTE1 IS NOT DISTINCT FROM ? AND MONTANT IS NOT DISTINCT FROM ? "
    "AND DATE_OP IS NOT DISTINCT FROM ? AND OBSERVATION IS NOT DISTINCT FROM ?");

// Each half names the opposite account. From CAISSE to BANQUE, the CAISSE row reads "Transfert
// vers BANQUE" and the BANQUE row "Transfert de CAISSE". Both are rebuilt on each save, so they
// follow a change of account.
QString motifOut(const Transfer& t) {
    return QStringLiteral("Transfert vers ") + t.to;
}
QString motifIn(const Transfer& t) {
    return QStringLiteral("Transfert de ") + t.from;
}
// A blank remark becomes a NULL typed as text. The update compares the old remark through this
// same function with IS NOT DISTINCT FROM, under which NULL matches NULL; a plain equals sign
// would never match a row without a remark.
QVariant observationOf(const Transfer& t) {
    return t.observation.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                             : QVariant(t.observation);
}

} // namespace

// The text holds the placeholders of p.where, so it must be run with p.params() as mouvements
// does. The LEFT JOIN keeps movements that have no project, and NUM settles the order of those
// with the same date.
QString mouvementsSql(const Period& p) {
    return QStringLiteral(
               "SELECT E.NUM, E.DATE_OP, E.CATEGORIE, E.MOTIF, E.COMPTE1, E.MONTANT, "
               "E.N_CHEQUE_RECU, E.DATE_CHEQUE_RECU, E.ENCAISSEMENT_DECAISSEMENT, E.UTILISATEUR, "
               "P.PROJET, E.OBSERVATION, E.NUM_PROJET, E.NUM_TRANSFERT, "
               "TS_SENS_MOUVEMENT(E.CATEGORIE, E.ENCAISSEMENT_DECAISSEMENT) AS SENS "
               "FROM ENCAISSEMENT_DECAISSEMENT E "
               "LEFT JOIN PROJET P ON P.NUM_PROJET = E.NUM_PROJET "
               "WHERE %1 ORDER BY E.DATE_OP DESC, E.NUM DESC")
        .arg(p.where(QStringLiteral("E.DATE_OP")));
}

// Needs SENS and MONTANT in `rows`. A row with an amount fills exactly one of the two columns: 250
// with SENS -1 gives Montant_ED -250 and an empty Montant_HS, while 250 with SENS 0 gives only
// Montant_HS 250. A null SENS reads as 0, and a null amount leaves both empty.
void addSignedAmounts(RowSet& rows) {
    const int sens = rows.column(QStringLiteral("SENS"));
    const int montant = rows.column(QStringLiteral("MONTANT"));
    rows.addColumn(kSigned, [=](const RowSet& s, int r) -> QVariant {
        const int d = s.value(r, sens).toInt();
        if (s.value(r, montant).isNull() || d == 0) return QVariant();
        return d * s.value(r, montant).toDouble();
    });
    rows.addColumn(kOutOfBalance, [=](const RowSet& s, int r) -> QVariant {
        if (s.value(r, montant).isNull() || s.value(r, sens).toInt() != 0) return QVariant();
        return s.value(r, montant).toDouble();
    });
}

RowSet mouvements(const QSqlDatabase& db, const Period& p) {
    RowSet rows = RowSet::fetch(db, mouvementsSql(p), p.params());
    addSignedAmounts(rows);
    return rows;
}

QStringList motifs(const QSqlDatabase& db) {
    return distinctTexts(db, QStringLiteral("MOTIF"));
}

QStringList observations(const QSqlDatabase& db) {
    return distinctTexts(db, QStringLiteral("OBSERVATION"));
}

RowSet categories(const QSqlDatabase& db) {
    RowSet rows = RowSet::fetch(
        db,
        QStringLiteral("SELECT CATEGORIE, ENCAISSEMENT, CAST(CASE WHEN ENCAISSEMENT = 1 THEN '+' "
                       "ELSE '-' END AS VARCHAR(1)) AS ICO FROM CATEGORIE WHERE CATEGORIE <> ? "
                       "ORDER BY CATEGORIE"),
        {Data1::transferCategory()});
    rows.addColumn(QStringLiteral("TEXTE"), [](const RowSet& s, int r) -> QVariant {
        // Index 2 is ICO and index 0 CATEGORIE in the select above, so a receipt category named
        // VENTE reads "+   VENTE".
        return s.value(r, 2).toString().trimmed() + QStringLiteral("   ") + textOf(s.value(r, 0));
    });
    return rows;
}

// Returns the name as stored, not as typed: " loyer " finds LOYER. Only the typed name is trimmed.
QString sameCategory(const QSqlDatabase& db, const QString& name) {
    const RowSet rows = RowSet::fetch(
        db,
        QStringLiteral("SELECT FIRST 1 CATEGORIE FROM CATEGORIE WHERE UPPER(CATEGORIE) = UPPER(?)"),
        {name.trimmed()});
    return rows.isEmpty() ? QString() : textOf(rows.value(0, 0));
}

bool accountUsed(const QSqlDatabase& db, const QString& compte) {
    return usage::isUsed(db, QStringLiteral("COMPTES"), {{QStringLiteral("COMPTE1"), compte}});
}

// ---- transfers

std::optional<Transfer> loadTransfer(const QSqlDatabase& db, const QVariant& num) {
    const RowSet rows = RowSet::fetch(
        db,
        QStringLiteral("SELECT NUM, ENCAISSEMENT_DECAISSEMENT, COMPTE1, MONTANT, DATE_OP, "
                       "OBSERVATION FROM ENCAISSEMENT_DECAISSEMENT WHERE NUM_TRANSFERT = ? "
                       "AND CATEGORIE = ?"),
        {num, Data1::transferCategory()});
    Transfer t;
    bool out = false, in = false;
    for (int r = 0; r < rows.rowCount(); ++r) {
        // The receipt half gives the arriving account and numIn; the other half gives everything
        // else, including the amount, date and remark used for the whole transfer.
        const bool receipt = rows.value(r, 1).toString() == kEncaissement;
        (receipt ? t.to : t.from) = textOf(rows.value(r, 2));
        if (receipt) {
            t.numIn = rows.value(r, 0);
            in = true;
        } else {
            t.num = rows.value(r, 0);
            t.amount = rows.value(r, 3);
            t.date = rows.value(r, 4).toDateTime();
            t.observation = textOf(rows.value(r, 5));
            out = true;
        }
    }
    // A pair with one half missing counts as no transfer at all.
    if (!out || !in) return std::nullopt;
    return t;
}

QString transferProblem(const Transfer& t) {
    if (t.from.trimmed().isEmpty() || t.to.trimmed().isEmpty())
        return QStringLiteral("Choisissez le compte de départ et le compte d'arrivée.");
    if (t.from == t.to)
        return QStringLiteral(
            "Le compte de départ et le compte d'arrivée doivent être différents.");
    // Written as "not above 0" so that a value that is not a number is refused too; text that
    // cannot be converted reads as 0 and is refused as well.
    if (t.amount.isNull() || !(t.amount.toDouble() > 0))
        return QStringLiteral("Le montant du transfert doit être supérieur à 0.");
    if (!t.date.isValid()) return QStringLiteral("La date du transfert est obligatoire.");
    return {};
}

Record::Failure saveTransfer(const QSqlDatabase& db, const QString& user, Transfer& t,
                             const Transfer* original, QString* error) {
    const QString problem = transferProblem(t);
    if (!problem.isEmpty()) {
        if (error) *error = problem;
        return Record::Failure::Invalid;
    }
    const QString category = Data1::transferCategory();
    const QVariant amount = t.amount.toDouble();

    if (t.num.isNull()) {
        // Each attempt reads MAX(NUM) again, so numbers taken by another workstation are passed
        // over; after 20 attempts the failure is reported as Duplicate.
        for (int attempt = 0; attempt < 20; ++attempt) {
            int n = 0;
            const Record::Failure f = Record::saveAgainWhileHeld([&](bool& held) {
                Transaction tx(db);
                QSqlError e;
                {
                    // The inner block ends the read query before the inserts and the commit.
                    QSqlQuery q(db);
                    if (!q.exec(QStringLiteral(
                            "SELECT COALESCE(MAX(NUM), 0) FROM ENCAISSEMENT_DECAISSEMENT")) ||
                        !q.next())
                        return refused(q.lastError(), error, &held);
                    // With a highest NUM of 41, the leaving half gets 42 and the arriving half 43,
                    // and both carry NUM_TRANSFERT 42.
                    n = q.value(0).toInt() + 1;
                }
                // The chain stops at the first step that fails, with `e` set by that step; the
                // return then rolls back whatever was inserted.
                const bool written = run(db, kInsertHalf,
                                         {n, n, category, motifOut(t), t.from, amount,
                                          kDecaissement, user, t.date, observationOf(t)},
                                         &e) == 1 &&
                                     run(db, kInsertHalf,
                                         {n + 1, n, category, motifIn(t), t.to, amount,
                                          kEncaissement, user, t.date, observationOf(t)},
                                         &e) == 1 &&
                                     tx.commit(&e);
                return written ? Record::Failure::None : refused(e, error, &held);
            });
            if (f == Record::Failure::None) {
                // Set only after the commit, so a failed save leaves `t` as a new transfer that
                // can be saved again.
                t.num = n;
                t.numIn = n + 1;
                return f;
            }
            // Another workstation took the numbers meanwhile: the next ones.
            if (f != Record::Failure::Duplicate) return settled(f, error);
        }
        return said(Record::Failure::Duplicate, error);
    }

    // Without the earlier copy there is nothing to check the stored rows against, so the change is
    // refused before any write.
    if (!original) return said(Record::Failure::Refused, error);
    const Record::Failure f = Record::saveAgainWhileHeld([&](bool& held) {
        Transaction tx(db);
        QSqlError e;
        // The leaving half has NUM equal to NUM_TRANSFERT, hence t.num twice. `user` is not
        // written on a change, so UTILISATEUR keeps its stored value.
        const int out =
            run(db, kUpdateHalf,
                {motifOut(t), t.from, amount, t.date, observationOf(t), t.num, t.num, kDecaissement,
                 original->from, original->amount, original->date, observationOf(*original)},
                &e);
        if (out < 0) return refused(e, error, &held);
        // When the leaving half no longer matches, the arriving one is not tried and counts as 0.
        const int in = out != 1 ? 0
                                : run(db, kUpdateHalf,
                                      {motifIn(t), t.to, amount, t.date, observationOf(t), t.numIn,
                                       t.num, kEncaissement, original->to, original->amount,
                                       original->date, observationOf(*original)},
                                      &e);
        if (in < 0) return refused(e, error, &held);
        if (out != 1 || in != 1) {
            // If only the arriving half failed to match, this also undoes the leaving half already
            // updated. It comes before the reload so that the read is not part of the abandoned
            // transaction.
            tx.rollback(); // nothing written: a change of the transfer itself
            try {
                return said(loadTransfer(db, t.num) ? Record::Failure::Modified
                                                    : Record::Failure::Deleted,
                            error);
            } catch (const DbError& x) {
                // The reload can throw; its error is turned into a Failure here, so the caller
                // gets a result like any other.
                if (error) *error = x.text();
                return Record::classify(x.code(), x.text());
            }
        }
        if (!tx.commit(&e)) return refused(e, error, &held);
        return Record::Failure::None;
    });
    return settled(f, error);
}

Record::Failure deleteTransfer(const QSqlDatabase& db, const QVariant& num, QString* error) {
    // Kept outside the lambda so the count of the last attempt can be read after the commit.
    int n = 0;
    const Record::Failure f = Record::saveAgainWhileHeld([&](bool& held) {
        Transaction tx(db);
        QSqlError e;
        n = run(db,
                QStringLiteral("DELETE FROM ENCAISSEMENT_DECAISSEMENT WHERE NUM_TRANSFERT = ? "
                               "AND CATEGORIE = ?"),
                {num, Data1::transferCategory()}, &e);
        if (n < 0 || !tx.commit(&e)) return refused(e, error, &held);
        return Record::Failure::None;
    });
    if (f != Record::Failure::None) return settled(f, error);
    // Deleting no row still commits without error, so the missing transfer is recognised only by
    // the count.
    if (n == 0) return said(Record::Failure::Deleted, error);
    return Record::Failure::None;
}

} // namespace dalu::treasury
