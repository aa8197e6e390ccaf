#pragma once
// The printout of the journal screen, "Journal des modifications": the
// period, then the rows the grid shows, in its order (date, time, user, post,
// table, operation, key); the closing line counts them.

#include "data/Period.h"
#include "reports/ListReport.h"

class QWidget;

namespace dalu {
class Data1;
class DataGrid;
} // namespace dalu

namespace dalu::report {

// The definition over `rows` (the journal list's columns with HEURE).
Report journalReport(const Identity& identity, const DataSource& rows, const Period& period);

} // namespace dalu::report

namespace dalu {

// The print button: the preview of the rows `grid` shows over `period`.
bool printJournal(Data1& data, const DataGrid& grid, const Period& period, QWidget* parent = nullptr);

} // namespace dalu
