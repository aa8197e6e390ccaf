/*
 * Combines a table view with its own header, row indicator, footer, scroll bar and filter strip,
 * all working on one DataGridModel. Source rows number the records in the RowSet; view rows number
 * what is displayed after sorting, filtering and grouping, and the model translates between them.
 * New rows arrive through setRows() or setRowsLater() and pass through replaceRows(), which
 * carries the current row and any open editor across the change. Anything that reorders rows ends
 * in afterRowsChanged(), which selects a row, reports it and refreshes the totals.
 */
#include "ui/DataGrid.h"

#include "ui/DataGridPrivate.h"

#include "data/LiveRead.h"

#include <QPointer>
#include <utility>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

// The view gets its headers, model and delegate first, since later steps connect to objects they
// bring along. Everything is parented to the grid or to one of its children, so Qt deletes it with
// the grid.
DataGrid::DataGrid(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>()) {
    d->model = new DataGridModel(this);
    d->view = new DataGridView(this);
    d->header = new DataGridHeader(d->model, d->view);
    d->view->setHorizontalHeader(d->header);
    d->indicator = new DataGridRowIndicator(d->view);
    d->view->setVerticalHeader(d->indicator);
    d->view->setModel(d->model);
    d->delegate = new DataGridDelegate(d->model, d->view);
    d->view->setItemDelegate(d->delegate);

    QTableView* v = d->view;
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setAlternatingRowColors(true);
    v->setTabKeyNavigation(false);
    v->setWordWrap(false);
    v->setCornerButtonEnabled(false);
    v->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // ours sits under the footer
    // No delayed edit on a click (Qt waits a double-click's time before it
    // opens the editor of a selected cell, and drops the keys typed meanwhile):
    // a click on the editable cell opens it at once (DataGridView).
    v->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed);
    v->setGridStyle(Qt::SolidLine);
    d->indicator->setVisible(false);
    d->header->setContextMenuPolicy(Qt::CustomContextMenu);
    d->header->setSectionResizeMode(QHeaderView::Interactive);
    d->header->setStretchLastSection(false);

    d->footer = new DataGridFooter(d->model, v, this);
    d->hbar = new QScrollBar(Qt::Horizontal, this);
    d->hbar->setVisible(false);
    d->hbar->setFocusPolicy(Qt::NoFocus);

    d->filterStrip = new QWidget(this);
    d->filterLabel = new QLabel(d->filterStrip);
    auto* clear = new QToolButton(d->filterStrip);
    clear->setObjectName(QStringLiteral("clearFilters"));
    clear->setText(QStringLiteral("Effacer le filtre"));
    clear->setFocusPolicy(Qt::NoFocus);
    auto* strip = new QHBoxLayout(d->filterStrip);
    strip->setContentsMargins(4, 2, 4, 2);
    strip->addWidget(d->filterLabel, 1);
    strip->addWidget(clear);
    d->filterStrip->setVisible(false);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(v, 1);
    lay->addWidget(d->footer);
    lay->addWidget(d->hbar);
    lay->addWidget(d->filterStrip);
    setFocusProxy(v);

    // This selection model was created by setModel() above, so the connection must come after it;
    // setting another model on the view would leave it behind.
    connect(v->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& cur) {
                if (cur.isValid()) d->currentColumn = cur.column();
                // Moves made by the grid itself run with restoring set and call updateCurrent() on
                // their own afterwards. Without the flag, restoring a row after a reload would
                // wipe the row still being waited for.
                if (!d->restoring) {
                    d->wantedKey.clear(); // the user chose another row meanwhile
                    d->wantedAt = -1;
                    updateCurrent();
                }
            });
    connect(v, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) emit rowActivated(d->model->sourceRow(index.row()));
    });
    connect(d->header, &QHeaderView::sectionClicked, this, &DataGrid::onSectionClicked);
    connect(d->header, &DataGridHeader::filterButtonClicked, this, &DataGrid::showFilterPopup);
    connect(d->header, &QWidget::customContextMenuRequested, this, &DataGrid::showHeaderMenu);
    connect(d->header, &QHeaderView::sectionResized, this, [this](int column) {
        // Resizes made by declare() run with sizing set, so they are not mistaken for a width the
        // user dragged.
        if (!d->sizing && column >= 0 && size_t(column) < d->userSized.size())
            d->userSized[size_t(column)] = true;
        d->header->viewport()->update(); // band captions span several sections
        d->footer->update();
    });
    QScrollBar* inner = v->horizontalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, this, &DataGrid::syncScrollBar);
    connect(inner, &QScrollBar::valueChanged, this, [this](int value) {
        d->hbar->setValue(value);
        d->footer->update();
    });
    // The two scroll bars drive each other. This does not loop, because QScrollBar emits
    // valueChanged only when the value really changes.
    connect(d->hbar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    connect(clear, &QToolButton::clicked, this, &DataGrid::clearColumnFilters);
    connect(d->model, &DataGridModel::edited, this, &DataGrid::onEdited);
    // The filter lets eventFilter() see the viewport being resized or moved.
    v->viewport()->installEventFilter(this);
    applyStyles();
}

