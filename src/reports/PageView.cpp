/*
 * Shows a laid-out report one page at a time on a scrolling desk, with the page held as a ready
 * picture. Page changes, zoom commands and resizes lead to render(), which works out the scale,
 * has paintPage() draw into image_ and sizes the canvas; paint events then reuse that picture.
 * setReport() is called first, and again as pages arrive. One rule holds throughout: current_ is 0
 * when shown_ is 0, and otherwise lies in 1 to shown_.
 */
#include "reports/PageView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace dalu::report {

namespace {

constexpr int kMargin = 12;               // pixels of grey around the page
constexpr double kScreenDpmm = 96 / 25.4; // zoom 1: the paper's size at 96 dpi
constexpr double kZoomStep = 1.25;
constexpr double kZoomMin = 0.1, kZoomMax = 8;

} // namespace

// The grey desk the page lies on.
class PageView::Canvas : public QWidget {
public:
    explicit Canvas(PageView* view) : QWidget(view), view_(view) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(128, 128, 128));
        const QImage& image = view_->image_;
        if (image.isNull()) return;
        const double dpr = devicePixelRatioF();
        // The picture is counted in device pixels and the widget in logical ones: at a ratio of 2,
        // a picture 1680 pixels wide covers 840.
        const QSizeF size(image.width() / dpr, image.height() / dpr);
        const QRectF page(std::max(double(kMargin), (width() - size.width()) / 2), kMargin,
                          size.width(), size.height());
        p.fillRect(page.translated(3, 3), QColor(80, 80, 80));
        p.drawImage(page, image);
    }

private:
    PageView* view_;
};

PageView::PageView(QWidget* parent) : QScrollArea(parent), canvas_(new Canvas(this)) {
    setObjectName(QStringLiteral("PageView"));
    setWidget(canvas_);
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A bar that came and went with the page's height would change the viewport's width, and with
    // it the FitWidth scale that sets that height.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Dark);
}

void PageView::setReport(const PreparedReport* report, int shown) {
    // Compared by address: a report that grows in place counts as the same one, so pages arriving
    // behind the current page cause no repaint.
    const bool sameReport = report == report_;
    report_ = report;
    shown_ = report ? std::clamp(shown, 0, report->pageCount()) : 0;
    const int before = current_;
    // The reader stays on the page unless it is gone: on page 7 with 3 pages shown, this gives 3.
    // The first pages to arrive open page 1.
    current_ = shown_ == 0 ? 0 : std::clamp(current_ == 0 ? 1 : current_, 1, shown_);
    // The picture changes when the page does, or when its "of M" becomes known.
    if (!sameReport || current_ != before || (complete() && !paintedComplete_)) render();
    emit pageCountChanged(shown_, complete());
    if (current_ != before) emit currentPageChanged(current_);
}

bool PageView::complete() const {
    return report_ && report_->complete && shown_ == report_->pageCount();
}

void PageView::setCurrentPage(int page) {
    if (shown_ == 0) return;
    page = std::clamp(page, 1, shown_);
    if (page == current_) return;
    current_ = page;
    render();
    emit currentPageChanged(current_);
}

QSizeF PageView::paperMm() const {
    if (!report_ || current_ < 1) return PageSetup::a4Portrait().paperMm();
    return report_->pages[current_ - 1].section->page.paperMm();
}

double PageView::pixelsPerMm() const {
    const QSizeF paper = paperMm();
    const QSize room = viewport()->size() - QSize(2 * kMargin, 2 * kMargin);
    switch (mode_) {
    case Zoom::FitPage:
        // A viewport smaller than the margins makes the room negative; the floor keeps the scale
        // above zero.
        return std::max(0.05,
                        std::min(room.width() / paper.width(), room.height() / paper.height()));
    case Zoom::FitWidth:
        return std::max(0.05, room.width() / paper.width());
    case Zoom::Custom:
        break;
    }
    return factor_ * kScreenDpmm;
}

