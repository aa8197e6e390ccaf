#include "ui/SuggestionCombo.h"

#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "ui/Formats.h"
#include "ui/UpperLineEdit.h"

#include <QCompleter>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace dalu {

namespace {
constexpr int kFoldedRole = Qt::UserRole + 7;

// Matches the typed text against each suggestion case and accents aside
// ("beton" offers "BÉTON ARMÉ"); a pick writes the suggestion as it is.
class FoldedCompleter : public QCompleter {
public:
    using QCompleter::QCompleter;
    QStringList splitPath(const QString& path) const override { return {Formats::searchFolded(path)}; }
    QString pathFromIndex(const QModelIndex& index) const override {
        return index.data(Qt::DisplayRole).toString();
    }
};
} // namespace

SuggestionCombo::SuggestionCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(20);
    OneLineText::install(lineEdit());
    // Suggests without completing: what is typed is never replaced unasked.
    auto* c = new FoldedCompleter(model(), this);
    c->setCompletionRole(kFoldedRole);
    c->setCompletionMode(QCompleter::PopupCompletion);
    c->setFilterMode(Qt::MatchContains);
    c->setCaseSensitivity(Qt::CaseInsensitive);
    c->setMaxVisibleItems(20);
    setCompleter(c);
}

void SuggestionCombo::setSource(std::function<QStringList()> read) {
    read_ = std::move(read);
    refresh();
}

void SuggestionCombo::refresh() {
    if (!read_) return;
    try {
        setSuggestions(read_());
    } catch (const DbError& e) {
        reportError(e.text());
    }
}

void SuggestionCombo::setSuggestions(const QStringList& values) {
    const QString typed = currentText();
    const int cursor = lineEdit()->cursorPosition();
    {
        const QSignalBlocker block(this);
        clear();
        addItems(values);
        for (int i = 0; i < count(); ++i)
            setItemData(i, Formats::searchFolded(itemText(i)), kFoldedRole);
        setCurrentIndex(-1);
    }
    setEditText(typed);
    lineEdit()->setCursorPosition(cursor);
}

QStringList SuggestionCombo::suggestions() const {
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}

void SuggestionCombo::focusInEvent(QFocusEvent* e) {
    // Back from its own list or popup: nothing new to read.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
        refresh();
    QComboBox::focusInEvent(e);
}

} // namespace dalu
