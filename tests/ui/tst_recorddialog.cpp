// The editor dialog base: fields loaded from and written to a Record, rules
// run on OK in order with the focus on the failing field and no message,
// Escape as "Annuler", Enter as Tab.

#include "testlib/Typing.h"
#include "ui/DateEdit.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/NumberEdit.h"
#include "ui/RecordDialog.h"
#include "ui/UpperLineEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFormLayout>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace dalu;

namespace {
// Laid out as the client-payment editor, with its checks in their order.
class PaymentEditor : public RecordDialog {
public:
    // Public, so that the steps of the tests can fill and read the boxes directly.
    DateEdit* date;
    LookupCombo* mode;
    QLineEdit* cheque;
    LookupCombo* account;
    MoneyEdit* amount;
    QCheckBox* valid;
    QPlainTextEdit* note;

    // Fields are added in the order in which they are shown, and the rules afterwards in the order
    // in which OK must check them.
    explicit PaymentEditor(Record& r) : RecordDialog(r) {
        setObjectName("TF_Ajouter_Modifier_PROJET_PAIEMENT");
        date = addField("Date :", "DATE_PAIEMENT", new DateEdit);
        mode = addField("Mode :", "MODE_REGLEMENT", new LookupCombo);
        mode->setItems({"Espèces", "Cheque", "Virement", "Versement"});
        cheque = addField("N° Cheque :", "N_CHEQUE", new QLineEdit);
        account = addField("Compte :", "COMPTE1", new LookupCombo);
        account->setItems({"CAISSE", "BNA AGENCE 12"});
        amount = addField("Montant :", "MONTANT", new MoneyEdit);
        valid = new QCheckBox("Paiement Valide");
        // The check box carries its own text, so it is placed in the form without a label and tied
        // to its column by bind(), two things that addField() does in one call for the other
        // boxes.
        form()->addRow(QString(), valid);
        bind("VALIDE", valid);
        note = addField("Observation :", "OBSERVATION", new QPlainTextEdit);
        note->setFixedHeight(50);
        const QStringList columns{"DATE_PAIEMENT", "MODE_REGLEMENT", "N_CHEQUE",   "COMPTE1",
                                  "MONTANT",       "VALIDE",         "OBSERVATION"};
        // Runs parallel to columns: the same index must give a box and its column, because the
        // tests recognise the focused box by the column name set here.
        const QList<QWidget*> fields{date, mode, cheque, account, amount, valid, note};
        for (int i = 0; i < fields.size(); ++i)
            fields[i]->setObjectName(columns[i]);

        // Checks run in the order they are added and stop at the first failure, so an empty date
        // is reported before an empty mode.
        requireFilled(date);
        requireFilled(mode);
        requireFilled(account);
        requireFilled(amount);
        // An amount that has no value counts as 0 and fails like a zero or negative one. The
        // message is empty, so the refusal shows only through the focus and the selected text.
        addRule(
            amount, [this] { return amount->value().value_or(0) > 0; }, {}, true);
        // The number matters only for the mode "Cheque"; "Virement" passes with an empty box.
        // isBlank() also counts a box holding just a space as empty.
        addRule(cheque, [this] { return mode->key() != QVariant("Cheque") || !isBlank(cheque); });
    }
};

// A payment that passes all the checks of PaymentEditor, from which tests depart one value at a
// time. The three NUM_ columns have no box there, and N_CHEQUE and OBSERVATION are left unset.
Record payment() {
    Record r = Record::append("PROJET_CONTRAT_PAIEMENT");
    r.setValue("NUM_PROJET", 1);
    r.setValue("NUM_CONTRAT", 1);
    r.setValue("NUM_PAIEMENT", 3);
    r.setValue("DATE_PAIEMENT", QDate(2024, 5, 1));
    r.setValue("MODE_REGLEMENT", "Virement");
    r.setValue("COMPTE1", "CAISSE");
    r.setValue("MONTANT", 1500.5);
    r.setValue("VALIDE", 1);
    return r;
}

QString focusName() {
    QWidget* f = QApplication::focusWidget();
    // With no focus at all the name is empty, so a lost focus fails a comparison and does not
    // dereference a null pointer.
    return f ? f->objectName() : QString();
}

// The works-item editor's boxes: a name of 150 in upper case, a unit of 50,
// a multi-line remark.
struct WorksEditor {
    // The order of the members matters: they are initialised from top to bottom, the dialog takes
    // a reference to the record, and the boxes are created through the dialog.
    Record record = Record::append("TRAVAUX");
    RecordDialog dialog{record};
    UpperLineEdit* name = dialog.addField("Travaux :", "TRAVAUX", new UpperLineEdit);
    QLineEdit* unit = dialog.addField("Unité :", "UNITE1", new QLineEdit);
    QPlainTextEdit* note = dialog.addField("Observation :", "OBSERVATION", new QPlainTextEdit);

