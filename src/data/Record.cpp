/*
 * Holds one row of a schema table in memory and inserts, updates or deletes it, detecting changes
 * made elsewhere. values_, originals_, known_ and read_ run parallel to the table's columns, and
 * the SQL is built from them. post() stamps, applies rules, checks values, then calls postOnce()
 * inside two loops: the inner waits out locks, the outer takes a new number when the first was
 * taken. Updates and removeAsRead() put values read earlier into the WHERE clause, so zero rows
 * affected means the row changed or is gone. classify() reduces database errors to a Failure,
 * which failureText() words.
 */
#include "data/Record.h"
#include "data/Security.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/RowSet.h"
#include "data/Schema.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace dalu {

namespace {
// Rules shared by all Records of a table, by table name; a function-local static exists from its
// first use, whatever the order in which other statics are built.
QHash<QString, std::vector<Record::Rule>>& tableRules() {
    static QHash<QString, std::vector<Record::Rule>> rules;
    return rules;
}

// One placeholder per key column, in the order of t.key; whoever binds the values must follow that
// same order.
QString whereKey(const TableDef& t) {
    QStringList parts;
    for (const QString& k : t.key)
        parts << k + QStringLiteral(" = ?");
    return parts.join(QStringLiteral(" AND "));
}

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

QString textOf(const QVariant& v) {
    return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
}

// The same stored value, whatever type an editor gave it.
bool sameValue(const QVariant& a, const QVariant& b, ColType type) {
    // Null equals only null, so emptying a field counts as a change. Otherwise a difference of
    // type alone does not: the integer 12 and the text "12" have the same text and are treated as
    // equal, which keeps an untouched field out of the UPDATE.
    if (a.isNull() != b.isNull()) return false;
    if (a.isNull()) return true;
    if (type == ColType::Blob) return a.toByteArray() == b.toByteArray();
    if (a == b) return true;
    return textOf(a) == textOf(b);
}
} // namespace

// known_ marks columns whose value this Record can vouch for, read_ those that came from the
// database. A new row knows all its columns, so a required one nobody filled in is still caught;
// an edited row starts with none known and edit() marks what the row set holds.
Record::Record(const TableDef& t, Mode m)
    : table_(&t), mode_(m), values_(t.columns.size()), originals_(t.columns.size()),
      known_(t.columns.size(), m == Mode::Insert), read_(t.columns.size(), false) {}

Record Record::append(const QString& table) {
    return Record(schema::table(table), Mode::Insert);
}

Record Record::edit(const QString& table, const RowSet& rows, int row) {
    Record r(schema::table(table), Mode::Edit);
    for (size_t i = 0; i < r.table_->columns.size(); ++i) {
        const int c = rows.column(r.table_->columns[i].name);
        // A column the row set does not carry stays unknown: it is neither checked nor written
        // unless setValue() gives it a value.
        if (c < 0) continue;
        r.values_[i] = r.originals_[i] = rows.value(row, c);
        r.known_[i] = r.read_[i] = true;
    }
    // Without its whole key the row could not be found again by the UPDATE or DELETE.
    for (const QString& k : r.table_->key)
        if (!r.known_[size_t(r.indexOf(k))])
            throw std::invalid_argument("row set lacks a key column");
    return r;
}

std::optional<Record> Record::load(const QSqlDatabase& db, const QString& table,
                                   const QVariantList& key) {
    // The values in key must follow the order of the table's key columns, since whereKey() numbers
    // nothing and binding is by position.
    const TableDef& t = schema::table(table);
    if (t.key.isEmpty() || key.size() != t.key.size())
        throw std::invalid_argument("incomplete key");
    const RowSet rows = RowSet::fetch(
        db, QStringLiteral("SELECT * FROM %1 WHERE %2").arg(t.name, whereKey(t)), key);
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
    if (i < 0)
        throw std::invalid_argument(("no column " + column + " in " + table_->name).toStdString());
    values_[size_t(i)] = v;
    // Known but not read: a column set without having been fetched is written with no guard on its
    // former value, because there is none to compare.
    known_[size_t(i)] = true;
}

