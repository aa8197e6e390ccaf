/*
 * Shows projects, contracts, blocks, block works and companies on five tabs, each with its grid
 * and its add, modify and delete commands. The first four form a chain: when the current row of
 * one changes, the context boxes are refreshed and the list below is read with that row's key, so
 * reading the projects carries on down to the works. Each declare method sets up a grid and its
 * RecordCommands, from which makeTab later takes the buttons and search box. Delete guards ask the
 * database and not the grid, and a check that fails to run refuses the command.
 */
#include "projects/ProjetScreen.h"

#include "projects/AvenantPanel.h"
#include "projects/Avenants.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "data/LiveRead.h"
#include "data/Numbering.h"
#include "data/RowSet.h"
#include "projects/PriceScheduleScreen.h"
#include "projects/ProjetEditors.h"
#include "projects/ProjetQueries.h"
#include "shell/ScreenRegistry.h"
#include "ui/DataGrid.h"
#include "ui/GridParts.h"
#include "ui/EnterAsTab.h"
#include "ui/Messages.h"
#include "ui/RecordCommands.h"
#include "ui/ToolButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

namespace {
using columns::hidden;
const QString NUM_PROJET = QStringLiteral("NUM_PROJET");
const QString NUM_CONTRAT = QStringLiteral("NUM_CONTRAT");
// The trailing underscore keeps these two column names apart from the Tab values BLOC and TRAVAUX.
const QString BLOC_ = QStringLiteral("BLOC");
const QString TRAVAUX_ = QStringLiteral("TRAVAUX");

// The figures every level shows, after its own columns. Quantities are shown
// like amounts (two decimals, thousands apart): square metres summed over many
// rows carry binary fractions that a plain number would show.
// Widths: wide enough for the captions; the project list's totals are the
// largest.
QList<GridColumn> figureColumns(const QString& montantCaption, const QString& quantityField,
                                bool situationSum, bool wide = false) {
    // With wide set, the amount column goes from 195 to 205 and each quantity column gains 5; the
    // rate stays at 80.
    const int extra = wide ? 5 : 0;
    // The rate has no footer because percentages of different rows cannot be added up. The order
    // here is the order on screen, since callers append the whole list after their own columns.
    return {
        {.field = QStringLiteral("MONTANT"),
         .caption = montantCaption,
         .kind = ColumnKind::Money,
         .width = 195 + 2 * extra,
         .footer = Footer::Sum},
        {.field = quantityField,
         .caption = QStringLiteral("QUANTITÉ (M²)"),
         .kind = ColumnKind::Money,
         .width = 160 + extra,
         .footer = Footer::Sum},
        {.field = QStringLiteral("QUANTITE_SITUATION"),
         .caption = QStringLiteral("SITUATION (M²)"),
         .kind = ColumnKind::Money,
         .width = 162 + extra,
         .footer = situationSum ? Footer::Sum : Footer::None},
        {.field = QStringLiteral("REALISER"),
         .caption = QStringLiteral("RÉALISÉ (M²)"),
         .kind = ColumnKind::Money,
         .width = 155 + extra,
         .footer = Footer::Sum},
        {.field = QStringLiteral("Taux"),
         .caption = QStringLiteral("TAUX"),
         .kind = ColumnKind::Percent,
         .width = 80},
    };
}

// Lets a null, as when a list has no current row, show as a blank box.
QString text(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}
} // namespace

