/*
 * Carries out add, modify and delete on one table for the rows of a grid, and makes the buttons
 * that start them. The screen first plugs in its functions; without an editor, add() and modify()
 * do nothing. Both prepare a Record and hand it to runEditor(), which saves while the dialog is
 * open and passes a refused save to explainRefusal(). remove() goes through its guard, refusals
 * and confirmation before it touches the database. After an edit or a delete attempt the rows are
 * read again first; only then is the grid's position set and the signal emitted.
 */
#include "ui/RecordCommands.h"

#include "ui/GridParts.h"

#include "data/ConnectionLoss.h"
#include "data/Data1.h"
#include "data/DbError.h"
#include "data/Numbering.h"
#include "ui/DataGrid.h"
#include "ui/Icons.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/RecordDialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <memory>
#include <optional>

namespace dalu {

RecordCommands::RecordCommands(DataGrid* grid, const QString& table, QObject* parent)
    : QObject(parent ? parent : grid), grid_(grid), table_(&schema::table(table)),
      addCaption_(QStringLiteral("Ajouter ") + table),
      modifyCaption_(QStringLiteral("Modifier ") + table) {
    connect(grid, &DataGrid::rowActivated, this, [this](int) {
        // The flag is read at each activation, so setDoubleClickModifies() may be called at any
        // time.
        if (doubleClick_) modify();
    });
}

RecordCommands::~RecordCommands() = default;

void RecordCommands::setEditor(EditorFactory make) {
    editor_ = std::move(make);
}

void RecordCommands::setCaptions(const QString& add, const QString& modify) {
    addCaption_ = add;
    modifyCaption_ = modify;
}

void RecordCommands::setDefaults(std::function<void(Record&)> fill) {
    defaults_ = std::move(fill);
}

void RecordCommands::setNumberOnPost(const QString& column, const QStringList& scope) {
    numberColumn_ = column;
    numberScope_ = scope;
}

// Unlike setNumberOnPost(), this number is put in the record before the editor opens. The user
// sees it, but another workstation can take it before OK; explainRefusal() then offers the next
// one.
void RecordCommands::setShownNumber(const QString& column, const QStringList& scope) {
    shownColumn_ = column;
    shownScope_ = scope;
}

void RecordCommands::setBeforePost(std::function<void(Record&)> rule) {
    beforePost_ = std::move(rule);
}

void RecordCommands::setKeepOnlyIf(std::function<bool(const Record&)> test) {
    keepOnlyIf_ = std::move(test);
}

void RecordCommands::setAddGuard(std::function<bool()> allowed) {
    addGuard_ = std::move(allowed);
}

void RecordCommands::setModifyGuard(std::function<bool()> allowed) {
    modifyGuard_ = std::move(allowed);
}

// A refusal answers true to forbid, where a guard answers true to allow. Refusals are tried in the
// order they were added, and the first that applies shows its message and ends the search.
void RecordCommands::addModifyRefusal(std::function<bool()> refused, const QString& message) {
    modifyRefusals_.emplace_back(std::move(refused), message);
}

void RecordCommands::addDeleteRefusal(std::function<bool()> refused, const QString& message) {
    deleteRefusals_.emplace_back(std::move(refused), message);
}

void RecordCommands::setDeleteGuard(std::function<bool()> allowed) {
    deleteGuard_ = std::move(allowed);
}

void RecordCommands::setDeleteName(std::function<QString()> name) {
    deleteName_ = std::move(name);
}

void RecordCommands::setDeleteConfirmation(std::function<bool()> confirm) {
    confirm_ = std::move(confirm);
}

// Takes the place of the built-in delete. The function returns true when the row is gone; on
// failure it may write a text, and leaving that empty makes remove() stay silent.
void RecordCommands::setRemove(std::function<bool(QString*)> remove) {
    remove_ = std::move(remove);
}

void RecordCommands::setDeleteFailure(std::function<void(const QString&)> report) {
    deleteFailure_ = std::move(report);
}

void RecordCommands::setReread(std::function<void()> reread, bool onEvent) {
    reread_ = std::move(reread);
    // One subscription is enough, as the listener looks up the functions when the event comes: a
    // later setReread() or setEventRead() takes effect without listening again. If there is no
    // Data1 yet, listening_ stays false and a later call can still subscribe.
    if (onEvent && !listening_ && table_->postsEvent) {
        if (Data1* d = Data1::instance()) {
            d->events().listen(table_->eventName(), this, [this] {
                if (eventRead_)
                    eventRead_();
                else if (reread_)
                    reread_();
            });
            listening_ = true;
        }
    }
}

// Replaces the re-read for events only; the commands themselves keep calling the function given to
// setReread(). It is called only once setReread() has subscribed to the table's event.
void RecordCommands::setEventRead(std::function<void()> read) {
    eventRead_ = std::move(read);
}

void RecordCommands::setDoubleClickModifies(bool on) {
    doubleClick_ = on;
}

// An empty list means no usable row, and modify() and remove() stop on it. Otherwise the values
// follow the order of the table's key columns.
QVariantList RecordCommands::currentKey() const {
    if (!grid_) return {};
    const int row = grid_->currentSourceRow();
    if (row < 0) return {};
    for (const QString& k : table_->key) {
        if (grid_->rows().column(k) < 0) {
            qWarning("The rows of the %s grid lack the key column %s", qPrintable(table_->name),
                     qPrintable(k));
            return {};
        }
    }
    return grid_->rows().rowValues(row, table_->key);
}

bool RecordCommands::refused(
    const std::vector<std::pair<std::function<bool()>, QString>>& refusals) const {
    for (const auto& [test, message] : refusals) {
        try {
            if (test()) {
                Messages::warn(message);
                return true;
            }
        } catch (const DbError& e) {
            // A usage check that cannot run never lets a change through.
            Messages::error(e.text());
            return true;
        }
    }
    return false;
}

void RecordCommands::reread() {
    if (reread_) reread_();
}

// ---- commands

bool RecordCommands::add() {
    if (!editor_ || !grid_) return false;
    if (addGuard_ && !addGuard_()) return false;
    Record record = Record::append(table_->name);
    // Defaults come before the shown number for two reasons: the number may depend on scope
    // columns they fill, and a number they set themselves is kept.
    if (defaults_) defaults_(record);
    if (!shownColumn_.isEmpty() && record.isBlank(shownColumn_)) {
        const QVariant n = nextShownNumber(record);
        if (n.isNull()) return false; // said by nextShownNumber
        record.setValue(shownColumn_, n);
    }
    if (!numberColumn_.isEmpty()) record.numberOnPost(numberColumn_, numberScope_);
    return runEditor(record, addCaption_);
}

bool RecordCommands::modify() {
    if (!editor_ || !grid_) return false;
    // A guard replaces the test for a current row, it does not add to it. Without a row, the empty
    // key below still stops the command.
    if (modifyGuard_ ? !modifyGuard_() : grid_->currentSourceRow() < 0) return false;
    if (refused(modifyRefusals_)) return false;
    const QVariantList key = currentKey();
    if (key.isEmpty()) return false;

    // The row as it is stored now, every column of it: the grid may show only
    // some columns, or values another workstation has changed since.
    Data1* data = Data1::instance();
    if (!data) return false;
    std::optional<Record> record;
    try {
        record = Record::load(data->C1(), table_->name, key);
    } catch (const DbError& e) {
        Messages::error(e.text());
        return false;
    }
    if (!record) { // deleted meanwhile
        Messages::warn(Record::failureText(Record::Failure::Deleted));
        // Takes the vanished row off the grid.
        reread();
        return false;
    }
    return runEditor(*record, modifyCaption_);
}

void RecordCommands::setPost(std::function<bool(Record&, QString*)> post) {
    post_ = std::move(post);
}

// Returns true only when a post succeeded; closing the editor, or a record dropped by keepOnlyIf_,
// gives false. `record` belongs to the caller and must live until this returns.
bool RecordCommands::runEditor(Record& record, const QString& caption) {
    std::unique_ptr<RecordDialog> dialog(editor_(record, grid_->window()));
    dialog->setWindowTitle(caption);
    bool saved = false;
    RecordDialog* d = dialog.get();
    // The save runs inside OK: a refusal keeps the editor and its values.
    dialog->setSaver([this, &record, &saved, d] {
        // Runs at every OK, so again after a refused save: the rule must give the right result
        // when applied twice to the same record.
        if (beforePost_) beforePost_(record);
        // True lets the editor end as after a save, but `saved` stays false, so the record is
        // cancelled below and posted() is not emitted.
        if (keepOnlyIf_ && !keepOnlyIf_(record)) return true; // dropped, as declared
        lastError_.clear();
        saved = post_ ? post_(record, &lastError_) : record.post(&lastError_);
        if (!saved) explainRefusal(record, *d);
        return saved;
    });
    Modal::exec(*dialog);
    if (!saved) record.cancel();
    dialog.reset();

    // Read after the editor has ended, so it is the key as saved, which the user or the numbering
    // may have changed since the editor opened.
    const QVariantList key = record.keyValues();
    reread();
    if (saved && grid_) {
        // The re-read may still be on its way: the row becomes current when
        // it is shown.
        grid_->setCurrentKeyWhenShown(table_->key, key);
        emit posted(key);
    }
    return saved;
}

// Each scope column is paired with the value the record holds now, so those columns must be filled
// before the call. A null result means there is no number, and callers stop there.
QVariant RecordCommands::nextShownNumber(const Record& record) const {
    Data1* data = Data1::instance();
    if (!data) return {};
    Scope scope;
    for (const QString& c : shownScope_)
        scope.emplace_back(c, record.value(c));
    try {
        return nextNumber(data->C1(), table_->name, shownColumn_, scope);
    } catch (const DbError& e) {
        Messages::error(e.isConnectionLoss() ? connection::unreachableMessage() : e.text());
        return {};
    }
}

// Called from the saver while the editor is still open, and the saver then returns false whatever
// is done here. Where a case changes the record, dialog.load() must follow, or the boxes would
// keep showing the old values.
void RecordCommands::explainRefusal(Record& record, RecordDialog& dialog) {
    using F = Record::Failure;
    switch (record.failure()) {
    case F::Invalid: {
        // The box's own caption rather than the column's name.
        QString text = lastError_;
        // A column without a caption keeps its own name in the message.
        const QString label = dialog.labelOf(record.failedColumn());
        if (!label.isEmpty())
            text.replace(record.failedColumn(), QStringLiteral("« %1 »").arg(label));
        Messages::warn(text);
        dialog.focusColumn(record.failedColumn());
        return;
    }
    case F::Modified: {
        // The user chooses: see what the other workstation saved, or keep
        // the typing (and cancel, or save again over it after a look).
        const bool show = Messages::ask(
            Record::failureText(F::Modified) +
            QStringLiteral("\nAfficher la ligne telle qu'elle est enregistrée maintenant ?\n"
                           "(Non : votre saisie reste affichée ; Annuler la ferme.)"));
        if (!show) return;
        try {
            // A successful reload gives up the user's typing: the record takes the stored values
            // and load() shows them. When it does not succeed, the row is reported as deleted.
            if (Data1* data = Data1::instance(); data && record.reload(data->C1())) {
                dialog.load();
                return;
            }
        } catch (const DbError& e) {
            Messages::error(e.isConnectionLoss() ? connection::unreachableMessage() : e.text());
            return;
        }
        Messages::warn(Record::failureText(F::Deleted));
        return;
    }
    case F::Duplicate: {
        // Say 41 was shown and another workstation saved it first: if 42 comes back, it goes into
        // the record and the boxes, and the user must press OK again. Nothing is saved without
        // that second OK. An existing record, or a table without a shown number, gets the general
        // message below.
        if (record.isInsert() && !shownColumn_.isEmpty()) {
            // Kept before it is overwritten, as the message quotes both numbers.
            const QVariant taken = record.value(shownColumn_);
            const QVariant next = nextShownNumber(record);
            if (next.isNull()) return;
            record.setValue(shownColumn_, next);
            dialog.load();
            Messages::warn(QStringLiteral("Le N° %1 a été pris par un autre poste entre-temps.\n"
                                          "Le N° %2 est proposé : validez de nouveau avec OK.")
                               .arg(taken.toString(), next.toString()));
            dialog.focusColumn(shownColumn_);
            return;
        }
        // A key of several columns is shown whole: 2024 and 15 give "2024 / 15". Its last column
        // alone decides between "nom" and "numéro", and it receives the focus.
        QStringList key;
        for (const QVariant& v : record.keyValues())
            key << v.toString();
        // A record named by a text (a product, a supplier) has no number to
        // change: the message speaks of what identifies it.
        const ColumnDef* last = table_->key.isEmpty() ? nullptr : table_->column(table_->key.last());
        const bool named = last && last->type == ColType::Varchar;
        Messages::warn(QStringLiteral("« %1 » existe déjà : choisissez %2.")
                           .arg(key.join(QStringLiteral(" / ")),
                                named ? QStringLiteral("un autre nom")
                                      : QStringLiteral("un autre numéro")));
        if (!table_->key.isEmpty()) dialog.focusColumn(table_->key.last());
        return;
    }
    case F::Referenced:
        Messages::warn(QStringLiteral("Cette ligne est utilisée ailleurs : son numéro ou son nom "
                                      "ne peut pas être changé."));
        return;
    case F::Deleted:
    case F::ParentGone:
    case F::Unreachable:
    case F::Busy:
        Messages::warn(Record::failureText(record.failure()));
        return;
    // None comes here too: a function given to setPost() can fail without the record noting a
    // reason, and its text is then all there is to show.
    case F::Refused:
    case F::None:
        Messages::error(lastError_.isEmpty() ? QStringLiteral("Enregistrement refusé.")
                                             : lastError_);
        return;
    }
}

bool RecordCommands::remove() {
    if (!grid_) return false;
    if (deleteGuard_ ? !deleteGuard_() : grid_->currentSourceRow() < 0) return false;
    if (refused(deleteRefusals_)) return false;
    // Taken before the questions are asked, so the built-in delete aims at the row the user chose
    // even if the current row moves while they are up.
    const QVariantList key = currentKey();
    if (key.isEmpty()) return false;

    // Without setDeleteName() the row is named by the first column of its key only.
    const QString name = deleteName_ ? deleteName_() : key.first().toString();
    if (!(confirm_ ? confirm_() : Messages::confirmTwice(name))) return false;

    // Where the row stands among the shown rows: its neighbour takes its place.
    const int at = int(grid_->visibleRows().indexOf(grid_->currentSourceRow()));
    QString error;
    bool done = false;
    // Stays None when remove_ does the delete, so its failures skip the cases by reason and reach
    // the last branch.
    Record::Failure why = Record::Failure::None;
    if (remove_) {
        done = remove_(&error);
    } else if (Data1* data = Data1::instance()) {
        done = Record::remove(data->C1(), table_->name, key, &error, &why);
    }
    if (!done && why == Record::Failure::Referenced) {
        // A row was added under this one while the questions were up: the
        // usage checks now see it and say which.
        const bool said = (deleteGuard_ && !deleteGuard_()) || refused(deleteRefusals_);
        if (!said) Messages::warn(Record::failureText(why));
    } else if (!done && (why == Record::Failure::Deleted || why == Record::Failure::Unreachable ||
                         why == Record::Failure::Busy)) {
        Messages::warn(error);
    } else if (!done && !error.isEmpty()) {
        // Receives only the failures not dealt with above, and only those with a text.
        if (deleteFailure_)
            deleteFailure_(error);
        else
            Messages::error(error);
    }
    // Done after a failure too, since the refusal may mean that the grid shows rows that have
    // changed.
    reread();
    if (done && grid_) {
        if (at >= 0) grid_->setCurrentPositionWhenShown(at);
        emit removed(key);
    }
    return done;
}

// ---- buttons

QToolButton* RecordCommands::makeButton(Command c, QWidget* parent) {
    // Each call makes a new button tied to the same commands, so a screen can have several bars or
    // place single buttons. The table's name ends the object name, which tells apart the buttons
    // of different tables in one window.
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    switch (c) {
    case Command::Add:
        b->setObjectName(QStringLiteral("B_Ajoutter_") + table_->name);
        b->setText(QStringLiteral("Ajouter"));
        b->setIcon(Icons::add());
        connect(b, &QToolButton::clicked, this, [this] { add(); });
        break;
    case Command::Modify:
        b->setObjectName(QStringLiteral("B_Modifier_") + table_->name);
        b->setText(QStringLiteral("Modifier"));
        b->setIcon(Icons::modify());
        connect(b, &QToolButton::clicked, this, [this] { modify(); });
        break;
    case Command::Delete:
        b->setObjectName(QStringLiteral("B_Suppriner_") + table_->name);
        b->setText(QStringLiteral("Supprimé"));
        b->setIcon(Icons::remove());
        connect(b, &QToolButton::clicked, this, [this] { remove(); });
        break;
    }
    // The button shows only its icon, so the tooltip is where the user can read the caption.
    b->setToolTip(b->text());
    return b;
}

QLineEdit* RecordCommands::makeSearchBox(QWidget* parent) {
    return makeFindBox(grid_, parent, QStringLiteral("Recherche_") + table_->name);
}

QWidget* RecordCommands::createBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("Bar_") + table_->name);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    for (Command c : {Command::Add, Command::Modify, Command::Delete})
        row->addWidget(makeButton(c, bar));
    // The stretch takes the spare width, which keeps the buttons on the left and the search box on
    // the right.
    row->addStretch();
    row->addWidget(makeSearchBox(bar));
    return bar;
}

} // namespace dalu
