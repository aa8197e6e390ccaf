#pragma once
// The lists of the worker screens, without widgets, so that the printouts
// and the benchmarks read the same rows.
//
// A worker's balance on a project (the balance ledger below):
//   opening balances + work done (TOTAL of day and measured work) - payments;
// positive: owed to the worker. Measured work belongs to the project of its
// block works row; one whose row is gone counts under an empty project.

#include "data/Ledger.h"
#include "data/Period.h"
#include "data/RowSet.h"

#include <QSqlDatabase>
#include <QVariant>
#include <optional>

namespace dalu {
class Record;
}

namespace dalu::workers {

// ---- the register
RowSet ouvriers(const QSqlDatabase& db); // by OUVRIER
// A worker's opening balances with the project's name PROJET, by project.
RowSet soldesInitiaux(const QSqlDatabase& db, const QVariant& ouvrier);
// True when any row's foreign key names the worker (usage::isUsed): the work
// log, the payments, the opening balances. Throws DbError.
bool ouvrierUsed(const QSqlDatabase& db, const QString& ouvrier);

// ---- the work log and the payments of a period, by date
// Measured work with PROJET, TRAVAUX, BLOC and NUM_CONTRAT of its block works row.
QString mitrageSql(const Period& p);
RowSet mitrage(const QSqlDatabase& db, const Period& p);
// Day work with PROJET.
QString journeeSql(const Period& p);
RowSet journee(const QSqlDatabase& db, const Period& p);
// Payments with PROJET.
QString versementsSql(const Period& p);
RowSet versements(const QSqlDatabase& db, const Period& p);

// ---- balances
// OUVRIER x NUM_PROJET: SOLDE_INITIAL, TRAVAIL, VERSEMENT and SOLDE.
const ledger::Ledger& balanceLedger();
// Every pair with PROJET, MOBILE, TYPE1, OUVRIER_PROJET ("<worker>_____<project>")
// and CLE (the pair as one text, for the statement's chooser), by worker and
// project number. With a period: the pairs that moved in it, their work and
// payments in it, without opening balances.
RowSet creances(const QSqlDatabase& db);
RowSet creancesDate(const QSqlDatabase& db, const Period& p);
// The running statement of a worker on a project (see Ledger.h): OPERATION,
// OUVRIER, NUM_PROJET, DATE_OP, SOLDE_INITIAL, TRAVAIL, VERSEMENT, RESTE,
// ANCIEN_SOLDE, NOUNEAU_SOLDE; the operations in `shown`.
RowSet situation(const QSqlDatabase& db, const QVariant& ouvrier, const QVariant& numProjet,
                 const Period& shown);
// The pair text of the chooser: the two values joined by a line break.
QString pairKey(const QVariant& ouvrier, const QVariant& numProjet);

// ---- editor choices
RowSet workerNames(const QSqlDatabase& db); // OUVRIER, by name
RowSet worksNames(const QSqlDatabase& db);  // TRAVAUX of the catalog, by name
// The distinct blocks of a project's block works (BLOC), by name.
RowSet blocs(const QSqlDatabase& db, const QVariant& numProjet);
// The block works rows of a project's block: NUM_P_C_B_T, TRAVAUX,
// NUM_CONTRAT, PRIX_MAIN_D_OEUVRE and TEXTE ("<works>  (Contrat N°<n>)").
RowSet blockWorks(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& bloc);
// The project and block of a block works row; none when it does not exist.
struct BlockWorksPlace {
    QVariant numProjet, bloc;
};
std::optional<BlockWorksPlace> placeOf(const QSqlDatabase& db, const QVariant& numPCBT);

// ---- the log's arithmetic, before every post: empty PRIX, QTE, EXTRA are 0,
// TOTAL = QTE x PRIX + EXTRA.
double total(const QVariant& prix, const QVariant& qte, const QVariant& extra);
void applyTotal(Record& r);

} // namespace dalu::workers
