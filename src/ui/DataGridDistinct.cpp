// The distinct displayed values of a column, as its filter pop-up lists them.
#include "ui/DataGridKeys.h"
#include "ui/DataGridModel.h"

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <utility>

namespace dalu {

using namespace gridkeys;

QString& DistinctValues::slot(int i) const {
    const size_t b = size_t(i) / kBlock;
    if (blocks_.size() <= b) blocks_.resize(b + 1);
    if (!blocks_[b]) blocks_[b] = std::make_unique<QString[]>(kBlock);
    return blocks_[b][size_t(i) % kBlock];
}

void DistinctValues::appendText(QString text) {
    numbers_.push_back(std::nan(""));
    slot(size() - 1) = std::move(text);
}

void DistinctValues::appendNumber(double value) {
    numbers_.push_back(value);
}

const QString& DistinctValues::text(int i) const {
    double& n = numbers_[size_t(i)];
    if (!std::isnan(n)) {
        QVariant v(n);
        if (kind_ == ValueKind::Date) {
            v = QDate::fromJulianDay(qint64(n));
        } else if (kind_ == ValueKind::DateTime) { // the day and time shown, see numericKey
            const double day = std::floor(n / kMsPerDay);
            v = QDateTime(QDate::fromJulianDay(qint64(day)),
                          QTime::fromMSecsSinceStartOfDay(int(n - day * kMsPerDay)), Qt::UTC);
        }
        slot(i) = Formats::display(v, kind_);
        n = std::nan("");
    }
    return slot(i);
}

namespace {
// A value whose text follows from its key alone (DistinctValues::text): its
// text can wait.
bool textFromKey(const QVariant& v, ValueKind kind) {
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return Formats::isNumeric(kind);
    case QMetaType::QDate:
        return (kind == ValueKind::Date || kind == ValueKind::DateTime) &&
               static_cast<const QDate*>(v.constData())->isValid();
    case QMetaType::QDateTime:
        return (kind == ValueKind::Date || kind == ValueKind::DateTime) &&
               static_cast<const QDateTime*>(v.constData())->isValid();
    default:
        return false;
    }
}

// Two keys whose values both have their text from their key show one text.
bool sameKeyText(double a, double b, ValueKind kind) {
    switch (kind) {
    case ValueKind::Date:
        return a == b;
    case ValueKind::DateTime: // to the minute
        return std::floor(a / 60000) == std::floor(b / 60000);
    default:
        return Formats::sameText(a, b, kind);
    }
}
} // namespace

DistinctValues DataGridModel::distinctValues(int column) const {
    const GridColumnState& c = cols_[size_t(column)];
    const int n = rows_.rowCount();
    DistinctValues out(c.decl.kind);
    if (sortsAsNumber(c.decl.kind) && c.source >= 0) {
        // Numbers and dates in their order: the rows sorted by value (an
        // amount column of 300 000 rows has nearly as many values; sorting the
        // texts by looking each one's value up again took seconds).
        std::vector<KeyedRow> sorted(static_cast<size_t>(n));
        std::vector<char> plainRow(static_cast<size_t>(n)); // its text follows from its key
        for (int r = 0; r < n; ++r) {
            const QVariant& v = rows_.value(r, c.source);
            sorted[size_t(r)] = {orderedBits(numericKey(v, c.decl.kind)), r};
            plainRow[size_t(r)] = textFromKey(v, c.decl.kind);
        }
        radixSort(sorted);
        // Nulls and texts share one key (they sort first): each is looked at
        // and remembered. Numbers in order give equal texts side by side, so
        // only a text met among those needs looking up; and a number or date
        // is told from the one before it without writing its text.
        QSet<QString> seen;
        bool plainBefore = false; // the value before has its text from its key...
        bool lazy = false;        // ...and texts may wait
        double before = 0;        // the key before
        for (size_t i = 0; i < sorted.size(); ++i) {
            const int row = sorted[i].row;
            const double key = keyOf(sorted[i].bits);
            const bool number = std::isfinite(key);
            if (i > 0 && number && key == before) continue;
            const double previous = std::exchange(before, key);
            const bool plain = number && plainRow[size_t(row)];
            if (number && !lazy && seen.size() <= 1 && (seen.isEmpty() || seen.contains(QString())))
                lazy = true; // no text among the values a number could equal
            if (lazy && plain) {
                const bool same =
                    plainBefore ? sameKeyText(previous, key, c.decl.kind)
                                : !out.isEmpty() &&
                                      out.text(out.size() - 1) ==
                                          Formats::display(rows_.value(row, c.source), c.decl.kind);
                plainBefore = true;
                if (!same) out.appendNumber(key);
                continue;
            }
            plainBefore = false;
            QString t = Formats::display(rows_.value(row, c.source), c.decl.kind);
            if (!out.isEmpty() && out.text(out.size() - 1) == t) continue;
            if (!number) {
                if (seen.contains(t)) continue;
                seen.insert(t);
            } else if (!lazy && seen.contains(t)) {
                continue;
            }
            out.appendText(std::move(t));
        }
        return out;
    }
    QSet<QString> first;
    for (int r = 0; r < n; ++r)
        first.insert(displayText(r, column));
    QStringList texts(first.begin(), first.end());
    const QCollator coll = textCollator();
    std::sort(texts.begin(), texts.end(), coll);
    for (QString& t : texts)
        out.appendText(std::move(t));
    return out;
}

} // namespace dalu
