/*
 * Lays out the two record forms of the worker register. Each addField() call gives a caption, the
 * record's field name and a new box, and hands back the box that the accessors return. The screen
 * decides beforehand whether a worker's name is locked; the balance form demands both of its
 * fields.
 */
#include "workers/OuvrierEditors.h"

#include "ui/LookupCombo.h"
#include "ui/NumberEdit.h"
#include "ui/ProjectChooser.h"
#include "ui/UpperLineEdit.h"

#include <QLineEdit>

namespace dalu {

TF_Ajouter_Modifier_OUVRIER::TF_Ajouter_Modifier_OUVRIER(Record& record, bool nameLocked,
                                                         QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_OUVRIER"));
    name_ = addField(QStringLiteral("Ouvrier :"), QStringLiteral("OUVRIER"), new UpperLineEdit);
    name_->setObjectName(QStringLiteral("OUVRIER"));
    // Other rows refer to the worker by this name; the caller works out the lock, and an insert
    // comes unlocked.
    if (nameLocked) {
        setFieldReadOnly(name_, true,
                         QStringLiteral("Des travaux, des versements ou des soldes initiaux "
                                        "portent ce nom : il ne peut pas être changé."));
    }
    type_ = addField(QStringLiteral("Type :"), QStringLiteral("TYPE1"), new UpperLineEdit);
    type_->setObjectName(QStringLiteral("TYPE1"));
    // Plain boxes from here on: unlike the name and type, this text is not upper-cased here.
    address_ = addField(QStringLiteral("Adresse :"), QStringLiteral("ADRESSE"), new QLineEdit);
    address_->setObjectName(QStringLiteral("ADRESSE"));
    mobile1_ = addField(QStringLiteral("Mobile 1 :"), QStringLiteral("MOBILE1"), new QLineEdit);
    mobile1_->setObjectName(QStringLiteral("MOBILE1"));
    mobile2_ = addField(QStringLiteral("Mobile 2 :"), QStringLiteral("MOBILE2"), new QLineEdit);
    mobile2_->setObjectName(QStringLiteral("MOBILE2"));
    for (QLineEdit* m : {mobile1_, mobile2_})
        m->setAlignment(Qt::AlignCenter);
    remark_ =
        addField(QStringLiteral("Observation :"), QStringLiteral("OBSERVATION"), new QLineEdit);
    remark_->setObjectName(QStringLiteral("OBSERVATION"));
    setFixedWidth(480);
}

TF_Ajouter_Modifier_OUVRIER_SOLDE_INITIAL::TF_Ajouter_Modifier_OUVRIER_SOLDE_INITIAL(
    Record& record, const QSqlDatabase& db, QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_OUVRIER_SOLDE_INITIAL"));
    // `db` only serves to build the project box; the dialog keeps no copy of its own.
    project_ = addField(QStringLiteral("Projet :"), QStringLiteral("NUM_PROJET"),
                        projectChooser::make(db));
    amount_ =
        addField(QStringLiteral("Solde Initial :"), QStringLiteral("SOLDE_INITIAL"), new MoneyEdit);
    amount_->setObjectName(QStringLiteral("SOLDE_INITIAL"));
    amount_->setAlignment(Qt::AlignCenter);
    // Both are needed; the focus ends on the project when both are empty.
    setCheckAllRules(true);
    // The order counts: every rule is checked and the last one that fails takes the focus, so
    // swapping these two lines would move it to the amount.
    requireFilled(amount_);
    requireFilled(project_);
    setFixedWidth(480);
}

} // namespace dalu
