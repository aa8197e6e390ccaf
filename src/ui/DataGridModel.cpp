/*
 * Serves the rows that pass the filters to the view as a Qt table model, works out the footers and
 * takes typed values back into the rows. Two numberings meet here: source rows index rows_, while
 * view rows index order_, or view_ when a group column puts headings between the rows; sourceRow()
 * and viewRow() translate. New columns and new rows go through the same steps inside a model
 * reset: source columns looked up, index build started, then sort order, filter mask and rows
 * shown. An edit passes through parseInput() and setData(), which changes rows_ and emits edited()
 * for the screen to save.
 */
#include "ui/DataGridModel.h"
#include "ui/DataGridKeys.h"

#include <QBrush>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <cmath>

namespace dalu {

using namespace gridkeys;

DataGridModel::DataGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// Both index builds are given up before the members go, since a build still running reads rows.
DataGridModel::~DataGridModel() {
    dropIncoming();
    abandonIndex();
}

// ---------------------------------------------------------------- columns

void DataGridModel::setColumns(std::vector<GridColumnState> cols,
                               std::vector<GridBandState> bands) {
    abandonIndex();
    beginResetModel();
    cols_ = std::move(cols);
    bands_ = std::move(bands);
    // The sources are found by field name before rebuildBase(), which reads the sort column's
    // values through them.
    for (auto& c : cols_)
        c.source = rows_.column(c.decl.field);
    // These columns are remembered by index, and one past the new end would subscript cols_ out of
    // range in rebuildBase() or regroup(); -1 means none.
    if (editable_ >= int(cols_.size())) editable_ = -1;
    if (sortColumn_ >= int(cols_.size())) sortColumn_ = -1;
    if (groupColumn_ >= int(cols_.size())) groupColumn_ = -1;
    startIndex();
    rebuildBase();
    rebuildMask();
    refilter(false);
    endResetModel();
}

bool DataGridModel::columnsShownChanged() {
    startIndex();
    // Without a find text, the new index build is enough and the view is spared a reset.
    if (needle_.isEmpty()) return false;
    beginResetModel();
    refilter(false);
    endResetModel();
    return true;
}

// ---------------------------------------------------------------- rows

void DataGridModel::setRows(RowSet rows) {
    dropIncoming(); // newer than rows still waiting for their index
    abandonIndex(); // it reads the rows being replaced
    beginResetModel();
    rows_ = std::move(rows);
    // The new rows may hold their fields in other positions, or lack some, so the old source
    // numbers can't be kept.
    for (auto& c : cols_)
        c.source = rows_.column(c.decl.field);
    startIndex();
    rebuildBase();
    rebuildMask();
    refilter(false);
    endResetModel();
}

int DataGridModel::sourceRow(int viewRow) const {
    // With groups, view_ holds a source row or a negative number for a heading. Clamping turns all
    // headings into -1: the third one, stored as -3, gives -1, the same answer as a row out of
    // range.
    if (groupColumn_ >= 0)
        return viewRow >= 0 && viewRow < int(view_.size()) ? std::max(view_[size_t(viewRow)], -1)
                                                           : -1;
    return viewRow >= 0 && viewRow < order_.size() ? order_[viewRow] : -1;
}

bool DataGridModel::isGroupRow(int viewRow) const {
    return groupColumn_ >= 0 && viewRow >= 0 && viewRow < int(view_.size()) &&
           view_[size_t(viewRow)] < 0;
}

QString DataGridModel::groupCaption(int viewRow) const {
    // regroup() stores group g as -1 - g, so the same subtraction gives the caption's index back:
    // -3 is group 2.
    return isGroupRow(viewRow) ? groupCaptions_.value(-1 - view_[size_t(viewRow)]) : QString();
}

QList<int> DataGridModel::groupRows() const {
    QList<int> out;
    for (int i = 0; i < int(view_.size()); ++i)
        if (view_[size_t(i)] < 0) out << i;
    return out;
}

int DataGridModel::viewRow(int sourceRow) const {
    return sourceRow >= 0 && sourceRow < int(viewOf_.size()) ? viewOf_[size_t(sourceRow)] : -1;
}

// Text columns sort by this text and regroup() starts a new heading where it changes, so two
// values that display alike share a group, and a change of format can change the groups.
QString DataGridModel::displayText(int sourceRow, int column) const {
    // No row (-1: nothing current) or no such column: nothing to show.
    if (sourceRow < 0 || sourceRow >= rows_.rowCount() || column < 0 ||
        size_t(column) >= cols_.size())
        return QString();
    const GridColumnState& c = cols_[size_t(column)];
    if (c.source < 0) return QString();
    return Formats::display(rows_.value(sourceRow, c.source), c.decl.kind);
}

QString DataGridModel::editText(int sourceRow, int column) const {
    // No row (-1: nothing current) or no such column: nothing to show.
    if (sourceRow < 0 || sourceRow >= rows_.rowCount() || column < 0 ||
        size_t(column) >= cols_.size())
        return QString();
    const GridColumnState& c = cols_[size_t(column)];
    if (c.source < 0) return QString();
    const QVariant& v = rows_.value(sourceRow, c.source);
    switch (c.decl.kind) {
    // The editor gets the plain number, which parseInput() reads back as it stands.
    case ValueKind::Money:
    case ValueKind::Percent:
        return Formats::display(v, ValueKind::Double); // no grouping, no sign
    default:
        return Formats::display(v, c.decl.kind);
    }
}

// ---------------------------------------------------------------- footer

double DataGridModel::sum(int column) const {
    const int src = cols_[size_t(column)].source;
    if (src < 0) return 0;
    double s = 0;
    // Goes through order_ rather than view_, so headings don't come into the total. Nulls are
    // skipped, and a column the rows lack sums to 0.
    for (int r : order_) {
        const QVariant& v = rows_.value(r, src);
        if (!v.isNull()) s += v.toDouble();
    }
    return s;
}

void DataGridModel::recomputeFooters(const DataGrid& grid) {
    for (size_t ci = 0; ci < cols_.size(); ++ci) {
        GridColumnState& c = cols_[ci];
        // A footer function takes precedence over the declared footer. A string it returns is
        // shown as it is; another type is formatted like the column's cells.
        if (c.footerFn) {
            c.footerValue = c.footerFn(grid);
            c.footerText = c.footerValue.typeId() == QMetaType::QString
                               ? c.footerValue.toString()
                               : Formats::display(c.footerValue, c.decl.kind);
            continue;
        }
        switch (c.decl.footer) {
        case Footer::None:
            c.footerValue = QVariant();
            c.footerText.clear();
            break;
        case Footer::Count:
            c.footerValue = int(order_.size());
            c.footerText = QString::number(order_.size());
            break;
        case Footer::Sum: {
            const double s = sum(int(ci));
            c.footerValue = s;
            // A sum over a column that isn't numeric is shown as a plain Double. For an Integer
            // column the text is rounded, 2.5 showing as 3, while footerValue keeps the unrounded
            // sum.
            const ValueKind k = Formats::isNumeric(c.decl.kind) ? c.decl.kind : ValueKind::Double;
            c.footerText = Formats::display(
                k == ValueKind::Integer ? QVariant(qlonglong(std::llround(s))) : QVariant(s), k);
            break;
        }
        }
    }
}

// ---------------------------------------------------------------- model

int DataGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return groupColumn_ >= 0 ? int(view_.size()) : int(order_.size());
}

int DataGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(cols_.size());
}

QVariant DataGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // Headings are answered first: they have no source row, and the code below would look up row
    // -1.
    if (isGroupRow(index.row())) {
        if (role == Qt::DisplayRole && index.column() == 0) return groupCaption(index.row());
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
        if (role == Qt::BackgroundRole) return QBrush(QColor(221, 221, 221));
        if (role == Qt::ForegroundRole) return QBrush(QColor(Qt::black)); // not greyed out
        return {};
    }
    const int row = sourceRow(index.row());
    const GridColumnState& c = cols_[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return displayText(row, index.column());
    case Qt::EditRole:
        return editText(row, index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(c.decl.align | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (index.column() == editable_ && editColor_.isValid()) return QBrush(editColor_);
        return {};
    case Qt::CheckStateRole:
        if (c.decl.kind != ValueKind::Check || c.source < 0) return {};
        return isTicked(rows_.value(row, c.source)) ? Qt::Checked : Qt::Unchecked;
    case Qt::ToolTipRole: // a memo shows all its lines on hover
        if (c.decl.kind != ValueKind::Memo || c.source < 0) return {};
        return Formats::display(rows_.value(row, c.source), ValueKind::Text);
    case Qt::UserRole:
        return c.source < 0 ? QVariant() : rows_.value(row, c.source);
    default:
        return {};
    }
}

QVariant DataGridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || section < 0 || section >= int(cols_.size())) return {};
    if (role == Qt::DisplayRole) {
        const GridColumn& c = cols_[size_t(section)].decl;
        return c.caption.isEmpty() ? c.field : c.caption;
    }
    return {};
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex& index) const {
    if (isGroupRow(index.row())) return Qt::NoItemFlags; // never current, never selected
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A tick column gets no text editor, even when it is the editable one.
    if (index.column() == editable_ && cols_[size_t(editable_)].source >= 0 &&
        cols_[size_t(editable_)].decl.kind != ValueKind::Check)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataGridModel::parseInput(int column, const QString& text, QVariant* out) const {
    const ValueKind kind = cols_[size_t(column)].decl.kind;
    const QString t = text.trimmed();
    // An emptied cell becomes null for these kinds; for text and memo an empty entry is a value in
    // itself.
    if (t.isEmpty() && kind != ValueKind::Text && kind != ValueKind::Memo) {
        *out = QVariant();
        return true;
    }
    switch (kind) {
    case ValueKind::Integer: {
        const auto n = Formats::parseNumber(t);
        // Refuses fractions such as 3.5, and anything beyond plus or minus 2147483647 so that the
        // conversion to int can't overflow.
        if (!n || *n != std::floor(*n) || std::fabs(*n) > 2147483647.0) return false;
        *out = int(*n);
        return true;
    }
    case ValueKind::Money:
    case ValueKind::Double:
    case ValueKind::Percent: {
        // A closing percent sign is dropped without dividing: "20%" gives 20, as "20" does.
        const auto n = Formats::parseNumber(t.endsWith(QLatin1Char('%')) ? t.chopped(1) : t);
        if (!n) return false;
        *out = *n;
        return true;
    }
    case ValueKind::Check: {
        const auto n = Formats::parseNumber(t);
        if (!n) return false;
        *out = *n != 0 ? 1 : 0;
        return true;
    }
    case ValueKind::Date: {
        QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
        if (!d.isValid()) d = QDate::fromString(t, QStringLiteral("d/M/yyyy"));
        if (!d.isValid()) return false;
        *out = d;
        return true;
    }
    case ValueKind::DateTime: {
        const QDateTime dt = QDateTime::fromString(t, QStringLiteral("dd/MM/yyyy HH:mm"));
        if (!dt.isValid()) return false;
        *out = dt;
        return true;
    }
    // Text is kept as typed, outer spaces included; the trimmed copy serves the other kinds.
    default:
        *out = text;
        return true;
    }
}

bool DataGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // While editable_ is -1 no valid index matches, so every edit is refused.
    if (!index.isValid() || index.column() != editable_ || role != Qt::EditRole) return false;
    const GridColumnState& c = cols_[size_t(editable_)];
    if (c.source < 0) return false;
    QVariant parsed;
    if (!parseInput(editable_, value.toString(), &parsed)) return false;
    const int row = sourceRow(index.row());
    if (row < 0) return false;
    const QVariant& old = rows_.value(row, c.source);
    // Null equals only null. Numbers and ticks compare as doubles, so a stored integer 5 and a
    // typed 5.0 are the same; such an entry is accepted without a signal, and the screen has
    // nothing to save.
    const bool same = old.isNull() || parsed.isNull()
                          ? old.isNull() == parsed.isNull()
                          : (Formats::isNumeric(c.decl.kind) || c.decl.kind == ValueKind::Check
                                 ? old.toDouble() == parsed.toDouble()
                                 : old == parsed);
    if (same) return true;
    // Shown at once; the screen saves it and its next refresh brings the
    // stored value.
    abandonIndex(); // it reads the rows
    rows_.setValue(row, c.source, parsed);
    // The index text and the row lists kept in found_ were made with the old value. The rows are
    // neither sorted nor filtered again here, so the edited row keeps its place under the user's
    // cursor even if it no longer matches.
    indexValid_ = false;
    narrowable_ = false;
    found_.clear();
    emit dataChanged(index, index);
    emit edited(row, editable_, parsed);
    return true;
}

} // namespace dalu