// An empty string counts as blank as well as null, so a required text field cannot be satisfied by
// "". A name the table lacks gives a null value and is blank too.
bool Record::isBlank(const QString& column) const {
    const QVariant v = value(column);
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

QVariantList Record::keyValues() const {
    QVariantList out;
    for (const QString& k : table_->key)
        out << value(k);
    return out;
}

// Only notes the request; the number is picked in post(), as late as possible, and only for a new
// row. The scope columns are checked when nextNumber() runs.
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
    failure_ = Failure::None;
    failedColumn_.clear();
    // The stamps are set before the rules run, so a rule sees them; the creator is written on
    // insert only and then stays.
    if (table_->audited()) {
        if (isInsert()) setValue(QStringLiteral("CREE_PAR"), user);
        setValue(QStringLiteral("MODIFIER_PAR"), user);
    }
    // Table rules run before the Record's own, and both before the value checks, so whatever a
    // rule sets is checked like typed input. value() returns a copy of the rule list, so the loop
    // is not disturbed if that list changes meanwhile.
    for (const Rule& r : tableRules().value(table_->name))
        r(*this);
    for (const Rule& r : rules_)
        r(*this);

    // Every value written must fit its column: nothing is wrapped, cut or
    // emptied on the way. An unchanged stored value is not judged.
    for (size_t i = 0; i < table_->columns.size(); ++i) {
        if (!known_[i]) continue;
        const ColumnDef& c = table_->columns[i];
        QVariant normalised;
        const QString why = checkValue(c, values_[i], &normalised);
        // Judged on the value as given, before normalising. A stored text that is longer than its
        // column definition allows therefore does not block a save that leaves it alone.
        const bool unchanged =
            !isInsert() && read_[i] && sameValue(values_[i], originals_[i], c.type);
        if (!why.isEmpty()) {
            if (unchanged) continue;
            failure_ = Failure::Invalid;
            failedColumn_ = c.name;
            setError(error, why);
            return false;
        }
        // The converted form is what gets bound: the text " 12 " in an integer column becomes the
        // number 12.
        values_[i] = normalised;
    }

    const bool numbered = isInsert() && !numberColumn_.isEmpty();
    QElapsedTimer trying;
    trying.start();
    for (int attempt = 0;; ++attempt) {
        if (numbered) {
            Scope scope;
            for (const QString& c : numberScope_)
                scope.emplace_back(c, value(c));
            try {
                // Read afresh at each attempt, since the previous number has just been found
                // taken. If the largest stored is 7, this gives 8; should 8 be inserted elsewhere
                // first, the next attempt finds 8 and gives 9.
                setValue(numberColumn_, nextNumber(db, table_->name, numberColumn_, scope));
            } catch (const DbError& e) {
                failure_ = classify(e.code(), e.text());
                setError(error,
                         failure_ == Failure::Unreachable ? failureText(failure_) : e.text());
                return false;
            }
        }
        // Another workstation's save held a row this one writes too (a
        // statement's stored amount, say): the whole save runs again; a change
        // it made to this very row is then found by the checked update.
        const Failure f = saveAgainWhileHeld([&](bool& held) {
            if (postOnce(db, error)) return Failure::None;
            // Only a lock conflict lets the inner loop repeat the same save; other failures come
            // straight back with failure_ and the error text already set by postOnce().
            held = lockConflict_;
            return failure_;
        });
        if (f == Failure::None) return true;
        if (f == Failure::Busy) {
            failure_ = Failure::Busy;
            setError(error, failureText(failure_));
            return false;
        }
        if (!numbered || failure_ != Failure::Duplicate) return false;
        // Retry only when the number itself was taken in the meantime.
        QStringList where{numberColumn_ + QStringLiteral(" = ?")};
        // Counts the rows that now hold this number in this scope. Zero means the duplicate came
        // from another unique column, such as a name; a new number would not cure that, so the
        // Duplicate failure is returned as it stands.
        QVariantList params{value(numberColumn_)};
        for (const QString& c : numberScope_) {
            where << c + QStringLiteral(" = ?");
            params << value(c);
        }
        try {
            const QVariant n = scalar(db,
                                      QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                                          .arg(table_->name, where.join(QStringLiteral(" AND "))),
                                      params);
            if (n.toInt() == 0) return false;
        } catch (const DbError&) {
            return false;
        }
        // Another post took this number first: the next one is taken. A post
        // saving back to back can take each next number first; a short random
        // pause breaks the step, and the save gives up only after twenty
        // tries and five seconds.
        if (attempt >= 19 && trying.elapsed() >= 5000) return false;
        // The third attempt and later ones are followed by a pause of 1 to 19 ms, as the upper
        // bound of bounded() is excluded.
        if (attempt >= 2) QThread::msleep(QRandomGenerator::global()->bounded(1, 20));
    }
}

