#pragma once
// A printout's rows as a spreadsheet: the columns of its data row (captions
// from the column header above them), one line per data row, then the
// summary's values under the columns they stand under. Numbers and dates keep
// their types. Written by the workbook writer the grid export uses.

#include "maintenance/SpreadsheetFile.h"
#include "reports/Report.h"

namespace dalu::report {

// The sheet of the report's first section that has data rows (or of the
// first section). Throws ReportError like preparation does.
SheetTable reportSheet(const Report& report);

// Writes the sheet as XLSX. False with the reason in `error`.
bool writeReportXlsx(const Report& report, const QString& path, QString* error = nullptr);

} // namespace dalu::report
