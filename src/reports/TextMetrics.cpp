#include "reports/TextMetrics.h"

#include <QFontMetricsF>
#include <cmath>

namespace dalu::report {

QFont itemFont(const Item& item) {
    QFont f(item.family);
    f.setPixelSize(std::max(1, int(std::lround(item.pointSize * 25.4 / 72.0 * kUnitsPerMm))));
    f.setBold(item.isBold);
    f.setItalic(item.isItalic);
    f.setUnderline(item.isUnderline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

int textFlags(const Item& item) {
    int flags = int(item.alignment);
    if (item.wordWrap) flags |= Qt::TextWordWrap;
    return flags;
}

double wrappedTextHeight(const Item& item, const QString& text) {
    if (text.isEmpty()) return 0;
    const QFontMetricsF fm(itemFont(item));
    const double width = std::max(1.0, (item.rect.width() - 2 * item.padding) * kUnitsPerMm);
    const QRectF r = fm.boundingRect(QRectF(0, 0, width, 1e9), textFlags(item), text);
    return r.height() / kUnitsPerMm + item.padding; // half above, half below, as drawn
}

} // namespace dalu::report
