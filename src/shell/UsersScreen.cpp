/*
 * Manages the user accounts and the task rows of the selected user, and keeps the database
 * server's users in step with them. Selecting a user rereads the rights grid; the editor's save
 * goes to saveUser(), a delete to removeUser(), a tick to setRight() and the button to
 * addMissingTasks(). These four write through inOneTransaction() on the administrator's
 * connection, so a failed step cancels the ones before it. The grids are read on C1. One
 * UsersRight guards the commands, the controls and the reads, so it is created before them.
 */
#include "shell/UsersScreen.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "data/RowSet.h"
#include "data/Security.h"
#include "shell/UsersRight.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"
#include "ui/RecordCommands.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

namespace {
const QString kAdmin = QStringLiteral("admin");

QLabel* header(const QString& text, QWidget* parent) {
    auto* h = new QLabel(text, parent);
    QFont f = h->font();
    f.setPointSize(14);
    f.setBold(true);
    h->setFont(f);
    return h;
}
} // namespace

TF_Ajouter_Modifier_UTILISATEUR::TF_Ajouter_Modifier_UTILISATEUR(Record& record, QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_UTILISATEUR"));
    name_ = addField(QStringLiteral("Utilisateur :"), QStringLiteral("UTILISATEUR"), new QLineEdit);
    name_->setAlignment(Qt::AlignCenter);
    // The password goes to the server, never to a table, and is never shown back.
    password_ = new QLineEdit;
    password_->setObjectName(QStringLiteral("PASS"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setAlignment(Qt::AlignCenter);
    // No column is bound to this box; saveUser() gets its text through typedPassword().
    addFieldRow(QStringLiteral("Mot de passe :"), password_);
    active_ = new QCheckBox(QStringLiteral("Compte actif"));
    active_->setObjectName(QStringLiteral("ACTIF"));
    addFieldRow(QString(), active_);
    // A null ACTIF shows as ticked, just as 1 does, and any other number as unticked. The box
    // itself gives back 1 or 0, so a null does not survive a save of this field.
    bind(
        QStringLiteral("ACTIF"), active_,
        [this]() -> QVariant { return active_->isChecked() ? 1 : 0; },
        [this](const QVariant& v) { active_->setChecked(v.isNull() || v.toInt() == 1); });
    // An empty name drops the row (below); any other must suit the server.
    addRule(
        name_,
        [this] {
            // The name is trimmed here as in saveUser(), so the name judged is the name stored.
            const QString n = name_->text().trimmed();
            return n.isEmpty() || security::nameProblem(n).isEmpty();
        },
        QStringLiteral(
            "Le nom d'utilisateur doit tenir en 31 octets (une lettre accentuée en compte "
            "deux), sans guillemet ni caractère de contrôle."));
    // A new user, or one renamed (a new user of the server), needs a password.
    addRule(
        password_,
        [this, &record] {
            // The rule holds a reference to record, which must therefore outlive the dialog. Names
            // are compared trimmed and with case: "ali " against a stored "ali" is no rename and
            // needs no password, while "Ali" is one and does.
            const bool needed =
                record.isInsert() || name_->text().trimmed() !=
                                         record.original(QStringLiteral("UTILISATEUR")).toString();
            // A row with an empty name is to be dropped, so a missing password must not hold it
            // up.
            if (name_->text().trimmed().isEmpty()) return true;
            // An empty box passes only when no password is needed; typed text is tested in both
            // cases.
            return password_->text().isEmpty()
                       ? !needed
                       : security::passwordProblem(password_->text()).isEmpty();
        },
        QStringLiteral("Tapez un mot de passe d'au moins 6 caractères (il est obligatoire pour un "
                       "nouvel utilisateur et pour un nom changé)."));
    // "admin" keeps its name and stays active.
    const bool isAdmin = record.mode() == Record::Mode::Edit &&
                         record.original(QStringLiteral("UTILISATEUR")) == kAdmin;
    name_->setEnabled(!isAdmin);
    active_->setEnabled(!isAdmin);
    // Wide enough for the captions whole beside the boxes.
    setFixedWidth(std::max(360, minimumSizeHint().width()));
}

QString TF_Ajouter_Modifier_UTILISATEUR::typedPassword() const {
    return password_->text();
}

TF_Utilisateur::TF_Utilisateur(Data1& data, QWidget* parent)
    : QDialog(parent), data_(data), right_(new UsersRight(data, this)) {
    setObjectName(QStringLiteral("F_Utilisateur"));
    setWindowTitle(QStringLiteral("UTILISATUERS"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    users_ = new DataGrid(this);
    users_->setObjectName(QStringLiteral("UTILISATEUR"));
    users_->setColumns({{.field = QStringLiteral("UTILISATEUR"),
                         .caption = QStringLiteral("UTILISATEUR"),
                         .footer = Footer::Count},
                        {.field = QStringLiteral("ACTIF"),
                         .caption = QStringLiteral("ACTIF"),
                         .kind = ColumnKind::Check,
                         .width = 60}});
    users_->setKey({QStringLiteral("UTILISATEUR")});

    rights_ = new DataGrid(this);
    rights_->setObjectName(QStringLiteral("UTILISATEUR_TACHE"));
    rights_->setColumns({{.field = QStringLiteral("VALIDE"),
                          .caption = QStringLiteral("SELECT"),
                          .kind = ColumnKind::Check,
                          .width = 70},
                         {.field = QStringLiteral("TACHE"),
                          .caption = QStringLiteral("LES DROITS"),
                          .footer = Footer::Count}});
    // The same task may appear under several users, so a row is identified by the user and the
    // task together.
    rights_->setKey({QStringLiteral("UTILISATEUR"), QStringLiteral("TACHE")});
    rights_->setEditableColumn(QStringLiteral("VALIDE"));

    commands_ = new RecordCommands(users_, QStringLiteral("UTILISATEUR"), this);
    commands_->setCaptions(QStringLiteral("Ajouter UTILISATEUR"),
                           QStringLiteral("Modifier UTILISATEUR"));
    commands_->setEditor([this](Record& r, QWidget* p) {
        // The dialog is remembered so that saveUser() can read the typed password, which is not in
        // the record. The QPointer becomes null when the dialog is destroyed, so it never dangles.
        editor_ = new TF_Ajouter_Modifier_UTILISATEUR(r, p);
        return editor_.data();
    });
    commands_->setDefaults([](Record& r) { r.setValue(QStringLiteral("ACTIF"), 1); });
    commands_->setPost([this](Record& r, QString* error) { return saveUser(r, error); });
    // The right is checked before the editor opens and again before saving.
    commands_->setAddGuard([this] { return right_->check(); });
    // The row test comes first, so with no user selected the rights are not reloaded and no
    // refusal is shown.
    commands_->setModifyGuard(
        [this] { return users_->currentSourceRow() >= 0 && right_->check(); });
    commands_->setDeleteGuard(
        [this] { return users_->currentSourceRow() >= 0 && right_->check(); });
    // This is where a blank name, which the editor's name rule lets through, makes the row be
    // dropped.
    commands_->setKeepOnlyIf([this](const Record& r) {
        return !r.value(QStringLiteral("UTILISATEUR")).toString().trimmed().isEmpty() &&
               right_->check();
    });
    commands_->setDeleteName([this] { return selectedUser(); });
    // "admin" is asked about like any user, then kept.
    commands_->setRemove([this](QString* error) {
        if (selectedUser() == kAdmin) {
            if (error) *error = QStringLiteral("L'utilisateur admin ne peut pas être supprimé.");
            return false;
        }
        if (!right_->check()) return false;
        return removeUser(error);
    });
    commands_->setReread([this] { readUsers(); });

    addTasks_ = new QPushButton(QStringLiteral(" Ajouter les Taches"), this);
    addTasks_->setObjectName(QStringLiteral("B_Ajouter_Taches"));

    auto* top = new QHBoxLayout;
    top->addWidget(header(QStringLiteral("UTILISATEURS"), this));
    top->addStretch(1);
    for (auto c : {RecordCommands::Command::Add, RecordCommands::Command::Modify,
                   RecordCommands::Command::Delete}) {
        QToolButton* b = commands_->makeButton(c, this);
        right_->addControl(b);
        top->addWidget(b);
    }
    auto* right = new QVBoxLayout;
    right->addWidget(rights_, 1);
    right->addWidget(addTasks_);
    auto* body = new QHBoxLayout;
    body->addWidget(users_, 3);
    body->addLayout(right, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);
    setFixedSize(760, 480);

    connect(users_, &DataGrid::currentRowChanged, this, [this](int) { readRights(); });
    connect(rights_, &DataGrid::cellEdited, this,
            [this](int row, const QString&, const QVariant& v) {
                // A number or a bool is settled by toInt(); a text such as "true" converts to 0
                // there, and toBool() catches it.
                setRight(row, v.toInt() == 1 || v.toBool());
            });
    connect(addTasks_, &QPushButton::clicked, this, &TF_Utilisateur::addMissingTasks);
    data_.events().listen(QStringLiteral("EV_UTILISATEUR_TACHE"), this, [this] { readRights(); });

    // The casts give the braced list a single element type; with three different pointer types the
    // loop would not compile.
    for (QWidget* w : {static_cast<QWidget*>(users_), static_cast<QWidget*>(rights_),
                       static_cast<QWidget*>(addTasks_)})
        right_->addControl(w);
    // Both grids are emptied here, and they stay empty because readUsers() and readRights() return
    // early once allowed() is false.
    right_->onLost([this] {
        users_->setRows(RowSet());
        rights_->setRows(RowSet());
    });
    readUsers();
}

QString TF_Utilisateur::selectedUser() const {
    return users_->currentValue(QStringLiteral("UTILISATEUR")).toString();
}

void TF_Utilisateur::readUsers() {
    if (!right_->allowed()) return;
    // UPPER() puts "ali" before "Bob"; the plain name after it settles the order of names that
    // differ only in case.
    users_->setRows(
        RowSet::fetch(data_.C1(), QStringLiteral("SELECT UTILISATEUR, ACTIF FROM UTILISATEUR ORDER "
                                                 "BY UPPER(UTILISATEUR), UTILISATEUR")));
    // Called directly, so the rights grid matches the new list even if setting the rows does not
    // signal a change of current row.
    readRights();
}

void TF_Utilisateur::readRights() {
    if (!right_->allowed()) return;
    rights_->setRows(
        RowSet::fetch(data_.C1(),
                      QStringLiteral("SELECT UTILISATEUR, TACHE, VALIDE FROM UTILISATEUR_TACHE "
                                     "WHERE UTILISATEUR = ? ORDER BY UTILISATEUR, TACHE"),
                      {selectedUser()}));
}

namespace {
// Runs `work` in one transaction of `db`: all of it or nothing.
void inOneTransaction(QSqlDatabase db, const std::function<void()>& work) {
    // The db parameter is a copy, but copies of a QSqlDatabase share one connection. A failed
    // start is thrown outside the try, since there is nothing to roll back yet.
    if (!db.transaction()) throw DbError(db.lastError());
    try {
        work();
        // A failed commit is thrown inside the try, so it is rolled back like a failure in work().
        if (!db.commit()) throw DbError(db.lastError());
    } catch (...) {
        // Exceptions of every type are caught for the rollback, then the same one is passed on, so
        // callers can still catch a DbError with its details.
        db.rollback();
        throw;
    }
}

// When frenchText() has no wording for an error, the original text is shown instead.
QString shown(const DbError& e) {
    const QString french = security::frenchText(e.text());
    return french.isEmpty() ? e.text() : french;
}
} // namespace

// Writes the row first, then the server's user, its active state and its grants. The result is
// true only after the commit; a DbError on the way gives false and its text in error.
bool TF_Utilisateur::saveUser(Record& r, QString* error) {
    const QString name = r.value(QStringLiteral("UTILISATEUR")).toString().trimmed();
    // The trimmed name is put back in the record, so the table and the server's user list get the
    // same spelling.
    r.setValue(QStringLiteral("UTILISATEUR"), name);
    const QString former =
        r.isInsert() ? QString() : r.original(QStringLiteral("UTILISATEUR")).toString();
    // If the editor no longer exists the password is empty, which for a user who keeps his name
    // means that the current one stays.
    const QString password = editor_ ? editor_->typedPassword() : QString();
    // "admin" counts as active whatever the record holds, so setActive() below is not asked to
    // disable it.
    const bool active = r.value(QStringLiteral("ACTIF")).toInt() == 1 || name == kAdmin;
    if (!active && name == data_.currentUserName()) {
        if (error) *error = QStringLiteral("Vous ne pouvez pas désactiver votre propre compte.");
        return false;
    }
    bool saved = false;
    try {
        QSqlDatabase db = data_.adminConnection();
        inOneTransaction(db, [&] {
            QString why;
            // post() reports failure by its result, and only an exception makes inOneTransaction()
            // roll back, hence the throw. The search that follows uses the new name, because a
            // rename has already been written by then.
            if (!r.post(db, data_.currentUserName(), &why)) throw DbError(why);
            // A change of password alone writes no column: the row is looked
            // for all the same (another post may have deleted the user).
            if (!r.isInsert() &&
                RowSet::fetch(db, QStringLiteral("SELECT 1 FROM UTILISATEUR WHERE UTILISATEUR = ?"),
                              {name})
                        .rowCount() == 0)
                throw DbError(Record::failureText(Record::Failure::Deleted));
            // A password given to someone else is his to replace at his next login.
            const bool temporary = name != data_.currentUserName();
            // Renaming "ali" to "sara" creates "sara" and then drops "ali". For an insert former
            // is empty, so nothing is dropped.
            if (r.isInsert() || former != name) {
                // A new name is a new user of the server; the former one goes.
                security::createUser(db, name, password, temporary);
                if (!former.isEmpty()) security::dropUser(db, former);
            } else if (!password.isEmpty()) {
                security::setPassword(db, name, password, temporary);
            }
            // These two follow the creation because they act on the server's user under the new
            // name. They also run when only the password or the active box was changed.
            security::setActive(db, name, active);
            security::applyRights(db, name);
        });
        saved = true;
    } catch (const DbError& e) {
        if (error) *error = shown(e);
    }
    return saved;
}

bool TF_Utilisateur::removeUser(QString* error) {
    // The name is taken once, so the row and the server's user removed are the same even if the
    // selection moves meanwhile.
    const QString name = selectedUser();
    if (name == data_.currentUserName()) {
        if (error) *error = QStringLiteral("Vous ne pouvez pas supprimer votre propre compte.");
        return false;
    }
    try {
        QSqlDatabase db = data_.adminConnection();
        inOneTransaction(db, [&] {
            // His rights go with his row; his user of the server after them.
            QString why;
            // The reason for a failed removal travels in the exception, so the server's user is
            // not dropped and the text still reaches error.
            if (!Record::remove(db, QStringLiteral("UTILISATEUR"), {name}, &why))
                throw DbError(why);
            security::dropUser(db, name);
        });
    } catch (const DbError& e) {
        if (error) *error = shown(e);
        return false;
    }
    return true;
}

void TF_Utilisateur::setRight(int sourceRow, bool granted) {
    // Nothing needs rereading after a refusal, because losing the right has already emptied both
    // grids.
    if (!right_->check()) return;
    const RowSet& rows = rights_->rows();
    // User and task come from the edited row and not from the current selection, so the change
    // lands on the row that was ticked.
    const QString user = rows.value(sourceRow, QStringLiteral("UTILISATEUR")).toString();
    const QString task = rows.value(sourceRow, QStringLiteral("TACHE")).toString();
    try {
        QSqlDatabase db = data_.adminConnection();
        bool gone = false;
        // The tick and the server's grants that follow it, together.
        inOneTransaction(db, [&] {
            QSqlQuery q(db);
            q.prepare(QStringLiteral(
                "UPDATE UTILISATEUR_TACHE SET VALIDE = ? WHERE UTILISATEUR = ? AND TACHE = ?"));
            q.addBindValue(granted ? 1 : 0);
            q.addBindValue(user);
            q.addBindValue(task);
            if (!q.exec()) throw DbError(q.lastError());
            // No row matched means it was deleted after the grid was read. The grants are then
            // left alone, and the warning waits until the transaction has ended, so an open
            // message does not hold it up.
            gone = q.numRowsAffected() == 0;
            if (!gone) security::applyRights(db, user);
        });
        if (gone) Messages::warn(Record::failureText(Record::Failure::Deleted));
    } catch (const DbError& e) {
        // A lost connection goes to the general error report; other failures are shown as a
        // warning, in French where a wording exists.
        if (e.isConnectionLoss())
            reportError(e.text());
        else
            Messages::warn(shown(e));
    }
    // Runs after a failure too: the grid may then show a tick that was not stored, and reading
    // again brings back the stored value.
    readRights();
}

void TF_Utilisateur::addMissingTasks() {
    if (!right_->check()) return;
    const QString user = selectedUser();
    // Without a selected user there is nobody to give the rows to.
    if (user.isEmpty()) return;
    try {
        QSqlDatabase db = data_.adminConnection();
        // Another workstation adding the same rows meanwhile adds nothing twice.
        inOneTransaction(db, [&] {
            // With tasks A, B and C and a user who has only A, rows for B and C are added and A
            // keeps its tick. The name is bound twice, once as the value inserted and once for the
            // search of existing rows. New rows carry 0 and so grant nothing, which is why
            // applyRights() is not called.
            dalu::exec(db,
                       QStringLiteral(
                           "INSERT INTO UTILISATEUR_TACHE (UTILISATEUR, TACHE, VALIDE) SELECT ?, "
                           "T.TACHE, 0 FROM TACHE T WHERE NOT EXISTS (SELECT 1 FROM "
                           "UTILISATEUR_TACHE U WHERE U.UTILISATEUR = ? AND U.TACHE = T.TACHE)"),
                       {user, user});
        });
    } catch (const DbError& e) {
        if (e.isConnectionLoss())
            reportError(e.text());
        else
            Messages::warn(shown(e));
    }
    // Shows the added rows, or the stored list again if the insert failed.
    readRights();
}

} // namespace dalu
