/*
 * Checks message boxes in two ways: answered by a script object, with no click needed, and shown
 * for real, where a polling timer clicks a button while the call blocks. The real-box test runs
 * once per row of the table filled by the slot that shares its name plus _data. The last test
 * loads the French translations into the application and reads the button labels of Qt's own save
 * dialog.
 */
#include "ui/Messages.h"
#include "ui/Translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace dalu;
using Kind = Messages::Kind;

class TstMessages : public QObject {
    Q_OBJECT
private slots:
    void aScriptRecordsAndAnswersInOrder() {
        MessageScript outer;
        {
            // Only the questions use up answers: true goes to the first ask, false to the second,
            // and the info, warn and error calls between them are recorded without taking one.
            MessageScript script({true, false});
            Messages::info("Opération terminée");
            QVERIFY(Messages::ask("Confirmez la Suppression ?  12"));
            Messages::warn("TRAVAUX Utulisé.");
            QVERIFY(!Messages::ask("Confirmez la Suppression ?  12"));
            Messages::error("I/O error");
            QCOMPARE(script.asked(),
                     (QList<MessageScript::Asked>{{Kind::Info, "Opération terminée"},
                                                  {Kind::Ask, "Confirmez la Suppression ?  12"},
                                                  {Kind::Warn, "TRAVAUX Utulisé."},
                                                  {Kind::Ask, "Confirmez la Suppression ?  12"},
                                                  {Kind::Error, "I/O error"}}));
            QCOMPARE(script.answersLeft(), 0);
        }
        // The enclosing script takes over again.
        Messages::info("après");
        // Holding "après" alone shows that the five messages above went to the inner script and
        // not to this one as well.
        QCOMPARE(outer.texts(), QStringList{"après"});
    }

    // Without a script a real box is shown; a person clicks one of its buttons.
    void aRealBoxShowsTheTextAndReturnsTheClick_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("click");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<bool>("result");
        QTest::newRow("Oui") << int(Kind::Ask) << "Oui" << QStringList{"Oui", "Non"} << true;
        QTest::newRow("Non") << int(Kind::Ask) << "Non" << QStringList{"Oui", "Non"} << false;
        // An info or error box returns no answer, so the expected result is the false that answer
        // starts with.
        QTest::newRow("info") << int(Kind::Info) << "OK" << QStringList{"OK"} << false;
        QTest::newRow("error") << int(Kind::Error) << "OK" << QStringList{"OK"} << false;
    }
    void aRealBoxShowsTheTextAndReturnsTheClick() {
        QFETCH(int, kind);
        QFETCH(QString, click);
        QFETCH(QStringList, buttons);
        QFETCH(bool, result);
        const QString text = "Application déja lancer.";
        QString seenText;
        QStringList seenButtons;
        // Must be started before the message call, which blocks; the ticks then arrive through the
        // box's own event loop.
        QTimer person; // looks for the box until it is up, then clicks
        person.setInterval(10);
        QObject::connect(&person, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            person.stop();
            seenText = box->text();
            for (QAbstractButton* b : box->buttons()) {
                seenButtons.append(b->text());
                // The loop goes on after the click, so the labels of the remaining buttons are
                // still collected.
                if (b->text() == click) b->click();
            }
        });
        person.start();
        bool answer = false;
        switch (Kind(kind)) {
        case Kind::Ask:
            answer = Messages::ask(text);
            break;
        case Kind::Info:
            Messages::info(text);
            break;
        case Kind::Warn:
            Messages::warn(text);
            break;
        case Kind::Error:
            Messages::error(text);
            break;
        }
        QCOMPARE(seenText, text);
        // Button order varies with the platform's style, so both lists are sorted before they are
        // compared.
        seenButtons.sort();
        buttons.sort();
        QCOMPARE(seenButtons, buttons);
        QCOMPARE(answer, result);
    }

    // Qt's own dialogs speak French once the translations are loaded.
    void standardDialogsAreInFrench() {
        QVERIFY(installFrenchTranslations(*qApp));
        QFileDialog files(nullptr, QString(), QDir::tempPath());
        // A native dialog would have no Qt child widgets for findChild to find.
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.setAcceptMode(QFileDialog::AcceptSave);
        auto* box = files.findChild<QDialogButtonBox*>();
        QVERIFY(box);
        QStringList texts;
        // The '&' only marks the keyboard shortcut in a label.
        for (QAbstractButton* b : box->buttons()) texts << b->text().remove('&');
        texts.sort();
        QCOMPARE(texts, (QStringList{"Annuler", "Enregistrer"}));
    }
};

QTEST_MAIN(TstMessages)
#include "tst_messages.moc"
