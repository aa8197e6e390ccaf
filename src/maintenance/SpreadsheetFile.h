#pragma once
// Rows written as an XLSX workbook of one sheet: what a grid shows, or what a
// printout lists. Cells keep their native types (numbers and dates stay
// numbers and dates, with a display format after the column's kind), and the
// captions head the columns. No widgets here: screens and printouts both feed
// it.

#include "ui/Formats.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

namespace dalu {

struct SheetColumn {
    QString caption;
    QString band; // caption of a band over the column; empty for none
    ValueKind kind = ValueKind::Text;
    double width = 0; // in characters; 0 for the spreadsheet's default
};

struct SheetTable {
    QString sheetName; // made acceptable as a sheet name; "Feuil1" when empty
    QList<SheetColumn> columns;
    qsizetype rowCount = 0;
    // The stored value of a cell (a number, a date, a text; null for none).
    std::function<QVariant(qsizetype row, int column)> value;
    // Free rows above the captions (a printout's title block) and under the
    // rows (a printout's summary), cell by cell from the first column; a
    // number is written as an amount.
    QList<QVariantList> above;
    QList<QVariantList> below;
    // Asked every few hundred rows with the rows written so far; false stops
    // the writing (nothing is left of the file, an existing one stays).
    std::function<bool(qsizetype written)> keepGoing;
};

// Writes `table` to `path`. The file is written beside its final name and
// put in place only once complete, so a failure leaves an existing file of
// that name as it was. False, with the reason in `error`, on any failure;
// false with an empty `error` when `keepGoing` stopped it.
bool writeXlsx(const QString& path, const SheetTable& table, QString* error = nullptr);

// `name` with its extension set to ".xlsx": added when it has none, put in
// place of any other ("liste" and "liste.csv" -> "liste.xlsx").
QString withXlsxExtension(const QString& name);

// An acceptable sheet name for `name`: without the characters [ ] : * ? / \,
// not beginning or ending with an apostrophe, at most 31 characters.
QString sheetNameFor(const QString& name);

} // namespace dalu
