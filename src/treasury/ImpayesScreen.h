#pragma once
// The unpaid lists, one screen for each side:
// - "SITUATIONS IMPAYEES" (button B_Situations_Impayees): every statement
//   still owing something, by client, project and contract, with its age
//   (days since its date) and what remains in the band of that age (0-30,
//   31-60, 61-90, over 90 days); under it the clients' advances (what their
//   payments do not pay).
// - "BONS IMPAYES" (button B_Bons_Impayes): every purchase document still
//   owing something, by supplier, aged the same way; under it the advances
//   paid to suppliers.
// Footers total what is owed, paid and left, band by band. Each grid exports
// through the grid export; the printout is the unpaid grid as shown (search
// and column filters, in its order), with the advances' total under the
// title. Read-only; another workstation's save is read beside the screen.

#include "reports/ListReport.h"

#include <QDate>
#include <QDialog>

class QLabel;
class QLineEdit;

namespace dalu {

class Data1;
class DataGrid;
class LiveRead;

class TF_Impayes : public QDialog {
    Q_OBJECT
public:
    enum class Side { Clients, Fournisseurs };
    TF_Impayes(Data1& data, Side side, QWidget* parent = nullptr);
    ~TF_Impayes() override;

    Side side() const { return side_; }
    DataGrid* grid() const { return grid_; }
    DataGrid* advances() const { return advances_; }
    QLineEdit* searchBox() const { return search_; }
    LiveRead* live() const { return live_; }
    LiveRead* liveAdvances() const { return liveAdvances_; }
    // The day the ages are counted to (today by default; a test sets it).
    void setToday(const QDate& day);
    QString title() const;

    // The buttons' actions, reachable from tests.
    bool exportXlsx();
    bool exportAdvancesXlsx();
    bool print();
    // The total of the advances the advances grid shows.
    double advancesTotal() const;

private:
    void read();

    Data1& data_;
    Side side_;
    QDate today_;
    DataGrid* grid_;
    DataGrid* advances_;
    QLineEdit* search_;
    QLabel* advancesTitle_;
    LiveRead* live_;
    LiveRead* liveAdvances_;
};

// The printout over `rows` (the unpaid grid's shown rows); `advances` the
// total of the advances, said under the title.
report::Report impayesReport(TF_Impayes::Side side, const report::Identity& identity,
                             const report::DataSource& rows, const QDate& today, double advances);

// The task that opens the screen of `side`.
QString impayesTask(TF_Impayes::Side side);
// Make the "Situations Impayées" and "Bons Impayés" buttons open their screens
// (for a user holding their task).
void registerImpayesScreens();

} // namespace dalu
