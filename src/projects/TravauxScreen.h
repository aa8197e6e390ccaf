#pragma once
// The works catalog TF_TRAVAUX: the kinds of work above, the details of the
// selected kind below, each list with its add / modify / delete buttons and
// search box. Both lists follow the other workstations' saves through
// EV_TRAVAUX and EV_TRAVAUX_DETAIL.

#include <QDialog>
#include <QVariant>
#include <optional>

class QLineEdit;

namespace dalu {

class Data1;
class DataGrid;
class RecordCommands;

class TF_TRAVAUX : public QDialog {
    Q_OBJECT
public:
    explicit TF_TRAVAUX(Data1& data, QWidget* parent = nullptr);

    DataGrid* works() const { return works_; }
    DataGrid* details() const { return details_; }
    RecordCommands* worksCommands() const { return worksCmd_; }
    RecordCommands* detailCommands() const { return detailCmd_; }
    QLineEdit* worksSearch() const { return worksSearch_; }
    QLineEdit* detailSearch() const { return detailSearch_; }

    void readWorks();
    // The details of the current works item (none when no works row is shown).
    void readDetails();
    // The works name of the works list's current row; empty when none.
    QString currentWorks() const;
    // True when a block works row of a contract names `works`. Throws DbError.
    bool worksUsed(const QString& works) const;

private:
    QVariant worksParam() const;
    QWidget* makePanel(const QString& title, RecordCommands* commands, QLineEdit** search);

    Data1& data_;
    DataGrid* works_;
    DataGrid* details_;
    RecordCommands* worksCmd_;
    RecordCommands* detailCmd_;
    QLineEdit* worksSearch_ = nullptr;
    QLineEdit* detailSearch_ = nullptr;
    std::optional<QVariant> detailsOf_; // the works name the detail list was read for
};

// Makes the "Traveau" button and the "TRAVAUX" tile open the catalog.
void registerTravauxScreen();

} // namespace dalu
