#pragma once
// The one grid of the program: a read-only view of a RowSet with a find filter
// applied as the user types, column value filters from the header, a footer of
// counts and sums over the rows that pass the filters, hidden columns with a
// column chooser, bands over columns, the shared styles, and optionally one
// editable column whose validated values go to the screen (the grid never
// writes the database).
//
//   grid->setColumns({{"TRAVAUX", "TRAVEAUX"},
//                     {"PRIX_MAIN_D_OEUVRE", "PRIX MAIN D'OEUVRE", ColumnKind::Money},
//                     {.field = "CREE_PAR", .caption = "Crée Par", .visible = false}});
//   grid->setFooter("TRAVAUX", Footer::Count);
//   grid->setKey({"TRAVAUX"});
//   grid->setRows(RowSet::fetch(db, sql, params));

#include "data/RowSet.h"
#include "ui/Formats.h"
#include "ui/GridStyles.h"

#include <QList>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

class QTableView;
class QScrollBar;
class QLabel;
class QToolButton;

namespace dalu {

using ColumnKind = ValueKind;

enum class Footer { None, Count, Sum };

struct GridColumn {
    QString field;
    QString caption; // empty: the field name
    ColumnKind kind = ColumnKind::Text;
    int width = 0; // pixels; 0: from the caption and the kind
    bool visible = true;
    Qt::Alignment align = {}; // 0: numbers right, check boxes centred, text left
    Footer footer = Footer::None;
    bool filterable = true; // offers a value filter in its header
};

struct GridBand {
    QString caption;
    QList<GridColumn> columns;
    bool visible = true;
};

struct ColumnFilter;
class DataGridModel;
class DataGridHeader;
class DataGridFooter;
class DataGridView;

class DataGrid : public QWidget {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    // ---- declaration, by the screen, before the first rows
    void setColumns(const QList<GridColumn>& columns);
    void setBands(const QList<GridBand>& bands); // columns grouped under captions
    void setKey(const QStringList& fields);      // identifies a row across refreshes
    // Applies to every column showing `field`.
    void setFooter(const QString& field, Footer kind);
    using FooterFunction = std::function<QVariant(const DataGrid&)>;
    void setFooter(const QString& field, FooterFunction compute);
    // The one column the user may type in (or tick); empty for none.
    void setEditableColumn(const QString& field);
    // Enter in the editable column validates the value and moves to the same
    // column of the next row, ready for the next value, as in a spreadsheet.
    void setEnterMovesDown(bool on);
    // Cells whose text shows in a colour of its own (a quantity over its
    // contract); an invalid colour for the usual one.
    void setCellColor(std::function<QColor(int sourceRow, const QString& field)> color);
    void setFooterColor(const QString& field, const QColor& color);
    void setStyles(const GridStyleSet& styles);
    void setColumnCaption(const QString& field, const QString& caption);
    void setHeaderAlignment(Qt::Alignment align);
    // Long captions on two lines (broken at a space) rather than one wide
    // column: a table of many amounts.
    void setHeaderLines(int lines);
    void setSortingEnabled(bool on);
    void setColumnFiltersEnabled(bool on);
    void setColumnsResizable(bool on);
    void setRowIndicator(bool on); // a narrow strip marking the current row
    // A list without column captions (the band and column header hidden).
    void setHeaderVisible(bool on);
    // Rows gathered under a heading row per value of `field` (a declared
    // column, shown or hidden), groups in that column's order, each showing
    // "<caption> : <value>"; empty: no groups. Headings are never current and
    // count in no footer.
    void setGroupBy(const QString& field);
    bool isGroupRow(int viewRow) const;
    QString groupCaption(int viewRow) const;

    // ---- data
    // Shows new rows (a refresh): filters and sorting stay, the current row
    // stays by key when it still exists, otherwise the first row becomes current.
    void setRows(RowSet rows);
    // The same for rows read after another workstation's save: when the list
    // is being searched and large, the rows shown stay until the search index
    // of the new ones is built off the user-interface thread (a newer
    // setRows wins; reading the rows shown takes them at once).
    void setRowsLater(RowSet rows);
    const RowSet& rows() const;

    // While a printout reads grids' rows (a preview still laying out its
    // pages), those rows must not change under it: rows arriving meanwhile
    // wait in their grid and are shown when the last hold ends.
    class RowsHold {
    public:
        RowsHold();
        ~RowsHold();
        RowsHold(const RowsHold&) = delete;
        RowsHold& operator=(const RowsHold&) = delete;
    };
    bool hasHeldRows() const;
    QVariant value(int sourceRow, const QString& field) const;