namespace {
// A key violation on a table the database keeps itself.
bool namesStoredTable(const QString& text) {
    // Matched with its quotes, so a table whose name merely begins with a stored table's name is
    // not taken for it.
    for (const StoredTable& t : schema::storedTables())
        if (text.contains(QStringLiteral("on table \"%1\"").arg(t.name))) return true;
    return false;
}
} // namespace

// Makes one attempt at the INSERT or UPDATE and returns true when it is stored or nothing needed
// writing. On failure it sets failure_, the error text and lockConflict_, which tells post()
// whether trying again can help. The Record's values, originals and mode change only on success,
// so a further attempt starts from the same state.
bool Record::postOnce(const QSqlDatabase& db, QString* error) {
    failure_ = Failure::None;
    lockConflict_ = false;
    for (size_t i = 0; i < table_->columns.size(); ++i) {
        const ColumnDef& c = table_->columns[i];
        // Generated columns are left to the database, and a column that was never read or set
        // cannot be judged.
        if (!c.notNull || c.generated || !known_[i]) continue;
        if (isBlank(c.name)) {
            failure_ = Failure::Invalid;
            failedColumn_ = c.name;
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
            // A null in a generated column is left out so that the database fills it in. Other
            // nulls of a new row are sent as explicit NULLs, and a column default does not replace
            // those.
            if (values_[i].isNull() && (c.generated || !known_[i])) continue;
            cols << c.name;
            marks << QStringLiteral("?");
            params << values_[i];
        }
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table_->name, cols.join(QStringLiteral(", ")),
                       marks.join(QStringLiteral(", ")));
    } else {
        if (table_->key.isEmpty()) {
            failure_ = Failure::Refused;
            setError(error, QStringLiteral("Table sans clé : ") + table_->name);
            return false;
        }
        QStringList sets;
        QStringList guards;
        QVariantList guardParams;
        for (size_t i = 0; i < table_->columns.size(); ++i) {
            const ColumnDef& c = table_->columns[i];
            // Only columns that differ from what was read go into SET, so two workstations
            // changing different columns of one row do not overwrite each other.
            if (!known_[i] || sameValue(values_[i], originals_[i], c.type)) continue;
            sets << c.name + QStringLiteral(" = ?");
            params << values_[i];
            // The row must still hold what was read in the columns this save
            // changes; the stamps and the key (already in the WHERE) aside.
            if (read_[i] && c.type != ColType::Blob && !table_->key.contains(c.name) &&
                c.name != QLatin1String("MODIFIER_PAR") && c.name != QLatin1String("CREE_PAR")) {
                // Unlike "=", this comparison is true for two nulls, so a column read as null can
                // be guarded too. Example: a quantity read as 5 and changed to 8 sends 8 in SET
                // and 5 in the WHERE; if another save made it 6, no row matches and nothing is
                // overwritten.
                guards << c.name + QStringLiteral(" IS NOT DISTINCT FROM ?");
                guardParams << originals_[i];
            }
        }
        // Only the stamp changed: nothing to write.
        if (sets.isEmpty() ||
            (sets.size() == 1 && sets.first().startsWith(QLatin1String("MODIFIER_PAR "))))
            return true;
        QString where = whereKey(*table_);
        if (!guards.isEmpty())
            where += QStringLiteral(" AND ") + guards.join(QStringLiteral(" AND "));
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(table_->name, sets.join(QStringLiteral(", ")), where);
        // Binding is by position: SET values first, then the key, then the guards, as in the
        // statement. The key uses its original values, so a row whose key is being changed is
        // still found.
        for (const QString& k : table_->key)
            params << original(k);
        params += guardParams;
    }

    QSqlDatabase conn = db;
    // When no transaction could be started here, for instance because the caller already has one
    // open, this method neither commits nor rolls back; ending it is left to the caller.
    const bool ownTransaction = conn.transaction();
    QString failure;
    QString code;
    // Stays -1 until the statement has run. A driver that cannot count rows also reports -1, so
    // only an exact 0 is read as "no row matched".
    int written = -1;
    {
        // The query has its own block so that it is destroyed before the transaction is committed
        // or rolled back.
        QSqlQuery q(conn);
        if (!q.prepare(sql)) {
            failure = DbError::clientText(q.lastError());
            code = q.lastError().nativeErrorCode();
            connection::noteFailure(q.lastError());
        } else {
            for (const QVariant& p : params)
                q.addBindValue(p);
            if (!q.exec()) {
                failure = DbError::clientText(q.lastError());
                code = q.lastError().nativeErrorCode();
                connection::noteFailure(q.lastError());
            } else {
                written = q.numRowsAffected();
            }
        }
    }
    // lockConflict_ stays false on this path: the row really holds other values, and repeating the
    // same guarded update would match nothing again.
    if (failure.isEmpty() && written == 0) {
        // Nothing written: the row is gone, or holds other values now.
        if (ownTransaction) conn.rollback();
        // Assumed changed, then corrected to Deleted if the original key finds no row, or to the
        // failure of this second query if it fails as well.
        failure_ = Failure::Modified;
        try {
            const QString exists = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                                       .arg(table_->name, whereKey(*table_));
            QVariantList key;
            for (const QString& k : table_->key)
                key << original(k);
            if (scalar(db, exists, key).toInt() == 0) failure_ = Failure::Deleted;
        } catch (const DbError& e) {
            failure_ = classify(e.code(), e.text());
        }
        setError(error, failureText(failure_));
        return false;
    }
    // A commit can fail after the statement succeeded; its error then takes the same path as a
    // failed statement.
    if (failure.isEmpty() && ownTransaction && !conn.commit()) {
        failure = DbError::clientText(conn.lastError());
        code = conn.lastError().nativeErrorCode();
        connection::noteFailure(conn.lastError());
    }
    if (!failure.isEmpty()) {
        if (ownTransaction) conn.rollback();
        failure_ = classify(code, failure);
        // Two saves made the same stored row appear (a balance's first row
        // for a pair): the other one's is there now, the save runs again.
        if (failure_ == Failure::Duplicate && namesStoredTable(failure))
            failure_ = Failure::Modified;
        // Another try is offered only when the transaction was started here and has just been
        // rolled back. Inside a caller's transaction earlier statements would still be pending, so
        // repeating this one alone would not be a fresh start.
        lockConflict_ = ownTransaction && (failure_ == Failure::Modified || isHold(code, failure));
        setError(error, failureText(failure_, failure));
        return false;
    }
    // What was sent becomes the new reference for later comparisons. Nothing is read back from the
    // database, so values it worked out itself appear only after reload().
    originals_ = values_;
    // Columns written now count as read, so the next save guards them with the values just stored.
    for (size_t i = 0; i < read_.size(); ++i)
        read_[i] = read_[i] || known_[i];
    mode_ = Mode::Edit;
    return true;
}

