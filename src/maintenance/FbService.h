#pragma once
// Backup and restore through the database server's service manager (the
// engine gbak itself drives), so that no password ever reaches a command line
// and a client post backs up through the server: the backup streams from the
// server to this process and a restore streams from this process to the
// server. Nothing here keeps more than a buffer of the backup in memory.

#include "data/ConnectionSettings.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace dalu::fbsvc {

// The service manager of one server, logged in as the database administrator.
struct Login {
    QString server = QStringLiteral("127.0.0.1");
    int port = 3050;
    QString user = QStringLiteral("SYSDBA");
    QString password;
    // A user of the server other than SYSDBA backs up and restores with the
    // role the server asks for it (RDB$ADMIN).
    QString role;
    int connectTimeout = 15; // seconds for the network part of the attach

    static Login of(const ConnectionSettings& s);
};

// Receives the backup as the server makes it; throws to stop it.
using Sink = std::function<void(const char* data, qsizetype size)>;
// Fills `buffer` with at most `capacity` bytes of a backup and returns how
// many; 0 at the end. Throws to stop.
using Source = std::function<qsizetype(char* buffer, qsizetype capacity)>;

// Streams the backup of `database` (its path as the server sees it) to
// `sink`. Throws DbError with the server's text when the server refuses or
// the backup fails; rethrows what `sink` threw.
void backup(const Login& login, const QString& database, const Sink& sink);

// Creates `database` (a path on that server; never an existing file: the
// server refuses to replace one) from the backup read from `source`. On any
// failure the half-made database is dropped, then DbError (or what `source`
// threw) is raised.
void restore(const Login& login, const QString& database, const Source& source);

// Closes `database` to everyone (full shutdown), refusing with DbError when
// any connection is attached to it: nothing that another post is doing is
// cut off.
void shutdownIfUnused(const Login& login, const QString& database);
// Opens it again after a shutdown.
void bringOnline(const Login& login, const QString& database);

// Rows of every table of the database (system tables left out), by name.
// Throws DbError.
QList<QPair<QString, qint64>> rowCounts(const ConnectionSettings& s);

} // namespace dalu::fbsvc
