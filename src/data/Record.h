#pragma once
// One row being inserted or edited. The add and modify commands of every
// screen go through it: defaults are set, the editor changes values, post()
// saves (or reports the database's refusal), cancel() discards.

#include "data/Numbering.h"
#include "data/Schema.h"

#include <QSqlDatabase>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace dalu {

class RowSet;

class Record {
public:
    enum class Mode { Insert, Edit };
    using Rule = std::function<void(Record&)>;

    // A new row of `table`, every column empty.
    static Record append(const QString& table);
    // The row `row` of `rows` (which must carry the table's key columns) in
    // edit mode; columns of the table that `rows` lacks stay empty and are
    // never written.
    static Record edit(const QString& table, const RowSet& rows, int row);
    // The row with `key` as it is stored now, every column, in edit mode; none
    // when it no longer exists. Throws DbError.
    static std::optional<Record> load(const QSqlDatabase& db, const QString& table,
                                      const QVariantList& key);

    const TableDef& table() const { return *table_; }
    Mode mode() const { return mode_; }
    bool isInsert() const { return mode_ == Mode::Insert; }

    QVariant value(const QString& column) const;
    QVariant original(const QString& column) const;
    // Throws std::invalid_argument for a column the table does not have.
    void setValue(const QString& column, const QVariant& v);
    bool isBlank(const QString& column) const; // null or empty text
    QVariantList keyValues() const;             // current values of the key columns

    // Rules run by post() before the NOT NULL check, after the table's own.
    void addRule(Rule r) { rules_.push_back(std::move(r)); }
    // Rules for every record of a table (totals, empty -> 0 ...).
    static void addTableRule(const QString& table, Rule r);

    // The number in `column` is taken as MAX + 1 within `scope` (other columns
    // of this record) when posting. If another workstation saved the same
    // number meanwhile, a new number is taken and the row is posted again.
    // Only for numbers the user has not seen in an editor.
    void numberOnPost(const QString& column, const QStringList& scope = {});

    // Saves the row in one transaction. Stamps CREE_PAR (insert) and
    // MODIFIER_PAR with `user`. Returns false, with the reason in `error`,
    // when a required value is empty or the database refuses.
    bool post(const QSqlDatabase& db, const QString& user, QString* error = nullptr);
    // Same on the program's connection with the logged-in user.
    bool post(QString* error = nullptr);
    // Drops the changes.
    void cancel();

    // Deletes the row with `key` (values of the table's key columns, in order).
    static bool remove(const QSqlDatabase& db, const QString& table, const QVariantList& key,
                       QString* error = nullptr);

private:
    explicit Record(const TableDef& t, Mode m);
    int indexOf(const QString& column) const;
    bool postOnce(const QSqlDatabase& db, QString* error, bool* keyViolation);

    const TableDef* table_;
    Mode mode_;
    std::vector<QVariant> values_;
    std::vector<QVariant> originals_;
    std::vector<bool> known_; // columns read from the row set (edit) or set
    std::vector<Rule> rules_;
    QString numberColumn_;
    QStringList numberScope_;
};

} // namespace dalu