    QWidget* box(const QString& column) const {
        // The casts give the branches one common type, which a conditional expression needs. A
        // column other than the first two gives the remark.
        return column == "TRAVAUX"  ? static_cast<QWidget*>(name)
               : column == "UNITE1" ? static_cast<QWidget*>(unit)
                                    : static_cast<QWidget*>(note);
    }
};

// What a person does to bring `text` into `box`: the keyboard's paste, the
// context menu's "Coller", or a drop from another program.
void bringIn(QWidget* box, const QString& way, const QString& text) {
    // The keyboard way and the menu way act on the box that has the focus, so it is set for every
    // way.
    box->setFocus();
    if (way == "dropped") {
        QMimeData data;
        data.setText(text);
        const QPoint at = box->rect().center();
        // Enter, move and drop come in the order of a real drag, with the same data and position.
        // sendEvent() returns only once the event is handled, so the data and the events can live
        // on the stack.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &drop);
        return;
    }
    QApplication::clipboard()->setText(text);
    if (way == "keyboard") {
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    } else if (way == "menu") {
        // The event is marked as coming from the keyboard, and its position is given both inside
        // the box and on the screen. The menu it opens is then found as the active popup.
        QContextMenuEvent open(QContextMenuEvent::Keyboard, box->rect().center(),
                               box->mapToGlobal(box->rect().center()));
        QApplication::sendEvent(box, &open);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction* paste = nullptr;
        // The wording depends on the translation in use, hence the two words; contains() also
        // allows for a mnemonic sign or a shortcut in the text.
        for (QAction* a : menu->actions())
            if (a->text().contains("Paste") || a->text().contains("Coller")) paste = a;
        QVERIFY(paste && paste->isEnabled());
        // Closed before the paste is triggered, so that no popup is open when a refused paste puts
        // up its message.
        menu->close();
        paste->trigger();
    } else { // typed: one key whose text holds everything, as an input method sends
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(box, &key);
    }
}
} // namespace

