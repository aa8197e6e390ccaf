#pragma once
// TF_TVA_Mensuelle ("TVA MENSUELLE"): per month over a period, the VAT of the
// issued statements against the VAT of the purchases and the difference,
// with totals; printed and exported as the grid shows it. Its own task
// right ("B_TVA_Mensuelle").

#include "data/Period.h"
#include "reports/Report.h"

#include <QDialog>

namespace dalu {

class Data1;
class DataGrid;
class PeriodBox;

namespace report {
struct Identity;
// The list printout of the summary over `rows` (the grid's rows as shown).
Report tvaReport(const Identity& identity, const Period& period, const DataSource& rows);
} // namespace report

class TF_TVA_Mensuelle : public QDialog {
    Q_OBJECT
public:
    explicit TF_TVA_Mensuelle(Data1& data, QWidget* parent = nullptr);

    DataGrid* grid() const { return grid_; }
    PeriodBox* periodBox() const { return period_; }
    void read();
    bool print();
    bool exportExcel();

private:
    Data1& data_;
    DataGrid* grid_;
    PeriodBox* period_;
};

void registerTvaScreen();

} // namespace dalu
