#include "reports/TextMetrics.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <cmath>

namespace dalu::report {

namespace {

constexpr double kSmallest = 3.0; // points; a box narrower than that is a definition's fault

double innerWidth(const Item& item) {
    return std::max(1.0, (item.rect.width() - 2 * item.padding) * kUnitsPerMm);
}

// The widest piece that must stay on one line: a word when the text wraps,
// a whole line when it does not.
double widestPiece(const QFontMetricsF& fm, const QString& text, bool wrap) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    static const QRegularExpression lines(QStringLiteral("[\\r\\n]+"));
    double widest = 0;
    const QStringList pieces = text.split(wrap ? spaces : lines, Qt::SkipEmptyParts);
    for (const QString& p : pieces)
        widest = std::max(widest, fm.horizontalAdvance(wrap ? p : p.trimmed()));
    return widest;
}

} // namespace

QFont itemFont(const Item& item, double pointSize) {
    QFont f(item.family);
    f.setPixelSize(std::max(1, int(std::lround(pointSize * 25.4 / 72.0 * kUnitsPerMm))));
    f.setBold(item.isBold);
    f.setItalic(item.isItalic);
    f.setUnderline(item.isUnderline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

QFont itemFont(const Item& item) {
    return itemFont(item, item.pointSize);
}

int textFlags(const Item& item) {
    int flags = int(item.alignment);
    if (item.wordWrap) flags |= Qt::TextWordWrap;
    return flags;
}

double fittedPointSize(const Item& item, const QString& text) {
    if (text.isEmpty()) return item.pointSize;
    const double room = innerWidth(item) * 0.99; // a little slack for rounding
    QFontMetricsF fm(itemFont(item));
    // Most texts fit whole: one measure.
    if (fm.horizontalAdvance(text) <= room && !text.contains(QLatin1Char('\n')))
        return item.pointSize;
    double widest = widestPiece(fm, text, item.wordWrap);
    double size = item.pointSize;
    for (int i = 0; i < 12 && widest > room && size > kSmallest; ++i) {
        double next = std::floor(size * room / widest * 20) / 20; // 0.05 pt steps
        if (next >= size) next = size - 0.05;
        size = std::max(kSmallest, next);
        fm = QFontMetricsF(itemFont(item, size));
        widest = widestPiece(fm, text, item.wordWrap);
    }
    return size;
}

double wrappedTextHeight(const Item& item, const QString& text) {
    if (text.isEmpty()) return 0;
    const QFontMetricsF fm(itemFont(item, fittedPointSize(item, text)));
    const QRectF r = fm.boundingRect(QRectF(0, 0, innerWidth(item), 1e9), textFlags(item), text);
    return r.height() / kUnitsPerMm + item.padding; // half above, half below, as drawn
}

} // namespace dalu::report
