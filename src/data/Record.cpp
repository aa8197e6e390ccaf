#include "data/Record.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/RowSet.h"

#include <QHash>
#include <QSqlQuery>
#include <stdexcept>

namespace dalu {

namespace {
QHash<QString, std::vector<Record::Rule>>& tableRules() {
    static QHash<QString, std::vector<Record::Rule>> rules;
    return rules;
}

QString whereKey(const TableDef& t) {
    QStringList parts;
    for (const QString& k : t.key) parts << k + QStringLiteral(" = ?");
    return parts.join(QStringLiteral(" AND "));
}

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}
} // namespace

Record::Record(const TableDef& t, Mode m)
    : table_(&t), mode_(m), values_(t.columns.size()), originals_(t.columns.size()),
      known_(t.columns.size(), m == Mode::Insert) {}

Record Record::append(const QString& table) { return Record(schema::table(table), Mode::Insert); }

Record Record::edit(const QString& table, const RowSet& rows, int row) {
    Record r(schema::table(table), Mode::Edit);
    for (size_t i = 0; i < r.table_->columns.size(); ++i) {
        const int c = rows.column(r.table_->columns[i].name);
        if (c < 0) continue;
        r.values_[i] = r.originals_[i] = rows.value(row, c);
        r.known_[i] = true;
    }
    for (const QString& k : r.table_->key)
        if (!r.known_[size_t(r.indexOf(k))]) throw std::invalid_argument("row set lacks a key column");
    return r;
}

std::optional<Record> Record::load(const QSqlDatabase& db, const QString& table,
                                   const QVariantList& key) {
    const TableDef& t = schema::table(table);
    if (t.key.isEmpty() || key.size() != t.key.size()) throw std::invalid_argument("incomplete key");
    const RowSet rows =
        RowSet::fetch(db, QStringLiteral("SELECT * FROM %1 WHERE %2").arg(t.name, whereKey(t)), key);
    if (rows.isEmpty()) return std::nullopt;
    return edit(table, rows, 0);
}

void Record::addTableRule(const QString& table, Rule r) {
    tableRules()[table].push_back(std::move(r));
}

int Record::indexOf(const QString& column) const {
    for (size_t i = 0; i < table_->columns.size(); ++i)
        if (table_->columns[i].name == column) return int(i);
    return -1;
}

QVariant Record::value(const QString& column) const {
    const int i = indexOf(column);
    return i < 0 ? QVariant() : values_[size_t(i)];
}

QVariant Record::original(const QString& column) const {
    const int i = indexOf(column);
    return i < 0 ? QVariant() : originals_[size_t(i)];
}

void Record::setValue(const QString& column, const QVariant& v) {
    const int i = indexOf(column);
    if (i < 0) throw std::invalid_argument(("no column " + column + " in " + table_->name).toStdString());
    values_[size_t(i)] = v;
    known_[size_t(i)] = true;
}

bool Record::isBlank(const QString& column) const {
    const QVariant v = value(column);
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

QVariantList Record::keyValues() const {
    QVariantList out;
    for (const QString& k : table_->key) out << value(k);
    return out;
}

void Record::numberOnPost(const QString& column, const QStringList& scope) {
    if (indexOf(column) < 0) throw std::invalid_argument("no such column");
    numberColumn_ = column;
    numberScope_ = scope;
}

void Record::cancel() {
    values_ = originals_;
    if (mode_ == Mode::Insert) std::fill(values_.begin(), values_.end(), QVariant());
}

bool Record::post(QString* error) {
    Data1* d = Data1::instance();
    if (!d) {
        setError(error, QStringLiteral("Pas de connexion."));
        return false;
    }
    return post(d->C1(), d->currentUserName(), error);
}

bool Record::post(const QSqlDatabase& db, const QString& user, QString* error) {
    if (table_->audited()) {
        if (isInsert()) setValue(QStringLiteral("CREE_PAR"), user);
        setValue(QStringLiteral("MODIFIER_PAR"), user);
    }
    for (const Rule& r : tableRules().value(table_->name)) r(*this);
    for (const Rule& r : rules_) r(*this);

    const bool numbered = isInsert() && !numberColumn_.isEmpty();
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (numbered) {
            Scope scope;
            for (const QString& c : numberScope_) scope.emplace_back(c, value(c));
            try {
                setValue(numberColumn_, nextNumber(db, table_->name, numberColumn_, scope));
            } catch (const DbError& e) {
                setError(error, e.text());
                return false;
            }
        }
        bool keyViolation = false;
        if (postOnce(db, error, &keyViolation)) return true;
        if (!numbered || !keyViolation) return false;
        // Retry only when the number itself was taken in the meantime.
        QStringList where{numberColumn_ + QStringLiteral(" = ?")};
        QVariantList params{value(numberColumn_)};
        for (const QString& c : numberScope_) {
            where << c + QStringLiteral(" = ?");
            params << value(c);
        }
        try {
            const QVariant n = scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                                              .arg(table_->name, where.join(QStringLiteral(" AND "))),
                                      params);
            if (n.toInt() == 0) return false;
        } catch (const DbError&) {
            return false;
        }
    }
    return false;
}

