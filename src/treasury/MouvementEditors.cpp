/*
 * Builds three dialogs on RecordDialog: one edits a movement's bound record, one adds a category,
 * and one moves an amount between two accounts. The movement editor opens the category dialog
 * itself and takes the new name back through saved(). The category and transfer dialogs install
 * their own save() as saver, where false keeps the dialog open and true lets it close. Account
 * lists and balances come from the shared COMPTES rows of Data1, and are refilled on its
 * comptesChanged signal. The transfer dialog keeps the last stored version in original_, which
 * each save passes on for comparison.
 */
#include "treasury/MouvementEditors.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "ui/AccountChooser.h"
#include "ui/DateEdit.h"
#include "ui/Formats.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/Named.h"
#include "ui/NumberEdit.h"
#include "ui/ProjectChooser.h"
#include "ui/SuggestionCombo.h"
#include "ui/UpperLineEdit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace dalu {

namespace {
const QString kTable = QStringLiteral("ENCAISSEMENT_DECAISSEMENT");

// The stored maximum length of a column of the movements.
int sizeOf(const QString& column) {
    // A column the schema does not know gives 0, and a line edit limited to 0 characters takes no
    // text, so the names passed here must match the schema.
    const ColumnDef* c = schema::table(kTable).column(column);
    return c ? c->size : 0;
}
} // namespace

// ---------------------------------------------------------------- movement editor

TF_Ajouter_Modifier_Encaissement_decaissement::TF_Ajouter_Modifier_Encaissement_decaissement(
    Record& record, Data1& data, QWidget* parent)
    : RecordDialog(record, parent), data_(data) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_Encaissement_decaissement"));

    date_ = addField(QStringLiteral("Date Opération :"), QStringLiteral("DATE_OP"),
                     named(new DateTimeEdit, QStringLiteral("DATE_OP")));

    projet_ = projectChooser::make(data_.C1());
    addField(QStringLiteral("Projet :"), QStringLiteral("NUM_PROJET"), projet_);

    // The category, and beside it the button that adds one.
    categorie_ = named(new LookupCombo, QStringLiteral("CATEGORIE"));
    addCategorie_ = named(new QToolButton, QStringLiteral("B_Ajouter_CATEGORIE"));
    addCategorie_->setText(QStringLiteral("+"));
    addCategorie_->setToolTip(QStringLiteral("Ajouter une catégorie"));
    // Without a focus policy the button is skipped by Tab, and clicking it leaves the focus where
    // it was.
    addCategorie_->setFocusPolicy(Qt::NoFocus);
    auto* categorieRow = new QWidget;
    auto* row = new QHBoxLayout(categorieRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(categorie_, 1);
    row->addWidget(addCategorie_);
    addFieldRow(QStringLiteral("Catégorie :"), categorieRow);
    // The form row holds the wrapper widget with the combo and its button, so the combo has to be
    // tied to its column separately.
    bind(QStringLiteral("CATEGORIE"), categorie_);
    readCategories();

    motif_ = named(new SuggestionCombo, QStringLiteral("MOTIF"));
    motif_->lineEdit()->setMaxLength(sizeOf(QStringLiteral("MOTIF")));
    // The source is a function, not a list: the query runs when the combo asks for its
    // suggestions, on the connection current at that moment.
    motif_->setSource([this] { return treasury::motifs(data_.C1()); });
    addField(QStringLiteral("Motif :"), QStringLiteral("MOTIF"), motif_);

    compte_ = named(new LookupCombo, QStringLiteral("COMPTE1"));
    readComptes();
    // Passing this as context ends the connection with the dialog, so a later change of the
    // accounts cannot call into a destroyed editor.
    connect(&data_, &Data1::comptesChanged, this, [this] { readComptes(); });
    addField(QStringLiteral("Compte :"), QStringLiteral("COMPTE1"), compte_);

    reference_ = addField(QStringLiteral("N° Réf :"), QStringLiteral("N_CHEQUE_RECU"),
                          named(new QLineEdit, QStringLiteral("N_CHEQUE_RECU")));
    montant_ = addField(QStringLiteral("Montant :"), QStringLiteral("MONTANT"),
                        named(new MoneyEdit, QStringLiteral("MONTANT")));
    montant_->setAlignment(Qt::AlignCenter);
    dateReference_ = addField(QStringLiteral("Date Réf :"), QStringLiteral("DATE_CHEQUE_RECU"),
                              named(new DateEdit, QStringLiteral("DATE_CHEQUE_RECU")));

    observation_ = named(new SuggestionCombo, QStringLiteral("OBSERVATION"));
    observation_->lineEdit()->setMaxLength(sizeOf(QStringLiteral("OBSERVATION")));
    observation_->setSource([this] { return treasury::observations(data_.C1()); });
    addField(QStringLiteral("Observation :"), QStringLiteral("OBSERVATION"), observation_);

    okButton()->setText(QStringLiteral("Valider"));

    // Required, in this order; the focus goes to the first one missing.
    // Each refusal says why: the focus alone does not tell.
    const QList<std::pair<QWidget*, QString>> required{
        {date_, QStringLiteral("La date de l'opération est obligatoire.")},
        {projet_, QStringLiteral("Le projet est obligatoire.")},
        {categorie_, QStringLiteral("La catégorie est obligatoire.")},
        {motif_, QStringLiteral("Le motif est obligatoire.")},
        {compte_, QStringLiteral("Le compte est obligatoire.")},
        {montant_, QStringLiteral("Le montant est obligatoire.")}};
    // The list order is the order in which the rules are added, so it must follow the order of the
    // boxes on the form for the focus to land on the topmost gap.
    for (const auto& [w, message] : required)
        requireFilled(w, message);
    // The sign comes from the category: an amount is above 0. A movement
    // set to 0 is not deleted behind the user's back; deleting is
    // "Supprimer".
    addRule(
        montant_, [this] { return montant_->value().value_or(0) > 0; },
        QStringLiteral("Le montant doit être supérieur à 0."), true);

    // The lists are read again each time they are entered.
    projet_->installEventFilter(this);
    // Both filters arrive at eventFilter(), which tells the two combos apart by the watched
    // pointer.
    categorie_->installEventFilter(this);
    connect(addCategorie_, &QToolButton::clicked, this, [this] { addCategorie(); });
    setFixedWidth(480);
}

