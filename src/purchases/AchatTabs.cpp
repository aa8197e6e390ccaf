// The layout of the purchases screen: each tab's bar over its grid, and the
// grids' columns and footers.

#include "purchases/AchatScreen.h"

#include "purchases/PurchasePrintouts.h"
#include "purchases/PurchaseQueries.h"
#include "data/Data1.h"
#include "reports/ReportPreview.h"
#include "reports/Sources.h"
#include "maintenance/OpeningBalanceScreen.h"
#include "ui/DataGrid.h"
#include "ui/GridParts.h"
#include "ui/DateEdit.h"
#include "ui/Icons.h"
#include "ui/LookupCombo.h"
#include "ui/PeriodBox.h"
#include "ui/RecordCommands.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

namespace {

using columns::money;
using columns::text;
using columns::hidden;

// Both boxes accept dates from 1 January 2000 to 1 January 3000. The size hint becomes the minimum
// width, so a crowded bar cannot squeeze the dates. The caption of the second box is a parameter
// because the two tabs word it differently.
PeriodBox* period(QWidget* page, const QString& name, const QString& au) {
    auto* p = new PeriodBox(page, QStringLiteral("Date du :"), au);
    p->setObjectName(name);
    const QDate first(2000, 1, 1), last(3000, 1, 1);
    p->duBox()->setRange(first, last);
    p->auBox()->setRange(first, last);
    p->setMinimumWidth(p->sizeHint().width());
    return p;
}

} // namespace

