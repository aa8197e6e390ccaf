#include "ui/EnterAsTab.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

namespace dalu {

EnterAsTab::EnterAsTab(QWidget* window) : QObject(window), window_(window) {}

EnterAsTab* EnterAsTab::install(QWidget* window) {
    auto* f = new EnterAsTab(window);
    window->installEventFilter(f);
    return f;
}

bool keepsEnter(const QWidget* w) {
    if (!w) return false;
    if (qobject_cast<const QPushButton*>(w)) return true; // Enter presses it
    if (auto* t = qobject_cast<const QPlainTextEdit*>(w)) return !t->isReadOnly();
    if (auto* t = qobject_cast<const QTextEdit*>(w)) return !t->isReadOnly();
    return false;
}

// A key the focused control ignored travels up to the window, where this
// filter sees it before the dialog would press its default button.
bool EnterAsTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    QWidget* focus = window_->focusWidget();
    if (keepsEnter(focus)) return false;
    // The window moves the focus as it does for Tab.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(window_, &tab);
    return true;
}

} // namespace dalu
