/*
 * Queries the JOURNAL table and interprets the row texts it stores. rows() lists entries under a
 * filter, history() follows one record, and texts() fetches the before and after texts of a single
 * entry. Those texts hold a COLUMN=value line per column; parse() splits them into pairs and
 * compare() lines up the two sides for display. No state is kept between calls.
 */
#include "shell/JournalQueries.h"

#include "data/DbError.h"
#include "data/Schema.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace dalu::journal {

namespace {
// rows() splits this on ", " to name the columns of an empty result, so the separator must stay
// exactly that.
const QString kListColumns =
    QStringLiteral("NUM, DATE_HEURE, UTILISATEUR, POSTE, TABLE_NOM, OPERATION, CLE");

// Null becomes an empty string, and a value delivered as bytes is decoded as UTF-8.
QString text(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}
} // namespace

// Placeholders are positional, so each condition appends its value as it is added. With a user and
// a key but no table, the values are the period's, then the user, then the key.
QString rowsSql(const Filter& f, QVariantList* params) {
    // Newest first along the descending date index; the period bounds the
    // walk, the other filters only thin it out.
    QString sql = QStringLiteral("SELECT %1 FROM JOURNAL WHERE %2")
                      .arg(kListColumns, f.period.where(QStringLiteral("DATE_HEURE")));
    *params = f.period.params();
    if (!f.user.isEmpty()) {
        sql += QStringLiteral(" AND UTILISATEUR = ?");
        *params << f.user;
    }
    if (!f.table.isEmpty()) {
        sql += QStringLiteral(" AND TABLE_NOM = ?");
        *params << f.table;
    }
    // A key of spaces only counts as no filter.
    if (!f.key.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND CLE CONTAINING ?");
        *params << f.key.trimmed();
    }
    // NUM settles the order of entries sharing the same DATE_HEURE.
    return sql + QStringLiteral(" ORDER BY DATE_HEURE DESC, NUM DESC");
}

RowSet rows(const QSqlDatabase& db, const Filter& f) {
    // An incomplete period returns no rows, but still the column names, without querying the
    // database.
    if (!f.period.du.isValid() || !f.period.au.isValid())
        return RowSet(kListColumns.split(QStringLiteral(", ")));
    QVariantList params;
    const QString sql = rowsSql(f, &params);
    return RowSet::fetch(db, sql, params);
}

// Ascending NUM, the reverse of the list's direction, and the key must match exactly.
QString historySql() {
    return QStringLiteral("SELECT %1, AVANT, APRES FROM JOURNAL WHERE TABLE_NOM = ? AND CLE = ?"
                          " ORDER BY NUM")
        .arg(kListColumns);
}

RowSet history(const QSqlDatabase& db, const QString& table, const QString& key) {
    return RowSet::fetch(db, historySql(), {table, key});
}

// Returns false when no entry has this number, leaving both outputs untouched.
bool texts(const QSqlDatabase& db, const QVariant& num, QString* avant, QString* apres) {
    const RowSet r =
        RowSet::fetch(db, QStringLiteral("SELECT AVANT, APRES FROM JOURNAL WHERE NUM = ?"), {num});
    if (r.rowCount() == 0) return false;
    *avant = text(r.value(0, 0));
    *apres = text(r.value(0, 1));
    return true;
}

QStringList users(const QSqlDatabase& db) {
    // The next name after the last one, through the index: as many look-ups
    // as there are users, whatever the size of the journal.
    QStringList out;
    QString last;
    for (;;) {
        const QVariant next =
            scalar(db, QStringLiteral("SELECT MIN(UTILISATEUR) FROM JOURNAL WHERE UTILISATEUR > ?"),
                   {last});
        // MIN over no rows is NULL, which ends the loop once no name is greater than `last`. The
        // strict comparison makes each step move forward.
        if (next.isNull()) break;
        last = next.toString();
        out << last;
    }
    return out;
}

// Values may span lines, so a line that doesn't start a column continues the previous value:
// "NOM=Dupont", "NOTE=a", "b" gives NOM "Dupont" and NOTE "a", newline, "b". For a table known to
// the schema, the name before "=" must also be one of its columns, so a note's line "X=1" isn't
// taken for a column X.
QList<std::pair<QString, QString>> parse(const QString& table, const QString& text) {
    QList<std::pair<QString, QString>> out;
    if (text.isEmpty()) return out;
    const TableDef* def = schema::find(table);
    static const QRegularExpression name(QStringLiteral("^([A-Z0-9_$]+)="));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = name.match(line);
        const bool starts = m.hasMatch() && (def ? def->has(m.captured(1)) : true);
        // A first line without a column name still opens an entry, with an empty name; out.last()
        // below needs one to exist.
        if (starts || out.isEmpty()) {
            const QString column = starts ? m.captured(1) : QString();
            out.append({column, starts ? line.mid(m.capturedLength()) : line});
        } else {
            out.last().second += QLatin1Char('\n') + line;
        }
    }
    return out;
}

// Merges both sides into one list: columns A, B, D before and A, C, D after give A, C, B, D, where
// B has only a before value and C only an after value.
QList<Field> compare(const QString& table, const QString& avant, const QString& apres) {
    const auto before = parse(table, avant);
    const auto after = parse(table, apres);
    QList<Field> out;
    const auto indexOf = [&out](const QString& column) {
        for (int i = 0; i < out.size(); ++i)
            if (out[i].column == column) return i;
        return -1;
    };
    for (const auto& [column, value] : before) {
        Field f;
        f.column = column;
        f.before = value;
        f.hadBefore = true;
        out << f;
    }
    // Columns of the row after in their order; one the row before lacked
    // (added to the table since) goes where it stands after.
    int at = 0;
    for (const auto& [column, value] : after) {
        int i = indexOf(column);
        if (i < 0) {
            Field f;
            f.column = column;
            out.insert(at, f);
            i = at;
        }
        out[i].after = value;
        out[i].hasAfter = true;
        // The next new column goes right behind this one.
        at = i + 1;
    }
    return out;
}

} // namespace dalu::journal
