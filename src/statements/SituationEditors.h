#pragma once
// The two editors of the statement workspace: a statement's header and a
// client payment. The workspace fills the record's defaults, sets the
// caption, and posts or cancels after the dialog closes.

#include "ui/RecordDialog.h"

class QCheckBox;
class QLineEdit;

namespace dalu {

class DateEdit;
class LookupCombo;
class MoneyEdit;

// Statement header: date, number, period, penalty, remark. On OK, each with
// its message: a date, a number, both ends of the period, and an end ("Au")
// that is not before the start ("Du").
class TF_Ajouter_Modifier_PROJET_SITUATION : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_PROJET_SITUATION(Record& record, QWidget* parent = nullptr);

    DateEdit* dateBox() const { return date_; }
    QLineEdit* numberBox() const { return number_; }
    DateEdit* startBox() const { return du_; }
    DateEdit* endBox() const { return au_; }
    MoneyEdit* penaltyBox() const { return penalty_; }
    QLineEdit* remarkBox() const { return remark_; }

private:
    DateEdit* date_;
    QLineEdit* number_;
    DateEdit* du_;
    DateEdit* au_;
    MoneyEdit* penalty_;
    QLineEdit* remark_;
};

// Client payment. On OK, in order: a date, a mode, an account, an amount, an
// amount above 0 (its text selected), and a number for a payment by cheque.
class TF_Ajouter_Modifier_PROJET_PAIEMENT : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_PROJET_PAIEMENT(Record& record, QWidget* parent = nullptr);
    ~TF_Ajouter_Modifier_PROJET_PAIEMENT() override;

    // The modes a client pays by ("A Terme" is not one of them).
    static QStringList modes();

    DateEdit* dateBox() const { return date_; }
    LookupCombo* modeBox() const { return mode_; }
    QLineEdit* chequeBox() const { return cheque_; }
    LookupCombo* accountBox() const { return account_; }
    MoneyEdit* amountBox() const { return amount_; }
    QCheckBox* validBox() const { return valid_; }
    QLineEdit* remarkBox() const { return remark_; }

private:
    DateEdit* date_;
    LookupCombo* mode_;
    QLineEdit* cheque_;
    LookupCombo* account_;
    MoneyEdit* amount_;
    QCheckBox* valid_;
    QLineEdit* remark_;
    bool openedAccounts_ = false;
};

} // namespace dalu
