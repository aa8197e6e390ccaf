// What the user changes from the grid's header: the find and column filters,
// shown and hidden columns and bands, and the header menu with the column
// chooser.

#include "ui/DataGridFilterPopup.h"
#include "ui/DataGridPrivate.h"

#include <QLabel>
#include <QMenu>
#include <algorithm>

namespace dalu {

// ---------------------------------------------------------------- filters

void DataGrid::setFindText(const QString& text) {
    // Recorded even when nothing changes below, so that a poll started by typeFindText has no
    // older text left to apply. Stopping the timer also marks the typed text as settled:
    // settleTyping takes a running timer to mean that a text is still waiting.
    d->typed = text;
    if (d->typedTimer) d->typedTimer->stop();
    if (text == d->model->findText()) return;
    // The current row is read before the model filters, as a source row: view positions shift
    // under the new filter, and afterRowsChanged needs a row number that still means the same
    // record. applyColumnFilter and syncColumnVisibility follow the same order.
    const int src = shownCurrentRow();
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
    // One timer serves the whole life of the grid, created at the first keystroke that finds the
    // index unfinished. It repeats every 10 ms until the index is ready, then stops itself.
    if (!d->typedTimer) {
        d->typedTimer = new QTimer(this);
        d->typedTimer->setInterval(10);
        connect(d->typedTimer, &QTimer::timeout, this, [this] {
            if (!d->model->indexReady()) return;
            d->typedTimer->stop();
            // Reads the member at the time of firing rather than a captured text, so of "a", "ab",
            // "abc" typed during the wait just "abc" is filtered.
            setFindText(d->typed);
        });
    }
    // A running timer is left alone: restarting it at each keystroke would put off the next check
    // of the index.
    if (!d->typedTimer->isActive()) d->typedTimer->start();
}

QString DataGrid::findText() const {
    settleTyping();
    return d->model->findText();
}

void DataGrid::settleTyping() const {
    // What is printed, exported or added up is what the find box says over
    // the newest rows, even when the text or the rows still wait for an
    // index: they are applied now.
    settleRows();
    // The const readers such as findText come through here, yet settling changes the rows and the
    // filter, hence the cast. Rows go first and text second, so that the text is applied to the
    // newest rows. setFindText stops the timer, which makes a second call find nothing pending.
    auto* self = const_cast<DataGrid*>(this);
    if (d->model->hasIncoming()) self->takeIncomingRows();
    if (d->typedTimer && d->typedTimer->isActive()) self->setFindText(d->typed);
}

void DataGrid::applyColumnFilter(int column, const ColumnFilter& filter) {
    // Also absorbs the -1 that columnIndex gives for an unknown field: the two public setters pass
    // it on unchecked, and such a filter is ignored without a signal.
    if (column < 0 || column >= columnCount()) return;
    const int src = shownCurrentRow();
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
    // An empty text leaves the default ColumnFilter, which is the same value clearColumnFilters
    // uses for no filter, so passing "" removes the column's filter.
    if (!text.isEmpty()) {
        f.mode = ColumnFilter::Mode::Contains;
        f.text = text;
    }
    applyColumnFilter(columnIndex(field), f);
}

// Resets the filters straight in the column states, then sends just the last one through
// applyColumnFilter, so that the rows are rebuilt and filterChanged is emitted once. With filters
// on columns 1 and 4, both are emptied first and the single pass runs for column 4. Without a
// filter nothing is emitted.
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
    // Hidden columns are named as well: their filters still hold rows back, and the strip is what
    // tells the user why.
    for (int c = 0; c < columnCount(); ++c)
        if (hasColumnFilter(c)) {
            const GridColumn& col = column(c);
            names << (col.caption.isEmpty() ? col.field : col.caption);
        }
    d->filterLabel->setText(QStringLiteral("Filtre : ") + names.join(QStringLiteral(", ")));
    d->filterStrip->setVisible(!names.isEmpty());
}

// The column is used as an index without a check, so the caller must pass a valid one. The popup
// hands its choice back through onApply, which goes the same way as the filters set by the screen.
void DataGrid::showFilterPopup(int column) {
    auto* popup = new DataGridFilterPopup(d->model->distinctValues(column),
                                          d->model->cols()[size_t(column)].filter, this);
    popup->setObjectName(QStringLiteral("gridFilterPopup"));
    popup->onApply = [this, column](const ColumnFilter& f) { applyColumnFilter(column, f); };
    // The left edge of the section in the scrolled header, just under it; mapped to global
    // coordinates because the popup is placed on the screen.
    const QPoint at(d->header->sectionViewportPosition(column), d->header->height());
    popup->move(d->header->viewport()->mapToGlobal(at));
    popup->show();
}

