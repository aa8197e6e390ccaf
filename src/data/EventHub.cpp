/*
 * Keeps a table of handlers per event name and lines the driver's subscriptions up with it. The
 * table can change at any time, but a name is subscribed only while a driver is attached and open;
 * attach() catches up on names asked for earlier. The table outlives the connection, so after a
 * reconnection attach() comes first and replayAll() then runs the handlers for what was missed.
 */
#include "data/EventHub.h"

#include "data/DbError.h"
#include "data/ErrorReport.h"

namespace dalu {

EventHub::EventHub(QObject* parent) : QObject(parent) {}

void EventHub::attach(const QSqlDatabase& db) {
    detach();
    driver_ = db.driver();
    if (!driver_) return;
    connect(driver_,
            qOverload<const QString&, QSqlDriver::NotificationSource, const QVariant&>(
                &QSqlDriver::notification),
            this, [this](const QString& name, QSqlDriver::NotificationSource, const QVariant&) {
                onNotification(name);
            });
    for (auto it = listeners_.cbegin(); it != listeners_.cend(); ++it)
        if (!it.value().isEmpty()) subscribe(it.key());
}

void EventHub::detach() {
    if (driver_) {
        disconnect(driver_, nullptr, this, nullptr);
        // The driver returns this list by value, so unsubscribing inside the loop does not disturb
        // it.
        for (const QString& n : driver_->subscribedToNotifications())
            driver_->unsubscribeFromNotification(n);
    }
    driver_ = nullptr;
}

void EventHub::subscribe(const QString& name) {
    // Listeners of one name share one subscription, hence the test before asking the driver again.
    if (driver_ && driver_->isOpen() && !driver_->subscribedToNotifications().contains(name))
        driver_->subscribeToNotification(name);
}

void EventHub::unsubscribeIfUnused(const QString& name) {
    if (!listeners_.value(name).isEmpty()) return;
    listeners_.remove(name);
    if (driver_ && driver_->subscribedToNotifications().contains(name))
        driver_->unsubscribeFromNotification(name);
}

void EventHub::listen(const QString& event, QObject* owner, std::function<void()> handler) {
    auto& list = listeners_[event];
    list.append(Listener{owner, std::move(handler)});
    subscribe(event);
    // Qt clears QPointers before it emits destroyed(), so the dying owner's entries already test
    // as null here. If unlisten() removed the name earlier, the lookup makes an empty entry, which
    // unsubscribeIfUnused() takes out again.
    connect(owner, &QObject::destroyed, this, [this, event] {
        auto& l = listeners_[event];
        l.erase(
            std::remove_if(l.begin(), l.end(), [](const Listener& x) { return x.owner.isNull(); }),
            l.end());
        unsubscribeIfUnused(event);
    });
}

void EventHub::unlisten(const QString& event, QObject* owner) {
    auto it = listeners_.find(event);
    if (it == listeners_.end()) return;
    it->erase(
        std::remove_if(it->begin(), it->end(),
                       [owner](const Listener& x) { return x.owner == owner || x.owner.isNull(); }),
        it->end());
    unsubscribeIfUnused(event);
}

void EventHub::unlistenAll(QObject* owner) {
    // unlisten() can remove entries from the hash, so the loop runs over a copy of its keys.
    const QStringList names = listeners_.keys();
    for (const QString& n : names)
        unlisten(n, owner);
}

QStringList EventHub::subscribed() const {
    return driver_ ? driver_->subscribedToNotifications() : QStringList();
}

void EventHub::replayAll() {
    const QStringList names = listeners_.keys();
    for (const QString& n : names)
        onNotification(n);
}

void EventHub::onNotification(const QString& name) {
    emit eventArrived(name);
    // Copy: a handler may open or close screens and change the list.
    const QList<Listener> list = listeners_.value(name);
    // The owner is tested at each turn because an earlier handler may have destroyed it.
    for (const Listener& l : list)
        if (!l.owner.isNull() && l.handler) {
            // A failed re-read must not take the program down with it.
            try {
                l.handler();
            } catch (const DbError& e) {
                reportError(e.text());
            }
        }
}

} // namespace dalu
