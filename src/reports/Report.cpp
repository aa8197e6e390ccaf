/*
 * Gives a report definition its measurements, its values and its ready-made parts. The builders
 * return items and expressions; an expression captures its arguments by value, since it is called
 * later, with the context of the band being laid out or painted. Field reads, sums and group keys
 * by name all end in fieldAt(), so an unknown column is reported there as a ReportError.
 */
#include "reports/Report.h"

#include "ui/Formats.h"

#include <QLocale>

namespace dalu::report {

QSizeF PageSetup::paperMm() const {
    const QSizeF s = QPageSize(size).size(QPageSize::Millimeter);
    // QPageSize gives A4 upright, 210 x 297 mm; landscape swaps it to 297 x 210, and margins of 5
    // then leave contentMm() 287 x 200.
    return orientation == QPageLayout::Landscape ? s.transposed() : s;
}

QSizeF PageSetup::contentMm() const {
    const QSizeF p = paperMm();
    return {p.width() - margins.left() - margins.right(), p.height() - margins.top() - margins.bottom()};
}

QPageLayout PageSetup::pageLayout() const {
    return QPageLayout(QPageSize(size), orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QVariant Context::fieldAt(int at, const QString& name) const {
    if (!data) throw ReportError(QStringLiteral("Champ %1 : pas de données").arg(name));
    int col = -1;
    if (columnIndex) {
        col = columnIndex->value(name, -1);
    } else {
        col = int(data->columns().indexOf(name));
    }
    if (col < 0) throw ReportError(QStringLiteral("Champ inconnu : %1").arg(name));
    // Tested after the name: a wrong name throws even in a band without a row, where a known one
    // gives a null value.
    if (at < 0 || at >= data->rowCount()) return {};
    return data->value(at, col);
}

QVariant Context::field(const QString& name) const {
    return fieldAt(row, name);
}

double Context::sum(const QString& name) const {
    double total = 0;
    for (int r = first; r < last; ++r) {
        const QVariant v = fieldAt(r, name);
        bool ok = false;
        const double x = v.toDouble(&ok);
        if (ok && v.typeId() != QMetaType::QString) total += x;
    }
    return total;
}

double Context::pageSum(const QString& name) const {
    if (pageFirst < 0) return 0;
    Context page = *this;
    page.first = pageFirst;
    page.last = pageLast;
    return page.sum(name);
}

Expression pageSumOf(const QString& name) {
    return [name](const Context& c) { return c.pageFirst < 0 ? QVariant() : QVariant(c.pageSum(name)); };
}

Expression pageOfPages(const QString& before) {
    return [before](const Context& c) {
        // On page 3, a total of 7 gives 3/7 after `before`, -1 gives 3/… and 0, during layout,
        // gives 3/999, which holds room for a three-digit total.
        return QVariant(before + QString::number(c.page) + QLatin1Char('/') +
                        (c.pages > 0   ? QString::number(c.pages)
                         : c.pages < 0 ? QStringLiteral("…")
                                       : QStringLiteral("999")));
    };
}

Expression printedAt(const QString& before) {
    return [before](const Context& c) {
        return QVariant(before + c.printedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    };
}

Expression sumOf(const QString& name) {
    return [name](const Context& c) { return QVariant(c.sum(name)); };
}

Expression concat(const QString& before, const QString& name, const QString& after) {
    return [before, name, after](const Context& c) {
        const QVariant v = c.field(name);
        QString s;
        // The stored type decides, as toString() would write a date in ISO form; an invalid value
        // leaves just `before` and `after`.
        switch (v.typeId()) {
        case QMetaType::QDate: s = Formats::display(v, ValueKind::Date); break;
        case QMetaType::QDateTime: s = Formats::display(v, ValueKind::DateTime); break;
        case QMetaType::Double:
        case QMetaType::Float: s = Formats::display(v, ValueKind::Double); break;
        case QMetaType::QByteArray: s = QString::fromUtf8(v.toByteArray()); break;
        default: s = v.toString();
        }
        return QVariant(before + s + after);
    };
}

Item text(const QRectF& mm, Content content) {
    Item i;
    i.kind = Item::Kind::Text;
    i.rect = mm;
    i.content = std::move(content);
    return i;
}

Item line(const QPointF& fromMm, const QPointF& toMm, double widthMm) {
    Item i;
    i.kind = Item::Kind::Line;
    // The rectangle is not normalized: a line drawn up or to the left has a negative height or
    // width, and drawItem() still joins the two given points.
    i.rect = QRectF(fromMm, toMm);
    i.frameWidth = widthMm;
    return i;
}

Item picture(const QRectF& mm, QByteArray bytes) {
    Item i;
    i.kind = Item::Kind::Picture;
    i.rect = mm;
    i.image = std::move(bytes);
    return i;
}

Item picture(const QRectF& mm, Expression bytes) {
    Item i;
    i.kind = Item::Kind::Picture;
    i.rect = mm;
    i.imageField = std::move(bytes);
    return i;
}

Group& Section::groupBy(const QString& fieldName) {
    return groupBy([fieldName](const Context& c) { return c.field(fieldName); });
}

Group& Section::groupBy(Expression key) {
    groups.append(Group{});
    groups.last().key = std::move(key);
    // The reference points into `groups`, and a further groupBy() may move its storage: set up one
    // group before adding the next.
    return groups.last();
}

} // namespace dalu::report
