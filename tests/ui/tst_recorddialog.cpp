// The editor dialog base: fields loaded from and written to a Record, rules
// run on OK in order with the focus on the failing field and no message,
// Escape as "Annuler", Enter as Tab.

#include "ui/DateEdit.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/NumberEdit.h"
#include "ui/RecordDialog.h"
#include "ui/UpperLineEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace dalu;

namespace {
// Laid out as the client-payment editor, with its checks in their order.
class PaymentEditor : public RecordDialog {
public:
    DateEdit* date;
    LookupCombo* mode;
    QLineEdit* cheque;
    LookupCombo* account;
    MoneyEdit* amount;
    QCheckBox* valid;
    QPlainTextEdit* note;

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
        form()->addRow(QString(), valid);
        bind("VALIDE", valid);
        note = addField("Observation :", "OBSERVATION", new QPlainTextEdit);
        note->setFixedHeight(50);
        const QStringList columns{"DATE_PAIEMENT", "MODE_REGLEMENT", "N_CHEQUE",   "COMPTE1",
                                  "MONTANT",       "VALIDE",         "OBSERVATION"};
        const QList<QWidget*> fields{date, mode, cheque, account, amount, valid, note};
        for (int i = 0; i < fields.size(); ++i)
            fields[i]->setObjectName(columns[i]);

        requireFilled(date);
        requireFilled(mode);
        requireFilled(account);
        requireFilled(amount);
        addRule(
            amount, [this] { return amount->value().value_or(0) > 0; }, {}, true);
        addRule(cheque, [this] { return mode->key() != QVariant("Cheque") || !isBlank(cheque); });
    }
};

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
    return f ? f->objectName() : QString();
}
} // namespace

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
        QTest::newRow("zero") << "Virement"
                              << ""
                              << "CAISSE"
                              << "0" << true << "MONTANT";
        QTest::newRow("negative") << "Virement"
                                  << ""
                                  << "CAISSE"
                                  << "-50" << true << "MONTANT";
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
            if (!date) editor.date->clearValue();
            editor.mode->setKey(mode.isEmpty() ? QVariant() : QVariant(mode));
            editor.cheque->setText(cheque);
            editor.account->setKey(account.isEmpty() ? QVariant() : QVariant(account));
            editor.amount->setFocus();
            editor.amount->selectAll();
            QTest::keyClicks(editor.amount, amount);
            if (amount.isEmpty()) QTest::keyClick(editor.amount, Qt::Key_Delete);
            QTest::mouseClick(editor.okButton(), Qt::LeftButton);
            if (focus.isEmpty()) return; // closed with OK
            QVERIFY(editor.isVisible());
            QCOMPARE(focusName(), focus);
            if (focus == "MONTANT" && !amount.isEmpty())
                QCOMPARE(editor.amount->selectedText(), editor.amount->text());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }});
        const int result = Modal::exec(editor);
        QCOMPARE(result, focus.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QVERIFY(messages.asked().isEmpty());
    }

    void fieldsAreLoadedWhenShownAndWrittenBackOnOk() {
        Record r = payment();
        r.setValue("N_CHEQUE", "0012");
        r.setValue("OBSERVATION", "avance");
        PaymentEditor editor(r);
        ModalScript script({[&](QDialog&) {
            QCOMPARE(editor.date->text(), QString("01/05/2024"));
            QCOMPARE(editor.mode->currentText(), QString("Virement"));
            QCOMPARE(editor.account->currentText(), QString("CAISSE"));
            QCOMPARE(editor.amount->text(), QString("1 500.50"));
            QVERIFY(editor.valid->isChecked());
            QCOMPARE(editor.note->toPlainText(), QString("avance"));
            QCOMPARE(editor.cheque->maxLength(), 50); // the column's size

            editor.cheque->clear();
            editor.valid->setChecked(false);
            editor.amount->setValue(75.25);
            editor.date->setDate(QDate(2024, 6, 30));
            editor.accept();
        }});
        QCOMPARE(Modal::exec(editor), int(QDialog::Accepted));
        QVERIFY(r.value("N_CHEQUE").isNull()); // an emptied box is an empty value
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
            visited << focusName();
            for (int i = 0; i < 6; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                visited << focusName();
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(editor.note->toPlainText(), QString("\n"));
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
        Record r = Record::append("PROJET");
        RecordDialog editor(r);
        auto* company = editor.addField("Entreprise :", "NUM_ENTREPRISE", new LookupCombo);
        auto* name = editor.addField("Projet :", "PROJET", new UpperLineEdit);
        name->setObjectName("PROJET");
        editor.requireFilled(company);
        editor.requireFilled(name);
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
        editor.requireFilled(name, "Travaux obligatoire.");
        MessageScript messages;
        ModalScript script({[&](QDialog&) {
            editor.accept();
            QCOMPARE(messages.texts(), QStringList{"Travaux obligatoire."});
            QCOMPARE(QApplication::focusWidget(), name);
            editor.reject();
        }});
        Modal::exec(editor);
    }

    void theDialogIsFixedAndCentred() {
        Record r = payment();
        PaymentEditor editor(r);
        ModalScript script({[&](QDialog&) {
            QCOMPARE(editor.minimumSize(), editor.maximumSize());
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
