#pragma once
// The general recap TF_RECAP_G ("RECAPITULATION"): one row per project in a
// banded grid (PROJET, SITUATION, RETENUE, CONSOMATION, VERSEMENT
// CONSOMATION, DETTES, PAIEMENT, RECAP) with its total line, and beside it
// a chart of the projects the grid shows: contract amount, invoiced to date,
// paid by the client, spent (purchases, workers, expenses) and debts, so a
// site that costs more than it brings shows at a glance. The grid can be
// exported (its bands as two heading rows) and printed; the chart can be
// saved as PNG and printed.
//
// Read-only. Another workstation's save is read beside the screen and the
// rows swapped in when ready; the chart follows the rows and the filters.

#include <QDialog>

class QChartView;
class QToolButton;
class QLineEdit;

namespace dalu {

class Data1;
class DataGrid;
class LiveRead;
class RecapChart;

class TF_RECAP_G : public QDialog {
    Q_OBJECT
public:
    explicit TF_RECAP_G(Data1& data, QWidget* parent = nullptr);
    ~TF_RECAP_G() override;

    DataGrid* grid() const { return grid_; }
    RecapChart* chart() const { return chart_; }
    LiveRead* live() const { return live_; }

    // The buttons' actions, reachable from tests.
    bool exportXlsx();
    bool print();
    bool saveChartPng();
    bool printChart();

    // On a screen too narrow for the groups shown at first, the last of them
    // are hidden until the project names read whole; the user's own choice
    // of groups is kept. Run once the screen has its size.
    void fitGroups();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void read();

    Data1& data_;
    DataGrid* grid_;
    RecapChart* chart_;
    LiveRead* live_;
    QLineEdit* search_;
    QList<QToolButton*> groupButtons_;
    bool groupsChosen_ = false; // by the user, or fitted once
};

// Makes the "Recap" button and the "RECAP" tile open the screen.
void registerRecapScreen();

} // namespace dalu
