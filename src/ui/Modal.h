#pragma once
// The one way the program runs a modal dialog or asks for a file name. Tests
// install a ModalScript (or a FileDialogScript): instead of waiting for a
// person, the dialog is shown and a step of the script acts on it (fills its
// fields, presses OK or "Annuler"), and every run is recorded.

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace dalu {

class Modal {
public:
    // Runs `dialog` modally and returns its result (QDialog::Accepted or
    // Rejected). Production code never calls dialog.exec() itself.
    static int exec(QDialog& dialog);
};

// While one exists, Modal::exec shows the dialog (so it loads itself as it
// would for a person), gives it the keyboard, and calls the next step with
// it. The step must close the dialog (accept, reject, a click on "OK" that
// validates, Escape ...); a dialog still open after its step (a refused save)
// takes the next step. A dialog with no step left, or still open when the
// steps run out, is a fault in the test and aborts it.
class ModalScript {
public:
    using Step = std::function<void(QDialog&)>;
    struct Run {
        QString objectName;
        QString className;
        QString title; // the caption when the step started
        int result = QDialog::Rejected;
    };

    explicit ModalScript(QList<Step> steps = {});
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    void then(Step step) { steps_.append(std::move(step)); }
    const QList<Run>& runs() const { return runs_; }
    QStringList names() const; // objectName, or the class name when it has none
    qsizetype stepsLeft() const { return steps_.size(); }

    // Common steps.
    static Step accept();
    static Step reject();

private:
    friend class Modal;
    int run(QDialog& dialog);

    QList<Step> steps_;
    QList<Run> runs_;
    ModalScript* previous_;
};

class FileDialogs {
public:
    // Empty when the person cancels. `filter` as QFileDialog takes it
    // ("Excel (*.xlsx)").
    static QString saveFileName(QWidget* parent, const QString& caption, const QString& path = {},
                                const QString& filter = {});
    static QString openFileName(QWidget* parent, const QString& caption, const QString& path = {},
                                const QString& filter = {});
};

// Answers the file dialogs in order (an empty answer is a cancel) and records
// what was asked. A question with no answer left aborts the test.
class FileDialogScript {
public:
    enum class Kind { Save, Open };
    struct Asked {
        Kind kind;
        QString caption;
        QString path;
        QString filter;
    };

    explicit FileDialogScript(QStringList answers = {});
    ~FileDialogScript();
    FileDialogScript(const FileDialogScript&) = delete;
    FileDialogScript& operator=(const FileDialogScript&) = delete;

    void answer(const QString& fileName) { answers_.append(fileName); }
    const QList<Asked>& asked() const { return asked_; }
    qsizetype answersLeft() const { return answers_.size(); }

private:
    friend class FileDialogs;
    QString record(Kind kind, const QString& caption, const QString& path, const QString& filter);

    QStringList answers_;
    QList<Asked> asked_;
    FileDialogScript* previous_;
};

} // namespace dalu