TF_PROJET::TF_PROJET(Data1& data, QWidget* parent) : QDialog(parent), data_(data) {
    setObjectName(QStringLiteral("TF_PROJET"));
    setWindowTitle(QStringLiteral("LES PROJETS"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);

    // The order of construction matters. The declare methods take their grid from grids_ and fill
    // commands_, and makeTab reads both, so grids come first, declarations next and tabs last.
    grids_[PROJET] = makeGrid("PROJET");
    grids_[CONTRAT] = makeGrid("PROJET_CONTRAT");
    grids_[BLOC] = makeGrid("PROJET_CONTRAT_BLOC");
    grids_[TRAVAUX] = makeGrid("PROJET_CONTRAT_BLOC_TRAVAUX");
    grids_[ENTREPRISE] = makeGrid("ENTREPRISE");
    declareEntreprise();
    declareProjet();
    declareContrat();
    declareBloc();
    declareTravaux();

    // A widget can sit in one place only, so each tab has its own copy of the context: three
    // project boxes for contracts, blocks and works, two contract boxes for blocks and works, one
    // block box for works. updateContext keeps the copies alike.
    for (int i = 0; i < 3; ++i)
        projectName_[i] = makeContext(QStringLiteral("Contexte_PROJET_%1").arg(i), 320);
    for (int i = 0; i < 2; ++i)
        contractNo_[i] = makeContext(QStringLiteral("Contexte_CONTRAT_%1").arg(i), 60);
    blockName_ = makeContext(QStringLiteral("Contexte_BLOC"), 220);
    auto caption = [this](const QString& t) {
        auto* l = new QLabel(t, this);
        l->setContentsMargins(10, 0, 0, 0);
        return l;
    };

    // Pages are added in the order of the Tab values, because setCurrentIndex and onTabEntered use
    // those values as page indexes. A page inserted in between would shift the ones after it, and
    // a double-click would open the wrong list.
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("Tabs"));
    tabs_->addTab(makeTab(PROJET, {}), QStringLiteral("PROJET"));
    // The contracts, and under them the current contract's amendments.
    avenants_ = new AvenantPanel(data_, this);
    // The contract page is this splitter, with the page built by makeTab as its upper part.
    auto* contracts = new QSplitter(Qt::Vertical, this);
    contracts->addWidget(makeTab(CONTRAT, {caption(QStringLiteral("PROJET :")), projectName_[0]}));
    contracts->addWidget(avenants_);
    contracts->setStretchFactor(0, 3);
    contracts->setStretchFactor(1, 2);
    tabs_->addTab(contracts, QStringLiteral("CONTRAT"));
    // The contract's price schedule, from a spreadsheet.
    auto* importer = toolButton(this, QStringLiteral("B_Importer_Bordereau"),
                                QStringLiteral("Importer bordereau…"),
                                style()->standardIcon(QStyle::SP_DialogOpenButton),
                                QStringLiteral("Importer les blocs et travaux d'un fichier Excel"));
    // Needs a current contract, whose key tells the import where to put the rows. The blocks are
    // read again only when the import reports success, and the works follow through the chain. The
    // contract's own totals are refreshed when its tab is next entered.
    connect(importer, &QToolButton::clicked, this, [this] {
        if (grids_[CONTRAT]->currentSourceRow() < 0) return;
        if (importPriceSchedule(this, data_, current(CONTRAT, NUM_PROJET),
                                current(CONTRAT, NUM_CONTRAT)))
            readBlocs();
    });
    tabs_->addTab(makeTab(BLOC, {caption(QStringLiteral("PROJET :")), projectName_[1],
                                 caption(QStringLiteral("CONTRAT N° :")), contractNo_[0],
                                 importer}),
                  QStringLiteral("BLOC"));
    tabs_->addTab(makeTab(TRAVAUX, {caption(QStringLiteral("PROJET :")), projectName_[2],
                                    caption(QStringLiteral("CONTRAT N° :")), contractNo_[1],
                                    caption(QStringLiteral("BLOC :")), blockName_}),
                  QStringLiteral("TRAVAUX"));
    tabs_->addTab(makeTab(ENTREPRISE, {}), QStringLiteral("ENTREPRISE"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(tabs_);
    // As wide as the lists' columns where the screen allows it.
    if (QScreen* where = parent ? parent->screen() : screen()) {
        const QRect area = where->availableGeometry();
        // On an available area of 1920 x 1040 the dialog gets its full 1500 x 760; on 1366 x 728
        // it gets 1346 x 688. The 20 and 40 held back leave some room around it on a small screen.
        resize(qMin(1500, area.width() - 20), qMin(760, area.height() - 40));
        // rect() already has the new size here, so the move must come after the resize for the
        // dialog to be centred.
        move(area.center() - rect().center());
    } else {
        resize(1340, 720);
    }
    EnterAsTab::install(this);

    // The chain: each list follows the current row of the one above it.
    connect(grids_[PROJET], &DataGrid::currentRowChanged, this, [this] {
        updateContext();
        readContrats();
    });
    connect(grids_[CONTRAT], &DataGrid::currentRowChanged, this, [this] {
        updateContext();
        readBlocs();
        // The amendments panel hangs on the contract as the blocks do, but on the same tab, so it
        // is told the new key directly.
        avenants_->setContract(current(CONTRAT, NUM_PROJET), current(CONTRAT, NUM_CONTRAT));
    });
    connect(grids_[BLOC], &DataGrid::currentRowChanged, this, [this] {
        updateContext();
        readTravaux();
    });
    // A double-click goes one level down. That is why the commands of these three grids are
    // declared with setDoubleClickModifies(false). The change of tab also runs onTabEntered, which
    // reads the list being opened.
    connect(grids_[PROJET], &DataGrid::rowActivated, this,
            [this] { tabs_->setCurrentIndex(CONTRAT); });
    connect(grids_[CONTRAT], &DataGrid::rowActivated, this,
            [this] { tabs_->setCurrentIndex(BLOC); });
    connect(grids_[BLOC], &DataGrid::rowActivated, this,
            [this] { tabs_->setCurrentIndex(TRAVAUX); });
    // Connected only now because QTabWidget already reports a current page when the first one is
    // added, which would start a read while the window is still being built.
    connect(tabs_, &QTabWidget::currentChanged, this, &TF_PROJET::onTabEntered);

    // Opened in this order; each list listens to its table's event (declared
    // with its commands).
    tabs_->setCurrentIndex(PROJET);
    readEntreprises();
    readProjets(); // reads the contracts, blocks and works below it
    // Fills the boxes even if the reads above gave no current row and so no row change.
    updateContext();
}

TF_PROJET::~TF_PROJET() = default;

// The object name is the table's name; makeTab builds the name of the button bar from it, so
// renaming a grid renames its bar too.
DataGrid* TF_PROJET::makeGrid(const char* name) {
    auto* g = new DataGrid(this);
    g->setObjectName(QLatin1String(name));
    return g;
}

// Shows a value and takes no part in editing: without a focus policy the box is passed over when
// the user tabs through the page.
QLineEdit* TF_PROJET::makeContext(const QString& name, int width) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setFixedWidth(width);
    QFont f = e->font();
    f.setBold(true);
    e->setFont(f);
    return e;
}

// commands_[tab] must already be set by the matching declare method, since the buttons and the
// search box come from it. The context widgets were created as children of the dialog; adding them
// to the row makes them children of the bar.
QWidget* TF_PROJET::makeTab(Tab tab, QList<QWidget*> context) {
    auto* page = new QWidget(this);
    auto* bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("Bar_") + grids_[tab]->objectName());
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    for (auto c : {RecordCommands::Command::Add, RecordCommands::Command::Modify,
                   RecordCommands::Command::Delete})
        row->addWidget(commands_[tab]->makeButton(c, bar));
    for (QWidget* w : context)
        row->addWidget(w);
    // The stretch pushes the search box to the right edge, whatever the width of the context
    // before it.
    row->addStretch();
    search_[tab] = commands_[tab]->makeSearchBox(bar);
    row->addWidget(search_[tab]);

    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(2);
    v->addWidget(bar);
    // The grid alone has a stretch factor, so it takes the height that the bar leaves.
    v->addWidget(grids_[tab], 1);
    return page;
}