    // ---- filters
    void setFindText(const QString& text); // contains, on displayed text, any case
    // The find box's text as the user types it: applied at once, or, while
    // the search index of rows that just arrived is still being built, as
    // soon as it is there (the keystroke never waits for it; the last text
    // typed wins).
    void typeFindText(const QString& text);
    // Reading the rows shown, their footers or the find text applies a typed
    // text still waiting for the index first.
    QString findText() const;
    // Keeps the rows whose displayed value in the column is one of `values`.
    void setColumnFilter(const QString& field, const QStringList& values);
    // Keeps the rows whose displayed value in the column contains `text`.
    void setColumnFilterText(const QString& field, const QString& text);
    void clearColumnFilters();
    bool hasColumnFilter(int column) const;

    // Source rows that pass the filters, in display order: what the screen
    // exports and prints.
    const QList<int>& visibleRows() const;
    int visibleRowCount() const;

    // ---- sorting (header click when enabled)
    void sortByColumn(int column, Qt::SortOrder order);
    void clearSort();

    // ---- current row
    int currentSourceRow() const; // -1 when no row is shown
    QVariantList currentKey() const;
    QVariant currentValue(const QString& field) const;
    bool setCurrentKey(const QVariantList& key);
    bool setCurrentSourceRow(int sourceRow);
    // The row whose `fields` hold `key` becomes current once the rows the
    // user's own read brings are shown (at once when none is under way); the
    // user moving meanwhile, or another setCurrent, cancels it.
    void setCurrentKeyWhenShown(const QStringList& fields, const QVariantList& key);
    void setCurrentKeyWhenShown(const QVariantList& key); // by the grid's key
    // The same for the row shown at `at` (the last when fewer are shown).
    void setCurrentPositionWhenShown(int at);
    // The keyboard to the editable cell of the current row (the first row
    // when none is current), so that what is typed next lands in the cell
    // the grid frames. False when the grid has no editable column or no row.
    bool focusEditableCell();

    // ---- columns, as declared, in order (for export and printouts)
    int columnCount() const;
    const GridColumn& column(int c) const;
    int columnIndex(const QString& field) const; // first column showing it, or -1
    QString columnBand(int c) const;
    bool isColumnVisible(int c) const;
    void setColumnVisible(int c, bool visible);
    void setColumnVisible(const QString& field, bool visible);
    QStringList bandCaptions() const;
    bool isBandVisible(const QString& caption) const;
    void setBandVisible(const QString& caption, bool visible);
    QString displayText(int sourceRow, int column) const;

    // ---- footer, over the rows that pass the filters
    QString footerText(int column) const;
    QString footerText(const QString& field) const;
    QVariant footerValue(const QString& field) const;
    double sum(const QString& field) const;
    void recomputeFooters();

    QTableView* view() const;

signals:
    void currentRowChanged(int sourceRow);
    void rowActivated(int sourceRow);
    void cellEdited(int sourceRow, const QString& field, const QVariant& value);
    void filterChanged();
    void footersRecomputed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DataGridView;
    void declare(const QList<GridBand>& bands, bool banded);
    int defaultWidth(int column) const;
    // Columns sized to what they show (captions whole, numbers whole, texts
    // within limits), the spare width given to the text columns; a column
    // the user sized keeps his width. `measure`: the rows changed, measure
    // them again (a sample of them).
    void fitColumns(bool measure);
    void applyStyles();
    void syncColumnVisibility();
    void afterRowsChanged(int keepSourceRow, bool keepPosition, int offset);
    void updateCurrent();
    int currentColumn() const;
    void showHeaderMenu(const QPoint& pos);
    void showFilterPopup(int column);
    void applyColumnFilter(int column, const ColumnFilter& filter);
    void onSectionClicked(int column);
    void onEdited(int sourceRow, int column, const QVariant& value);
    void flushEdit();
    void settleTyping() const;
    // Waits for the user's own reads under way (LiveRead::settleAll).
    void settleRows() const;
    // The current row as shown, without waiting for rows on their way.
    int shownCurrentRow() const;
    QVariantList shownCurrentKey() const;
    void takeWantedKey();
    void selectViewRow(int viewRow);
    void replaceRows(const std::function<void()>& swap);
    void takeIncomingRows();
    void updateFilterStrip();
    void syncScrollBar();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dalu
