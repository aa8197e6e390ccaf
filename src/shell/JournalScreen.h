#pragma once
// The journal screen TF_JOURNAL ("Journal des modifications"), for the
// holders of the task "B_Journal": the changes the JR_ triggers wrote over a
// period (the last 30 days at first), newest first, filtered by user, table
// and a text of the key, and searched with the grid's box. The pane below
// shows the current row before and after its change; "Historique de la
// ligne" lists every change of the same row. The list follows EV_JOURNAL,
// read beside the screen; it prints and exports the rows shown. Nothing
// here writes the journal: nobody may change or delete it.

#include "shell/JournalQueries.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QSplitter;
class QToolButton;

namespace dalu {

class Data1;
class DataGrid;
class JournalDetail;
class LiveRead;
class PeriodBox;
class UsersRight;

class TF_JOURNAL : public QDialog {
    Q_OBJECT
public:
    explicit TF_JOURNAL(Data1& data, QWidget* parent = nullptr);
    ~TF_JOURNAL() override;

    // False when the user lacks the task: the screen shows nothing.
    bool allowed() const;

    DataGrid* grid() const { return grid_; }
    JournalDetail* detail() const { return detail_; }
    PeriodBox* periodBox() const { return period_; }
    QComboBox* userBox() const { return user_; }
    QComboBox* tableBox() const { return table_; }
    QLineEdit* keyBox() const { return key_; }
    QLineEdit* searchBox() const { return search_; }
    QToolButton* button(const QString& objectName) const;
    const journal::Filter& filter() const { return filter_; }

    // The list for the filter, read again.
    void readList();
    // "Historique de la ligne" of the current row; false without one.
    bool showHistory();
    // The print button and "Excel", over the rows the grid shows.
    bool print();
    bool exportExcel();

private:
    void filterChanged();
    void periodChanged(const Period& p);
    void showCurrent();
    void addUsers(const QStringList& names);

    Data1& data_;
    UsersRight* right_;
    DataGrid* grid_;
    JournalDetail* detail_;
    PeriodBox* period_;
    QComboBox* user_;
    QComboBox* table_;
    QLineEdit* key_;
    QLineEdit* search_;
    LiveRead* live_ = nullptr;
    journal::Filter filter_;
    QVariant shownNum_;
};

// Every change of one row (a table and a key), oldest first, with the
// before/after pane of the current one.
class TF_JOURNAL_HISTORIQUE : public QDialog {
    Q_OBJECT
public:
    TF_JOURNAL_HISTORIQUE(RowSet history, const QString& table, const QString& key,
                          QWidget* parent = nullptr);
    DataGrid* grid() const { return grid_; }
    JournalDetail* detail() const { return detail_; }

private:
    void showCurrent();
    DataGrid* grid_;
    JournalDetail* detail_;
};

// Makes the "Journal" button open the screen.
void registerJournalScreen();

} // namespace dalu