void PageView::render() {
    const double ppm = pixelsPerMm();
    // Stored in the fit modes too, so that zoomIn() and zoomOut() start from the scale on screen.
    // With 840 pixels of room for 210 mm, ppm is 4 and the factor about 1.06; one step in gives
    // about 1.32.
    factor_ = ppm / kScreenDpmm;
    if (!report_ || current_ < 1) {
        image_ = QImage();
        canvas_->resize(viewport()->size());
        canvas_->update();
        return;
    }
    const double dpr = devicePixelRatioF();
    const QSizeF paper = paperMm();
    const QSize logical(std::max(1, int(std::lround(paper.width() * ppm))),
                        std::max(1, int(std::lround(paper.height() * ppm))));
    QImage image(logical * dpr, QImage::Format_RGB32);
    image.fill(Qt::white);
    // paintPage() derives the sheet's size in mm from the device's resolution, so the picture must
    // carry its own: 4 pixels per mm at a ratio of 2 make 8000 dots per metre.
    image.setDotsPerMeterX(int(std::lround(ppm * dpr * 1000)));
    image.setDotsPerMeterY(int(std::lround(ppm * dpr * 1000)));
    {
        QPainter p(&image);
        try {
            paintPage(*report_, current_ - 1, p, false);
        } catch (const std::exception&) {
            // An expression that fails now failed while laid out: not here.
        }
    }
    image_ = image;
    paintedComplete_ = complete();
    canvas_->resize(std::max(viewport()->width(), logical.width() + 2 * kMargin),
                    logical.height() + 2 * kMargin);
    canvas_->update();
}

void PageView::fitInView() {
    mode_ = Zoom::FitPage;
    render();
}

void PageView::fitToWidth() {
    mode_ = Zoom::FitWidth;
    render();
}

void PageView::setZoomFactor(double factor) {
    mode_ = Zoom::Custom;
    factor_ = std::clamp(factor, kZoomMin, kZoomMax);
    render();
}

void PageView::zoomIn() {
    setZoomFactor(factor_ * kZoomStep);
}
void PageView::zoomOut() {
    setZoomFactor(factor_ / kZoomStep);
}

void PageView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // A custom scale does not depend on the viewport, so its picture stays valid; without a
    // picture, render() must still fit the empty canvas to the new size.
    if (mode_ != Zoom::Custom || image_.isNull()) render();
}

void PageView::wheelEvent(QWheelEvent* event) {
    const int dy = event->angleDelta().y();
    if (event->modifiers() & Qt::ControlModifier) {
        if (dy > 0) zoomIn();
        if (dy < 0) zoomOut();
        event->accept();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    // Past the foot of a page, the next one from its top; past the top, the
    // previous one from its foot.
    if (dy < 0 && bar->value() >= bar->maximum() && current_ < shown_) {
        nextPage();
        bar->setValue(0);
        event->accept();
        return;
    }
    if (dy > 0 && bar->value() <= bar->minimum() && current_ > 1) {
        previousPage();
        // Read after previousPage(), which has resized the canvas: the maximum is then that of the
        // new page.
        bar->setValue(bar->maximum());
        event->accept();
        return;
    }
    QScrollArea::wheelEvent(event);
}

void PageView::keyPressEvent(QKeyEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_PageDown:
        // When the whole page fits, minimum and maximum are equal and each press turns the page;
        // otherwise the base class scrolls until the end is reached.
        if (bar->value() >= bar->maximum() && current_ < shown_) {
            nextPage();
            bar->setValue(0);
            return;
        }
        break;
    case Qt::Key_PageUp:
        if (bar->value() <= bar->minimum() && current_ > 1) {
            previousPage();
            bar->setValue(bar->maximum());
            return;
        }
        break;
    case Qt::Key_Home:
        if (ctrl) {
            setCurrentPage(1);
            return;
        }
        break;
    case Qt::Key_End:
        if (ctrl) {
            setCurrentPage(shown_);
            return;
        }
        break;
    default:
        break;
    }
    QScrollArea::keyPressEvent(event);
}

} // namespace dalu::report
