#pragma once
// The editors of a contract's amendments: the amendment itself (number, date,
// object) and one of its changes to the contract's works (a works row whose
// quantity or unit price changes, or a works row it adds).

#include "ui/RecordDialog.h"

#include <QSqlDatabase>

class QComboBox;
class QLabel;
class QLineEdit;

namespace dalu {

class DateEdit;
class LookupCombo;
class MoneyEdit;
class NumberEdit;

class TF_Ajouter_Modifier_AVENANT : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_AVENANT(Record& record, QWidget* parent = nullptr);
    NumberEdit* numberBox() const { return number_; }
    DateEdit* dateBox() const { return date_; }
    QLineEdit* objetBox() const { return objet_; }

private:
    NumberEdit* number_;
    DateEdit* date_;
    QLineEdit* objet_;
};

class TF_Ajouter_Modifier_AVENANT_LIG : public RecordDialog {
    Q_OBJECT
public:
    // The works rows and blocks of the record's contract, the catalog.
    TF_Ajouter_Modifier_AVENANT_LIG(Record& record, const QSqlDatabase& db,
                                    QWidget* parent = nullptr);
    QComboBox* natureBox() const { return nature_; }
    LookupCombo* blocBox() const { return bloc_; }
    LookupCombo* travauxBox() const { return travaux_; }
    MoneyEdit* quantityBox() const { return quantity_; }
    MoneyEdit* priceBox() const { return price_; }
    QLabel* currentLabel() const { return current_; }

    static QString modification() { return QStringLiteral("Modification de travaux"); }
    static QString ajout() { return QStringLiteral("Ajout de travaux"); }

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool adding() const;
    void offerWorks();
    void showCurrent();

    RowSet works_;   // the contract's works rows
    RowSet catalog_; // every works item of the catalog
    QComboBox* nature_;
    LookupCombo* bloc_;
    LookupCombo* travaux_;
    QLabel* current_;
    MoneyEdit* quantity_;
    MoneyEdit* price_;
};

} // namespace dalu
