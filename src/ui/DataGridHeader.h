#pragma once
// The grid's column header: an optional row of band captions above the column
// captions, a sort mark, and a filter button at the right of each filterable
// column. Also the narrow row indicator on the left.

#include "ui/GridStyles.h"

#include <QHeaderView>

namespace dalu {

class DataGridModel;

class DataGridHeader : public QHeaderView {
    Q_OBJECT
public:
    DataGridHeader(const DataGridModel* model, QWidget* parent);

    void setCellStyle(const CellStyle& style);
    void setCaptionAlignment(Qt::Alignment align);
    void setFilterButtons(bool on);
    void setSortMark(int column, Qt::SortOrder order);
    // Column captions on up to `lines` lines, broken at their spaces.
    void setCaptionLines(int lines);
    int captionLines() const { return lines_; }
    int bandHeight() const; // 0 without bands
    int captionHeight() const;
    QRect filterButtonRect(int column) const; // in viewport coordinates; empty when none

    QSize sizeHint() const override;

signals:
    void filterButtonClicked(int column);

protected:
    void paintEvent(QPaintEvent* e) override;
    void paintSection(QPainter* p, const QRect& rect, int logical) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool hasBands() const;
    bool hasFilterButton(int column) const;
    void paintCell(QPainter* p, const QRect& r, const QString& text, Qt::Alignment align) const;

    const DataGridModel* model_;
    CellStyle style_;
    QFont font_;
    Qt::Alignment align_ = Qt::AlignLeft | Qt::AlignVCenter;
    bool filterButtons_ = true;
    int lines_ = 1;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    int pressedFilter_ = -1;
    bool ignoredPress_ = false;
};

class DataGridRowIndicator : public QHeaderView {
    Q_OBJECT
public:
    explicit DataGridRowIndicator(QWidget* parent);
    void setCellStyle(const CellStyle& style) { style_ = style; }
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* p, const QRect& rect, int logical) const override;

private:
    CellStyle style_;
};

} // namespace dalu
