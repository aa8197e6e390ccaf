/*
 * Shows a message box, or hands the text to a script when one is installed. The Messages functions
 * test the shared g_script pointer at every call, so a script takes over as soon as it is
 * constructed. Scripts nest: each keeps the one it replaced and puts it back when destroyed, so
 * they must be destroyed in the reverse order of their creation.
 */
#include "ui/Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace dalu {

namespace {
MessageScript* g_script = nullptr;

// Returns the role of the clicked button, since buttons added by text and role have no standard
// button value to compare. "Non" is the one NoRole button, so Escape counts as "Non".
int show(QMessageBox::Icon icon, const QString& text, bool question) {
    QMessageBox box(icon, QCoreApplication::applicationName(), text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    if (question) {
        box.addButton(QStringLiteral("Oui"), QMessageBox::YesRole);
        box.setDefaultButton(box.addButton(QStringLiteral("Non"), QMessageBox::NoRole));
    } else {
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    }
    box.exec();
    return box.buttonRole(box.clickedButton());
}
} // namespace

void Messages::info(const QString& text) {
    if (g_script)
        g_script->record(Kind::Info, text);
    else
        show(QMessageBox::Information, text, false);
}

void Messages::warn(const QString& text) {
    if (g_script)
        g_script->record(Kind::Warn, text);
    else
        show(QMessageBox::Warning, text, false);
}

void Messages::error(const QString& text) {
    if (g_script)
        g_script->record(Kind::Error, text);
    else
        show(QMessageBox::Critical, text, false);
}

bool Messages::ask(const QString& text) {
    if (g_script) return g_script->record(Kind::Ask, text);
    return show(QMessageBox::Question, text, true) == QMessageBox::YesRole;
}

QString Messages::deleteQuestion(const QString& name) {
    return QStringLiteral("Confirmez la Suppression ?  ") + name;
}

bool Messages::confirmTwice(const QString& name) {
    const QString question = deleteQuestion(name);
    return ask(question) && ask(question);
}

MessageScript::MessageScript(QList<bool> answers)
    : answers_(std::move(answers)), previous_(g_script) {
    g_script = this;
}

MessageScript::~MessageScript() {
    g_script = previous_;
}

QStringList MessageScript::texts() const {
    QStringList out;
    for (const Asked& a : asked_)
        out.append(a.text);
    return out;
}

bool MessageScript::record(Messages::Kind kind, const QString& text) {
    asked_.append({kind, text});
    if (kind != Messages::Kind::Ask) return false;
    // Runs before the queue is checked, so the callback may itself supply the answer through
    // answer().
    if (whileAsking_) whileAsking_(text);
    if (answers_.isEmpty()) qFatal("No scripted answer for the question: %s", qPrintable(text));
    return answers_.takeFirst();
}

} // namespace dalu
