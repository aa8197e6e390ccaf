#pragma once
// A contract's price schedule (bill of quantities and unit prices) read from a
// spreadsheet into its blocks and block works.
//
// The sheet has a header row with the columns "Bloc", "Travaux" (or
// "Désignation"), "Unité", "Quantité" and "Prix unitaire", and optionally
// "Prix main d'oeuvre", "Type" (the block's) and "Observation", in any order,
// names matched without regard to case and accents. A row with a block name
// and nothing else is a heading: the rows under it with an empty block cell
// belong to it.
//
// A works label is looked up in the catalog (case and accents aside) and
// takes the catalog's spelling. A label the catalog lacks is added to it,
// with the sheet's unit, when the user holds the catalog's right; otherwise
// the row is refused. A unit must be one the catalog uses or a usual one
// (M², M³, ML, U, KG, T, ...) and, for a catalog item that has a unit, that
// unit.
//
// planSchedule() reads and writes nothing; importSchedule() writes the whole
// plan in one transaction or nothing.

#include "maintenance/SheetImport.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace dalu::projet {

struct ScheduleLine {
    int row = 0;
    QString bloc;
    QString type; // the block's, used when the block is new
    QString travaux;
    QString unite;
    double qte = 0;
    double prix = 0;   // PRIX_SOUS_TRAITANT
    double prixMo = 0; // PRIX_MAIN_D_OEUVRE
    QString observation;
    bool newBloc = false;
    bool newTravaux = false; // added to the catalog
};

struct SchedulePlan {
    QString problem; // the sheet cannot be imported at all (no header row)
    QList<ScheduleLine> lines;
    QList<sheetimport::Refusal> refused;
    QStringList newBlocs;
    QStringList newTravaux;
    bool isEmpty() const { return lines.isEmpty(); }
};

// The units every catalog knows besides its own ones.
const QStringList& usualUnits();
// A unit as stored: upper case, "M2" -> "M²", "M3" -> "M³".
QString normalUnit(const QString& unit);

// What importing `sheet` into contract (`numProjet`, `numContrat`) would
// create, and the rows it would refuse. `mayAddWorks`: the user may add to
// the works catalog. Throws DbError.
SchedulePlan planSchedule(const QSqlDatabase& db, const xlsx::Sheet& sheet,
                          const QVariant& numProjet, const QVariant& numContrat, bool mayAddWorks);

// Writes `plan` in one transaction, stamped with `user`: the new catalog
// items, the new blocks, the block works. False with the French sentence
// in `error` when anything is refused (nothing is then written): another
// workstation added one of these blocks or works meanwhile, or deleted the
// contract.
bool importSchedule(const QSqlDatabase& db, const QString& user, const SchedulePlan& plan,
                    const QVariant& numProjet, const QVariant& numContrat, QString* error);

} // namespace dalu::projet
