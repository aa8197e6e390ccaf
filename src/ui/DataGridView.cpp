/*
 * Shows an editable grid through a table view, a delegate that paints and edits its cells, and a
 * strip below that paints one text per column. Enter in an open editor first reaches the
 * delegate's event filter, which holds back text the model cannot parse. Accepted text goes
 * through setModelData to the model, and the view's closeEditor then flushes the edit to the grid
 * and may step down a row. Tick cells take no editor on that path: editorEvent writes to the model
 * directly. Delegate and footer read the column declarations from a DataGridModel, and the footer
 * takes its column positions from the view's header.
 */
#include "ui/DataGridView.h"

#include "ui/DataGrid.h"
#include "ui/DataGridModel.h"
#include "ui/DataGridPrivate.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace dalu {

// ---------------------------------------------------------------- view

DataGridView::DataGridView(DataGrid* grid) : QTableView(grid), grid_(grid) {}

void DataGridView::keyPressEvent(QKeyEvent* e) {
    // Enter on the numeric keypad carries KeypadModifier, so that bit is masked out before testing
    // for no modifiers. Shift+Enter or Ctrl+Enter goes to the base class.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && state() != EditingState &&
        (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        focusNextPrevChild(true);
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

void DataGridView::mouseReleaseEvent(QMouseEvent* e) {
    // The base class goes first because it offers the release to the delegate, where a tick cell
    // is toggled, and may open an editor itself. The state is therefore tested only afterwards.
    QTableView::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton || state() == EditingState) return;
    const QModelIndex at = indexAt(e->position().toPoint());
    if (!at.isValid() || at != currentIndex() || !(model()->flags(at) & Qt::ItemIsEditable)) return;
    // Qt honours this trigger only if EditKeyPressed is among the view's edit triggers. Taking it
    // out of them would also stop clicks from opening the editor.
    edit(at, QAbstractItemView::EditKeyPressed, nullptr);
}

void DataGridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    // The edit is handed to the screen once the editor is gone, so that the
    // screen may refresh the grid from its handler.
    grid_->flushEdit();
    // Enter: on to the same column of the next row (the refresh kept the
    // current row by its key).
    if (hint == QAbstractItemDelegate::SubmitModelCache && grid_->d->enterMovesDown) {
        // Read after the flush, since a refresh may have moved the row. With the current cell in
        // row 3 and a group heading in row 4, the loop lands on row 5. If only group rows follow,
        // or none, the current cell stays.
        const QModelIndex at = currentIndex();
        if (!at.isValid()) return;
        for (int r = at.row() + 1; r < model()->rowCount(); ++r)
            if (!grid_->isGroupRow(r)) {
                setCurrentIndex(model()->index(r, at.column()));
                break;
            }
    }
}

// ---------------------------------------------------------------- delegate

DataGridDelegate::DataGridDelegate(DataGridModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

// Both conditions matter: a tick column that is not the editable one stays read-only.
bool DataGridDelegate::isEditableCheck(const QModelIndex& index) const {
    return index.column() == model_->editableColumn() &&
           model_->cols()[size_t(index.column())].decl.kind == ValueKind::Check;
}

void DataGridDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const bool editable = index.column() == model_->editableColumn();
    // Remembered before the flag is cleared below, because the frame at the end still depends on
    // it.
    const bool selected = opt.state & QStyle::State_Selected;
    if (editable) {
        // The editable cell keeps its colour in the selected row, framed, so
        // the user sees where to type.
        opt.state &= ~QStyle::State_Selected;
        opt.backgroundBrush = editColor_;
    }
    if (textColor_ && index.model()) {
        // The callback expects a source row, so the row shown in the view is translated first.
        const QColor c = textColor_(model_->sourceRow(index.row()), index.column());
        if (c.isValid()) {
            // Both palette roles are set so that the colour holds in selected rows too, where text
            // is drawn with HighlightedText.
            opt.palette.setColor(QPalette::Text, c);
            opt.palette.setColor(QPalette::HighlightedText, c);
            opt.font.setBold(true);
        }
    }
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    const bool check = model_->cols()[size_t(index.column())].decl.kind == ValueKind::Check;
    Qt::CheckState state = Qt::Unchecked;
    if (check) {
        // The state is kept aside and the indicator feature removed, so that the style paints only
        // the background. The box is then drawn centred in the cell further down.
        state = opt.checkState;
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        opt.text.clear();
    }
    style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
    if (check) {
        QStyleOptionViewItem box(opt);
        const int iw = style->pixelMetric(QStyle::PM_IndicatorWidth, &opt, w);
        const int ih = style->pixelMetric(QStyle::PM_IndicatorHeight, &opt, w);
        // For a cell 100 wide starting at 0 and an indicator 13 wide, the centre is 49 and the box
        // starts at 49 - 6 = 43.
        box.rect = QRect(opt.rect.center().x() - iw / 2, opt.rect.center().y() - ih / 2, iw, ih);
        box.state = (opt.state & ~(QStyle::State_HasFocus | QStyle::State_Selected)) |
                    (state == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, p, w);
    }
    if (editable && selected) {
        p->save();
        p->setPen(QPen(opt.palette.color(QPalette::Highlight), 1));
        // The half pixels centre the one-pixel pen: a cell 100 wide from 0 gets its vertical lines
        // at 0.5 and 98.5, inside the cell.
        p->drawRect(QRectF(opt.rect).adjusted(0.5, 0.5, -1.5, -1.5));
        p->restore();
    }
}

