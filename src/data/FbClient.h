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

} // namespace dalu::fb
