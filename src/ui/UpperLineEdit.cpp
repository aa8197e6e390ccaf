/*
 * Keeps a line edit on one line and within its maximum length through two helpers that belong to
 * the box. A validator rewrites the content at each edit, dropping control characters and
 * upper-casing on request; an event filter takes over pastes, middle clicks, drops and the context
 * menu before Qt handles them. Accepted text goes in through QLineEdit's insert(), so it passes
 * the validator too. install() sets up both, once for each box.
 */
#include "ui/UpperLineEdit.h"

#include "ui/Messages.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QValidator>

namespace dalu {

namespace {
const QLatin1String kCheckName("OneLineText");

// Tab, NUL and line breaks are in the control category; U+2028 and U+2029 have separator
// categories of their own, so they are tested one by one.
bool isControl(QChar c) {
    return c.category() == QChar::Other_Control || c.unicode() == 0x2028 || c.unicode() == 0x2029;
}

// A validator may rewrite what is being typed; the cursor stays in place.
class OneLineValidator : public QValidator {
public:
    OneLineValidator(bool upperCase, QObject* parent) : QValidator(parent), upper_(upperCase) {}

    State validate(QString& input, int& pos) const override {
        QString kept;
        kept.reserve(input.size());
        for (qsizetype i = 0; i < input.size(); ++i) {
            if (!isControl(input[i]))
                kept += input[i];
            else if (i < pos)
                --pos;
        }
        input = upper_ ? kept.toUpper() : kept;
        // Acceptable for any input, empty included: the rules work by rewriting `input`, not by
        // refusing it.
        return Acceptable;
    }
    void fixup(QString& input) const override {
        input = OneLineText::clean(input);
        if (upper_) input = input.toUpper();
    }

private:
    bool upper_;
};

// Every way text arrives at once in the box: what would pass its maximum
// length is refused whole (Qt would cut it), and what comes in has no
// control characters before its length is counted.
class PasteCheck : public QObject {
public:
    explicit PasteCheck(QLineEdit* box) : QObject(box), box_(box) {
        setObjectName(kCheckName);
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != box_ || box_->isReadOnly()) return false;
        switch (e->type()) {
        case QEvent::KeyPress:
            if (!static_cast<QKeyEvent*>(e)->matches(QKeySequence::Paste)) return false;
            insert(QGuiApplication::clipboard()->text(QClipboard::Clipboard), false);
            return true;
        case QEvent::ContextMenu:
            showMenu(static_cast<QContextMenuEvent*>(e)->globalPos());
            return true;
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() != Qt::MiddleButton ||
                !QGuiApplication::clipboard()->supportsSelection())
                return false;
            // insert() replaces selected text; a middle click only adds.
            box_->deselect();
            insert(QGuiApplication::clipboard()->text(QClipboard::Selection), false);
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            if (d->source() == box_ || !d->mimeData()->hasText()) return false;
            // Moving the cursor also ends the selection, so the drop adds at the mouse point and
            // replaces nothing.
            box_->setCursorPosition(box_->cursorPositionAt(d->position().toPoint()));
            // The message comes once the drag has ended.
            if (insert(d->mimeData()->text(), true)) d->acceptProposedAction();
            QDragLeaveEvent leave; // ends the box's drop cursor
            QCoreApplication::sendEvent(box_, &leave);
            return true;
        }
        default:
            return false;
        }
    }

private:
    // Returns false with the box untouched when the text does not fit. Selected text is not
    // counted, since it gets replaced: with a limit of 10, 8 characters held and 3 selected, 5
    // stay, so 5 more fit and 6 are refused. Cleaning comes first, so "ABCDE" followed by a line
    // break counts as 5.
    bool insert(const QString& incoming, bool laterMessage) {
        const QString text = OneLineText::clean(incoming);
        const qsizetype kept = box_->text().size() - box_->selectedText().size();
        const int limit = box_->maxLength();
        if (kept + text.size() > limit) {
            const QString message = OneLineText::tooLongMessage(limit);
            if (laterMessage)
                QTimer::singleShot(0, box_, [message] { Messages::warn(message); });
            else
                Messages::warn(message);
            return false;
        }
        box_->insert(text);
        return true;
    }

    // The box's own menu, its "Coller" going through the check.
    void showMenu(const QPoint& at) {
        QMenu* menu = box_->createStandardContextMenu();
        // popup() returns at once, so the menu has to delete itself when closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // Qt names its actions from 6.5 on; before, the paste action is the one
        // whose text ends with the paste shortcut.
        const QString pasteKey =
            QLatin1Char('\t') +
            QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
        for (QAction* a : menu->actions()) {
            if (a->objectName() != QLatin1String("edit-paste") &&
                (pasteKey.size() < 2 || !a->text().endsWith(pasteKey)))
                continue;
            // Cuts the link to the box's own paste, which would otherwise insert the text a second
            // time, unchecked.
            a->disconnect(box_);
            connect(a, &QAction::triggered, this, [this] {
                insert(QGuiApplication::clipboard()->text(QClipboard::Clipboard), false);
            });
        }
        menu->popup(at);
    }

    QLineEdit* box_;
};
} // namespace

namespace OneLineText {

// Nothing takes the place of a dropped character: "A", tab, "B" becomes "AB".
QString clean(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text)
        if (!isControl(c)) kept += c;
    return kept;
}

QString tooLongMessage(int limit) {
    return QStringLiteral("Le texte collé dépasse %1 caractères : il n'a pas été collé.")
        .arg(limit);
}

bool installed(const QLineEdit* box) {
    return box->findChild<QObject*>(kCheckName, Qt::FindDirectChildrenOnly) != nullptr;
}

// A second call changes nothing, even with another `upperCase`. Upper-casing is the validator's
// work, so the flag has no effect on a box that brings its own.
void install(QLineEdit* box, bool upperCase) {
    if (installed(box)) return;
    if (!box->validator()) box->setValidator(new OneLineValidator(upperCase, box));
    new PasteCheck(box);
}

} // namespace OneLineText

UpperLineEdit::UpperLineEdit(QWidget* parent) : QLineEdit(parent) {
    OneLineText::install(this, true);
}

} // namespace dalu
