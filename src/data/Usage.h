#pragma once
// Whether a row is used, and where: the tables whose foreign keys name it,
// read from the database's own constraints (RDB$RELATION_CONSTRAINTS,
// RDB$REF_CONSTRAINTS, RDB$INDEX_SEGMENTS), so that a table added with its
// key is counted without any list kept by hand. The screens say the result
// in their own words; the keys refuse the delete anyway.

#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

namespace dalu::usage {

// A foreign key naming rows of another table: the referencing table, its
// columns and the referenced columns they match (in the key's order), and
// whether the referencing rows go with the row (ON DELETE CASCADE).
struct Reference {
    QString constraint;
    QString table;
    QStringList columns;
    QStringList referenced;
    bool cascade = false;
};

// Every foreign key that names rows of `table`, by constraint name.
// Throws DbError.
std::vector<Reference> referencesTo(const QSqlDatabase& db, const QString& table);

// A row of a table, told by the values of one of its keys (column, value).
using Key = std::vector<std::pair<QString, QVariant>>;

// The tables holding at least one row that names the row `key` of `table`
// through a foreign key on exactly these columns, in the keys' order (each
// table once). Keys that delete their rows with it (ON DELETE CASCADE) and
// the tables of `goesWith` (removed with it by the caller) are left out.
// Throws DbError.
QStringList usedIn(const QSqlDatabase& db, const QString& table, const Key& key,
                   const QStringList& goesWith = {});
// True when usedIn() names any table; stops at the first one found.
bool isUsed(const QSqlDatabase& db, const QString& table, const Key& key,
            const QStringList& goesWith = {});

} // namespace dalu::usage
