/*
 * Lets the user pick values of a column by ticks or by a search text, and turns the choice into a
 * ColumnFilter passed to onApply. The list model keeps one tick per value and a separate list of
 * the values now shown, so narrowing by text never changes a tick. Typing narrows the list, and
 * each change of text or ticks brings the select-all box back in line. Accepting reads both the
 * text and the shown ticks, applies the filter, then closes the popup, which deletes itself.
 */
#include "ui/DataGridFilterPopup.h"

#include "ui/Formats.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace dalu {

namespace {
// Stands in for an empty text on screen only; the filter receives the empty text itself.
const QString kEmpty = QStringLiteral("(Vides)");
}

// The values with their ticks; holds hundreds of thousands of values without
// a widget per value. A number's text is made when its row is painted; the
// rest are made between events once the list shows, and all at once when
// every text is needed (the search box, ticks from the column's filter).
class FilterValueList : public QAbstractListModel {
public:
    // Every value starts ticked, and narrow with no text lists them all without making a text.
    FilterValueList(DistinctValues values, QObject* parent)
        : QAbstractListModel(parent), values_(std::move(values)),
          ticked_(size_t(values_.size()), 1) {
        narrow({});
        // A timer of interval 0 fires when the event loop has nothing else waiting, so the texts
        // are made in slices of about 8 ms and the popup stays responsive.
        fill_.setInterval(0);
        connect(&fill_, &QTimer::timeout, this, [this] { makeTexts(8); });
        if (made_ < values_.size()) fill_.start();
    }

    // Any search text needs all the texts, so the rest are made at once here. Only shown_ is
    // rebuilt; ticks belong to values, not to list rows, and survive.
    void narrow(const QString& text) {
        if (!text.isEmpty()) makeTexts(-1);
        beginResetModel();
        shown_.clear();
        const QString needle = Formats::searchFolded(text);
        for (int i = 0; i < values_.size(); ++i)
            if (text.isEmpty() || Formats::searchFolded(values_.text(i)).contains(needle))
                shown_.append(i);
        endResetModel();
    }

    // Sends no dataChanged, so the caller has to refresh the select-all box itself.
    void tickOnly(const std::function<bool(const QString&)>& keep) {
        makeTexts(-1);
        for (int i = 0; i < values_.size(); ++i)
            ticked_[size_t(i)] = keep(values_.text(i));
    }
    void tickShown(bool on) {
        for (int i : std::as_const(shown_))
            ticked_[size_t(i)] = on;
        // An empty list has no first and last row to report.
        if (!shown_.isEmpty()) emit dataChanged(index(0), index(int(shown_.size()) - 1));
    }
    int shownTicked() const {
        int n = 0;
        // Ticks are 0 or 1, so their sum is their count.
        for (int i : shown_)
            n += ticked_[size_t(i)];
        return n;
    }
    int shownCount() const { return int(shown_.size()); }
    // A value that is ticked but hidden by the search text is left out.
    QSet<QString> tickedShown() const {
        QSet<QString> out;
        for (int i : shown_)
            if (ticked_[size_t(i)]) out.insert(values_.text(i));
        return out;
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(shown_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // A list row is a position in shown_, which gives the number of the value.
        const int i = shown_[index.row()];
        if (role == Qt::DisplayRole) {
            const QString& t = values_.text(i);
            return t.isEmpty() ? kEmpty : t;
        }
        if (role == Qt::CheckStateRole) return ticked_[size_t(i)] ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::CheckStateRole) return false;
        ticked_[size_t(shown_[index.row()])] = value.toInt() == Qt::Checked;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex&) const override {
        return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    }

private:
    // Makes the texts not made yet, for about `ms` (every one when negative).
    void makeTexts(int ms) {
        QElapsedTimer t;
        t.start();
        // Goes on where the last slice stopped. A text already made for painting is simply met
        // again.
        for (; made_ < values_.size(); ++made_) {
            values_.text(made_);
            // The clock is read once in 1024 values. Returning skips the loop's own increment,
            // hence the one inside: a stop at 1023 resumes at 1024.
            if (ms >= 0 && (made_ & 1023) == 1023 && t.elapsed() >= ms) {
                ++made_;
                return;
            }
        }
        // Reached only once every text is made, so the timer has no more work.
        fill_.stop();
    }

    DistinctValues values_;
    std::vector<char> ticked_;
    // Numbers of the listed values, in ascending order, so the list keeps the order of values_.
    QList<int> shown_;
    QTimer fill_;
    int made_ = 0; // texts made up to there
};

