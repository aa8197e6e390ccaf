#pragma once
// Table descriptors of the database. They mirror schema.sql; a test compares
// them with the live database so the two never drift.

#include <QString>
#include <QStringList>
#include <vector>

namespace dalu {

enum class ColType { Integer, Double, Varchar, Date, Timestamp, Blob };

struct ColumnDef {
    QString name;
    ColType type;
    int size = 0;        // characters, for Varchar
    bool notNull = false;
    bool generated = false; // filled by the database (identity)
};

struct TableDef {
    QString name;
    QStringList key; // empty: no key (IDENTITE)
    std::vector<ColumnDef> columns;
    bool postsEvent = true; // has an EV_<table> trigger

    const ColumnDef* column(const QString& col) const;
    bool has(const QString& col) const { return column(col) != nullptr; }
    bool audited() const { return has(QStringLiteral("CREE_PAR")); }
    QString eventName() const { return QStringLiteral("EV_") + name; }
};

// A figure the database keeps from other rows (triggers named TS_...): its
// column, and the statement that computes it again for every row.
struct StoredFigure {
    QString table;
    QString column;
    QString fill;
};

// A table the database keeps from other rows (procedures and triggers named
// TS_...): its name, and the statements that fill it again from every row.
struct StoredTable {
    QString name;
    QStringList fill;
};

namespace schema {
const std::vector<TableDef>& tables();
const std::vector<StoredFigure>& storedFigures();
const std::vector<StoredTable>& storedTables();
// Counts the rows of a stored table that differ from what its sources give
// (its fill's SELECT): missing on either side, or a figure apart by more
// than a thousandth.
QString storedDifferences(const StoredTable& t);
// Throws std::out_of_range for a name that is not a table of the database.
const TableDef& table(const QString& name);
const TableDef* find(const QString& name);

// The tasks registered at every connection (so older databases gain them):
// the ten screens, "B_Utilisateur" (administering users and tasks) and
// "B_Restore_base_Principal" (replacing the working database by an archive).
QStringList standardTasks();
// The tasks the empty database brings, granted to "admin": the ten screens,
// then "B_Achat", "B_IDENTITE", "B_Sauvgarger_Base", "B_Restore_base" and the
// later screens' tasks. A database older than one of these gains it at
// connection, granted to "admin" as well.
QStringList initialTasks();
} // namespace schema

} // namespace dalu
