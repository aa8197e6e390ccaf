#pragma once
// Thin access to the Firebird client library for what Qt's driver does not
// offer (creating and dropping databases).
#include "data/ConnectionSettings.h"

#include <QString>
#include <QStringList>

namespace dalu::fb {

// Throw DbError with the client library's text on failure.
void createDatabase(const ConnectionSettings& s, int pageSize = 16384);
void dropDatabase(const ConnectionSettings& s);
// Synchronous writes of the database file (on for every database in use).
void setForcedWrites(const ConnectionSettings& s, bool on);

// The server's plan for `sql` (prepared, never run; '?' parameters left
// unbound), as isql's SET PLANONLY shows it. Throws DbError.
QString plan(const ConnectionSettings& s, const QString& sql);

// The client library takes SIGINT and SIGTERM over once connected and only
// closes its connections; `onSignal` is then called (on the library's thread)
// so the program can end as it would without the library.
void onSignalShutdown(void (*onSignal)());

// Attaches to the database and detaches at once: true when the server answers
// and accepts the login and the database, else false with the client
// library's text. `connectTimeout` seconds (0: the library's own) bound the
// network part of the attempt. Uses only its arguments: safe on any thread.
bool canAttach(const ConnectionSettings& s, int connectTimeout, QString* error = nullptr);

// True when the server accepts `user` / `password` (a service-manager attach).
bool credentialsAccepted(const QString& server, const QString& user, const QString& password,
                         QString* error = nullptr);

// Changes the password of `user` on the server, logged in with `oldPassword`.
// A scratch database is made in `scratchFolder` (writable by the server) for
// the statement and dropped afterwards. Throws DbError.
void changePassword(const QString& server, const QString& user, const QString& oldPassword,
                    const QString& newPassword, const QString& scratchFolder);

} // namespace dalu::fb
