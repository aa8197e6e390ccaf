/*
 * Runs SQL through Qt and turns the result into a table held in memory, its cells in one flat
 * vector, row after row, with an index from column name to position. fetch(), scalar() and exec()
 * all go through run(), which turns a failed prepare or execute into DbError. Rows can also be
 * made from plain values, and addColumn() widens them afterwards. The cells, ncols_ and index_
 * have to change together, since a cell's place is row * ncols_ + col.
 */
#include "data/RowSet.h"

#include <QDateTime>
#include <cstring>

#include "data/DbError.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace dalu {

namespace {
// Values are bound by position once prepare() has succeeded, so params must follow the order of
// the placeholders in sql. Forward-only is set before the statement runs, as Qt requires, and lets
// the driver avoid caching rows that are read once.
QSqlQuery run(const QSqlDatabase& db, const QString& sql, const QVariantList& params) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw DbError(q.lastError());
    for (const QVariant& p : params) q.addBindValue(p);
    if (!q.exec()) throw DbError(q.lastError());
    return q;
}
} // namespace

RowSet RowSet::fetch(const QSqlDatabase& db, const QString& sql, const QVariantList& params) {
    RowSet rs;
    QSqlQuery q = run(db, sql, params);
    // The names come from the statement and not from a row, so a result without rows still knows
    // its columns.
    const QSqlRecord rec = q.record();
    rs.ncols_ = rec.count();
    for (int i = 0; i < rs.ncols_; ++i) {
        rs.columns_ << rec.fieldName(i);
        rs.index_.insert(rec.fieldName(i), i);
    }
    // The same text in many rows (a supplier, a project, a mode of payment)
    // is kept once and shared by its cells; a column stops being pooled once
    // it shows itself mostly distinct (remarks, names of their own).
    constexpr int kPoolLimit = 4096;
    std::vector<QHash<QString, QVariant>> pools(static_cast<size_t>(rs.ncols_));
    std::vector<bool> pooling(static_cast<size_t>(rs.ncols_), true);
    while (q.next()) {
        for (int i = 0; i < rs.ncols_; ++i) {
            QVariant v = q.value(i);
            if (pooling[size_t(i)] && v.typeId() == QMetaType::QString) {
                QHash<QString, QVariant>& pool = pools[size_t(i)];
                const QString text = v.toString();
                const auto found = pool.constFind(text);
                if (found != pool.constEnd()) {
                    rs.cells_.push_back(*found);
                    continue;
                }
                // The first 4096 distinct texts of a column are pooled. The 4097th ends pooling
                // for that column and frees its table, while cells already filled go on sharing
                // their text.
                if (pool.size() < kPoolLimit) {
                    pool.insert(text, v);
                } else {
                    pooling[size_t(i)] = false;
                    pool = {};
                }
            }
            rs.cells_.push_back(std::move(v));
        }
    }
    return rs;
}

RowSet::RowSet(const QStringList& columns) : columns_(columns), ncols_(int(columns.size())) {
    for (int i = 0; i < ncols_; ++i) index_.insert(columns[i], i);
}

// A list shorter than the columns leaves the remaining cells null and surplus values are ignored,
// so the cell count stays a multiple of ncols_, on which rowCount() relies.
void RowSet::appendRow(const QVariantList& values) {
    for (int i = 0; i < ncols_; ++i) cells_.push_back(values.value(i));
}

RowSet RowSet::fromValues(const QStringList& columns, const QList<QVariantList>& rows) {
    RowSet rs;
    rs.columns_ = columns;
    rs.ncols_ = int(columns.size());
    for (int i = 0; i < rs.ncols_; ++i) rs.index_.insert(columns[i], i);
    for (const QVariantList& row : rows)
        for (int i = 0; i < rs.ncols_; ++i) rs.cells_.push_back(row.value(i));
    return rs;
}

QVariant RowSet::value(int row, const QString& name) const {
    const int c = column(name);
    return c < 0 ? QVariant() : value(row, c);
}

// Cells are stored by row, so widening shifts nearly all of them: with 3 columns, row 1 column 0
// sits at index 3 before and at index 4 after. A name already in use then points to the new
// column.
void RowSet::addColumn(const QString& name,
                       const std::function<QVariant(const RowSet&, int row)>& compute) {
    const int rows = rowCount();
    const int old = ncols_;
    std::vector<QVariant> cells;
    cells.reserve(size_t(rows) * size_t(old + 1));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < old; ++c) cells.push_back(std::move(cells_[size_t(r) * size_t(old) + size_t(c)]));
        cells.emplace_back();
    }
    cells_ = std::move(cells);
    columns_ << name;
    index_.insert(name, old);
    // Has to come before the computing loop, because value() and setValue() multiply by ncols_. A
    // compute that looks at earlier rows finds their new cells filled, which allows a running
    // total.
    ncols_ = old + 1;
    // Computed after the move so a column may read the ones before it.
    for (int r = 0; r < rows; ++r) setValue(r, old, compute(*this, r));
}

int RowSet::findRow(const QStringList& cols, const QVariantList& values) const {
    QList<int> idx;
    for (const QString& c : cols) idx << column(c);
    // An unknown name would otherwise index cells with -1. Such a name, or a count of values that
    // differs from the columns, is reported as no match.
    if (idx.contains(-1) || idx.size() != values.size()) return -1;
    for (int r = 0; r < rowCount(); ++r) {
        bool same = true;
        for (int i = 0; i < idx.size() && same; ++i) same = value(r, idx[i]) == values[i];
        if (same) return r;
    }
    return -1;
}

QVariantList RowSet::rowValues(int row, const QStringList& cols) const {
    QVariantList out;
    for (const QString& c : cols) out << value(row, c);
    return out;
}

QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& params) {
    QSqlQuery q = run(db, sql, params);
    return q.next() ? q.value(0) : QVariant();
}

void exec(const QSqlDatabase& db, const QString& sql, const QVariantList& params) {
    run(db, sql, params);
}

} // namespace dalu

namespace dalu {

quint64 RowSet::fingerprint() const {
    // FNV-1a over the columns, then each value's type and contents.
    quint64 h = 1469598103934665603ull;
    const auto mix = [&h](quint64 v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    for (const QString& c : columns_)
        mix(qHash(c));
    mix(quint64(cells_.size()));
    for (const QVariant& v : cells_) {
        if (v.isNull()) {
            // One marker replaces both type and contents, so nulls of different types hash alike.
            mix(0x6e756c6cu);
            continue;
        }
        const int type = v.typeId();
        mix(quint64(type));
        switch (type) {
        case QMetaType::QString:
            mix(qHash(v.toString()));
            break;
        case QMetaType::Double: {
            const double d = v.toDouble();
            quint64 bits = 0;
            static_assert(sizeof bits == sizeof d);
            // The exact bits are hashed and not a rounded text, so even the smallest change of a
            // double alters what is mixed in.
            std::memcpy(&bits, &d, sizeof d);
            mix(bits);
            break;
        }
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
            mix(quint64(v.toLongLong()));
            break;
        case QMetaType::QDate:
            mix(quint64(v.toDate().toJulianDay()));
            break;
        case QMetaType::QDateTime:
            mix(quint64(v.toDateTime().toMSecsSinceEpoch()));
            break;
        case QMetaType::QTime:
            mix(quint64(v.toTime().msecsSinceStartOfDay()));
            break;
        case QMetaType::QByteArray:
            mix(qHash(v.toByteArray()));
            break;
        default:
            mix(qHash(v.toString()));
            break;
        }
    }
    return h;
}

} // namespace dalu
