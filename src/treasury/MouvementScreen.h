#pragma once
// The cash-movement screen TF_Encaissement_decaissement ("ENCAISSEMENT /
// DECAISSEMENT"): the receipts, disbursements and expenses of a period,
// newest first, each with its amount signed as it moves its account (the
// database's TS_SENS_MOUVEMENT) and their sum in the footer; a movement that
// moves no balance shows its amount under "HORS SOLDE" instead. "Nouveau",
// "Modifier" and "Supprimer" go through the movement editor (a new movement
// is written only when its editor is validated); a transfer's half opens the
// transfer dialog and is deleted with its other half. "Transfert" moves an
// amount between two accounts, the print button prints the rows shown, and
// "Excel" saves them as a spreadsheet. The list follows every workstation's
// saves through EV_ENCAISSEMENT_DECAISSEMENT.

#include "data/Period.h"

#include <QDateTime>
#include <QDialog>
#include <QVariant>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace dalu {

class Data1;
class LiveRead;
class DataGrid;
class PeriodBox;
class RecordCommands;

class TF_Encaissement_decaissement : public QDialog {
    Q_OBJECT
public:
    explicit TF_Encaissement_decaissement(Data1& data, QWidget* parent = nullptr);
    ~TF_Encaissement_decaissement() override;

    DataGrid* grid() const { return grid_; }
    RecordCommands* commands() const { return cmd_; }
    PeriodBox* periodBox() const { return period_; }
    QLineEdit* searchBox() const { return search_; }
    QCheckBox* totalBox() const { return showTotal_; }
    QLabel* totalsLabel() const { return totals_; }
    QToolButton* button(const QString& objectName) const;
    Period period() const { return shown_; }

    // The list of the period, read again.
    void readList();
    // "Transfert": a new transfer; on a transfer's half, that transfer.
    bool transfer();
    bool modifyTransfer(const QVariant& numTransfert);
    // The print button and "Excel", over the rows the grid shows.
    bool print();
    bool exportExcel();

private:
    void periodChanged(const Period& p);
    void updateTotals();
    void reloadBalances();
    QVariant currentTransfer() const;

    Data1& data_;
    DataGrid* grid_;
    RecordCommands* cmd_;
    PeriodBox* period_;
    QLineEdit* search_ = nullptr;
    QCheckBox* showTotal_;
    QLabel* totals_;
    Period shown_;
    LiveRead* live_ = nullptr;
    QDateTime now_;
    bool openedComptes_ = false;
};

// Makes the "Frais" button and the "FRAIS" tile open the screen.
void registerMouvementScreen();

} // namespace dalu
