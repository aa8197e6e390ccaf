#pragma once
// A query's rows, fetched whole and kept in memory. A screen never keeps a
// QSqlQuery alive as its data: an open SELECT holds its transaction's snapshot.

#include <QHash>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

namespace dalu {

class RowSet {
public:
    RowSet() = default;
    // Rows made on the workstation (the files of a folder): the columns, then
    // appendRow() for each row.
    explicit RowSet(const QStringList& columns);
    void appendRow(const QVariantList& values); // one value per column, in order

    // Runs `sql` with `params` bound in order and reads every row.
    // Throws DbError with the client library's text.
    static RowSet fetch(const QSqlDatabase& db, const QString& sql, const QVariantList& params = {});
    // Rows made on the workstation (a folder's files, say), one list per row.
    static RowSet fromValues(const QStringList& columns, const QList<QVariantList>& rows);

    int rowCount() const { return ncols_ ? int(cells_.size() / size_t(ncols_)) : 0; }
    int columnCount() const { return ncols_; }
    bool isEmpty() const { return rowCount() == 0; }
    const QStringList& columns() const { return columns_; }
    int column(const QString& name) const { return index_.value(name, -1); }

    const QVariant& value(int row, int col) const { return cells_[size_t(row) * size_t(ncols_) + size_t(col)]; }
    QVariant value(int row, const QString& name) const;
    void setValue(int row, int col, const QVariant& v) { cells_[size_t(row) * size_t(ncols_) + size_t(col)] = v; }

    // Adds a column computed on the workstation for every row, in row order.
    void addColumn(const QString& name, const std::function<QVariant(const RowSet&, int row)>& compute);

    // The first row whose `cols` equal `values` (key lookup), or -1.
    int findRow(const QStringList& cols, const QVariantList& values) const;
    QVariantList rowValues(int row, const QStringList& cols) const;

    // A hash of the column names and every value: two reads of unchanged
    // rows give the same one.
    quint64 fingerprint() const;

private:
    QStringList columns_;
    QHash<QString, int> index_;
    std::vector<QVariant> cells_;
    int ncols_ = 0;
};

// Single value of a one-row query (a count, a maximum). Throws DbError.
QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& params = {});
// Runs a statement that returns nothing, in its own transaction. Throws DbError.
void exec(const QSqlDatabase& db, const QString& sql, const QVariantList& params = {});

} // namespace dalu
