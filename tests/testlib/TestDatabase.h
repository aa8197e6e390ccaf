#pragma once
// A fresh database on the real server for one test suite, made by the same
// code path as every other empty database, and dropped at the end.

#include "data/ConnectionSettings.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>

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

    // Folder for database files, writable by the server's user.
    static QString folder();
    static ConnectionSettings settingsFor(const QString& file);

private:
    ConnectionSettings settings_;
    QString otherName_;
};

// Processes events until `cond` holds or `ms` pass; returns cond().
bool waitUntil(const std::function<bool()>& cond, int ms = 10000);

} // namespace dalu::test
