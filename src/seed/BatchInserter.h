#pragma once
// Bulk writing through QIBASE. One prepared EXECUTE BLOCK carries many rows
// as parameters (one INSERT per row inside the block), so a round trip and a
// statement execution serve a whole batch; the statement is prepared once
// and re-executed for every full batch.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <vector>

namespace dalu::seed {

class BatchInserter {
public:
    // `columns` of `table` (types come from the schema descriptors).
    BatchInserter(const QSqlDatabase& db, const QString& table, const QStringList& columns,
                  int batchRows);
    ~BatchInserter();
    BatchInserter(const BatchInserter&) = delete;
    BatchInserter& operator=(const BatchInserter&) = delete;

    // Rows of `parent` are written before the rows of this table added after
    // them (a foreign key): this table's rows wait until their parents are out.
    void dependsOn(BatchInserter* parent);

    // One row, values in column order; an invalid QVariant is NULL.
    void add(std::initializer_list<QVariant> values);
    // Writes every buffered row (and then the rows of the dependent tables).
    void flush() { write(true); }

    // A prepared statement keeps the transaction it first ran in: call after
    // each commit so the next batch is prepared in the new one.
    void releaseStatement() { full_.reset(); }

    const QString& table() const { return table_; }
    long long rows() const { return written_ + buffered_; }

private:
    // Writes the full batches, or every row when `all`.
    void write(bool all);
    void execute(QSqlQuery& q, int firstRow, int rows);

    QSqlDatabase db_;
    QString table_;
    QStringList columns_;
    QStringList types_;
    int batchRows_;
    std::unique_ptr<QSqlQuery> full_;
    std::vector<QVariant> buffer_;
    int buffered_ = 0;
    long long written_ = 0;
    bool hasParent_ = false;
    std::vector<BatchInserter*> children_;
};

} // namespace dalu::seed
