#pragma once
// What payments pay. A client payment is split into parts on statements of
// its contract (PAIEMENT_SITUATION); a payment to a supplier (the VERSEMENT of
// an ACHAT row, a separate payment or one made on a document) into parts on
// purchase documents of the same supplier (ACHAT_AFFECTATION). What a payment
// does not pay stays an advance of the client (or to the supplier).
//
// By default a payment pays the oldest unpaid first (by date, then number);
// a payment made on a document pays that document first. The user may give
// the parts himself. A save writes every part of one payment in one
// transaction, holding the rows that decide what is still owed (the
// contract's statements, the supplier), so that two posts allocating at once
// cannot pay the same amount twice: the second sees what the first wrote and
// is told when its parts no longer fit.

#include "data/DefaultAllocation.h"
#include "data/Record.h"
#include "data/RowSet.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace dalu::allocation {

// ---- client payments
// The statements of a contract, oldest first, with DU (owed), PAYE_AUTRES
// (paid by other payments than `numPaiement`), RESTE (DU - PAYE_AUTRES) and
// AFFECTE (this payment's part; empty for a new payment).
RowSet clientDues(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
                  const QVariant& numPaiement);
// Writes the parts of one client payment, in the open transaction of `db`.
// Without `parts` the default rule. Returns the failure, with its French
// text in `error`; `held` when another transaction held a row it needs.
Record::Failure writeClient(const QSqlDatabase& db, const QString& user, const QVariantList& key,
                            const std::optional<Parts>& parts, QString* error, bool& held);
// Saves the payment `payment` and its parts in one transaction (saved again
// while another post holds a row it needs). On success the record is the
// saved row.
bool postClientPayment(const QSqlDatabase& db, const QString& user, Record& payment,
                       const std::optional<Parts>& parts, QString* error);
// The parts of an existing payment alone.
bool allocateClient(const QSqlDatabase& db, const QString& user, const QVariantList& key,
                    const std::optional<Parts>& parts, QString* error);

// ---- supplier payments
// The documents of a supplier, oldest first (the document `numVersement` is
// itself first), with DU, PAYE_AUTRES, RESTE and AFFECTE as above.
RowSet supplierDues(const QSqlDatabase& db, const QVariant& fournisseur,
                    const QVariant& numVersement);
// As writeClient, for the ACHAT row `numVersement`.
Record::Failure writeSupplier(const QSqlDatabase& db, const QString& user,
                              const QVariant& numVersement, const std::optional<Parts>& parts,
                              QString* error, bool& held);
bool allocateSupplier(const QSqlDatabase& db, const QString& user, const QVariant& numVersement,
                      const std::optional<Parts>& parts, QString* error);
// Every payment of `fournisseur` whose parts no longer fit (a payment or a
// document changed since) or that pays less than it could, allocated again
// by the default rule.
bool settleSupplier(const QSqlDatabase& db, const QString& user, const QVariant& fournisseur,
                    QString* error);
// The same in the open transaction of `db` (see writeClient).
Record::Failure writeSettleSupplier(const QSqlDatabase& db, const QString& user,
                                    const QVariant& fournisseur, QString* error, bool& held);
// The same for several suppliers, in one transaction.
bool settleSuppliers(const QSqlDatabase& db, const QString& user, const QStringList& fournisseurs,
                     QString* error);
// Saves an ACHAT row that pays (a separate payment, or a document with what
// was paid on it) and, in the same transaction, its parts by the default
// rule and the parts of its supplier's other payments that follow (and of
// its former supplier's). On success the record is the saved row.
bool postSupplierPayment(const QSqlDatabase& db, const QString& user, Record& row,
                         QString* error);
// Deletes the ACHAT row `numAchat` (its parts and the parts paid on it go
// with it) and, in the same transaction, allocates again its supplier's
// payments that paid it. Deleted in `why` when it was gone already.
bool removeSupplierRow(const QSqlDatabase& db, const QString& user, const QVariant& numAchat,
                       QString* error, Record::Failure* why = nullptr);

// ---- the unpaid lists, aged on `today`: JOURS (days since the date), the
// band TRANCHE ("0-30", "31-60", "61-90", "+90") and the rest in the band's
// column R_0_30, R_31_60, R_61_90, R_90 (empty in the others).
QString ageBand(int days);
// A statement per row with ENTREPRISE, PROJET, NUM_CONTRAT, N_SITUATION,
// DATE_SUTUATION, DU, PAYE, RESTE, by client, project, contract, number.
RowSet situationsImpayees(const QSqlDatabase& db, const QDate& today);
// Client payments not wholly allocated: ENTREPRISE, PROJET, NUM_CONTRAT,
// NUM_PAIEMENT, DATE_PAIEMENT, MONTANT, AFFECTE, AVANCE.
RowSet avancesClients(const QSqlDatabase& db);
// A purchase document per row with FOURNISSEUR, PROJET, NUM_ACHAT,
// DATE_ACHAT, DU, PAYE, RESTE, by supplier, date, number.
RowSet bonsImpayes(const QSqlDatabase& db, const QDate& today);
// Supplier payments not wholly allocated: FOURNISSEUR, PROJET, NUM_ACHAT,
// OPERATION, DATE_ACHAT, VERSEMENT, AFFECTE, AVANCE.
RowSet avancesFournisseurs(const QSqlDatabase& db);

} // namespace dalu::allocation
