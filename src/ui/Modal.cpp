/*
 * Runs modal dialogs and file dialogs, for a person or under a script. Modal::exec and the
 * FileDialogs functions look at a shared pointer: when it is set, the script takes the call,
 * otherwise Qt's own dialog runs. Each script saves the previous pointer and restores it on
 * destruction, so scripts nest and must be destroyed in the reverse order of their creation.
 */
#include "ui/Modal.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QMetaObject>

namespace dalu {

namespace {
ModalScript* g_modal = nullptr;
FileDialogScript* g_files = nullptr;
} // namespace

int Modal::exec(QDialog& dialog) {
    // The caller owns the dialog: it must outlive the run.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    if (g_modal) return g_modal->run(dialog);
    return dialog.exec();
}

ModalScript::ModalScript(QList<Step> steps) : steps_(std::move(steps)), previous_(g_modal) {
    g_modal = this;
}

ModalScript::~ModalScript() {
    g_modal = previous_;
}

QStringList ModalScript::names() const {
    QStringList out;
    for (const Run& r : runs_)
        out << (r.objectName.isEmpty() ? r.className : r.objectName);
    return out;
}

ModalScript::Step ModalScript::accept() {
    return [](QDialog& d) { d.accept(); };
}

ModalScript::Step ModalScript::reject() {
    return [](QDialog& d) { d.reject(); };
}

// Stands in for QDialog::exec() without an event loop of its own: events are handled only in the
// processEvents() calls here and in whatever the steps do.
int ModalScript::run(QDialog& dialog) {
    const QString name = dialog.objectName();
    const QString cls = QString::fromLatin1(dialog.metaObject()->className());
    if (steps_.isEmpty())
        qFatal("No scripted step for the dialog %s (%s)", qPrintable(name), qPrintable(cls));
    // Taken off the queue before it is called, so a step that opens another dialog through
    // Modal::exec leaves the following step to that inner run.
    const Step step = steps_.takeFirst();

    // As exec() does: modal, shown, active, with the keyboard.
    dialog.setResult(0);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    dialog.activateWindow();
    // Activation depends on the window system, so it is awaited for at most 2 seconds; after that
    // the step runs even if the dialog is not active.
    const QDeadlineTimer deadline(2000);
    while (!dialog.isActiveWindow() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // Recorded before the step, so an outer dialog comes before the ones its step opens. The index
    // is kept, not a reference, because those inner runs append to runs_ and may move its
    // elements.
    runs_.append({name, cls, dialog.windowTitle(), QDialog::Rejected});
    const qsizetype index = runs_.size() - 1;
    step(dialog);
    QCoreApplication::processEvents();
    // A dialog that stays open (a refused save keeps its editor) takes the
    // next step, as a person would go on with the same window.
    while (dialog.isVisible() && !steps_.isEmpty()) {
        steps_.takeFirst()(dialog);
        QCoreApplication::processEvents();
    }
    if (dialog.isVisible())
        qFatal("The dialog %s (%s) is still open after its scripted steps", qPrintable(name),
               qPrintable(cls));
    runs_[index].result = dialog.result();
    return dialog.result();
}

QString FileDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& path,
                                  const QString& filter) {
    if (g_files) return g_files->record(FileDialogScript::Kind::Save, caption, path, filter);
    return QFileDialog::getSaveFileName(parent, caption, path, filter);
}

QString FileDialogs::openFileName(QWidget* parent, const QString& caption, const QString& path,
                                  const QString& filter) {
    if (g_files) return g_files->record(FileDialogScript::Kind::Open, caption, path, filter);
    return QFileDialog::getOpenFileName(parent, caption, path, filter);
}

FileDialogScript::FileDialogScript(QStringList answers)
    : answers_(std::move(answers)), previous_(g_files) {
    g_files = this;
}

FileDialogScript::~FileDialogScript() {
    g_files = previous_;
}

// The request is recorded first, then the oldest answer is used up.
QString FileDialogScript::record(Kind kind, const QString& caption, const QString& path,
                                 const QString& filter) {
    asked_.append({kind, caption, path, filter});
    if (answers_.isEmpty()) qFatal("No scripted file name for: %s", qPrintable(caption));
    return answers_.takeFirst();
}

} // namespace dalu
