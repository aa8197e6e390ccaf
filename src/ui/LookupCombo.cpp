/*
 * An editable combo box whose list narrows as the user types, and which keeps a key apart from the
 * text shown. Rows go into LookupListModel, LookupFilter narrows them, and a popup of its own
 * shows them through HighlightDelegate; openList() is the way the list gets opened or refiltered.
 * The choice is held in key_ and row_, where row_ counts rows of the unfiltered model, so an index
 * from the view must be mapped first. Typed text is only a proposal until commit() matches it or
 * pick() takes a listed row; both settle it through choose().
 */
#include "ui/LookupCombo.h"

#include "ui/Formats.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QValidator>

namespace dalu {

namespace {
// Everything selected, the cursor at the start.
void selectFromStart(QLineEdit* edit) {
    // The negative length selects backwards: for "abc", setSelection(3, -3) starts after the "c"
    // and leaves the cursor before the "a".
    const int n = int(edit->text().size());
    edit->setSelection(n, -n);
}
} // namespace

namespace {
constexpr int kVisibleRows = 20;
constexpr int KeyRole = Qt::UserRole;

// Refuses nothing: the validator serves only to rewrite the input in place, and the line edit
// takes over the changed string.
class UpperCase : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// Draws the text with every occurrence of the filter in bold on a yellow ground.
class HighlightDelegate : public QStyledItemDelegate {
public:
    // Takes functions rather than values so that each paint reads the combo's filter and case
    // setting of that moment.
    HighlightDelegate(std::function<QString()> filter, std::function<Qt::CaseSensitivity()> cs,
                      QObject* parent)
        : QStyledItemDelegate(parent), filter_(std::move(filter)), cs_(std::move(cs)) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // With its text emptied, the style draws only the ground and the selection; the text is
        // drawn in pieces below.
        opt.text.clear();
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);

        const QRect r =
            style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w).adjusted(3, 0, -3, 0);
        const bool selected = opt.state & QStyle::State_Selected;
        const QColor ink = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        QFont bold = opt.font;
        bold.setBold(true);

        p->save();
        p->setClipRect(r);
        const QString f = filter_();
        const Qt::CaseSensitivity cs = cs_();
        int x = r.left();
        // Draws one piece at x and moves x on by its width, measured in the font used, since bold
        // text is wider.
        auto draw = [&](const QString& part, bool match) {
            if (part.isEmpty()) return;
            const QFont& font = match ? bold : opt.font;
            const int width = QFontMetrics(font).horizontalAdvance(part);
            const QRect box(x, r.top(), width, r.height());
            if (match) p->fillRect(box.adjusted(0, 2, 0, -2), QColor(255, 222, 89));
            p->setFont(font);
            // Black on a match even in a selected row, whose usual ink is meant for the highlight
            // colour and not for yellow.
            p->setPen(match ? QColor(Qt::black) : ink);
            p->drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, part);
            x += width;
        };
        qsizetype from = 0;
        // An empty needle would be found at every position without moving `from` on, and the loop
        // would never end.
        if (!f.isEmpty()) {
            // Case and accents aside (unless the combo is case sensitive): the
            // folded text keeps the positions of the text.
            const bool fold = cs == Qt::CaseInsensitive;
            const QString hay = fold ? Formats::searchFolded(text) : text;
            const QString needle = fold ? Formats::searchFolded(f) : f;
            // For "Béton armé" and the filter "e", the folded text matches at 1 and 9, so the
            // pieces are "B", "é", "ton arm", "é". Cutting the original by f.size() works because
            // folding keeps lengths.
            for (qsizetype at; (at = hay.indexOf(needle, from)) >= 0; from = at + f.size()) {
                draw(text.mid(from, at - from), false);
                draw(text.mid(at, f.size()), true);
            }
        }
        draw(text.mid(from), false);
        p->restore();
    }

private:
    std::function<QString()> filter_;
    std::function<Qt::CaseSensitivity()> cs_;
};
} // namespace

