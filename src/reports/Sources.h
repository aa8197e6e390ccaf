#pragma once
// Data sources over what the screens already hold: a query's RowSet, and the
// rows a grid shows (gridSheet() of the grid export gives them as a table).

#include "data/RowSet.h"
#include "maintenance/SpreadsheetFile.h"
#include "reports/Report.h"

namespace dalu::report {

// Every row of `rows` (which must outlive the report).
class RowSetSource : public DataSource {
public:
    explicit RowSetSource(const RowSet& rows) : rows_(rows) {}
    QStringList columns() const override { return rows_.columns(); }
    int rowCount() const override { return rows_.rowCount(); }
    QVariant value(int row, int column) const override { return rows_.value(row, column); }

private:
    const RowSet& rows_;
};

// The rows of a sheet table, its columns named by their captions or, when
// given, by `names` in the same order (the fields the definition uses).
class SheetSource : public DataSource {
public:
    explicit SheetSource(SheetTable table, QStringList names = {})
        : table_(std::move(table)), names_(std::move(names)) {
        if (names_.isEmpty())
            for (const SheetColumn& c : table_.columns)
                names_ << c.caption;
    }
    QStringList columns() const override { return names_; }
    int rowCount() const override { return int(table_.rowCount); }
    QVariant value(int row, int column) const override { return table_.value(row, column); }

private:
    SheetTable table_;
    QStringList names_;
};

} // namespace dalu::report
