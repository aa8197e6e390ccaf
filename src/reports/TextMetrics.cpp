#include "reports/TextMetrics.h"

#include <QFontMetricsF>
#include <QHash>
#include <QRegularExpression>
#include <cmath>

namespace dalu::report {

namespace {

constexpr double kSmallest = 0.5; // points: smaller still rather than cut (a layout that needs it is wrong)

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

// What a text's measures depend on: its font, its box's width, how it
// wraps. A long report prints the same few texts (a project, a supplier, a
// product) thousands of times: each is measured once.
struct MeasureKey {
    QString text;
    QString family;
    double pointSize;
    double width;
    double padding;
    int flags;
    bool bold, italic, underline;
    bool operator==(const MeasureKey& o) const {
        return pointSize == o.pointSize && width == o.width && padding == o.padding &&
               flags == o.flags && bold == o.bold && italic == o.italic &&
               underline == o.underline && text == o.text && family == o.family;
    }
};

size_t qHash(const MeasureKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.text, k.family, k.pointSize, k.width, k.padding, k.flags, k.bold,
                      k.italic, k.underline);
}

MeasureKey keyOf(const Item& item, const QString& text) {
    return {text,
            item.family,
            item.pointSize,
            item.rect.width(),
            item.padding,
            textFlags(item),
            item.isBold,
            item.isItalic,
            item.isUnderline};
}

// Bounded: cleared when full. One per thread.
template <class V> V& cached(QHash<MeasureKey, V>& cache, const MeasureKey& key, bool& found) {
    constexpr qsizetype kMaxEntries = 50000;
    auto it = cache.find(key);
    found = it != cache.end();
    if (found) return *it;
    if (cache.size() >= kMaxEntries) cache.clear();
    return cache[key];
}

double computeFittedPointSize(const Item& item, const QString& text);
double computeWrappedTextHeight(const Item& item, const QString& text);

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
    thread_local QHash<MeasureKey, double> cache;
    bool found = false;
    double& size = cached(cache, keyOf(item, text), found);
    if (!found) size = computeFittedPointSize(item, text);
    return size;
}

double wrappedTextHeight(const Item& item, const QString& text) {
    if (text.isEmpty()) return 0;
    thread_local QHash<MeasureKey, double> cache;
    bool found = false;
    double& height = cached(cache, keyOf(item, text), found);
    if (!found) height = computeWrappedTextHeight(item, text);
    return height;
}

namespace {

double computeFittedPointSize(const Item& item, const QString& text) {
    // Slack: a PDF lays text out at its device size, where glyph advances
    // come out a few hundredths wider than these metrics measure them.
    const double room = innerWidth(item) * 0.92;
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

double computeWrappedTextHeight(const Item& item, const QString& text) {
    const QFontMetricsF fm(itemFont(item, fittedPointSize(item, text)));
    const QRectF r = fm.boundingRect(QRectF(0, 0, innerWidth(item), 1e9), textFlags(item), text);
    return r.height() / kUnitsPerMm + item.padding; // half above, half below, as drawn
}

} // namespace

} // namespace dalu::report
