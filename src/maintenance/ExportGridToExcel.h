#pragma once
// "Transfert vers Excel": the rows of a grid saved as an XLSX file, then
// offered for opening.
//
// The user names the file (the proposal is `proposedName` + ".xlsx"); the
// name always ends in ".xlsx". Every row that passes the grid's filters is
// written in the order shown, with the shown columns under their captions,
// then the totals of the footer's sums; numbers and dates stay numbers and
// dates, amounts to the cent. Then "Ouvrir le fichier <name> ?" opens it with
// the desktop's application on Yes. A file that cannot be written is
// reported in an error message, and nothing more is asked.

#include "maintenance/SpreadsheetFile.h"

class QWidget;

namespace dalu {

class DataGrid;

enum class ExportResult { Cancelled, Written, Failed };

ExportResult ExportGridToExcel(const DataGrid* grid, const QString& proposedName,
                               QWidget* parent = nullptr);

// What ExportGridToExcel writes for `grid`: its shown columns in the order
// shown and its rows that pass the filters, read from the grid while it
// shows the same rows.
SheetTable gridSheet(const DataGrid* grid, const QString& sheetName);

} // namespace dalu