// Gives each grid its name, columns and key. The names must start with a two-character prefix such
// as "G_", which makeExport() and makePrint() cut off to name their buttons, so this has to run
// before the tabs are built. Field names must match those of the rows the queries return.
void TF_Achat::declareGrids() {
    DataGrid* a = grids_[Achats];
    a->setObjectName(QStringLiteral("G_ACHAT"));
    a->setColumns({
        {.field = QStringLiteral("NUM_ACHAT"),
         .caption = QStringLiteral("N°"),
         .kind = ColumnKind::Integer,
         .width = 70,
         .footer = Footer::Count},
        text(QStringLiteral("OPERATION"), QStringLiteral("OPERATION"), 100),
        text(QStringLiteral("FOURNISSEUR"), QStringLiteral("FOURNISSEUR"), 200),
        {.field = QStringLiteral("DATE_ACHAT"),
         .caption = QStringLiteral("DATE"),
         .kind = ColumnKind::DateTime},
        money(QStringLiteral("TOTAL"), QStringLiteral("TOTAL")),
        money(QStringLiteral("REMISE"), QStringLiteral("REMISE")),
        money(QStringLiteral("NET_A_PAYER"), QStringLiteral("NET A PAYER")),
        money(QStringLiteral("VERSEMENT"), QStringLiteral("VERSEMENT")),
        money(QStringLiteral("RESTE"), QStringLiteral("RESTE")),
        money(QStringLiteral("PAYE"), QStringLiteral("PAYÉ")),
        money(QStringLiteral("RESTE_DU"), QStringLiteral("RESTE À PAYER")),
        text(QStringLiteral("COMPTE1"), QStringLiteral("COMPTE"), 110),
        hidden(QStringLiteral("CREE_PAR"), QStringLiteral("Crée Par")),
        hidden(QStringLiteral("MODIFIER_PAR"), QStringLiteral("Modifier Par")),
        text(QStringLiteral("PROJET"), QStringLiteral("PROJET"), 180),
    });
    // The key by which addAchat() and openStatementRow() make a purchase or payment current after
    // a read.
    a->setKey({QStringLiteral("NUM_ACHAT")});

    DataGrid* f = grids_[Suppliers];
    f->setObjectName(QStringLiteral("G_FOURNISSEUR"));
    f->setColumns({
        text(QStringLiteral("FOURNISSEUR"), QStringLiteral("FOURNISSEUR"), 220, true),
        text(QStringLiteral("MOBILE1"), QStringLiteral("MOBILE"), 110),
        text(QStringLiteral("ADRESSE"), QStringLiteral("ADRESSE"), 180),
        money(QStringLiteral("SOLDE_INITIAL"), QStringLiteral("SOLDE INITIAL")),
        money(QStringLiteral("ACHAT"), QStringLiteral("ACHAT")),
        money(QStringLiteral("VERSEMENT"), QStringLiteral("VERSEMENT")),
        money(QStringLiteral("SOLDE"), QStringLiteral("SOLDE")),
    });
    // The name itself identifies a supplier, which is why chooseSupplier() can pass it straight to
    // setCurrentKey().
    f->setKey({QStringLiteral("FOURNISSEUR")});

    DataGrid* s = grids_[Soldes];
    s->setObjectName(QStringLiteral("G_FOURNISSEUR_SOLDE_INITIAL"));
    s->setColumns({
        text(QStringLiteral("PROJET"), QStringLiteral("PROJET"), 190, true),
        money(QStringLiteral("SOLDE_INITIAL"), QStringLiteral("SOLDE INITIAL")),
        hidden(QStringLiteral("CREE_PAR"), QStringLiteral("Crée Par")),
        hidden(QStringLiteral("MODIFIER_PAR"), QStringLiteral("Modifier Par")),
    });
    // Neither field is a column of this grid, so the query's rows must carry both although they
    // are not displayed. The project is identified by its number, not by the name shown in PROJET.
    s->setKey({QStringLiteral("FOURNISSEUR"), QStringLiteral("NUM_PROJET")});

    DataGrid* st = grids_[Statement];
    st->setObjectName(QStringLiteral("G_Situation"));
    // Only the columns of movements and remainders have a sum in the footer. ANCIEN_SOLDE and
    // SOLDE_GLOBAL are running balances, and adding them up would mean nothing: balances of 100
    // and then 150 do not make 250 owed.
    st->setColumns({
        hidden(QStringLiteral("FOURNISSEUR"), QStringLiteral("FOURNISSEUR")),
        {.field = QStringLiteral("NUM"),
         .caption = QStringLiteral("N°"),
         .kind = ColumnKind::Integer,
         .width = 70,
         .filterable = false},
        {.field = QStringLiteral("OPERATION"),
         .caption = QStringLiteral("OPREATION"),
         .width = 110,
         .filterable = false},
        {.field = QStringLiteral("DATEP"),
         .caption = QStringLiteral("DATE"),
         .kind = ColumnKind::DateTime,
         .filterable = false},
        {.field = QStringLiteral("ANCIEN_SOLDE"),
         .caption = QStringLiteral("ANCIEN SOLDE"),
         .kind = ColumnKind::Money,
         .filterable = false},
        {.field = QStringLiteral("NET_A_PAYER"),
         .caption = QStringLiteral("ACHAT"),
         .kind = ColumnKind::Money,
         .footer = Footer::Sum,
         .filterable = false},
        {.field = QStringLiteral("VERSEMENT"),
         .caption = QStringLiteral("VERSEMENT"),
         .kind = ColumnKind::Money,
         .footer = Footer::Sum,
         .filterable = false},
        {.field = QStringLiteral("RESTE_BON"),
         .caption = QStringLiteral("RESTE SUR BON"),
         .kind = ColumnKind::Money,
         .footer = Footer::Sum,
         .filterable = false},
        {.field = QStringLiteral("SOLDE_GLOBAL"),
         .caption = QStringLiteral("SOLDE GLOBAL"),
         .kind = ColumnKind::Money,
         .filterable = false},
        {.field = QStringLiteral("OBSERVATION"),
         .caption = QStringLiteral("OBSERVATION"),
         .width = 220,
         .filterable = false},
    });
    st->setKey({QStringLiteral("NUM_ACHAT")});
    st->setSortingEnabled(false); // the running balances read in date order
    // Each balance continues from the row before it, so a filter that hid rows in between would
    // leave figures that no longer follow from one another.
    st->setColumnFiltersEnabled(false);

    DataGrid* p = grids_[PerProject];
    p->setObjectName(QStringLiteral("G_FOURNISSEUR_PROJET"));
    p->setColumns({
        text(QStringLiteral("PROJET"), QStringLiteral("Projet"), 200),
        text(QStringLiteral("FOURNISSEUR"), QStringLiteral("FOURNISSEUR"), 220, true),
        money(QStringLiteral("SOLDE_INITIAL"), QStringLiteral("SOLDE INITIAL")),
        money(QStringLiteral("ACHAT"), QStringLiteral("ACHAT")),
        money(QStringLiteral("VERSEMENT"), QStringLiteral("VERSEMENT")),
        money(QStringLiteral("SOLDE"), QStringLiteral("SOLDE")),
    });
    // A supplier appears once for each project, so neither field identifies a row alone.
    // NUM_PROJET is not displayed but must be in the rows.
    p->setKey({QStringLiteral("NUM_PROJET"), QStringLiteral("FOURNISSEUR")});

    // Goes through the whole array without a null test, so the constructor must have created a
    // grid for every list before calling this.
    for (DataGrid* g : grids_)
        g->view()->horizontalHeader()->setStretchLastSection(true);
}

