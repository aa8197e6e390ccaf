#pragma once
// The task list F_Tache: one row per task, named after the ribbon button it
// governs.

#include "ui/RecordDialog.h"

#include <QDialog>

class QLineEdit;

namespace dalu {

class Data1;
class DataGrid;
class RecordCommands;
class UsersRight;

class TF_Ajouter_Modifier_TACHE : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_TACHE(Record& record, QWidget* parent = nullptr);
    QLineEdit* nameBox() const { return name_; }

private:
    QLineEdit* name_;
};

// Administered under the users' task (UsersRight), like the users screen.
class TF_Tache : public QDialog {
    Q_OBJECT
public:
    explicit TF_Tache(Data1& data, QWidget* parent = nullptr);
    DataGrid* grid() const { return grid_; }
    RecordCommands* commands() const { return commands_; }
    QLineEdit* searchBox() const { return search_; }
    UsersRight* right() const { return right_; }
    void readTasks();

private:
    Data1& data_;
    UsersRight* right_;
    DataGrid* grid_;
    RecordCommands* commands_;
    QLineEdit* search_;
};

} // namespace dalu
