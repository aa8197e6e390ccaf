#pragma once
// The two editors of the works catalog: a works item (name and unit in upper
// case, labour price, remark) and one of its details (the name keeps its
// case). The catalog screen puts the row in insert or edit state, sets the
// caption, and posts or cancels after the editor closes.

#include "ui/RecordDialog.h"

class QLineEdit;

namespace dalu {

class MoneyEdit;
class UpperLineEdit;

class TF_Ajouter_Modifier_TRAVAUX : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_TRAVAUX(Record& record, QWidget* parent = nullptr);

    UpperLineEdit* nameBox() const { return name_; }
    MoneyEdit* priceBox() const { return price_; }
    UpperLineEdit* unitBox() const { return unit_; }
    QLineEdit* remarkBox() const { return remark_; }

private:
    UpperLineEdit* name_;
    MoneyEdit* price_;
    UpperLineEdit* unit_;
    QLineEdit* remark_;
};

class TF_Ajouter_Modifier_TRAVAUX_DETAIL : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_TRAVAUX_DETAIL(Record& record, QWidget* parent = nullptr);

    QLineEdit* nameBox() const { return name_; }
    MoneyEdit* priceBox() const { return price_; }
    QLineEdit* remarkBox() const { return remark_; }

private:
    QLineEdit* name_;
    MoneyEdit* price_;
    QLineEdit* remark_;
};

} // namespace dalu
