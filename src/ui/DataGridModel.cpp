#include "ui/DataGridModel.h"

#include <chrono>

#include <QBrush>
#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <thread>

namespace dalu {

namespace {

constexpr QChar kCellSeparator(0x0001); // never typed, so no match spans two cells

bool searchable(ValueKind k) {
    return k != ValueKind::Check && k != ValueKind::Masked;
}

bool isTicked(const QVariant& v) {
    if (v.isNull()) return false;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d != 0 : v.toBool();
}

constexpr double kMsPerDay = 86400000.0;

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

// A row with its key's bits, ordered as unsigned integers: negatives flipped
// whole, positives above them; -0 and 0 are one key.
struct KeyedRow {
    uint64_t bits;
    int row;
};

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

} // namespace

DataGridModel::DataGridModel(QObject* parent) : QAbstractTableModel(parent) {}

DataGridModel::~DataGridModel() {
    dropIncoming();
    abandonIndex();
}

// ---------------------------------------------------------------- columns

void DataGridModel::setColumns(std::vector<GridColumnState> cols,
                               std::vector<GridBandState> bands) {
    abandonIndex();
    beginResetModel();
    cols_ = std::move(cols);
    bands_ = std::move(bands);
    for (auto& c : cols_)
        c.source = rows_.column(c.decl.field);
    if (editable_ >= int(cols_.size())) editable_ = -1;
    if (sortColumn_ >= int(cols_.size())) sortColumn_ = -1;
    if (groupColumn_ >= int(cols_.size())) groupColumn_ = -1;
    startIndex();
    rebuildBase();
    rebuildMask();
    refilter(false);
    endResetModel();
}

bool DataGridModel::columnsShownChanged() {
    startIndex();
    if (needle_.isEmpty()) return false;
    beginResetModel();
    refilter(false);
    endResetModel();
    return true;
}

// ---------------------------------------------------------------- rows

void DataGridModel::setRows(RowSet rows) {
    dropIncoming(); // newer than rows still waiting for their index
    abandonIndex(); // it reads the rows being replaced
    beginResetModel();
    rows_ = std::move(rows);
    for (auto& c : cols_)
        c.source = rows_.column(c.decl.field);
    startIndex();
    rebuildBase();
    rebuildMask();
    refilter(false);
    endResetModel();
}

int DataGridModel::sourceRow(int viewRow) const {
    if (groupColumn_ >= 0)
        return viewRow >= 0 && viewRow < int(view_.size()) ? std::max(view_[size_t(viewRow)], -1)
                                                           : -1;
    return viewRow >= 0 && viewRow < order_.size() ? order_[viewRow] : -1;
}

bool DataGridModel::isGroupRow(int viewRow) const {
    return groupColumn_ >= 0 && viewRow >= 0 && viewRow < int(view_.size()) &&
           view_[size_t(viewRow)] < 0;
}

QString DataGridModel::groupCaption(int viewRow) const {
    return isGroupRow(viewRow) ? groupCaptions_.value(-1 - view_[size_t(viewRow)]) : QString();
}

QList<int> DataGridModel::groupRows() const {
    QList<int> out;
    for (int i = 0; i < int(view_.size()); ++i)
        if (view_[size_t(i)] < 0) out << i;
    return out;
}

void DataGridModel::setGroupColumn(int column) {
    beginResetModel();
    groupColumn_ = column;
    refilter(false);
    endResetModel();
}

int DataGridModel::viewRow(int sourceRow) const {
    return sourceRow >= 0 && sourceRow < int(viewOf_.size()) ? viewOf_[size_t(sourceRow)] : -1;
}

QString DataGridModel::displayText(int sourceRow, int column) const {
    // No row (-1: nothing current) or no such column: nothing to show.
    if (sourceRow < 0 || sourceRow >= rows_.rowCount() || column < 0 ||
        size_t(column) >= cols_.size())
        return QString();
    const GridColumnState& c = cols_[size_t(column)];
    if (c.source < 0) return QString();
    return Formats::display(rows_.value(sourceRow, c.source), c.decl.kind);
}

QString DataGridModel::editText(int sourceRow, int column) const {
    // No row (-1: nothing current) or no such column: nothing to show.
    if (sourceRow < 0 || sourceRow >= rows_.rowCount() || column < 0 ||
        size_t(column) >= cols_.size())
        return QString();
    const GridColumnState& c = cols_[size_t(column)];
    if (c.source < 0) return QString();
    const QVariant& v = rows_.value(sourceRow, c.source);
    switch (c.decl.kind) {
    case ValueKind::Money:
    case ValueKind::Percent:
        return Formats::display(v, ValueKind::Double); // no grouping, no sign
    default:
        return Formats::display(v, c.decl.kind);
    }
}

// ---------------------------------------------------------------- filtering

namespace {

// Folded displayed text of rows [from, to), one row after the other, with the
// start of each row in it.
struct IndexPart {
    QString text;
    std::vector<int> starts;
};

using Searched = std::vector<std::pair<int, ValueKind>>; // (RowSet column, kind)

void buildIndexPart(const RowSet& rows, const Searched& searched, int from, int to,
                    const std::atomic<bool>& cancel, IndexPart& out) {
    QString text;
    text.reserve(qsizetype(to - from) * qsizetype(searched.size()) * 10);
    out.starts.resize(size_t(to - from));
    for (int r = from; r < to; ++r) {
        if ((r & 1023) == 0 && cancel.load(std::memory_order_relaxed)) return;
        out.starts[size_t(r - from)] = int(text.size());
        for (const auto& [src, kind] : searched) {
            Formats::appendDisplay(text, rows.value(r, src), kind);
            text += kCellSeparator;
        }
    }
    // One pass over the whole text: case and accents aside, each character
    // one character, so the rows' starts stay.
    out.text = Formats::searchFolded(text);
}

// The folded text of every row, one after the other, and where each starts.
// Large sets are split over the processors; the rows are only read. Null
// when abandoned.
template <class Index>
std::shared_ptr<Index> buildIndex(const RowSet& rows, const Searched& searched,
                                  const std::atomic<bool>& cancel) {
    const int n = rows.rowCount();
    const int parts = n < 20000 ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<IndexPart> built(static_cast<size_t>(parts));
    std::vector<std::thread> workers;
    for (int p = 1; p < parts; ++p)
        workers.emplace_back(buildIndexPart, std::cref(rows), std::cref(searched),
                             int(qint64(n) * p / parts), int(qint64(n) * (p + 1) / parts),
                             std::cref(cancel), std::ref(built[size_t(p)]));
    buildIndexPart(rows, searched, 0, int(qint64(n) / parts), cancel, built[0]);
    for (std::thread& t : workers)
        t.join();
    if (cancel.load()) return nullptr;

    auto out = std::make_shared<Index>();
    qsizetype total = 0;
    for (const IndexPart& part : built)
        total += part.text.size();
    out->text.reserve(total);
    out->starts.assign(size_t(n) + 1, 0);
    int row = 0;
    for (const IndexPart& part : built) {
        const int offset = int(out->text.size());
        for (int s : part.starts)
            out->starts[size_t(row++)] = offset + s;
        out->text += part.text;
    }
    out->starts[size_t(n)] = int(out->text.size());
    return out;
}

} // namespace

void DataGridModel::setRowsWhenIndexed(RowSet rows) {
    dropIncoming();
    incoming_ = std::make_shared<RowSet>(std::move(rows));
    Searched searched;
    for (const GridColumnState& c : cols_) {
        const int src = incoming_->column(c.decl.field);
        if (c.shown && src >= 0 && searchable(c.decl.kind)) searched.emplace_back(src, c.decl.kind);
    }
    incomingSearched_ = searched;
    incomingCancel_ = std::make_shared<std::atomic<bool>>(false);
    incomingBuild_ = std::async(std::launch::async, [rows = incoming_, searched, cancel = incomingCancel_] {
        return buildIndex<BuiltIndex>(*rows, searched, *cancel);
    });
}

bool DataGridModel::incomingReady() const {
    return incoming_ && incomingBuild_.valid() &&
           incomingBuild_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void DataGridModel::takeIncoming() {
    if (!incoming_) return;
    std::shared_ptr<BuiltIndex> built = incomingBuild_.get();
    incomingBuild_ = {};
    abandonIndex();
    beginResetModel();
    rows_ = std::move(*incoming_);
    incoming_.reset();
    for (auto& c : cols_)
        c.source = rows_.column(c.decl.field);
    // Built for the columns searched when the rows arrived: kept only if
    // they are still the ones searched.
    Searched now;
    for (const GridColumnState& c : cols_)
        if (c.shown && c.source >= 0 && searchable(c.decl.kind)) now.emplace_back(c.source, c.decl.kind);
    if (built && now == incomingSearched_) {
        index_ = std::move(built->text);
        indexStart_ = std::move(built->starts);
        indexValid_ = true;
    } else {
        startIndex();
    }
    found_.clear();
    rebuildBase();
    rebuildMask();
    refilter(false);
    endResetModel();
}

void DataGridModel::dropIncoming() {
    if (!incoming_) return;
    incomingCancel_->store(true);
    if (incomingBuild_.valid()) incomingBuild_.wait();
    incomingBuild_ = {};
    incoming_.reset();
}

void DataGridModel::startIndex() {
    abandonIndex();
    indexValid_ = false;
    if (rows_.rowCount() == 0) return;
    Searched searched;
    for (const GridColumnState& c : cols_)
        if (c.shown && c.source >= 0 && searchable(c.decl.kind))
            searched.emplace_back(c.source, c.decl.kind);
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    building_ = std::async(std::launch::async, [this, searched, cancel = cancel_] {
        return buildIndex<BuiltIndex>(rows_, searched, *cancel);
    });
}

void DataGridModel::abandonIndex() {
    if (!building_.valid()) return;
    cancel_->store(true);
    building_.wait();
    building_ = {};
}

bool DataGridModel::indexReady() const {
    if (indexValid_ || !building_.valid()) return true;
    return building_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void DataGridModel::ensureIndex() {
    if (indexValid_) return;
    std::shared_ptr<BuiltIndex> built;
    if (building_.valid()) {
        built = building_.get(); // the build started with these rows
        building_ = {};
    }
    if (!built) {
        Searched searched;
        for (const GridColumnState& c : cols_)
            if (c.shown && c.source >= 0 && searchable(c.decl.kind))
                searched.emplace_back(c.source, c.decl.kind);
        const std::atomic<bool> never(false);
        built = buildIndex<BuiltIndex>(rows_, searched, never);
    }
    index_ = std::move(built->text);
    indexStart_ = std::move(built->starts);
    indexValid_ = true;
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

void DataGridModel::rebuildMask() {
    mask_.clear();
    const int n = rows_.rowCount();
    for (size_t ci = 0; ci < cols_.size(); ++ci) {
        const GridColumnState& c = cols_[ci];
        if (!c.filter.active()) continue;
        if (mask_.empty()) mask_.assign(size_t(n), 1);
        const QString needle = Formats::searchFolded(c.filter.text);
        for (int r = 0; r < n; ++r) {
            if (!mask_[size_t(r)]) continue;
            const QString t = displayText(r, int(ci));
            const bool pass = c.filter.mode == ColumnFilter::Mode::Values
                                  ? c.filter.values.contains(t)
                                  : Formats::searchFolded(t).contains(needle);
            if (!pass) mask_[size_t(r)] = 0;
        }
    }
}

void DataGridModel::refilter(bool narrowing, bool sameRows) {
    if (!sameRows) found_.clear();
    QList<int> out;
    const bool masked = !mask_.empty();
    const auto cached = std::find_if(found_.begin(), found_.end(),
                                     [this](const Found& f) { return f.needle == needle_; });
    if (needle_.isEmpty()) {
        out.reserve(qsizetype(base_.size()));
        for (int r : base_)
            if (!masked || mask_[size_t(r)]) out.append(r);
    } else if (cached != found_.end()) {
        // Typed before on the same rows (an erased letter): no scan.
        out = cached->order;
    } else {
        ensureIndex();
        const QStringView all(index_);
        auto matches = [&](int r) {
            const int s = indexStart_[size_t(r)];
            return all.sliced(s, indexStart_[size_t(r) + 1] - s).contains(needle_);
        };
        // The rows that passed the shorter text, or every row; large sets
        // are split over the processors, each part keeping its rows in order.
        const int n = narrowing ? int(order_.size()) : int(base_.size());
        const auto candidate = [&](int i) { return narrowing ? order_.at(i) : base_[size_t(i)]; };
        const bool checkMask = masked && !narrowing;
        const int parts =
            n < 20000 ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
        std::vector<std::vector<int>> kept(static_cast<size_t>(parts));
        const auto scan = [&](int part) {
            const int from = int(qint64(n) * part / parts);
            const int to = int(qint64(n) * (part + 1) / parts);
            for (int i = from; i < to; ++i) {
                const int r = candidate(i);
                if ((!checkMask || mask_[size_t(r)]) && matches(r)) kept[size_t(part)].push_back(r);
            }
        };
        std::vector<std::thread> workers;
        for (int part = 1; part < parts; ++part)
            workers.emplace_back(scan, part);
        scan(0);
        for (std::thread& t : workers)
            t.join();
        size_t total = 0;
        for (const auto& k : kept)
            total += k.size();
        out.reserve(qsizetype(total));
        for (const auto& k : kept)
            out.append(QList<int>(k.begin(), k.end()));
        found_.push_back({needle_, out});
        if (found_.size() > 8) found_.erase(found_.begin());
    }
    order_ = std::move(out);
    narrowable_ = true;
    viewOf_.assign(size_t(rows_.rowCount()), -1);
    if (groupColumn_ >= 0) {
        regroup();
        return;
    }
    for (int i = 0; i < order_.size(); ++i)
        viewOf_[size_t(order_[i])] = i;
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

void DataGridModel::setFindText(const QString& text) {
    if (text == find_) return;
    const QString needle = Formats::searchFolded(text);
    // A text that contains the previous one can only keep fewer rows.
    const bool narrowing = narrowable_ && !needle_.isEmpty() && needle.contains(needle_);
    beginResetModel();
    find_ = text;
    needle_ = needle;
    refilter(narrowing, true);
    endResetModel();
}

void DataGridModel::setColumnFilter(int column, ColumnFilter f) {
    beginResetModel();
    cols_[size_t(column)].filter = std::move(f);
    rebuildMask();
    refilter(false);
    endResetModel();
}

void DataGridModel::setSort(int column, Qt::SortOrder order) {
    beginResetModel();
    sortColumn_ = column;
    sortOrder_ = order;
    rebuildBase();
    refilter(false);
    endResetModel();
}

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

// ---------------------------------------------------------------- footer

double DataGridModel::sum(int column) const {
    const int src = cols_[size_t(column)].source;
    if (src < 0) return 0;
    double s = 0;
    for (int r : order_) {
        const QVariant& v = rows_.value(r, src);
        if (!v.isNull()) s += v.toDouble();
    }
    return s;
}

void DataGridModel::recomputeFooters(const DataGrid& grid) {
    for (size_t ci = 0; ci < cols_.size(); ++ci) {
        GridColumnState& c = cols_[ci];
        if (c.footerFn) {
            c.footerValue = c.footerFn(grid);
            c.footerText = c.footerValue.typeId() == QMetaType::QString
                               ? c.footerValue.toString()
                               : Formats::display(c.footerValue, c.decl.kind);
            continue;
        }
        switch (c.decl.footer) {
        case Footer::None:
            c.footerValue = QVariant();
            c.footerText.clear();
            break;
        case Footer::Count:
            c.footerValue = int(order_.size());
            c.footerText = QString::number(order_.size());
            break;
        case Footer::Sum: {
            const double s = sum(int(ci));
            c.footerValue = s;
            const ValueKind k = Formats::isNumeric(c.decl.kind) ? c.decl.kind : ValueKind::Double;
            c.footerText = Formats::display(
                k == ValueKind::Integer ? QVariant(qlonglong(std::llround(s))) : QVariant(s), k);
            break;
        }
        }
    }
}

// ---------------------------------------------------------------- model

int DataGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return groupColumn_ >= 0 ? int(view_.size()) : int(order_.size());
}

int DataGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(cols_.size());
}

QVariant DataGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (isGroupRow(index.row())) {
        if (role == Qt::DisplayRole && index.column() == 0) return groupCaption(index.row());
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
        if (role == Qt::BackgroundRole) return QBrush(QColor(221, 221, 221));
        if (role == Qt::ForegroundRole) return QBrush(QColor(Qt::black)); // not greyed out
        return {};
    }
    const int row = sourceRow(index.row());
    const GridColumnState& c = cols_[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return displayText(row, index.column());
    case Qt::EditRole:
        return editText(row, index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(c.decl.align | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (index.column() == editable_ && editColor_.isValid()) return QBrush(editColor_);
        return {};
    case Qt::CheckStateRole:
        if (c.decl.kind != ValueKind::Check || c.source < 0) return {};
        return isTicked(rows_.value(row, c.source)) ? Qt::Checked : Qt::Unchecked;
    case Qt::ToolTipRole: // a memo shows all its lines on hover
        if (c.decl.kind != ValueKind::Memo || c.source < 0) return {};
        return Formats::display(rows_.value(row, c.source), ValueKind::Text);
    case Qt::UserRole:
        return c.source < 0 ? QVariant() : rows_.value(row, c.source);
    default:
        return {};
    }
}

QVariant DataGridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || section < 0 || section >= int(cols_.size())) return {};
    if (role == Qt::DisplayRole) {
        const GridColumn& c = cols_[size_t(section)].decl;
        return c.caption.isEmpty() ? c.field : c.caption;
    }
    return {};
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex& index) const {
    if (isGroupRow(index.row())) return Qt::NoItemFlags; // never current, never selected
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == editable_ && cols_[size_t(editable_)].source >= 0 &&
        cols_[size_t(editable_)].decl.kind != ValueKind::Check)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataGridModel::parseInput(int column, const QString& text, QVariant* out) const {
    const ValueKind kind = cols_[size_t(column)].decl.kind;
    const QString t = text.trimmed();
    if (t.isEmpty() && kind != ValueKind::Text && kind != ValueKind::Memo) {
        *out = QVariant();
        return true;
    }
    switch (kind) {
    case ValueKind::Integer: {
        const auto n = Formats::parseNumber(t);
        if (!n || *n != std::floor(*n) || std::fabs(*n) > 2147483647.0) return false;
        *out = int(*n);
        return true;
    }
    case ValueKind::Money:
    case ValueKind::Double:
    case ValueKind::Percent: {
        const auto n = Formats::parseNumber(t.endsWith(QLatin1Char('%')) ? t.chopped(1) : t);
        if (!n) return false;
        *out = *n;
        return true;
    }
    case ValueKind::Check: {
        const auto n = Formats::parseNumber(t);
        if (!n) return false;
        *out = *n != 0 ? 1 : 0;
        return true;
    }
    case ValueKind::Date: {
        QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
        if (!d.isValid()) d = QDate::fromString(t, QStringLiteral("d/M/yyyy"));
        if (!d.isValid()) return false;
        *out = d;
        return true;
    }
    case ValueKind::DateTime: {
        const QDateTime dt = QDateTime::fromString(t, QStringLiteral("dd/MM/yyyy HH:mm"));
        if (!dt.isValid()) return false;
        *out = dt;
        return true;
    }
    default:
        *out = text;
        return true;
    }
}

bool DataGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != editable_ || role != Qt::EditRole) return false;
    const GridColumnState& c = cols_[size_t(editable_)];
    if (c.source < 0) return false;
    QVariant parsed;
    if (!parseInput(editable_, value.toString(), &parsed)) return false;
    const int row = sourceRow(index.row());
    if (row < 0) return false;
    const QVariant& old = rows_.value(row, c.source);
    const bool same = old.isNull() || parsed.isNull()
                          ? old.isNull() == parsed.isNull()
                          : (Formats::isNumeric(c.decl.kind) || c.decl.kind == ValueKind::Check
                                 ? old.toDouble() == parsed.toDouble()
                                 : old == parsed);
    if (same) return true;
    // Shown at once; the screen saves it and its next refresh brings the
    // stored value.
    abandonIndex(); // it reads the rows
    rows_.setValue(row, c.source, parsed);
    indexValid_ = false;
    narrowable_ = false;
    found_.clear();
    emit dataChanged(index, index);
    emit edited(row, editable_, parsed);
    return true;
}

} // namespace dalu
