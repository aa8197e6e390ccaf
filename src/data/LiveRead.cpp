#include "data/LiveRead.h"

#include "data/Data1.h"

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
    connect(&delay_, &QTimer::timeout, this, [this] { start(); });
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
    return delay_.isActive() || running_ || waiting_;
}

void LiveRead::readNow(const QSqlDatabase& db) {
    // Whatever is under way or waiting is older than this.
    ++generation_;
    delay_.stop();
    again_ = false;
    waiting_ = false;
    retry_.stop();
    waitingRows_ = RowSet();
    RowSet rows = prepare_()(db);
    shown_ = rows.fingerprint();
    known_ = true;
    readingNow_ = true;
    apply_(std::move(rows));
    readingNow_ = false;
    emit applied();
    if (!running_) emit settled();
}

void LiveRead::changed() {
    if (!reads_ || !reads_->isActive()) {
        if (fallback_) fallback_();
        return;
    }
    if (!delay_.isActive()) delay_.start();
}

void LiveRead::start() {
    if (running_) {
        again_ = true;
        return;
    }
    running_ = true;
    const quint64 g = ++generation_;
    auto print = std::make_shared<quint64>(0);
    reads_->run(
        this,
        [read = prepare_(), print](const QSqlDatabase& db) {
            RowSet rows = read(db);
            *print = rows.fingerprint(); // on the reading thread, not the screen's
            return rows;
        },
        [this, g, print](RowSet rows) {
            running_ = false;
            if (g == generation_) {
                if (!(known_ && *print == shown_)) {
                    shown_ = *print;
                    known_ = true;
                    waitingRows_ = std::move(rows);
                    waiting_ = true;
                    deliver();
                }
            }
            if (again_) {
                again_ = false;
                start();
            } else if (!waiting_) {
                emit settled();
            }
        },
        [this, g](const QString&) { giveUp(g); });
}

void LiveRead::deliver() {
    if (!waiting_) return;
    if (busy_ && busy_()) {
        retry_.start();
        return;
    }
    waiting_ = false;
    apply_(std::move(waitingRows_));
    waitingRows_ = RowSet();
    emit applied();
    if (!running_) emit settled();
}

void LiveRead::giveUp(quint64 generation) {
    running_ = false;
    const bool current = generation == generation_;
    if (again_) {
        again_ = false;
        start();
        return;
    }
    // The list is read on the spot instead, where a lost connection is seen
    // and said the usual way.
    if (current && fallback_) fallback_();
    if (!waiting_) emit settled();
}

} // namespace dalu