DataGrid::~DataGrid() {
    // The base class hides the children after this body has run: their
    // signals (the scroll bar's range, a header's resize) must no longer
    // reach this grid, whose members are gone by then.
    for (QObject* o : findChildren<QObject*>())
        o->disconnect(this);
}

// ---------------------------------------------------------------- declaration

void DataGrid::setColumns(const QList<GridColumn>& columns) {
    // Plain columns travel as one unnamed band with banded false, so they end up with band index
    // -1.
    declare({{QString(), columns}}, false);
}

void DataGrid::setBands(const QList<GridBand>& bands) {
    declare(bands, true);
}

// Flattens the bands into one column list and remembers each column's band by index: bands of two
// and three columns give columns 0 to 4 with bands 0, 0, 1, 1, 1. Redeclaring resets the sort
// mark, the widths and the record of what the user resized.
void DataGrid::declare(const QList<GridBand>& bands, bool banded) {
    std::vector<GridColumnState> cols;
    std::vector<GridBandState> bandStates;
    for (const GridBand& b : bands) {
        if (banded) bandStates.push_back({b.caption, b.visible});
        for (const GridColumn& c : b.columns) {
            GridColumnState s;
            s.decl = c;
            // An alignment is chosen only when the caller gave no horizontal one; any vertical
            // flag already set is kept, since the choice is or-ed in.
            if ((s.decl.align & Qt::AlignHorizontal_Mask) == 0) {
                s.decl.align |= Formats::isNumeric(c.kind)    ? Qt::AlignRight
                                : c.kind == ColumnKind::Check ? Qt::AlignHCenter
                                                              : Qt::AlignLeft;
            }
            s.band = banded ? int(bandStates.size()) - 1 : -1;
            // A hidden band hides its columns whatever their own setting.
            s.shown = c.visible && b.visible;
            cols.push_back(std::move(s));
        }
    }
    d->model->setColumns(std::move(cols), std::move(bandStates));
    // The editable column is remembered by field name and looked up again here, because its index
    // may differ in the new declaration. It also lets setEditableColumn() be called before the
    // columns exist.
    d->model->setEditableColumn(columnIndex(d->editableField));
    d->header->setSortMark(-1, Qt::AscendingOrder);
    d->sizing = true;
    for (int c = 0; c < columnCount(); ++c)
        d->header->resizeSection(c, defaultWidth(c));
    d->sizing = false;
    // Both lists are indexed by column and must keep the column count as their size.
    d->userSized.assign(size_t(columnCount()), false);
    d->contentWidth.assign(size_t(columnCount()), -1);
    syncColumnVisibility();
    afterRowsChanged(-1, true, 0);
}

