/*
 * Runs a list's query on the reading thread and hands its rows to the screen, with generation_
 * deciding which result still counts. changed() goes through the delay timer to start(); the
 * user's reads go to start() directly. A background result then passes through deliver(), which
 * may hold it while the screen is busy, and a user's result through ownEnded(). Each read asked
 * for raises generation_, so results that arrive late are dropped. The static list from
 * userReads() lets settleAll() wait across instances.
 */
#include "data/LiveRead.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"

#include <QEventLoop>
#include <QPointer>
#include <utility>

#include <memory>

namespace dalu {

LiveRead::LiveRead(Read read, Apply apply, QObject* parent, BackgroundReads* reads)
    : LiveRead(Prepare([read = std::move(read)] { return read; }), std::move(apply), parent,
               reads) {}

LiveRead::LiveRead(Prepare prepare, Apply apply, QObject* parent, BackgroundReads* reads)
    : QObject(parent), prepare_(std::move(prepare)), apply_(std::move(apply)), reads_(reads) {
    if (!reads_)
        if (Data1* d = Data1::instance()) reads_ = &d->reads();
    delay_.setSingleShot(true);
    delay_.setInterval(30);
    connect(&delay_, &QTimer::timeout, this, [this] { start(false); });
    retry_.setSingleShot(true);
    retry_.setInterval(150);
    connect(&retry_, &QTimer::timeout, this, [this] { deliver(); });
}

void LiveRead::setFallback(std::function<void()> fallback) {
    fallback_ = std::move(fallback);
}

void LiveRead::setBusy(std::function<bool()> busy) {
    busy_ = std::move(busy);
}

void LiveRead::setDelay(int ms) {
    delay_.setInterval(ms);
}

bool LiveRead::isPending() const {
    return delay_.isActive() || running_ || waiting_ || ownPending_;
}

namespace {
// The LiveReads with a read of the user's under way.
QList<QPointer<LiveRead>>& userReads() {
    static QList<QPointer<LiveRead>> reads;
    return reads;
}
} // namespace

LiveRead::~LiveRead() {
    // QPointer is cleared only in ~QObject, which runs after this body, so the entry still
    // compares equal to this here.
    userReads().removeAll(this);
}

void LiveRead::readOnSpot(const QSqlDatabase& db) {
    // Whatever is under way or waiting is older than this.
    ++generation_;
    delay_.stop();
    again_ = false;
    waiting_ = false;
    retry_.stop();
    waitingRows_ = RowSet();
    // A readNow or settleAll may be sitting in waitForRows for the read just voided; its result
    // will be dropped, so the wait has to be ended here.
    if (ownPending_) {
        ownPending_ = false;
        userReads().removeAll(this);
        emit userReadEnded();
    }
    RowSet rows = prepare_()(db);
    shown_ = rows.fingerprint();
    known_ = true;
    readingNow_ = true;
    apply_(std::move(rows));
    readingNow_ = false;
    emit applied();
    if (!running_) emit settled();
}

void LiveRead::readNow(const QSqlDatabase& db) {
    if (!reads_ || !reads_->isActive()) {
        readOnSpot(db);
        return;
    }
    readBeside(db);
    waitedFor_ = true;
    waitForRows();
    waitedFor_ = false;
    if (ownError_) std::rethrow_exception(std::exchange(ownError_, nullptr));
}

void LiveRead::readBeside(const QSqlDatabase& db) {
    if (!reads_ || !reads_->isActive()) {
        try {
            readOnSpot(db);
        } catch (const DbError& e) {
            reportError(e.text());
        }
        return;
    }
    delay_.stop();
    again_ = false;
    waiting_ = false;
    retry_.stop();
    waitingRows_ = RowSet();
    spot_ = db.connectionName();
    ownError_ = nullptr;
    // The screen's parameters first: taking them may read a grid, which
    // waits for the user's reads under way, never for this one.
    Read read = prepare_();
    if (!ownPending_) {
        ownPending_ = true;
        userReads() << this;
    }
    start(true, std::move(read));
}

void LiveRead::waitForRows() {
    // A loop, since another user's read may have begun before exec() returned; the signal alone
    // does not prove that nothing is pending. The object may also be deleted by an event handled
    // here, hence the QPointer test before ownPending_ is touched again.
    while (ownPending_) {
        QEventLoop loop;
        connect(this, &LiveRead::userReadEnded, &loop, &QEventLoop::quit);
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        QPointer<LiveRead> alive(this);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!alive) return;
    }
}