// Each test prepares a Record and a dialog, queues a step in a ModalScript and calls
// Modal::exec(), which returns when the dialog closes. What concerns the open dialog is therefore
// checked inside the step, and what was written to the record after exec(). A step has to close
// its dialog in the end, by OK, accept(), reject() or Escape.
class TstRecordDialog : public QObject {
    Q_OBJECT
private slots:
    void okRunsTheChecksInOrderWithoutAMessage_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("cheque");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("date");
        QTest::addColumn<QString>("focus"); // empty: the dialog closes with OK
        // This row and the next leave two required boxes empty; the focus must land on the one
        // whose rule was added first, here the date before the mode.
        QTest::newRow("no date, no mode") << ""
                                          << ""
                                          << "CAISSE"
                                          << "10" << false << "DATE_PAIEMENT";
        QTest::newRow("no mode, no account") << ""
                                             << ""
                                             << ""
                                             << "10" << true << "MODE_REGLEMENT";
        QTest::newRow("no account") << "Virement"
                                    << ""
                                    << ""
                                    << "10" << true << "COMPTE1";
        QTest::newRow("no amount") << "Virement"
                                   << ""
                                   << "CAISSE"
                                   << "" << true << "MONTANT";
        // Zero and -50 are filled in, so they pass requireFilled() and are stopped by the rule
        // that wants an amount above 0.
        QTest::newRow("zero") << "Virement"
                              << ""
                              << "CAISSE"
                              << "0" << true << "MONTANT";
        QTest::newRow("negative") << "Virement"
                                  << ""
                                  << "CAISSE"
                                  << "-50" << true << "MONTANT";
        // The single space in the number box must count as no number.
        QTest::newRow("cheque without number") << "Cheque"
                                               << " "
                                               << "CAISSE"
                                               << "10" << true << "N_CHEQUE";
        QTest::newRow("cheque with number") << "Cheque"
                                            << "0012"
                                            << "CAISSE"
                                            << "10" << true << "";
        QTest::newRow("transfer without number") << "Virement"
                                                 << ""
                                                 << "CAISSE"
                                                 << "10" << true << "";
    }
    void okRunsTheChecksInOrderWithoutAMessage() {
        QFETCH(QString, mode);
        QFETCH(QString, cheque);
        QFETCH(QString, account);
        QFETCH(QString, amount);
        QFETCH(bool, date);
        QFETCH(QString, focus);

        Record r = payment();
        PaymentEditor editor(r);
        MessageScript messages;
        ModalScript script({[&](QDialog&) {
            // The step runs once the dialog is shown and its boxes are loaded from the record, so
            // nothing set here is overwritten by the loading.
            if (!date) editor.date->clearValue();
            // An empty text in the data stands for no choice, passed on as an invalid QVariant.
            editor.mode->setKey(mode.isEmpty() ? QVariant() : QVariant(mode));
            editor.cheque->setText(cheque);
            editor.account->setKey(account.isEmpty() ? QVariant() : QVariant(account));
            editor.amount->setFocus();
            // Selected, so that the typed digits replace the loaded 1 500.50. When there is
            // nothing to type, the Delete key below empties the box.
            editor.amount->selectAll();
            QTest::keyClicks(editor.amount, amount);
            if (amount.isEmpty()) QTest::keyClick(editor.amount, Qt::Key_Delete);
            QTest::mouseClick(editor.okButton(), Qt::LeftButton);
            if (focus.isEmpty()) return; // closed with OK
            QVERIFY(editor.isVisible());
            QCOMPARE(focusName(), focus);
            // Only the rows "zero" and "negative" get here: the whole amount is selected, ready to
            // be typed over. An empty box has nothing to select.
            if (focus == "MONTANT" && !amount.isEmpty())
                QCOMPARE(editor.amount->selectedText(), editor.amount->text());
            // After a refused OK the dialog is still open; without Escape, Modal::exec() would not
            // return. This is also why such rows expect Rejected.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }});
        const int result = Modal::exec(editor);
        QCOMPARE(result, focus.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QVERIFY(messages.asked().isEmpty());
    }

    void fieldsAreLoadedWhenShownAndWrittenBackOnOk() {
        Record r = payment();
        // payment() leaves the number and the remark unset, so they are filled here to show that
        // they are loaded too.
        r.setValue("N_CHEQUE", "0012");
        r.setValue("OBSERVATION", "avance");
        PaymentEditor editor(r);
        ModalScript script({[&](QDialog&) {
            QCOMPARE(editor.date->text(), QString("01/05/2024"));
            QCOMPARE(editor.mode->currentText(), QString("Virement"));
            QCOMPARE(editor.account->currentText(), QString("CAISSE"));
            // The record holds 1500.5; the box groups the thousands and shows two decimals.
            QCOMPARE(editor.amount->text(), QString("1 500.50"));
            QVERIFY(editor.valid->isChecked());
            QCOMPARE(editor.note->toPlainText(), QString("avance"));
            // PaymentEditor sets no length on this plain QLineEdit, so the limit comes with the
            // binding to the column.
            QCOMPARE(editor.cheque->maxLength(), 50); // the column's size

            editor.cheque->clear();
            editor.valid->setChecked(false);
            editor.amount->setValue(75.25);
            editor.date->setDate(QDate(2024, 6, 30));
            // accept() goes the way of the OK button: the rules run first, then the boxes are
            // written to the record.
            editor.accept();
        }});
        QCOMPARE(Modal::exec(editor), int(QDialog::Accepted));
        QVERIFY(r.value("N_CHEQUE").isNull()); // an emptied box is an empty value
        // An unchecked box is written as the number 0, the counterpart of the 1 it was loaded
        // from.
        QCOMPARE(r.value("VALIDE"), QVariant(0));
        QCOMPARE(r.value("MONTANT"), QVariant(75.25));
        QCOMPARE(r.value("DATE_PAIEMENT"), QVariant(QDate(2024, 6, 30)));
        QCOMPARE(r.value("OBSERVATION"), QVariant("avance"));
        QCOMPARE(r.value("NUM_PAIEMENT"), QVariant(3)); // not on the dialog
    }

    // Escape closes as "Annuler": no check, nothing written to the record.
    void escapeCancelsWithoutCheckingOrWriting() {
        Record r = payment();
        PaymentEditor editor(r);
        MessageScript messages;
        ModalScript script({[&](QDialog&) {
            editor.amount->setFocus();
            editor.amount->selectAll();
            // The negative amount and the emptied account would each be refused on OK. Both
            // columns keep their old values below, so the typing never reached the record.
            QTest::keyClicks(editor.amount, "-1");
            editor.account->setKey(QVariant());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }});
        QCOMPARE(Modal::exec(editor), int(QDialog::Rejected));
        QCOMPARE(r.value("MONTANT"), QVariant(1500.5));
        QCOMPARE(r.value("COMPTE1"), QVariant("CAISSE"));
        QVERIFY(messages.asked().isEmpty());
    }

    // Enter moves on like Tab, keeps its meaning in a multi-line box, and on
    // the OK button closes the dialog.
    void enterMovesTheFocusLikeTab() {
        Record r = payment();
        PaymentEditor editor(r);
        QStringList visited;
        ModalScript script({[&](QDialog&) {
            // The first entry is the box that has the focus on opening; the six presses that
            // follow bring the list to seven, one entry for each box.
            visited << focusName();
            for (int i = 0; i < 6; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                visited << focusName();
            }
            // The focus is now in the multi-line remark, where Enter adds a line break. payment()
            // gives no remark, so the text is exactly one line break.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(editor.note->toPlainText(), QString("\n"));
            // Enter cannot leave this box, so Tab does. A QPlainTextEdit takes Tab as a character
            // by default; in this dialog it must move on to OK.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), editor.okButton());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }});
        QCOMPARE(Modal::exec(editor), int(QDialog::Accepted));
        QCOMPARE(visited, (QStringList{"DATE_PAIEMENT", "MODE_REGLEMENT", "N_CHEQUE", "COMPTE1",
                                       "MONTANT", "VALIDE", "OBSERVATION"}));
    }

    // When every check runs, the focus ends on the last that failed.
    void checkingAllRulesLeavesTheFocusOnTheLastFailure() {
        // A new record without values, so both required boxes are empty when OK is tried.
        Record r = Record::append("PROJET");
        RecordDialog editor(r);
        auto* company = editor.addField("Entreprise :", "NUM_ENTREPRISE", new LookupCombo);
        auto* name = editor.addField("Projet :", "PROJET", new UpperLineEdit);
        name->setObjectName("PROJET");
        editor.requireFilled(company);
        editor.requireFilled(name);
        // Without this, checking stops at the first failure and the focus would stay on the
        // company. With it, both rules run and the project name, checked last, gets the focus.
        editor.setCheckAllRules(true);
        ModalScript script({[&](QDialog&) {
            editor.accept();
            QVERIFY(editor.isVisible());
            QCOMPARE(focusName(), QString("PROJET"));
            QCOMPARE(name->maxLength(), 255);
            editor.reject();
        }});
        Modal::exec(editor);
    }

    void aRuleMayCarryAMessage() {
        Record r = Record::append("TRAVAUX");
        RecordDialog editor(r);
        auto* name = editor.addField("Travaux :", "TRAVAUX", new UpperLineEdit);
        // The same check as in the other editors, but with a text: it is shown once, and the focus
        // still goes to the failing box.
        editor.requireFilled(name, "Travaux obligatoire.");
        MessageScript messages;
        ModalScript script({[&](QDialog&) {
            // The rule fails, so accept() returns with the dialog open, and the message can be
            // read from the MessageScript at once.
            editor.accept();
            QCOMPARE(messages.texts(), QStringList{"Travaux obligatoire."});
            QCOMPARE(QApplication::focusWidget(), name);
            editor.reject();
        }});
        Modal::exec(editor);
    }

    // A number outside its column's type, or digits that make no number, are
    // refused on OK with a message naming the box and the limits: the box keeps what was
    // typed and the focus, nothing is wrapped or emptied.
    void numbersOutsideTheirColumnAreRefusedOnOk_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: the dialog closes with OK
        // Compared only when the dialog closes with OK; the 0.0 in the refused rows is just a
        // filler.
        QTest::addColumn<double>("stored");
        // The endings of the messages: the limits of a 32-bit integer, and those of an amount with
        // two decimals. The box is named by its label without the colon, "N° :" giving « N° ».
        const QString integers = " : il doit être compris entre -2 147 483 648 et 2 147 483 647.";
        const QString amounts =
            " : il doit être compris entre -999 999 999 999.99 et 999 999 999 999.99.";
        QTest::newRow("integer, the largest") << "NUM_PAIEMENT"
                                              << "2147483647"
                                              << "" << 2147483647.0;
        QTest::newRow("integer, the smallest") << "NUM_PAIEMENT"
                                               << "-2147483648"
                                               << "" << -2147483648.0;
        // One more than 2 147 483 647. Forced into 32 bits it would turn into -2 147 483 648, so
        // the range has to be checked before the value is narrowed.
        QTest::newRow("integer, one more")
            << "NUM_PAIEMENT"
            << "2147483648"
            << "Le nombre « 2147483648 » de « N° » est hors limites" + integers << 0.0;
        QTest::newRow("a number of eleven digits")
            << "NUM_PAIEMENT"
            << "99999999999"
            << "Le nombre « 99999999999 » de « N° » est hors limites" + integers << 0.0;
        QTest::newRow("money, the widest") << "MONTANT"
                                           << "999999999999,99"
                                           << "" << 999999999999.99;
        // Just 0.01 above the widest amount accepted in the row before.
        QTest::newRow("money, a thousand billion")
            << "MONTANT"
            << "1000000000000"
            << "Le nombre « 1000000000000 » de « Montant » est hors limites" + amounts << 0.0;
        // 400 nines are beyond the range of a double, about 1.8e308, so they make no number: the
        // message says "n'est pas valide" and not "hors limites". It quotes the first 30 digits
        // followed by an ellipsis.
        QTest::newRow("money, 400 digits")
            << "MONTANT" << QString(400, '9')
            << "Le nombre « " + QString(30, '9') + "… » de « Montant » n'est pas valide" + amounts
            << 0.0;
    }
    void numbersOutsideTheirColumnAreRefusedOnOk() {
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(double, stored);
        Record r = payment();
        RecordDialog editor(r);
        auto* number = editor.addField("N° :", "NUM_PAIEMENT", new NumberEdit);
        auto* amount = editor.addField("Montant :", "MONTANT", new MoneyEdit);
        // MoneyEdit derives from NumberEdit, so one pointer serves both boxes.
        NumberEdit* box = column == "MONTANT" ? amount : number;
        // Only the box under test gets a name, the one that focusName() is compared with after the
        // refusal.
        box->setObjectName(column);
        MessageScript messages;
        ModalScript script({[&](QDialog&) {
            test::retype(box, typed);
            test::pressOk(editor);
            // An accepted number has already closed the dialog, so there is nothing left to check
            // or to close.
            if (message.isEmpty()) return;
            QVERIFY(editor.isVisible());
            QCOMPARE(messages.texts(), QStringList{message});
            QCOMPARE(focusName(), column);
            // The box keeps the digits exactly as typed, without grouping, and selects them all so
            // that the next typing replaces them.
            QCOMPARE(box->text(), typed);
            QCOMPARE(box->selectedText(), typed);
            editor.reject();
        }});
        const int result = Modal::exec(editor);
        if (message.isEmpty()) {
            QCOMPARE(result, int(QDialog::Accepted));
            QVERIFY(messages.asked().isEmpty());
            // Read as a double so that one column of the data serves both kinds; a double holds
            // both ends of the 32-bit range exactly.
            QCOMPARE(r.value(column).toDouble(), stored);
        } else {
            QCOMPARE(result, int(QDialog::Rejected));
        }
    }

    // A typed date that does not exist is refused on OK with the focus on
    // its box, never cleared and saved empty (the date is not required here).
    void anImpossibleDateIsRefusedOnOk_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: the dialog closes with OK
        QTest::addColumn<QDate>("stored");
        // The refused text goes between the quotation marks in front of this ending, so each row
        // expects its own date in the message.
        const QString invalid = " n'est pas une date valide (jour/mois/année).";
        QTest::newRow("31 February") << "31/02/2026"
                                     << "« 31/02/2026 »" + invalid << QDate();
        QTest::newRow("29 February, common year") << "29/02/2026"
                                                  << "« 29/02/2026 »" + invalid << QDate();
        QTest::newRow("month 13") << "01/13/2026"
                                  << "« 01/13/2026 »" + invalid << QDate();
        // 2028 is divisible by 4 and has a 29 February; 2026, in the row before last, is not.
        QTest::newRow("29 February, leap year") << "29/02/2028"
                                                << "" << QDate(2028, 2, 29);
        QTest::newRow("empty") << ""
                               << "" << QDate();
    }
    void anImpossibleDateIsRefusedOnOk() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QDate, stored);
        Record r = Record::append("PROJET_CONTRAT");
        RecordDialog editor(r);
        auto* start = editor.addField("Debut", "DEBUT_CONTRAT", new DateEdit);
        start->setObjectName("DEBUT_CONTRAT");
        editor.addField("Observation", "OBSERVATION", new QLineEdit);
        MessageScript messages;
        ModalScript script({[&](QDialog&) {
            test::retype(start, typed);
            test::pressOk(editor);
            // A date that was taken, or an empty box, has closed the dialog; only the refused rows
            // go on to the correction.
            if (message.isEmpty()) return;
            QVERIFY(editor.isVisible());
            QCOMPARE(messages.texts(), QStringList{message});
            QCOMPARE(focusName(), QString("DEBUT_CONTRAT"));
            // The impossible date is still there to be corrected, neither emptied nor moved to a
            // neighbouring day.
            QCOMPARE(start->text(), typed);
            // Corrected, it is taken.
            test::retype(start, "28/02/2026");
            // The refusal left the dialog open, so the same step can press OK again. That is why
            // every row ends with Accepted.
            test::pressOk(editor);
        }});
        QCOMPARE(Modal::exec(editor), int(QDialog::Accepted));
        // Refused rows end with the corrected 28 February, the others with what was typed; an
        // empty box gives an invalid QDate.
        QCOMPARE(r.value("DEBUT_CONTRAT").toDate(),
                 message.isEmpty() ? stored : QDate(2026, 2, 28));
        // The refused date gives one message, and its correction adds none.
        QCOMPARE(messages.asked().size(), message.isEmpty() ? 0 : 1);
    }

    // One-line boxes drop control characters, typed or pasted; the
    // multi-line box keeps its line breaks.
    void oneLineBoxesDropControlCharacters_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QString controls = "béton\tarmé\r\nlot";
        // Appended on its own because a NUL inside a literal would end the text when a QString is
        // made from it.
        controls += QChar(0);
        controls += "2";
        controls += QChar(0x85); // NEL, a C1 control
        controls += "b";
        // Unicode files this one under separators and not under control characters, yet a one-line
        // box must drop it as well.
        controls += QChar(0x2028); // line separator
        controls += "c";
        // The characters are removed, not replaced by spaces: "béton", a tab and "armé" become
        // BÉTONARMÉ.
        QTest::newRow("name, pasted") << "TRAVAUX"
                                      << "keyboard" << controls << "BÉTONARMÉLOT2BC";
        // The literal is split after \x01 because a hexadecimal escape takes every hex digit that
        // follows: joined to the "c" it would be the single character 0x1C.
        QTest::newRow("name, typed") << "TRAVAUX"
                                     << "typed"
                                     << "a\tb\x01"
                                        "c"
                                     << "ABC";
        QTest::newRow("unit, from the menu") << "UNITE1"
                                             << "menu"
                                             << "m²\t\n"
                                             << "m²";
        QTest::newRow("unit, dropped") << "UNITE1"
                                       << "dropped"
                                       << "m\r\n3"
                                       << "m3";
        // The line break inside this text must reach the record unchanged, unlike those in the
        // rows above.
        QTest::newRow("remark keeps its lines") << "OBSERVATION"
                                                << "keyboard"
                                                << "ligne 1\nligne 2"
                                                << "ligne 1\nligne 2";
    }
    void oneLineBoxesDropControlCharacters() {
        QFETCH(QString, column);
        QFETCH(QString, way);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        WorksEditor e;
        MessageScript messages;
        ModalScript script({[&](QDialog&) {
            bringIn(e.box(column), way, text);
            if (column != "TRAVAUX") e.name->setText("BETON");
            test::pressOk(e.dialog);
        }});
        QCOMPARE(Modal::exec(e.dialog), int(QDialog::Accepted));
        // Checked on the record after OK, so this is the value that would be saved and not just
        // what the box displayed.
        QCOMPARE(e.record.value(column).toString(), stored);
        QVERIFY(messages.asked().isEmpty());
    }

    // A paste that would pass the box's maximum length is refused whole with
    // a message naming the limit; the box keeps what it held. What is counted
    // is the text without its control characters.
    void aPasteLongerThanTheBoxIsRefusedAndSaid_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("replace"); // the box's text selected first
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown"); // empty: refused, the box unchanged
        // The word and its space are 11 characters; 20 times makes 220, cut to 200, which is 50
        // more than the box takes.
        const QString words = QString("maçonnerie ").repeated(20).left(200);
        QTest::newRow("200 characters, keyboard") << "keyboard" << false << words << "";
        QTest::newRow("200 characters, menu") << "menu" << false << words << "";
        QTest::newRow("200 characters, dropped") << "dropped" << false << words << "";
        // "LOT 1" takes 5 of the 150 characters and leaves room for 145, so 146 is one too many.
        QTest::newRow("one too many beside the text")
            << "keyboard" << false << words.left(146) << "";
        // 5 + 145 = 150, exactly the limit: the paste is taken and put in upper case.
        QTest::newRow("exactly the room left")
            << "keyboard" << false << words.left(145) << "LOT 1" + words.left(145).toUpper();
        // The paste replaces the selected "LOT 1", so the whole 150 are free; counting the old 5
        // characters would wrongly refuse it.
        QTest::newRow("150 in place of the selection")
            << "keyboard" << true << words.left(150) << words.left(150).toUpper();
        QString tabbed = words.left(150);
        // Inserted from position 125 down to 25, so that a tab does not shift the places still to
        // come. The text has 155 characters with the tabs and 150 without them, which fits.
        for (int i = 5; i > 0; --i)
            tabbed.insert(i * 25, '\t');
        QTest::newRow("155 with 5 tabs in place of the selection")
            << "menu" << true << tabbed << words.left(150).toUpper();
    }
    void aPasteLongerThanTheBoxIsRefusedAndSaid() {
        QFETCH(QString, way);
        QFETCH(bool, replace);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        WorksEditor e;
        MessageScript messages;
        ModalScript script({[&](QDialog&) {
            // The room left in the data rows is worked out from this limit, so it is confirmed
            // before anything is pasted.
            QCOMPARE(e.name->maxLength(), 150);
            e.name->setText("LOT 1");
            e.name->setFocus();
            // With the text selected the paste replaces it; otherwise the cursor goes to the end
            // and the paste is added after "LOT 1".
            if (replace)
                e.name->selectAll();
            else
                e.name->end(false);
            bringIn(e.name, way, text);
            if (shown.isEmpty()) {
                // Waited for, as the message may come only once the event loop runs again after
                // the paste.
                QTRY_COMPARE(
                    messages.texts(),
                    QStringList{"Le texte collé dépasse 150 caractères : il n'a pas été collé."});
                QCOMPARE(e.name->text(), QString("LOT 1"));
            } else {
                QCOMPARE(e.name->text(), shown);
                QVERIFY(messages.asked().isEmpty());
            }
            // The checks are on the box alone, so the dialog is cancelled and nothing is written
            // to the record.
            e.dialog.reject();
        }});
        Modal::exec(e.dialog);
    }

    void theDialogIsFixedAndCentred() {
        Record r = payment();
        PaymentEditor editor(r);
        ModalScript script({[&](QDialog&) {
            // Equal smallest and largest sizes are what keep the dialog from being resized.
            QCOMPARE(editor.minimumSize(), editor.maximumSize());
            // The available area leaves out task bars and panels, so the centre is that of the
            // space open to windows.
            const QRect screen = editor.screen()->availableGeometry();
            // (within the window frame's few pixels)
            QVERIFY((editor.frameGeometry().center() - screen.center()).manhattanLength() <= 8);
            QCOMPARE(editor.okButton()->text(), QString("OK"));
            QCOMPARE(editor.cancelButton()->text(), QString("Annuler"));
            editor.reject();
        }});
        Modal::exec(editor);
    }
};

QTEST_MAIN(TstRecordDialog)
#include "tst_recorddialog.moc"
