/*
 * Paints the icons in code. Each public function hands draw() a closure that works in 16-unit
 * coordinates, and draw() runs it once per pixel size and gathers the results in one QIcon.
 * Nothing is cached, so each call paints again.
 */
#include "ui/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace dalu::Icons {

namespace {
// Drawn on a 16-unit square at 16, 24 and 32 pixels.
QIcon draw(const std::function<void(QPainter&)>& paint) {
    QIcon icon;
    for (int size : {16, 24, 32}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // One unit becomes size/16 pixels, so at 32 pixels a 3-unit bar is 6 pixels wide.
        p.scale(size / 16.0, size / 16.0);
        paint(p);
        // The painter must let go of the pixmap before the icon takes it.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}
} // namespace

QIcon add() {
    return draw([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(46, 160, 67));
        p.drawRoundedRect(QRectF(6.5, 2, 3, 12), 1, 1);
        p.drawRoundedRect(QRectF(2, 6.5, 12, 3), 1, 1);
    });
}

QIcon modify() {
    return draw([](QPainter& p) {
        // The pencil is drawn upright around the origin, then turned 45 degrees clockwise: its tip
        // at (0, 7) lands near (3, 13), at the lower left.
        p.translate(8, 8);
        p.rotate(45);
        p.setPen(QPen(QColor(90, 70, 20), 0.6));
        p.setBrush(QColor(240, 180, 40));
        p.drawRect(QRectF(-1.8, -7, 3.6, 10));
        p.setBrush(QColor(230, 140, 140));
        p.drawRect(QRectF(-1.8, -7.5, 3.6, 2));
        QPainterPath tip;
        tip.moveTo(-1.8, 3);
        tip.lineTo(1.8, 3);
        tip.lineTo(0, 7);
        tip.closeSubpath();
        p.setBrush(QColor(250, 225, 180));
        p.drawPath(tip);
    });
}

QIcon remove() {
    return draw([](QPainter& p) {
        // The round caps add 1.4 units past each end, so the cross reaches from 2.1 to 13.9.
        p.setPen(QPen(QColor(200, 40, 40), 2.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    });
}

QIcon calendar() {
    return draw([](QPainter& p) {
        p.setPen(QPen(QColor(70, 90, 130), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 3.5, 11, 10));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 60, 60));
        p.drawRect(QRectF(3, 4, 10, 2.5));
        p.setBrush(QColor(70, 90, 130));
        // The last day square ends at 12.1 across and 12.7 down, inside the page.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                p.drawRect(QRectF(4 + c * 2.3, 7.5 + r * 2, 1.2, 1.2));
    });
}

QIcon search() {
    return draw([](QPainter& p) {
        p.setPen(QPen(QColor(80, 80, 80), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(6.5, 6.5), 4, 4);
        p.setPen(QPen(QColor(80, 80, 80), 2.4, Qt::SolidLine, Qt::RoundCap));
        // The handle starts just outside the lens, whose edge crosses the diagonal near 9.3.
        p.drawLine(QPointF(9.6, 9.6), QPointF(13.5, 13.5));
    });
}

} // namespace dalu::Icons
