#pragma once
// Reads the cells of an XLSX workbook (a zip of XML parts): the sheets' names,
// then the rows of one sheet. Shared strings, inline strings, numbers,
// booleans and formula results are read; styles, formulas and dates' formats
// are not (a date arrives as its serial number).

#include <QString>
#include <QStringList>
#include <QVariant>
#include <stdexcept>
#include <vector>

namespace dalu::xlsx {

// A workbook that cannot be read, with the French sentence to show.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

struct Row {
    int number = 0;     // as the spreadsheet numbers it, from 1
    QVariantList cells; // by column from A; an empty cell is a null QVariant
    // The cell of column `index` (0 for A), null past the end.
    QVariant cell(int index) const {
        return index >= 0 && index < cells.size() ? cells[index] : QVariant();
    }
};

struct Sheet {
    QString name;
    std::vector<Row> rows; // rows holding at least one value, in order
};

class Workbook {
public:
    // Throws Error when the file is missing, is not a workbook or is damaged.
    static Workbook open(const QString& path);

    const QStringList& sheetNames() const { return names_; }
    // The rows of the sheet at `index` (0: the first). Throws Error.
    Sheet sheet(int index) const;

    // The column index of a cell reference ("C12" -> 2), -1 when malformed.
    static int columnOf(QStringView reference);

private:
    QString path_;
    QStringList names_;
    QStringList parts_; // the zip member of each sheet
    QStringList shared_;
};

} // namespace dalu::xlsx