// The indexes must match the boxes the constructor gave to each tab. The project and company tabs
// have no such box and give nullptr.
QLineEdit* TF_PROJET::projectContext(Tab tab) const {
    switch (tab) {
    case CONTRAT:
        return projectName_[0];
    case BLOC:
        return projectName_[1];
    case TRAVAUX:
        return projectName_[2];
    default:
        return nullptr;
    }
}

// Indexes start at 0 for the blocks, one tab later than in projectContext, because the contract
// tab does not repeat its own number.
QLineEdit* TF_PROJET::contractContext(Tab tab) const {
    switch (tab) {
    case BLOC:
        return contractNo_[0];
    case TRAVAUX:
        return contractNo_[1];
    default:
        return nullptr;
    }
}

// Reads the grid's current row, not the database. The read methods take a null key from here as
// the sign that nothing is selected above.
QVariant TF_PROJET::current(Tab tab, const QString& field) const {
    return grids_[tab]->currentValue(field);
}

// Runs the checks in order and stops at the first that refuses, so one message is shown and the
// later queries are not made. A contract with both blocks and payments is refused for its blocks
// alone.
bool TF_PROJET::passes(const std::vector<std::pair<std::function<bool()>, QString>>& refusals) {
    try {
        for (const auto& [refused, message] : refusals) {
            if (refused()) {
                Messages::warn(message);
                return false;
            }
        }
    } catch (const DbError& e) {
        reportError(e.text());
        // If a check cannot be made, whether the row is in use is not known, so the command is
        // refused.
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- companies

void TF_PROJET::declareEntreprise() {
    DataGrid* g = grids_[ENTREPRISE];
    // The shown columns offer no value filter; the hidden ones keep theirs.
    auto shown = [](const QString& field, const QString& caption, int width) {
        return GridColumn{.field = field, .caption = caption, .width = width, .filterable = false};
    };
    QList<GridColumn> cols{
        shown(QStringLiteral("NUM_ENTREPRISE"), QStringLiteral("N°"), 60),
        shown(QStringLiteral("ENTREPRISE"), QStringLiteral("ENTREPRISE"), 360),
        shown(QStringLiteral("MOBILE1"), QStringLiteral("MOBILE 1"), 140),
        shown(QStringLiteral("MOBILE2"), QStringLiteral("MOBILE 2"), 140),
        shown(QStringLiteral("FAX"), QStringLiteral("FAX"), 140),
        shown(QStringLiteral("EMAIL"), QStringLiteral("E-MAIL"), 220),
        hidden(QStringLiteral("CREE_PAR"), QStringLiteral("Crée Par")),
        hidden(QStringLiteral("MODIFIER_PAR"), QStringLiteral("Modifier Par")),
    };
    // Kind and footer are set by position, so N° has to stay the first column of the list.
    cols[0].kind = ColumnKind::Integer;
    cols[0].footer = Footer::Count;
    g->setColumns(cols);
    g->setKey({QStringLiteral("NUM_ENTREPRISE")});

    auto* cmd = commands_[ENTREPRISE] = new RecordCommands(g, QStringLiteral("ENTREPRISE"), this);
    cmd->setCaptions(QStringLiteral("Ajouter ENTREPRISE"), QStringLiteral("Modifier ENTREPRISE"));
    cmd->setEditor([](Record& r, QWidget* p) { return new TF_Ajouter_Modifier_ENTREPRISE(r, p); });
    // CAPITAL starts at 0 on a new company, and the step before posting puts 0 back if the user
    // emptied the box, so a blank is not stored in either case.
    cmd->setDefaults([](Record& r) { r.setValue(QStringLiteral("CAPITAL"), 0.0); });
    cmd->setNumberOnPost(QStringLiteral("NUM_ENTREPRISE"));
    cmd->setBeforePost([](Record& r) {
        if (r.isBlank(QStringLiteral("CAPITAL"))) r.setValue(QStringLiteral("CAPITAL"), 0.0);
    });
    // Without a current row the command is dropped silently. Otherwise the number is taken once
    // and copied into the check, so the company tested is the one that was current when deletion
    // was asked.
    cmd->setDeleteGuard([this] {
        if (grids_[ENTREPRISE]->currentSourceRow() < 0) return false;
        const QVariant num = current(ENTREPRISE, QStringLiteral("NUM_ENTREPRISE"));
        return passes({{[this, num] { return projet::entrepriseUsed(data_.C1(), num); },
                        QStringLiteral("ENTREPRISE Utulisé.")}});
    });
    cmd->setDeleteName([this] { return text(current(ENTREPRISE, QStringLiteral("ENTREPRISE"))); });
    cmd->setReread([this] { readEntreprises(); });
}

// The query runs before setRows is called. If it throws, the grid keeps the rows it had and the
// error is reported; the other read methods that fill a grid here work the same way.
void TF_PROJET::readEntreprises() {
    try {
        grids_[ENTREPRISE]->setRows(projet::entreprises(data_.C1()));
    } catch (const DbError& e) {
        reportError(e.text());
    }
}

// ---------------------------------------------------------------- projects

void TF_PROJET::declareProjet() {
    DataGrid* g = grids_[PROJET];
    QList<GridColumn> cols{
        {.field = NUM_PROJET,
         .caption = QStringLiteral("N°"),
         .kind = ColumnKind::Integer,
         .width = 55,
         .footer = Footer::Count},
        {.field = QStringLiteral("PROJET"), .caption = QStringLiteral("PROJET"), .width = 210},
        {.field = QStringLiteral("ENTREPRISE"),
         .caption = QStringLiteral("ENTREPRISE"),
         .width = 180},
        {.field = QStringLiteral("LIEU"), .caption = QStringLiteral("LIEU"), .width = 110},
    };
    // The two flags add the billed total to the footer and use the wider columns.
    cols += figureColumns(QStringLiteral("MONTANT (HT)"), QStringLiteral("QUANTITE"), true, true);
    cols += {hidden(QStringLiteral("OBSERVATION"), QStringLiteral("Observation")),
             hidden(QStringLiteral("CREE_PAR"), QStringLiteral("Crée Par")),
             hidden(QStringLiteral("MODIFIER_PAR"), QStringLiteral("Modifier Par"))};
    g->setColumns(cols);
    g->setKey({NUM_PROJET});

    auto* cmd = commands_[PROJET] = new RecordCommands(g, QStringLiteral("PROJET"), this);
    cmd->setCaptions(QStringLiteral("Ajouter PROJET"), QStringLiteral("Modifier PROJET"));
    cmd->setEditor(
        [this](Record& r, QWidget* p) { return new TF_Ajouter_Modifier_PROJET(r, data_.C1(), p); });
    cmd->setNumberOnPost(NUM_PROJET);
    cmd->setDoubleClickModifies(false); // it opens the contracts
    // Both checks are needed: projetUsed leaves contracts out of its search, so projetHasContrats
    // has to cover them, and going first it gives the more exact message.
    cmd->setDeleteGuard([this] {
        if (grids_[PROJET]->currentSourceRow() < 0) return false;
        const QVariant num = current(PROJET, NUM_PROJET);
        return passes(
            {{[this, num] { return projet::projetHasContrats(data_.C1(), num); },
              QStringLiteral("Il Existe Des CONTRAT")},
             {[this, num] { return projet::projetUsed(data_.C1(), num); },
              QStringLiteral("PROJET Utulisé Dans Les Travaux ( OUVRIER JOURNEE ) OU ( OUVRIER "
                             "SOLDE INITIAL ).!")}});
    });
    cmd->setDeleteName([this] { return text(current(PROJET, QStringLiteral("PROJET"))); });
    // The list adds up every project's figures: another workstation's save is
    // read beside the screen, and the rows swapped in when ready.
    projetsLive_ = new LiveRead([](const QSqlDatabase& db) { return projet::projets(db); },
                                [this](RowSet rows) { grids_[PROJET]->setRows(std::move(rows)); },
                                this);
    // The fallback is the immediate read on the screen's own connection, the same one used after
    // the commands.
    projetsLive_->setFallback([this] { readProjets(); });
    // Two ways to refresh: a reread asked by the commands runs at once, while an event on the
    // table goes to LiveRead. The other lists set only the first.
    cmd->setReread([this] { readProjets(); });
    cmd->setEventRead([this] { projetsLive_->changed(); });
}

// Goes through projetsLive_ and does not fill the grid itself: the rows arrive by the callback
// given in declareProjet, which must therefore have run before the first call.
void TF_PROJET::readProjets() {
    try {
        projetsLive_->readNow(data_.C1());
    } catch (const DbError& e) {
        reportError(e.text());
    }
}

// ---------------------------------------------------------------- contracts

void TF_PROJET::declareContrat() {
    DataGrid* g = grids_[CONTRAT];
    QList<GridColumn> cols{
        {.field = NUM_CONTRAT,
         .caption = QStringLiteral("N° C"),
         .kind = ColumnKind::Integer,
         .width = 72,
         .footer = Footer::Count},
        {.field = QStringLiteral("OBSERVATION"),
         .caption = QStringLiteral("CONTRAT"),
         .width = 120},
        {.field = QStringLiteral("DEBUT_CONTRAT"),
         .caption = QStringLiteral("DEBUT"),
         .kind = ColumnKind::Date},
        {.field = QStringLiteral("FIN_CONTRAT"),
         .caption = QStringLiteral("FIN"),
         .kind = ColumnKind::Date},
        {.field = QStringLiteral("LOT"), .caption = QStringLiteral("LOT"), .width = 90},
        {.field = QStringLiteral("TAXE_TVA"),
         .caption = QStringLiteral("TVA"),
         .kind = ColumnKind::Percent,
         .width = 70},
        {.field = QStringLiteral("RETENUE"),
         .caption = QStringLiteral("RETENUE G"),
         .kind = ColumnKind::Percent},
    };
    // The amount is the contract in force: its initial amount and what the
    // amendments changed stand before it.
    cols += {{.field = QStringLiteral("MARCHE_INITIAL_HT"),
              .caption = QStringLiteral("MARCHÉ INITIAL HT"),
              .kind = ColumnKind::Money,
              .footer = Footer::Sum},
             {.field = QStringLiteral("AVENANTS_HT"),
              .caption = QStringLiteral("AVENANTS HT"),
              .kind = ColumnKind::Money,
              .footer = Footer::Sum}};
    // The first flag is off, so the billed quantity has no total under the contracts, unlike in
    // the other three lists.
    cols += figureColumns(QStringLiteral("MONTANT HT"), QStringLiteral("QUANTITE"), false);
    cols += {hidden(QStringLiteral("CREE_PAR"), QStringLiteral("Cree Par")),
             hidden(QStringLiteral("MODIFIER_PAR"), QStringLiteral("Modifier Par"))};
    g->setColumns(cols);
    // A contract number is unique only within its project: contract 1 may exist under projects 3
    // and 5, so the key takes both columns.
    g->setKey({NUM_PROJET, NUM_CONTRAT});

    auto* cmd = commands_[CONTRAT] = new RecordCommands(g, QStringLiteral("PROJET_CONTRAT"), this);
    cmd->setCaptions(QStringLiteral("Ajouter CONTRAT"), QStringLiteral("Modifier CONTRAT"));
    cmd->setEditor([this](Record& r, QWidget* p) {
        auto* d = new TF_Ajouter_Modifier_CONTRAT(r, p);
        // Blocks, statements and payments refer to the contract by its number.
        if (!r.isInsert()) {
            // The stored values are used, not those in the record, because dependent rows carry
            // the number as it was saved. The three checks stop at the first that finds something.
            const QVariant pr = r.original(NUM_PROJET), c = r.original(NUM_CONTRAT);
            try {
                d->setNumberLocked(projet::contratHasBlocs(data_.C1(), pr, c) ||
                                   projet::contratHasSituations(data_.C1(), pr, c) ||
                                   projet::contratHasPaiements(data_.C1(), pr, c));
            } catch (const DbError& e) {
                reportError(e.text());
                // When the checks fail the number stays locked. Leaving it open could cut existing
                // rows off from their contract.
                d->setNumberLocked(true);
            }
        }
        return d;
    });
    // A contract belongs to a project: without one there is nothing to add to.
    cmd->setAddGuard([this] { return grids_[PROJET]->currentSourceRow() >= 0; });
    // The project comes from the project grid and not from a contract row, because the contract
    // list may be empty.
    cmd->setDefaults([this](Record& r) {
        const QVariant projet = current(PROJET, NUM_PROJET);
        r.setValue(NUM_PROJET, projet);
        // Starting rates in percent, which the editor still lets the user change.
        r.setValue(QStringLiteral("TAXE_TVA"), 9.0);
        r.setValue(QStringLiteral("RETENUE"), 5.0);
        try { // Max_Num_PROJET_CONTRAT: within the project, shown in the editor
            // The number is looked for among the contracts of this project only. If the read
            // fails, the error is reported and the editor still opens, with no number proposed.
            r.setValue(NUM_CONTRAT, nextNumber(data_.C1(), QStringLiteral("PROJET_CONTRAT"),
                                               NUM_CONTRAT, {{NUM_PROJET, projet}}));
        } catch (const DbError& e) {
            reportError(e.text());
        }
    });
    // Taken by another workstation while the editor shows it: refused with
    // its number, and the next free one proposed.
    cmd->setShownNumber(NUM_CONTRAT, {NUM_PROJET});
    cmd->setDoubleClickModifies(false); // it opens the blocks
    // All four checks use the same pair of keys, copied into the lambdas before the first query
    // runs.
    cmd->setDeleteGuard([this] {
        if (grids_[CONTRAT]->currentSourceRow() < 0) return false;
        const QVariant pr = current(CONTRAT, NUM_PROJET), c = current(CONTRAT, NUM_CONTRAT);
        // Statements and client payments hang under the contract by its number:
        // deleting it would leave them out of reach (the payments still count in
        // the account balances), so they keep it like its blocks do.
        return passes({{[=, this] { return projet::contratHasBlocs(data_.C1(), pr, c); },
                        QStringLiteral("Il Existe Des BLOC")},
                       {[=, this] { return projet::contratHasSituations(data_.C1(), pr, c); },
                        QStringLiteral("Il Existe Des SITUATION")},
                       {[=, this] { return projet::contratHasPaiements(data_.C1(), pr, c); },
                        QStringLiteral("Il Existe Des PAIEMENT")},
                       {[=, this] { return avenant::contratHasAvenants(data_.C1(), pr, c); },
                        QStringLiteral("Il Existe Des AVENANT")}});
    });
    cmd->setDeleteName([this] { return text(current(CONTRAT, NUM_CONTRAT)); });
    cmd->setReread([this] { readContrats(); });
}

void TF_PROJET::readContrats() {
    try {
        const QVariant projet = current(PROJET, NUM_PROJET);
        // The local variable has the same name as the namespace. That works because a name
        // followed by :: is not looked up among variables, so projet::contrats still finds the
        // namespace. With no current project the list is set to empty without a query, and the
        // lists below empty in turn.
        grids_[CONTRAT]->setRows(projet.isNull() ? RowSet() : projet::contrats(data_.C1(), projet));
    } catch (const DbError& e) {
        reportError(e.text());
    }
}

// ---------------------------------------------------------------- blocks

void TF_PROJET::declareBloc() {
    DataGrid* g = grids_[BLOC];
    QList<GridColumn> cols{
        {.field = BLOC_, .caption = QStringLiteral("BLOC"), .width = 220, .footer = Footer::Count},
        {.field = QStringLiteral("TYPE1"), .caption = QStringLiteral("TYPE"), .width = 120},
        {.field = QStringLiteral("OBSERVATION"),
         .caption = QStringLiteral("OBSERVATION"),
         .width = 220},
    };
    cols += figureColumns(QStringLiteral("MONTANT HT"), QStringLiteral("QUANTITE"), true);
    cols += {hidden(QStringLiteral("CREE_PAR"), QStringLiteral("CREE PAR")),
             hidden(QStringLiteral("MODIFIER_PAR"), QStringLiteral("MODIFIER PAR"))};
    g->setColumns(cols);
    // Block names repeat from one contract to another, so the key needs the project and the
    // contract as well as the name.
    g->setKey({NUM_PROJET, NUM_CONTRAT, BLOC_});

    auto* cmd = commands_[BLOC] =
        new RecordCommands(g, QStringLiteral("PROJET_CONTRAT_BLOC"), this);
    cmd->setCaptions(QStringLiteral("Ajouter Bloc"), QStringLiteral("Modifier Bloc"));
    cmd->setEditor([this](Record& r, QWidget* p) {
        auto* d = new TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC(r, data_.C1(), p);
        // Its works rows refer to the block by its name.
        if (!r.isInsert()) {
            try {
                // Asked with the stored name, since that is what the works rows hold.
                d->setNameLocked(projet::blocHasTravaux(data_.C1(), r.original(NUM_PROJET),
                                                        r.original(NUM_CONTRAT),
                                                        r.original(BLOC_)));
            } catch (const DbError& e) {
                reportError(e.text());
                // As for the contract number, a failed check keeps the name locked.
                d->setNameLocked(true);
            }
        }
        return d;
    });
    cmd->setAddGuard([this] { return grids_[CONTRAT]->currentSourceRow() >= 0; });
    // Both keys come from the same contract row, so a new block cannot pair one project with the
    // contract number of another.
    cmd->setDefaults([this](Record& r) {
        r.setValue(NUM_PROJET, current(CONTRAT, NUM_PROJET));
        r.setValue(NUM_CONTRAT, current(CONTRAT, NUM_CONTRAT));
    });
    cmd->setDoubleClickModifies(false); // it opens the works
    cmd->setDeleteGuard([this] {
        if (grids_[BLOC]->currentSourceRow() < 0) return false;
        const QVariant pr = current(BLOC, NUM_PROJET), c = current(BLOC, NUM_CONTRAT),
                       b = current(BLOC, BLOC_);
        return passes({{[=, this] { return projet::blocHasTravaux(data_.C1(), pr, c, b); },
                        QStringLiteral("Il Existe Des TRAVAUX")}});
    });
    cmd->setDeleteName([this] { return text(current(BLOC, BLOC_)); });
    cmd->setReread([this] { readBlocs(); });
}

void TF_PROJET::readBlocs() {
    try {
        // Testing the contract number is enough, as both values come from one row of the contract
        // grid. Without it the block list is emptied, so blocks of the previous contract do not
        // stay on screen.
        const QVariant pr = current(CONTRAT, NUM_PROJET), c = current(CONTRAT, NUM_CONTRAT);
        grids_[BLOC]->setRows(c.isNull() ? RowSet() : projet::blocs(data_.C1(), pr, c));
    } catch (const DbError& e) {
        reportError(e.text());
    }
}

// ---------------------------------------------------------------- block works

void TF_PROJET::declareTravaux() {
    DataGrid* g = grids_[TRAVAUX];
    QList<GridColumn> cols{
        {.field = TRAVAUX_,
         .caption = QStringLiteral("TRAVEAU"),
         .width = 180,
         .footer = Footer::Count},
        {.field = QStringLiteral("PRIX_SOUS_TRAITANT"),
         .caption = QStringLiteral("P. SOUS TRAITANCE (HT)"),
         .kind = ColumnKind::Money},
        {.field = QStringLiteral("PRIX_MAIN_D_OEUVRE"),
         .caption = QStringLiteral("P. MAIN D'OEUVRE"),
         .kind = ColumnKind::Money},
    };
    // QTE here must match the column name in travauxSql; the grouped levels pass QUANTITE.
    cols += figureColumns(QStringLiteral("MONTANT HT"), QStringLiteral("QTE"), true);
    cols += {hidden(QStringLiteral("OBSERVATION"), QStringLiteral("OBSERVATION")),
             hidden(QStringLiteral("CREE_PAR"), QStringLiteral("CREE_PAR")),
             hidden(QStringLiteral("MODIFIER_PAR"), QStringLiteral("MODIFIER_PAR"))};
    g->setColumns(cols);
    // Within a block each works item appears once, so its name closes the key. NUM_P_C_B_T also
    // identifies the row but is not used to find it in the grid.
    g->setKey({NUM_PROJET, NUM_CONTRAT, BLOC_, TRAVAUX_});

    auto* cmd = commands_[TRAVAUX] =
        new RecordCommands(g, QStringLiteral("PROJET_CONTRAT_BLOC_TRAVAUX"), this);
    cmd->setCaptions(QStringLiteral("Ajouter TRAVAUX"), QStringLiteral("Modifier TRAVAUX"));
    cmd->setEditor([this](Record& r, QWidget* p) {
        return new TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC_TRAVAUX(r, data_.C1(), p);
    });
    cmd->setAddGuard([this] { return grids_[BLOC]->currentSourceRow() >= 0; });
    // The three keys are copied from the current block, which the add guard has just required.
    cmd->setDefaults([this](Record& r) {
        r.setValue(NUM_PROJET, current(BLOC, NUM_PROJET));
        r.setValue(NUM_CONTRAT, current(BLOC, NUM_CONTRAT));
        r.setValue(BLOC_, current(BLOC, BLOC_));
    });
    // This is the number by which measured work refers to the row, as opposed to statement lines,
    // which use the four key columns.
    cmd->setNumberOnPost(QStringLiteral("NUM_P_C_B_T")); // Max_Num_P_C_B_T
    // Blank prices and quantities are stored as 0. A null in either would make QTE x
    // PRIX_SOUS_TRAITANT null, leaving the amount cell blank and the row out of the block's total.
    cmd->setBeforePost([](Record& r) {
        for (const char* c : {"PRIX_SOUS_TRAITANT", "PRIX_MAIN_D_OEUVRE", "QTE"})
            if (r.isBlank(QLatin1String(c))) r.setValue(QLatin1String(c), 0.0);
    });

    // What was done on the row, read afresh when the command is asked: the
    // grid's figures may predate another workstation's measured work.
    auto use = [this] {
        // Each call runs the query again, so a guard with three checks may read three times. The
        // key is taken from the current row at the time of the call.
        return projet::worksUse(data_.C1(), current(TRAVAUX, NUM_PROJET),
                                current(TRAVAUX, NUM_CONTRAT), current(TRAVAUX, BLOC_),
                                current(TRAVAUX, TRAVAUX_));
    };
    const QString measured = QStringLiteral("Travaux Utulisé Dans ( OUVRIER MITRAGE ) .!");
    const QString billed = QStringLiteral("Travaux Utulisé Dans ( Les Situation ) .!");
    // The guards run long after this method has returned, so the reading lambda and both messages
    // are captured by copy. Modification looks at the totals only: any measured or billed quantity
    // other than 0 blocks it.
    cmd->setModifyGuard([=, this] {
        if (grids_[TRAVAUX]->currentSourceRow() < 0) return false;
        return passes({{[=] { return use().realiser != 0; }, measured},
                       {[=] { return use().situation != 0; }, billed}});
    });
    // Stricter than modification. Measured entries of 12 and -12 add up to 0 and let the row be
    // modified, but they still refer to its number, so the first check refuses the deletion.
    cmd->setDeleteGuard([=, this] {
        if (grids_[TRAVAUX]->currentSourceRow() < 0) return false;
        return passes({{[=] { return use().measured; }, measured},
                       {[=] { return use().realiser != 0; }, measured},
                       {[=] { return use().situation != 0; }, billed}});
    });
    // The confirmation names the block the row belongs to.
    cmd->setDeleteName([this] { return text(current(TRAVAUX, BLOC_)); });
    cmd->setReread([this] { readTravaux(); });
}

void TF_PROJET::readTravaux() {
    try {
        const QVariant pr = current(BLOC, NUM_PROJET), c = current(BLOC, NUM_CONTRAT),
                       b = current(BLOC, BLOC_);
        // Last link of the chain: nothing further is read from here. Without a current block the
        // grid is emptied.
        grids_[TRAVAUX]->setRows(b.isNull() ? RowSet() : projet::travaux(data_.C1(), pr, c, b));
    } catch (const DbError& e) {
        reportError(e.text());
    }
}

// ---------------------------------------------------------------- context, tabs

void TF_PROJET::updateContext() {
    const QString projectName = text(current(PROJET, QStringLiteral("PROJET")));
    for (QLineEdit* e : projectName_) {
        e->setText(projectName);
        e->setCursorPosition(0); // a long name shows its beginning
        // A name too long for the fixed width of the box can be read whole in the tooltip.
        e->setToolTip(projectName);
    }
    const QString contract = text(current(CONTRAT, NUM_CONTRAT));
    for (QLineEdit* e : contractNo_)
        e->setText(contract);
    if (blockName_) blockName_->setText(text(current(BLOC, BLOC_)));
}

// The index is compared with the Tab values, hence the fixed page order. Entering a tab reads its
// own list, and the row change then refreshes those below, but not those above.
void TF_PROJET::onTabEntered(int index) {
    // Their figures depend on rows other tabs and screens change.
    switch (index) {
    case PROJET:
        readProjets();
        break;
    case CONTRAT:
        readContrats();
        break;
    case BLOC:
        readBlocs();
        break;
    case TRAVAUX:
        readTravaux();
        break;
    // The company tab ends up here: its list holds no figures worked out from the other tabs, so
    // it is not read again on entry.
    default:
        break;
    }
}

void registerProjetScreen() {
    ScreenRegistry::add(QStringLiteral("B_PROJET"), [](QWidget* parent) -> QDialog* {
        Data1* data = Data1::instance();
        // Without a Data1 instance there is no connection to read from, so the factory gives
        // nullptr and no dialog. The explicit QDialog* return type makes the lambda return the
        // base type.
        return data ? new TF_PROJET(*data, parent) : nullptr;
    });
}

} // namespace dalu
