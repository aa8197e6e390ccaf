#pragma once
// The lists of the statement workspace, without widgets so that the printouts
// read the same rows.
//
// Statement amounts are computed by the server from the lines' quantities,
// the block works prices and the contract's rates as they are stored when the
// list is read (a later change of a rate or a price changes earlier
// statements). With p the block works row's PRIX_SOUS_TRAITANT, t the
// contract's TAXE_TVA and r its RETENUE (percentages, empty as 0):
//
//   MONTANT_HT        sum of QTE x p over the statement's lines (empty without lines)
//   MONTANT_TVA       MONTANT_HT x t / 100
//   MONTANT_TTC       MONTANT_TVA + MONTANT_HT
//   RETENUE_GARANTIE  MONTANT_TTC x r / 100 (taken on the amount with tax)
//   NET_A_PAYER       MONTANT_TTC - RETENUE_GARANTIE - AUTRES_RETENUE - PENALITE
//   C_MONTANT_HT      sum of QTE x p over the contract's statements numbered <= this one
//   P_MONTANT_HT      the same over the statements numbered < this one
//   P_/C_MONTANT_TVA  HT x (t / 100);  P_/C_MONTANT_TTC  HT x ((100 + t) / 100)
//
// Previous and cumulative figures follow the statement numbers, not the dates.
// Line amounts (Montant_MARCHE, _PRECEDENT, _ACTUELLE, _CUMULE) are computed
// here on the workstation when the lines are read.

#include "data/RowSet.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace dalu::situation {

// Query texts, for the benchmark's bare fetch and the printouts.
QString projetsSql();       // no parameter
QString contratsSql();      // NUM_PROJET
QString situationsSql();    // NUM_PROJET, NUM_CONTRAT
QString situationsAllSql(); // no parameter: the statement journal
QString lignesSql();        // NUM_PROJET, NUM_CONTRAT, N_SITUATION (see lignes())
QString paiementsSql();     // NUM_PROJET, NUM_CONTRAT
QString journalPaiementsSql();
QString mitrageSql(); // D1, D2 (the day after the last, excluded), NUM_PROJET, NUM_CONTRAT

// All projects with MONTANT_HT over their block works, by NUM_PROJET.
RowSet projets(const QSqlDatabase& db);
// The project's contracts with MONTANT_HT, MONTANT_TVA, MONTANT_TTC and SS
// ("<NUM_CONTRAT> - <OBSERVATION>"), by NUM_CONTRAT.
RowSet contrats(const QSqlDatabase& db, const QVariant& numProjet);
// The contract's statements with their amounts, by N_SITUATION.
RowSet situations(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat);
// Every statement of every contract, with the same amounts and PROJET, by
// N_SITUATION.
RowSet situationsAll(const QSqlDatabase& db);
// The statement's lines by BLOC, TRAVAUX with TYPE1, PRIX_SOUS_TRAITANT,
// QTE_MARCHE, QTE_PRECEDENT, QTE_CUMULE and the four amounts.
RowSet lignes(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
              const QVariant& nSituation);
// A draft's lines as computed now (an issued statement's too, for the checks).
RowSet lignesBrouillon(const QSqlDatabase& db, const QVariant& numProjet,
                       const QVariant& numContrat, const QVariant& nSituation);
// True when the statement has its issued record.
bool isIssued(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
              const QVariant& nSituation);
// Adds the four line amounts (price x quantity, empty operands as 0).
void addLineAmounts(RowSet& lines);
// The contract's client payments by NUM_PAIEMENT.
RowSet paiements(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat);
// Every client payment with PROJET and ENTREPRISE, by project, contract, number.
RowSet journalPaiements(const QSqlDatabase& db);

// For each block works row of the contract (by BLOC, TRAVAUX): BLOC, TRAVAUX,
// QTE and REALISE, the measured work's quantity from the day `du` to the day
// `au` included, at any time of that day (empty when none, or when a bound is
// missing).
RowSet mitrage(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
               const QDate& du, const QDate& au);

// The last statement of a contract (by number): its number and end date;
// number 0 and no date when the contract has none.
struct LastSituation {
    int number = 0;
    QDate au;
};
LastSituation lastSituation(const QSqlDatabase& db, const QVariant& numProjet,
                            const QVariant& numContrat);

// The period proposed for a new statement: the day after the last one's end,
// or for the first statement the contract's start (DEBUT_CONTRAT), else none.
QDate proposedStart(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
                    const LastSituation& last);

// Adds the missing lines of a statement: one per block works row of its
// contract with the quantity measured in the statement's period. Existing
// lines are left as they are (the database refuses a second line for the same
// works item, and that row is skipped). Returns how many lines were added.
int actualiser(const QSqlDatabase& db, const QString& user, const QVariant& numProjet,
               const QVariant& numContrat, const QVariant& nSituation);

// ---- issued statements
//
// A statement is a draft ("Brouillon") until it is issued. Issuing stores in
// one transaction what it shows and prints (its lines with quantities,
// prices and amounts; the rates; every amount; the net in words), each
// amount as shown, to the cent; from then on the lists, the printouts and
// the exports show that record (an issued statement's lines() come from it,
// and its row in situations() has EMISE = 1, ETAT "Émise", DATE_EMISSION,
// MARCHE_TTC and SOMME_LETTRES). The database refuses any change of what it
// shows (lines, quantities, header) and issues in order only. A draft after
// issued statements starts from the last one's cumulative figures.

// A money figure as the lists show it (two decimals).
double asShown(const QVariant& v);
// Issues the statement; empty when done, else the French reason (already
// issued here or by another workstation, out of order, a right missing...).
QString emettre(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
                const QVariant& nSituation);
// "Annuler l'émission": removes the issued record (the latest issued first);
// empty when done, else the French reason.
QString annulerEmission(const QSqlDatabase& db, const QVariant& numProjet,
                        const QVariant& numContrat, const QVariant& nSituation);

} // namespace dalu::situation