// Makes the button, connects it to exportGrid() and keeps it in export_ for exportButton(). The
// list must have a name in exportGrid(), or a click would do nothing.
QPushButton* TF_Achat::makeExport(List l, QWidget* page) {
    auto* b = new QPushButton(QStringLiteral("Transfert vers Excel"), page);
    // Drops the "G_" of the grid's name: "G_ACHAT" gives "B_Excel_ACHAT". The grid must already
    // have its name at this point.
    b->setObjectName(QStringLiteral("B_Excel_") + grids_[l]->objectName().mid(2));
    b->setToolTip(QStringLiteral("Transfert vers Excel"));
    // In a QDialog a push button is an auto-default button unless told otherwise, and pressing
    // Enter could then click it while the user is typing in a field.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, l] { exportGrid(l); });
    export_[l] = b;
    return b;
}

// Like makeExport(), but the button is only returned, not kept in a member. The detailed flag
// changes the caption and the name for any list, while the printout itself differs only for the
// statement.
QPushButton* TF_Achat::makePrint(List l, QWidget* page, bool detailed) {
    const QString hint = detailed ? QStringLiteral("Ipmrimé Situattion Det") : QStringLiteral("Ipmrimé Situattion");
    auto* b = new QPushButton(hint, page);
    // The statement has two such buttons, and the flag keeps their names distinct:
    // "B_Imprimer_Situation" and "B_Imprimer_Det_Situation".
    b->setObjectName((detailed ? QStringLiteral("B_Imprimer_Det_") : QStringLiteral("B_Imprimer_")) +
                     grids_[l]->objectName().mid(2));
    b->setToolTip(hint);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, l, detailed] {
        if (l == Statement)
            printStatement(detailed);
        else
            printList(l);
    });
    return b;
}

// Builds the report without showing it, so the same path serves the buttons and a caller with its
// own source. Statement goes to its own method in the short form. The default branch gives the
// purchases report, so a list without a printout of its own, such as Soldes, would get that one
// too.
report::Report TF_Achat::listReport(List l, const report::DataSource& source) {
    const report::Identity id = report::listIdentity(data_.IDENTITE());
    switch (l) {
    case Suppliers: return report::fournisseursReport(id, source);
    case PerProject: return report::fournisseurProjetReport(id, source);
    case Statement: return statementReport(false, source);
    default: return report::achatsReport(id, source);
    }
}

// Builds the statement from the given rows plus the supplier and dates of the bar. The supplier
// comes from the chooser, which follows the current row of the supplier grid; with nothing chosen
// the name is empty. In the detailed form the report also receives a function that fetches the
// lines of one purchase by its number.
report::Report TF_Achat::statementReport(bool detailed, const report::DataSource& source) {
    report::StatementPrint p;
    p.fournisseur = chooser_->currentRow() >= 0 ? chooser_->key().toString() : QString();
    // The texts typed in the boxes, not the period applied for an empty one.
    p.du = stPeriod_->duBox()->text();
    p.au = stPeriod_->auBox()->text();
    if (detailed) {
        // Captured by value below: the function is called after this method has returned, when the
        // local variable is gone. Copies of a QSqlDatabase refer to the same connection, so the
        // lines are read through C1.
        const QSqlDatabase db = data_.C1();
        p.lines = [db](const QVariant& num) -> std::shared_ptr<const report::DataSource> {
            auto rows = std::make_shared<RowSet>(purchases::statementLines(db, num));
            // Keeps the rows alive as long as the source built over them. The base is initialised
            // before the member, so *r is still valid when RowSetSource receives it, and the
            // pointer is moved into keep only afterwards.
            struct Owned : report::RowSetSource {
                std::shared_ptr<RowSet> keep;
                explicit Owned(std::shared_ptr<RowSet> r) : report::RowSetSource(*r), keep(std::move(r)) {}
            };
            return std::make_shared<Owned>(rows);
        };
    }
    return report::supplierStatementReport(report::listIdentity(data_.IDENTITE()), source, p);
}

