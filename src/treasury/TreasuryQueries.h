#pragma once
// What the accounts and the cash-movement screens read and write: the
// movements of a period with their signed amounts, the reasons and remarks
// already used, the categories, whether an account is named anywhere, and
// transfers between accounts (a pair of movements written, changed and
// deleted together).

#include "data/Period.h"
#include "data/Record.h"
#include "data/RowSet.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace dalu::treasury {

// Names with a fixed meaning.
inline const QString kCaisse = QStringLiteral("CAISSE");
inline const QString kEncaissement = QStringLiteral("Encaissement");
inline const QString kDecaissement = QStringLiteral("Decaissement");
inline const QString kFrais = QStringLiteral("FRAIS");

// How a movement moves its account's balance is the database's one rule
// (TS_SENS_MOUVEMENT, which the stored balances use too): SENS is 1 for
// money in, -1 for money out, 0 for a category that moves no balance. The
// lists show Montant_ED, the amount signed by it (empty when SENS is 0,
// so that it stays out of the net), and Montant_HS, the amount of a movement
// that moves no balance ("HORS SOLDE").
inline const QString kSigned = QStringLiteral("Montant_ED");
inline const QString kOutOfBalance = QStringLiteral("Montant_HS");

// The movements whose DATE_OP lies in `p`, newest first: every column of the
// table, PROJET (the project's name), SENS and the computed Montant_ED and
// Montant_HS. Throws DbError.
QString mouvementsSql(const Period& p);
RowSet mouvements(const QSqlDatabase& db, const Period& p);
void addSignedAmounts(RowSet& rows);

// Every distinct reason / remark already used (blank ones left out), in
// alphabetical order. Throws DbError.
QStringList motifs(const QSqlDatabase& db);
QStringList observations(const QSqlDatabase& db);

// The categories a movement may take (the transfers' own left out), by name:
// CATEGORIE, ENCAISSEMENT, ico ("+" for a receipt category, "-" otherwise)
// and TEXTE, the name with its sign. Throws DbError.
RowSet categories(const QSqlDatabase& db);
// The stored category whose name equals `name` once case is ignored, or an
// empty text. Throws DbError.
QString sameCategory(const QSqlDatabase& db, const QString& name);

// True when any row's foreign key names the account (usage::isUsed).
// Throws DbError.
bool accountUsed(const QSqlDatabase& db, const QString& compte);

// ---- transfers

struct Transfer {
    QVariant num;     // NUM_TRANSFERT (the NUM of the half leaving its account); null: new
    QVariant numIn;   // NUM of the half arriving
    QString from, to; // the accounts
    QVariant amount;  // MONTANT, positive
    QDateTime date;   // DATE_OP of both halves
    QString observation;

    bool operator==(const Transfer&) const = default;
};

// The transfer whose halves carry `num`, or none when they are gone.
// Throws DbError.
std::optional<Transfer> loadTransfer(const QSqlDatabase& db, const QVariant& num);

// Why a transfer is refused before anything is written: two accounts that
// differ, an amount above 0, a date. Empty when it may be written.
QString transferProblem(const Transfer& t);

// Writes a new transfer (t.num null: both halves numbered MAX + 1 and
// MAX + 2, retried when another workstation took the numbers) or changes
// one (both halves, only while they still hold `original`), in one
// transaction. On success `t` carries its numbers. The failure says why
// nothing was written; `error` holds the French sentence (the server's own
// text for any other refusal).
Record::Failure saveTransfer(const QSqlDatabase& db, const QString& user, Transfer& t,
                             const Transfer* original, QString* error);
// Deletes both halves. Deleted when they were gone already.
Record::Failure deleteTransfer(const QSqlDatabase& db, const QVariant& num, QString* error);

} // namespace dalu::treasury
