// The grid's order: the keys rows sort by, the sorted rows and the groups.
#include "ui/DataGridKeys.h"
#include "ui/DataGridModel.h"

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

namespace dalu {

namespace gridkeys {

bool searchable(ValueKind k) {
    return k != ValueKind::Check && k != ValueKind::Masked;
}

bool isTicked(const QVariant& v) {
    if (v.isNull()) return false;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d != 0 : v.toBool();
}

// The value a number, date or tick column sorts by. A date is its day; a date
// and time the milliseconds of the day and time it shows (read as written, as
// its text reads, without the time zone arithmetic of an instant).
double numericKey(const QVariant& v, ValueKind kind) {
    if (v.isNull()) return -HUGE_VAL;
    switch (kind) {
    case ValueKind::Date:
        if (v.typeId() == QMetaType::QDateTime)
            return double(static_cast<const QDateTime*>(v.constData())->date().toJulianDay());
        return double(v.toDate().toJulianDay());
    case ValueKind::DateTime: {
        if (v.typeId() == QMetaType::QDate)
            return double(static_cast<const QDate*>(v.constData())->toJulianDay()) * kMsPerDay;
        const QDateTime dt = v.toDateTime();
        return double(dt.date().toJulianDay()) * kMsPerDay + dt.time().msecsSinceStartOfDay();
    }
    default: {
        switch (v.typeId()) { // the usual ones without the general conversion
        case QMetaType::Double:
            return *static_cast<const double*>(v.constData());
        case QMetaType::Int:
            return *static_cast<const int*>(v.constData());
        case QMetaType::LongLong:
            return double(*static_cast<const qlonglong*>(v.constData()));
        default:
            break;
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? d : -HUGE_VAL;
    }
    }
}

uint64_t orderedBits(double key) {
    const uint64_t u = std::bit_cast<uint64_t>(key == 0 ? 0.0 : key);
    return (u >> 63) ? ~u : (u | (uint64_t(1) << 63));
}

double keyOf(uint64_t bits) {
    return std::bit_cast<double>((bits >> 63) ? (bits & ~(uint64_t(1) << 63)) : ~bits);
}

// Sorts by the bits, rows of equal bits in their order: a radix sort,
// several times faster than a comparison sort over the 300 000 rows of a
// long list.
void radixSort(std::vector<KeyedRow>& items) {
    const size_t n = items.size();
    if (n < 2) return;
    std::vector<KeyedRow> next(n);
    constexpr int kDigit = 11;
    constexpr uint64_t kMask = (uint64_t(1) << kDigit) - 1;
    std::vector<size_t> count(size_t(kMask) + 2);
    for (int shift = 0; shift < 64; shift += kDigit) {
        std::fill(count.begin(), count.end(), 0);
        for (const KeyedRow& it : items)
            ++count[((it.bits >> shift) & kMask) + 1];
        if (count[((items[0].bits >> shift) & kMask) + 1] == n) continue; // one digit for all
        for (size_t d = 1; d < count.size(); ++d)
            count[d] += count[d - 1];
        for (const KeyedRow& it : items)
            next[count[(it.bits >> shift) & kMask]++] = it;
        items.swap(next);
    }
}

// Row numbers 0..n-1 in the order of their keys, rows of equal keys in their
// own order.
std::vector<int> orderByKey(const std::vector<double>& key, bool descending) {
    std::vector<KeyedRow> items(key.size());
    for (size_t i = 0; i < key.size(); ++i) {
        const uint64_t u = orderedBits(key[i]);
        items[i] = {descending ? ~u : u, int(i)};
    }
    radixSort(items);
    std::vector<int> order(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        order[i] = items[i].row;
    return order;
}

bool sortsAsNumber(ValueKind k) {
    return Formats::isNumeric(k) || k == ValueKind::Check || k == ValueKind::Date ||
           k == ValueKind::DateTime;
}

QCollator textCollator() {
    QCollator c(QLocale(QLocale::French, QLocale::France));
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(true);
    return c;
}

} // namespace gridkeys

using namespace gridkeys;

void DataGridModel::setGroupColumn(int column) {
    beginResetModel();
    groupColumn_ = column;
    refilter(false);
    endResetModel();
}

void DataGridModel::rebuildBase() {
    const int n = rows_.rowCount();
    base_.resize(size_t(n));
    std::iota(base_.begin(), base_.end(), 0);
    if (sortColumn_ < 0 || cols_[size_t(sortColumn_)].source < 0) return;
    const GridColumnState& c = cols_[size_t(sortColumn_)];
    const bool desc = sortOrder_ == Qt::DescendingOrder;
    if (sortsAsNumber(c.decl.kind)) {
        std::vector<double> key(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r)
            key[size_t(r)] = numericKey(rows_.value(r, c.source), c.decl.kind);
        base_ = orderByKey(key, desc);
    } else {
        const QCollator coll = textCollator();
        std::vector<QCollatorSortKey> key;
        key.reserve(size_t(n));
        for (int r = 0; r < n; ++r)
            key.push_back(coll.sortKey(displayText(r, sortColumn_)));
        std::stable_sort(base_.begin(), base_.end(), [&](int a, int b) {
            return desc ? key[size_t(b)].compare(key[size_t(a)]) < 0
                        : key[size_t(a)].compare(key[size_t(b)]) < 0;
        });
    }
}

// The rows shown, gathered by the value of the group column (groups in that
// column's order, rows in their own), a heading before each group.
void DataGridModel::regroup() {
    view_.clear();
    groupCaptions_.clear();
    const GridColumnState& g = cols_[size_t(groupColumn_)];
    const QString caption = g.decl.caption.isEmpty() ? QString() : g.decl.caption + QStringLiteral(" : ");
    if (g.source >= 0) {
        if (sortsAsNumber(g.decl.kind)) {
            std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
                return numericKey(rows_.value(a, g.source), g.decl.kind) <
                       numericKey(rows_.value(b, g.source), g.decl.kind);
            });
        } else {
            const QCollator coll = textCollator();
            std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
                return coll.compare(displayText(a, groupColumn_), displayText(b, groupColumn_)) < 0;
            });
        }
    }
    QString last;
    for (int r : std::as_const(order_)) {
        const QString value = displayText(r, groupColumn_);
        if (view_.empty() || value != last) {
            groupCaptions_ << caption + value;
            view_.push_back(-int(groupCaptions_.size()));
            last = value;
        }
        viewOf_[size_t(r)] = int(view_.size());
        view_.push_back(r);
    }
}

void DataGridModel::setSort(int column, Qt::SortOrder order) {
    beginResetModel();
    sortColumn_ = column;
    sortOrder_ = order;
    rebuildBase();
    refilter(false);
    endResetModel();
}

} // namespace dalu