void LiveRead::settleAll() {
    // A copy, because each read that ends removes itself from the shared list while this loop
    // waits.
    const QList<QPointer<LiveRead>> reads = userReads();
    for (const QPointer<LiveRead>& r : reads)
        if (r) r->waitForRows();
}

bool LiveRead::isAnyReadingForUser() {
    return !userReads().isEmpty();
}

void LiveRead::changed() {
    if (!reads_ || !reads_->isActive()) {
        if (fallback_) fallback_();
        return;
    }
    if (!delay_.isActive()) delay_.start();
}

void LiveRead::start(bool own, Read read) {
    // A background read is not started while another read runs; again_ remembers it and finishRead
    // starts it later. A user's read does start beside one: with generation 4 under way it takes
    // 5, and when 4 arrives it no longer matches generation_ and is dropped.
    if (running_ && !own) {
        again_ = true;
        return;
    }
    if (!read) read = prepare_();
    ++running_;
    const quint64 g = ++generation_;
    // Shared by the two lambdas: written on the reading thread before the rows are returned, read
    // by the other only once they have arrived.
    auto print = std::make_shared<quint64>(0);
    reads_->run(
        this,
        [read = std::move(read), print](const QSqlDatabase& db) {
            RowSet rows = read(db);
            *print = rows.fingerprint(); // on the reading thread, not the screen's
            return rows;
        },
        [this, g, print, own](RowSet rows) {
            --running_;
            // The user's rows are handed over even when the fingerprint is unchanged; the
            // background branch below skips them.
            if (own) {
                if (g == generation_) {
                    shown_ = *print;
                    known_ = true;
                    ownEnded(g, &rows, QString());
                }
            } else if (g == generation_ && !(known_ && *print == shown_)) {
                shown_ = *print;
                known_ = true;
                waitingRows_ = std::move(rows);
                waiting_ = true;
                deliver();
            }
            finishRead();
        },
        [this, g, own](const QString& error) {
            --running_;
            if (own) {
                if (g == generation_) ownEnded(g, nullptr, error);
                finishRead();
            } else {
                giveUp(g);
            }
        });
}

// The user's read is back: its rows handed over, or, when it failed, read
// again on the spot, where a lost connection is seen and said the usual way.
void LiveRead::ownEnded(quint64, RowSet* rows, const QString&) {
    // Cleared before apply_ runs, so code it calls that waits for the user's reads does not wait
    // for this one.
    ownPending_ = false;
    userReads().removeAll(this);
    readingNow_ = true;
    if (rows) {
        apply_(std::move(*rows));
    } else {
        try {
            RowSet spot = prepare_()(QSqlDatabase::database(spot_, false));
            shown_ = spot.fingerprint();
            known_ = true;
            apply_(std::move(spot));
        } catch (const DbError& e) {
            ownError_ = std::current_exception();
            readingNow_ = false;
            emit userReadEnded();
            if (!waitedFor_) reportError(e.text());
            return;
        }
    }
    readingNow_ = false;
    emit applied();
    emit userReadEnded();
}

void LiveRead::finishRead() {
    if (running_) return;
    if (again_) {
        again_ = false;
        start(false);
    } else if (!waiting_ && !ownPending_) {
        if (waitedFor_) {
            // Said once readNow has returned, if nothing was asked meanwhile.
            QTimer::singleShot(0, this, [this] {
                if (!isPending()) emit settled();
            });
        } else {
            emit settled();
        }
    }
}

void LiveRead::deliver() {
    if (!waiting_) return;
    // Tried again every 150 ms until busy_ lets go; a newer background result arriving meanwhile
    // replaces waitingRows_, so only the latest is handed over.
    if (busy_ && busy_()) {
        retry_.start();
        return;
    }
    waiting_ = false;
    apply_(std::move(waitingRows_));
    waitingRows_ = RowSet();
    emit applied();
    if (!running_ && !ownPending_) emit settled();
}

void LiveRead::giveUp(quint64 generation) {
    const bool current = generation == generation_;
    // A change seen during the failed read already asks for a new one, so that read is tried
    // before the fallback.
    if (again_ && !running_) {
        again_ = false;
        start(false);
        return;
    }
    // The list is read on the spot instead, where a lost connection is seen
    // and said the usual way.
    if (current && fallback_) fallback_();
    if (!waiting_ && !running_ && !ownPending_) emit settled();
}

} // namespace dalu
