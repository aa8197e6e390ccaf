#pragma once
// The printouts of a contract's end, with the company header of the
// statements and the amount in words:
// - R_RESTITUTION_RETENUE: one release of the guarantee retention (A4);
// - R_DECOMPTE_DEFINITIF: the final account's summary page (A4), every
//   issued statement, the amendments, the advance and its repayments, the
//   other deductions, the retention held and given back, the payments and
//   the balance due.
// The *Report functions read nothing; the print* functions read, then show
// the preview (print, PDF, XLSX).

#include "data/RowSet.h"
#include "reports/Report.h"
#include "statements/StatementPrintouts.h"

class QWidget;

namespace dalu {
class Data1;
}

namespace dalu::report {

// The release `row` of `restitutions` (decompte::restitutions).
Report restitutionReport(const StatementIdentity& identity, const StatementContract& contract,
                         const RowSet& restitutions, int row);

// The final account `decompte` (one row: the stored one, or the figures
// before it is drawn, then titled as a draft) over the issued `situations`
// and the `avenants` lines, which must outlive the report.
Report decompteReport(const StatementIdentity& identity, const StatementContract& contract,
                      const RowSet& decompte, const RowSet& situations, const RowSet& avenants,
                      const DataSource& rows);

bool printRestitution(Data1& data, const QVariant& numProjet, const QVariant& numContrat,
                      const RowSet& restitutions, int row, QWidget* parent = nullptr);
bool printDecompte(Data1& data, const QVariant& numProjet, const QVariant& numContrat,
                   QWidget* parent = nullptr);

} // namespace dalu::report
