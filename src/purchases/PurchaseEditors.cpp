/*
 * Holds the edit dialogs of the purchase screens: supplier, opening balance, product, purchase
 * line, and the two kinds of supplier payment. Each constructor ties boxes to columns of the
 * Record it is given and names the ones that must be filled. The payment dialogs also show
 * balances, worked out from purchases::ancienSolde() and the amount typed, in read-only boxes tied
 * to no column. createFournisseur() and createProduit() run the supplier and product dialogs on a
 * fresh record and return the stored name, which is how the line dialog can add a product while it
 * stays open.
 */
#include "purchases/PurchaseEditors.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "purchases/PurchaseQueries.h"
#include "ui/AccountChooser.h"
#include "ui/DateEdit.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/Named.h"
#include "ui/NumberEdit.h"
#include "ui/ProjectChooser.h"
#include "ui/UpperLineEdit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>
#include <memory>

namespace dalu {

namespace {

// A failed read is reported here and the chooser is still returned, with no names in it, so the
// dialog that asked for it can open.
LookupCombo* supplierChooser(const QSqlDatabase& db) {
    auto* c = named(new LookupCombo, QStringLiteral("FOURNISSEUR"));
    try {
        c->setRows(purchases::fournisseurNames(db), QStringLiteral("FOURNISSEUR"),
                   QStringLiteral("FOURNISSEUR"));
    } catch (const DbError& e) {
        reportError(e.text());
    }
    return c;
}

LookupCombo* modeChooser() {
    auto* c = named(new LookupCombo, QStringLiteral("MODE_REGLEMENT"));
    c->setItems(Data1::mode_reglement());
    return c;
}

// A read-only box computed from the others, as a row of the form under the
// fields (the payment dialogs have too many for the row of the buttons):
// disabled, skipped by Tab, computed again as the user types in `inputs`.
NumberEdit* computedRow(RecordDialog* d, const QString& label, std::function<QVariant()> compute,
                        const QList<NumberEdit*>& inputs, const QString& name) {
    auto* box = new MoneyEdit(d->body());
    box->setObjectName(name);
    box->setEnabled(false);
    box->setFocusPolicy(Qt::NoFocus);
    box->setAlignment(Qt::AlignCenter);
    d->form()->addRow(label, box);
    // The first update() runs at once, so whatever compute reads must already exist when
    // computedRow() is called. With no inputs, the box changes later only if its owner sets it.
    // The box is also the context object of the connections, so they end with it.
    const auto update = [box, compute = std::move(compute)] { box->setVariant(compute()); };
    update();
    for (NumberEdit* in : inputs) {
        QObject::connect(in, &QLineEdit::textChanged, box, update);
        QObject::connect(in, &NumberEdit::valueChanged, box, update);
    }
    return box;
}

// A new row of `table` named in `column`, saved inside OK through `editor`.
QString createNamed(const QString& table, const QString& column, const QString& caption,
                    const std::function<RecordDialog*(Record&)>& editor) {
    Record record = Record::append(table);
    // Declared after the record it edits, so the dialog is destroyed first. The unique_ptr owns it
    // even when it has a Qt parent: deleting a child widget takes it off its parent's list, so it
    // is not deleted twice.
    std::unique_ptr<RecordDialog> dialog(editor(record));
    dialog->setWindowTitle(caption);
    // Filled only once post() has succeeded. Callers can therefore read an empty result as
    // "nothing created", whether the dialog was cancelled or confirmed with a blank name.
    QString saved;
    RecordDialog* d = dialog.get();
    // The saver refers to record and saved, locals of this function, so it must not run after
    // Modal::exec() below has returned.
    dialog->setSaver([&record, &saved, d, column] {
        const QString name = record.value(column).toString().trimmed();
        if (name.isEmpty()) return true; // nothing to save, nothing said
        record.setValue(column, name);
        QString error;
        // A refused post returns false with the focus back on the name, so the user can correct it
        // and try again. The message is the one post() gave, or the text for the record's failure
        // when post() left it empty.
        if (!record.post(&error)) {
            Messages::warn(error.isEmpty() ? Record::failureText(record.failure()) : error);
            d->focusColumn(column);
            return false;
        }
        saved = name;
        return true;
    });
    Modal::exec(*dialog);
    return saved;
}

} // namespace

// ---------------------------------------------------------------- supplier

TF_Ajouter_Modifier_Fournisseur::TF_Ajouter_Modifier_Fournisseur(Record& record, bool nameLocked,
                                                                 QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_Fournisseur"));
    name_ = addField(QStringLiteral("Fournisseur :"), QStringLiteral("FOURNISSEUR"),
                     named(new UpperLineEdit, QStringLiteral("FOURNISSEUR")));
    // Only the name is locked, because other rows refer to the supplier by it. The address, the
    // phones and the remark stay editable.
    if (nameLocked) {
        name_->setReadOnly(true);
        name_->setToolTip(QStringLiteral("Des achats, des versements ou des soldes initiaux "
                                         "portent ce nom : il ne peut pas être changé."));
    }
    address_ = addField(QStringLiteral("Adresse :"), QStringLiteral("ADRESSE"),
                        named(new QLineEdit, QStringLiteral("ADRESSE")));
    mobile1_ = addField(QStringLiteral("Mobile 1 :"), QStringLiteral("MOBILE1"),
                        centred(new QLineEdit, QStringLiteral("MOBILE1")));
    mobile2_ = addField(QStringLiteral("Mobile 2 :"), QStringLiteral("MOBILE2"),
                        centred(new QLineEdit, QStringLiteral("MOBILE2")));
    remark_ = addField(QStringLiteral("Observation :"), QStringLiteral("OBSERVATION"),
                       named(new QLineEdit, QStringLiteral("OBSERVATION")));
    requireFilled(name_);
    setFixedWidth(480);
}

// ---------------------------------------------------------------- opening balance

TF_Ajouter_Modifier_FOURNISSEUR_SOLDE_INITIAL::TF_Ajouter_Modifier_FOURNISSEUR_SOLDE_INITIAL(
    Record& record, const QSqlDatabase& db, QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_FOURNISSEUR_SOLDE_INITIAL"));
    project_ = addField(QStringLiteral("Projet :"), QStringLiteral("NUM_PROJET"),
                        projectChooser::make(db));
    project_->setCaseSensitive(true);
    amount_ = addField(QStringLiteral("Solde Initial :"), QStringLiteral("SOLDE_INITIAL"),
                       centred(new MoneyEdit, QStringLiteral("SOLDE_INITIAL")));
    // Both are needed; the focus ends on the project when both are empty.
    setCheckAllRules(true);
    requireFilled(amount_);
    requireFilled(project_);
    setFixedWidth(480);
}

// ---------------------------------------------------------------- product

TF_Ajouter_Modifier_Produit::TF_Ajouter_Modifier_Produit(Record& record, bool nameLocked,
                                                         QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_Produit"));
    name_ = addField(QStringLiteral("Produit :"), QStringLiteral("PRODUIT"),
                     named(new UpperLineEdit, QStringLiteral("PRODUIT")));
    // Purchase lines hold the product by its name, so changing a name in use would part them from
    // it. The caller decides, since this dialog does not query the database.
    if (nameLocked) {
        name_->setReadOnly(true);
        name_->setToolTip(
            QStringLiteral("Des lignes d'achat portent ce nom : il ne peut pas être changé."));
    }
    requireFilled(name_);
    setFixedWidth(420);
}

// ---------------------------------------------------------------- line

TF_Ajouter_Modifier_ACHAT_LIG::TF_Ajouter_Modifier_ACHAT_LIG(Record& record, const QSqlDatabase& db,
                                                             QWidget* parent)
    : RecordDialog(record, parent), db_(db) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_ACHAT_LIG"));
    product_ = named(new LookupCombo, QStringLiteral("PRODUIT"));
    readProducts();
    newProduct_ = named(new QToolButton, QStringLiteral("B_Ajouter_PRODUIT"));
    newProduct_->setText(QStringLiteral("+"));
    newProduct_->setToolTip(QStringLiteral("Modifier"));
    newProduct_->setFocusPolicy(Qt::NoFocus);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    h->addWidget(product_, 1);
    h->addWidget(newProduct_);
    // addFieldRow() is given the whole row, combo and button together, so the combo needs its own
    // bind() to be tied to the PRODUIT column.
    addFieldRow(QStringLiteral("Produit :"), row);
    bind(QStringLiteral("PRODUIT"), product_);
    quantity_ = addField(QStringLiteral("Quantité :"), QStringLiteral("QTE"),
                         centred(new NumberEdit, QStringLiteral("QTE")));
    price_ = addField(QStringLiteral("Prix :"), QStringLiteral("PRIX_ACHAT"),
                      centred(new MoneyEdit, QStringLiteral("PRIX_ACHAT")));
    // Shown for information and worked out again when either box changes: 3 at 250 gives 750. An
    // empty quantity or price counts as 0.
    auto* amount = addComputed(
        QStringLiteral("Montant :"),
        [this] { return QVariant(quantity_->value().value_or(0) * price_->value().value_or(0)); },
        {quantity_, price_});
    amount->setObjectName(QStringLiteral("MONTANT"));
    connect(newProduct_, &QToolButton::clicked, this, [this] { newProduct(); });
    // Every check runs; the focus ends on the last one failing.
    setCheckAllRules(true);
    // The rules are registered from the bottom of the form to the top. As the last failing one
    // takes the focus, the user lands on the topmost empty box: with product and price both empty,
    // that is the product.
    requireFilled(price_);
    requireFilled(quantity_);
    requireFilled(product_);
    setFixedWidth(460);
}