// The offered rows: the display text and the key of each row.
class LookupListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // Keys, texts and folded texts get one entry per row in the same order, so one row number
    // serves all three lists and rows_. A column that isn't found gives null keys or empty texts
    // instead of dropping rows.
    void reset(const RowSet& rows, const QString& keyColumn, const QString& textColumn) {
        beginResetModel();
        rows_ = rows;
        texts_.clear();
        folded_.clear();
        keys_.clear();
        const int k = rows.column(keyColumn), t = rows.column(textColumn);
        for (int r = 0; r < rows.rowCount(); ++r) {
            keys_ << (k < 0 ? QVariant() : rows.value(r, k));
            const QVariant v = t < 0 ? QVariant() : rows.value(r, t);
            texts_ << (v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray())
                                                           : v.toString());
            // Folded once here, so that filtering at each keystroke only has to search.
            folded_ << Formats::searchFolded(texts_.last());
        }
        endResetModel();
    }
    // For plain texts each text is its own key, and rows() is left empty.
    void reset(const QStringList& texts) {
        beginResetModel();
        rows_ = RowSet();
        texts_ = texts;
        keys_.clear();
        folded_.clear();
        for (const QString& t : texts) {
            keys_ << t;
            folded_ << Formats::searchFolded(t);
        }
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(texts_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        if (role == Qt::DisplayRole) return texts_[index.row()];
        if (role == KeyRole) return keys_[index.row()];
        return {};
    }
    // A row of -1, meaning nothing chosen, gives an empty text; here and in key() other rows must
    // be in range.
    QString text(int row) const { return row < 0 ? QString() : texts_[row]; }
    const QString& folded(int row) const { return folded_[row]; }
    QVariant key(int row) const { return row < 0 ? QVariant() : keys_[row]; }
    // Returns the first row with that key, or -1. Comparing as text too lets the number 12 find a
    // key stored as "12"; null keys are kept out of that comparison, as their text is empty and
    // would match an empty string.
    int findKey(const QVariant& k) const {
        if (k.isNull()) return -1;
        for (int r = 0; r < keys_.size(); ++r) {
            const QVariant& v = keys_[r];
            if (v == k || (!v.isNull() && v.toString() == k.toString())) return r;
        }
        return -1;
    }
    const RowSet& rows() const { return rows_; }

private:
    RowSet rows_;
    QStringList texts_;
    QStringList folded_; // case and accents aside, for the filter
    QVariantList keys_;
};

// The rows whose text contains the filter: case and accents aside, or
// exactly when the combo is case sensitive.
class LookupFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // Both forms are kept: the text as typed for case-sensitive filtering, the folded one
    // otherwise.
    void setNeedle(const QString& text, Qt::CaseSensitivity cs) {
        text_ = text;
        cs_ = cs;
        needle_ = Formats::searchFolded(text);
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex&) const override {
        if (text_.isEmpty()) return true;
        // `row` is a row of the source model, so the lists can be read directly. The cast relies
        // on the source being a LookupListModel, which the combo's constructor sets.
        const auto* m = static_cast<const LookupListModel*>(sourceModel());
        return cs_ == Qt::CaseSensitive ? m->text(row).contains(text_)
                                        : m->folded(row).contains(needle_);
    }

private:
    QString text_, needle_;
    Qt::CaseSensitivity cs_ = Qt::CaseInsensitive;
};

LookupCombo::LookupCombo(QWidget* parent)
    : QComboBox(parent), model_(new LookupListModel(this)),
      proxy_(new LookupFilter(this)) {
    // Must come first: it creates the line edit used below, together with a default completer that
    // is removed here so it can't complete the text by itself.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(kVisibleRows);
    proxy_->setSourceModel(model_);

    popup_ = new QFrame(this, Qt::Popup);
    popup_->setAttribute(Qt::WA_NoMouseReplay); // a click on the arrow only closes the list
    popup_->setFrameShape(QFrame::Box);
    auto* box = new QVBoxLayout(popup_);
    box->setContentsMargins(1, 1, 1, 1);
    view_ = new QListView(popup_);
    view_->setModel(proxy_);
    view_->setUniformItemSizes(true);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setMinimumHeight(1); // a short list is as high as its rows, not as a scroll bar
    view_->setItemDelegate(
        new HighlightDelegate([this] { return filterText(); }, [this] { return cs_; }, view_));
    box->addWidget(view_);
    view_->installEventFilter(this);
    popup_->installEventFilter(this);
    connect(view_, &QListView::clicked, this, &LookupCombo::pick);
    // textEdited is sent for the user's edits only, so the setText() in showKeyText() doesn't open
    // the list.
    connect(lineEdit(), &QLineEdit::textEdited, this, &LookupCombo::onTextEdited);
}

