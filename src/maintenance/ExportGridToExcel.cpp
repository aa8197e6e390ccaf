/*
 * Turns what a grid shows into a sheet and saves it as an XLSX file. gridSheet settles the columns
 * and totals up front but leaves the cells to a function that reads them one at a time.
 * ExportGridToExcel holds the grid's rows, then lets writeXlsx call that function under a progress
 * window. The sheet points into the grid's row set, so the grid must outlive it and keep the same
 * rows until writing ends.
 */
#include "maintenance/ExportGridToExcel.h"

#include "maintenance/OpenFile.h"
#include "platform/SaveFolder.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/ProgressWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTableView>
#include <algorithm>
#include <vector>

namespace dalu {

SheetTable gridSheet(const DataGrid* grid, const QString& sheetName) {
    SheetTable t;
    t.sheetName = sheetName;
    const QHeaderView* header = grid->view()->horizontalHeader();
    QList<int> shown;
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->isColumnVisible(c)) shown.append(c);
    // Columns were gathered by their fixed index; the header alone knows where the user has
    // dragged them.
    std::stable_sort(shown.begin(), shown.end(),
                     [header](int a, int b) { return header->visualIndex(a) < header->visualIndex(b); });

    const RowSet& data = grid->rows();
    std::vector<int> sources; // the row set's column of each sheet column, -1 for none
    for (int c : shown) {
        const GridColumn& col = grid->column(c);
        const int px = col.width > 0 ? col.width : header->sectionSize(c);
        // Seven pixels make one unit of sheet width: 140 px gives 20, 20 px is raised to 6 and 700
        // px is cut to 80. An unknown width stays 0 instead of being raised to the minimum.
        t.columns.append({col.caption.isEmpty() ? col.field : col.caption, grid->columnBand(c), col.kind,
                          px > 0 ? std::clamp(px / 7.0, 6.0, 80.0) : 0.0});
        sources.push_back(col.field.isEmpty() ? -1 : data.column(col.field));
    }
    // The totals the grid's footer shows, under their columns.
    QVariantList totals;
    bool anyTotal = false;
    for (int c : shown) {
        const GridColumn& col = grid->column(c);
        const bool sum = col.footer == Footer::Sum;
        anyTotal = anyTotal || sum;
        totals << (sum ? QVariant(grid->sum(col.field)) : QVariant());
    }
    if (anyTotal) {
        // The word goes under the first column that has no sum; when every shown column is summed,
        // the line goes without it.
        for (int i = 0; i < shown.size(); ++i)
            if (totals[i].isNull()) {
                totals[i] = QStringLiteral("TOTAL");
                break;
            }
        t.below << totals;
    }
    const QList<int> rows = grid->visibleRows(); // shared, not copied
    t.rowCount = rows.size();
    // Sheet row r goes through the filtered list first: with rows 4 and 7 visible, sheet row 1
    // reads row 7 of the set.
    t.value = [&data, sources, rows](qsizetype r, int c) {
        const int src = sources[size_t(c)];
        return src < 0 ? QVariant() : data.value(rows[r], src);
    };
    return t;
}

ExportResult ExportGridToExcel(const DataGrid* grid, const QString& proposedName, QWidget* parent) {
    if (!grid) return ExportResult::Cancelled;
    const QString proposed = SaveFolder::proposedPath(proposedName, QStringLiteral(".xlsx"));
    const QString chosen = FileDialogs::saveFileName(parent, QStringLiteral("Enregistrer sous"), proposed,
                                                     QStringLiteral("*.xlsx (*.xlsx)"));
    if (chosen.isEmpty()) return ExportResult::Cancelled;

    const QString file = QFileInfo(withXlsxExtension(chosen)).absoluteFilePath();
    // The rows shown now are written beside the screen: rows arriving
    // meanwhile wait in the grid until the file is complete.
    DataGrid::RowsHold hold;
    const SheetTable sheet = gridSheet(grid, proposedName);
    QString error;
    const bool written = ProgressWindow::run(
        parent, QStringLiteral("Exportation vers Excel"), sheet.rowCount,
        [&](ProgressWindow::Progress& p) {
            SheetTable t = sheet;
            // Called with the number of rows written; returning false once the user cancels makes
            // writeXlsx stop.
            t.keepGoing = [&p](qsizetype n) {
                p.done = n;
                return !p.cancel;
            };
            return writeXlsx(file, t, &error);
        });
    if (!written) {
        if (error.isEmpty()) return ExportResult::Cancelled; // stopped by the user: no file
        Messages::error(error);
        return ExportResult::Failed;
    }
    SaveFolder::remember(file);

    const QString shown = QDir::toNativeSeparators(file);
    // Opening is tried only after a Yes, and its failure still returns Written, because the file
    // is complete by then.
    if (Messages::ask(QStringLiteral("Ouvrir le fichier %1 ?").arg(shown)) && !openWithDesktop(file))
        Messages::error(QStringLiteral("Impossible d'ouvrir le fichier %1").arg(shown));
    return ExportResult::Written;
}

} // namespace dalu