bool Record::postOnce(const QSqlDatabase& db, QString* error, bool* keyViolation) {
    for (size_t i = 0; i < table_->columns.size(); ++i) {
        const ColumnDef& c = table_->columns[i];
        if (!c.notNull || c.generated || !known_[i]) continue;
        if (isBlank(c.name)) {
            setError(error, QStringLiteral("Valeur obligatoire : ") + c.name);
            return false;
        }
    }

    QString sql;
    QVariantList params;
    if (isInsert()) {
        QStringList cols, marks;
        for (size_t i = 0; i < table_->columns.size(); ++i) {
            const ColumnDef& c = table_->columns[i];
            if (values_[i].isNull() && (c.generated || !known_[i])) continue;
            cols << c.name;
            marks << QStringLiteral("?");
            params << values_[i];
        }
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table_->name, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    } else {
        if (table_->key.isEmpty()) {
            setError(error, QStringLiteral("Table sans clé : ") + table_->name);
            return false;
        }
        QStringList sets;
        for (size_t i = 0; i < table_->columns.size(); ++i) {
            if (!known_[i] || values_[i] == originals_[i]) continue;
            // The same value of another type (an edit widget's text) is no change.
            if (values_[i].toString() == originals_[i].toString() &&
                values_[i].isNull() == originals_[i].isNull() &&
                table_->columns[i].type != ColType::Blob)
                continue;
            sets << table_->columns[i].name + QStringLiteral(" = ?");
            params << values_[i];
        }
        if (sets.isEmpty()) return true;
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(table_->name, sets.join(QStringLiteral(", ")), whereKey(*table_));
        for (const QString& k : table_->key) params << original(k);
    }

    QSqlDatabase conn = db;
    const bool ownTransaction = conn.transaction();
    QString failure;
    QString code;
    {
        QSqlQuery q(conn);
        if (!q.prepare(sql)) {
            failure = DbError::clientText(q.lastError());
            code = q.lastError().nativeErrorCode();
        } else {
            for (const QVariant& p : params) q.addBindValue(p);
            if (!q.exec()) {
                failure = DbError::clientText(q.lastError());
                code = q.lastError().nativeErrorCode();
            }
        }
    }
    if (failure.isEmpty() && ownTransaction && !conn.commit())
        failure = DbError::clientText(conn.lastError());
    if (!failure.isEmpty()) {
        if (ownTransaction) conn.rollback();
        setError(error, failure);
        *keyViolation = code == QLatin1String("-803");
        return false;
    }
    originals_ = values_;
    mode_ = Mode::Edit;
    return true;
}

bool Record::remove(const QSqlDatabase& db, const QString& table, const QVariantList& key,
                    QString* error) {
    const TableDef& t = schema::table(table);
    if (t.key.isEmpty() || key.size() != t.key.size()) {
        setError(error, QStringLiteral("Clé incomplète : ") + table);
        return false;
    }
    try {
        exec(db, QStringLiteral("DELETE FROM %1 WHERE %2").arg(t.name, whereKey(t)), key);
        return true;
    } catch (const DbError& e) {
        setError(error, e.text());
        return false;
    }
}

} // namespace dalu
