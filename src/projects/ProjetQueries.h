#pragma once
// The lists of the project workspace and the checks made before a deletion.
//
// Each list is one query. Its figures are grouped sub-selects evaluated per
// row, each through an index: block works by their key's leading columns,
// statement lines by (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX), measured work
// by NUM_P_C_B_T. The one exception is the measured work of the project list,
// which covers the whole table and is summed in one pass. A sum over no rows
// stays null (a blank cell).
//
//   QUANTITE            sum of the contracted QTE of the block works below
//   MONTANT             sum of QTE x PRIX_SOUS_TRAITANT of the same rows
//   QUANTITE_SITUATION  sum of the statement lines' QTE, every statement
//   REALISER            sum of the measured work (OUVRIER_MITRAGE) QTE
//   Taux                QUANTITE_SITUATION x 100 / QUANTITE, computed here

#include "data/RowSet.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace dalu::projet {

// The billed rate in percent; empty values count as 0, and a division that
// fails (no quantity) gives 0.
double taux(const QVariant& situation, const QVariant& quantite);

// The query texts, for the benchmark's bare fetch.
QString entreprisesSql();
QString projetsSql();
QString contratsSql(); // parameter: NUM_PROJET
QString blocsSql();    // NUM_PROJET, NUM_CONTRAT
QString travauxSql();  // NUM_PROJET, NUM_CONTRAT, BLOC

// The lists, with Taux added. Throw DbError.
RowSet entreprises(const QSqlDatabase& db);
RowSet projets(const QSqlDatabase& db);
RowSet contrats(const QSqlDatabase& db, const QVariant& numProjet);
RowSet blocs(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat);
RowSet travaux(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
               const QVariant& bloc);

// The editors' lists: companies with NUM_NOM ("3 SONATRACH"), the block types
// already used, the works catalog.
RowSet entrepriseChoices(const QSqlDatabase& db);
QStringList blockTypes(const QSqlDatabase& db);
RowSet worksCatalog(const QSqlDatabase& db);

// Checks made when a deletion or a modification is asked, read afresh from the
// database. Throw DbError.
bool entrepriseUsed(const QSqlDatabase& db, const QVariant& numEntreprise);
bool projetHasContrats(const QSqlDatabase& db, const QVariant& numProjet);
// Any row whose foreign key names the project (usage::isUsed), its
// contracts left to projetHasContrats.
bool projetUsed(const QSqlDatabase& db, const QVariant& numProjet);
bool contratHasBlocs(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat);
bool contratHasSituations(const QSqlDatabase& db, const QVariant& numProjet,
                          const QVariant& numContrat);
bool contratHasPaiements(const QSqlDatabase& db, const QVariant& numProjet,
                         const QVariant& numContrat);
bool blocHasTravaux(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
                    const QVariant& bloc);

// What has been done on one block works row.
struct WorksUse {
    bool measured = false;   // measured work refers to its NUM_P_C_B_T
    double realiser = 0;     // sum of that measured work's QTE
    double situation = 0;    // sum of its statement lines' QTE
};
WorksUse worksUse(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
                  const QVariant& bloc, const QVariant& travaux);

} // namespace dalu::projet