// A declared width wins outright. Otherwise the kind gives a minimum that grows to fit the caption
// and, with filters on, the filter button: an Integer column with a 70 pixel caption gets max(60,
// 70 + 14 + 18) = 102. Money columns with a sum also leave room for an eight-digit total with
// decimals.
int DataGrid::defaultWidth(int c) const {
    const GridColumnState& s = d->model->cols()[size_t(c)];
    if (s.decl.width > 0) return s.decl.width;
    int w = 0;
    switch (s.decl.kind) {
    case ColumnKind::Integer:
        w = 60;
        break;
    case ColumnKind::Money:
        w = 120;
        break;
    case ColumnKind::Double:
        w = 90;
        break;
    case ColumnKind::Percent:
        w = 80;
        break;
    case ColumnKind::Date:
        w = 90;
        break;
    case ColumnKind::DateTime:
        w = 130;
        break;
    case ColumnKind::Check:
        w = 60;
        break;
    case ColumnKind::Memo:
        w = 250;
        break;
    default:
        w = 150;
        break;
    }
    // A column without a caption is measured by its field name.
    const QString caption = s.decl.caption.isEmpty() ? s.decl.field : s.decl.caption;
    w = std::max(w, QFontMetrics(d->styles.head.font()).horizontalAdvance(caption) + 14 +
                        (d->columnFilters && s.decl.filterable ? 18 : 0));
    if (s.decl.footer == Footer::Sum && s.decl.kind == ColumnKind::Money)
        w = std::max(w, QFontMetrics(d->styles.footer.font())
                                .horizontalAdvance(QStringLiteral("99 999 999.99")) +
                            16);
    return w;
}

// These fields should identify one row, as the current row is found again by their values after a
// reload. Without a key, setCurrentKey() returns false and a reload goes to the first row unless a
// cell is being edited.
void DataGrid::setKey(const QStringList& fields) {
    d->key = fields;
}

// Choosing a built-in kind drops a function set earlier for the same field, so the last call
// decides.
void DataGrid::setFooter(const QString& field, Footer kind) {
    for (GridColumnState& s : d->model->cols())
        if (s.decl.field == field) {
            s.decl.footer = kind;
            s.footerFn = nullptr;
        }
    recomputeFooters();
}

// Leaves the declared kind as it is; footerValue() accepts a column that has either a function or
// a kind.
void DataGrid::setFooter(const QString& field, FooterFunction compute) {
    for (GridColumnState& s : d->model->cols())
        if (s.decl.field == field) s.footerFn = compute;
    recomputeFooters();
}

void DataGrid::setEditableColumn(const QString& field) {
    d->editableField = field;
    d->model->setEditableColumn(columnIndex(field));
    d->view->viewport()->update();
}

void DataGrid::setEnterMovesDown(bool on) {
    d->enterMovesDown = on;
}

// The caller's function is asked only for real records and existing columns; for anything else the
// wrapper answers with an invalid colour. An empty function removes the colouring.
void DataGrid::setCellColor(std::function<QColor(int, const QString&)> color) {
    if (!color) {
        d->delegate->setTextColor(nullptr);
    } else {
        d->delegate->setTextColor([this, color](int sourceRow, int c) {
            return sourceRow < 0 || c < 0 || c >= columnCount() ? QColor()
                                                                : color(sourceRow, column(c).field);
        });
    }
    d->view->viewport()->update();
}

void DataGrid::setFooterColor(const QString& field, const QColor& color) {
    for (int c = 0; c < columnCount(); ++c)
        if (column(c).field == field) d->footer->setTextColor(c, color);
}

void DataGrid::setStyles(const GridStyleSet& styles) {
    d->styles = styles;
    applyStyles();
}

void DataGrid::applyStyles() {
    d->header->setCellStyle(d->styles.head);
    d->indicator->setCellStyle(d->styles.head);
    d->footer->setCellStyle(d->styles.footer);
    QPalette pal = d->view->palette();
    pal.setColor(QPalette::Base, QColor(255, 255, 255));
    pal.setColor(QPalette::AlternateBase, d->styles.row.background);
    d->view->setPalette(pal);
    d->model->setEditableColor(d->styles.editable.background);
    d->delegate->setEditableColor(d->styles.editable.background);
    // Row height follows the view's font: a font 16 pixels high gives rows of 22, both as minimum
    // and as default.
    const int rowHeight = QFontMetrics(d->view->font()).height() + 6;
    d->indicator->setMinimumSectionSize(rowHeight);
    d->indicator->setDefaultSectionSize(rowHeight);
}

