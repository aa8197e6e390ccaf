#pragma once
// What a payment pays, in its editor: the statements of the contract (or the
// documents of the supplier), oldest first, with what each owes, what other
// payments pay of it, what remains and, editable, this payment's part; under
// them the advance (what the payment does not pay). Until the user changes a
// part, the parts follow the default rule as the amount is typed, and the save
// applies the default rule to what is owed at that moment.

#include "treasury/Allocations.h"

#include <QWidget>
#include <optional>

class QLabel;

namespace dalu {

class DataGrid;
class MoneyEdit;
class RecordDialog;

class AllocationPanel : public QWidget {
    Q_OBJECT
public:
    // `target`: the column naming what is paid (N_SITUATION or NUM_ACHAT).
    AllocationPanel(const QString& target, const QString& targetCaption, QWidget* parent = nullptr);

    // The dues as clientDues / supplierDues give them; `existing`: the
    // payment is saved already (its parts are in AFFECTE).
    void setDues(RowSet dues, bool existing);
    // The payment's amount; untouched parts follow it.
    void setAmount(double amount);
    // The part of `target` as the user sets it (a typed cell).
    bool setPart(int target, double amount);

    bool touched() const { return touched_; }
    // The parts to save: none for the default rule.
    std::optional<allocation::Parts> parts() const;
    double advance() const;

    DataGrid* grid() const { return grid_; }
    QLabel* advanceLabel() const { return advance_; }

private:
    void spread();
    void showAdvance();

    QString target_;
    DataGrid* grid_;
    QLabel* advance_;
    RowSet rows_;
    double amount_ = 0;
    double firstAmount_ = -1;
    bool existing_ = false;
    bool touched_ = false;
};

// Adds the panel of a client payment under the fields of its editor (the
// statements of the record's contract) and makes it follow the amount box.
AllocationPanel* attachClientAllocation(RecordDialog& dialog, const Record& payment,
                                        MoneyEdit* amount);

} // namespace dalu