// Refreshes a list as the user enters its combo, then hands the event to the base class, so the
// focus change itself still takes place. The other boxes are not watched for this.
bool TF_Ajouter_Modifier_Encaissement_decaissement::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // Back from its own list (or from another window) is no entry.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Tabbing from the date into the project carries a tab reason and reads the list again.
        // Closing the combo's own popup carries PopupFocusReason and reads nothing, so the rows
        // are not replaced just after a choice.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            if (watched == projet_) readProjets();
            if (watched == categorie_) readCategories();
        }
    }
    return RecordDialog::eventFilter(watched, event);
}

void TF_Ajouter_Modifier_Encaissement_decaissement::readProjets() {
    try {
        // The query runs before setRows() is entered, so when it fails the rows already in the
        // combo stay and the user only sees the message.
        projet_->setRows(projectChooser::choices(data_.C1()), QStringLiteral("NUM_PROJET"),
                         QStringLiteral("TEXTE"));
    } catch (const DbError& e) {
        Messages::error(e.text());
    }
}

void TF_Ajouter_Modifier_Encaissement_decaissement::readCategories() {
    try {
        // Called by the constructor, on entering the combo and after a category is added; as with
        // the projects, a failed query leaves the former rows in place.
        categorie_->setRows(treasury::categories(data_.C1()), QStringLiteral("CATEGORIE"),
                            QStringLiteral("TEXTE"));
    } catch (const DbError& e) {
        Messages::error(e.text());
    }
}

void TF_Ajouter_Modifier_Encaissement_decaissement::readComptes() {
    // Takes the rows already held by Data1 instead of querying, which is why there is no DbError
    // to catch as in the two methods above.
    accountChooser::offer(compte_, data_.COMPTES());
}

bool TF_Ajouter_Modifier_Encaissement_decaissement::addCategorie() {
    TF_Categorie dialog(data_, this);
    Modal::exec(dialog);
    // The saved name decides, not the dialog's result: "Ok" with an empty name closes the dialog
    // normally and yet adds nothing, and the movement's category must then stay as it was.
    if (dialog.saved().isEmpty()) return false;
    // The list is read before the key is set, because the new category is not yet among the
    // combo's rows. The focus then given with OtherFocusReason counts as an entry in
    // eventFilter(), so the list may be read a second time.
    readCategories();
    categorie_->setKey(dialog.saved());
    categorie_->setFocus(Qt::OtherFocusReason);
    return true;
}

