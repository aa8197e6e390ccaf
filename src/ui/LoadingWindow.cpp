/*
 * Shows one borderless window while the caller is busy, with a label and an arc animated by a
 * timer. ShowLoading() makes, places, paints and destroys that window, and the g_window pointer is
 * the only state shared between calls. The arc advances only when events are processed, so it
 * stands still while the caller blocks the GUI thread.
 */
#include "ui/LoadingWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <cmath>

namespace dalu {

namespace {
// At 25 ms a step, one cycle lasts 1.5 seconds.
constexpr int kStepsPerCycle = 60; // one stretch-and-shrink cycle
constexpr int kIntervalMs = 25;
// Turns null by itself when the window is deleted, whoever deletes it.
QPointer<LoadingWindow> g_window;
} // namespace

ElasticCircle::ElasticCircle(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // paintEvent() turns the arc 9 degrees per step, so four cycles make 2160 degrees, six
        // whole turns, and the wrap to 0 doesn't show. Wrapping after one cycle (540 degrees)
        // would make it jump half a turn.
        step_ = (step_ + 1) % (kStepsPerCycle * 4);
        update();
    });
}

void ElasticCircle::showEvent(QShowEvent*) {
    timer_.start();
}
void ElasticCircle::hideEvent(QHideEvent*) {
    timer_.stop();
}

void ElasticCircle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = 5;
    // Inset so that the thick stroke, half of which falls outside the rectangle, isn't clipped.
    const QRectF r = QRectF(rect()).adjusted(pen, pen, -pen, -pen);

    // The head runs ahead at a steady pace; the tail follows with an eased
    // lag, so the arc grows from 20 to 280 degrees and shrinks back.
    const qreal phase = qreal(step_ % kStepsPerCycle) / kStepsPerCycle;
    // Goes 0, 1, 0 over a cycle with no sudden change of speed.
    const qreal ease = (1 - std::cos(phase * 2 * M_PI)) / 2;
    const qreal span = 20 + 260 * ease;
    const qreal start = -(step_ * 360.0 / kStepsPerCycle) * 1.5;

    p.setPen(QPen(QColor(225, 230, 240), pen));
    p.drawEllipse(r);
    p.setPen(QPen(QColor(40, 100, 200), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counterclockwise, hence the factor and the
    // minus sign.
    p.drawArc(r, int(start * 16), int(-span * 16));
}

QString LoadingWindow::text() {
    return QStringLiteral("Chargement les Données");
}

LoadingWindow::LoadingWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmLoading"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setStyleSheet(QStringLiteral("#frmLoading { border: 1px solid rgb(150, 160, 180); }"));
    // A QWidget subclass needs this to paint the border given in its style sheet.
    setAttribute(Qt::WA_StyledBackground);

    indicator_ = new ElasticCircle(this);
    auto* label = new QLabel(text(), this);
    QFont f = label->font();
    f.setPointSize(13);
    f.setBold(true);
    label->setFont(f);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 20, 32, 20);
    row->setSpacing(18);
    row->addWidget(indicator_);
    row->addWidget(label);
    // Sized now because ShowLoading() centres the window by its rect() before showing it.
    adjustSize();
}

void ShowLoading(bool show) {
    if (!show) {
        // Harmless when there is no window: deleting a null pointer does nothing.
        delete g_window.data();
        return;
    }
    if (!g_window) g_window = new LoadingWindow;
    LoadingWindow* w = g_window;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        w->move(screen->availableGeometry().center() - w->rect().center());
    w->show();
    w->raise();
    // Paints at once instead of waiting for the event loop.
    w->repaint();
    // Let the window system map it now: the caller is about to be busy.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

LoadingWindow* loadingWindow() {
    return g_window;
}

} // namespace dalu
