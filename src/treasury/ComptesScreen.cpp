/*
 * Shows the treasury accounts in a grid fed by the shared COMPTES list of Data1 and wires the add,
 * modify and delete commands around it. The screen queries the database itself only for its
 * checks: balances come with the shared list, and every reload goes through Data1, whose
 * comptesChanged signal refills the grid. RecordCommands drives each action through the callbacks
 * set in the constructor, some of which depend on one another: the add guard fetches the date that
 * the defaults then write. The screen closes the shared list at the end only if it had to open it.
 */
#include "treasury/ComptesScreen.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "data/RowSet.h"
#include "shell/ScreenRegistry.h"
#include "treasury/TreasuryQueries.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/EnterAsTab.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/Named.h"
#include "ui/NumberEdit.h"
#include "ui/RecordCommands.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

namespace {
// The first delete refusal spells the table and the column out in its SQL instead of using these
// constants, so a change of either name has to reach that text too.
const QString kTable = QStringLiteral("COMPTES");
const QString kCompte = QStringLiteral("COMPTE1");

} // namespace

// ---------------------------------------------------------------- editor

TF_ADD_MODIFIER_COMPTES::TF_ADD_MODIFIER_COMPTES(Record& record, bool nameLocked, QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_ADD_MODIFIER_COMPTES"));
    name_ = addField(QStringLiteral("Compte"), kCompte, named(new QLineEdit, kCompte));
    // The lock is decided by the screen before the dialog is built, because it takes the stored
    // name and a query; the dialog only applies it and gives the user the reason.
    if (nameLocked) {
        setFieldReadOnly(
            name_, true,
            QStringLiteral("Ce compte est utilisé : son nom ne peut pas être changé."));
    }
    type_ = named(new LookupCombo, QStringLiteral("TYPE1"));
    type_->setItems(Data1::mode_reglement());
    addField(QStringLiteral("Type"), QStringLiteral("TYPE1"), type_);
    date_ = addField(QStringLiteral("Date Création"), QStringLiteral("DATE_CREATION"),
                     named(new DateEdit, QStringLiteral("DATE_CREATION")));
    solde_ = addField(QStringLiteral("Solde Initial"), QStringLiteral("SOLDE_INITIAL"),
                      named(new MoneyEdit, QStringLiteral("SOLDE_INITIAL")));
    // The name is the account everywhere: it cannot be blank.
    requireFilled(name_);
    // Only the width is fixed; the height is left to the layout, so a field added above needs no
    // new number here.
    setFixedWidth(400);
}

// ---------------------------------------------------------------- screen