DataGridFilterPopup::DataGridFilterPopup(DistinctValues values, const ColumnFilter& current,
                                         QWidget* parent)
    : QFrame(parent, Qt::Popup) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    // Read before the values are moved into the list.
    const int count = values.size();
    list_ = new FilterValueList(std::move(values), this);

    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("filterText"));
    text_->setPlaceholderText(QStringLiteral("Contient..."));
    text_->setClearButtonEnabled(true);
    all_ = new QCheckBox(QStringLiteral("(Tout sélectionner)"), this);
    all_->setObjectName(QStringLiteral("filterAll"));
    view_ = new QListView(this);
    view_->setObjectName(QStringLiteral("filterList"));
    view_->setModel(list_);
    // Spares the view from measuring every row, which would need every text.
    view_->setUniformItemSizes(true);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("filterOk"));
    auto* cancel = new QPushButton(QStringLiteral("Annuler"), this);
    cancel->setObjectName(QStringLiteral("filterCancel"));
    auto* clear = new QPushButton(QStringLiteral("Effacer"), this);
    clear->setObjectName(QStringLiteral("filterClear"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clear);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(6, 6, 6, 6);
    lay->addWidget(text_);
    lay->addWidget(all_);
    lay->addWidget(view_, 1);
    lay->addLayout(buttons);
    // As tall as a dozen values; the list scrolls beyond.
    const int rows = std::clamp(count, 3, 12);
    // Two values still get the height of three rows, and 500 get that of twelve.
    view_->setFixedHeight(rows * view_->fontMetrics().height() + 12);
    setMinimumWidth(260);
    adjustSize();

    // Start from the column's filter.
    switch (current.mode) {
    case ColumnFilter::Mode::None:
        break;
    case ColumnFilter::Mode::Values:
        // A value of the filter that the column no longer has is not listed, so applying again
        // drops it.
        list_->tickOnly([&](const QString& v) { return current.values.contains(v); });
        break;
    case ColumnFilter::Mode::Contains:
        // textChanged is not connected yet, so the list is narrowed by hand below.
        text_->setText(current.text);
        narrow(current.text);
        break;
    }
    syncAllBox();

    connect(text_, &QLineEdit::textChanged, this, &DataGridFilterPopup::narrow);
    connect(text_, &QLineEdit::returnPressed, this, &DataGridFilterPopup::accept);
    // clicked comes only from the user, so the state set by syncAllBox does not come back here as
    // a change of ticks.
    connect(all_, &QCheckBox::clicked, this, [this](bool on) {
        list_->tickShown(on);
        // With an empty list tickShown sends no signal, and this call clears the box again.
        syncAllBox();
    });
    connect(list_, &QAbstractItemModel::dataChanged, this, &DataGridFilterPopup::syncAllBox);
    connect(ok, &QPushButton::clicked, this, &DataGridFilterPopup::accept);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(clear, &QPushButton::clicked, this, [this] {
        if (onApply) onApply(ColumnFilter{});
        close();
    });
    text_->setFocus();
}

DataGridFilterPopup::~DataGridFilterPopup() = default;

void DataGridFilterPopup::narrow(const QString& text) {
    // Trimmed as in result, so that the list shown and the filter made rest on the same text.
    list_->narrow(text.trimmed());
    syncAllBox();
}

void DataGridFilterPopup::syncAllBox() {
    const int ticked = list_->shownTicked();
    // Zero is tested first, so an empty list shows an unticked box although its two counts are
    // equal.
    all_->setCheckState(ticked == 0                     ? Qt::Unchecked
                        : ticked == list_->shownCount() ? Qt::Checked
                                                        : Qt::PartiallyChecked);
}

// With "du" typed and five values listed, five ticks give "contains du", while four ticks give
// just those four values. No text and all ticked means no filter. An empty list counts as all
// ticked, so a text that matches nothing still becomes a "contains" filter.
ColumnFilter DataGridFilterPopup::result() const {
    ColumnFilter f;
    const QString text = text_->text().trimmed();
    const bool allShown = list_->shownTicked() == list_->shownCount();
    if (!text.isEmpty() && allShown) {
        f.mode = ColumnFilter::Mode::Contains;
        f.text = text;
    } else if (text.isEmpty() && allShown) {
        f.mode = ColumnFilter::Mode::None;
    } else {
        f.mode = ColumnFilter::Mode::Values;
        f.values = list_->tickedShown();
    }
    return f;
}

void DataGridFilterPopup::accept() {
    // Applied before close, because the popup is deleted on closing.
    if (onApply) onApply(result());
    close();
}

} // namespace dalu
