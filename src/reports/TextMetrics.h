#pragma once
// Text is laid out in hundredths of a millimetre with fonts sized in those
// units, so a page measures the same on the screen, in a PDF and on a printer.

#include "reports/Report.h"

#include <QFont>

namespace dalu::report {

inline constexpr double kUnitsPerMm = 100.0;

QFont itemFont(const Item& item);
int textFlags(const Item& item);
// The height in mm a wrapped text needs within its item's width, with half
// the padding above and half below (the sides take it whole).
double wrappedTextHeight(const Item& item, const QString& text);

} // namespace dalu::report
