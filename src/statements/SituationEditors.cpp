/*
 * Builds the two entry dialogs for a contract's statements and client payments. Each constructor
 * ties its boxes to the record's columns with addField(), then adds the checks, from the plain
 * required fields to the rules that compare values. Nothing is saved here. The payment dialog also
 * uses the treasury accounts shared through Data1, which it opens if they are closed and, in that
 * case, closes again in its destructor.
 */
#include "statements/SituationEditors.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "ui/DateEdit.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/Named.h"
#include "ui/NumberEdit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

namespace dalu {

namespace {
// Gives the statement's date, start and end the same limits, from 1 January 2000 to 1 January
// 3000.
DateEdit* statementDate() {
    auto* d = new DateEdit;
    d->setAlignment(Qt::AlignCenter);
    d->setRange(QDate(2000, 1, 1), QDate(3000, 1, 1));
    return d;
}

} // namespace

TF_Ajouter_Modifier_PROJET_SITUATION::TF_Ajouter_Modifier_PROJET_SITUATION(Record& record,
                                                                           QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_PROJET_SITUATION"));
    // DATE_SUTUATION is the column's real spelling, used by the queries too: correcting it here
    // alone would break the link with the record.
    date_ = addField(QStringLiteral("Date Situation :"), QStringLiteral("DATE_SUTUATION"),
                     named(statementDate(), QStringLiteral("DATE_SUTUATION")));
    number_ = addField(QStringLiteral("N° :"), QStringLiteral("N_SITUATION"),
                       named(new QLineEdit, QStringLiteral("N_SITUATION")));
    number_->setAlignment(Qt::AlignCenter);
    du_ = addField(QStringLiteral("Début Situation :"), QStringLiteral("DU"),
                   named(statementDate(), QStringLiteral("DU")));
    au_ = addField(QStringLiteral("Fin :"), QStringLiteral("AU"),
                   named(statementDate(), QStringLiteral("AU")));
    penalty_ = addField(QStringLiteral("Penalité :"), QStringLiteral("PENALITE"),
                        named(new MoneyEdit, QStringLiteral("PENALITE")));
    addField(QStringLiteral("Autres retenues :"), QStringLiteral("AUTRES_RETENUE"),
             named(new MoneyEdit, QStringLiteral("AUTRES_RETENUE")));
    remark_ = addField(QStringLiteral("Observation :"), QStringLiteral("OBSERVATION"),
                       named(new QLineEdit, QStringLiteral("OBSERVATION")));
    // A statement is dated and numbered, and its period runs forward.
    requireFilled(date_, QStringLiteral("La date de la situation est obligatoire."));
    requireFilled(number_, QStringLiteral("Le numéro de la situation est obligatoire."));
    // toInt() returns 0 for text that is not a whole number, so this one test refuses "abc",
    // "2.5", "0" and "-1" alike.
    addRule(
        number_, [this] { return number_->text().trimmed().toInt() > 0; },
        QStringLiteral("Le numéro de la situation doit être un nombre entier positif."), true);
    requireFilled(du_, QStringLiteral("La date de début de la situation (Du) est obligatoire."));
    requireFilled(au_, QStringLiteral("La date de fin de la situation (Au) est obligatoire."));
    // Equal dates pass, which allows a period of one day. The two required checks are added first,
    // so an empty end gets its own message rather than this one.
    addRule(
        au_, [this] { return fieldValue(au_).toDate() >= fieldValue(du_).toDate(); },
        QStringLiteral("La fin de la situation (Au) ne peut pas être avant son début (Du)."));
    setFixedWidth(420);
}

// These texts also serve as the keys of the list. "Cheque", without an accent, is compared letter
// for letter by the cheque rule below, so the two must change together.
QStringList TF_Ajouter_Modifier_PROJET_PAIEMENT::modes() {
    return {QStringLiteral("Espèces"), QStringLiteral("Cheque"), QStringLiteral("Virement"),
            QStringLiteral("Versement")};
}

TF_Ajouter_Modifier_PROJET_PAIEMENT::TF_Ajouter_Modifier_PROJET_PAIEMENT(Record& record,
                                                                         QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_PROJET_PAIEMENT"));
    date_ = addField(QStringLiteral("Date :"), QStringLiteral("DATE_PAIEMENT"),
                     named(new DateEdit, QStringLiteral("DATE_PAIEMENT")));
    mode_ = named(new LookupCombo, QStringLiteral("MODE_REGLEMENT"));
    mode_->setItems(modes());
    addField(QStringLiteral("Mode :"), QStringLiteral("MODE_REGLEMENT"), mode_);
    cheque_ = addField(QStringLiteral("N° Cheque :"), QStringLiteral("N_CHEQUE"),
                       named(new QLineEdit, QStringLiteral("N_CHEQUE")));

    // The treasury accounts, kept open while the dialog exists (and left open
    // when another screen had opened them).
    account_ = named(new LookupCombo, QStringLiteral("COMPTE1"));
    // Without a Data1, or after a database error, the dialog still opens, but the list of accounts
    // is left unfilled and the required account blocks OK.
    if (Data1* data = Data1::instance()) {
        try {
            // No columns means that the accounts are not open. The flag is set only after
            // openCOMPTES() has returned, so a failed opening is not followed by a close in the
            // destructor.
            if (data->COMPTES().columnCount() == 0) {
                data->openCOMPTES();
                openedAccounts_ = true;
            }
            account_->setRows(data->COMPTES(), QStringLiteral("COMPTE1"),
                              QStringLiteral("COMPTE1"));
        } catch (const DbError& e) {
            Messages::error(e.text());
        }
    }
    addField(QStringLiteral("Compte :"), QStringLiteral("COMPTE1"), account_);
    amount_ = addField(QStringLiteral("Montant :"), QStringLiteral("MONTANT"),
                       named(new MoneyEdit, QStringLiteral("MONTANT")));
    valid_ = named(new QCheckBox(QStringLiteral("Paiement Valide")), QStringLiteral("VALIDE"));
    // The check box carries its own caption, so it is added with an empty label and bound to its
    // column by hand instead of through addField().
    form()->addRow(QString(), valid_);
    bind(QStringLiteral("VALIDE"), valid_);
    remark_ = addField(QStringLiteral("Observation :"), QStringLiteral("OBSERVATION"),
                       named(new QLineEdit, QStringLiteral("OBSERVATION")));

    requireFilledSaid(date_);
    requireFilledSaid(mode_);
    requireFilledSaid(account_);
    requireFilledSaid(amount_);
    addRule(
        amount_, [this] { return amount_->value().value_or(0) > 0; },
        QStringLiteral("Le montant doit être supérieur à 0."), true);
    // The number is demanded for the mode "Cheque" alone; with another mode the box may stay
    // empty.
    addRule(
        cheque_,
        [this] {
            return mode_->key() != QVariant(QStringLiteral("Cheque")) || !isBlank(cheque_);
        },
        QStringLiteral("Le numéro du chèque est obligatoire pour un paiement par chèque."));
    setFixedWidth(420);
}

// Closes the accounts only if this dialog opened them: another screen may still be using a set
// that was open before. The instance is asked for again because it may be gone by now.
TF_Ajouter_Modifier_PROJET_PAIEMENT::~TF_Ajouter_Modifier_PROJET_PAIEMENT() {
    if (openedAccounts_)
        if (Data1* data = Data1::instance()) data->closeCOMPTES();
}

} // namespace dalu
