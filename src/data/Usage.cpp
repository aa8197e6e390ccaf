/*
 * Finds which tables hold rows that name a given row by asking the database for its own foreign
 * keys. referencesTo() turns the system tables into one Reference per constraint; find() keeps
 * those that match the caller's key and probes each referencing table for one row. usedIn() and
 * isUsed() differ only in whether find() goes on after the first hit. Nothing is cached, so each
 * call reads the constraints again.
 */
#include "data/Usage.h"

#include "data/RowSet.h"

namespace dalu::usage {

std::vector<Reference> referencesTo(const QSqlDatabase& db, const QString& table) {
    // Each column of a foreign key beside the column of the unique key it
    // matches (same position in both indexes).
    const RowSet rows = RowSet::fetch(
        db,
        QStringLiteral(
            "SELECT TRIM(FK.RDB$CONSTRAINT_NAME), TRIM(FK.RDB$RELATION_NAME), "
            "TRIM(FS.RDB$FIELD_NAME), TRIM(US.RDB$FIELD_NAME), TRIM(R.RDB$DELETE_RULE) "
            "FROM RDB$RELATION_CONSTRAINTS UQ "
            "JOIN RDB$REF_CONSTRAINTS R ON R.RDB$CONST_NAME_UQ = UQ.RDB$CONSTRAINT_NAME "
            "JOIN RDB$RELATION_CONSTRAINTS FK ON FK.RDB$CONSTRAINT_NAME = R.RDB$CONSTRAINT_NAME "
            "JOIN RDB$INDEX_SEGMENTS FS ON FS.RDB$INDEX_NAME = FK.RDB$INDEX_NAME "
            "JOIN RDB$INDEX_SEGMENTS US ON US.RDB$INDEX_NAME = UQ.RDB$INDEX_NAME "
            " AND US.RDB$FIELD_POSITION = FS.RDB$FIELD_POSITION "
            "WHERE UQ.RDB$RELATION_NAME = ? "
            "ORDER BY FK.RDB$CONSTRAINT_NAME, FS.RDB$FIELD_POSITION"),
        {table});
    // Rows arrive sorted by constraint, then by position, so a change of name starts a new
    // Reference. A key of two columns gives two rows and ends as one Reference with two entries in
    // each list; without that order it would be split.
    std::vector<Reference> out;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString name = rows.value(r, 0).toString();
        if (out.empty() || out.back().constraint != name) {
            Reference ref;
            ref.constraint = name;
            ref.table = rows.value(r, 1).toString();
            ref.cascade = rows.value(r, 4).toString() == QLatin1String("CASCADE");
            out.push_back(std::move(ref));
        }
        out.back().columns << rows.value(r, 2).toString();
        out.back().referenced << rows.value(r, 3).toString();
    }
    return out;
}

namespace {

QStringList find(const QSqlDatabase& db, const QString& table, const Key& key,
                 const QStringList& goesWith, bool first) {
    QStringList keyColumns;
    for (const auto& [column, value] : key)
        keyColumns << column;
    QStringList out;
    for (const Reference& ref : referencesTo(db, table)) {
        // A table is skipped as a duplicate only once a row was found in it, so its second foreign
        // key is still probed when the first matched nothing.
        if (ref.cascade || goesWith.contains(ref.table) || out.contains(ref.table)) continue;
        // Compared as sorted copies, because the caller may give the key's columns in another
        // order. The comparison is exact, case included, and an empty key matches no constraint.
        QStringList sorted = ref.referenced, wanted = keyColumns;
        sorted.sort();
        wanted.sort();
        if (sorted != wanted) continue;
        // Names come from the system tables, values are bound.
        QStringList conditions;
        QVariantList params;
        for (int i = 0; i < ref.columns.size(); ++i) {
            conditions << QStringLiteral("\"%1\" = ?").arg(ref.columns[i]);
            // Values follow the order of the conditions, not that of the key. With columns (A, B)
            // referencing (Y, X) and the key X=1, Y=2, the parameters are 2, 1.
            for (const auto& [column, value] : key)
                if (column == ref.referenced[i]) params << value;
        }
        const QString sql = QStringLiteral("SELECT FIRST 1 1 FROM \"%1\" WHERE %2")
                                .arg(ref.table, conditions.join(QStringLiteral(" AND ")));
        // The query selects the constant 1, so null here stands for no matching row.
        if (scalar(db, sql, params).isNull()) continue;
        out << ref.table;
        if (first) break;
    }
    return out;
}

} // namespace

QStringList usedIn(const QSqlDatabase& db, const QString& table, const Key& key,
                   const QStringList& goesWith) {
    return find(db, table, key, goesWith, false);
}

bool isUsed(const QSqlDatabase& db, const QString& table, const Key& key,
            const QStringList& goesWith) {
    return !find(db, table, key, goesWith, true).isEmpty();
}

} // namespace dalu::usage
