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
    // Why the last post() or remove() wrote nothing.
    enum class Failure {
        None,
        Invalid,     // an empty required value, a number out of range, a text too long
        Modified,    // another workstation changed the row since it was read
        Busy,        // another workstation's save held a row this one writes, and kept it
        Deleted,     // another workstation deleted the row
        Duplicate,   // the key (a number or a name) exists already
        Referenced,  // a row still names this one (rename or delete refused)
        ParentGone,  // the row this one belongs to was deleted meanwhile
        Unreachable, // the connection to the server is lost
        Refused,     // any other refusal of the database
    };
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
    QVariantList keyValues() const;            // current values of the key columns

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
    // MODIFIER_PAR with `user`. Returns false, with the reason in `error` and
    // failure(), when a required value is empty, a value does not fit its
    // column, or the database refuses. An update writes only while the row
    // still holds the values read for the columns it changes, and only when
    // exactly one row was written; otherwise Modified or Deleted.
    bool post(const QSqlDatabase& db, const QString& user, QString* error = nullptr);
    // Same on the program's connection with the logged-in user.
    bool post(QString* error = nullptr);
    // Drops the changes.
    void cancel();

    Failure failure() const { return failure_; }
    // The column the last refusal is about (an invalid value), or empty.
    const QString& failedColumn() const { return failedColumn_; }
    // Takes the row as it is stored now: values and the originals later
    // updates compare with. False when it no longer exists. Throws DbError.
    bool reload(const QSqlDatabase& db);

    // Deletes the row with `key` (values of the table's key columns, in order).
    // Deleted when no row had that key any more; Referenced when a row still
    // names it. Saved again while another transaction holds a row it writes.
    static bool remove(const QSqlDatabase& db, const QString& table, const QVariantList& key,
                       QString* error = nullptr, Failure* why = nullptr);
    // Deletes this stored row only while it still holds what was read of it
    // (the columns in `ignored` aside: figures the database computes):
    // Modified when another workstation changed it, Deleted when it is gone.
    bool removeAsRead(const QSqlDatabase& db, const QStringList& ignored = {},
                      QString* error = nullptr);

    // Every write of the program goes through this: `write` is one whole
    // save in its own transaction, rolled back when it fails. When it failed
    // only because another transaction held a row it writes (a lock
    // conflict, or a stored figure's row both made at once), it sets `held`:
    // that save has ended by then, nothing of this one was judged, so the
    // whole save runs again after 50, 100, 200, then 400 ms (each up to twice
    // as long at random, so that posts waiting together do not meet again);
    // it gives up only after twenty tries and five seconds, as a save whose
    // number was taken does. A change of the row itself is found by the save
    // that runs again. Still held after that: Busy.
    static Failure saveAgainWhileHeld(const std::function<Failure(bool& held)>& write);
    // How many times, in this process, a save ran again for a hold.
    static long long savedAgain();
    // The database's failure is another transaction's hold on a row (lock
    // conflict, update conflict, deadlock), not a refusal of the values.
    static bool isHold(const QString& sqlcode, const QString& text);

    // The message for a value `v` that does not fit `c` (empty when it fits),
    // and the value in the column's own type.
    static QString checkValue(const ColumnDef& c, const QVariant& v,
                              QVariant* normalised = nullptr);
    // The French sentence for a refusal of the database.
    static QString failureText(Failure f, const QString& databaseText = {});
    static Failure classify(const QString& sqlcode, const QString& text);

private:
    explicit Record(const TableDef& t, Mode m);
    int indexOf(const QString& column) const;
    bool postOnce(const QSqlDatabase& db, QString* error);
    // The last postOnce met another transaction's lock (its own transaction,
    // rolled back): worth trying again once that one has ended.
    bool lockConflict_ = false;
    // One DELETE in its own transaction: the rows removed, or the failure
    // with the database's text, `held` when it was another one's hold.
    static Failure deleteOnce(const QSqlDatabase& db, const QString& sql,
                              const QVariantList& params, int* removed, QString* text, bool& held);

    const TableDef* table_;
    Mode mode_;
    std::vector<QVariant> values_;
    std::vector<QVariant> originals_;
    std::vector<bool> known_; // columns read from the row set (edit) or set
    std::vector<bool> read_;  // columns whose originals come from the database
    std::vector<Rule> rules_;
    QString numberColumn_;
    QStringList numberScope_;
    Failure failure_ = Failure::None;
    QString failedColumn_;
};

} // namespace dalu
