#pragma once
// Numbers of new rows: the largest number already stored in the scope plus
// one (an empty scope gives 1). Nothing is reserved.

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

namespace dalu {

using Scope = std::vector<std::pair<QString, QVariant>>; // column = value, all must hold

// Throws DbError; throws std::invalid_argument for a table or column that is
// not in the schema (names are never taken from user input).
int nextNumber(const QSqlDatabase& db, const QString& table, const QString& column,
               const Scope& scope = {});

} // namespace dalu
