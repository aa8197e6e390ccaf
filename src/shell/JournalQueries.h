#pragma once
// Reading the journal of changes (JOURNAL, written by the JR_ triggers only).
// The list never carries the row texts: AVANT and APRES are read for one
// row, or for one row's history, when they are shown. Every list read is
// bounded by its period and walks IX_JOURNAL_DATE; a history walks
// IX_JOURNAL_CLE.

#include "data/Period.h"
#include "data/RowSet.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace dalu::journal {

// What the list shows: a period (both bounds), and when not empty a user, a
// table and a text the key contains (any case).
struct Filter {
    Period period;
    QString user;
    QString table;
    QString key;
    bool operator==(const Filter&) const = default;
};

// NUM, DATE_HEURE, UTILISATEUR, POSTE, TABLE_NOM, OPERATION, CLE, newest
// first. Throws DbError; a period without both bounds reads nothing.
RowSet rows(const QSqlDatabase& db, const Filter& filter);
// The statement and its parameters, as rows() runs it.
QString rowsSql(const Filter& filter, QVariantList* params);

// Every row of `table` and `key`, oldest first, with AVANT and APRES.
RowSet history(const QSqlDatabase& db, const QString& table, const QString& key);
// Its statement: two parameters, the table and the key.
QString historySql();

// AVANT and APRES of row `num` (empty texts for a null); false when the row
// is not there.
bool texts(const QSqlDatabase& db, const QVariant& num, QString* avant, QString* apres);

// The users the journal names, in order (one index look-up each).
QStringList users(const QSqlDatabase& db);

// One column of a journaled row, before and after.
struct Field {
    QString column;
    QString before;
    QString after;
    bool hadBefore = false; // the row before held the column
    bool hasAfter = false;  // the row after holds it
    bool changed() const { return hadBefore != hasAfter || before != after; }
};

// A row's text ("COLUMN=value" a line) as columns and values, in order. A
// line that does not start with a column of `table` continues the value
// above it (a remark typed on several lines).
QList<std::pair<QString, QString>> parse(const QString& table, const QString& text);
// The columns of `avant` and `apres` side by side, in the table's order.
QList<Field> compare(const QString& table, const QString& avant, const QString& apres);

} // namespace dalu::journal
