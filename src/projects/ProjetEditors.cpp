/*
 * Builds the edit dialogs for a company, a project, a contract, a contract's block and a block's
 * works. Each constructor creates its inputs, binds them to columns of the record it was given and
 * registers the rules the entries must pass; loading, checking and storing are left to the
 * RecordDialog base. Choice lists are read from the database during construction, and a failed
 * read is reported and leaves the list empty. The contract and the block can also have their
 * identifying field locked once other rows refer to it.
 */
#include "projects/ProjetEditors.h"

#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "projects/ProjetQueries.h"
#include "ui/DateEdit.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/NumberEdit.h"
#include "ui/UpperLineEdit.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace dalu {

namespace {
// The layout is built on the box, which installs it there and makes the box its owner; callers
// just add rows.
QFormLayout* groupForm(QGroupBox* box) {
    auto* form = new QFormLayout(box);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

// A list for an editor: a database error is reported and the list stays empty.
template <class F>
auto readList(F read) -> decltype(read()) {
    try {
        return read();
    } catch (const DbError& e) {
        reportError(e.text());
        // An empty value of whatever type `read` returns, so the dialog still opens. Exceptions
        // other than DbError are not caught here and leave the constructor.
        return {};
    }
}
} // namespace

// ---------------------------------------------------------------- company

TF_Ajouter_Modifier_ENTREPRISE::TF_Ajouter_Modifier_ENTREPRISE(Record& record, QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_ENTREPRISE"));
    setWindowTitle(QStringLiteral("ENTREPRISE"));

    auto* identity = new QGroupBox(QStringLiteral("Enterprise : "), body());
    auto* contact = new QGroupBox(QStringLiteral(" Contact : "), body());
    auto* tax = new QGroupBox(QStringLiteral(" Infos Fiscal : "), body());
    auto* account = new QGroupBox(QStringLiteral(" Compte : "), body());

    // Adds one bound input to a group. The column name also becomes the object name, which is how
    // field() finds the widget later, so the two must stay equal.
    auto add = [this](QFormLayout* form, const QString& label, const QString& column,
                      QLineEdit* edit) {
        edit->setObjectName(column);
        edit->setMinimumWidth(220);
        form->addRow(label, edit);
        bind(column, edit);
        return edit;
    };

    QFormLayout* f = groupForm(identity);
    // `add` returns a plain QLineEdit pointer; the cast back is valid because the object passed in
    // is created as an UpperLineEdit in the same call.
    name_ = static_cast<UpperLineEdit*>(
        add(f, QStringLiteral("Dénomination :"), QStringLiteral("ENTREPRISE"), new UpperLineEdit));
    name_->setAlignment(Qt::AlignCenter);
    // Not made with `add`, which takes its label as text: this label is a widget of its own so
    // that it can run right to left. The object name and the binding are therefore set by hand.
    arabic_ = new QLineEdit;
    arabic_->setObjectName(QStringLiteral("ENTREPRISE_AR"));
    arabic_->setAlignment(Qt::AlignCenter);
    auto* arabicLabel = new QLabel(QStringLiteral("المؤسسة"));
    arabicLabel->setLayoutDirection(Qt::RightToLeft);
    arabicLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    f->addRow(arabicLabel, arabic_);
    bind(QStringLiteral("ENTREPRISE_AR"), arabic_);
    add(f, QStringLiteral("Activité :"), QStringLiteral("ACTIVITE"), new QLineEdit);
    add(f, QStringLiteral("Adresse :"), QStringLiteral("ADRESSE"), new QLineEdit);

    f = groupForm(contact);
    add(f, QStringLiteral("Tél 1 :"), QStringLiteral("TEL1"), new QLineEdit);
    add(f, QStringLiteral("Tél 2 :"), QStringLiteral("TEL2"), new QLineEdit);
    add(f, QStringLiteral("Mobile 1 :"), QStringLiteral("MOBILE1"), new QLineEdit);
    add(f, QStringLiteral("Mobile 2 :"), QStringLiteral("MOBILE2"), new QLineEdit);
    add(f, QStringLiteral("Fax :"), QStringLiteral("FAX"), new QLineEdit);
    add(f, QStringLiteral("E-Mail :"), QStringLiteral("EMAIL"), new QLineEdit);
    add(f, QStringLiteral("Site Web :"), QStringLiteral("SITE_WEB"), new QLineEdit);

    f = groupForm(tax);
    add(f, QStringLiteral("RC :"), QStringLiteral("N_RC"), new QLineEdit);
    add(f, QStringLiteral("NIF :"), QStringLiteral("NIF"), new QLineEdit);
    add(f, QStringLiteral("AI :"), QStringLiteral("ARTICLE_A_IMPOSITION"), new QLineEdit);
    add(f, QStringLiteral("NIS :"), QStringLiteral("NIS"), new QLineEdit);

    f = groupForm(account);
    add(f, QStringLiteral("Compte :"), QStringLiteral("COMPTE"), new QLineEdit);
    add(f, QStringLiteral("N° :"), QStringLiteral("N_COMPTE"), new QLineEdit);
    capital_ = static_cast<MoneyEdit*>(
        add(f, QStringLiteral("Capital :"), QStringLiteral("CAPITAL"), new MoneyEdit));

    // The company and its contacts on the left, tax numbers and account on the
    // right; the tab order follows the groups in that order.
    auto* grid = new QGridLayout(body());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(identity, 0, 0);
    grid->addWidget(contact, 1, 0);
    grid->addWidget(tax, 0, 1);
    grid->addWidget(account, 1, 1);

    requireFilled(name_);
}

// Searches the body's descendants, group boxes included, by object name. Returns null when no
// input carries that column name, so callers must check a name they are not sure of.
QWidget* TF_Ajouter_Modifier_ENTREPRISE::field(const QString& column) const {
    return body()->findChild<QWidget*>(column);
}

// ---------------------------------------------------------------- project

TF_Ajouter_Modifier_PROJET::TF_Ajouter_Modifier_PROJET(Record& record, const QSqlDatabase& db,
                                                       QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_PROJET"));
    setWindowTitle(QStringLiteral("PROJET"));
    name_ = addField(QStringLiteral("Projet :"), QStringLiteral("PROJET"), new UpperLineEdit);
    place_ = addField(QStringLiteral("Lieu :"), QStringLiteral("LIEU"), new QLineEdit);
    company_ = new LookupCombo;
    company_->setObjectName(QStringLiteral("NUM_ENTREPRISE"));
    // The list shows NUM_NOM while the record receives the key, NUM_ENTREPRISE.
    company_->setRows(readList([&] { return projet::entrepriseChoices(db); }),
                      QStringLiteral("NUM_ENTREPRISE"), QStringLiteral("NUM_NOM"));
    addField(QStringLiteral("Entreprise :"), QStringLiteral("NUM_ENTREPRISE"), company_);
    remark_ = addField(QStringLiteral("Observation :"), QStringLiteral("OBSERVATION"), new QLineEdit);
    setFixedWidth(480);

    // Both tests run; when both fail the focus ends on the name.
    setCheckAllRules(true);
    // The order counts: with both rules run, the last one that fails keeps the focus. Swapping
    // these two lines would leave it on the company instead of the name.
    requireFilled(company_);
    requireFilled(name_);
}

// ---------------------------------------------------------------- contract

TF_Ajouter_Modifier_CONTRAT::TF_Ajouter_Modifier_CONTRAT(Record& record, QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_CONTRAT"));
    setWindowTitle(QStringLiteral("CONTRAT"));
    // The field labelled "Contrat" is stored in the OBSERVATION column; the contract's number is
    // the separate field below.
    designation_ = addField(QStringLiteral("Contrat"), QStringLiteral("OBSERVATION"), new QLineEdit);
    number_ = new NumberEdit;
    number_->setDecimals(0);
    number_->setAlignment(Qt::AlignCenter);
    addField(QStringLiteral("Numéro"), QStringLiteral("NUM_CONTRAT"), number_);
    lot_ = addField(QStringLiteral("Lot"), QStringLiteral("LOT"), new QLineEdit);
    start_ = addField(QStringLiteral("Debut"), QStringLiteral("DEBUT_CONTRAT"), new DateEdit);
    end_ = addField(QStringLiteral("Fin"), QStringLiteral("FIN_CONTRAT"), new DateEdit);
    tax_ = addField(QStringLiteral("TVA"), QStringLiteral("TAXE_TVA"), new NumberEdit);
    retention_ = addField(QStringLiteral("Retenue G"), QStringLiteral("RETENUE"), new NumberEdit);
    for (NumberEdit* rate : {tax_, retention_}) rate->setAlignment(Qt::AlignCenter);
    // The advance paid by the client and how the statements repay it.
    auto* advance = addField(QStringLiteral("Avance"), QStringLiteral("AVANCE"), new MoneyEdit);
    advance->setObjectName(QStringLiteral("AVANCE"));
    advance->setLimits(0, NumberEdit::kMoneyMax);
    auto* advanceDate =
        addField(QStringLiteral("Date avance"), QStringLiteral("DATE_AVANCE"), new DateEdit);
    advanceDate->setObjectName(QStringLiteral("DATE_AVANCE"));
    auto* rate = addField(QStringLiteral("Remb. avance (% par situation)"),
                          QStringLiteral("TAUX_AVANCE"), new NumberEdit);
    rate->setObjectName(QStringLiteral("TAUX_AVANCE"));
    // A percentage of each statement, hence 0 to 100.
    rate->setLimits(0, 100);
    auto* from = addField(QStringLiteral("Remb. à partir de la situation N°"),
                          QStringLiteral("AVANCE_DEBUT"), new NumberEdit);
    from->setObjectName(QStringLiteral("AVANCE_DEBUT"));
    auto* to = addField(QStringLiteral("Remb. soldé à la situation N°"),
                        QStringLiteral("AVANCE_FIN"), new NumberEdit);
    to->setObjectName(QStringLiteral("AVANCE_FIN"));
    // Statement numbers are whole and start at 1. Both fields may stay empty; the last rule below
    // allows for that.
    for (NumberEdit* n : {from, to}) {
        n->setDecimals(0);
        n->setLimits(1, 1000000);
        n->setAlignment(Qt::AlignCenter);
    }
    rate->setAlignment(Qt::AlignCenter);
    setFixedWidth(480);

    requireFilled(designation_);
    // Asks for a rate once there is an advance: 500000 with an empty rate is refused, while an
    // empty or zero advance passes. The empty case needs its own test, as an empty optional does
    // not equal 0.0. The lambda copies the widget pointers because these locals are gone by the
    // time the rule runs.
    addRule(
        rate,
        [=] { return advance->variant().isNull() || advance->value() == 0.0 || rate->value(); },
        QStringLiteral("Donnez le taux de remboursement de l'avance (en % de chaque situation)."));
    // Compares the two statement numbers only when both are given: from 3 to 3 passes, from 5 to 3
    // is refused. The emptiness tests must come first, since dereferencing an empty optional is
    // undefined.
    addRule(
        to, [=] { return !to->value() || !from->value() || *to->value() >= *from->value(); },
        QStringLiteral("La situation qui solde l'avance ne peut pas précéder celle où son "
                       "remboursement commence."));
}

// The caller decides whether rows refer to the contract; nothing is looked up here. The sentence
// is the explanation handed over with the read-only state.
void TF_Ajouter_Modifier_CONTRAT::setNumberLocked(bool locked) {
    setFieldReadOnly(
        number_, locked,
        QStringLiteral("Des blocs, des situations ou des paiements portent ce contrat : son "
                       "numéro ne peut pas être changé."));
}

// ---------------------------------------------------------------- block

TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC::TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC(
    Record& record, const QSqlDatabase& db, QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC"));
    setWindowTitle(QStringLiteral("Bloc"));
    // The name is the block's key: once works rows refer to it, it is shown as
    // stored and written back unchanged (an upper-case box would otherwise
    // rename a block saved in mixed case, and its works would be lost to it).
    name_ = new UpperLineEdit;
    name_->setMaxLength(150);
    addFieldRow(QStringLiteral("Bloc :"), name_);
    // The reader looks at nameLocked_ when it is called, not when it is bound, so setNameLocked()
    // can be called after construction and still take effect.
    bind(
        QStringLiteral("BLOC"), name_,
        [this]() -> QVariant {
            // `this->` is required: a bare `record` would name the constructor's parameter, which
            // hides the method and is not captured by the lambda.
            return nameLocked_ ? this->record()->original(QStringLiteral("BLOC"))
                               : QVariant(name_->text());
        },
        [this](const QVariant& v) { name_->setText(v.isNull() ? QString() : v.toString()); });
    type_ = new LookupCombo;
    type_->setObjectName(QStringLiteral("TYPE1"));
    // The existing types are suggestions: a new one can be typed and is put in upper case, so
    // "villa" and "VILLA" do not become two types.
    type_->setItems(readList([&] { return projet::blockTypes(db); }));
    type_->setAcceptsNewText(true);
    type_->setUpperCase(true);
    addField(QStringLiteral("Type :"), QStringLiteral("TYPE1"), type_);
    remark_ = addField(QStringLiteral("Observation :"), QStringLiteral("OBSERVATION"), new QLineEdit);
    setFixedWidth(480);

    requireFilled(name_);
}

// Locking does two things: the binding returns the stored name instead of the box's text, and the
// box becomes read-only. The flag matters even though nobody can type, because the text shown
// might differ in case from the stored key.
void TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC::setNameLocked(bool locked) {
    nameLocked_ = locked;
    if (locked) name_->setValidator(nullptr); // shown as stored
    setFieldReadOnly(
        name_, locked,
        QStringLiteral("Des travaux portent ce bloc : son nom ne peut pas être changé."));
}

// ---------------------------------------------------------------- block works

TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC_TRAVAUX::TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC_TRAVAUX(
    Record& record, const QSqlDatabase& db, QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC_TRAVAUX"));
    setWindowTitle(QStringLiteral("Ajouter / Modifier Bloc Travaux"));

    works_ = new LookupCombo;
    works_->setObjectName(QStringLiteral("TRAVAUX"));
    // Key and shown text are the same column, so the record stores the works' label itself, in the
    // catalog's spelling.
    works_->setRows(readList([&] { return projet::worksCatalog(db); }), QStringLiteral("TRAVAUX"),
                    QStringLiteral("TRAVAUX"));
    // A plain label that is not bound to the record: the unit belongs to the catalog item and is
    // shown here for information.
    unit_ = new QLabel;
    unit_->setObjectName(QStringLiteral("UNITE1"));
    unit_->setMinimumWidth(60);
    unit_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont bold = unit_->font();
    bold.setBold(true);
    unit_->setFont(bold);
    auto* worksRow = new QWidget;
    auto* h = new QHBoxLayout(worksRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(works_, 1);
    h->addWidget(unit_);
    // The row holds a container with two widgets, so it is laid out by addFieldRow() and the combo
    // is bound separately. The subcontract price below is built the same way, to fit "(HT)" beside
    // it.
    addFieldRow(QStringLiteral("Traveau :"), worksRow);
    bind(QStringLiteral("TRAVAUX"), works_);
    // Keeps the unit in step with the chosen works.
    connect(works_, &LookupCombo::keyChanged, this, [this] { showUnit(); });

    // The name given becomes the object name; the column binding is made separately by the callers
    // below.
    auto money = [](const QString& name) {
        auto* e = new MoneyEdit;
        e->setObjectName(name);
        e->setAlignment(Qt::AlignCenter);
        return e;
    };
    quantity_ = addField(QStringLiteral("Quantité :"), QStringLiteral("QTE"), money("QTE"));
    subcontract_ = money(QStringLiteral("PRIX_SOUS_TRAITANT"));
    auto* priceRow = new QWidget;
    auto* p = new QHBoxLayout(priceRow);
    p->setContentsMargins(0, 0, 0, 0);
    p->addWidget(subcontract_, 1);
    p->addWidget(new QLabel(QStringLiteral("(HT)")));
    addFieldRow(QStringLiteral("Prix Sous-Traitance            :"), priceRow);
    bind(QStringLiteral("PRIX_SOUS_TRAITANT"), subcontract_);
    labour_ = addField(QStringLiteral("Prix Main d'Oeuvre :"), QStringLiteral("PRIX_MAIN_D_OEUVRE"),
                       money(QStringLiteral("PRIX_MAIN_D_OEUVRE")));
    remark_ = addField(QStringLiteral("Observation :"), QStringLiteral("OBSERVATION"), new QLineEdit);
    setFixedWidth(560);
    // The works must be one of the catalog: a name typed that matches none is
    // named in the message rather than silently dropped.
    addRule(works_, [this] {
        // A key means a catalog item is chosen and the rule passes. Otherwise the text still in
        // the box is used, then the text the combo reports as refused, in case the box is already
        // blank. With neither, the message just asks for a choice. The rule shows its own warning
        // because the wording depends on what was typed.
        if (!works_->key().isNull()) return true;
        QString typed = works_->currentText().trimmed();
        if (typed.isEmpty()) typed = works_->refusedText();
        if (typed.isEmpty()) {
            Messages::warn(QStringLiteral("Choisissez le travail dans la liste."));
        } else {
            Messages::warn(QStringLiteral("« %1 » n'est pas dans la liste des travaux : choisissez "
                                          "un travail de la liste (ou ajoutez-le au catalogue).")
                               .arg(typed));
        }
        return false;
    });
}

// Reads UNITE1 from the works combo's current catalog row. A null unit blanks the label, so the
// unit of the works chosen before does not stay on display.
void TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC_TRAVAUX::showUnit() {
    const QVariant unit = works_->value(QStringLiteral("UNITE1"));
    unit_->setText(unit.isNull() ? QString() : unit.toString());
}

} // namespace dalu
