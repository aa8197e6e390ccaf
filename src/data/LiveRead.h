#pragma once
// One list that follows the database. A change seen (an event) marks it
// stale; a burst of changes gives one read, run on the reading thread, and the
// rows are handed over when they arrive — unless they are the rows already
// shown (a workstation's own save, seen again through its event), or a newer
// read has been asked for meanwhile. A read asked for by the user (his own
// save, a new period) runs on the reading thread too, ahead of the older
// reads, which it voids: readBeside() returns at once and hands the rows over
// when they arrive; readNow() waits for them with the window still painting.
// Code that reads a grid's rows while one of the user's reads is under way
// waits for it first (settleAll), so it never sees the rows being replaced.
//
//   journal_ = new LiveRead([](const QSqlDatabase& db) { return journal(db); },
//                           [this](RowSet rows) { grid_->setRows(std::move(rows)); }, this);
//   journal_->readNow(data.C1());   // the tab is entered
//   journal_->changed();            // its event arrived

#include "data/BackgroundReads.h"
#include "data/RowSet.h"

#include <QObject>
#include <QTimer>
#include <exception>
#include <functional>

namespace dalu {

class LiveRead : public QObject {
    Q_OBJECT
public:
    using Read = BackgroundReads::Read;
    using Apply = std::function<void(RowSet)>;
    // Called on the screen's thread for each read: the read with the screen's
    // parameters of the moment (a period, a project) copied into it, since it
    // runs on the reading thread.
    using Prepare = std::function<Read()>;

    // Reads through `reads`, or through Data1's when null; with neither (no
    // data module) every change is read on the spot through `fallback`.
    LiveRead(Read read, Apply apply, QObject* parent, BackgroundReads* reads = nullptr);
    LiveRead(Prepare prepare, Apply apply, QObject* parent, BackgroundReads* reads = nullptr);
    ~LiveRead() override;

    // Reads now, beside the screen, and hands the rows over before it
    // returns; meanwhile the window paints and its timers run, and what the
    // user types waits for the rows. A failed read is made again on `db`, on
    // the spot. Throws DbError.
    void readNow(const QSqlDatabase& db);
    // The user's own read (after his save): asked for at once, the rows
    // handed over when they arrive (the grid keeps its current row, scroll
    // position and the cell being typed). A failed read is made again on
    // `db`, on the spot, its failure reported (reportError).
    void readBeside(const QSqlDatabase& db);
    // Reads on `db` on the spot and hands the rows over (a small list the
    // caller uses at once). Throws DbError.
    void readOnSpot(const QSqlDatabase& db);
    // One of the user's reads is under way.
    bool isReadingForUser() const { return ownPending_; }
    // Waits for the user's read under way, if any, and hands its rows over.
    void waitForRows();
    // The same for every LiveRead: reading a grid's rows first calls this.
    static void settleAll();
    static bool isAnyReadingForUser();
    // A change was seen: read again in the background, once for a burst.
    void changed();
    // What runs when a background read fails (the reading connection lost,
    // say): usually the screen's own guarded read on the spot.
    void setFallback(std::function<void()> fallback);
    // While `busy()` holds (a cell being typed in), arrived rows wait.
    void setBusy(std::function<bool()> busy);
    // Gathers the changes of `ms` milliseconds into one read (default 30).
    void setDelay(int ms);

    // A read is asked for or under way, or rows wait to be handed over.
    bool isPending() const;
    // The rows being handed over come from readNow (the user's own action)
    // rather than from a change seen elsewhere.
    bool isReadingNow() const { return readingNow_; }

signals:
    // Rows were handed over (not emitted when they were those already shown).
    void applied();
    // Every read asked for has ended (rows handed over, skipped or failed).
    void settled();
    // The user's read ended (rows handed over, or read again on the spot).
    void userReadEnded();

private:
    void start(bool own, Read read = {});
    void ownEnded(quint64 generation, RowSet* rows, const QString& error);
    void finishRead();
    void deliver();
    void giveUp(quint64 generation);

    Prepare prepare_;
    Apply apply_;
    BackgroundReads* reads_ = nullptr;
    std::function<void()> fallback_;
    std::function<bool()> busy_;
    QTimer delay_;
    QTimer retry_;
    quint64 generation_ = 0;  // of the newest read asked for
    int running_ = 0;         // background reads under way
    bool ownPending_ = false; // the user's read is under way
    QString spot_;            // its connection, for a read on the spot
    std::exception_ptr ownError_; // its failure, for readNow to throw
    bool waitedFor_ = false;      // readNow waits for it: the failure is thrown
    bool again_ = false;      // a change came while it ran
    bool waiting_ = false;    // arrived rows wait for the user
    RowSet waitingRows_;
    quint64 shown_ = 0;       // fingerprint of the rows handed over last
    bool known_ = false;
    bool readingNow_ = false;
};

} // namespace dalu