LookupCombo::~LookupCombo() {
    // The list is destroyed after this object: its last events must not come here.
    popup_->removeEventFilter(this);
    view_->removeEventFilter(this);
}

void LookupCombo::setRows(const RowSet& rows, const QString& keyColumn, const QString& textColumn) {
    // Both are read before the reset, because isTyping() compares the text with the row chosen
    // among the old rows.
    const bool typing = isTyping(), open = isListVisible();
    if (!typing) hidePopup();
    model_->reset(rows, keyColumn, textColumn);
    afterReset(typing, open);
}

void LookupCombo::setItems(const QStringList& texts) {
    const bool typing = isTyping(), open = isListVisible();
    if (!typing) hidePopup();
    model_->reset(texts);
    afterReset(typing, open);
}

// True whenever the box shows something other than the current choice, that is, text not yet
// settled by commit().
bool LookupCombo::isTyping() const {
    return lineEdit()->text() != keyText();
}

// New rows (another workstation's save, say) while the user types: what is
// typed, its cursor and the open list stay; the typed text is taken against
// the new rows when the box is left, as always.
void LookupCombo::afterReset(bool typing, bool listWasOpen) {
    // The key survives the reset and its row is looked up again, as it may have moved. If it is
    // gone, row_ becomes -1 but key_ stays, and keyChanged isn't sent.
    row_ = model_->findKey(key_);
    if (!typing) {
        showKeyText();
        return;
    }
    // Filters the new rows by the same text, which also closes the list if none match.
    if (listWasOpen) openList(filter_);
}

const RowSet& LookupCombo::rows() const {
    return model_->rows();
}

void LookupCombo::setCaseSensitive(bool on) {
    cs_ = on ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Filters again at once, so an open list follows the new setting.
    proxy_->setNeedle(filter_, cs_);
}

void LookupCombo::setAcceptsNewText(bool on) {
    acceptsNew_ = on;
}

void LookupCombo::setUpperCase(bool on) {
    upper_ = on;
    lineEdit()->setValidator(on ? new UpperCase(lineEdit()) : nullptr);
}

// A key that no row holds is kept with row_ at -1; if setRows() or setItems() brings it later, its
// text appears then.
void LookupCombo::setKey(const QVariant& key) {
    const bool changed = key != key_;
    key_ = key.isNull() ? QVariant() : key;
    row_ = model_->findKey(key_);
    showKeyText();
    // Sent last, so that a slot calling value() or currentRow() already gets the new choice.
    if (changed) emit keyChanged(key_);
}

int LookupCombo::currentRow() const {
    return row_;
}

QVariant LookupCombo::value(const QString& column) const {
    return row_ < 0 ? QVariant() : model_->rows().value(row_, column);
}

// A chosen row gives its text. Without one, the key itself is the text if new texts are accepted;
// otherwise the box is empty.
QString LookupCombo::keyText() const {
    if (row_ >= 0 && row_ < model_->rowCount()) return model_->text(row_);
    if (acceptsNew_ && !key_.isNull()) return key_.toString();
    return {};
}

void LookupCombo::showKeyText() {
    lineEdit()->setText(keyText());
    lineEdit()->setCursorPosition(0); // a long text shows its beginning
}

void LookupCombo::choose(int row, const QVariant& key) {
    refused_.clear();
    // The row counts as well as the key: two rows may share a key, and going from one to the other
    // changes what value() returns.
    const bool changed = key != key_ || row != row_;
    row_ = row;
    key_ = key;
    showKeyText();
    if (changed) emit keyChanged(key_);
}

bool LookupCombo::textMatches(const QString& a, const QString& b) const {
    return cs_ == Qt::CaseSensitive ? a == b : Formats::equalFolded(a, b);
}

