#pragma once
// The preview's page view: one page at a time, painted when it is shown and
// kept as one picture at the current zoom, so that a report of thousands of
// pages costs what one page costs. The pages may still be arriving (a
// LayoutJob): the view shows those that are final and follows as more come.

#include "reports/Prepared.h"

#include <QImage>
#include <QScrollArea>

namespace dalu::report {

class PageView : public QScrollArea {
    Q_OBJECT
public:
    enum class Zoom { FitPage, FitWidth, Custom };

    explicit PageView(QWidget* parent = nullptr);

    // The pages to show (which must outlive the view, or be replaced first);
    // `shown` of them can be shown. Call again when more are final, or when
    // the last one is laid out (the "of M" texts then repaint).
    void setReport(const PreparedReport* report, int shown);

    int pageCount() const { return shown_; }     // the pages that can be shown now
    bool complete() const;                       // every page laid out
    int currentPage() const { return current_; } // 1-based; 0 with no page
    void setCurrentPage(int page);               // clamped to the pages there are
    void nextPage() { setCurrentPage(current_ + 1); }
    void previousPage() { setCurrentPage(current_ - 1); }

    Zoom zoomMode() const { return mode_; }
    double zoomFactor() const { return factor_; } // 1: the paper's size at 96 dpi
    void fitInView();
    void fitToWidth();
    void zoomIn();
    void zoomOut();
    void setZoomFactor(double factor);

    // The current page as painted on the screen (empty with no page).
    QImage pageImage() const { return image_; }

signals:
    void currentPageChanged(int page);
    void pageCountChanged(int shown, bool complete);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render();
    QSizeF paperMm() const;
    double pixelsPerMm() const; // at the current zoom

    class Canvas;
    Canvas* canvas_;
    const PreparedReport* report_ = nullptr;
    int shown_ = 0;
    int current_ = 0;
    bool paintedComplete_ = false; // the picture's "of M" is final
    Zoom mode_ = Zoom::FitWidth;
    double factor_ = 1;
    QImage image_;
};

} // namespace dalu::report
