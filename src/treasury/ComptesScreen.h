#pragma once
// The accounts screen TF_Comptes ("COMPTES"): the treasury accounts of the
// shared list with their balances computed by the server, kept current by
// every change that moves a balance; adding, modifying and deleting through
// the account editor TF_ADD_MODIFIER_COMPTES ("AJOUTER COMPTE").
//
// An account named by a payment, a purchase or a movement keeps its name
// and cannot be deleted; "CAISSE" is never renamed nor deleted. A deletion
// is refused, in this order: an opening balance other than 0 ("Vous ne
// pouvez pas supprimer un compte qui a du crédit."), "CAISSE" ("Vous ne
// pouvez pas supprimer ce compte"), an account in use ("Compte Utulisé.");
// otherwise it is asked once.

#include "ui/RecordDialog.h"

#include <QDate>
#include <QDialog>

class QLineEdit;

namespace dalu {

class Data1;
class DataGrid;
class DateEdit;
class LookupCombo;
class MoneyEdit;
class RecordCommands;

class TF_ADD_MODIFIER_COMPTES : public RecordDialog {
    Q_OBJECT
public:
    // `nameLocked`: the account's name may not change (shown, not editable).
    TF_ADD_MODIFIER_COMPTES(Record& record, bool nameLocked, QWidget* parent = nullptr);

    QLineEdit* nameBox() const { return name_; }
    LookupCombo* typeBox() const { return type_; }
    DateEdit* dateBox() const { return date_; }
    MoneyEdit* soldeBox() const { return solde_; }

private:
    QLineEdit* name_;
    LookupCombo* type_;
    DateEdit* date_;
    MoneyEdit* solde_;
};

class TF_Comptes : public QDialog {
    Q_OBJECT
public:
    explicit TF_Comptes(Data1& data, QWidget* parent = nullptr);
    ~TF_Comptes() override;

    DataGrid* grid() const { return grid_; }
    RecordCommands* commands() const { return cmd_; }
    QString currentCompte() const;

private:
    void showComptes();

    Data1& data_;
    DataGrid* grid_;
    RecordCommands* cmd_;
    QDate today_;
    bool openedComptes_ = false;
};

// Makes the "Comptes" button and the "COMPTS" tile open the screen.
void registerComptesScreen();

} // namespace dalu
