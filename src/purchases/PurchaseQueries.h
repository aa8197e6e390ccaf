#pragma once
// The lists of the purchase screens, without widgets, so that the screens,
// the tests and the benchmarks read the same rows.
//
// What the contractor owes a supplier: his opening balances (one per
// project) plus the net of his purchase documents, less everything paid to
// him (on a document or as a separate payment, both ACHAT rows). Positive:
// still owed to the supplier. The database keeps every purchase's totals
// equal to its stored lines (triggers of schema.sql).

#include "data/Ledger.h"
#include "data/Period.h"
#include "data/RowSet.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QVariant>

namespace dalu::purchases {

// OPERATION of the two kinds of ACHAT rows, and of a statement's opening row.
inline const QString kAchat = QStringLiteral("Achat");
inline const QString kReglement = QStringLiteral("Règlement");
inline const QString kSoldeInitial = QStringLiteral("Solde Initial");

// ---- suppliers and products
// Every supplier by name with SOLDE_INITIAL (all projects), ACHAT (Σ net),
// VERSEMENT (Σ paid) and SOLDE; 0 where there is none.
RowSet fournisseurs(const QSqlDatabase& db);
QString fournisseursSql();
// A supplier's opening balances with the project's name PROJET, by project.
RowSet soldesInitiaux(const QSqlDatabase& db, const QVariant& fournisseur);
// Any row whose foreign key names the supplier (usage::isUsed), his opening
// balances left out: they go with him. Throws DbError.
bool fournisseurUsed(const QSqlDatabase& db, const QString& fournisseur);
// Any row (purchases, payments, opening balances) names the supplier.
bool fournisseurNamed(const QSqlDatabase& db, const QString& fournisseur);
// Deletes a supplier and his opening balances in one transaction; the
// database refuses it (Referenced) when a purchase names him.
bool removeFournisseur(const QSqlDatabase& db, const QString& fournisseur, QString* error,
                       bool* referenced);
RowSet fournisseurNames(const QSqlDatabase& db); // FOURNISSEUR, by name
RowSet produits(const QSqlDatabase& db);         // PRODUIT, by name
bool produitUsed(const QSqlDatabase& db, const QString& produit);

// ---- purchases and payments
// The ACHAT rows dated in the period, by date, with PROJET and RESTE.
QString achatsSql(const Period& p);
RowSet achats(const QSqlDatabase& db, const Period& p);
// One purchase's lines (ID_LIG, NUM_ACHAT, PRODUIT, QTE, PRIX_ACHAT, MONTANT), by product.
RowSet lignes(const QSqlDatabase& db, const QVariant& numAchat);
// The lines of a purchase as a statement prints them under it: its products,
// then its discount (negative) and its VAT when not zero, so that they add
// up to the purchase's NET_A_PAYER. Columns of lignes().
RowSet statementLines(const QSqlDatabase& db, const QVariant& numAchat);
// The projects of the choosers: NUM_PROJET, PROJET, by number.
RowSet projets(const QSqlDatabase& db);

// ---- balances
// What the supplier was owed before `moment` (every movement dated strictly
// earlier, the opening balances counting from 01/01/2000 00:00).
double ancienSolde(const QSqlDatabase& db, const QVariant& fournisseur, const QDateTime& moment);
// The running statement of one supplier: NUM_ACHAT (0 for the opening row),
// OPERATION, DATEP, NUM, NET_A_PAYER, VERSEMENT, RESTE_BON, OBSERVATION,
// ANCIEN_SOLDE and SOLDE_GLOBAL (over every movement, whatever the period),
// the movements dated in `shown`, by date. Movements at the same moment
// share both balances.
RowSet situation(const QSqlDatabase& db, const QVariant& fournisseur, const Period& shown);
// NUM_PROJET x FOURNISSEUR: SOLDE_INITIAL, ACHAT, VERSEMENT, SOLDE, PROJET.
const ledger::Ledger& projectLedger();
RowSet fournisseurProjet(const QSqlDatabase& db);

// The undated opening balances' moment in a statement.
QDateTime openingMoment();

} // namespace dalu::purchases
