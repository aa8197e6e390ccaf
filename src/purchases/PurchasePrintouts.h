#pragma once
// The printouts of the purchases screen: the supplier statement (plain and
// with each purchase's lines under its row), the supplier list, the
// per-project balances and the purchase operations. Each prints the rows its
// grid shows, in its order; the statements carry the period typed in the
// tab's date boxes instead of the time of printing.

#include "reports/ListReport.h"

#include <functional>
#include <memory>

namespace dalu::report {

struct StatementPrint {
    QString fournisseur; // the chosen supplier, when the rows do not name him
    QString du, au;      // the texts of the tab's date boxes
    // The lines of a purchase (PRODUIT, QTE, PRIX_ACHAT, MONTANT): set for
    // the detailed statement.
    std::function<std::shared_ptr<const DataSource>(const QVariant& numAchat)> lines;
};

Report supplierStatementReport(const Identity& identity, const DataSource& rows, const StatementPrint& p);
Report fournisseursReport(const Identity& identity, const DataSource& rows);
Report fournisseurProjetReport(const Identity& identity, const DataSource& rows);
Report achatsReport(const Identity& identity, const DataSource& rows);

} // namespace dalu::report
