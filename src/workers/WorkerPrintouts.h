#pragma once
// The six printouts of the worker work screen, each over the rows its grid
// shows (find text and column filters applied, in the grid's order), in the
// shared list layout (A4 landscape, 5 mm margins, the company block, the
// title bold and underlined, "Imprimé le", one header row, one line per row
// growing to its longest text, the totals, "Page N/M"):
//
//   R_OUVRIER_MITRAGE    "ETAT OUVRIER A LA TACHE"   measured work
//   R_OUVRIER_JOURNEE    "ETAT OUVRIER JOURNALIER"   day work
//   R_OUVRIER_VERSEMENT  "ETAT OUVRIER VERSEMENT"    payments
//   R_CREANCE            "CREANCE"                   balances per worker and project
//   R_SITUATION_OUVRIER  "SITUATION"                 one worker's running statement
//   R_CREANCE_DATE       "CREANCE PAR DATE"          balances over a period
//
// The definitions read nothing: the rows (which must outlive the report)
// and the identity come from the screen. `subtitle` says whose or which
// period (empty: no line).

#include "reports/ListReport.h"
#include "reports/Report.h"

namespace dalu::report {

Report mitrageReport(const Identity& id, const DataSource& rows, const QString& subtitle = {});
Report journeeReport(const Identity& id, const DataSource& rows, const QString& subtitle = {});
Report versementsReport(const Identity& id, const DataSource& rows, const QString& subtitle = {});
Report creancesReport(const Identity& id, const DataSource& rows);
Report workerStatementReport(const Identity& id, const DataSource& rows,
                             const QString& subtitle = {});
Report creancesDateReport(const Identity& id, const DataSource& rows, const QString& subtitle = {});

} // namespace dalu::report