// ---------------------------------------------------------------- category

TF_Categorie::TF_Categorie(Data1& data, QWidget* parent) : RecordDialog(parent), data_(data) {
    setObjectName(QStringLiteral("TF_Categorie"));
    setWindowTitle(QStringLiteral("CATÉGORIE"));
    name_ = named(new QLineEdit, QStringLiteral("CATEGORIE"));
    name_->setMaxLength(schema::table(QStringLiteral("CATEGORIE")).column("CATEGORIE")->size);
    OneLineText::install(name_);
    addFieldRow(QStringLiteral("Catégorie :"), name_);
    receipt_ = named(new QCheckBox(QStringLiteral("Encaissement")), QStringLiteral("ENCAISSEMENT"));
    // The box starts ticked, so a category is stored with ENCAISSEMENT = 1 unless the user unticks
    // it, which stores 0.
    receipt_->setChecked(true);
    form()->addRow(QString(), receipt_);
    okButton()->setText(QStringLiteral("Ok"));
    setSaver([this] { return save(); });
    setFixedWidth(380);
}

// Checks the name, posts a new CATEGORIE record and keeps the name in saved_ for the caller. Each
// refusal returns false with the typed text still in its box.
bool TF_Categorie::save() {
    const QString name = name_->text().trimmed();
    // A name of spaces only is trimmed to nothing and lands here too. True closes the dialog,
    // while saved_ stays empty and tells addCategorie() that nothing was added.
    if (name.isEmpty()) return true; // nothing to add
    try {
        const QString same = treasury::sameCategory(data_.C1(), name);
        if (!same.isEmpty()) {
            // The message quotes the name found in the database, not the typed one, so the user
            // sees the spelling to look for in the list.
            Messages::warn(QStringLiteral("La catégorie « %1 » existe déjà.").arg(same));
            name_->setFocus(Qt::OtherFocusReason);
            name_->selectAll();
            return false;
        }
    } catch (const DbError& e) {
        Messages::error(e.text());
        return false;
    }
    Record r = Record::append(QStringLiteral("CATEGORIE"));
    r.setValue(QStringLiteral("CATEGORIE"), name);
    r.setValue(QStringLiteral("ENCAISSEMENT"), receipt_->isChecked() ? 1 : 0);
    QString error;
    if (!r.post(data_.C1(), data_.currentUserName(), &error)) {
        // A duplicate is possible even after the check above, since another workstation can add
        // the same name between the two calls. Only the typed spelling is known here, so that is
        // what the message quotes.
        Messages::error(r.failure() == Record::Failure::Duplicate
                            ? QStringLiteral("La catégorie « %1 » existe déjà.").arg(name)
                            : error);
        return false;
    }
    // Set only once the post has succeeded, so a non-empty saved() means the row exists.
    saved_ = name;
    return true;
}

// Closed by its window's button with a name typed: the name is kept, as "Ok"
// would keep it ("Annuler" and Escape drop it).
void TF_Categorie::closeEvent(QCloseEvent* e) {
    // With an empty name, or when the dialog is no longer visible, the event goes on to the
    // ordinary close at the end.
    if (isVisible() && !name_->text().trimmed().isEmpty()) {
        // The event is ignored first, otherwise the window would close whatever accept() decides
        // about the name.
        e->ignore();
        accept(); // a refused name keeps the dialog open, as "Ok" does
        return;
    }
    RecordDialog::closeEvent(e);
}

// ---------------------------------------------------------------- transfer

