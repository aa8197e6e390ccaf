/*
 * Sends synthetic key and mouse events straight to widgets, so the editors' own event handlers run
 * as they do for a user.
 */
#include "testlib/Typing.h"

#include "ui/RecordDialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace dalu::test {

void retype(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // The character travels as the event's text with no key code, so "é" needs no key of its own.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
    }
}

// `dialog` must really be a RecordDialog: the static_cast checks nothing.
void pressOk(QDialog& dialog) {
    QTest::mouseClick(static_cast<RecordDialog&>(dialog).okButton(), Qt::LeftButton);
}

} // namespace dalu::test