void DataGrid::setColumnCaption(const QString& field, const QString& caption) {
    for (int c = 0; c < columnCount(); ++c)
        if (d->model->cols()[size_t(c)].decl.field == field) {
            d->model->cols()[size_t(c)].decl.caption = caption;
            // The caption was written straight into the column state, so the model has to announce
            // the change itself.
            emit d->model->headerDataChanged(Qt::Horizontal, c, c);
        }
    fitColumns(false); // the new caption whole
    d->header->viewport()->update();
}

void DataGrid::setHeaderAlignment(Qt::Alignment align) {
    d->header->setCaptionAlignment(align);
}

void DataGrid::setHeaderLines(int lines) {
    d->header->setCaptionLines(lines);
    fitColumns(false);
}

// Switching sorting off also undoes the current sort; otherwise the rows would stay in an order
// the user could no longer change from the header.
void DataGrid::setSortingEnabled(bool on) {
    d->sorting = on;
    if (!on) clearSort();
}

void DataGrid::setColumnFiltersEnabled(bool on) {
    d->columnFilters = on;
    d->header->setFilterButtons(on);
    // Likewise, filters are cleared with their buttons, so that no row stays hidden by a filter
    // the header no longer offers.
    if (!on) clearColumnFilters();
}

void DataGrid::setColumnsResizable(bool on) {
    d->header->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void DataGrid::setRowIndicator(bool on) {
    d->indicator->setVisible(on);
}

void DataGrid::setHeaderVisible(bool on) {
    d->header->setVisible(on);
}

// The source row is noted before regrouping, because view rows shift when headings come or go. An
// empty field name turns grouping off.
void DataGrid::setGroupBy(const QString& field) {
    const int src = shownCurrentRow();
    d->model->setGroupColumn(field.isEmpty() ? -1 : columnIndex(field));
    afterRowsChanged(src, false, 0);
}

bool DataGrid::isGroupRow(int viewRow) const {
    return d->model->isGroupRow(viewRow);
}

QString DataGrid::groupCaption(int viewRow) const {
    return d->model->groupCaption(viewRow);
}

// ---------------------------------------------------------------- data

namespace {
// Counts the RowsHold objects alive across all grids. While it is above zero, setRows() stores
// rows instead of showing them.
int g_holds = 0;
// Grids with stored rows, held by QPointer so that one destroyed during the hold turns null
// instead of dangling.
QList<QPointer<DataGrid>>& waitingGrids() {
    static QList<QPointer<DataGrid>> grids;
    return grids;
}
} // namespace

DataGrid::RowsHold::RowsHold() {
    ++g_holds;
}

DataGrid::RowsHold::~RowsHold() {
    // Holds may nest; only the end of the last one lets the rows through.
    if (--g_holds > 0) return;
    // The list is emptied before the loop, so a grid that is put on hold again by a reaction to
    // its new rows joins a fresh list and not the one being walked.
    const QList<QPointer<DataGrid>> grids = std::exchange(waitingGrids(), {});
    for (const QPointer<DataGrid>& g : grids)
        if (g && g->d->heldRows) {
            // The rows are moved out and the slot is cleared before setRows(), which would
            // otherwise reset the very rows being passed.
            RowSet rows = std::move(*g->d->heldRows);
            g->d->heldRows.reset();
            g->setRows(std::move(rows));
        }
}

bool DataGrid::hasHeldRows() const {
    return d->heldRows.has_value();
}

// Shows the rows at once, or keeps them while a hold is on. Either way the polling timer stops, so
// that an older set still being indexed by setRowsLater() cannot replace this newer one.
void DataGrid::setRows(RowSet rows) {
    if (g_holds > 0) {
        if (d->rowsTimer) d->rowsTimer->stop();
        d->heldRows = std::move(rows); // the newest wins
        if (!waitingGrids().contains(this)) waitingGrids() << this;
        return;
    }
    d->heldRows.reset();
    if (d->rowsTimer) d->rowsTimer->stop();
    replaceRows([&] { d->model->setRows(std::move(rows)); });
}

// New rows in place of the shown ones: the current row stays by its key at
// the same height in the view, and a cell being typed in stays open on it
// with the text typed so far (the model's reset closes every editor).
void DataGrid::replaceRows(const std::function<void()>& swap) {
    // Everything to be carried over is read before swap(), since the model's reset loses the
    // current index and closes the editor.
    const int oldView = d->view->currentIndex().row();
    const int offset = oldView >= 0 ? d->view->rowViewportPosition(oldView) : 0;
    const QVariantList oldKey = shownCurrentKey();
    struct Typed {
        int column = -1;
        int row = -1; // source row, when the grid has no key
        QString text;
        int cursor = 0;
    } typed;
    if (d->view->editing())
        if (QLineEdit* e = d->delegate->openEditor()) {
            // The column comes from a property on the editor, and the text is what stands in the
            // box, not yet the cell's value.
            typed = {e->property("dalu_column").toInt(), shownCurrentRow(), e->text(),
                     e->cursorPosition()};
        }
    const bool hadFocus = typed.column >= 0 && d->view->hasFocus();
    swap();
    fitColumns(true);
    int keep = -1;
    // With a key the row is searched by its values. Without one, the row number is trusted only
    // when a cell was being typed in and the number still exists; in the remaining cases keep
    // stays -1 and the first shown row becomes current.
    if (!d->key.isEmpty() && !oldKey.isEmpty())
        keep = d->model->rows().findRow(d->key, oldKey);
    else if (d->key.isEmpty() && typed.row >= 0 && typed.row < d->model->rows().rowCount())
        keep = typed.row;
    afterRowsChanged(keep, true, keep >= 0 ? offset : 0);
    // Runs after the old row is restored, so a row asked for through setCurrentKeyWhenShown()
    // takes its place.
    takeWantedKey();
    // The editor is reopened only if its record still exists and is shown; otherwise the typed
    // text is dropped. As this comes last, the cell being edited wins over a requested row.
    if (typed.column >= 0 && keep >= 0 && d->model->viewRow(keep) >= 0) {
        const QModelIndex idx = d->model->index(d->model->viewRow(keep), typed.column);
        d->view->setCurrentIndex(idx);
        d->view->edit(idx);
        if (QLineEdit* e = d->delegate->openEditor()) {
            e->setText(typed.text);
            e->setCursorPosition(typed.cursor);
            if (hadFocus) e->setFocus(Qt::OtherFocusReason);
        }
    }
}

void DataGrid::setRowsLater(RowSet rows) {
    // Goes the direct way during a hold, without a search text, or for small sets: 19,999 rows are
    // shown at once, while 20,000 with a search text active are indexed first and the old rows
    // stay up meanwhile.
    if (g_holds > 0 || d->model->findText().isEmpty() || rows.rowCount() < 20000) {
        setRows(std::move(rows));
        return;
    }
    d->model->setRowsWhenIndexed(std::move(rows));
    if (!d->rowsTimer) {
        d->rowsTimer = new QTimer(this);
        d->rowsTimer->setInterval(10);
        connect(d->rowsTimer, &QTimer::timeout, this, [this] {
            // A hold that began after the timer started only delays the rows: the timer keeps
            // ticking and takes them at the first tick after the hold ends.
            if (g_holds == 0 && d->model->incomingReady()) takeIncomingRows();
        });
    }
    d->rowsTimer->start();
}

// Safe to call with nothing on its way: the timer stops and the shown rows are left alone.
void DataGrid::takeIncomingRows() {
    if (d->rowsTimer) d->rowsTimer->stop();
    if (!d->model->hasIncoming()) return;
    replaceRows([this] { d->model->takeIncoming(); });
}

const RowSet& DataGrid::rows() const {
    settleRows();
    return d->model->rows();
}

// Takes a source row, not a view row; a number out of range gives an invalid QVariant.
QVariant DataGrid::value(int sourceRow, const QString& field) const {
    settleRows();
    const RowSet& rows = d->model->rows();
    if (sourceRow < 0 || sourceRow >= rows.rowCount()) return {};
    return rows.value(sourceRow, field);
}

void DataGrid::settleRows() const {
    // The user's own read under way brings the rows he is about to see:
    // whoever reads the rows (a test, a printout, the current row's value)
    // reads those.
    if (LiveRead::isAnyReadingForUser()) LiveRead::settleAll();
}

// After the shown rows changed: the current row stays when it is still shown
// (at the same height in the view when `keepPosition`), otherwise the first
// row becomes current; the footer follows.
void DataGrid::afterRowsChanged(int keepSourceRow, bool keepPosition, int offset) {
    // Keeps the currentChanged handler quiet during the changes below; updateCurrent() then
    // reports the final row once.
    d->restoring = true;
    int vr = d->model->viewRow(keepSourceRow);
    // The kept row is gone or filtered out, so the first record is taken and placed at the top. It
    // is looked up through order() because view row 0 may be a group heading. With no rows, vr
    // stays -1 and nothing is selected.
    if (vr < 0) {
        const QList<int>& shown = d->model->order();
        vr = shown.isEmpty() ? -1 : d->model->viewRow(shown.first());
        keepPosition = true;
        offset = 0;
    }
    // Each group heading spans the whole row.
    if (d->model->groupColumn() >= 0 || !d->spanned.isEmpty()) {
        // Old spans are cleared even when grouping has just been switched off, or former heading
        // positions would still stretch across records.
        d->view->clearSpans();
        d->spanned = d->model->groupRows();
        for (int r : std::as_const(d->spanned))
            d->view->setSpan(r, 0, 1, std::max(1, columnCount()));
    }
    d->view->doItemsLayout(); // scroll ranges for the new rows
    if (vr >= 0) {
        const QModelIndex idx = d->model->index(vr, currentColumn());
        d->view->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
        // Scrolling is in pixels, so a row starting at 440 that stood 110 below the top needs the
        // value 440 - 110 = 330. The layout above has to come first, because the scroll bar limits
        // values to its range.
        if (keepPosition)
            d->view->verticalScrollBar()->setValue(d->indicator->sectionPosition(vr) - offset);
        else
            d->view->scrollTo(idx);
    }
    d->restoring = false;
    updateCurrent();
    recomputeFooters();
    d->indicator->viewport()->update();
}

// The column of the current cell: the last one the user was on, else the
// first shown.
int DataGrid::currentColumn() const {
    int col = d->currentColumn;
    // The remembered column may have been hidden or removed by a new declaration. The search then
    // stops at the first visible column, or at the last one if all are hidden.
    if (col < 0 || col >= columnCount() || d->view->isColumnHidden(col)) {
        col = 0;
        while (col < columnCount() - 1 && d->view->isColumnHidden(col))
            ++col;
    }
    return col;
}

// Emits only on a real change. The key is compared as well as the row number, because after a
// reload the same number can hold another record.
void DataGrid::updateCurrent() {
    const int src = shownCurrentRow();
    const QVariantList key = shownCurrentKey();
    if (src == d->lastSource && key == d->lastKey) return;
    d->lastSource = src;
    d->lastKey = key;
    emit currentRowChanged(src);
}

const QList<int>& DataGrid::visibleRows() const {
    settleTyping();
    return d->model->order();
}

int DataGrid::visibleRowCount() const {
    settleTyping();
    return int(d->model->order().size());
}

// ---------------------------------------------------------------- sorting

void DataGrid::sortByColumn(int column, Qt::SortOrder order) {
    const int src = shownCurrentRow();
    d->model->setSort(column, order);
    d->header->setSortMark(column, order);
    afterRowsChanged(src, false, 0);
}

void DataGrid::clearSort() {
    if (d->model->sortColumn() >= 0) sortByColumn(-1, Qt::AscendingOrder);
}

// A first click sorts ascending and further clicks on the same column alternate; clicking does not
// lead back to the unsorted order.
void DataGrid::onSectionClicked(int column) {
    if (!d->sorting || column < 0) return;
    const bool again = d->model->sortColumn() == column;
    sortByColumn(column, again && d->model->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                              : Qt::AscendingOrder);
}

// ---------------------------------------------------------------- current row

int DataGrid::shownCurrentRow() const {
    return d->model->sourceRow(d->view->currentIndex().row());
}

// Empty when there is no current record or no key, which replaceRows() takes as nothing to search
// for.
QVariantList DataGrid::shownCurrentKey() const {
    const int src = shownCurrentRow();
    if (src < 0 || d->key.isEmpty()) return {};
    return d->model->rows().rowValues(src, d->key);
}

int DataGrid::currentSourceRow() const {
    settleRows();
    return shownCurrentRow();
}

QVariantList DataGrid::currentKey() const {
    settleRows();
    return shownCurrentKey();
}

QVariant DataGrid::currentValue(const QString& field) const {
    return value(currentSourceRow(), field);
}

// False without a key, and also when the record is missing or not among the shown rows.
bool DataGrid::setCurrentKey(const QVariantList& key) {
    if (d->key.isEmpty()) return false;
    settleRows();
    return setCurrentSourceRow(d->model->rows().findRow(d->key, key));
}

// Asks for a row that may not have arrived yet. With no user read under way the request is settled
// at once; otherwise it is stored and replaceRows() settles it with the next rows. Choosing
// another row in the meantime cancels it.
void DataGrid::setCurrentKeyWhenShown(const QStringList& fields, const QVariantList& key) {
    if (fields.isEmpty() || key.isEmpty()) return;
    d->wantedFields = fields;
    d->wantedKey = key;
    // A request is either by key or by position, so setting one clears the other.
    d->wantedAt = -1;
    if (!LiveRead::isAnyReadingForUser()) {
        takeWantedKey();
        return;
    }
    // Already among the rows shown (they came first): current now, and again
    // when the rows on their way replace them.
    const int vr = d->model->viewRow(d->model->rows().findRow(fields, key));
    if (vr >= 0) selectViewRow(vr);
}

void DataGrid::setCurrentKeyWhenShown(const QVariantList& key) {
    setCurrentKeyWhenShown(d->key, key);
}

// Asks for a position among the shown records instead of a key, for use when the record itself may
// no longer be there.
void DataGrid::setCurrentPositionWhenShown(int at) {
    d->wantedKey.clear();
    d->wantedAt = at;
    if (!LiveRead::isAnyReadingForUser()) takeWantedKey();
}

// Settles the stored request once. It is cleared whether or not a row is found, so it cannot move
// the selection at a later reload.
void DataGrid::takeWantedKey() {
    int row = -1;
    if (!d->wantedKey.isEmpty()) {
        row = d->model->rows().findRow(d->wantedFields, d->wantedKey);
    } else if (d->wantedAt >= 0) {
        const QList<int>& shown = d->model->order();
        // A position past the end falls back to the last record: position 7 with 5 rows shown
        // gives index 4. Group headings are not counted.
        if (!shown.isEmpty()) row = shown[qMin(d->wantedAt, int(shown.size()) - 1)];
    }
    d->wantedKey.clear();
    d->wantedAt = -1;
    const int vr = d->model->viewRow(row);
    if (vr >= 0) selectViewRow(vr);
}

void DataGrid::selectViewRow(int vr) {
    const QModelIndex idx = d->model->index(vr, currentColumn());
    d->restoring = true; // the wish stays until the rows arrive
    d->view->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    d->restoring = false;
    d->view->scrollTo(idx);
    updateCurrent();
}

// A direct choice overrides any stored request, even when it fails. It returns false if the row is
// not shown; otherwise the currentChanged handler reports the move.
bool DataGrid::setCurrentSourceRow(int sourceRow) {
    settleRows();
    d->wantedKey.clear();
    d->wantedAt = -1;
    const int vr = d->model->viewRow(sourceRow);
    if (vr < 0) return false;
    const QModelIndex idx = d->model->index(vr, currentColumn());
    d->view->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    d->view->scrollTo(idx);
    return true;
}

// Puts the focus on the editable cell of the current record, or of the first record when none is
// current, skipping group headings. It does not open the editor, and returns false when the
// editable column is missing or hidden or there are no records.
bool DataGrid::focusEditableCell() {
    const int column = d->model->editableColumn();
    if (column < 0 || d->view->isColumnHidden(column)) return false;
    int vr = d->model->viewRow(shownCurrentRow());
    for (int r = 0; vr < 0 && r < d->model->rowCount(); ++r)
        if (!isGroupRow(r)) vr = r;
    if (vr < 0) return false;
    const QModelIndex idx = d->model->index(vr, column);
    d->view->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    d->view->scrollTo(idx);
    d->view->setFocus(Qt::OtherFocusReason);
    return true;
}

// ---------------------------------------------------------------- footer

QString DataGrid::footerText(int column) const {
    return column >= 0 && column < columnCount() ? d->model->cols()[size_t(column)].footerText
                                                 : QString();
}

QString DataGrid::footerText(const QString& field) const {
    settleTyping();
    // A field may be declared in more than one column, so the search goes on past columns with an
    // empty total.
    for (const GridColumnState& s : d->model->cols())
        if (s.decl.field == field && !s.footerText.isEmpty()) return s.footerText;
    return QString();
}

QVariant DataGrid::footerValue(const QString& field) const {
    settleTyping();
    // Columns without any footer are skipped, so an invalid result means the field has no total.
    for (const GridColumnState& s : d->model->cols())
        if (s.decl.field == field && (s.footerFn || s.decl.footer != Footer::None))
            return s.footerValue;
    return {};
}

// An unknown field sums to 0, which cannot be told apart from a true total of zero.
double DataGrid::sum(const QString& field) const {
    settleTyping();
    const int c = columnIndex(field);
    return c < 0 ? 0 : d->model->sum(c);
}

// The texts are computed first because the widths are fitted to them; the signal goes out last,
// when listeners can read finished totals.
void DataGrid::recomputeFooters() {
    d->model->recomputeFooters(*this);
    // A total wider than its column widens it: a clipped amount would read as
    // another amount.
    fitColumns(false);
    d->footer->update();
    emit footersRecomputed();
}

// ---------------------------------------------------------------- editing

void DataGrid::onEdited(int sourceRow, int column, const QVariant& value) {
    recomputeFooters();
    d->pendingRow = sourceRow;
    d->pendingField = this->column(column).field;
    d->pendingValue = value;
    d->hasPending = true;
    if (!d->view->editing()) flushEdit();
}

void DataGrid::flushEdit() {
    if (!d->hasPending) return;
    // Cleared before the signal, so a listener that leads back here does not send the same edit
    // twice.
    d->hasPending = false;
    emit cellEdited(d->pendingRow, d->pendingField, d->pendingValue);
}

// ---------------------------------------------------------------- layout

void DataGrid::syncScrollBar() {
    const QScrollBar* inner = d->view->horizontalScrollBar();
    d->hbar->setRange(inner->minimum(), inner->maximum());
    d->hbar->setPageStep(inner->pageStep());
    d->hbar->setSingleStep(inner->singleStep());
    d->hbar->setValue(inner->value());
    d->hbar->setVisible(inner->maximum() > inner->minimum());
    d->footer->update();
}

// A resize refits the columns to the new width; a mere move just redraws the footer, which has to
// stay lined up with the columns. The event is passed on in both cases.
bool DataGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == d->view->viewport() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        if (event->type() == QEvent::Resize) fitColumns(false);
        d->footer->update();
    }
    return QWidget::eventFilter(watched, event);
}

QTableView* DataGrid::view() const {
    return d->view;
}

} // namespace dalu
