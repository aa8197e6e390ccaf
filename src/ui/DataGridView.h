#pragma once
// The grid's table view, its cell painting and editor, and its footer row.

#include "ui/GridStyles.h"

#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

namespace dalu {

class DataGrid;
class DataGridModel;

class DataGridView : public QTableView {
    Q_OBJECT
public:
    explicit DataGridView(DataGrid* grid);
    bool editing() const { return state() == EditingState; }

protected:
    // Enter moves the focus on like Tab, except in the cell being edited.
    void keyPressEvent(QKeyEvent* e) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    // A click on the editable cell opens its editor at once.
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    DataGrid* grid_;
};

class DataGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DataGridDelegate(DataGridModel* model, QObject* parent);
    void setEditableColor(const QColor& c) { editColor_ = c; }
    // The text colour of a cell (source row, column); invalid: the usual one.
    using TextColor = std::function<QColor(int sourceRow, int column)>;
    void setTextColor(TextColor f) { textColor_ = std::move(f); }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    // The cell editor open now, if any.
    QLineEdit* openEditor() const { return open_; }

protected:
    bool eventFilter(QObject* editor, QEvent* event) override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    bool isEditableCheck(const QModelIndex& index) const;
    DataGridModel* model_;
    QColor editColor_;
    TextColor textColor_;
    mutable QPointer<QLineEdit> open_;
};

// Footer cells under the columns, following their widths and the horizontal
// scrolling of the view.
class DataGridFooter : public QWidget {
    Q_OBJECT
public:
    DataGridFooter(const DataGridModel* model, QTableView* view, QWidget* parent);
    void setCellStyle(const CellStyle& style);
    void setTextColor(int column, const QColor& c); // invalid: the usual one
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    const DataGridModel* model_;
    QTableView* view_;
    CellStyle style_;
    QFont font_;
    QHash<int, QColor> colors_;
};

} // namespace dalu
