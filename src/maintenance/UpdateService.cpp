/*
 * Runs the update checks and the replacement of the program on two worker threads, and hands their
 * results to the service's own thread as queued calls that emit the signals. The checker loops
 * over a check and a timed sleep on wake_; requestCheck() cuts the sleep short through pending_
 * and pendingInstall_, which mutex_ guards. Both threads watch the same stop_ flag: start() and
 * startReplacement() clear it, stop() sets it and then joins and deletes them.
 */
#include "maintenance/UpdateService.h"

#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <limits>
#include <memory>

namespace dalu {

UpdateService::UpdateService(UpdateSetup setup, QObject* parent)
    : QObject(parent), setup_(setup), installer_(std::move(setup)) {}

UpdateService::~UpdateService() {
    stop();
}

void UpdateService::start(bool installFirst) {
    if (checker_) return;
    stop_ = false;
    checker_ = QThread::create([this, installFirst] { checkerLoop(installFirst); });
    checker_->setObjectName(QStringLiteral("UpdateChecker"));
    checker_->start(QThread::LowPriority);
}

void UpdateService::requestCheck(bool install) {
    {
        std::lock_guard lock(mutex_);
        pending_ = true;
        // A wish to install survives until the checker takes it: a plain check asked for
        // afterwards does not cancel it.
        pendingInstall_ = pendingInstall_ || install;
    }
    wake_.notify_all();
}

void UpdateService::checkerLoop(bool installFirst) {
    bool install = installFirst;
    std::unique_lock lock(mutex_);
    for (bool first = true; !stop_; first = false) {
        if (!first) {
            // A request posted during a pass is not lost: pending_ is already true, so the wait
            // returns at once. After a mere timeout both flags are false, and the pass reports
            // install as false.
            wake_.wait_for(lock, std::chrono::milliseconds(intervalMs_),
                           [this] { return stop_ || pending_; });
            if (stop_) break;
            install = pendingInstall_;
            pending_ = pendingInstall_ = false;
        }
        // Released during the check, so requestCheck() and stop() do not block behind the network.
        lock.unlock();
        try {
            const Update::Versions v = Update::check(setup_, &stop_);
            if (!stop_)
                QMetaObject::invokeMethod(
                    this, [this, v, install] { emit checked(v, install); }, Qt::QueuedConnection);
        } catch (...) {
            // One failed pass is forgotten; the next one runs as usual.
        }
        lock.lock();
    }
}

bool UpdateService::startReplacement(const Update::Versions& v) {
    if (replacer_) return false;
    stop_ = false;
    UpdateInstaller::Progress progress;
    progress.total = [this](qint64 n) {
        QMetaObject::invokeMethod(
            this, [this, n] { emit progressTotal(n); }, Qt::QueuedConnection);
    };
    // A download reports every few kilobytes: the bar moves at most every
    // 20 ms, so the user-interface thread is not flooded.
    auto sent = std::make_shared<QElapsedTimer>();
    progress.advance = [this, sent](qint64 n) {
        // The timer is invalid until its first start(), so the first report passes. Reports that
        // come too soon are dropped, not delayed.
        if (sent->isValid() && sent->elapsed() < 20) return;
        sent->start();
        QMetaObject::invokeMethod(
            this, [this, n] { emit progressDone(n); }, Qt::QueuedConnection);
    };
    replacer_ = QThread::create([this, v, progress] {
        bool swapped = false;
        try {
            // stop_ is read again after the preparation, so a stop requested by then skips the
            // swap.
            swapped = installer_.prepare(v, &stop_, progress) && !stop_ && installer_.swap();
        } catch (...) {
            swapped = false;
        }
        QMetaObject::invokeMethod(
            this,
            [this, swapped] {
                // stop() may have joined and cleared the thread before this queued call runs.
                if (replacer_) {
                    replacer_->wait();
                    replacer_->deleteLater();
                    replacer_ = nullptr;
                }
                // The throttle may have dropped the last report; the largest value stands for
                // "complete" whatever the total.
                if (swapped) emit progressDone(std::numeric_limits<qint64>::max());
                emit replacementEnded(swapped);
            },
            Qt::QueuedConnection);
    });
    replacer_->setObjectName(QStringLiteral("UpdateReplacement"));
    replacer_->start();
    return true;
}

void UpdateService::stop() {
    {
        // Set under the mutex, so the checker cannot test its condition, miss the notification and
        // then sleep a whole interval.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (QThread** t : {&checker_, &replacer_}) {
        if (!*t) continue;
        (*t)->wait();
        delete *t;
        *t = nullptr;
    }
}

} // namespace dalu
