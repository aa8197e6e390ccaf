/*
 * Builds the entry forms for a works item and for one of its details. Each constructor adds one
 * labelled input per edited column of the record it is given, keeps the returned pointers for the
 * accessors, and gives each input its column's name as object name. Both then pass the name input
 * to requireFilled and fix the width.
 */
#include "projects/TravauxEditors.h"

#include "ui/NumberEdit.h"
#include "ui/UpperLineEdit.h"

#include <QLineEdit>

namespace dalu {

TF_Ajouter_Modifier_TRAVAUX::TF_Ajouter_Modifier_TRAVAUX(Record& record, QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_TRAVAUX"));
    name_ = addField(QStringLiteral("Travaux :"), QStringLiteral("TRAVAUX"), new UpperLineEdit);
    name_->setObjectName(QStringLiteral("TRAVAUX"));
    price_ = addField(QStringLiteral("Prix"), QStringLiteral("PRIX_MAIN_D_OEUVRE"), new MoneyEdit);
    price_->setObjectName(QStringLiteral("PRIX_MAIN_D_OEUVRE"));
    unit_ = addField(QStringLiteral("Unité :"), QStringLiteral("UNITE1"), new UpperLineEdit);
    unit_->setObjectName(QStringLiteral("UNITE1"));
    remark_ = addField(QStringLiteral("Observation :"), QStringLiteral("OBSERVATION"), new QLineEdit);
    remark_->setObjectName(QStringLiteral("OBSERVATION"));
    // The name identifies the works item everywhere: it cannot be blank.
    requireFilled(name_);
    setFixedWidth(460);
}

TF_Ajouter_Modifier_TRAVAUX_DETAIL::TF_Ajouter_Modifier_TRAVAUX_DETAIL(Record& record,
                                                                       QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_TRAVAUX_DETAIL"));
    // The form has no input for the owning works item: the catalog screen fills TRAVAUX in a new
    // record before the form is used.
    name_ = addField(QStringLiteral("Travaux détail :"), QStringLiteral("TRAVAUX_DETAIL"),
                     new QLineEdit);
    name_->setObjectName(QStringLiteral("TRAVAUX_DETAIL"));
    price_ = addField(QStringLiteral("PRIX"), QStringLiteral("PRIX_MAIN_D_OEUVRE"), new MoneyEdit);
    price_->setObjectName(QStringLiteral("PRIX_MAIN_D_OEUVRE"));
    remark_ = addField(QStringLiteral("Observation :"), QStringLiteral("OBSERVATION"), new QLineEdit);
    remark_->setObjectName(QStringLiteral("OBSERVATION"));
    // The detail name is half of the row's key in the catalog's grid, the works name being the
    // other half.
    requireFilled(name_);
    setFixedWidth(460);
}

} // namespace dalu