// Settles what was typed: an empty text clears the choice, a text equal to a row's chooses that
// row, and any other becomes a new key or is refused. Runs on Enter, when the focus leaves, and
// when the list hides without the focus here, so repeated calls must do no harm.
void LookupCombo::commit() {
    const QString typed = lineEdit()->text().trimmed();
    // Text that is still the chosen row's leaves the choice alone. Without this, of two rows with
    // the same text the search below would switch to the first.
    if (row_ >= 0 && lineEdit()->text() == model_->text(row_)) return;
    if (typed.isEmpty()) {
        // (Nothing chosen before either: a refused text stays what was typed.)
        if (row_ >= 0 || !key_.isNull()) choose(-1, QVariant());
        return;
    }
    // The whole text must match, not a part as in the list, and all rows are searched, filtered
    // out or not. With "Béton" offered, "beton" chooses it unless the combo is case sensitive,
    // while "bet" doesn't.
    for (int r = 0; r < model_->rowCount(); ++r) {
        if (textMatches(model_->text(r), typed)) {
            choose(r, model_->key(r));
            return;
        }
    }
    if (acceptsNew_) {
        // A new text is its own key and belongs to no row, hence -1.
        choose(-1, upper_ ? typed.toUpper() : typed);
    } else {
        // The previous choice stays and its text comes back; the refused text is kept in refused_
        // until the next choose().
        showKeyText();
        refused_ = typed;
    }
}

// Empty while the list is closed, although filter_ still holds the last text.
QString LookupCombo::filterText() const {
    return isListVisible() ? filter_ : QString();
}

QStringList LookupCombo::listedTexts() const {
    QStringList out;
    for (int r = 0; r < proxy_->rowCount(); ++r)
        out << proxy_->index(r, 0).data().toString();
    return out;
}

bool LookupCombo::isListVisible() const {
    return popup_->isVisible();
}

void LookupCombo::onTextEdited(const QString& text) {
    openList(text);
}

void LookupCombo::showPopup() {
    const QString t = lineEdit()->text();
    // An untouched choice opens the full list, so the user can pick another row; filtering by its
    // text would leave little else. Text being typed is used as the filter.
    openList(row_ >= 0 && t == model_->text(row_) ? QString() : t);
}

void LookupCombo::hidePopup() {
    if (popup_) popup_->hide();
}

void LookupCombo::openList(const QString& filter) {
    filter_ = filter;
    proxy_->setNeedle(filter, cs_);
    // No empty list is shown: it closes, and the next edit that matches something opens it again.
    if (proxy_->rowCount() == 0) {
        hidePopup();
        return;
    }
    QModelIndex current = proxy_->index(0, 0);
    // Without a filter the list opens on the chosen row. With one, the first match is current, so
    // Enter takes it straight away.
    if (filter.isEmpty() && row_ >= 0) {
        const QModelIndex chosen = proxy_->mapFromSource(model_->index(row_, 0));
        if (chosen.isValid()) current = chosen;
    }
    view_->setCurrentIndex(current);
    placeList();
    if (!popup_->isVisible()) {
        popup_->show();
        // This reason lets focusOutEvent() tell the opening of the list from the user leaving, so
        // the text isn't committed half typed.
        view_->setFocus(Qt::PopupFocusReason);
        placeList(); // rows measure their true height once shown
    }
    view_->scrollTo(current, QAbstractItemView::PositionAtCenter);
    view_->viewport()->update();
}

void LookupCombo::placeList() {
    const int rows = qMin(proxy_->rowCount(), kVisibleRows);
    const int rowHeight = qMax(view_->sizeHintForRow(0), 1);
    // The frame on both sides, plus the layout's margin of 1 pixel above and below.
    const int frame = 2 * popup_->frameWidth() + 2;
    int width = qMax(this->width(), view_->sizeHintForColumn(0) + 24);
    const QPoint below = mapToGlobal(QPoint(0, height()));
    QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 4096, 4096);
    width = qMin(width, area.width());
    const int height = rows * rowHeight + frame;
    QPoint at = below;
    // Goes above the box only if it doesn't fit below and does fit above. With the box at 900 to
    // 925, a screen area of 0 to 1039 and a list 364 high, 925 + 364 is too low, so the list
    // starts at 536.
    if (at.y() + height > area.bottom() && mapToGlobal(QPoint(0, 0)).y() - height >= area.top())
        at.setY(mapToGlobal(QPoint(0, 0)).y() - height);
    at.setX(qBound(area.left(), at.x(), area.right() - width));
    popup_->setGeometry(QRect(at, QSize(width, height)));
}

