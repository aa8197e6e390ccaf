#pragma once
// What every import from a spreadsheet shares: finding the header row by its
// column names (case, accents and punctuation aside, as offices type them),
// reading a cell as a name or as a number, and the rows refused with the
// reason in French. Nothing here writes the database.

#include "maintenance/XlsxReader.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace dalu::sheetimport {

// A column looked for in the header row, under any of its names.
struct Wanted {
    QString key;
    QStringList names;
    bool required = true;
};

struct Header {
    int row = 0;                 // spreadsheet row number; 0 when not found
    QHash<QString, int> columns; // key -> column index, for the columns found
    // The French sentence when no row holds every required column.
    QString problem;
    int column(const QString& key) const { return columns.value(key, -1); }
};

// The first row, among the sheet's first twenty with values, that holds every
// required column's name.
Header findHeader(const xlsx::Sheet& sheet, const QList<Wanted>& wanted);

// A name as headers and keys are compared: no case, no accents, punctuation
// and runs of blanks as one blank ("Prix unitaire (HT)" -> "prix unitaire ht").
QString folded(const QString& text);

// A text cell trimmed, its blanks runs made one; a number written plainly
// (12, 12.5), never in exponent form.
QString text(const QVariant& cell);

// A number cell, or a text cell holding a number ("1 234,50", "12.5").
struct Number {
    enum class Problem { None, Missing, Unreadable, Negative, TooLarge };
    double value = 0;
    Problem problem = Problem::Missing;
    bool ok() const { return problem == Problem::None; }
};
// Amounts larger than this are refused: they overflow the printouts' widest
// amount pattern and are always a typing slip in a price schedule.
constexpr double kLargest = 1e13;
Number number(const QVariant& cell, bool negativeAllowed);
// The French reason for a refused number of column `what` ("prix",
// "quantité"); `missing` when the cell is empty ("prix manquant").
QString numberProblem(const Number& n, const QVariant& cell, const QString& what,
                      const QString& missing);

// True when the text holds a control character (a tab, a line break): one-line
// names refuse them.
bool hasControl(const QString& text);

struct Refusal {
    int row = 0;     // spreadsheet row number
    QString content; // what the row holds, as read
    QString reason;
};

// The cells of a row, as the preview shows them: " | " between values.
QString rowText(const xlsx::Row& row);

} // namespace dalu::sheetimport
