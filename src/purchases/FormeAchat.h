#pragma once
// The purchase document TF_Forme_Achat ("Bon d'Achat"): the header (project,
// supplier, date, the number after "Bon N°:"), the lines, the discount and
// the tax rate, the totals the database computes from the stored lines, and
// the payment made on the document ("Règlement").
//
// It saves as the user goes: leaving the project, the supplier or the date,
// or validating the discount or the rate, saves the header; each line is
// saved by its editor. A new document is first saved once a project is
// chosen, and its line buttons wait for that. A new document (OK and
// "Annuler" shown) that closes without OK is deleted with its lines by the
// caller; an existing one has no OK: Escape or the close box keep
// everything saved, and save what was typed in the header.

#include "data/Record.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace dalu {

class Data1;
class DataGrid;
class TabbedReads;
class DateEdit;
class LookupCombo;
class MoneyEdit;
class NumberEdit;
class RecordCommands;

class TF_Forme_Achat : public QDialog {
    Q_OBJECT
public:
    // `header`: the purchase row, new (insertSave) or stored.
    TF_Forme_Achat(Data1& data, Record& header, bool insertSave, QWidget* parent = nullptr);
    ~TF_Forme_Achat() override;

    bool insertSave() const { return insertSave_; }
    Record& header() { return header_; }
    // True once the header is stored (the line buttons are enabled then).
    bool isSaved() const { return !header_.isInsert(); }
    // The suppliers whose payments may pay otherwise after this document's
    // changes: the one it had when opened and the one it has now.
    QStringList suppliersTouched() const;

    LookupCombo* projectBox() const { return project_; }
    LookupCombo* supplierBox() const { return supplier_; }
    DateEdit* dateBox() const { return date_; }
    QToolButton* newSupplierButton() const { return newSupplier_; }
    QLabel* numberLabel() const { return number_; }
    QWidget* linePanel() const { return linePanel_; }
    DataGrid* lines() const { return lines_; }
    RecordCommands* lineCommands() const { return lineCmd_; }
    MoneyEdit* remiseBox() const { return remise_; }
    NumberEdit* tauxBox() const { return taux_; }
    NumberEdit* htBox() const { return ht_; }
    NumberEdit* tvaBox() const { return tva_; }
    NumberEdit* netBox() const { return net_; }
    QPushButton* reglementButton() const { return reglement_; }
    QLineEdit* remarkBox() const { return remark_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Saves what the header boxes hold. Quietly false while a new document
    // has no project yet; any other refusal is said once.
    bool saveHeader();
    // The supplier button: a new supplier, chosen for this purchase.
    bool newSupplier();
    // "Règlement": the payment made on this document.
    bool reglement();
    // Re-reads the lines and the stored header (totals).
    void reread();

public slots:
    void reject() override;
    void accept() override;

private:
    QString openedSupplier_;
    void buildHeader(QWidget* box);
    void buildTotals(QWidget* box);
    void setupLines();
    void showHeader();
    void storeHeader();
    void readChoices();
    bool headerChanged() const;
    // Why the discount or the rate typed, or the totals they make with the
    // lines, cannot be saved (naming the box); empty when they can.
    QString boxesProblem() const;
    QString totalsProblem(double linesTotal) const;
    void updateLineButtons();

    Data1& data_;
    Record& header_;
    bool insertSave_;
    LookupCombo* project_ = nullptr;
    LookupCombo* supplier_ = nullptr;
    DateEdit* date_ = nullptr;
    QToolButton* newSupplier_ = nullptr;
    QLabel* number_ = nullptr;
    QWidget* linePanel_ = nullptr;
    DataGrid* lines_ = nullptr;
    RecordCommands* lineCmd_ = nullptr;
    MoneyEdit* remise_ = nullptr;
    NumberEdit* taux_ = nullptr;
    NumberEdit* ht_ = nullptr;
    NumberEdit* tva_ = nullptr;
    NumberEdit* net_ = nullptr;
    QPushButton* reglement_ = nullptr;
    QLineEdit* remark_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    TabbedReads* reads_ = nullptr; // another workstation's saves, read once a burst
    bool showing_ = false;
    bool saving_ = false;
    bool closed_ = false;
};

} // namespace dalu
