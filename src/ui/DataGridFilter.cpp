// The grid's filters: the search index of the displayed texts (built off
// the user-interface thread), the find text and the column filters.
#include "ui/DataGridKeys.h"
#include "ui/DataGridModel.h"

#include <chrono>

#include <QSet>
#include <algorithm>
#include <thread>

namespace dalu {

using namespace gridkeys;

namespace {

// Folded displayed text of rows [from, to), one row after the other, with the
// start of each row in it.
struct IndexPart {
    // The starts count from the beginning of this part's own text; buildIndex shifts them when it
    // joins the parts.
    QString text;
    std::vector<int> starts;
};

using Searched = std::vector<std::pair<int, ValueKind>>; // (RowSet column, kind)

// Appends the searched cells of each row, noting where the row begins, then folds the whole. When
// cancelled it returns with out.text empty and out.starts partly filled, so the caller must look
// at the flag before it uses the part.
void buildIndexPart(const RowSet& rows, const Searched& searched, int from, int to,
                    const std::atomic<bool>& cancel, IndexPart& out) {
    QString text;
    text.reserve(qsizetype(to - from) * qsizetype(searched.size()) * 10);
    out.starts.resize(size_t(to - from));
    for (int r = from; r < to; ++r) {
        // The flag is read once every 1024 rows. Relaxed order is enough, as the flag carries no
        // other data with it.
        if ((r & 1023) == 0 && cancel.load(std::memory_order_relaxed)) return;
        out.starts[size_t(r - from)] = int(text.size());
        for (const auto& [src, kind] : searched) {
            Formats::appendDisplay(text, rows.value(r, src), kind);
            // The separator after each cell keeps a find text without that character from matching
            // the end of one cell and the start of the next.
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
    // hardware_concurrency may return 0 when it cannot tell; the clamp makes that one part.
    const int parts = n < 20000 ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<IndexPart> built(static_cast<size_t>(parts));
    std::vector<std::thread> workers;
    // Part 0 stays on this thread. The product is taken in 64 bits before the division, so
    // neighbouring ranges meet exactly: 20003 rows in 4 parts break at 5000, 10001 and 15002.
    // built has its full size already, so the references held by the threads stay valid.
    for (int p = 1; p < parts; ++p)
        workers.emplace_back(buildIndexPart, std::cref(rows), std::cref(searched),
                             int(qint64(n) * p / parts), int(qint64(n) * (p + 1) / parts),
                             std::cref(cancel), std::ref(built[size_t(p)]));
    buildIndexPart(rows, searched, 0, int(qint64(n) / parts), cancel, built[0]);
    for (std::thread& t : workers)
        t.join();
    // Tested after the joins and before the joining of texts, since a cancelled part may lack its
    // text.
    if (cancel.load()) return nullptr;

    auto out = std::make_shared<Index>();
    qsizetype total = 0;
    for (const IndexPart& part : built)
        total += part.text.size();
    out->text.reserve(total);
    // One entry more than there are rows: the last one closes the last row, so row r always spans
    // starts[r] to starts[r + 1].
    out->starts.assign(size_t(n) + 1, 0);
    int row = 0;
    for (const IndexPart& part : built) {
        // If the text so far has 120 characters, a row starting at 7 in its part starts at 127 in
        // the whole.
        const int offset = int(out->text.size());
        for (int s : part.starts)
            out->starts[size_t(row++)] = offset + s;
        out->text += part.text;
    }
    out->starts[size_t(n)] = int(out->text.size());
    return out;
}

} // namespace

// The present rows stay in use while the new ones are indexed. incomingReady then tells when
// takeIncoming can swap them in without a wait; a second call before that drops the first set.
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
    // The task shares ownership of the rows and the flag and does not touch the model. Nothing may
    // change the incoming rows until it has ended.
    incomingBuild_ = std::async(std::launch::async, [rows = incoming_, searched, cancel = incomingCancel_] {
        return buildIndex<BuiltIndex>(*rows, searched, *cancel);
    });
}

bool DataGridModel::incomingReady() const {
    return incoming_ && incomingBuild_.valid() &&
           incomingBuild_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Swaps in the waiting rows, blocking until their index is built if it is not yet. Does nothing
// when no rows wait.
void DataGridModel::takeIncoming() {
    if (!incoming_) return;
    std::shared_ptr<BuiltIndex> built = incomingBuild_.get();
    incomingBuild_ = {};
    // A build started by startIndex reads rows_ from its thread, so it must have ended before
    // rows_ is replaced.
    abandonIndex();
    beginResetModel();
    rows_ = std::move(*incoming_);
    incoming_.reset();
    // The same field may sit at another position in the new set, so each source is looked up again
    // before anything reads a cell.
    for (auto& c : cols_)
        c.source = rows_.column(c.decl.field);
    // Built for the columns searched when the rows arrived: kept only if
    // they are still the ones searched.
    Searched now;
    for (const GridColumnState& c : cols_)
        if (c.shown && c.source >= 0 && searchable(c.decl.kind)) now.emplace_back(c.source, c.decl.kind);
    // The lists are compared in order, so a searchable column shown, hidden or moved in the
    // meantime discards the index and starts another.
    if (built && now == incomingSearched_) {
        index_ = std::move(built->text);
        indexStart_ = std::move(built->starts);
        indexValid_ = true;
    } else {
        startIndex();
    }
    found_.clear();
    // refilter reads both base_ and mask_, so it comes last.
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

// Builds the index of rows_ in the background. The task reads rows_ through this, so abandonIndex
// must run before the rows change. An empty set starts no task; ensureIndex makes its index if one
// is needed.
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
    // Raising the flag only asks the threads to stop; the wait makes sure none still reads rows_.
    building_.wait();
    building_ = {};
}

bool DataGridModel::indexReady() const {
    // Without a pending build there is nothing to wait for, so the answer is true; ensureIndex
    // then builds on demand.
    if (indexValid_ || !building_.valid()) return true;
    return building_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// On return index_ and indexStart_ describe rows_. A pending build is waited for; without one the
// index is built here, with a flag nobody raises, so the result is not null.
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

// An empty mask means that no column filter restricts the rows, and refilter relies on this.
// Filters add up: a row must pass each active one, and a row already refused is not looked at
// again.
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
            // Ticked values are compared with the exact displayed text, whereas a contained text
            // is compared folded on both sides.
            const bool pass = c.filter.mode == ColumnFilter::Mode::Values
                                  ? c.filter.values.contains(t)
                                  : Formats::searchFolded(t).contains(needle);
            if (!pass) mask_[size_t(r)] = 0;
        }
    }
}

// With narrowing, order_ must hold the matches of a text contained in needle_, so only those rows
// are tested. sameRows promises that rows, base and mask are unchanged, which keeps the remembered
// results valid.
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
        // Called before the threads start, as they only read the index.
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
        // When narrowing, the rows come from order_ and have passed the mask already.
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
        // Joined in part order, the rows keep the order of the candidates.
        for (const auto& k : kept)
            out.append(QList<int>(k.begin(), k.end()));
        found_.push_back({needle_, out});
        // A ninth result pushes out the oldest.
        if (found_.size() > 8) found_.erase(found_.begin());
    }
    order_ = std::move(out);
    narrowable_ = true;
    // The reverse of order_, with -1 for rows filtered out: an order_ of {4, 2} gives viewOf_[4] =
    // 0 and viewOf_[2] = 1. With a group column, regroup takes over from here.
    viewOf_.assign(size_t(rows_.rowCount()), -1);
    if (groupColumn_ >= 0) {
        regroup();
        return;
    }
    for (int i = 0; i < order_.size(); ++i)
        viewOf_[size_t(order_[i])] = i;
}

void DataGridModel::setFindText(const QString& text) {
    if (text == find_) return;
    // Folded like the index, or the two could not match. Going from "du" to "dup" narrows the
    // present rows; going back to "du" does not, but finds its remembered result.
    const QString needle = Formats::searchFolded(text);
    // A text that contains the previous one can only keep fewer rows.
    const bool narrowing = narrowable_ && !needle_.isEmpty() && needle.contains(needle_);
    beginResetModel();
    find_ = text;
    // Set before refilter, which reads it; the old needle was needed just above.
    needle_ = needle;
    refilter(narrowing, true);
    endResetModel();
}

void DataGridModel::setColumnFilter(int column, ColumnFilter f) {
    beginResetModel();
    cols_[size_t(column)].filter = std::move(f);
    // The mask must reflect the new filter before refilter applies it.
    rebuildMask();
    refilter(false);
    endResetModel();
}

} // namespace dalu
