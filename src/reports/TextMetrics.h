#pragma once
// Text is laid out in hundredths of a millimetre with fonts sized in those
// units, so a page measures the same on the screen, in a PDF and on a printer.
//
// Nothing is clipped: a wrapped text breaks at word boundaries only, and a
// word too wide for its box (or a one-line text too wide for it) is printed
// in a smaller size that fits.

#include "reports/Report.h"

#include <QFont>

namespace dalu::report {

inline constexpr double kUnitsPerMm = 100.0;

QFont itemFont(const Item& item);
// The item's font at another size (points).
QFont itemFont(const Item& item, double pointSize);
int textFlags(const Item& item);
// The size (points) `text` prints in within its item's width: the item's own,
// or less when a word (wrapped) or a line (not wrapped) would not fit.
double fittedPointSize(const Item& item, const QString& text);
// The height in mm a wrapped text needs within its item's width, with half
// the padding above and half below (the sides take it whole).
double wrappedTextHeight(const Item& item, const QString& text);

} // namespace dalu::report
