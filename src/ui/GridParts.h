#pragma once
// What screens put around a DataGrid: its column declarations in their usual
// shapes, and the find box that filters it as the user types.

#include "ui/DataGrid.h"

class QLineEdit;
class QWidget;

namespace dalu {

namespace columns {

// An amount, summed in the footer unless `sum` is false.
inline GridColumn money(const QString& field, const QString& caption, bool sum = true) {
    return {.field = field,
            .caption = caption,
            .kind = ColumnKind::Money,
            .footer = sum ? Footer::Sum : Footer::None};
}

// A text of `width` pixels, its rows counted in the footer when `count`.
inline GridColumn text(const QString& field, const QString& caption, int width, bool count = false) {
    return {.field = field, .caption = caption, .width = width, .footer = count ? Footer::Count : Footer::None};
}

// Offered by the column chooser, hidden at first.
inline GridColumn hidden(const QString& field, const QString& caption) {
    return {.field = field, .caption = caption, .visible = false};
}

} // namespace columns

// The " Recherche" box over `grid` (named `name`): what is typed filters the
// grid at once, never waiting for its search index (DataGrid::typeFindText).
QLineEdit* makeFindBox(DataGrid* grid, QWidget* parent, const QString& name);

// The title bar over a list: its caption in bold on the grids' header colour
// (at least `captionWidth` pixels), then its tools in order (nullptr: the
// stretch; without one the stretch comes last).
QWidget* makeTitlePanel(QWidget* parent, const QString& title, const QList<QWidget*>& tools,
                        int captionWidth = 150);

} // namespace dalu