TF_Transfert::TF_Transfert(Data1& data, std::optional<treasury::Transfer> existing, QWidget* parent)
    : RecordDialog(parent), data_(data), original_(std::move(existing)) {
    setObjectName(QStringLiteral("TF_Transfert"));
    setWindowTitle(QStringLiteral("TRANSFERT"));

    auto* grid = new QGridLayout(body());
    grid->setContentsMargins(0, 0, 0, 0);
    auto balanceBox = [this](const QString& name) {
        auto* b = named(new QLineEdit(this), name);
        // Disabled boxes cannot be typed in and are skipped by Tab: the balances are for display
        // only.
        b->setEnabled(false);
        b->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        b->setMinimumWidth(150);
        return b;
    };
    from_ = named(new LookupCombo(this), QStringLiteral("DE_COMPTE"));
    to_ = named(new LookupCombo(this), QStringLiteral("VERS_COMPTE"));
    fromSolde_ = balanceBox(QStringLiteral("SOLDE_DE"));
    toSolde_ = balanceBox(QStringLiteral("SOLDE_VERS"));
    date_ = named(new DateTimeEdit(this), QStringLiteral("DATE_OP"));
    montant_ = named(new MoneyEdit(this), QStringLiteral("MONTANT"));
    montant_->setAlignment(Qt::AlignCenter);
    observation_ = named(new QLineEdit(this), QStringLiteral("OBSERVATION"));
    observation_->setMaxLength(sizeOf(QStringLiteral("OBSERVATION")));
    OneLineText::install(observation_);

    // The row counter runs on through both loops: the accounts take rows 0 and 1, then date,
    // amount and remark take rows 2 to 4.
    int r = 0;
    for (auto [caption, combo, balance] :
         {std::tuple{QStringLiteral("De Compte"), from_, fromSolde_},
          std::tuple{QStringLiteral("Vers Compte"), to_, toSolde_}}) {
        combo->setMinimumWidth(220);
        grid->addWidget(new QLabel(caption, this), r, 0);
        grid->addWidget(combo, r, 1);
        grid->addWidget(new QLabel(QStringLiteral("Solde"), this), r, 2);
        grid->addWidget(balance, r, 3);
        ++r;
    }
    // The pair type is spelled out because the three boxes are of different classes and the list
    // needs one common element type, QWidget*.
    for (auto [caption, box] :
         {std::pair<QString, QWidget*>{QStringLiteral("Date"), date_},
          std::pair<QString, QWidget*>{QStringLiteral("Montant"), montant_},
          std::pair<QString, QWidget*>{QStringLiteral("Observation"), observation_}}) {
        grid->addWidget(new QLabel(caption, this), r, 0);
        // Spans columns 1 to 3, so these boxes are as wide as an account combo, its "Solde"
        // caption and its balance together.
        grid->addWidget(box, r, 1, 1, 3);
        ++r;
    }
    okButton()->setText(QStringLiteral("Transfert"));
    okButton()->setObjectName(QStringLiteral("Transfert"));

    // The accounts with their balances, kept current while the dialog is open.
    openedComptes_ = data_.COMPTES().columnCount() == 0;
    try {
        if (openedComptes_) data_.openCOMPTES();
    } catch (const DbError& e) {
        Messages::error(e.text());
    }
    // The combos get their rows before fill() sets the keys below, so that the accounts of an
    // existing transfer can be found in them.
    readComptes();
    connect(&data_, &Data1::comptesChanged, this, [this] { readComptes(); });
    connect(from_, &LookupCombo::keyChanged, this, [this] { showBalances(); });
    connect(to_, &LookupCombo::keyChanged, this, [this] { showBalances(); });

    if (original_) {
        fill(*original_);
    } else {
        treasury::Transfer t;
        try {
            // A new transfer is dated by Data1's DATE_NOW(). If that fails, the message is shown
            // and the dialog still opens, with the date a fresh Transfer has.
            t.date = data_.DATE_NOW();
        } catch (const DbError& e) {
            Messages::error(e.text());
        }
        fill(t);
    }
    setSaver([this] { return save(); });
}

TF_Transfert::~TF_Transfert() {
    // Closing a list that somebody else opened would empty the accounts under the screen still
    // using it.
    if (openedComptes_) data_.closeCOMPTES();
}

void TF_Transfert::readComptes() {
    for (LookupCombo* c : {from_, to_})
        accountChooser::offer(c, data_.COMPTES());
    // The balances may have changed even when the chosen accounts have not, so they are shown
    // again after every refill.
    showBalances();
}

// Each chosen account's balance as the shared list has it now.
void TF_Transfert::showBalances() {
    const RowSet& comptes = data_.COMPTES();
    for (auto [combo, box] : {std::pair{from_, fromSolde_}, std::pair{to_, toSolde_}}) {
        // The account is looked up by its key, because the combo's row number need not be its row
        // in the shared list. No choice, or an account no longer listed, gives -1 and an empty
        // box; an account found with a null balance shows 0 instead.
        const int r = combo->currentRow() < 0
                          ? -1
                          : comptes.findRow({QStringLiteral("COMPTE1")}, {combo->key()});
        const QVariant solde = r < 0 ? QVariant() : comptes.value(r, QStringLiteral("SOLDE"));
        box->setText(r < 0 ? QString() : Formats::money(solde.isNull() ? 0.0 : solde.toDouble()));
    }
}

