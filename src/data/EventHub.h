#pragma once
// Database change events ("EV_<TABLE>", posted by the triggers) fanned out to
// the screens that listen. Each event name is subscribed once on the
// connection; a listener goes away with its owner.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <functional>

namespace dalu {

class EventHub : public QObject {
    Q_OBJECT
public:
    explicit EventHub(QObject* parent = nullptr);

    // Subscribes every wanted name on `db` (after each (re)connection).
    void attach(const QSqlDatabase& db);
    // Forgets the connection (before it closes); listeners stay registered.
    void detach();

    // Calls `handler` on `owner`'s thread each time `event` arrives, until
    // `owner` is destroyed or unlisten() is called.
    void listen(const QString& event, QObject* owner, std::function<void()> handler);
    void unlisten(const QString& event, QObject* owner);
    void unlistenAll(QObject* owner);

    QStringList subscribed() const;
    // Calls every listener once, as if each event had arrived (after a
    // reconnection: what changed meanwhile posted events nobody heard).
    void replayAll();

signals:
    void eventArrived(const QString& event);

private:
    struct Listener {
        QPointer<QObject> owner;
        std::function<void()> handler;
    };
    void onNotification(const QString& name);
    void subscribe(const QString& name);
    void unsubscribeIfUnused(const QString& name);

    QHash<QString, QList<Listener>> listeners_;
    QPointer<QSqlDriver> driver_;
};

} // namespace dalu
