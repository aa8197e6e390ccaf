/*
 * Turns a number into text by splitting the pattern into digit places and a literal suffix, then
 * leaves rounding and grouping to Formats::fixed.
 */
#include "reports/NumberPattern.h"

#include "ui/Formats.h"

#include <cmath>

namespace dalu::report {

QString formatNumber(double value, const QString& pattern) {
    if (!std::isfinite(value)) return {};
    // The places end at the last '#' or '0'; the rest is literal text.
    qsizetype last = -1;
    for (qsizetype i = pattern.size() - 1; i >= 0; --i) {
        if (pattern[i] == u'#' || pattern[i] == u'0') {
            last = i;
            break;
        }
    }
    if (last < 0) return pattern;
    const QStringView places = QStringView(pattern).left(last + 1);
    const QStringView suffix = QStringView(pattern).mid(last + 1);
    const qsizetype point = places.indexOf(u'.');
    // For "### ###.00  " the places are 10 characters with the point at 7, so 10 - 7 - 1 = 2
    // decimals.
    const int decimals = point < 0 ? 0 : int(places.size() - point - 1);
    const QStringView whole = point < 0 ? places : places.left(point);
    const bool grouped = whole.contains(u' ') || whole.contains(u',');
    return Formats::fixed(value, decimals, grouped) + suffix.toString();
}

} // namespace dalu::report
