#pragma once
// The import of opening balances (workers' or suppliers') from a spreadsheet,
// with its preview; and the button the two screens show for it.

#include "maintenance/OpeningBalanceImport.h"

class QToolButton;
class QWidget;

namespace dalu {

class Data1;

// True when rows were written.
bool importOpeningBalances(QWidget* parent, Data1& data, const openingbalance::Target& target);

// "Importer…" beside the opening balances' buttons; `done` runs after an import.
QToolButton* openingBalanceImportButton(QWidget* parent, Data1& data,
                                        const openingbalance::Target& target,
                                        std::function<void()> done);

} // namespace dalu
