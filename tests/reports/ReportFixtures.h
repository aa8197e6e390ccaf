#pragma once
// What the report suites share: readers of the files written (pdftotext,
// pdfimages, openpyxl), a payment journal to print, and its list layout.

#include "reports/ListReport.h"
#include "reports/NumberPattern.h"
#include "reports/Prepared.h"

#include <QJsonObject>
#include <QTemporaryDir>

namespace fixtures {

using namespace dalu::report;

inline const QDateTime kPrinted(QDate(2026, 12, 15), QTime(10, 30, 0));

// Runs a reader; its standard output. A failing reader aborts the test.
QString run(const QString& program, const QStringList& args);
// The text of each page, as laid out.
QStringList pdfPages(const QString& path);

struct Word {
    int page;
    QString text;
    double xMin, yMin, xMax, yMax; // points from the top-left corner
};
QList<Word> pdfWords(const QString& path);

// What a reader of the paper would find wrong: each word the PDF at `pdfPath`
// draws (pdftotext -bbox-layout) must lie inside the page and inside the box
// of the cell that holds it, and each cell must draw its whole text, nothing
// more. A cell that clips (a number cut on the left, a minus sign lost)
// fails here while pdftotext's text still reads right. Empty: all is well.
QStringList paperProblems(const PreparedReport& prepared, const QString& pdfPath);
// The report prepared as printed at kPrinted, written as PDF in `dir` and
// checked as above: the problems, or empty.
QStringList writeAndCheck(const QTemporaryDir& dir, const Report& r, const QString& name,
                          QString* path = nullptr);

// The active sheet as openpyxl reads it: per cell its value (dates in ISO
// form), data type, number format and whether it is a date.
QJsonObject readXlsx(const QString& path);

QByteArray logoPng(); // 240 x 120
// Payments as the payment journal lists them: an amount with cents on every
// row so that a wrong total shows.
TableSource payments(int n);
ListLayout paymentLayout(const PageSetup& page = PageSetup::a4Landscape(5));
// The report prepared as printed at kPrinted, written as PDF in `dir`.
QString writeTemp(const QTemporaryDir& dir, const Report& r, const QString& name);

} // namespace fixtures