// Called by the constructor and again after the product dialog. If the read throws, setRows() is
// not reached and the list stays as it was.
void TF_Ajouter_Modifier_ACHAT_LIG::readProducts() {
    try {
        product_->setRows(purchases::produits(db_), QStringLiteral("PRODUIT"),
                          QStringLiteral("PRODUIT"));
    } catch (const DbError& e) {
        reportError(e.text());
    }
}

// Creates a product without leaving the line. The list is read again before setKey(), because the
// new name is not among the rows loaded earlier. When nothing was created, the product already
// chosen is not replaced and the result is false.
bool TF_Ajouter_Modifier_ACHAT_LIG::newProduct() {
    const QString name = createProduit(this);
    readProducts();
    if (name.isEmpty()) return false;
    product_->setKey(name);
    quantity_->setFocus();
    return true;
}

// ---------------------------------------------------------------- separate payment

TF_Ajouter_Modifier_ACHAT_VERSEMENT::TF_Ajouter_Modifier_ACHAT_VERSEMENT(Record& record,
                                                                         Data1& data,
                                                                         QWidget* parent)
    : RecordDialog(record, parent), data_(data) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_ACHAT_VERSEMENT"));
    supplier_ = addField(QStringLiteral("Fournisseur :"), QStringLiteral("FOURNISSEUR"),
                         supplierChooser(data.C1()));
    project_ = addField(QStringLiteral("Projet : "), QStringLiteral("NUM_PROJET"),
                        projectChooser::make(data.C1()));
    // The balance is read up to a moment, not just a day, so the box is a DateTimeEdit. The cast
    // below changes only the pointer's type; the object keeps its time part.
    auto* date = new DateTimeEdit;
    date->setRange(QDate(2000, 1, 1), QDate(3000, 1, 1));
    date_ = addField(QStringLiteral("Date :"), QStringLiteral("DATE_ACHAT"),
                     named(static_cast<DateEdit*>(date), QStringLiteral("DATE_ACHAT")));
    mode_ = addField(QStringLiteral("Mode Règlement :"), QStringLiteral("MODE_REGLEMENT"),
                     modeChooser());
    amount_ = addField(QStringLiteral("Montant :"), QStringLiteral("VERSEMENT"),
                       centred(new MoneyEdit, QStringLiteral("VERSEMENT")));
    account_ =
        addField(QStringLiteral("Compte :"), QStringLiteral("COMPTE1"), accountChooser::make(data));
    remark_ = addField(QStringLiteral("Observation :"), QStringLiteral("OBSERVATION"),
                       named(new QLineEdit, QStringLiteral("OBSERVATION")));
    old_ = computedRow(
        this, QStringLiteral("Ancien Solde :"), [this] { return QVariant(oldBalance_); }, {},
        QStringLiteral("ANCIEN_SOLDE"));
    // Old balance less the amount typed: 1000 owed and 300 paid leaves 700. An empty amount counts
    // as 0. amount_ must exist by now, since computedRow() evaluates this at once.
    new_ = computedRow(
        this, QStringLiteral("Nouveau Solde :"),
        [this] { return QVariant(oldBalance_ - amount_->value().value_or(0)); }, {amount_},
        QStringLiteral("NOUVEAU_SOLDE"));
    // The supplier's balance before this payment's moment.
    connect(supplier_, &LookupCombo::keyChanged, this, [this] { readOldBalance(); });
    // Connected only after old_ and new_ are created, because readOldBalance() writes to both.
    connect(date_, &QLineEdit::editingFinished, this, [this] { readOldBalance(); });

    // Every check runs; the focus ends on the last one failing.
    setCheckAllRules(true);
    // The project comes first here although it is second on the form, so it takes the focus only
    // when it is the sole box missing. The supplier comes last and takes it whenever it is empty.
    requireFilled(project_);
    requireFilled(account_);
    requireFilled(amount_);
    requireFilled(date_);
    requireFilled(supplier_);
    setFixedWidth(520);
    readOldBalance();
}

