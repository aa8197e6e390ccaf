/*
 * Shows the task names in a grid and lets a holder of the users' right add, change or delete them.
 * The lambdas given to RecordCommands carry the rules of this screen: the guards and the keep test
 * ask UsersRight, and the post and remove steps write. Reading uses the C1 connection, writing the
 * administrator's one. UsersRight also disables the buttons, grid and search box, and empties the
 * grid once the right is lost.
 */
#include "shell/TasksScreen.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/RowSet.h"
#include "shell/UsersRight.h"
#include "ui/DataGrid.h"
#include "ui/RecordCommands.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

TF_Ajouter_Modifier_TACHE::TF_Ajouter_Modifier_TACHE(Record& record, QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_TACHE"));
    name_ = addField(QStringLiteral("Tache : "), QStringLiteral("TACHE"), new QLineEdit);
    setFixedWidth(360);
}

TF_Tache::TF_Tache(Data1& data, QWidget* parent)
    : QDialog(parent), data_(data), right_(new UsersRight(data, this)) {
    setObjectName(QStringLiteral("F_Tache"));
    setWindowTitle(QStringLiteral("LES TACHES"));

    grid_ = new DataGrid(this);
    grid_->setObjectName(QStringLiteral("TACHE"));
    grid_->setColumns({{.field = QStringLiteral("TACHE"),
                        .caption = QStringLiteral("TACHE"),
                        .footer = Footer::Count}});
    grid_->setKey({QStringLiteral("TACHE")});

    commands_ = new RecordCommands(grid_, QStringLiteral("TACHE"), this);
    commands_->setCaptions(QStringLiteral("Ajouter TACHE"), QStringLiteral("Modifier TACHE"));
    commands_->setEditor([](Record& r, QWidget* p) { return new TF_Ajouter_Modifier_TACHE(r, p); });
    // The right is checked before the editor opens and again before saving.
    commands_->setAddGuard([this] { return right_->check(); });
    // A negative source row means that no task is selected. It is tested first, so check(), which
    // may show a refusal, does not run when there is nothing to change.
    commands_->setModifyGuard([this] { return grid_->currentSourceRow() >= 0 && right_->check(); });
    commands_->setDeleteGuard([this] { return grid_->currentSourceRow() >= 0 && right_->check(); });
    // A name made only of blanks is not kept, and && then skips the right check, so no refusal is
    // shown for it.
    commands_->setKeepOnlyIf([this](const Record& r) {
        return !r.value(QStringLiteral("TACHE")).toString().trimmed().isEmpty() && right_->check();
    });
    // The task list is written on the administrator's connection: the
    // server lets only the holders of the users' task change it.
    commands_->setPost([this](Record& r, QString* error) {
        // A DbError from opening the connection or from the post becomes the error text and a
        // false result, so it does not escape the callback.
        try {
            return r.post(data_.adminConnection(), data_.currentUserName(), error);
        } catch (const DbError& e) {
            if (error) *error = e.text();
            return false;
        }
    });
    commands_->setRemove([this](QString* error) {
        // The right is read again at the moment of removal. A refusal leaves error untouched,
        // because check() has already shown its own message.
        if (!right_->check()) return false;
        try {
            return Record::remove(data_.adminConnection(), QStringLiteral("TACHE"),
                                  commands_->currentKey(), error);
        } catch (const DbError& e) {
            if (error) *error = e.text();
            return false;
        }
    });
    commands_->setReread([this] { readTasks(); });

    auto* top = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("TACHES"), this);
    QFont f = title->font();
    f.setPointSize(14);
    f.setBold(true);
    title->setFont(f);
    top->addWidget(title);
    top->addStretch(1);
    for (auto c : {RecordCommands::Command::Add, RecordCommands::Command::Modify,
                   RecordCommands::Command::Delete}) {
        QToolButton* b = commands_->makeButton(c, this);
        right_->addControl(b);
        top->addWidget(b);
    }
    search_ = commands_->makeSearchBox(this);
    top->addWidget(search_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid_, 1);
    resize(460, 520);

    right_->addControl(grid_);
    right_->addControl(search_);
    right_->onLost([this] { grid_->setRows(RowSet()); });
    readTasks();
}

void TF_Tache::readTasks() {
    // allowed() gives the stored answer without a message, unlike check(), so a reread without the
    // right quietly leaves the grid as it is.
    if (!right_->allowed()) return;
    grid_->setRows(
        RowSet::fetch(data_.C1(), QStringLiteral("SELECT TACHE FROM TACHE ORDER BY TACHE")));
}

} // namespace dalu
