#pragma once
// The users screen F_Utilisateur: users with their (masked) passwords, and the
// permission rows of the selected user, ticked when the user may use the task.

#include "ui/RecordDialog.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace dalu {

class Data1;
class DataGrid;
class RecordCommands;
class UsersRight;

// "Ajouter UTILISATEUR" / "Modifier UTILISATEUR". The password box starts
// empty; when modifying, an empty box keeps the current password.
class TF_Ajouter_Modifier_UTILISATEUR : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_UTILISATEUR(Record& record, QWidget* parent = nullptr);
    QLineEdit* nameBox() const { return name_; }
    QLineEdit* passwordBox() const { return password_; }
    QString typedPassword() const;

private:
    QLineEdit* name_;
    QLineEdit* password_;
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

    Data1& data_;
    UsersRight* right_;
    DataGrid* users_;
    DataGrid* rights_;
    RecordCommands* commands_;
    QPushButton* addTasks_;
};

} // namespace dalu