// Reads the supplier's balance at the payment's moment and refreshes both balance boxes. It runs
// once at the end of the constructor, then on each change of supplier and each time the date box
// is left.
void TF_Ajouter_Modifier_ACHAT_VERSEMENT::readOldBalance() {
    QDateTime when = date_->dateTime();
    // While the date box holds no valid date, the record's own date is used, so the query still
    // gets a moment to work from.
    if (!when.isValid()) when = record()->value(QStringLiteral("DATE_ACHAT")).toDateTime();
    QVariant supplier = supplier_->key();
    // During loading the combo may not have its key yet, so the supplier comes from the record.
    // Once loading is over, a null key means that no supplier is chosen and is passed on as it is.
    if (supplier.isNull() && isLoading()) supplier = record()->value(QStringLiteral("FOURNISSEUR"));
    try {
        oldBalance_ = purchases::ancienSolde(data_.C1(), supplier, when);
    } catch (const DbError& e) {
        reportError(e.text());
    }
    // Both boxes are set by hand: old_ was made without inputs, and new_ follows only the amount,
    // so neither would notice a change of oldBalance_.
    old_->setValue(oldBalance_);
    new_->setValue(oldBalance_ - amount_->value().value_or(0));
}

// ---------------------------------------------------------------- payment on a document

