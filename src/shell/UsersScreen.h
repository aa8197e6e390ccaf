#pragma once
// The users screen F_Utilisateur: users (each a user of the database server,
// which keeps the password and may refuse a disabled one's login), and the
// permission rows of the selected user, ticked when the user may use the task.
// Every change runs on the administrator's connection (role RDB$ADMIN), in one
// transaction with the server's user list and the grants that follow.

#include "ui/RecordDialog.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace dalu {

class Data1;
class DataGrid;
class RecordCommands;
class UsersRight;

// "Ajouter UTILISATEUR" / "Modifier UTILISATEUR". The password box starts
// empty; a new user, and a renamed one, needs one; otherwise an empty box
// keeps the current password.
class TF_Ajouter_Modifier_UTILISATEUR : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_UTILISATEUR(Record& record, QWidget* parent = nullptr);
    QLineEdit* nameBox() const { return name_; }
    QLineEdit* passwordBox() const { return password_; }
    QCheckBox* activeBox() const { return active_; }
    QString typedPassword() const;

private:
    QLineEdit* name_;
    QLineEdit* password_;
    QCheckBox* active_;
};

// Opens for the current user; without the users' task (UsersRight) it reads
// nothing and changes nothing, and every change checks the right again.
class TF_Utilisateur : public QDialog {
    Q_OBJECT
public:
    explicit TF_Utilisateur(Data1& data, QWidget* parent = nullptr);

    DataGrid* users() const { return users_; }
    DataGrid* rights() const { return rights_; }
    RecordCommands* commands() const { return commands_; }
    QPushButton* addTasksButton() const { return addTasks_; }
    UsersRight* right() const { return right_; }

    void readUsers();
    void readRights();
    // " Ajouter les Taches": a refused row for every task the user lacks.
    void addMissingTasks();
    // Ticking or unticking "SELECT".
    void setRight(int sourceRow, bool granted);

private:
    QString selectedUser() const;
    // The save of the editor: the row, the server's user, his grants.
    bool saveUser(Record& record, QString* error);
    bool removeUser(QString* error);

    Data1& data_;
    QPointer<TF_Ajouter_Modifier_UTILISATEUR> editor_;
    UsersRight* right_;
    DataGrid* users_;
    DataGrid* rights_;
    RecordCommands* commands_;
    QPushButton* addTasks_;
};

} // namespace dalu
