#pragma once
// The printout of the cash-movement screen, "ETAT ENCAISEMENT DECAISEMENT":
// the rows the grid shows, in its order, with their amounts signed as the
// screen shows them (money in positive, out negative); the closing line
// holds their sum, the screen's footer, and under it what came in and what
// went out.

#include "reports/ListReport.h"

class QWidget;

namespace dalu {
class Data1;
class DataGrid;
} // namespace dalu

namespace dalu::report {

// The definition over `rows` (the movements' columns with Montant_ED).
Report mouvementsReport(const Identity& identity, const DataSource& rows);

} // namespace dalu::report

namespace dalu {

// The print button: the preview of the rows `grid` shows.
bool printMouvements(Data1& data, const DataGrid& grid, QWidget* parent = nullptr);

} // namespace dalu
