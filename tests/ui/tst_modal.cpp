// The seams through which a person answers: modal dialogs, file dialogs and
// the double deletion question.

#include "ui/Messages.h"
#include "ui/Modal.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

using namespace dalu;

namespace {
// A dialog with one text box, as a small editor would have.
struct NameDialog : QDialog {
    QLineEdit* name = new QLineEdit(this);
    explicit NameDialog(const QString& object) {
        // The object name is what a script records as the dialog's name.
        setObjectName(object);
        setWindowTitle("Ajouter TACHE");
        (new QVBoxLayout(this))->addWidget(name);
    }
};

// Closes the next modal widget that appears with `act`, as a person would
// (again, should the widget not have taken it yet).
void whenModalShows(const std::function<void(QWidget*)>& act) {
    // On the heap without a parent, because it must outlive this function, which returns before
    // the dialog is shown; it deletes itself once its work is done.
    auto* t = new QTimer;
    t->setInterval(20);
    // Tells three states apart: no value means nothing was acted on yet, a null pointer inside
    // means the widget has since been destroyed, and a live pointer means it still exists. A bare
    // QPointer would confuse the first two.
    auto acted = std::make_shared<std::optional<QPointer<QWidget>>>();
    QObject::connect(t, &QTimer::timeout, [t, act, acted] {
        // Finished once the widget acted on is destroyed or hidden; while it is still visible, the
        // code below runs act on it again.
        if (*acted && (!**acted || !(**acted)->isVisible())) {
            t->stop();
            t->deleteLater();
            return;
        }
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        *acted = w;
        // Runs after the widget is noted, so when act closes it the next tick finds it hidden and
        // stops the timer. As act may be called more than once, it must bear being repeated.
        act(w);
    });
    t->start();
}
} // namespace

class TstModal : public QObject {
    Q_OBJECT
private slots:
    void aScriptActsOnTheShownDialogAndRecordsTheRun() {
        ModalScript script;
        // The step runs inside Modal::exec, while the dialog is shown, and closes it itself; the
        // code it passes to accept is what exec returns.
        script.then([](QDialog& d) {
            QVERIFY(d.isVisible());
            QVERIFY(d.isModal());
            auto* edit = d.findChild<QLineEdit*>();
            QTest::keyClicks(edit, "B_Achat");
            d.accept();
        });
        script.then(ModalScript::reject());

        NameDialog first("TF_Ajouter_Modifier_TACHE");
        QCOMPARE(Modal::exec(first), int(QDialog::Accepted));
        QCOMPARE(first.name->text(), QString("B_Achat"));
        QVERIFY(!first.isVisible());

        // Without an object name the run is recorded under the class name, "QDialog"; the window
        // title is kept separately.
        QDialog unnamed;
        unnamed.setWindowTitle("LES TACHES");
        QCOMPARE(Modal::exec(unnamed), int(QDialog::Rejected));

        QCOMPARE(script.names(), (QStringList{"TF_Ajouter_Modifier_TACHE", "QDialog"}));
        QCOMPARE(script.runs()[0].title, QString("Ajouter TACHE"));
        QCOMPARE(script.runs()[0].result, int(QDialog::Accepted));
        QCOMPARE(script.runs()[1].title, QString("LES TACHES"));
        QCOMPARE(script.runs()[1].result, int(QDialog::Rejected));
        QCOMPARE(script.stepsLeft(), 0);
    }

    // A step may open another dialog through the seam; it takes the next step.
    void nestedDialogsTakeTheStepsInOrder() {
        ModalScript script;
        NameDialog inner("inner");
        // Running outer takes this step, and the exec inside it takes the next one, accept. Only
        // when inner has returned does outer reject itself, so the two results differ.
        script.then([&](QDialog& outer) {
            QCOMPARE(Modal::exec(inner), int(QDialog::Accepted));
            outer.reject();
        });
        script.then(ModalScript::accept());
        NameDialog outer("outer");
        QCOMPARE(Modal::exec(outer), int(QDialog::Rejected));
        // The outer dialog comes first although it ends last: runs are listed in the order the
        // dialogs open.
        QCOMPARE(script.names(), (QStringList{"outer", "inner"}));
    }

    // Without a script the dialog really runs modally until a person closes it.
    void withoutAScriptTheDialogRunsUntilClosed() {
        NameDialog d("real");
        // Set up before exec, which blocks until the dialog closes; the timer ticks within the
        // dialog's event loop.
        whenModalShows([](QWidget* w) {
            static_cast<QDialog*>(w)->findChild<QLineEdit*>()->setText("typed");
            static_cast<QDialog*>(w)->accept();
        });
        QCOMPARE(Modal::exec(d), int(QDialog::Accepted));
        QCOMPARE(d.name->text(), QString("typed"));
    }

    void fileDialogsAreAnsweredInOrderAndRecorded() {
        // One queue serves both kinds of file dialog: the save call takes the first answer, the
        // open call the second.
        FileDialogScript script({"/tmp/export.xlsx", ""});
        QCOMPARE(
            FileDialogs::saveFileName(nullptr, "Exporter", "/tmp/PROJET.xlsx", "Excel (*.xlsx)"),
            QString("/tmp/export.xlsx"));
        QCOMPARE(FileDialogs::openFileName(nullptr, "Ouvrir une archive", "/srv", "*.zip"),
                 QString());
        QCOMPARE(script.asked().size(), 2);
        QCOMPARE(script.asked()[0].kind, FileDialogScript::Kind::Save);
        QCOMPARE(script.asked()[0].caption, QString("Exporter"));
        // This is the path suggested by the caller, not the scripted answer /tmp/export.xlsx that
        // the call returned.
        QCOMPARE(script.asked()[0].path, QString("/tmp/PROJET.xlsx"));
        QCOMPARE(script.asked()[0].filter, QString("Excel (*.xlsx)"));
        QCOMPARE(script.asked()[1].kind, FileDialogScript::Kind::Open);
        QCOMPARE(script.answersLeft(), 0);
    }

    void theDeletionQuestionIsAskedTwice_data() {
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("Oui Oui") << QList<bool>{true, true} << 2 << true;
        QTest::newRow("Oui Non") << QList<bool>{true, false} << 2 << false;
        // A first "Non" settles the matter, so one question is expected instead of two.
        QTest::newRow("Non") << QList<bool>{false} << 1 << false;
    }
    void theDeletionQuestionIsAskedTwice() {
        QFETCH(QList<bool>, answers);
        QFETCH(int, asked);
        QFETCH(bool, confirmed);
        MessageScript script(answers);
        QCOMPARE(Messages::confirmTwice("ENDUIT"), confirmed);
        // Builds a list of as many equal texts as questions expected, two for "Oui Non" and one
        // for "Non", so one comparison checks both the count and the wording.
        QCOMPARE(script.texts(), QStringList(asked, "Confirmez la Suppression ?  ENDUIT"));
        for (const auto& a : script.asked())
            QCOMPARE(a.kind, Messages::Kind::Ask);
        QCOMPARE(script.answersLeft(), 0);
    }
};

QTEST_MAIN(TstModal)
#include "tst_modal.moc"
