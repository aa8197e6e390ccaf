#pragma once
// The dialogs of the cash-movement screen:
// - TF_Ajouter_Modifier_Encaissement_decaissement: one movement (date,
//   project, category, reason, account, reference, amount above 0, remark);
//   the reasons and remarks already used are suggested, read again on entry.
//   The "+" beside the category adds one (TF_Categorie) and chooses it.
// - TF_Categorie: a new category, a receipt one unless unticked; a name that
//   exists already, whatever its case, is refused.
// - TF_Transfert: an amount moved from one account to another, with each
//   account's current balance beside it; written, changed and deleted as one
//   pair of movements (treasury::saveTransfer).

#include "treasury/TreasuryQueries.h"
#include "ui/RecordDialog.h"

#include <optional>

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace dalu {

class Data1;
class DateEdit;
class LookupCombo;
class MoneyEdit;
class SuggestionCombo;

class TF_Ajouter_Modifier_Encaissement_decaissement : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_Encaissement_decaissement(Record& record, Data1& data,
                                                  QWidget* parent = nullptr);

    DateEdit* dateBox() const { return date_; }
    LookupCombo* projetBox() const { return projet_; }
    LookupCombo* categorieBox() const { return categorie_; }
    QToolButton* addCategorieButton() const { return addCategorie_; }
    SuggestionCombo* motifBox() const { return motif_; }
    LookupCombo* compteBox() const { return compte_; }
    QLineEdit* referenceBox() const { return reference_; }
    MoneyEdit* montantBox() const { return montant_; }
    DateEdit* dateReferenceBox() const { return dateReference_; }
    SuggestionCombo* observationBox() const { return observation_; }

    // Re-reads the lists of projects and categories (done on entering them).
    void readProjets();
    void readCategories();
    // "+": the category dialog; a category added becomes this movement's.
    bool addCategorie();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readComptes();

    Data1& data_;
    DateEdit* date_;
    LookupCombo* projet_;
    LookupCombo* categorie_;
    QToolButton* addCategorie_;
    SuggestionCombo* motif_;
    LookupCombo* compte_;
    QLineEdit* reference_;
    MoneyEdit* montant_;
    DateEdit* dateReference_;
    SuggestionCombo* observation_;
};

class TF_Categorie : public RecordDialog {
    Q_OBJECT
public:
    explicit TF_Categorie(Data1& data, QWidget* parent = nullptr);

    QLineEdit* nameBox() const { return name_; }
    QCheckBox* receiptBox() const { return receipt_; }
    // The name saved, empty when none was.
    QString saved() const { return saved_; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    bool save();

    Data1& data_;
    QLineEdit* name_;
    QCheckBox* receipt_;
    QString saved_;
};

class TF_Transfert : public RecordDialog {
    Q_OBJECT
public:
    // A new transfer, or the one of `existing` to change.
    TF_Transfert(Data1& data, std::optional<treasury::Transfer> existing = std::nullopt,
                 QWidget* parent = nullptr);
    ~TF_Transfert() override;

    LookupCombo* fromBox() const { return from_; }
    LookupCombo* toBox() const { return to_; }
    QLineEdit* fromBalance() const { return fromSolde_; }
    QLineEdit* toBalance() const { return toSolde_; }
    DateEdit* dateBox() const { return date_; }
    MoneyEdit* montantBox() const { return montant_; }
    QLineEdit* observationBox() const { return observation_; }
    // The transfer as the boxes hold it.
    treasury::Transfer typed() const;
    const std::optional<treasury::Transfer>& stored() const { return original_; }

private:
    void fill(const treasury::Transfer& t);
    void readComptes();
    void showBalances();
    bool save();

    Data1& data_;
    std::optional<treasury::Transfer> original_;
    LookupCombo* from_;
    LookupCombo* to_;
    QLineEdit* fromSolde_;
    QLineEdit* toSolde_;
    DateEdit* date_;
    MoneyEdit* montant_;
    QLineEdit* observation_;
    bool openedComptes_ = false;
};

} // namespace dalu
