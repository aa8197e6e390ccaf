#pragma once
// The lists of a screen (often one per tab) that follow the database. A
// change seen (an event) marks lists pending; the changes of a few
// milliseconds make one pass. In a pass each pending list that is shown is
// read again — beside the screen when it has a LiveRead, else on the spot —
// and each hidden one becomes stale, read when its tab is entered. The
// screen's own save reads its lists at once.
//
//   reads_ = new TabbedReads(this);
//   reads_->add(Lines, {.shown = [this] { return tabs_->currentIndex() == 0; },
//                       .read = [this] { readLines(); }, .live = linesLive_});
//   hub.listen("EV_X", this, [this] { reads_->changed({Lines, Totals}); });
//   connect(tabs_, &QTabWidget::currentChanged, reads_, &TabbedReads::entered);

#include <QObject>
#include <QTimer>
#include <functional>
#include <initializer_list>
#include <vector>

namespace dalu {

class LiveRead;

class TabbedReads : public QObject {
public:
    struct List {
        // The list is on screen (its tab is current); none: always.
        std::function<bool()> shown;
        // Reads it on the spot, reporting its own errors.
        std::function<void()> read;
        // Reads it beside the screen after another workstation's change;
        // none: read() on the spot.
        LiveRead* live = nullptr;
        // Read each time its tab is entered, stale or not.
        bool readOnEntry = false;
    };

    // Changes within `ms` milliseconds make one pass.
    explicit TabbedReads(QObject* parent, int ms = 30);

    // Adds list `id` (0 to 31). Lists are passed over in the order added.
    void add(int id, List list);

    // A change seen: the lists are read in the next pass.
    void changed(std::initializer_list<int> ids);
    // The same without waiting for the pass (after a save of this screen
    // that others follow; a LiveRead still reads beside the screen).
    void refresh(std::initializer_list<int> ids);
    // After this screen's own save: its lists on the spot, so that what
    // was saved shows at once; hidden ones when entered.
    void readNow(std::initializer_list<int> ids);
    // Runs the pending pass now.
    void flush(bool now = false);
    // A tab was entered: its lists read on the spot when a change was seen
    // (or on every entry when so added), the other pending ones passed.
    void entered();

    // The list has changed since it was last read (its tab was hidden).
    bool isStale(int id) const;
    void setStale(int id, bool stale);
    void setAllStale();
    // Stale, pending, or read beside the screen and not yet shown.
    bool isBehind(int id) const;
    // Reads the list on the spot when it is behind (before a printout or an
    // export of what it shows).
    void ensureCurrent(int id);

private:
    void pass(unsigned ids, bool now);
    List* find(int id);
    const List* find(int id) const;

    std::vector<std::pair<int, List>> lists_;
    unsigned pending_ = 0;
    unsigned stale_ = 0;
    QTimer timer_;
};

} // namespace dalu