// Passes the grid's rows with the list of visible ones, so a search or filter also limits the
// printout. The source is a named local because the report is built over it and it must last until
// showReport() has returned.
bool TF_Achat::printList(List l) {
    const report::RowSetSource source(grids_[l]->rows(), grids_[l]->visibleRows());
    return report::showReport(listReport(l, source), this);
}

// Works as printList() does, with the choice between the short and the detailed statement. It
// prints the rows already in the grid and starts no read of that list.
bool TF_Achat::printStatement(bool detailed) {
    const report::RowSetSource source(grids_[Statement]->rows(), grids_[Statement]->visibleRows());
    return report::showReport(statementReport(detailed, source), this);
}

// The add and modify buttons are made here and call addAchat() and modifyAchat(), because those of
// achatCmd_ would go to the payment editor. Deletion and the search box do come from achatCmd_, so
// setupCommands() must have run.
void TF_Achat::buildOperations(QWidget* page) {
    const auto tool = [page](const QString& text, const QString& name, const QIcon& icon) {
        auto* b = new QToolButton(page);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(text);
        b->setIcon(icon);
        b->setIconSize(QSize(24, 24));
        b->setAutoRaise(true);
        return b;
    };
    addAchat_ = tool(QStringLiteral("Ajouter"), QStringLiteral("B_Ajoutter_ACHAT"), Icons::add());
    modifyAchat_ =
        tool(QStringLiteral("Modifier"), QStringLiteral("B_Modifier_ACHAT"), Icons::modify());
    // The lambda drops both the checked flag of the signal and the result of the method, which
    // other callers may use.
    connect(addAchat_, &QToolButton::clicked, this, [this] { addAchat(); });
    connect(modifyAchat_, &QToolButton::clicked, this, [this] { modifyAchat(); });
    QToolButton* remove = achatCmd_->makeButton(RecordCommands::Command::Delete, page);
    remove->setText(QStringLiteral("Supprimer"));
    remove->setToolTip(QStringLiteral("Supprimer"));
    search_[Achats] = achatCmd_->makeSearchBox(page);
    opPeriod_ = period(page, QStringLiteral("Periode_ACHAT"), QStringLiteral("Date Au : "));
    // Adds a separate payment through achatCmd_; the purchase button beside it opens a document
    // instead.
    versement_ = new QPushButton(QStringLiteral("Versement"), page);
    versement_->setObjectName(QStringLiteral("B_Versement"));
    versement_->setAutoDefault(false);
    connect(versement_, &QPushButton::clicked, this, [this] { addVersement(); });

    auto* bar = new QHBoxLayout;
    bar->addWidget(search_[Achats]);
    for (QWidget* w : std::initializer_list<QWidget*>{addAchat_, modifyAchat_, remove})
        bar->addWidget(w);
    bar->addSpacing(20);
    bar->addWidget(opPeriod_);
    bar->addSpacing(20);
    bar->addWidget(versement_);
    bar->addStretch(1);
    bar->addWidget(makeExport(Achats, page));
    bar->addWidget(makePrint(Achats, page));
    auto* v = new QVBoxLayout(page);
    v->addLayout(bar);
    // The stretch factor of 1 gives the spare height to the grid, and the bar keeps its own.
    v->addWidget(grids_[Achats], 1);
}