// ---------------------------------------------------------------- columns

int DataGrid::columnCount() const {
    return int(d->model->cols().size());
}

// No range check, and the result refers into the model's own column list: don't keep it across a
// new declaration of the columns.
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
    // A negative band index means the column was declared outside any band.
    const int b = d->model->cols()[size_t(c)].band;
    return b >= 0 ? d->model->bands()[size_t(b)].caption : QString();
}

// The effective state, the column's own flag combined with its band's, as worked out by
// syncColumnVisibility; decl.visible alone may say true for a column whose band is hidden.
bool DataGrid::isColumnVisible(int c) const {
    return d->model->cols()[size_t(c)].shown;
}

void DataGrid::setColumnVisible(int c, bool visible) {
    if (c < 0 || c >= columnCount()) return;
    GridColumnState& s = d->model->cols()[size_t(c)];
    s.decl.visible = visible;
    // Showing a column inside a hidden band must show the band too, or the column would stay
    // hidden. The band's other columns whose own flag is on reappear with it. Hiding a column
    // leaves the band's flag alone.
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

// Changes the band's flag and not those of its columns, so a column hidden by itself is still
// hidden when the band comes back. Bands sharing a caption change together.
void DataGrid::setBandVisible(const QString& caption, bool visible) {
    for (GridBandState& b : d->model->bands())
        if (b.caption == caption) b.visible = visible;
    syncColumnVisibility();
}

// The one place here that derives `shown` from the two flags; whoever changes either flag must
// call it, or the view and the model disagree.
void DataGrid::syncColumnVisibility() {
    auto& cols = d->model->cols();
    const auto& bands = d->model->bands();
    for (int c = 0; c < int(cols.size()); ++c) {
        GridColumnState& s = cols[size_t(c)];
        s.shown = s.decl.visible && (s.band < 0 || bands[size_t(s.band)].visible);
        d->view->setColumnHidden(c, !s.shown);
    }
    fitColumns(false);
    const int src = shownCurrentRow();
    // The rows are settled again around the current one just when the model reports that the new
    // set of columns calls for it; otherwise the rows stay untouched.
    if (d->model->columnsShownChanged()) afterRowsChanged(src, false, 0);
    d->header->viewport()->update();
    d->footer->update();
}

// ---------------------------------------------------------------- widths

namespace {
constexpr int kSample = 400;   // rows measured at most: the first ones and a spread of the rest
constexpr int kCellPad = 16;   // the text's margins in a cell
constexpr int kTextLeast = 90; // a text column squeezed no narrower (nor than its caption)
constexpr int kTextMost = 420; // nor wider from its content alone (spare width aside)

// The kinds whose width is elastic: fitColumns lets them take spare width and give it up, while
// the other kinds keep their content whole.
bool isTextKind(ColumnKind k) {
    return k == ColumnKind::Text || k == ColumnKind::Memo || k == ColumnKind::Masked;
}
} // namespace

// Works in three passes: find for each shown column a wanted and a least width, fit their total to
// the viewport by stretching or squeezing the text columns, then set the sections that differ.
void DataGrid::fitColumns(bool measure) {
    const int n = columnCount();
    // Resizing a section makes the header emit its signals at once; the flag keeps a call arriving
    // from there from starting a second run inside this one.
    if (n == 0 || d->sizing) return;
    // A different number of columns means a new declaration, so widths remembered by index no
    // longer apply: the user's sizes are dropped here, and the measured ones below.
    if (d->userSized.size() != size_t(n)) d->userSized.assign(size_t(n), false);
    if (d->contentWidth.size() != size_t(n)) {
        d->contentWidth.assign(size_t(n), -1);
        measure = true;
    }
    const RowSet& data = d->model->rows();
    const int rows = data.rowCount();
    if (measure) {
        // A sample, never every row: cheap on a few hundred thousand rows.
        QList<int> sample;
        // The first 200 rows, then up to 200 spread evenly. With 1000 rows the rest are rows 200,
        // 204, 208 up to 996; with 300 rows the step is 1 and every row is taken. The 64-bit
        // product keeps the multiplication from overflowing on huge row sets.
        const int first = std::min(rows, kSample / 2);
        for (int r = 0; r < first; ++r)
            sample << r;
        if (rows > first) {
            const int rest = std::min(rows - first, kSample - first);
            for (int k = 0; k < rest; ++k)
                sample << first + int((qint64(rows - first) * k) / rest);
        }
        // Only the longest few texts of the sample are measured: the width
        // follows the length closely enough, and measuring is the cost.
        const QFontMetrics fm(d->view->font());
        QList<QString> texts;
        for (int c = 0; c < n; ++c) {
            // -1 stands for never measured, and sends the column to its default width below; it
            // survives while there are no rows.
            int widest = rows > 0 ? 0 : -1;
            if (rows > 0 && isColumnVisible(c) && column(c).kind != ColumnKind::Check) {
                texts.clear();
                for (int r : sample)
                    texts << d->model->displayText(r, c);
                const qsizetype keep = std::min<qsizetype>(8, texts.size());
                std::partial_sort(texts.begin(), texts.begin() + keep, texts.end(),
                                  [](const QString& a, const QString& b) { return a.size() > b.size(); });
                for (qsizetype k = 0; k < keep; ++k)
                    widest = std::max(widest, fm.horizontalAdvance(texts[k]));
            }
            // A refresh never narrows a column: a saved value that is
            // shorter than the one before it must not make the grid jump.
            d->contentWidth[size_t(c)] = std::max(widest, d->contentWidth[size_t(c)]);
        }
    }

    const QFontMetrics head(d->styles.head.font()), foot(d->styles.footer.font());
    // `want` is the width aimed at, `least` the narrowest the squeeze may leave, `spare` marks the
    // columns that may stretch. Hidden columns keep 0 in both widths, so they weigh nothing in the
    // sums.
    std::vector<int> want(size_t(n), 0), least(size_t(n), 0);
    std::vector<bool> spare(size_t(n), false);
    qint64 total = 0;
    for (int c = 0; c < n; ++c) {
        if (!isColumnVisible(c)) continue;
        const GridColumnState& s = d->model->cols()[size_t(c)];
        const auto i = size_t(c);
        if (d->userSized[i]) {
            // His width, but never narrower than the total under it.
            want[i] = d->header->sectionSize(c);
            if (!s.footerText.isEmpty())
                want[i] = std::max(want[i], foot.horizontalAdvance(s.footerText) + 14);
            // Equal to the wanted width, and `spare` stays false, so neither the stretch nor the
            // squeeze touches a width the user chose.
            least[i] = want[i];
            total += want[i];
            continue;
        }
        // The caption whole (with its filter button and sort mark), the total whole.
        const QString caption = s.decl.caption.isEmpty() ? s.decl.field : s.decl.caption;
        int captionWidth = head.horizontalAdvance(caption);
        if (d->header->captionLines() > 1) {
            // On two lines: broken at the space that leaves the shorter longest half.
            for (qsizetype at = caption.indexOf(u' '); at > 0; at = caption.indexOf(u' ', at + 1))
                captionWidth = std::min(captionWidth,
                                        std::max(head.horizontalAdvance(caption.left(at)),
                                                 head.horizontalAdvance(caption.mid(at + 1))));
        }
        int minimum = captionWidth + 8 + 11 + (d->columnFilters && s.decl.filterable ? 17 : 0);
        if (!s.footerText.isEmpty())
            minimum = std::max(minimum, foot.horizontalAdvance(s.footerText) + 14);
        const int content = d->contentWidth[i];
        if (isTextKind(s.decl.kind)) {
            spare[i] = true;
            // With a minimum of 120, a content of 600 gives 420 and one of 50 gives 120. The inner
            // max keeps the upper bound from falling under the lower when a caption alone exceeds
            // 420, which std::clamp does not allow.
            want[i] = content < 0
                          ? std::max(defaultWidth(c), minimum)
                          : std::clamp(content + kCellPad, minimum, std::max(minimum, kTextMost));
            // With a minimum of 60, a column wanting 300 may be squeezed to 90, while one wanting
            // 70 stays at 70.
            least[i] = std::min(want[i], std::max(minimum, kTextLeast));
        } else {
            // Numbers, dates and check boxes are never cut.
            want[i] = std::max(minimum, content < 0 ? defaultWidth(c) : content + kCellPad);
            if (s.decl.kind == ColumnKind::Check) want[i] = std::max(minimum, 40);
            least[i] = want[i];
        }
        total += want[i];
    }

    // A band's caption whole over its shown columns.
    const auto& cols = d->model->cols();
    for (size_t b = 0; b < d->model->bands().size(); ++b) {
        int width = 0, last = -1;
        for (int c = 0; c < n; ++c)
            if (cols[size_t(c)].band == int(b) && isColumnVisible(c)) {
                width += want[size_t(c)];
                last = c;
            }
        const int needed = head.horizontalAdvance(d->model->bands()[b].caption) + 12;
        if (last >= 0 && needed > width) {
            // The last shown column takes what the caption lacks: 200 needed over columns of 80
            // and 90 widens the second to 120. `least` rises by the same amount, so the squeeze
            // cannot take the addition back.
            want[size_t(last)] += needed - width;
            least[size_t(last)] += needed - width;
            total += needed - width;
        }
    }

    const int available = d->view->viewport()->width();
    // In a viewport this narrow, neither stretch nor squeeze runs and the columns get their wanted
    // widths.
    if (available > 50) {
        if (total < available) {
            // The spare width to the text columns, in proportion to their width.
            qint64 base = 0;
            for (int c = 0; c < n; ++c)
                if (spare[size_t(c)]) base += want[size_t(c)];
            qint64 left = available - total;
            for (int c = 0; c < n && base > 0; ++c) {
                if (!spare[size_t(c)]) continue;
                // 100 spare pixels over text columns of 200 and 300 give 40 and 60. `total` is not
                // updated in the loop, so the shares refer to the same spare width; rounding down
                // may leave a few pixels unused. Without a text column `base` is 0 and the loop is
                // skipped, division included.
                const int extra = int((available - total) * want[size_t(c)] / base);
                want[size_t(c)] += int(std::min<qint64>(extra, left));
                left -= extra;
            }
        } else if (total > available) {
            // Too wide: the text columns give up width, down to their least.
            qint64 give = 0;
            for (int c = 0; c < n; ++c)
                give += want[size_t(c)] - least[size_t(c)];
            // When the columns cannot give enough, each goes down to its least and the grid stays
            // wider than its viewport.
            const qint64 need = std::min<qint64>(give, total - available);
            for (int c = 0; c < n && give > 0; ++c) {
                const int room = want[size_t(c)] - least[size_t(c)];
                // Rounded up, so that the shares cover the whole excess: rooms of 100 and 50 with
                // 31 to remove give 21 and 11, one pixel more rather than one too few.
                want[size_t(c)] -= int((need * room + give - 1) / give);
                want[size_t(c)] = std::max(want[size_t(c)], least[size_t(c)]);
            }
        }
    }
    d->sizing = true;
    for (int c = 0; c < n; ++c)
        if (isColumnVisible(c) && want[size_t(c)] > 0 &&
            d->header->sectionSize(c) != want[size_t(c)])
            d->header->resizeSection(c, want[size_t(c)]);
    d->sizing = false;
}

QString DataGrid::displayText(int sourceRow, int column) const {
    return d->model->displayText(sourceRow, column);
}

void DataGrid::showHeaderMenu(const QPoint& pos) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("gridHeaderMenu"));
    // A new menu is built at each opening, so that its checks and entries match the present state;
    // it deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // -1 when the click falls beyond the last column; the sort entries are then left out and the
    // rest of the menu still shows.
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
        // The band's caption in front tells apart columns that carry the same caption under
        // different bands.
        if (!columnBand(c).isEmpty()) label = columnBand(c) + QStringLiteral(" - ") + label;
        QAction* a = menu->addAction(label);
        a->setCheckable(true);
        a->setChecked(isColumnVisible(c));
        a->setData(c);
        // Connected after setChecked, so that setting the initial mark does not itself show or
        // hide the column.
        connect(a, &QAction::toggled, this, [this, c](bool on) { setColumnVisible(c, on); });
    }
    if (!d->model->bands().empty()) {
        menu->addSection(QStringLiteral("Bandes"));
        for (const GridBandState& b : d->model->bands()) {
            QAction* a = menu->addAction(b.caption);
            a->setCheckable(true);
            a->setChecked(b.visible);
            // A copy for the lambda, which runs after the loop has ended: it must not hold on to
            // an element of the model's band list.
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
    // popup returns at once, which is why the menu lives on the heap and its actions capture their
    // values. `pos` is in the header's coordinates.
    menu->popup(d->header->mapToGlobal(pos));
}

} // namespace dalu