TF_Comptes::TF_Comptes(Data1& data, QWidget* parent) : QDialog(parent), data_(data) {
    setObjectName(QStringLiteral("TF_Comptes"));
    setWindowTitle(QStringLiteral("COMPTES"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    grid_ = new DataGrid(this);
    grid_->setObjectName(QStringLiteral("G_COMPTES"));
    // The visible widths add up to 910 (200 + 110 + 120 + 150 + 160 + 170) inside a window fixed
    // at 980, and the user can resize neither; a wider or an extra column has to be weighed
    // against that. The two hidden columns take no room.
    grid_->setColumns({
        {.field = kCompte,
         .caption = QStringLiteral("COMPTE"),
         .width = 200,
         .footer = Footer::Count},
        {.field = QStringLiteral("TYPE1"), .caption = QStringLiteral("TYPE"), .width = 110},
        {.field = QStringLiteral("DATE_CREATION"),
         .caption = QStringLiteral("DATE CRÉATION"),
         .kind = ColumnKind::Date,
         .width = 120},
        {.field = QStringLiteral("SOLDE_INITIAL"),
         .caption = QStringLiteral("SOLDE INITIAL"),
         .kind = ColumnKind::Money,
         .width = 150,
         .footer = Footer::Sum},
        {.field = QStringLiteral("SOLDE"),
         .caption = QStringLiteral("SOLDE"),
         .kind = ColumnKind::Money,
         .width = 160,
         .footer = Footer::Sum},
        {.field = QStringLiteral("NON_VALIDE"),
         .caption = QStringLiteral("dont chèques non validés"),
         .kind = ColumnKind::Money,
         .width = 170,
         .footer = Footer::Sum},
        {.field = QStringLiteral("CREE_PAR"),
         .caption = QStringLiteral("Crée Par"),
         .visible = false},
        {.field = QStringLiteral("MODIFIER_PAR"),
         .caption = QStringLiteral("Modifier Par"),
         .visible = false},
    });
    // An account has no number: its name identifies the row, which is why renaming is locked once
    // other rows hold that name.
    grid_->setKey({kCompte});
    // Rows in the list's order, columns as they are.
    grid_->setSortingEnabled(false);
    grid_->setColumnFiltersEnabled(false);
    grid_->setColumnsResizable(false);

    cmd_ = new RecordCommands(grid_, kTable, this);
    cmd_->setCaptions(QStringLiteral("AJOUTER COMPTE"), QStringLiteral("AJOUTER COMPTE"));
    cmd_->setEditor([this](Record& r, QWidget* p) {
        // "CAISSE" and an account that rows name keep their name; when the
        // check cannot run the name stays as it is too.
        bool locked = false;
        // A new account skips the check, since no stored name exists yet that other rows could
        // hold.
        if (!r.isInsert()) {
            // The original value is the name as stored, the one that other rows refer to, whatever
            // has been typed since.
            const QString name = r.original(kCompte).toString();
            try {
                // The comparison comes first, so "CAISSE" is locked without a query.
                locked = name == treasury::kCaisse || treasury::accountUsed(data_.C1(), name);
            } catch (const DbError&) {
                locked = true;
            }
        }
        return new TF_ADD_MODIFIER_COMPTES(r, locked, p);
    });
    // With an empty list "Modifier" starts a new account, as "Ajouter" does.
    cmd_->setModifyGuard([this] {
        // A negative row means that no account is selected. Returning false stops the
        // modification, since the add command has taken its place.
        if (grid_->currentSourceRow() >= 0) return true;
        cmd_->add();
        return false;
    });
    // The date is fetched here and not in the defaults because the fetch can fail: a guard can
    // still call the addition off, so no record starts with a missing date. The defaults below
    // rely on today_ having been set by this guard.
    cmd_->setAddGuard([this] {
        try {
            today_ = data_.DATE_C();
            return true;
        } catch (const DbError& e) {
            Messages::error(e.text());
            return false;
        }
    });
    cmd_->setDefaults([this](Record& r) {
        r.setValue(QStringLiteral("DATE_CREATION"), today_);
        r.setValue(QStringLiteral("SOLDE_INITIAL"), 0.0);
    });
    // An emptied opening balance is stored as 0 and not null, so that it enters sums as a number.
    // The name loses its outer spaces, " BANQUE " becoming "BANQUE"; otherwise the two would be
    // different accounts to the rows that name them.
    cmd_->setBeforePost([](Record& r) {
        if (r.value(QStringLiteral("SOLDE_INITIAL")).isNull())
            r.setValue(QStringLiteral("SOLDE_INITIAL"), 0.0);
        r.setValue(kCompte, r.value(kCompte).toString().trimmed());
    });
    // Refused in this order, each with its own message, before the question.
    cmd_->addDeleteRefusal(
        [this] {
            // The opening balance is read from the table and not from the grid, so a change saved
            // elsewhere counts even before the list is reloaded. Null passes like 0; a negative
            // opening balance, say -50, refuses the deletion just as 50 does.
            const QVariant solde = scalar(
                data_.C1(), QStringLiteral("SELECT SOLDE_INITIAL FROM COMPTES WHERE COMPTE1 = ?"),
                {currentCompte()});
            return !solde.isNull() && solde.toDouble() != 0;
        },
        QStringLiteral("Vous ne pouvez pas supprimer un compte qui a du crédit."));
    cmd_->addDeleteRefusal([this] { return currentCompte() == treasury::kCaisse; },
                           QStringLiteral("Vous ne pouvez pas supprimer ce compte"));
    // Comes last because it is the check that has to search for uses of the account; the
    // comparison with "CAISSE" before it needs no query.
    cmd_->addDeleteRefusal([this] { return treasury::accountUsed(data_.C1(), currentCompte()); },
                           QStringLiteral("Compte Utulisé."));
    cmd_->setDeleteConfirmation(
        [this] { return Messages::ask(Messages::deleteQuestion(currentCompte())); });
    cmd_->setDeleteFailure([](const QString& error) {
        Messages::error(QStringLiteral("Error Suppression de compte : ") + error);
    });
    // The shared list follows every table a balance adds up by itself.
    cmd_->setReread(
        [this] {
            // A failed reload is reported here and goes no further, so the command that asked for
            // it is not interrupted by an exception.
            try {
                data_.reloadCOMPTES();
            } catch (const DbError& e) {
                reportError(e.text());
            }
        },
        false);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("Bar_COMPTES"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    for (auto c : {RecordCommands::Command::Add, RecordCommands::Command::Modify,
                   RecordCommands::Command::Delete})
        row->addWidget(cmd_->makeButton(c, bar));
    row->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(bar);
    layout->addWidget(grid_, 1);
    // Why the balances and the recap differ by the cheques not yet cashed.
    auto* note = new QLabel(
        QStringLiteral("Le SOLDE compte tous les paiements des clients, validés ou non ; "
                       "« dont chèques non validés » en donne la part pas encore validée "
                       "(chèques non encaissés), que la récapitulation ne compte pas."),
        this);
    note->setObjectName(QStringLiteral("Note_NON_VALIDE"));
    note->setWordWrap(true);
    layout->addWidget(note);
    setFixedSize(980, 480);
    EnterAsTab::install(this);

    // Connected before the list is opened or reloaded below, so a change signalled from then on
    // reaches the grid.
    connect(&data_, &Data1::comptesChanged, this, [this] { showComptes(); });
    // Every balance recomputed now.
    openedComptes_ = data_.COMPTES().columnCount() == 0;
    try {
        if (openedComptes_)
            data_.openCOMPTES();
        else
            data_.reloadCOMPTES();
    } catch (const DbError& e) {
        reportError(e.text());
    }
    // Called outright, even after a failure, so that the grid shows whatever the shared list holds
    // without waiting for a signal.
    showComptes();
}

// A list that was already open belongs to whoever opened it and stays open for them; closing it
// here would empty it under their feet.
TF_Comptes::~TF_Comptes() {
    if (openedComptes_) data_.closeCOMPTES();
}

QString TF_Comptes::currentCompte() const {
    return grid_->currentValue(kCompte).toString();
}

// The grid keeps no balances of its own making: each call hands it the whole shared list again.
void TF_Comptes::showComptes() {
    grid_->setRows(data_.COMPTES());
}

void registerComptesScreen() {
    // The screen holds Data1 by reference, so without an instance it cannot be built and the
    // answer is null.
    ScreenRegistry::add(QStringLiteral("B_Les_Comptes"), [](QWidget* parent) -> QDialog* {
        Data1* data = Data1::instance();
        return data ? new TF_Comptes(*data, parent) : nullptr;
    });
}

} // namespace dalu
