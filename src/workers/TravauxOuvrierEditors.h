#pragma once
// The editors of the worker work screen: a day of work, a piece of measured
// work and a payment. Each edits the row the screen has put in insert or
// edit state; the screen sets the caption and saves on OK.
//
// The two log editors show "Total :" beside their buttons, following the
// typing (QTE x PRIX + EXTRA, an empty value counting 0, as it is stored),
// and a price, quantity or extra box left empty takes 0. The measured-work
// editor chooses its block works row through three pickers: the project,
// then one of its blocks, then one of the block's works rows; choosing a
// works row takes its labour price (which the user may change).

#include "ui/RecordDialog.h"

#include <QSqlDatabase>
#include <optional>

class QLabel;
class QLineEdit;

namespace dalu {

class DateEdit;
class LookupCombo;
class MoneyEdit;
class NumberEdit;

class TF_Ajouter_Modifier_OUVRIER_JOURNEE : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_OUVRIER_JOURNEE(Record& record, const QSqlDatabase& db,
                                        QWidget* parent = nullptr);

    DateEdit* dateBox() const { return date_; }
    LookupCombo* workerBox() const { return worker_; }
    LookupCombo* projectBox() const { return project_; }
    LookupCombo* worksBox() const { return works_; }
    MoneyEdit* priceBox() const { return price_; }
    NumberEdit* quantityBox() const { return quantity_; }
    MoneyEdit* extraBox() const { return extra_; }
    QLineEdit* remarkBox() const { return remark_; }
    NumberEdit* totalBox() const { return total_; }

private:
    DateEdit* date_;
    LookupCombo* worker_;
    LookupCombo* project_;
    LookupCombo* works_;
    MoneyEdit* price_;
    NumberEdit* quantity_;
    MoneyEdit* extra_;
    QLineEdit* remark_;
    NumberEdit* total_;
};

class TF_Ajouter_Modifier_OUVRIER_MITRAGE : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_OUVRIER_MITRAGE(Record& record, const QSqlDatabase& db,
                                        QWidget* parent = nullptr);

    DateEdit* dateBox() const { return date_; }
    LookupCombo* workerBox() const { return worker_; }
    LookupCombo* projectBox() const { return project_; }
    LookupCombo* blocBox() const { return bloc_; }
    LookupCombo* worksBox() const { return works_; }
    QLabel* contractLabel() const { return contract_; }
    MoneyEdit* priceBox() const { return price_; }
    NumberEdit* quantityBox() const { return quantity_; }
    MoneyEdit* extraBox() const { return extra_; }
    QLineEdit* remarkBox() const { return remark_; }
    NumberEdit* totalBox() const { return total_; }

private:
    void worksChosen();

    QSqlDatabase db_;
    DateEdit* date_;
    LookupCombo* worker_;
    LookupCombo* project_;
    LookupCombo* bloc_;
    LookupCombo* works_;
    QLabel* contract_;
    MoneyEdit* price_;
    NumberEdit* quantity_;
    MoneyEdit* extra_;
    QLineEdit* remark_;
    NumberEdit* total_;
    QVariant placeBloc_; // the stored row's block, found when the project is shown
};

class TF_Ajouter_Modifier_OUVRIER_VERSEMENT : public RecordDialog {
    Q_OBJECT
public:
    TF_Ajouter_Modifier_OUVRIER_VERSEMENT(Record& record, const QSqlDatabase& db,
                                          QWidget* parent = nullptr);

    LookupCombo* workerBox() const { return worker_; }
    LookupCombo* projectBox() const { return project_; }
    DateEdit* dateBox() const { return date_; }
    MoneyEdit* amountBox() const { return amount_; }
    QLineEdit* remarkBox() const { return remark_; }

private:
    LookupCombo* worker_;
    LookupCombo* project_;
    DateEdit* date_;
    MoneyEdit* amount_;
    QLineEdit* remark_;
};

} // namespace dalu