// Looks the row up by its original key, so a key edited but not saved does not matter. Unsaved
// edits are dropped when the row is found; when it is gone, false is returned and the Record is
// left as it was.
bool Record::reload(const QSqlDatabase& db) {
    QVariantList key;
    for (const QString& k : table_->key)
        key << original(k);
    const std::optional<Record> stored = load(db, table_->name, key);
    if (!stored) return false;
    values_ = stored->values_;
    originals_ = stored->originals_;
    known_ = stored->known_;
    read_ = stored->read_;
    mode_ = Mode::Edit;
    return true;
}

// Deletes by key alone, without comparing other columns; removeAsRead() is the variant that
// refuses a row changed since it was read. `why`, when given, is set on every path.
bool Record::remove(const QSqlDatabase& db, const QString& table, const QVariantList& key,
                    QString* error, Failure* why) {
    const TableDef& t = schema::table(table);
    if (why) *why = Failure::None;
    if (t.key.isEmpty() || key.size() != t.key.size()) {
        if (why) *why = Failure::Refused;
        setError(error, QStringLiteral("Clé incomplète : ") + table);
        return false;
    }
    QString text;
    int removed = -1;
    const Failure f = saveAgainWhileHeld([&](bool& held) {
        return deleteOnce(db, QStringLiteral("DELETE FROM %1 WHERE %2").arg(t.name, whereKey(t)),
                          key, &removed, &text, held);
    });
    // The DELETE ran but matched no row, so another workstation removed it first. This is reported
    // as a failure, with its own reason.
    if (f == Failure::None && removed == 0) {
        if (why) *why = Failure::Deleted;
        setError(error, failureText(Failure::Deleted));
        return false;
    }
    if (why) *why = f;
    if (f == Failure::None) return true;
    setError(error, failureText(f, text));
    return false;
}

