#pragma once
// The grid's rows: a RowSet seen through the filters and the sort order, as a
// table model whose rows are the rows that pass. Filtering is done here, on a
// text index of the displayed values built once per data set, instead of a
// proxy model: a keystroke in the search box scans one prepared string per
// row, and a longer text only re-scans the rows that passed the shorter one.

#include "ui/DataGrid.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QSet>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <future>
#include <memory>
#include <vector>

namespace dalu {

struct ColumnFilter {
    enum class Mode { None, Values, Contains } mode = Mode::None;
    QSet<QString> values; // displayed texts kept (Values)
    QString text;         // displayed text contains, any case (Contains)
    bool active() const { return mode != Mode::None; }
};

// A column's distinct displayed values, in the order its filter pop-up lists
// them. A number keeps its value and gets its text when first asked: an amount
// column of 300 000 rows has nearly as many values, and the pop-up shows a
// dozen of them.
class DistinctValues {
public:
    explicit DistinctValues(ValueKind kind = ValueKind::Text) : kind_(kind) {}
    void appendText(QString text);
    void appendNumber(double value); // shown as display() of the kind shows it
    int size() const { return int(numbers_.size()); }
    bool isEmpty() const { return numbers_.empty(); }
    const QString& text(int i) const;

private:
    static constexpr int kBlock = 4096;
    QString& slot(int i) const;

    ValueKind kind_;
    mutable std::vector<double> numbers_; // NaN once its text is written
    // The texts, kBlock to a block, each block made when first written in:
    // the list's first paint touches one or two.
    mutable std::vector<std::unique_ptr<QString[]>> blocks_;
};

struct GridColumnState {
    GridColumn decl;
    int band = -1;     // index into the bands, -1 outside any
    int source = -1;   // column of the RowSet, -1 when the rows lack it
    bool shown = true; // decl.visible and its band's visibility
    DataGrid::FooterFunction footerFn;
    QVariant footerValue;
    QString footerText;
    ColumnFilter filter;
};

struct GridBandState {
    QString caption;
    bool visible = true;
};

class DataGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataGridModel(QObject* parent = nullptr);
    ~DataGridModel() override;

    // ---- columns
    void setColumns(std::vector<GridColumnState> cols, std::vector<GridBandState> bands);
    std::vector<GridColumnState>& cols() { return cols_; }
    const std::vector<GridColumnState>& cols() const { return cols_; }
    // Visibility changed: the find index covers the shown columns only.
    // True when the rows shown were filtered again (the model was reset).
    bool columnsShownChanged();
    std::vector<GridBandState>& bands() { return bands_; }
    const std::vector<GridBandState>& bands() const { return bands_; }
    void setEditableColumn(int c) { editable_ = c; }
    int editableColumn() const { return editable_; }
    void setEditableColor(const QColor& c) { editColor_ = c; }

    // ---- grouping: rows under a heading row per distinct value of a column
    // (in the column's order), each group keeping the rows' own order.
    void setGroupColumn(int column); // -1: none
    int groupColumn() const { return groupColumn_; }
    bool isGroupRow(int viewRow) const;
    QString groupCaption(int viewRow) const;
    QList<int> groupRows() const; // view rows of the headings

    // ---- rows
    void setRows(RowSet rows);
    // New rows whose search index is built off the user-interface thread
    // first; the rows shown stay until they are taken (takeIncoming).
    void setRowsWhenIndexed(RowSet rows);
    bool hasIncoming() const { return incoming_ != nullptr; }
    bool incomingReady() const;
    void takeIncoming(); // waits for the index when it is not there yet
    const RowSet& rows() const { return rows_; }
    int sourceRow(int viewRow) const;  // -1 for a heading
    int viewRow(int sourceRow) const;  // -1 when filtered out
    const QList<int>& order() const { return order_; }
    QString displayText(int sourceRow, int column) const;

    // ---- filters and order
    void setFindText(const QString& text);
    // The search index of the rows is there, or ready to be taken without
    // waiting (setFindText would not wait for its build).
    bool indexReady() const;
    const QString& findText() const { return find_; }
    void setColumnFilter(int column, ColumnFilter f);
    void setSort(int column, Qt::SortOrder order); // column -1: the rows' own order
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    // Distinct displayed values of a column over all rows, in the column's order.
    DistinctValues distinctValues(int column) const;

    // ---- footer
    void recomputeFooters(const DataGrid& grid);
    double sum(int column) const; // over the rows that pass

    // ---- QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Takes the text typed in the editable cell (or a tick); refuses what is
    // not a value of the column's kind.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    // The typed text parsed for the column's kind; false when it is not one.
    bool parseInput(int column, const QString& text, QVariant* out) const;
    QString editText(int sourceRow, int column) const;

signals:
    void edited(int sourceRow, int column, const QVariant& value);

private:
    void rebuildBase();
    void rebuildMask();
    // The rows shown again; `sameRows`: only the find text changed.
    void refilter(bool narrowing, bool sameRows = false);
    void regroup();
    void ensureIndex();
    // The index of new rows is built off the user-interface thread as soon as
    // they arrive (a large list shows at once, and the first key typed seldom
    // waits); anything that changes the rows or the searched columns first
    // abandons that build.
    void startIndex();
    void abandonIndex();

    std::vector<GridColumnState> cols_;
    std::vector<GridBandState> bands_;
    RowSet rows_;
    int editable_ = -1;
    QColor editColor_;

    std::vector<int> base_;     // all source rows, sorted
    std::vector<uint8_t> mask_; // per source row: passes the column filters (empty: all do)
    QList<int> order_;          // rows shown
    std::vector<int> viewOf_;   // source row -> view row, -1 when hidden

    QString find_;                // as typed
    QString needle_;              // folded
    QString index_;               // folded displayed text of every row, one after the other
    std::vector<int> indexStart_; // row r is index_[indexStart_[r], indexStart_[r + 1])
    bool indexValid_ = false;
    bool narrowable_ = false; // order_ is exactly the rows matching needle_ on the index
    // The rows of the last find texts on these rows (erasing a letter goes
    // back to one): cleared whenever the rows, filters or order change.
    struct Found {
        QString needle;
        QList<int> order;
    };
    std::vector<Found> found_;
    struct BuiltIndex {
        QString text;
        std::vector<int> starts;
    };
    std::future<std::shared_ptr<BuiltIndex>> building_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    // Rows waiting for their index (setRowsWhenIndexed).
    std::shared_ptr<RowSet> incoming_;
    std::future<std::shared_ptr<BuiltIndex>> incomingBuild_;
    std::shared_ptr<std::atomic<bool>> incomingCancel_;
    std::vector<std::pair<int, ValueKind>> incomingSearched_;
    void dropIncoming();

    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;

    int groupColumn_ = -1;
    std::vector<int> view_;     // with groups: source row, or -1 - group for a heading
    QStringList groupCaptions_; // per group
};

} // namespace dalu
