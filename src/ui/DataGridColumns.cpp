// What the user changes from the grid's header: the find and column filters,
// shown and hidden columns and bands, and the header menu with the column
// chooser.

#include "ui/DataGridFilterPopup.h"
#include "ui/DataGridPrivate.h"

#include <QLabel>
#include <QMenu>

namespace dalu {

// ---------------------------------------------------------------- filters

void DataGrid::setFindText(const QString& text) {
    d->typed = text;
    if (d->typedTimer) d->typedTimer->stop();
    if (text == d->model->findText()) return;
    const int src = currentSourceRow();
    d->model->setFindText(text);
    afterRowsChanged(src, false, 0);
    emit filterChanged();
}

void DataGrid::typeFindText(const QString& text) {
    d->typed = text;
    if (d->model->indexReady()) {
        if (d->typedTimer) d->typedTimer->stop();
        setFindText(text);
        return;
    }
    if (!d->typedTimer) {
        d->typedTimer = new QTimer(this);
        d->typedTimer->setInterval(10);
        connect(d->typedTimer, &QTimer::timeout, this, [this] {
            if (!d->model->indexReady()) return;
            d->typedTimer->stop();
            setFindText(d->typed);
        });
    }
    if (!d->typedTimer->isActive()) d->typedTimer->start();
}

QString DataGrid::findText() const {
    settleTyping();
    return d->model->findText();
}

void DataGrid::settleTyping() const {
    // What is printed, exported or added up is what the find box says, even
    // when its text is still waiting for the index: it is applied now.
    if (d->typedTimer && d->typedTimer->isActive())
        const_cast<DataGrid*>(this)->setFindText(d->typed);
}

void DataGrid::applyColumnFilter(int column, const ColumnFilter& filter) {
    if (column < 0 || column >= columnCount()) return;
    const int src = currentSourceRow();
    d->model->setColumnFilter(column, filter);
    afterRowsChanged(src, false, 0);
    d->header->viewport()->update();
    updateFilterStrip();
    emit filterChanged();
}

void DataGrid::setColumnFilter(const QString& field, const QStringList& values) {
    ColumnFilter f;
    f.mode = ColumnFilter::Mode::Values;
    f.values = QSet<QString>(values.begin(), values.end());
    applyColumnFilter(columnIndex(field), f);
}

void DataGrid::setColumnFilterText(const QString& field, const QString& text) {
    ColumnFilter f;
    if (!text.isEmpty()) {
        f.mode = ColumnFilter::Mode::Contains;
        f.text = text;
    }
    applyColumnFilter(columnIndex(field), f);
}

void DataGrid::clearColumnFilters() {
    int any = -1;
    for (int c = 0; c < columnCount(); ++c)
        if (hasColumnFilter(c)) {
            d->model->cols()[size_t(c)].filter = ColumnFilter{};
            any = c;
        }
    if (any >= 0) applyColumnFilter(any, ColumnFilter{});
}

bool DataGrid::hasColumnFilter(int column) const {
    return column >= 0 && column < columnCount() &&
           d->model->cols()[size_t(column)].filter.active();
}

void DataGrid::updateFilterStrip() {
    QStringList names;
    for (int c = 0; c < columnCount(); ++c)
        if (hasColumnFilter(c)) {
            const GridColumn& col = column(c);
            names << (col.caption.isEmpty() ? col.field : col.caption);
        }
    d->filterLabel->setText(QStringLiteral("Filtre : ") + names.join(QStringLiteral(", ")));
    d->filterStrip->setVisible(!names.isEmpty());
}

void DataGrid::showFilterPopup(int column) {
    auto* popup = new DataGridFilterPopup(d->model->distinctValues(column),
                                          d->model->cols()[size_t(column)].filter, this);
    popup->setObjectName(QStringLiteral("gridFilterPopup"));
    popup->onApply = [this, column](const ColumnFilter& f) { applyColumnFilter(column, f); };
    const QPoint at(d->header->sectionViewportPosition(column), d->header->height());
    popup->move(d->header->viewport()->mapToGlobal(at));
    popup->show();
}

// ---------------------------------------------------------------- columns

int DataGrid::columnCount() const {
    return int(d->model->cols().size());
}

const GridColumn& DataGrid::column(int c) const {
    return d->model->cols()[size_t(c)].decl;
}

int DataGrid::columnIndex(const QString& field) const {
    if (field.isEmpty()) return -1;
    for (int c = 0; c < columnCount(); ++c)
        if (column(c).field == field) return c;
    return -1;
}

QString DataGrid::columnBand(int c) const {
    const int b = d->model->cols()[size_t(c)].band;
    return b >= 0 ? d->model->bands()[size_t(b)].caption : QString();
}

bool DataGrid::isColumnVisible(int c) const {
    return d->model->cols()[size_t(c)].shown;
}

void DataGrid::setColumnVisible(int c, bool visible) {
    if (c < 0 || c >= columnCount()) return;
    GridColumnState& s = d->model->cols()[size_t(c)];
    s.decl.visible = visible;
    if (visible && s.band >= 0) d->model->bands()[size_t(s.band)].visible = true;
    syncColumnVisibility();
}

void DataGrid::setColumnVisible(const QString& field, bool visible) {
    for (int c = 0; c < columnCount(); ++c)
        if (column(c).field == field) setColumnVisible(c, visible);
}

QStringList DataGrid::bandCaptions() const {
    QStringList out;
    for (const GridBandState& b : d->model->bands())
        out << b.caption;
    return out;
}

bool DataGrid::isBandVisible(const QString& caption) const {
    for (const GridBandState& b : d->model->bands())
        if (b.caption == caption) return b.visible;
    return false;
}

void DataGrid::setBandVisible(const QString& caption, bool visible) {
    for (GridBandState& b : d->model->bands())
        if (b.caption == caption) b.visible = visible;
    syncColumnVisibility();
}

void DataGrid::syncColumnVisibility() {
    auto& cols = d->model->cols();
    const auto& bands = d->model->bands();
    for (int c = 0; c < int(cols.size()); ++c) {
        GridColumnState& s = cols[size_t(c)];
        s.shown = s.decl.visible && (s.band < 0 || bands[size_t(s.band)].visible);
        d->view->setColumnHidden(c, !s.shown);
    }
    const int src = currentSourceRow();
    if (d->model->columnsShownChanged()) afterRowsChanged(src, false, 0);
    d->header->viewport()->update();
    d->footer->update();
}

QString DataGrid::displayText(int sourceRow, int column) const {
    return d->model->displayText(sourceRow, column);
}

void DataGrid::showHeaderMenu(const QPoint& pos) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("gridHeaderMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const int clicked = d->header->logicalIndexAt(pos);
    if (d->sorting && clicked >= 0) {
        menu->addAction(QStringLiteral("Tri croissant"), this,
                        [this, clicked] { sortByColumn(clicked, Qt::AscendingOrder); });
        menu->addAction(QStringLiteral("Tri décroissant"), this,
                        [this, clicked] { sortByColumn(clicked, Qt::DescendingOrder); });
        if (d->model->sortColumn() >= 0)
            menu->addAction(QStringLiteral("Sans tri"), this, &DataGrid::clearSort);
    }
    menu->addSection(QStringLiteral("Colonnes"));
    for (int c = 0; c < columnCount(); ++c) {
        const GridColumn& col = column(c);
        QString label = col.caption.isEmpty() ? col.field : col.caption;
        if (!columnBand(c).isEmpty()) label = columnBand(c) + QStringLiteral(" - ") + label;
        QAction* a = menu->addAction(label);
        a->setCheckable(true);
        a->setChecked(isColumnVisible(c));
        a->setData(c);
        connect(a, &QAction::toggled, this, [this, c](bool on) { setColumnVisible(c, on); });
    }
    if (!d->model->bands().empty()) {
        menu->addSection(QStringLiteral("Bandes"));
        for (const GridBandState& b : d->model->bands()) {
            QAction* a = menu->addAction(b.caption);
            a->setCheckable(true);
            a->setChecked(b.visible);
            const QString caption = b.caption;
            connect(a, &QAction::toggled, this,
                    [this, caption](bool on) { setBandVisible(caption, on); });
        }
    }
    bool filtered = false;
    for (int c = 0; c < columnCount(); ++c)
        filtered = filtered || hasColumnFilter(c);
    if (filtered) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Effacer le filtre"), this, &DataGrid::clearColumnFilters);
    }
    menu->popup(d->header->mapToGlobal(pos));
}

} // namespace dalu
