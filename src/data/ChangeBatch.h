#pragma once
// Gathers the changes a screen hears within a few milliseconds into one pass:
// one save often posts several events (a statement line and the statement's
// amount), and each part of the screen is then read once, not once per event.
//
//   batch_ = new ChangeBatch([this](unsigned parts) { reread(parts); }, this);
//   hub.listen("EV_X", this, [this] { batch_->mark(Lines | Totals); });

#include <QObject>
#include <QTimer>
#include <functional>

namespace dalu {

class ChangeBatch : public QObject {
public:
    explicit ChangeBatch(std::function<void(unsigned)> flush, QObject* parent, int ms = 20)
        : QObject(parent), flush_(std::move(flush)) {
        timer_.setSingleShot(true);
        timer_.setInterval(ms);
        connect(&timer_, &QTimer::timeout, this, [this] { flushNow(); });
    }

    void mark(unsigned parts) {
        parts_ |= parts;
        if (!timer_.isActive()) timer_.start();
    }
    // Runs what is marked now (before a read that needs it fresh).
    void flushNow() {
        timer_.stop();
        const unsigned parts = parts_;
        parts_ = 0;
        if (parts) flush_(parts);
    }
    unsigned marked() const { return parts_; }

private:
    std::function<void(unsigned)> flush_;
    QTimer timer_;
    unsigned parts_ = 0;
};

} // namespace dalu
