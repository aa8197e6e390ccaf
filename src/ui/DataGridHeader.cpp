/*
 * Paints a grid's column header, with an optional row of band captions above the column captions,
 * a sort triangle and filter buttons, and a narrow row header that marks the current row. Painting
 * and mouse handling take their geometry from the same few methods, so a button is clicked exactly
 * where it is drawn. Captions, bands and active filters are read from the model at each painting,
 * with the section's logical number as index into its columns. A press on a filter button or a
 * band is kept from the base class, and two members remember it until the release.
 */
#include "ui/DataGridHeader.h"

#include "ui/DataGridModel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace dalu {

namespace {
constexpr int kPad = 4;
constexpr int kFilterBox = 13;
constexpr int kSortMark = 9;
} // namespace

DataGridHeader::DataGridHeader(const DataGridModel* model, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), model_(model) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false); // drawn here
    setMouseTracking(true);
    // Also sets font_, from which the heights are computed.
    setCellStyle(GridStyles::HEAD_blue);
}

void DataGridHeader::setCellStyle(const CellStyle& style) {
    style_ = style;
    font_ = style.font();
    setFont(font_);
    updateGeometry();
    // A new font can change the height, and the view has to lay the header out again.
    emit geometriesChanged();
    viewport()->update();
}

void DataGridHeader::setCaptionAlignment(Qt::Alignment align) {
    // Only the horizontal part is taken: right and top become right and vertically centred.
    align_ = (align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
    viewport()->update();
}

void DataGridHeader::setFilterButtons(bool on) {
    filterButtons_ = on;
    viewport()->update();
}

// Only marks the column and sorts nothing. A number that no section has, such as -1, shows no
// mark.
void DataGridHeader::setSortMark(int column, Qt::SortOrder order) {
    sortColumn_ = column;
    sortOrder_ = order;
    viewport()->update();
}

bool DataGridHeader::hasBands() const {
    return !model_->bands().empty();
}

void DataGridHeader::setCaptionLines(int lines) {
    // Zero or a negative count becomes one line.
    lines_ = std::max(1, lines);
    updateGeometry();
    viewport()->update();
}

// A font 15 pixels high gives 25 for one line and 40 for two.
int DataGridHeader::captionHeight() const {
    return QFontMetrics(font_).height() * lines_ + 10;
}

// Zero without bands, so every position computed from it moves up to the top by itself.
int DataGridHeader::bandHeight() const {
    return hasBands() ? captionHeight() : 0;
}

QSize DataGridHeader::sizeHint() const {
    return {QHeaderView::sizeHint().width(), bandHeight() + captionHeight()};
}

// The range is tested before the column is read, so -1 from a point outside the sections simply
// means no button.
bool DataGridHeader::hasFilterButton(int column) const {
    return filterButtons_ && column >= 0 && column < int(model_->cols().size()) &&
           model_->cols()[size_t(column)].decl.filterable;
}

// In viewport coordinates, below the bands and centred in the caption's height. A column at x 100
// and 80 wide has its button at x 163, leaving 4 pixels free on its right. The result is empty
// when there is no button, and an empty rectangle contains no point, which the mouse handlers rely
// on.
QRect DataGridHeader::filterButtonRect(int column) const {
    if (!hasFilterButton(column) || isSectionHidden(column)) return {};
    const int x = sectionViewportPosition(column) + sectionSize(column);
    const int y = bandHeight() + (captionHeight() - kFilterBox) / 2;
    return {x - kFilterBox - kPad, y, kFilterBox, kFilterBox};
}

// Lines are drawn only on the right and at the bottom, so adjoining cells share one line. A text
// too wide is cut with an ellipsis.
void DataGridHeader::paintCell(QPainter* p, const QRect& r, const QString& text,
                               Qt::Alignment align) const {
    p->fillRect(r, style_.background);
    p->setPen(style_.background.darker(135));
    p->drawLine(r.topRight(), r.bottomRight());
    p->drawLine(r.bottomLeft(), r.bottomRight());
    p->setPen(palette().color(QPalette::WindowText));
    const QRect tr = r.adjusted(kPad, 0, -kPad, 0);
    p->drawText(tr, int(align), p->fontMetrics().elidedText(text, Qt::ElideRight, tr.width()));
}

void DataGridHeader::paintEvent(QPaintEvent* e) {
    // The base class calls paintSection for the columns, which leaves the band strip alone; the
    // strip is drawn afterwards.
    QHeaderView::paintEvent(e);
    QPainter p(viewport());
    p.setFont(font_);
    // The area after the last column.
    const int end = length() - offset();
    if (end < viewport()->width())
        p.fillRect(QRect(end, 0, viewport()->width() - end, viewport()->height()),
                   palette().color(QPalette::Window));
    if (!hasBands()) return;
    // One cell over each run of columns of the same band, as wide as its
    // shown columns.
    const auto& cols = model_->cols();
    // The smaller count keeps the index within the model's columns if the header has a different
    // number of sections.
    const int n = std::min(count(), int(cols.size()));
    for (int c = 0; c < n;) {
        const int band = cols[size_t(c)].band;
        int first = -1, last = -1, c2 = c;
        // A hidden column neither ends the run nor gives an edge to its cell. The inner loop takes
        // at least column c, so the outer one always advances.
        for (; c2 < n && cols[size_t(c2)].band == band; ++c2) {
            if (isSectionHidden(c2)) continue;
            if (first < 0) first = c2;
            last = c2;
        }
        // A run whose columns are all hidden gets no cell.
        if (first >= 0) {
            const int x0 = sectionViewportPosition(first);
            const int x1 = sectionViewportPosition(last) + sectionSize(last);
            // A negative band means none, and its cell stays blank.
            const QString caption = band >= 0 ? model_->bands()[size_t(band)].caption : QString();
            paintCell(&p, QRect(x0, 0, x1 - x0, bandHeight()), caption, Qt::AlignCenter);
        }
        c = c2;
    }
}

// Draws in the part below the bands only: the empty cell first, then the caption, the sort mark
// and the filter button over it.
void DataGridHeader::paintSection(QPainter* p, const QRect& rect, int logical) const {
    p->save();
    p->setFont(font_);
    p->setRenderHint(QPainter::Antialiasing, false);
    const QRect r = rect.adjusted(0, bandHeight(), 0, 0);
    // The button's place is computed from the section's position on screen; shifting it by the
    // difference keeps it with the rectangle given here when that lies elsewhere.
    const QRect fb =
        filterButtonRect(logical).translated(rect.x() - sectionViewportPosition(logical), 0);
    // Width kept free of the caption: 17 pixels for the button, 11 for the sort mark, 28 for both.
    int reserved = fb.isEmpty() ? 0 : kFilterBox + kPad;
    if (logical == sortColumn_) reserved += kSortMark + 2;
    const QString caption = model_->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
    // Drawn without text, since the caption may wrap and must leave the reserved width free.
    paintCell(p, r.adjusted(0, 0, 0, 0), QString(), align_);
    p->setPen(palette().color(QPalette::WindowText));
    const QRect tr = r.adjusted(kPad, 0, -kPad - reserved, 0);
    // Wraps only if several lines are allowed and one is too narrow; otherwise the caption stays
    // on one line and is cut.
    if (lines_ > 1 && p->fontMetrics().horizontalAdvance(caption) > tr.width())
        p->drawText(tr, int(align_) | Qt::TextWordWrap, caption);
    else
        p->drawText(tr, int(align_), p->fontMetrics().elidedText(caption, Qt::ElideRight, tr.width()));

    p->setRenderHint(QPainter::Antialiasing, true);
    if (logical == sortColumn_) {
        // The mark stands left of the button, or at the right edge when there is none.
        const int right = fb.isEmpty() ? r.right() - kPad : fb.left() - 2;
        const QRectF m(right - kSortMark, r.center().y() - 3, kSortMark, 6);
        QPainterPath tri;
        // Ascending points up, descending points down.
        if (sortOrder_ == Qt::AscendingOrder) {
            tri.moveTo(m.left(), m.bottom());
            tri.lineTo(m.right(), m.bottom());
            tri.lineTo(m.center().x(), m.top());
        } else {
            tri.moveTo(m.left(), m.top());
            tri.lineTo(m.right(), m.top());
            tri.lineTo(m.center().x(), m.bottom());
        }
        p->fillPath(tri, QColor(60, 60, 60));
    }
    if (!fb.isEmpty()) {
        const bool active = model_->cols()[size_t(logical)].filter.active();
        const QColor ink = active ? QColor(20, 60, 170) : QColor(120, 130, 150);
        if (active) {
            p->fillRect(fb, QColor(255, 255, 255));
            p->setPen(ink);
            // The half pixel puts the thin line on pixel centres, where antialiasing does not blur
            // it over two pixels.
            p->drawRect(QRectF(fb).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        // a small funnel
        const QRectF f = QRectF(fb).adjusted(2.5, 3, -2.5, -2);
        QPainterPath funnel;
        funnel.moveTo(f.left(), f.top());
        funnel.lineTo(f.right(), f.top());
        funnel.lineTo(f.center().x() + 1, f.center().y());
        funnel.lineTo(f.center().x() + 1, f.bottom());
        funnel.lineTo(f.center().x() - 1, f.bottom() - 1);
        funnel.lineTo(f.center().x() - 1, f.center().y());
        funnel.closeSubpath();
        p->fillPath(funnel, ink);
    }
    // Also undoes the font, pen and antialiasing, which the next section would otherwise inherit.
    p->restore();
}

// Forgets any earlier press first. A left press on a filter button is kept from the base class, so
// it neither sorts nor resizes, and the signal waits for the release.
void DataGridHeader::mousePressEvent(QMouseEvent* e) {
    pressedFilter_ = -1;
    ignoredPress_ = false;
    if (e->button() == Qt::LeftButton) {
        const QPoint pos = e->position().toPoint();
        const int c = logicalIndexAt(pos);
        if (c >= 0 && filterButtonRect(c).contains(pos)) {
            pressedFilter_ = c;
            e->accept();
            return;
        }
        if (pos.y() < bandHeight()) { // band captions neither sort nor resize
            ignoredPress_ = true;
            e->accept();
            return;
        }
    }
    QHeaderView::mousePressEvent(e);
}

void DataGridHeader::mouseMoveEvent(QMouseEvent* e) {
    // The base class could show its resize cursor between columns, but the bands cannot be
    // resized.
    if (e->buttons() == Qt::NoButton && e->position().y() < bandHeight()) {
        unsetCursor();
        return;
    }
    // The base class has not seen this press, so it must not see the drag either.
    if (pressedFilter_ >= 0 || ignoredPress_) return;
    QHeaderView::mouseMoveEvent(e);
}

void DataGridHeader::mouseReleaseEvent(QMouseEvent* e) {
    if (pressedFilter_ >= 0) {
        const int c = pressedFilter_;
        // Cleared before the signal, so that whatever the receiver does finds no press pending.
        pressedFilter_ = -1;
        // Releasing elsewhere cancels the click, as with an ordinary button.
        if (filterButtonRect(c).contains(e->position().toPoint())) emit filterButtonClicked(c);
        e->accept();
        return;
    }
    // The base class gets no release for a press it was not given.
    if (ignoredPress_) {
        ignoredPress_ = false;
        e->accept();
        return;
    }
    QHeaderView::mouseReleaseEvent(e);
}

void DataGridHeader::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int c = logicalIndexAt(pos);
    // Kept from the base class, which would report a double click on the column or its resize
    // handle.
    if (pos.y() < bandHeight() || (c >= 0 && filterButtonRect(c).contains(pos))) {
        e->accept();
        return;
    }
    QHeaderView::mouseDoubleClickEvent(e);
}

// ---------------------------------------------------------------- row indicator

DataGridRowIndicator::DataGridRowIndicator(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    // The rows can be neither clicked nor resized from here.
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
}

QSize DataGridRowIndicator::sizeHint() const {
    // A fixed width of 14 pixels, just enough for the mark; the height remains the base class's.
    return {14, QHeaderView::sizeHint().height()};
}

void DataGridRowIndicator::paintSection(QPainter* p, const QRect& rect, int logical) const {
    p->save();
    p->fillRect(rect, style_.background);
    p->setPen(style_.background.darker(135));
    p->drawLine(rect.topRight(), rect.bottomRight());
    p->drawLine(rect.bottomLeft(), rect.bottomRight());
    // There may be no selection model yet, and without a current cell the row is -1, which matches
    // no section.
    if (selectionModel() && selectionModel()->currentIndex().row() == logical) {
        p->setRenderHint(QPainter::Antialiasing, true);
        const QPointF c = QRectF(rect).center();
        QPainterPath tri;
        // A triangle 6 pixels wide and 8 high around the centre, pointing right to the row.
        tri.moveTo(c.x() - 3, c.y() - 4);
        tri.lineTo(c.x() + 3, c.y());
        tri.lineTo(c.x() - 3, c.y() + 4);
        tri.closeSubpath();
        p->fillPath(tri, QColor(0, 0, 0));
    }
    p->restore();
}

} // namespace dalu
