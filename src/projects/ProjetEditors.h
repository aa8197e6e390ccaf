#pragma once
// The five editors of the project workspace: client company, project,
// contract, block and block works. Each edits the row the workspace has put in
// insert or edit state; the workspace sets the caption, then posts or cancels
// after the editor closes. No editor shows a message: OK stays in the dialog,
// with the focus on the field to fill, while a required entry is empty.

#include "ui/RecordDialog.h"

#include <QSqlDatabase>

class QLabel;
class QLineEdit;

namespace dalu {

class DateEdit;
class LookupCombo;
class MoneyEdit;
class NumberEdit;
class UpperLineEdit;

// Four framed groups: the company, its contacts, its tax numbers, its account.
// RIB is not edited here.
class TF_Ajouter_Modifier_ENTREPRISE : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_ENTREPRISE(Record& record, QWidget* parent = nullptr);

    UpperLineEdit* nameBox() const { return name_; }
    QLineEdit* arabicNameBox() const { return arabic_; }
    MoneyEdit* capitalBox() const { return capital_; }
    // The box bound to `column`, or nullptr.
    QWidget* field(const QString& column) const;

private:
    UpperLineEdit* name_;
    QLineEdit* arabic_;
    MoneyEdit* capital_;
};

// The company is chosen among "N° NAME" texts; both the company and the name
// are required, and when both are missing the focus ends on the name.
class TF_Ajouter_Modifier_PROJET : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_PROJET(Record& record, const QSqlDatabase& db, QWidget* parent = nullptr);

    UpperLineEdit* nameBox() const { return name_; }
    QLineEdit* placeBox() const { return place_; }
    LookupCombo* companyBox() const { return company_; }
    QLineEdit* remarkBox() const { return remark_; }

private:
    UpperLineEdit* name_;
    QLineEdit* place_;
    LookupCombo* company_;
    QLineEdit* remark_;
};

// A contract: designation (required), number, lot, dates and the two rates in
// percent. The number cannot be changed once blocks, statements or payments
// refer to it (they would be left under the old number).
class TF_Ajouter_Modifier_CONTRAT : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_CONTRAT(Record& record, QWidget* parent = nullptr);

    QLineEdit* designationBox() const { return designation_; }
    NumberEdit* numberBox() const { return number_; }
    QLineEdit* lotBox() const { return lot_; }
    DateEdit* startBox() const { return start_; }
    DateEdit* endBox() const { return end_; }
    NumberEdit* taxBox() const { return tax_; }
    NumberEdit* retentionBox() const { return retention_; }
    void setNumberLocked(bool locked);

private:
    QLineEdit* designation_;
    NumberEdit* number_;
    QLineEdit* lot_;
    DateEdit* start_;
    DateEdit* end_;
    NumberEdit* tax_;
    NumberEdit* retention_;
};

// A block: name (upper case, required), type chosen among the types already
// used or typed anew (upper case), remark. The name cannot be changed once
// block works refer to it: it is then shown and kept exactly as stored.
class TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC(Record& record, const QSqlDatabase& db,
                                            QWidget* parent = nullptr);

    UpperLineEdit* nameBox() const { return name_; }
    LookupCombo* typeBox() const { return type_; }
    QLineEdit* remarkBox() const { return remark_; }
    void setNameLocked(bool locked);

private:
    UpperLineEdit* name_;
    LookupCombo* type_;
    QLineEdit* remark_;
    bool nameLocked_ = false;
};

// A priced works item of a block: the works chosen in the catalog (its unit
// shown beside it), the contracted quantity and the two unit prices. Choosing
// a works item copies nothing into the prices.
class TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC_TRAVAUX : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC_TRAVAUX(Record& record, const QSqlDatabase& db,
                                                    QWidget* parent = nullptr);

    LookupCombo* worksBox() const { return works_; }
    QLabel* unitLabel() const { return unit_; }
    MoneyEdit* quantityBox() const { return quantity_; }
    MoneyEdit* subcontractPriceBox() const { return subcontract_; }
    MoneyEdit* labourPriceBox() const { return labour_; }
    QLineEdit* remarkBox() const { return remark_; }

private:
    void showUnit();

    LookupCombo* works_;
    QLabel* unit_;
    MoneyEdit* quantity_;
    MoneyEdit* subcontract_;
    MoneyEdit* labour_;
    QLineEdit* remark_;
};

} // namespace dalu