QWidget* DataGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex& index) const {
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    e->setAlignment(model_->cols()[size_t(index.column())].decl.align | Qt::AlignVCenter);
    // eventFilter receives only the widget, not the index, so the column travels with the editor.
    e->setProperty("dalu_column", index.column());
    e->setAutoFillBackground(true);
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, QColor(255, 255, 255));
    e->setPalette(pal);
    // A QPointer becomes null by itself when the editor is deleted, so openEditor() never returns
    // a dangling pointer.
    open_ = e;
    return e;
}

void DataGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* e = qobject_cast<QLineEdit*>(editor)) {
        // Only when the editor opens: a refresh of the cell while the user
        // types must not overwrite the text.
        if (e->text().isEmpty()) e->setText(index.data(Qt::EditRole).toString());
    }
}

void DataGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
    // Only Enter is checked by eventFilter beforehand. Leaving the cell by Tab or loss of focus
    // also comes here, so setData can receive text that does not parse.
    if (auto* e = qobject_cast<QLineEdit*>(editor)) model->setData(index, e->text(), Qt::EditRole);
}

bool DataGridDelegate::eventFilter(QObject* editor, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        auto* e = qobject_cast<QLineEdit*>(editor);
        if (e && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            // Only the verdict counts here; the parsed value is dropped and the model gets the
            // text later. Returning true below consumes the key, so the base filter neither
            // commits nor closes the editor.
            QVariant parsed;
            if (!model_->parseInput(e->property("dalu_column").toInt(), e->text(), &parsed)) {
                // Not a value of the column: stay in the cell.
                QApplication::beep();
                e->selectAll();
                return true;
            }
        }
    }
    return QStyledItemDelegate::eventFilter(editor, event);
}

bool DataGridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!isEditableCheck(index)) return false;
    // The state is read as a Qt::CheckState, where ticked is 2, but written back as 1 or 0 under
    // EditRole.
    const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto* m = static_cast<QMouseEvent*>(event);
        // A release anywhere in the cell counts, not just one on the box.
        if (m->button() != Qt::LeftButton || !option.rect.contains(m->position().toPoint()))
            return false;
        model->setData(index, ticked ? 0 : 1, Qt::EditRole);
        return true;
    }
    // Consumed without a change, so that the view does not open a line edit on a double click. The
    // toggling belongs to the release.
    case QEvent::MouseButtonDblClick:
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Space) return false;
        model->setData(index, ticked ? 0 : 1, Qt::EditRole);
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- footer

DataGridFooter::DataGridFooter(const DataGridModel* model, QTableView* view, QWidget* parent)
    : QWidget(parent), model_(model), view_(view) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCellStyle(GridStyles::FOOTER_blue);
}

void DataGridFooter::setTextColor(int column, const QColor& c) {
    if (colors_.value(column) == c) return;
    // An invalid colour is removed rather than stored, because paintEvent falls back to the
    // palette only for columns with no entry.
    if (c.isValid())
        colors_.insert(column, c);
    else
        colors_.remove(column);
    update();
}

void DataGridFooter::setCellStyle(const CellStyle& style) {
    style_ = style;
    font_ = style.font();
    // The height follows the font, so the layout has to ask for the size hint again.
    updateGeometry();
    update();
}

QSize DataGridFooter::sizeHint() const {
    // With a font 16 high the strip is 26 high; the box in it loses 2 above and 3 below, leaving
    // 21 for the text.
    return {100, QFontMetrics(font_).height() + 10};
}

void DataGridFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), style_.background);
    p.setFont(font_);
    // Columns are placed as in the view's viewport.
    const QWidget* vp = view_->viewport();
    // mapTo needs an ancestor, so view and footer must share one window. A viewport starting at 31
    // and a footer at 1 give x0 = 30.
    const int x0 = vp->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    // Without the clip, a column scrolled partly out of the viewport would be painted beside it.
    p.setClipRect(QRect(x0, 0, vp->width(), height()));
    const QHeaderView* h = view_->horizontalHeader();
    const auto& cols = model_->cols();
    for (int c = 0; c < int(cols.size()) && c < h->count(); ++c) {
        if (h->isSectionHidden(c)) continue;
        // The section position already includes scrolling: with x0 = 30, a first column scrolled
        // by 40 starts at -10.
        const QRect cell(x0 + h->sectionViewportPosition(c), 0, h->sectionSize(c), height());
        if (cell.right() < 0 || cell.left() > width()) continue;
        const QString& text = cols[size_t(c)].footerText;
        if (text.isEmpty()) continue;
        // a sunken box under the column
        const QRect box = cell.adjusted(2, 2, -2, -3);
        p.fillRect(box, style_.background.lighter(108));
        p.setPen(style_.background.darker(150));
        p.drawLine(box.topLeft(), box.topRight());
        p.drawLine(box.topLeft(), box.bottomLeft());
        p.setPen(style_.background.lighter(130));
        p.drawLine(box.bottomLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomRight());
        p.setPen(colors_.value(c, palette().color(QPalette::WindowText)));
        const Qt::Alignment a =
            (cols[size_t(c)].decl.align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
        p.drawText(box.adjusted(4, 0, -4, 0), int(a), text);
    }
}

} // namespace dalu