void TF_Transfert::fill(const treasury::Transfer& t) {
    // An empty account name becomes a null key, meaning no choice, instead of a search for an
    // account named "".
    from_->setKey(t.from.isEmpty() ? QVariant() : QVariant(t.from));
    to_->setKey(t.to.isEmpty() ? QVariant() : QVariant(t.to));
    date_->setDateTime(t.date);
    montant_->setVariant(t.amount);
    observation_->setText(t.observation);
    // Called directly, so the balances are right even if setting the same key again signals no
    // change.
    showBalances();
}

treasury::Transfer TF_Transfert::typed() const {
    treasury::Transfer t;
    // The numbers identify the stored pair of movements and have no box of their own, so they are
    // carried over from the original. A new transfer has none yet.
    if (original_) {
        t.num = original_->num;
        t.numIn = original_->numIn;
    }
    // The combos and the date are committed before they are read, so this const method can still
    // change what the widgets hold.
    from_->commit();
    to_->commit();
    t.from = from_->key().toString();
    t.to = to_->key().toString();
    date_->commit();
    t.date = date_->dateTime();
    t.amount = montant_->variant();
    t.observation = observation_->text();
    return t;
}

// Works in three stages: the boxes' own problems, the rules on the transfer as a whole, then the
// write. The first failure puts the focus on a box to correct and returns false.
bool TF_Transfert::save() {
    for (const QString& p : {date_->problem(), montant_->problem(QStringLiteral("Montant"))}) {
        if (!p.isEmpty()) {
            Messages::warn(p);
            (p == date_->problem() ? static_cast<QWidget*>(date_) : montant_)->setFocus();
            return false;
        }
    }
    treasury::Transfer t = typed();
    const QString problem = treasury::transferProblem(t);
    if (!problem.isEmpty()) {
        Messages::warn(problem);
        // Picks the first box that fits the problem. With the same account on both sides, the
        // first test fails and the second matches, so the focus goes to the destination. When
        // accounts and date are all in order, the amount is what remains.
        QWidget* focus = t.from.isEmpty()                   ? static_cast<QWidget*>(from_)
                         : t.to.isEmpty() || t.to == t.from ? static_cast<QWidget*>(to_)
                         : !t.date.isValid()                ? static_cast<QWidget*>(date_)
                                                            : montant_;
        focus->setFocus(Qt::OtherFocusReason);
        return false;
    }
    QString error;
    // A null original means a new transfer; otherwise the stored version goes along so that a
    // change made meanwhile elsewhere can be detected.
    const Record::Failure f = treasury::saveTransfer(data_.C1(), data_.currentUserName(), t,
                                                     original_ ? &*original_ : nullptr, &error);
    if (f == Record::Failure::None) {
        // stored() now returns what was just saved; the screen takes its number from there to
        // select the new row.
        original_ = t;
        return true;
    }
    if (f == Record::Failure::Modified) {
        // As for any row: see what the other workstation saved, or keep the typing.
        const bool show = Messages::ask(
            error + QStringLiteral("\nAfficher le transfert tel qu'il est enregistré maintenant ?\n"
                                   "(Non : votre saisie reste affichée ; Annuler la ferme.)"));
        // original_ is left as it was, so the typing is still compared with the version first
        // read.
        if (!show) return false;
        try {
            if (auto stored = treasury::loadTransfer(data_.C1(), t.num)) {
                // The stored version becomes the new base for comparison and replaces the typing.
                // The result is still false, as nothing of the user's was saved and the dialog
                // must stay open.
                original_ = stored;
                fill(*stored);
                return false;
            }
        } catch (const DbError& e) {
            Messages::error(e.text());
            return false;
        }
        // Reached when the load finds no transfer under that number: it was deleted after the save
        // reported it as modified.
        Messages::warn(Record::failureText(Record::Failure::Deleted));
        return false;
    }
    if (f == Record::Failure::Refused)
        Messages::error(error);
    else
        Messages::warn(error);
    return false;
}

} // namespace dalu