TF_Ajouter_Modifier_ACHAT_VERSEMENT2::TF_Ajouter_Modifier_ACHAT_VERSEMENT2(Record& record,
                                                                           Data1& data,
                                                                           QWidget* parent)
    : RecordDialog(record, parent), data_(data) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_ACHAT_VERSEMENT2"));
    mode_ = addField(QStringLiteral("Mode Règlement :"), QStringLiteral("MODE_REGLEMENT"),
                     modeChooser());
    amount_ = addField(QStringLiteral("Montant  :"), QStringLiteral("VERSEMENT"),
                       centred(new MoneyEdit, QStringLiteral("VERSEMENT")));
    account_ =
        addField(QStringLiteral("Compte :"), QStringLiteral("COMPTE1"), accountChooser::make(data));
    // The document has one observation: what is typed here about the
    // payment is added after the document's own, never put in its place.
    remark_ = named(new QLineEdit, QStringLiteral("OBSERVATION"));
    addFieldRow(QStringLiteral("Observation :"), remark_);
    {
        const QString document = record.value(QStringLiteral("OBSERVATION")).toString().trimmed();
        const QString separator = QStringLiteral(" - ");
        // The record's table must have an OBSERVATION column: the pointer is used without a test.
        const int size = record.table().column(QStringLiteral("OBSERVATION"))->size;
        // The box accepts only what still fits in the column beside the document's text. With a
        // column of 100 and a document text of 20, the separator takes 3 and 77 remain. If the
        // document's text already fills the column, the limit is 0 and nothing can be typed.
        remark_->setMaxLength(
            document.isEmpty() ? size : std::max(0, size - int(document.size() + separator.size())));
        if (!document.isEmpty())
            remark_->setToolTip(QStringLiteral("Observation du bon : ") + document);
        OneLineText::install(remark_);
        // The value is always rebuilt from the text captured at opening, so reading it several
        // times does not add the remark twice. "Livré" and a typed "acompte" give "Livré -
        // acompte"; with nothing typed the document's text is kept, or null if there was none. The
        // empty setter leaves the box blank on loading; showing the stored text there would get it
        // appended to itself.
        bind(
            QStringLiteral("OBSERVATION"), remark_,
            [this, document, separator]() -> QVariant {
                const QString typed = remark_->text().trimmed();
                if (typed.isEmpty()) return document.isEmpty() ? QVariant() : QVariant(document);
                return document.isEmpty() ? typed : document + separator + typed;
            },
            [](const QVariant&) {});
    }
    // Read once: this dialog has no box for the supplier, the date or the net, so the balance
    // stays the same while it is open. The lambdas below copy before and net because they outlive
    // the constructor.
    double before = 0;
    try {
        before = purchases::ancienSolde(data.C1(), record.value(QStringLiteral("FOURNISSEUR")),
                                        record.value(QStringLiteral("DATE_ACHAT")).toDateTime());
    } catch (const DbError& e) {
        reportError(e.text());
    }
    const double net = record.value(QStringLiteral("NET_A_PAYER")).toDouble();
    old_ = computedRow(
        this, QStringLiteral("Ancien Solde :"), [before] { return QVariant(before); }, {},
        QStringLiteral("ANCIEN_SOLDE"));
    document_ = computedRow(
        this, QStringLiteral("Montant Bon :"), [net] { return QVariant(net); }, {},
        QStringLiteral("NET_A_PAYER"));
    total_ = computedRow(
        this, QStringLiteral("Total :"), [before, net] { return QVariant(before + net); }, {},
        QStringLiteral("TOTAL"));
    // With 1000 owed before, a document of 500 and a payment of 700, the total is 1500 and the new
    // balance 800. Only the amount can change it, so it is the only input.
    new_ = computedRow(
        this, QStringLiteral("Nouveau Solde :"),
        [this, before, net] { return QVariant(before + net - amount_->value().value_or(0)); },
        {amount_}, QStringLiteral("NOUVEAU_SOLDE"));
    setCheckAllRules(true);
    // With both boxes empty the focus ends on the account, whose rule comes last.
    requireFilled(amount_);
    requireFilled(account_);
    setFixedWidth(520);
}

// ---------------------------------------------------------------- on the fly

QString createFournisseur(QWidget* parent) {
    // The name is left unlocked: no stored row can refer yet to a supplier that is being created.
    return createNamed(QStringLiteral("FOURNISSEUR"), QStringLiteral("FOURNISSEUR"),
                       QStringLiteral("Ajouter Fournisseur"), [parent](Record& r) {
                           return new TF_Ajouter_Modifier_Fournisseur(r, false, parent);
                       });
}

QString createProduit(QWidget* parent) {
    // The same path as for a supplier: the name comes back trimmed, as stored, so the caller can
    // select it in a list it has read again.
    return createNamed(
        QStringLiteral("PRODUIT"), QStringLiteral("PRODUIT"), QStringLiteral("Ajouter Produit"),
        [parent](Record& r) { return new TF_Ajouter_Modifier_Produit(r, false, parent); });
}

} // namespace dalu
