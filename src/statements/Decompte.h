#pragma once
// A contract's end: the guarantee retention given back ("Restitution de la
// retenue de garantie") and the final account ("Décompte définitif").
//
// The retention held is what the contract's issued statements retained
// (their stored RETENUE_GARANTIE, to the cent); a release gives back all or
// part of what is left, never more (the database refuses more, also when two
// posts release at once).
//
// The final account closes a contract after its last statement, every
// statement issued. It stores what its summary shows, to the cent:
//
//   TRAVAUX_HT/_TVA/_TTC  sums of the issued statements' own amounts
//   PENALITE, AUTRES_RETENUE, REMB_AVANCE, RETENUE_DETENUE  sums of the same
//   RETENUE_RESTITUEE     the releases made up to then
//   AVANCE                the advance the client paid (the contract's)
//   PAIEMENTS             every client payment of the contract
//   SOLDE = TRAVAUX_TTC - PENALITE - AUTRES_RETENUE
//           - (RETENUE_DETENUE - RETENUE_RESTITUEE) - AVANCE - PAIEMENTS
//
// that is the nets of the statements plus the retention given back, less
// what the client paid (the advance not yet repaid counts as paid). While it
// stands the database refuses any statement, issue or cancelled issue for
// the contract and any change of the releases it counted; cancelling it
// needs a right of its own.

#include "data/RowSet.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace dalu::decompte {

// The retention of a contract.
struct Retenue {
    double detenue = 0;   // held by the issued statements
    double restituee = 0; // given back
    double reste() const { return detenue - restituee; }
};
Retenue retenue(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat);

// The contract's releases by number, each with what was held (DETENUE), given
// back before it (ANTERIEUR) and left after it (RESTE).
RowSet restitutions(const QSqlDatabase& db, const QVariant& numProjet,
                    const QVariant& numContrat);

// The contract's issued statements with their stored figures, by number.
RowSet situationsEmises(const QSqlDatabase& db, const QVariant& numProjet,
                        const QVariant& numContrat);

// The lines of the contract's amendments as the final account lists them
// (number, date, amount). None until amendments exist; the contract's
// amount is its stored one (HT_MARCHE at its VAT rate) until then.
RowSet avenantLines(const QSqlDatabase& db, const QVariant& numProjet,
                    const QVariant& numContrat);

// The final account's figures as they stand now (the columns of
// DECOMPTE_DEFINITIF, each as shown to the cent), for the preview before it
// is drawn. `why` says what stops it from being drawn (a statement not
// issued, none at all), empty when it can be.
RowSet figures(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
               QString* why = nullptr);

// The stored final account of the contract (one row), empty when none.
RowSet decompte(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat);
bool isClosed(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat);

// Draws the final account dated `date`; empty when done, else the French
// reason (a statement not issued, already drawn here or by another post, a
// right missing...).
QString etablir(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
                const QDate& date, const QString& observation, const QString& user);
// Cancels it (under its own right); empty when done, else the French reason.
QString annuler(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat);

// The acceptances a release usually follows (offered by the editor).
QStringList receptions();

} // namespace dalu::decompte
