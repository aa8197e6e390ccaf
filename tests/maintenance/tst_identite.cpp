// The company identity screen on the real database: the first row created
// from an empty table, changes discarded by Escape, another workstation's
// save seen after its event, OK only while something is unsaved, a refused
// save reported with the server's text, and the logo's menu.

#include "data/Data1.h"
#include "data/RowSet.h"
#include "maintenance/IdentiteScreen.h"
#include "statements/StatementPrintouts.h"
#include "shell/ScreenRegistry.h"
#include "testlib/TestDatabase.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/NumberEdit.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace dalu;

namespace {
// Returns the PNG bytes of a square filled with one colour. PNG loses nothing, so a test may
// decode the bytes again and compare the colour of one pixel. The fill is needed because a new
// QImage holds uninitialised memory.
QByteArray png(QColor colour, int side = 8) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
// Text no key of QTest's keyboard produces, typed as an input method would.
void typeText(QWidget* w, const QString& text) {
    // The text travels in the event itself, so no key code has to stand for it. sendEvent delivers
    // before it returns, so the box has handled the text by the next statement.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
}
} // namespace

// Qt Test runs the private slots in the order they are declared, and they share one database and
// one connection. Each leaves its row as the next one finds it: the first creates the company that
// the second reads back, and the refused save counts on EMAIL never having been filled. A test
// moved, or run alone, starts from other data.
class TestIdentite : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // Declared after tdb and so destroyed before it: the connection goes while the test database
    // object still exists.
    Data1 data1;
    // Reads the table itself rather than the shared IDENTITE query or a screen, so a check sees
    // what was really saved. The column name is pasted into the SQL, so pass only literals. FIRST
    // 1 needs no ORDER BY as long as the table holds a single row.
    QVariant stored(const QString& column) {
        return scalar(data1.C1(), "SELECT FIRST 1 " + column + " FROM IDENTITE");
    }
    int rows() { return scalar(data1.C1(), "SELECT COUNT(*) FROM IDENTITE").toInt(); }

