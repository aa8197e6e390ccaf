/*
 * Builds one SELECT MAX query over the scope's columns and returns the result plus one; names are
 * checked against the schema because they are pasted into the SQL, while values are bound.
 */
#include "data/Numbering.h"

#include "data/RowSet.h"
#include "data/Schema.h"

#include <stdexcept>

namespace dalu {

int nextNumber(const QSqlDatabase& db, const QString& table, const QString& column,
               const Scope& scope) {
    const TableDef* t = schema::find(table);
    if (!t || !t->has(column)) throw std::invalid_argument("not a numbered column");
    QString sql = QStringLiteral("SELECT MAX(%1) FROM %2").arg(column, table);
    QVariantList params;
    QStringList where;
    for (const auto& [col, value] : scope) {
        if (!t->has(col)) throw std::invalid_argument("not a scope column");
        where << col + QStringLiteral(" = ?");
        params << value;
    }
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    const QVariant max = scalar(db, sql, params);
    // MAX over no rows is NULL, so the first number is 0 + 1 = 1.
    return (max.isNull() ? 0 : max.toInt()) + 1;
}

} // namespace dalu
