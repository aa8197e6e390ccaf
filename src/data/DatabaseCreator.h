#pragma once
#include "data/ConnectionSettings.h"

#include <QString>
#include <QStringList>

namespace dalu {

// The one way an empty database is made: the server creates the file, then
// every statement of schema.sql runs on it. Used by the tests, the setup tool
// and the installation of a post.
namespace DatabaseCreator {

// The text of schema.sql as carried inside the program.
QString schemaScript();

// Splits a script into statements, honouring SET TERM blocks and skipping
// comments; the SET TERM lines themselves are not returned.
QStringList splitStatements(const QString& script);

// Creates the database named by `s` (the file must not exist) and runs the
// schema script on it. Throws DbError with the client library's text.
void create(const ConnectionSettings& s);

// Drops the database (removes its file through the server). Throws DbError.
void drop(const ConnectionSettings& s);

} // namespace DatabaseCreator
} // namespace dalu