private slots:
    // When this fails, Qt Test skips the tests, since none can work without the connection.
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
    }

    // Runs first: the table is empty.
    void typingANameIntoAnEmptyTableCreatesTheRow() {
        QCOMPARE(rows(), 0);
        TF_IDENTITE screen(data1);
        QCOMPARE(screen.windowTitle(), QString("IDENTITE"));
        QVERIFY(!screen.okButton()->isEnabled()); // nothing to save yet
        // The script is set up before Modal::exec, which returns only when the dialog has closed.
        // The click on OK at the end of the step is therefore what lets the test go on.
        ModalScript script({[](QDialog& d) {
            auto& s = static_cast<TF_IDENTITE&>(d);
            QTest::keyClicks(s.box("ENTREPRISE"), "SARL BATIR OUEST");
            QVERIFY(s.okButton()->isEnabled());
            typeText(s.box("ENTREPRISE_AR"), "شركة البناء");
            s.capitalBox()->setFocus();
            // Typed with a decimal comma; the value read back below is the number 1500000.50.
            QTest::keyClicks(s.capitalBox(), "1500000,50");
            s.okButton()->click();
        }});
        QCOMPARE(Modal::exec(screen), int(QDialog::Accepted));
        QCOMPARE(rows(), 1);
        QCOMPARE(stored("ENTREPRISE").toString(), QString("SARL BATIR OUEST"));
        QCOMPARE(stored("ENTREPRISE_AR").toString(), QString("شركة البناء"));
        QCOMPARE(stored("CAPITAL").toDouble(), 1500000.50);
        QVERIFY(stored("ADRESSE").isNull()); // boxes left empty stay empty
        // The shared query printouts read has it at once.
        QCOMPARE(data1.IDENTITE().value(0, "ENTREPRISE").toString(), QString("SARL BATIR OUEST"));
    }

    void okIsEnabledOnlyWhileSomethingIsUnsaved() {
        TF_IDENTITE screen(data1);
        QVERIFY(!screen.okButton()->isEnabled());
        QCOMPARE(screen.box("ENTREPRISE")->text(), QString("SARL BATIR OUEST"));
        // The zeros in front must survive: the check below expects the text 0001, not the number
        // 1.
        QTest::keyClicks(screen.box("NIF"), "0001");
        QVERIFY(screen.okButton()->isEnabled());
        QString error;
        // Called directly, without OK, so the screen stays in use and can show that a successful
        // save turns the button off again.
        QVERIFY2(screen.save(&error), qPrintable(error));
        QVERIFY(!screen.okButton()->isEnabled());
        QCOMPARE(stored("NIF").toString(), QString("0001"));
        QCOMPARE(rows(), 1); // updated, not inserted again
    }

    void escapeAfterChangingTheAddressKeepsTheStoredAddress() {
        exec(data1.C1(), "UPDATE IDENTITE SET ADRESSE = ?", {"12 RUE DES FRERES, ORAN"});
        // The update above went past the shared query. Reloading it lets the screens built below
        // start from the new address.
        data1.reloadIDENTITE();
        // Both ways out must end alike, so each gets a fresh screen and the same checks.
        for (const char* how : {"escape", "annuler"}) {
            TF_IDENTITE screen(data1);
            ModalScript script({[how](QDialog& d) {
                auto& s = static_cast<TF_IDENTITE&>(d);
                s.box("ADRESSE")->setFocus();
                // With the whole text selected, typing replaces the address instead of adding to
                // it.
                s.box("ADRESSE")->selectAll();
                QTest::keyClicks(s.box("ADRESSE"), "AUTRE ADRESSE");
                // Wrapped in a QByteArray to compare the characters; == on two plain C strings
                // would compare their addresses.
                if (QByteArray(how) == "escape")
                    QTest::keyClick(&s, Qt::Key_Escape);
                else
                    s.cancelButton()->click();
            }});
            QCOMPARE(Modal::exec(screen), int(QDialog::Rejected));
            QCOMPARE(stored("ADRESSE").toString(), QString("12 RUE DES FRERES, ORAN"));
            // The typed address must not have leaked into the shared query either, from which
            // printouts take their heading. The new screen below checks the same for the next
            // person to open it.
            QCOMPARE(report::statementIdentity(data1.IDENTITE()).list.address,
                     QString("12 RUE DES FRERES, ORAN"));
            TF_IDENTITE again(data1);
            QCOMPARE(again.box("ADRESSE")->text(), QString("12 RUE DES FRERES, ORAN"));
        }
    }

    // A wide logo keeps its proportions in its box; no caption is cut.
    void wideLogoKeepsItsProportions() {
        // Four times as wide as high, the ratio checked on the scaled picture below.
        QImage wide(400, 100, QImage::Format_RGB32);
        wide.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        wide.save(&buffer, "PNG");
        tdb.otherExec("UPDATE IDENTITE SET LOGO = ?", {bytes});
        // The condition is tried again until the shared query holds the new bytes. Only then is
        // the screen built, so it starts with the wide logo.
        QVERIFY(test::waitUntil(
            [&] { return data1.IDENTITE().value(0, "LOGO").toByteArray() == bytes; }));
        TF_IDENTITE screen(data1);
        screen.show();
        // The sizes checked below mean something only once the window is shown and laid out;
        // isVisible would also be false for labels of a hidden screen.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        const QPixmap shown = screen.logoBox()->pixmap();
        QVERIFY(!shown.isNull());
        QVERIFY(shown.width() <= screen.logoBox()->contentsRect().width());
        // Scaling ends on whole pixels, so the ratio is rounded: 201 by 50 gives 4.02 and passes,
        // while a picture stretched to a square gives 1 and fails.
        QCOMPARE(qRound(double(shown.width()) / shown.height()), 4);
        // A label narrower than its size hint would cut its text. The logo's own label is left out
        // because it holds a picture; a failure prints the caption concerned.
        for (QLabel* l : screen.findChildren<QLabel*>())
            if (l != screen.logoBox() && l->isVisible())
                QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->text()));
        if (qEnvironmentVariableIsSet("DALU_SCREENSHOTS"))
            screen.grab().save(qEnvironmentVariable("DALU_SCREENSHOTS") + "/identite.png");
    }

    void aLogoSavedByAnotherWorkstationIsSeenAfterItsEvent() {
        // Opened before the other workstation saves, so the new logo can reach it only by a
        // refresh while it is open.
        TF_IDENTITE screen(data1);
        const QByteArray red = png(Qt::red);
        tdb.otherExec("UPDATE IDENTITE SET LOGO = ?", {red});
        QVERIFY(test::waitUntil(
            [&] { return data1.IDENTITE().value(0, "LOGO").toByteArray() == red; }));
        QCOMPARE(report::statementIdentity(data1.IDENTITE()).list.logo,
                 red);                // what the next printout takes
        QCOMPARE(screen.logo(), red); // the open screen, with nothing typed, shows it too
        QVERIFY(!screen.logoBox()->pixmap().isNull());
        QVERIFY(!screen.okButton()->isEnabled());

        // While something is being typed, the screen keeps what is typed.
        QTest::keyClicks(screen.box("FAX"), "041");
        // Another column than the one being typed is changed. Once the shared query has MOBILE1,
        // the event has been handled, and FAX must still hold the unsaved 041.
        tdb.otherExec("UPDATE IDENTITE SET MOBILE1 = ?", {"0550 11 22 33"});
        QVERIFY(test::waitUntil(
            [&] { return data1.IDENTITE().value(0, "MOBILE1").toString() == "0550 11 22 33"; }));
        QCOMPARE(screen.box("FAX")->text(), QString("041"));
    }

    // The scripted paths are handed out in order: the bad file to the first loadLogo, the good one
    // to the second, the copy's path to saveLogo. Adding or moving a call shifts the answers.
    void theLogoMenu() {
        QTemporaryDir dir;
        const QByteArray blue = png(Qt::blue, 16);
        const QString in = dir.filePath("logo.png"), out = dir.filePath("copie.png"),
                      bad = dir.filePath("x.png");
        {
            // The block closes the file at its end, so its bytes are on disk before the screen
            // reads them.
            QFile f(in);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(blue);
        }
        {
            QFile f(bad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Plain text under a .png name: the refusal has to come from the content, not the
            // extension.
            f.write("pas une image");
        }

        TF_IDENTITE screen(data1);
        FileDialogScript files({bad, in, out});
        MessageScript messages;
        screen.loadLogo(); // not a picture: refused, nothing changes
        QCOMPARE(messages.asked().size(), 1);
        QVERIFY(!screen.okButton()->isEnabled());
        screen.loadLogo();
        // Compared byte for byte, so a loaded file must be kept as it is and not encoded again.
        QCOMPARE(screen.logo(), blue);
        QVERIFY(screen.okButton()->isEnabled());
        screen.saveLogo();
        QCOMPARE(QImage(out).pixelColor(3, 3), QColor(Qt::blue));

        // Green, to differ from the blue logo already loaded. The clipboard carries an image and
        // not PNG bytes, so the checks decode the result and compare a pixel.
        QGuiApplication::clipboard()->setImage(QImage::fromData(png(Qt::green)));
        screen.pasteLogo();
        QCOMPARE(QImage::fromData(screen.logo()).pixelColor(1, 1), QColor(Qt::green));
        QString error;
        QVERIFY2(screen.save(&error), qPrintable(error));
        QCOMPARE(QImage::fromData(stored("LOGO").toByteArray()).pixelColor(1, 1),
                 QColor(Qt::green));

        screen.clearLogo();
        QVERIFY(screen.save(&error));
        // A cleared logo is stored as NULL, not as an empty value.
        QVERIFY(stored("LOGO").isNull());
        // Nothing left over proves that all three file dialogs were really asked for.
        QCOMPARE(files.answersLeft(), 0);
    }

    void aRefusedSaveIsReportedWithTheServersText() {
        tdb.otherExec("CREATE EXCEPTION E_IDENTITE_TEST 'Identite verrouillee'");
        // The row exists by now, so saving is an UPDATE, and the trigger makes the server refuse
        // it with the text of the exception created above.
        tdb.otherExec("CREATE TRIGGER T_IDENTITE_TEST FOR IDENTITE BEFORE UPDATE AS BEGIN "
                      "EXCEPTION E_IDENTITE_TEST; END");
        TF_IDENTITE screen(data1);
        MessageScript messages;
        QString kept;
        // Two steps on one dialog: the first is refused and leaves it open, which is what lets the
        // second run. The second must close it, or Modal::exec would not return.
        ModalScript script({[](QDialog& d) {
                                auto& s = static_cast<TF_IDENTITE&>(d);
                                QTest::keyClicks(s.box("EMAIL"), "contact@batir.dz");
                                s.okButton()->click();
                            },
                            // Still open after the refusal, with what was typed.
                            [&](QDialog& d) {
                                kept = static_cast<TF_IDENTITE&>(d).box("EMAIL")->text();
                                d.reject();
                            }});
        Modal::exec(screen);
        QCOMPARE(kept, QString("contact@batir.dz"));
        QCOMPARE(messages.asked().size(), 1);
        QCOMPARE(messages.asked().first().kind, Messages::Kind::Error);
        QVERIFY2(messages.asked().first().text.contains("Identite verrouillee"),
                 qPrintable(messages.asked().first().text));
        // No earlier test fills EMAIL, so NULL here means the refused save stored nothing.
        QVERIFY(stored("EMAIL").isNull());
        // Left in place, the trigger would refuse updates of IDENTITE in the tests that follow.
        tdb.otherExec("DROP TRIGGER T_IDENTITE_TEST");
    }

    // A capital past the widest amount is refused naming its box; nothing
    // is stored, the typing stays.
    void aCapitalPastTheLimitsIsRefused() {
        const QVariant before = stored("CAPITAL");
        TF_IDENTITE screen(data1);
        screen.show();
        QApplication::setActiveWindow(&screen);
        screen.capitalBox()->setFocus();
        screen.capitalBox()->selectAll();
        // Just 0.01 above the upper limit of 999 999 999 999.99.
        QTest::keyClicks(screen.capitalBox(), "1000000000000");
        QString error;
        QVERIFY(!screen.save(&error));
        QCOMPARE(error, QString("Le nombre « 1000000000000 » de « Capital » est hors limites : il "
                                "doit être compris entre -999 999 999 999.99 et "
                                "999 999 999 999.99."));
        QCOMPARE(screen.capitalBox()->text(), QString("1000000000000"));
        QCOMPARE(stored("CAPITAL"), before);
    }

    void enterMovesToTheNextBox() {
        TF_IDENTITE screen(data1);
        ModalScript script({[](QDialog& d) {
            auto& s = static_cast<TF_IDENTITE&>(d);
            s.box("ENTREPRISE")->setFocus();
            // Sent to whichever widget has the focus, as a real key press would be.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), s.box("ENTREPRISE_AR"));
            QVERIFY(s.isVisible()); // Enter neither saves nor closes
            s.reject();
        }});
        Modal::exec(screen);
    }

    void theIdentityButtonOpensTheScreen() {
        registerIdentiteScreen();
        // Created without a parent, so the unique_ptr alone owns the dialog and deletes it.
        std::unique_ptr<QDialog> d(ScreenRegistry::create("B_IDENTITE", nullptr));
        QVERIFY(d);
        QCOMPARE(d->objectName(), QString("F_IDENTITE"));
        // This variable names the picture file itself, whereas DALU_SCREENSHOTS above names a
        // folder. The short wait lets the window paint before it is grabbed.
        if (qEnvironmentVariableIsSet("DALU_SCREENSHOT")) { // to look at the screen
            d->show();
            QTest::qWait(50);
            d->grab().save(qEnvironmentVariable("DALU_SCREENSHOT"));
        }
    }
};

// The screens are widgets and need the QApplication this macro creates. The moc file is included
// below because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(TestIdentite)
#include "tst_identite.moc"
