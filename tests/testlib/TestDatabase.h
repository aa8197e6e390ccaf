#pragma once
// A fresh database on the real server for one test suite, made by the same
// code path as every other empty database, and dropped at the end.

#include "data/ConnectionSettings.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>

namespace dalu {
class EventHub;
}

namespace dalu::test {

class TestDatabase {
public:
    TestDatabase();  // creates it; QFAIL-style abort on failure
    ~TestDatabase(); // drops it
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const ConnectionSettings& settings() const { return settings_; }

    // A second connection, as another workstation would have; its writes
    // commit at once.
    QSqlDatabase other();
    void otherExec(const QString& sql, const QVariantList& params = {});
    // Runs `write` while a third connection, on its own thread, holds what
    // `held` writes, in a transaction it commits 300 ms after `write` began.
    // False when that connection failed.
    bool whileHeld(const QString& held, const std::function<void()>& write);

    // True when the server lets `user` (a user of the server, name as typed)
    // in to this database with `password`; the connection is closed at once.
    bool logsIn(const QString& user, const QString& password);

    // Folder for database files, writable by the server's user.
    static QString folder();
    static ConnectionSettings settingsFor(const QString& file);

private:
    ConnectionSettings settings_;
    QString otherName_;
};

// A new event subscription goes live a moment after it is asked for: an
// event posted in between is taken as the starting count and never reported.
// Posts `event` from the second connection until `hub` delivers it, so the
// subscription is live before a test relies on it. False after 10 s.
bool primeEvent(TestDatabase& tdb, EventHub& hub, const QString& event);

// Processes events until `cond` holds or `ms` pass; returns cond().
bool waitUntil(const std::function<bool()>& cond, int ms = 10000);

} // namespace dalu::test
