#pragma once
// The recap printed as the grid shows it: the shown bands and columns, the
// band captions over the column captions, the rows that pass the grid's
// filters in its order, and the totals of every amount.

#include "reports/ListReport.h"

namespace dalu {
class Data1;
class DataGrid;
} // namespace dalu

namespace dalu::report {

// One printed column: its band, caption, field and whether it is an amount.
struct RecapColumn {
    QString band, caption, field;
    bool amount = true;
};

Report recapReport(const Identity& identity, const DataSource& rows, const QList<RecapColumn>& columns);

} // namespace dalu::report

namespace dalu {

// The shown columns of `grid`, in the order shown.
QList<report::RecapColumn> recapColumns(const DataGrid& grid);
bool printRecap(Data1& data, const DataGrid& grid, QWidget* parent = nullptr);

} // namespace dalu