void LookupCombo::pick(const QModelIndex& proxyIndex) {
    if (proxyIndex.isValid()) {
        const int row = proxy_->mapToSource(proxyIndex).row();
        // Chosen before the list hides, because hiding can run commit(), which must then find the
        // new choice and not the half-typed text.
        choose(row, model_->key(row));
    }
    hidePopup();
    selectFromStart(lineEdit());
}

// Keys typed while the list is open reach the list (it holds the keyboard):
// moving keys stay there, the others go on to the text.
bool LookupCombo::eventFilter(QObject* watched, QEvent* event) {
    // The list closed while the focus had already gone elsewhere: what was
    // typed is taken (or refused) now.
    if (watched == popup_ && event->type() == QEvent::Hide && !hasFocus()) commit();
    // Below this point only keys pressed in the list are handled. Returning false leaves the key
    // to the list, true ends its handling here.
    if (watched != view_ || event->type() != QEvent::KeyPress)
        return QComboBox::eventFilter(watched, event);
    auto* e = static_cast<QKeyEvent*>(event);
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Alt with an arrow closes the list; a plain arrow moves in it.
        if (e->modifiers() & Qt::AltModifier) {
            hidePopup();
            return true;
        }
        return false;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return false;
    case Qt::Key_F4:
        hidePopup();
        return true;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        pick(view_->currentIndex());
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        pick(view_->currentIndex());
        QKeyEvent copy(e->type(), e->key(), e->modifiers());
        // After the row is taken, the key goes on to the combo, so that Tab also moves the focus
        // as it does with the list closed.
        QCoreApplication::sendEvent(this, &copy);
        return true;
    }
    case Qt::Key_Escape:
        // Closes the list only: the editor and what was typed in its other
        // boxes stay; a second Escape closes the editor as "Annuler".
        hidePopup();
        // Drops what was typed in this box and shows the current choice again.
        showKeyText();
        selectFromStart(lineEdit());
        return true;
    default:
        // The line edit handles the key although the list keeps the focus. An edit comes back
        // through onTextEdited(), which filters the open list again.
        QCoreApplication::sendEvent(lineEdit(), e);
        return true;
    }
}

void LookupCombo::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Enter:
    case Qt::Key_Return:
        // Settled before the key goes up to the window, so whatever the window does next finds the
        // final key.
        commit();
        e->ignore(); // the window moves the focus on
        return;
    case Qt::Key_Escape:
        e->ignore(); // the dialog closes as "Annuler"
        return;
    case Qt::Key_Down:
    case Qt::Key_Up:
        // A plain arrow opens the list instead of stepping through values as QComboBox does; with
        // Alt the key goes to the base class.
        if (!(e->modifiers() & Qt::AltModifier) && !isListVisible()) {
            showPopup();
            return;
        }
        break;
    default:
        break;
    }
    QComboBox::keyPressEvent(e);
}

void LookupCombo::focusInEvent(QFocusEvent* e) {
    QComboBox::focusInEvent(e);
    // Entered with its text selected: the selection runs back to the start,
    // so a long text shows its beginning (a contract's number) and typing
    // still replaces it.
    if (lineEdit()->hasSelectedText() && lineEdit()->selectedText() == lineEdit()->text())
        selectFromStart(lineEdit());
}

void LookupCombo::focusOutEvent(QFocusEvent* e) {
    QComboBox::focusOutEvent(e);
    // Leaving the box settles the text, except when the focus only went to a popup such as the
    // list itself.
    if (e->reason() != Qt::PopupFocusReason) commit();
}

} // namespace dalu
