#include "shell/UsersScreen.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "data/RowSet.h"
#include "shell/PasswordVerifier.h"
#include "shell/UsersRight.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"
#include "ui/RecordCommands.h"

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
    // The password is never shown back.
    password_ = new QLineEdit;
    password_->setEchoMode(QLineEdit::Password);
    password_->setAlignment(Qt::AlignCenter);
    addFieldRow(QStringLiteral("Mot de passe :"), password_);
    // What is saved is the verifier of what was typed; an empty box keeps the
    // stored password of an existing user and gives a new user none.
    bind(QStringLiteral("PASS"), password_,
         [this, &record]() -> QVariant {
             const QString typed = password_->text();
             if (!typed.isEmpty()) return PasswordVerifier::make(typed);
             return record.isInsert() ? QVariant(QString()) : record.value(QStringLiteral("PASS"));
         },
         [this](const QVariant&) { password_->clear(); });
    // "admin" keeps its name.
    name_->setEnabled(!(record.mode() == Record::Mode::Edit &&
                        record.original(QStringLiteral("UTILISATEUR")) == kAdmin));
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
                        {.field = QStringLiteral("PASS"),
                         .caption = QStringLiteral("MOT DE PASSE"),
                         .kind = ColumnKind::Masked}});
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
    rights_->setKey({QStringLiteral("UTILISATEUR"), QStringLiteral("TACHE")});
    rights_->setEditableColumn(QStringLiteral("VALIDE"));

    commands_ = new RecordCommands(users_, QStringLiteral("UTILISATEUR"), this);
    commands_->setCaptions(QStringLiteral("Ajouter UTILISATEUR"),
                           QStringLiteral("Modifier UTILISATEUR"));
    commands_->setEditor([](Record& r, QWidget* p) {
        return new TF_Ajouter_Modifier_UTILISATEUR(r, p);
    });
    // The right is checked before the editor opens and again before saving.
    commands_->setAddGuard([this] { return right_->check(); });
    commands_->setModifyGuard(
        [this] { return users_->currentSourceRow() >= 0 && right_->check(); });
    commands_->setDeleteGuard(
        [this] { return users_->currentSourceRow() >= 0 && right_->check(); });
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
        return Record::remove(data_.C1(), QStringLiteral("UTILISATEUR"), {selectedUser()}, error);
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
                setRight(row, v.toInt() == 1 || v.toBool());
            });
    connect(addTasks_, &QPushButton::clicked, this, &TF_Utilisateur::addMissingTasks);
    data_.events().listen(QStringLiteral("EV_UTILISATEUR_TACHE"), this, [this] { readRights(); });

    for (QWidget* w : {static_cast<QWidget*>(users_), static_cast<QWidget*>(rights_),
                       static_cast<QWidget*>(addTasks_)})
        right_->addControl(w);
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
    users_->setRows(RowSet::fetch(
        data_.C1(),
        QStringLiteral("SELECT UTILISATEUR, PASS FROM UTILISATEUR ORDER BY UPPER(UTILISATEUR), UTILISATEUR")));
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

void TF_Utilisateur::setRight(int sourceRow, bool granted) {
    if (!right_->check()) return;
    // The grid already shows the new tick: read the stored row to change it.
    const RowSet& rows = rights_->rows();
    try {
        std::optional<Record> r = Record::load(
            data_.C1(), QStringLiteral("UTILISATEUR_TACHE"),
            rows.rowValues(sourceRow, {QStringLiteral("UTILISATEUR"), QStringLiteral("TACHE")}));
        if (!r) {
            Messages::warn(Record::failureText(Record::Failure::Deleted));
        } else {
            r->setValue(QStringLiteral("VALIDE"), granted ? 1 : 0);
            QString error;
            if (!r->post(&error)) {
                r->cancel();
                // Said once; a lost connection is said by the loss itself.
                if (r->failure() != Record::Failure::Unreachable) Messages::warn(error);
            }
        }
    } catch (const DbError& e) {
        reportError(e.text());
    }
    readRights();
}

void TF_Utilisateur::addMissingTasks() {
    if (!right_->check()) return;
    const QString user = selectedUser();
    if (user.isEmpty()) return;
    try {
        const RowSet tasks = RowSet::fetch(
            data_.C1(),
            QStringLiteral(
                "SELECT T.TACHE FROM TACHE T WHERE NOT EXISTS (SELECT 1 FROM UTILISATEUR_TACHE U "
                "WHERE U.UTILISATEUR = ? AND U.TACHE = T.TACHE) ORDER BY T.TACHE"),
            {user});
        for (int r = 0; r < tasks.rowCount(); ++r) {
            Record row = Record::append(QStringLiteral("UTILISATEUR_TACHE"));
            row.setValue(QStringLiteral("UTILISATEUR"), user);
            row.setValue(QStringLiteral("TACHE"), tasks.value(r, 0));
            row.setValue(QStringLiteral("VALIDE"), 0);
            QString error;
            // Another workstation may have added it meanwhile: that is no failure.
            if (!row.post(&error) && row.failure() != Record::Failure::Duplicate) {
                if (row.failure() != Record::Failure::Unreachable) Messages::warn(error);
                break;
            }
        }
    } catch (const DbError& e) {
        reportError(e.text());
    }
    readRights();
}

} // namespace dalu
