/*
 * Tracks which lists need reading in two bit masks, one bit per list id. A change sets a bit in
 * pending_; the pass, run by the timer or directly, clears it and either reads the list or, when
 * hidden, sets its bit in stale_. Entering the tab or ensureCurrent() later reads the stale list
 * and clears that bit.
 */
#include "data/TabbedReads.h"

#include "data/LiveRead.h"

namespace dalu {

namespace {
// Ids 0 and 2 give 1 | 4 = 5.
unsigned bits(std::initializer_list<int> ids) {
    unsigned b = 0;
    for (int id : ids)
        b |= 1u << id;
    return b;
}
} // namespace

TabbedReads::TabbedReads(QObject* parent, int ms) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(ms);
    connect(&timer_, &QTimer::timeout, this, [this] { flush(); });
}

void TabbedReads::add(int id, List list) {
    Q_ASSERT(id >= 0 && id < 32);
    lists_.emplace_back(id, std::move(list));
}

// The pointer holds until the next add(), which may move the vector's elements.
TabbedReads::List* TabbedReads::find(int id) {
    for (auto& [i, l] : lists_)
        if (i == id) return &l;
    return nullptr;
}
const TabbedReads::List* TabbedReads::find(int id) const {
    for (const auto& [i, l] : lists_)
        if (i == id) return &l;
    return nullptr;
}

void TabbedReads::changed(std::initializer_list<int> ids) {
    pending_ |= bits(ids);
    // A running timer is not restarted, so steady changes cannot keep postponing the pass.
    if (!timer_.isActive()) timer_.start();
}

void TabbedReads::refresh(std::initializer_list<int> ids) {
    pass(bits(ids), false);
}

void TabbedReads::readNow(std::initializer_list<int> ids) {
    pending_ |= bits(ids);
    // Shown lists already pending from earlier changes are read on the spot too.
    flush(true);
}

void TabbedReads::flush(bool now) {
    timer_.stop();
    // Taken and cleared first, so a change reported during a read waits for another pass.
    const unsigned ids = pending_;
    pending_ = 0;
    pass(ids, now);
}

void TabbedReads::pass(unsigned ids, bool now) {
    for (auto& [id, l] : lists_) {
        if (!(ids & (1u << id))) continue;
        if (l.shown && !l.shown()) {
            stale_ |= 1u << id;
            continue;
        }
        stale_ &= ~(1u << id);
        if (l.live && !now)
            l.live->changed();
        else if (l.read)
            l.read();
    }
}

void TabbedReads::entered() {
    // The lists of the tab entered are read on the spot below, pending or
    // stale; the others' pending changes make their usual pass.
    for (auto& [id, l] : lists_)
        if ((pending_ & (1u << id)) && l.shown && l.shown()) {
            // Moved to stale_ so that flush() skips it and the loop below reads it once.
            pending_ &= ~(1u << id);
            stale_ |= 1u << id;
        }
    if (pending_) flush();
    for (auto& [id, l] : lists_) {
        if (l.shown && !l.shown()) continue;
        if (!(stale_ & (1u << id)) && !l.readOnEntry) continue;
        stale_ &= ~(1u << id);
        if (l.read) l.read();
    }
}

bool TabbedReads::isStale(int id) const {
    return stale_ & (1u << id);
}

void TabbedReads::setStale(int id, bool stale) {
    if (stale)
        stale_ |= 1u << id;
    else
        stale_ &= ~(1u << id);
}

void TabbedReads::setAllStale() {
    for (const auto& [id, l] : lists_)
        stale_ |= 1u << id;
}

bool TabbedReads::isBehind(int id) const {
    const List* l = find(id);
    return isStale(id) || (pending_ & (1u << id)) || (l && l->live && l->live->isPending());
}

// Unlike a pass, this reads the list even when hidden.
void TabbedReads::ensureCurrent(int id) {
    List* l = find(id);
    if (!l || !isBehind(id)) return;
    stale_ &= ~(1u << id);
    pending_ &= ~(1u << id);
    if (l->read) l->read();
}

} // namespace dalu
