#pragma once
// The printouts' amount patterns: "### ### ### ###.00  " and its longer kin.
// A '#' is a digit place, the space between places separates thousands, the
// zeros after the point are the decimals, and what follows the last place (two
// spaces) is kept as it is, so amounts line up a little away from the frame.

#include <QString>

namespace dalu::report {

inline constexpr const char* kAmount = "### ### ### ###.00  ";
inline constexpr const char* kAmountLong = "### ### ### ### ### ###.00  ";
inline constexpr const char* kAmountLonger = "### ### ### ### ### ### ###.00  ";

// `value` written after `pattern`: thousands separated by the pattern's
// separator, rounded half away from zero to the pattern's decimals (on the
// value's first 15 significant digits), the text after the last place kept.
// Choices where the picture itself says nothing useful:
//  - zero and values below one keep a leading zero ("0.00  ", "0.50  ");
//  - negative values take a minus sign in front ("-1 234.50  "), never "-0.00";
//  - a value with more digits than the pattern has places is never cut: the
//    extra digits are written and grouped the same way (a total wider than
//    the column's pattern stays exact; the frame is the definition's concern);
//  - NaN and infinities give an empty text.
QString formatNumber(double value, const QString& pattern);

} // namespace dalu::report