// Deletes the row only if each column read still holds its original value, apart from blobs and
// the `ignored` ones. This is stricter than post(), which guards only the columns it changes,
// because a delete would lose a change made to any of them.
bool Record::removeAsRead(const QSqlDatabase& db, const QStringList& ignored, QString* error) {
    failure_ = Failure::None;
    QStringList where{whereKey(*table_)};
    QVariantList params;
    for (const QString& k : table_->key)
        params << original(k);
    for (size_t i = 0; i < table_->columns.size(); ++i) {
        const ColumnDef& c = table_->columns[i];
        if (!read_[i] || c.type == ColType::Blob || table_->key.contains(c.name) ||
            ignored.contains(c.name))
            continue;
        where << c.name + QStringLiteral(" IS NOT DISTINCT FROM ?");
        // Added in step with the condition above, after the key values, since binding is by
        // position.
        params << originals_[i];
    }
    QString text;
    int removed = -1;
    failure_ = saveAgainWhileHeld([&](bool& held) {
        return deleteOnce(db,
                          QStringLiteral("DELETE FROM %1 WHERE %2")
                              .arg(table_->name, where.join(QStringLiteral(" AND "))),
                          params, &removed, &text, held);
    });
    if (failure_ == Failure::None && removed == 0) {
        // Nothing removed: the row is gone, or holds other values now.
        failure_ = Failure::Modified;
        try {
            QVariantList key;
            for (const QString& k : table_->key)
                key << original(k);
            if (scalar(db,
                       QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                           .arg(table_->name, whereKey(*table_)),
                       key)
                    .toInt() == 0)
                failure_ = Failure::Deleted;
        } catch (const DbError& e) {
            failure_ = classify(e.code(), e.text());
            text = e.text();
        }
    }
    if (failure_ == Failure::None) return true;
    setError(error, failureText(failure_, text));
    return false;
}

