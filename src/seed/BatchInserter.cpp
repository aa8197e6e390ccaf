/*
 * Collects rows as one flat run of values and sends them in EXECUTE BLOCK statements of batchRows_
 * rows. add() appends and, in a table without a parent, calls write() once a batch is full, which
 * sends the full batches and drops them from the buffer. Once that buffer is empty, write() passes
 * on to the dependent tables, whose own add() only collects. flush() takes the same path but also
 * sends the shorter remainder, parent first.
 */
#include "seed/BatchInserter.h"

#include "data/DbError.h"
#include "data/Schema.h"

#include <QSqlError>

namespace dalu::seed {

namespace {
QString sqlType(const ColumnDef& c) {
    switch (c.type) {
    case ColType::Integer:
        return QStringLiteral("INTEGER");
    case ColType::Double:
        return QStringLiteral("DOUBLE PRECISION");
    case ColType::Varchar:
        return QStringLiteral("VARCHAR(%1)").arg(c.size);
    case ColType::Date:
        return QStringLiteral("DATE");
    case ColType::Timestamp:
        return QStringLiteral("TIMESTAMP");
    case ColType::Blob:
        // Falls out to the throw, so the constructor refuses a blob column before a row is taken.
        break;
    }
    throw DbError(QStringLiteral("column %1: blobs are not written in batches").arg(c.name));
}

// The block for `rows` rows. Parameters are referenced as :"R0C1": Qt reads
// an unquoted :name as a named placeholder and would rewrite it.
QString blockSql(const QString& table, const QStringList& columns, const QStringList& types,
                 int rows) {
    // For two rows of two columns decl names R0C0, R0C1, R1C0, R1C1, each with its type and a ?.
    // execute() binds by position in that same order, so the loops must stay row by row.
    QString decl, body;
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (")
                               .arg(table, columns.join(QStringLiteral(", ")));
    for (int r = 0; r < rows; ++r) {
        body += insert;
        for (int c = 0; c < columns.size(); ++c) {
            const QString name = QStringLiteral("R%1C%2").arg(r).arg(c);
            if (!decl.isEmpty()) decl += QStringLiteral(", ");
            decl += name + QLatin1Char(' ') + types[c] + QStringLiteral(" = ?");
            body += (c ? QStringLiteral(", :\"") : QStringLiteral(":\"")) + name + QLatin1Char('"');
        }
        body += QStringLiteral(");\n");
    }
    return QStringLiteral("EXECUTE BLOCK (") + decl + QStringLiteral(")\nAS BEGIN\n") + body +
           QStringLiteral("END");
}
} // namespace

BatchInserter::BatchInserter(const QSqlDatabase& db, const QString& table,
                             const QStringList& columns, int batchRows)
    : db_(db), table_(table), columns_(columns), batchRows_(std::max(1, batchRows)) {
    const TableDef& def = schema::table(table);
    for (const QString& c : columns) {
        const ColumnDef* col = def.column(c);
        if (!col) throw DbError(QStringLiteral("%1 has no column %2").arg(table, c));
        types_ << sqlType(*col);
    }
    buffer_.reserve(size_t(batchRows_) * size_t(columns_.size()) * 2);
}

BatchInserter::~BatchInserter() = default;

// Keeps a plain pointer: this table must still exist whenever the parent writes.
void BatchInserter::dependsOn(BatchInserter* parent) {
    hasParent_ = true;
    parent->children_.push_back(this);
}

void BatchInserter::add(std::initializer_list<QVariant> values) {
    // Refused before anything is appended, as execute() finds a row by multiplying and needs whole
    // rows in the buffer.
    if (int(values.size()) != columns_.size())
        throw DbError(QStringLiteral("%1: %2 values for %3 columns")
                          .arg(table_)
                          .arg(values.size())
                          .arg(columns_.size()));
    buffer_.insert(buffer_.end(), values.begin(), values.end());
    // A dependent table writes when its parent has written.
    if (++buffered_ >= batchRows_ && !hasParent_) write(false);
}

void BatchInserter::execute(QSqlQuery& q, int firstRow, int rows) {
    const int n = rows * int(columns_.size());
    const size_t base = size_t(firstRow) * size_t(columns_.size());
    for (int i = 0; i < n; ++i)
        q.bindValue(i, buffer_[base + size_t(i)]);
    if (!q.exec())
        throw DbError(QStringLiteral("%1: %2").arg(table_, DbError::clientText(q.lastError())));
}

// With batchRows_ 100 and 250 rows waiting, two full batches go out; the other 50 follow as a tail
// when `all` is set, else they stay and the children wait. A failing statement throws before the
// buffer and the counts change.
void BatchInserter::write(bool all) {
    int at = 0;
    while (buffered_ - at >= batchRows_) {
        if (!full_) {
            full_ = std::make_unique<QSqlQuery>(db_);
            if (!full_->prepare(blockSql(table_, columns_, types_, batchRows_)))
                throw DbError(
                    QStringLiteral("%1: %2").arg(table_, DbError::clientText(full_->lastError())));
        }
        execute(*full_, at, batchRows_);
        at += batchRows_;
    }
    if (all && buffered_ > at) {
        // Prepared for its own row count, since full_ fits exactly batchRows_ rows.
        QSqlQuery tail(db_); // the last, shorter batch
        if (!tail.prepare(blockSql(table_, columns_, types_, buffered_ - at)))
            throw DbError(
                QStringLiteral("%1: %2").arg(table_, DbError::clientText(tail.lastError())));
        execute(tail, at, buffered_ - at);
        at = buffered_;
    }
    if (at > 0) {
        buffer_.erase(buffer_.begin(),
                      buffer_.begin() + std::ptrdiff_t(size_t(at) * size_t(columns_.size())));
        written_ += at;
        buffered_ -= at;
    }
    // Every row of this table is out: the dependent rows may follow.
    if (buffered_ == 0)
        for (BatchInserter* child : children_)
            child->write(all);
}

} // namespace dalu::seed