// Puts the suppliers and the opening balances of the current one side by side. The grids were
// created as children of the page; adding them to the layouts of the two halves moves them under
// those widgets.
void TF_Achat::buildFournisseurs(QWidget* page) {
    auto* left = new QWidget(page);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(2);
    search_[Suppliers] = fournisseurCmd_->makeSearchBox(left);
    QList<QWidget*> tools{search_[Suppliers]};
    for (auto c : {RecordCommands::Command::Add, RecordCommands::Command::Modify,
                   RecordCommands::Command::Delete})
        tools << fournisseurCmd_->makeButton(c, left);
    // Must come before the next line: the last entry is still the delete button here, and a null
    // pointer and two more buttons follow it.
    tools.last()->setToolTip(QStringLiteral("Supprimer"));
    tools << nullptr << makeExport(Suppliers, left) << makePrint(Suppliers, left);
    lv->addWidget(makeTitlePanel(left, QStringLiteral("FOURNISSEURS"), tools));
    lv->addWidget(grids_[Suppliers], 1);

    auto* right = new QWidget(page);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(2);
    // No export or print button on this side: exportGrid() has no name for Soldes, and
    // listReport() has no report for it.
    QList<QWidget*> soldeTools;
    for (auto c : {RecordCommands::Command::Add, RecordCommands::Command::Modify,
                   RecordCommands::Command::Delete})
        soldeTools << soldeCmd_->makeButton(c, right);
    // After an import both grids of this tab are read again, since the supplier list shows the
    // opening balances in its SOLDE INITIAL column.
    soldeTools << openingBalanceImportButton(this, data_, openingbalance::suppliers(),
                                             [this] { readNow({Suppliers, Soldes}); });
    rv->addWidget(makeTitlePanel(right, QStringLiteral("SOLDE INITIAL"), soldeTools));
    rv->addWidget(grids_[Soldes], 1);

    auto* split = new QSplitter(Qt::Horizontal, page);
    // Neither half can be dragged down to nothing, so the supplier list that drives the other
    // lists stays reachable.
    split->setChildrenCollapsible(false);
    split->addWidget(left);
    split->addWidget(right);
    // Extra width is shared three to one: 400 pixels more give about 300 to the suppliers and 100
    // to the balances.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto* v = new QVBoxLayout(page);
    v->addWidget(split);
}

// Creates the period box and the chooser the constructor connects later, so it must run before
// that. The statement has no RecordCommands, as its rows are opened through openStatementRow();
// its search box therefore comes from makeFindBox().
void TF_Achat::buildSituations(QWidget* page) {
    stPeriod_ = period(page, QStringLiteral("Periode_Situation"), QStringLiteral("Date au :"));
    search_[Statement] = makeFindBox(grids_[Statement], page, QStringLiteral("Recherche_Situation"));
    // Empty at first. fillChooser() gives it the rows of the supplier grid each time that list has
    // been read.
    chooser_ = new LookupCombo(page);
    chooser_->setObjectName(QStringLiteral("FOURNISSEUR_SITUATION"));
    chooser_->setMinimumWidth(300);
    auto* bar = new QHBoxLayout;
    bar->addWidget(stPeriod_);
    bar->addWidget(search_[Statement]);
    bar->addWidget(new QLabel(QStringLiteral("   FOURNISSEUR : "), page));
    bar->addWidget(chooser_);
    bar->addStretch(1);
    bar->addWidget(makeExport(Statement, page));
    // Two buttons for the same list: the short statement, then the one with the lines of each
    // purchase.
    bar->addWidget(makePrint(Statement, page));
    bar->addWidget(makePrint(Statement, page, true));
    auto* v = new QVBoxLayout(page);
    v->addLayout(bar);
    v->addWidget(grids_[Statement], 1);
}

// A list for reading only: it has no period, no commands and no activation handler, just a search
// box, the export and the printout. Its rows cover every supplier and project pair, so it depends
// on no choice made in the other tabs.
void TF_Achat::buildPerProject(QWidget* page) {
    search_[PerProject] =
        makeFindBox(grids_[PerProject], page, QStringLiteral("Recherche_FOURNISSEUR_PROJET"));
    auto* v = new QVBoxLayout(page);
    v->addWidget(makeTitlePanel(page, QStringLiteral("FOURNISSEUR PROJET"),
                               {search_[PerProject], nullptr, makeExport(PerProject, page), makePrint(PerProject, page)}));
    v->addWidget(grids_[PerProject], 1);
}

} // namespace dalu
