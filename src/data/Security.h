#pragma once
// Database users and the rights the server enforces. Each person who logs in
// is a Firebird user (SRP) named exactly as in UTILISATEUR; what a user may
// write is granted to him by the server from his task rights; the stored
// figures and the journal of changes are written by their triggers only.
// Administering users runs on a connection of its own with the role
// RDB$ADMIN, which only the holders of the users task have.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace dalu::security {

// Made once by the database's owner (SYSDBA on the server post) after the
// schema: grants to triggers and procedures, the journal, and the database
// user "admin" with `adminPassword` (refused when empty). A second run only
// adds what is missing and sets admin's password again when one is given.
bool prepareDatabase(const QSqlDatabase& owner, const QString& adminPassword, QString* error);

} // namespace dalu::security