// One DELETE attempt. `removed` is written only when the statement ran, `text` and `held` only
// when something failed, so callers set their starting values beforehand. Through `held` the
// caller's loop learns whether another attempt makes sense.
Record::Failure Record::deleteOnce(const QSqlDatabase& db, const QString& sql,
                                   const QVariantList& params, int* removed, QString* text,
                                   bool& held) {
    QSqlDatabase conn = db;
    const bool ownTransaction = conn.transaction();
    QSqlError failure;
    {
        QSqlQuery q(conn);
        if (!q.prepare(sql)) {
            failure = q.lastError();
        } else {
            for (const QVariant& p : params)
                q.addBindValue(p);
            if (q.exec())
                *removed = q.numRowsAffected();
            else
                failure = q.lastError();
        }
    }
    if (!failure.isValid() && ownTransaction && !conn.commit()) failure = conn.lastError();
    if (!failure.isValid()) return Failure::None;
    // `failure` is already a copy, so the rollback cannot replace the error that is reported and
    // classified below.
    if (ownTransaction) conn.rollback();
    connection::noteFailure(failure);
    *text = DbError::clientText(failure);
    held = ownTransaction && isHold(failure.nativeErrorCode(), *text);
    return classify(failure.nativeErrorCode(), *text);
}

namespace {
// Atomic, so saves on different threads can count and be read without a lock.
std::atomic<long long> g_savedAgain{0};
}

long long Record::savedAgain() {
    return g_savedAgain;
}

// Runs `write` until it succeeds, fails for a reason other than a lock, or has been tried often
// and long enough, which gives Busy. `write` must leave nothing half done when it sets `held`,
// because it is called again from the start. The calling thread sleeps between attempts.
Record::Failure Record::saveAgainWhileHeld(const std::function<Failure(bool& held)>& write) {
    QElapsedTimer trying;
    trying.start();
    for (int again = 0;; ++again) {
        bool held = false;
        const Failure f = write(held);
        if (f == Failure::None || !held) return f;
        if (again >= 19 && trying.elapsed() >= 5000) return Failure::Busy;
        ++g_savedAgain;
        // The base pause doubles from 50 to 100, 200 and 400 ms, then stays there, and a random
        // extra of up to the same length keeps two workstations from colliding in step. Nineteen
        // pauses add up to at least 6750 ms (50 + 100 + 200 + 16 × 400), so the five seconds have
        // passed by the twentieth attempt.
        const int wait = 50 << qMin(again, 3);
        QThread::msleep(ulong(wait + QRandomGenerator::global()->bounded(wait + 1)));
    }
}

