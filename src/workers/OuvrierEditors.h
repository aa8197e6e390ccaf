#pragma once
// The two editors of the worker register: a worker (name and trade in upper
// case, address, two telephones, remark) and one of his opening balances (a
// project and an amount). The register puts the row in insert or edit
// state, sets the caption, and saves on OK.

#include "ui/RecordDialog.h"

#include <QSqlDatabase>

class QLineEdit;

namespace dalu {

class LookupCombo;
class MoneyEdit;
class UpperLineEdit;

class TF_Ajouter_Modifier_OUVRIER : public RecordDialog {
    Q_OBJECT
public:
    // `nameLocked`: rows of the work log, the payments or the opening
    // balances name the worker, so his name cannot change (it stays shown).
    TF_Ajouter_Modifier_OUVRIER(Record& record, bool nameLocked, QWidget* parent = nullptr);

    UpperLineEdit* nameBox() const { return name_; }
    UpperLineEdit* typeBox() const { return type_; }
    QLineEdit* addressBox() const { return address_; }
    QLineEdit* mobile1Box() const { return mobile1_; }
    QLineEdit* mobile2Box() const { return mobile2_; }
    QLineEdit* remarkBox() const { return remark_; }

private:
    UpperLineEdit* name_;
    UpperLineEdit* type_;
    QLineEdit* address_;
    QLineEdit* mobile1_;
    QLineEdit* mobile2_;
    QLineEdit* remark_;
};

class TF_Ajouter_Modifier_OUVRIER_SOLDE_INITIAL : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_OUVRIER_SOLDE_INITIAL(Record& record, const QSqlDatabase& db,
                                              QWidget* parent = nullptr);

    LookupCombo* projectBox() const { return project_; }
    MoneyEdit* amountBox() const { return amount_; }

private:
    LookupCombo* project_;
    MoneyEdit* amount_;
};

} // namespace dalu
