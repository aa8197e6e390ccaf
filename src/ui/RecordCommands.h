#pragma once
// "Ajouter", "Modifier" and "Supprimé" for one grid showing one table, written
// once. A screen declares what differs; the commands do the rest:
//
// - Ajouter: a new Record with the declared defaults, the editor run modally
//   with the caption "Ajouter <TABLE>"; on OK the record is posted (numbers
//   declared with setNumberOnPost taken then), otherwise dropped. A refused
//   save keeps the editor open with the typed values and says why once: a
//   value that does not fit, a row changed or deleted by another workstation
//   (the stored row can be shown), a number or name taken meanwhile (a shown
//   number is replaced by the next free one), a lost connection.
// - Modifier (also a double-click on the grid): the current row, read afresh
//   from the table, in the same editor with the caption "Modifier <TABLE>".
//   Nothing happens on an empty grid; refusals declared for it are shown first.
// - Supprimé: the refusals in order (the first that holds shows its message
//   and stops), then "Confirmez la Suppression ?  <name>" asked twice, then
//   the row is deleted by its key. The database's foreign keys refuse the
//   delete when another workstation added a row under it during the
//   questions; the refusals then run again to say which.
// After a change the grid is re-read and its current row is the new, edited
// or neighbouring row. The grid's rows must carry the table's key columns.
//
//   auto* cmd = new RecordCommands(grid, "TRAVAUX", this);
//   cmd->setEditor([](Record& r, QWidget* p) { return new TF_Ajouter_Modifier_TRAVAUX(r, p); });
//   cmd->setKeepOnlyIf([](const Record& r) { return
//   !r.value("TRAVAUX").toString().trimmed().isEmpty(); }); cmd->addDeleteRefusal([this] { return
//   travauxUsed(); }, "TRAVAUX Utulisé."); cmd->setReread([this] { readTravaux(); });
//   layout->addWidget(cmd->createBar());

#include "data/Record.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <vector>

class QLineEdit;
class QToolButton;
class QWidget;

namespace dalu {

class DataGrid;
class RecordDialog;

class RecordCommands : public QObject {
    Q_OBJECT
public:
    using EditorFactory = std::function<RecordDialog*(Record&, QWidget* parent)>;
    enum class Command { Add, Modify, Delete };

    // Owned by `parent`, or by the grid when none is given.
    RecordCommands(DataGrid* grid, const QString& table, QObject* parent = nullptr);
    ~RecordCommands() override;

    DataGrid* grid() const { return grid_; }
    const TableDef& table() const { return *table_; }

    // ---- declaration
    void setEditor(EditorFactory make);
    void setCaptions(const QString& add, const QString& modify);
    // Values of a new row, set before the editor opens (numbers read "when the
    // row is created" go here, so the editor shows them).
    void setDefaults(std::function<void(Record&)> fill);
    // A number taken as MAX + 1 within `scope` when a new row is posted.
    void setNumberOnPost(const QString& column, const QStringList& scope = {});
    // A number the editor shows (MAX + 1 within `scope` when the defaults
    // leave it empty). Taken meanwhile by another workstation, the save is
    // refused with a message naming it and the next free number is proposed.
    void setShownNumber(const QString& column, const QStringList& scope = {});
    // Run after OK, before the keep test and the post (empty -> 0 ...).
    void setBeforePost(std::function<void(Record&)> rule);
    // Replaces the save of the record (a screen whose save writes more than
    // the row, on a connection of its own); false with the text to show.
    void setPost(std::function<bool(Record&, QString* error)> post);
    // After OK: a record failing this test is dropped, not posted.
    void setKeepOnlyIf(std::function<bool(const Record&)> test);
    // Adding or modifying stops when the guard says no (the guard may show a
    // message). Modifying stops by default when the grid has no current row.
    void setAddGuard(std::function<bool()> allowed);
    void setModifyGuard(std::function<bool()> allowed);
    // Refusals shown with Messages::warn, in the order declared. A test that
    // throws DbError shows the database's text and refuses.
    void addModifyRefusal(std::function<bool()> refused, const QString& message);
    void addDeleteRefusal(std::function<bool()> refused, const QString& message);
    // Deleting stops by default when the grid has no current row.
    void setDeleteGuard(std::function<bool()> allowed);
    // The name in "Confirmez la Suppression ?  <name>"; by default the current
    // row's first key value.
    void setDeleteName(std::function<QString()> name);
    // Replaces the double confirmation (a screen that asks once).
    void setDeleteConfirmation(std::function<bool()> confirm);
    // Replaces the deletion by key; false with an empty error deletes nothing
    // and says nothing.
    void setRemove(std::function<bool(QString* error)> remove);
    // A deletion the database refuses: by default its text in an error box.
    void setDeleteFailure(std::function<void(const QString& error)> report);
    // What to re-read after a change; with `onEvent` also on the table's change
    // event (another workstation's save).
    void setReread(std::function<void()> reread, bool onEvent = true);
    // What runs on the table's change event in place of the re-read (a list
    // read beside the screen: LiveRead::changed).
    void setEventRead(std::function<void()> read);
    void setDoubleClickModifies(bool on);

    // ---- the commands; true when something was saved or deleted
    bool add();
    bool modify();
    bool remove();

    // The values of the table's key columns in the grid's current row (empty
    // when there is none).
    QVariantList currentKey() const;
    // The database's text for the last save it refused (never shown).
    const QString& lastError() const { return lastError_; }

    // ---- buttons with the conventional names (B_Ajoutter_<TABLE>,
    // B_Modifier_<TABLE>, B_Suppriner_<TABLE>) and hints, and the search box
    // (hint "Recherche") that filters the grid as the user types.
    QToolButton* makeButton(Command c, QWidget* parent);
    QLineEdit* makeSearchBox(QWidget* parent);
    // The three buttons and the search box in a row.
    QWidget* createBar(QWidget* parent = nullptr);

signals:
    void posted(const QVariantList& key);
    void removed(const QVariantList& key);

private:
    bool runEditor(Record& record, const QString& caption);
    // Says why `record` was not saved and puts the editor right where it can.
    void explainRefusal(Record& record, RecordDialog& dialog);
    QVariant nextShownNumber(const Record& record) const;
    void reread();
    bool refused(const std::vector<std::pair<std::function<bool()>, QString>>& refusals) const;

    QPointer<DataGrid> grid_;
    const TableDef* table_;
    EditorFactory editor_;
    QString addCaption_, modifyCaption_;
    std::function<void(Record&)> defaults_;
    std::function<bool(Record&, QString*)> post_;
    QString numberColumn_;
    QStringList numberScope_;
    QString shownColumn_;
    QStringList shownScope_;
    std::function<void(Record&)> beforePost_;
    std::function<bool(const Record&)> keepOnlyIf_;
    std::function<bool()> addGuard_, modifyGuard_, deleteGuard_;
    std::vector<std::pair<std::function<bool()>, QString>> modifyRefusals_, deleteRefusals_;
    std::function<QString()> deleteName_;
    std::function<bool()> confirm_;
    std::function<bool(QString*)> remove_;
    std::function<void(const QString&)> deleteFailure_;
    std::function<void()> reread_;
    std::function<void()> eventRead_;
    bool listening_ = false;
    bool doubleClick_ = true;
    QString lastError_;
};

} // namespace dalu
