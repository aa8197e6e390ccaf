#pragma once
// The small editors of the purchases: a supplier, one of his opening
// balances, a product, a line of a purchase document, a separate payment to
// a supplier and the payment made on a document. The screen (or the
// document) puts the row in insert or edit state, sets the caption and
// saves on OK; a supplier or a product can also be created on the fly from
// the document with the same editors (createFournisseur / createProduit).

#include "ui/RecordDialog.h"

#include <QDateTime>
#include <QSqlDatabase>

class QLineEdit;
class QToolButton;

namespace dalu {

class Data1;
class DateEdit;
class LookupCombo;
class MoneyEdit;
class NumberEdit;
class UpperLineEdit;

class TF_Ajouter_Modifier_Fournisseur : public RecordDialog {
    Q_OBJECT
public:
    // `nameLocked`: purchases, payments or opening balances name the
    // supplier, so his name cannot change (it stays shown).
    TF_Ajouter_Modifier_Fournisseur(Record& record, bool nameLocked, QWidget* parent = nullptr);

    UpperLineEdit* nameBox() const { return name_; }
    QLineEdit* addressBox() const { return address_; }
    QLineEdit* mobile1Box() const { return mobile1_; }
    QLineEdit* mobile2Box() const { return mobile2_; }
    QLineEdit* remarkBox() const { return remark_; }

private:
    UpperLineEdit* name_;
    QLineEdit* address_;
    QLineEdit* mobile1_;
    QLineEdit* mobile2_;
    QLineEdit* remark_;
};

class TF_Ajouter_Modifier_FOURNISSEUR_SOLDE_INITIAL : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_FOURNISSEUR_SOLDE_INITIAL(Record& record, const QSqlDatabase& db,
                                                  QWidget* parent = nullptr);
    LookupCombo* projectBox() const { return project_; }
    MoneyEdit* amountBox() const { return amount_; }

private:
    LookupCombo* project_;
    MoneyEdit* amount_;
};

class TF_Ajouter_Modifier_Produit : public RecordDialog {
    Q_OBJECT
public:
    // `nameLocked`: purchase lines name the product.
    TF_Ajouter_Modifier_Produit(Record& record, bool nameLocked, QWidget* parent = nullptr);
    UpperLineEdit* nameBox() const { return name_; }

private:
    UpperLineEdit* name_;
};

class TF_Ajouter_Modifier_ACHAT_LIG : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_ACHAT_LIG(Record& record, const QSqlDatabase& db,
                                  QWidget* parent = nullptr);
    LookupCombo* productBox() const { return product_; }
    NumberEdit* quantityBox() const { return quantity_; }
    MoneyEdit* priceBox() const { return price_; }
    QToolButton* newProductButton() const { return newProduct_; }
    // The button beside the product: a new product, chosen for this line.
    bool newProduct();

private:
    void readProducts();

    QSqlDatabase db_;
    LookupCombo* product_;
    NumberEdit* quantity_;
    MoneyEdit* price_;
    QToolButton* newProduct_;
};

// A separate payment to a supplier ("Règlement").
class TF_Ajouter_Modifier_ACHAT_VERSEMENT : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_ACHAT_VERSEMENT(Record& record, Data1& data, QWidget* parent = nullptr);
    LookupCombo* supplierBox() const { return supplier_; }
    LookupCombo* projectBox() const { return project_; }
    DateEdit* dateBox() const { return date_; }
    LookupCombo* modeBox() const { return mode_; }
    MoneyEdit* amountBox() const { return amount_; }
    LookupCombo* accountBox() const { return account_; }
    QLineEdit* remarkBox() const { return remark_; }
    NumberEdit* oldBalanceBox() const { return old_; }
    NumberEdit* newBalanceBox() const { return new_; }

private:
    void readOldBalance();

    Data1& data_;
    LookupCombo* supplier_;
    LookupCombo* project_;
    DateEdit* date_;
    LookupCombo* mode_;
    MoneyEdit* amount_;
    LookupCombo* account_;
    QLineEdit* remark_;
    NumberEdit* old_;
    NumberEdit* new_;
    double oldBalance_ = 0;
};

// The payment made on a purchase document.
class TF_Ajouter_Modifier_ACHAT_VERSEMENT2 : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_ACHAT_VERSEMENT2(Record& record, Data1& data, QWidget* parent = nullptr);
    LookupCombo* modeBox() const { return mode_; }
    MoneyEdit* amountBox() const { return amount_; }
    LookupCombo* accountBox() const { return account_; }
    QLineEdit* remarkBox() const { return remark_; }
    NumberEdit* oldBalanceBox() const { return old_; }
    NumberEdit* documentBox() const { return document_; }
    NumberEdit* totalBox() const { return total_; }
    NumberEdit* newBalanceBox() const { return new_; }

private:
    Data1& data_;
    LookupCombo* mode_;
    MoneyEdit* amount_;
    LookupCombo* account_;
    QLineEdit* remark_;
    NumberEdit* old_;
    NumberEdit* document_;
    NumberEdit* total_;
    NumberEdit* new_;
};

// A new supplier or product from inside a document, through its own
// editor: the name saved, or empty when none was (Annuler, an empty name).
// A refusal keeps the editor open with the server's text.
QString createFournisseur(QWidget* parent);
QString createProduit(QWidget* parent);

} // namespace dalu