bool Record::isHold(const QString& sqlcode, const QString& text) {
    // The code alone is not enough, as it also covers errors that waiting does not cure; the text
    // must name a lock or a concurrent update too.
    if (sqlcode != QLatin1String("-913") && sqlcode != QLatin1String("-901")) return false;
    return text.contains(QLatin1String("concurrent update"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("deadlock"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("lock conflict"), Qt::CaseInsensitive);
}

// Returns an empty string when the value fits its column, otherwise the message for the user.
// `normalised` starts as the value itself and is replaced by the column's own type where a
// conversion applies. Null passes here; whether it is allowed is decided in postOnce().
QString Record::checkValue(const ColumnDef& c, const QVariant& v, QVariant* normalised) {
    if (normalised) *normalised = v;
    if (v.isNull() || !v.isValid()) return {};
    const bool isText = v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
    const QString shown =
        v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
    switch (c.type) {
    case ColType::Integer: {
        bool ok = false;
        qlonglong n = 0;
        if (isText) {
            n = shown.trimmed().toLongLong(&ok);
        } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double d = v.toDouble();
            // Only whole numbers pass: 3.0 becomes 3 and 3.5 is refused. The bound of 9.0e18 is
            // tested before the cast, because converting a double beyond the 64-bit range is
            // undefined.
            ok = std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e18;
            n = ok ? qlonglong(d) : 0;
        } else {
            n = v.toLongLong(&ok);
        }
        if (!ok)
            return QStringLiteral("La valeur « %1 » de %2 n'est pas un nombre entier.")
                .arg(shown, c.name);
        // The range is tested while the number is still 64 bits wide: 2147483648 is refused here
        // instead of wrapping to a negative number in the cast below.
        if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            return QStringLiteral("La valeur %1 de %2 dépasse les limites d'un nombre entier "
                                  "(de -2 147 483 648 à 2 147 483 647).")
                .arg(shown, c.name);
        if (normalised) *normalised = QVariant(int(n));
        return {};
    }
    case ColType::Double: {
        bool ok = false;
        // Text is read in the C locale, so "1.5" means the same on a workstation with any regional
        // settings.
        const double d = isText ? QLocale::c().toDouble(shown.trimmed(), &ok) : v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return QStringLiteral("La valeur « %1 » de %2 n'est pas un nombre valide.")
                .arg(shown, c.name);
        if (normalised) *normalised = QVariant(d);
        return {};
    }
    case ColType::Varchar: {
        // Counts code points, not UTF-16 units: a character stored as a surrogate pair counts
        // once, where QString::size() would give 2. A column size of 0 means no limit is applied.
        const qsizetype chars = shown.toUcs4().size();
        if (c.size > 0 && chars > c.size)
            return QStringLiteral("Le texte de %1 dépasse %2 caractères (%3) : raccourcissez-le.")
                .arg(c.name)
                .arg(c.size)
                .arg(chars);
        if (normalised) *normalised = QVariant(shown);
        return {};
    }
    case ColType::Date:
    case ColType::Timestamp: {
        // Only real date types are judged; a value of another type, such as text, is passed on as
        // it is for the database to accept or refuse.
        const bool valid = v.typeId() == QMetaType::QDate       ? v.toDate().isValid()
                           : v.typeId() == QMetaType::QDateTime ? v.toDateTime().isValid()
                                                                : true;
        if (!valid) return QStringLiteral("La date de %1 n'est pas une date valide.").arg(c.name);
        return {};
    }
    case ColType::Blob:
        return {};
    }
    return {};
}

// The order matters: a lost connection is tested first, whatever code came with it, so that it is
// reported as Unreachable. A lock conflict comes back as Modified; the separate `held` flag is
// what tells it from a real change. Anything not recognised is Refused.
Record::Failure Record::classify(const QString& sqlcode, const QString& text) {
    if (connection::isLoss(sqlcode, text)) return Failure::Unreachable;
    if (sqlcode == QLatin1String("-803")) return Failure::Duplicate;
    if (sqlcode == QLatin1String("-530")) {
        // The same code covers both directions of a foreign key: the parent row is missing, or
        // this row is still referred to by others. Only the text tells them apart.
        if (text.contains(QLatin1String("target does not exist"), Qt::CaseInsensitive))
            return Failure::ParentGone;
        return Failure::Referenced;
    }
    // Another transaction changed or locked the same row first.
    if (isHold(sqlcode, text)) return Failure::Modified;
    return Failure::Refused;
}

// Only Invalid and Refused show the text passed in; the other failures have a fixed sentence, so
// calling without a database text is enough for them.
QString Record::failureText(Failure f, const QString& databaseText) {
    switch (f) {
    case Failure::None:
        return {};
    case Failure::Modified:
        return QStringLiteral("Cette ligne a été modifiée par un autre poste.");
    case Failure::Busy:
        return QStringLiteral("Un autre poste enregistre en ce moment sur les mêmes lignes : rien "
                              "n'a été enregistré.\nVos saisies sont gardées ; réessayez dans un "
                              "instant.");
    case Failure::Deleted:
        return QStringLiteral("Cette ligne a été supprimée par un autre poste.");
    case Failure::Duplicate:
        return QStringLiteral("Ce numéro ou ce nom existe déjà.");
    case Failure::Referenced:
        return QStringLiteral("Cette ligne est utilisée ailleurs : elle ne peut être ni supprimée "
                              "ni renommée.");
    case Failure::ParentGone:
        return QStringLiteral("La ligne à laquelle celle-ci appartient a été supprimée par un "
                              "autre poste.");
    case Failure::Unreachable:
        return connection::unreachableMessage();
    case Failure::Invalid:
        return databaseText;
    case Failure::Refused: {
        // A right the server enforces is named in French.
        const QString french = security::frenchText(databaseText);
        // With no French wording found, the database's own text is shown, so the reason is not
        // lost.
        return french.isEmpty() ? databaseText : french;
    }
    }
    return databaseText;
}

} // namespace dalu
