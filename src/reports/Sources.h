#pragma once
// Data sources over what the screens already hold: a query's RowSet (all its
// rows, or the rows a grid shows), and a sheet table (gridSheet() of the grid
// export gives a grid's shown columns that way).

#include "data/RowSet.h"
#include "maintenance/SpreadsheetFile.h"
#include "reports/Report.h"

namespace dalu::report {

// The rows of a RowSet (which must outlive the report), every column
// available as a field, hidden in the grid or not. With `shown`, only those
// rows in that order: a grid's visibleRows(), so the printout lists what the
// grid shows after its filters and sort.
class RowSetSource : public DataSource {
public:
    explicit RowSetSource(const RowSet& rows) : rows_(rows) {}
    RowSetSource(const RowSet& rows, QList<int> shown) : rows_(rows), shown_(std::move(shown)), filtered_(true) {}
    QStringList columns() const override { return rows_.columns(); }
    int rowCount() const override { return filtered_ ? int(shown_.size()) : rows_.rowCount(); }
    QVariant value(int row, int column) const override {
        return rows_.value(filtered_ ? shown_[row] : row, column);
    }

private:
    const RowSet& rows_;
    QList<int> shown_;
    bool filtered_ = false;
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
