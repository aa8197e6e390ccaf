// The layout of the worker work screen: each tab's bar (commands, search,
// period, print and export) over its grid, and the grids' columns and footers.

#include "workers/TravauxOuvrierScreen.h"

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
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

namespace {

using columns::money;
using columns::text;
using columns::hidden;

// Closing columns shared by the two log grids, which append this list to their own columns with +.
// The payments grid can't reuse it, because it shows OBSERVATION as an ordinary column and so
// names its two hidden ones itself.
const QList<GridColumn> kUsers{
    hidden(QStringLiteral("OBSERVATION"), QStringLiteral("Observation")),
    hidden(QStringLiteral("CREE_PAR"), QStringLiteral("Crée Par")),
    hidden(QStringLiteral("MODIFIER_PAR"), QStringLiteral("Modifier Par"))};

} // namespace

// Fills in grids that must already exist in grids_, one block per tab. It has to run before the
// build functions: makePeriod() and makeExportButton() derive their object names from the grid
// names set here, and would otherwise get a bare prefix. Field names must match those of the row
// sets later shown in the grids, since the columns find their values by them.
void TF_TRAVAUX_OUVRIER::declareGrids() {
    // Shared by both log grids as their first column. Its footer counts the rows, so the number of
    // operations stands under the date.
    const GridColumn date{.field = QStringLiteral("DATE_OP"),
                          .caption = QStringLiteral("DATE"),
                          .kind = ColumnKind::DateTime,
                          .footer = Footer::Count};

    DataGrid* m = grids_[Mitrage];
    // The two-character prefix "G_" matters: the helpers cut it with mid(2), so this name also
    // gives "Periode_OUVRIER_MITRAGE" for the period box of the tab.
    m->setObjectName(QStringLiteral("G_OUVRIER_MITRAGE"));
    m->setColumns(QList<GridColumn>{
                      date,
                      text(QStringLiteral("OUVRIER"), QStringLiteral("OUVRIER"), 160),
                      text(QStringLiteral("PROJET"), QStringLiteral("PROJET"), 150),
                      text(QStringLiteral("TRAVAUX"), QStringLiteral("TRAVEAU"), 160),
                      text(QStringLiteral("BLOC"), QStringLiteral("BLOC"), 70),
                      {.field = QStringLiteral("NUM_CONTRAT"),
                       .caption = QStringLiteral("N° Contrat"),
                       .kind = ColumnKind::Integer},
                      money(QStringLiteral("PRIX"), QStringLiteral("PRIX U."), false),
                      {.field = QStringLiteral("QTE"),
                       .caption = QStringLiteral("QUANTITÉ (M²)"),
                       .kind = ColumnKind::Double,
                       .footer = Footer::Sum},
                      money(QStringLiteral("EXTRA"), QStringLiteral("EXTRA"), false),
                      money(QStringLiteral("TOTAL"), QStringLiteral("TOTAL")),
                  } +
                  kUsers);
    // The key is a field that is not among the columns, so the rows read for this grid must carry
    // NUM_OPERATION although the user never sees it.
    m->setKey({QStringLiteral("NUM_OPERATION")});

    // Day work has neither block nor contract number, and its quantity is in days instead of m².
    // Here QTE has no footer, unlike in the measured work above.
    DataGrid* j = grids_[Journee];
    j->setObjectName(QStringLiteral("G_OUVRIER_JOURNEE"));
    j->setColumns(QList<GridColumn>{
                      date,
                      text(QStringLiteral("OUVRIER"), QStringLiteral("OUVRIER"), 170),
                      text(QStringLiteral("PROJET"), QStringLiteral("PROJET"), 160),
                      text(QStringLiteral("TRAVAUX"), QStringLiteral("TRAVEAU"), 170),
                      money(QStringLiteral("PRIX"), QStringLiteral("PRIX U."), false),
                      {.field = QStringLiteral("QTE"),
                       .caption = QStringLiteral("QUANTITÉ (Jour)"),
                       .kind = ColumnKind::Double},
                      money(QStringLiteral("EXTRA"), QStringLiteral("EXTRA"), false),
                      money(QStringLiteral("TOTAL"), QStringLiteral("TOTAL")),
                  } +
                  kUsers);
    j->setKey({QStringLiteral("NUM_OPERATION")});

    // A payment is identified by its own number, which is also its first visible column. That
    // column therefore carries the row count, and DATE_VERSEMENT has no footer.
    DataGrid* v = grids_[Versements];
    v->setObjectName(QStringLiteral("G_OUVRIER_VERSEMENT"));
    v->setColumns({
        {.field = QStringLiteral("NUM_VERSEMENT"),
         .caption = QStringLiteral("N°"),
         .kind = ColumnKind::Integer,
         .width = 70,
         .footer = Footer::Count},
        {.field = QStringLiteral("DATE_VERSEMENT"),
         .caption = QStringLiteral("DATE"),
         .kind = ColumnKind::DateTime},
        text(QStringLiteral("OUVRIER"), QStringLiteral("OUVRIER"), 200),
        text(QStringLiteral("PROJET"), QStringLiteral("PROJET"), 200),
        text(QStringLiteral("OBSERVATION"), QStringLiteral("Observation"), 240),
        money(QStringLiteral("VERSEMENT"), QStringLiteral("VERSEMENT")),
        hidden(QStringLiteral("CREE_PAR"), QStringLiteral("Crée Par")),
        hidden(QStringLiteral("MODIFIER_PAR"), QStringLiteral("Modifier Par")),
    });
    v->setKey({QStringLiteral("NUM_VERSEMENT")});

    DataGrid* c = grids_[Creances];
    c->setObjectName(QStringLiteral("G_CREANCE"));
    c->setColumns({
        text(QStringLiteral("OUVRIER"), QStringLiteral("OUVRIER"), 200, true),
        text(QStringLiteral("TYPE1"), QStringLiteral("Type"), 110),
        text(QStringLiteral("PROJET"), QStringLiteral("PROJET"), 200),
        text(QStringLiteral("MOBILE"), QStringLiteral("MOBILE"), 110),
        money(QStringLiteral("SOLDE_INITIAL"), QStringLiteral("SOLDE INITIAL")),
        money(QStringLiteral("TRAVAIL"), QStringLiteral("TRAVAIL")),
        money(QStringLiteral("VERSEMENT"), QStringLiteral("VERSEMENT")),
        money(QStringLiteral("SOLDE"), QStringLiteral("SOLDE")),
    });
    // Two fields, because a worker has one row per project and the name alone would match several.
    // NUM_PROJET is not a column; PROJET is what the user reads. The same pair, worker and project
    // number, is what chooseStatement() takes.
    c->setKey({QStringLiteral("OUVRIER"), QStringLiteral("NUM_PROJET")});

    // ANCIEN_SOLDE and NOUNEAU_SOLDE are running balances, each row already including the ones
    // before it, so adding them up would count the same money several times. The three movement
    // columns before them can be summed.
    DataGrid* s = grids_[Situation];
    s->setObjectName(QStringLiteral("G_Situation"));
    s->setColumns({
        text(QStringLiteral("OPERATION"), QStringLiteral("OPERATION"), 150, true),
        {.field = QStringLiteral("DATE_OP"),
         .caption = QStringLiteral("DATE"),
         .kind = ColumnKind::DateTime},
        money(QStringLiteral("SOLDE_INITIAL"), QStringLiteral("SOLDE INITIAL")),
        money(QStringLiteral("TRAVAIL"), QStringLiteral("TRAVAIL")),
        money(QStringLiteral("VERSEMENT"), QStringLiteral("VERSEMENT")),
        money(QStringLiteral("ANCIEN_SOLDE"), QStringLiteral("ANCIEN SOLDE"), false),
        money(QStringLiteral("NOUNEAU_SOLDE"), QStringLiteral("SOLDE"), false),
    });
    // Under "SOLDE": what the rows shown add up to (0.00 without rows).
    s->setFooter(QStringLiteral("NOUNEAU_SOLDE"), [](const DataGrid& g) {
        // Opening balance plus work minus payments. With an opening balance of 1000, work of 500
        // and 300 and one payment of 600, the footer shows 1000 + 800 - 600 = 1200. The sign
        // convention follows: a positive result is owed to the worker, a negative one means he was
        // paid more than his work.
        return QVariant(g.sum(QStringLiteral("SOLDE_INITIAL")) + g.sum(QStringLiteral("TRAVAIL")) -
                        g.sum(QStringLiteral("VERSEMENT")));
    });
    s->setSortingEnabled(false); // the running balances read in date order

    // Same pair key as the balance grid, but without SOLDE_INITIAL: the rows cover the work and
    // payments of a period.
    DataGrid* d = grids_[CreanceDate];
    d->setObjectName(QStringLiteral("G_CREANCE_DATE"));
    d->setColumns({
        text(QStringLiteral("OUVRIER"), QStringLiteral("Ouvrier"), 200, true),
        text(QStringLiteral("TYPE1"), QStringLiteral("Type"), 110),
        text(QStringLiteral("MOBILE"), QStringLiteral("Mobile"), 110),
        text(QStringLiteral("PROJET"), QStringLiteral("Projet"), 200),
        money(QStringLiteral("TRAVAIL"), QStringLiteral("Travail")),
        money(QStringLiteral("VERSEMENT"), QStringLiteral("Versement")),
        money(QStringLiteral("SOLDE"), QStringLiteral("Solde")),
    });
    d->setKey({QStringLiteral("OUVRIER"), QStringLiteral("NUM_PROJET")});

    // Runs over the whole array, so every slot of grids_ must be filled by now. The last visible
    // column takes the width left over, which leaves no empty strip at the right edge.
    for (DataGrid* g : grids_)
        g->view()->horizontalHeader()->setStretchLastSection(true);
}

// Makes the button, wires it to print() and records it in print_, which printButton() reads.
// Unlike the export button, it takes its name from a list of its own, so the two can differ on one
// tab: "B_Imprimer_SITUATION_OUVRIER" beside "B_Excel_Situation".
QPushButton* TF_TRAVAUX_OUVRIER::makePrintButton(Tab t, QWidget* page) {
    // Indexed by Tab, so the order must follow the enum; a new tab needs an entry at the same
    // position, or names[t] reads the wrong name or past the end.
    static const char* const names[] = {"R_OUVRIER_MITRAGE",   "R_OUVRIER_JOURNEE",
                                        "R_OUVRIER_VERSEMENT", "R_CREANCE",
                                        "R_SITUATION_OUVRIER", "R_CREANCE_DATE"};
    auto* b = new QPushButton(QStringLiteral("Imprimer"), page);
    b->setObjectName(QStringLiteral("B_Imprimer_") + QLatin1String(names[t]).mid(2));
    // In a QDialog push buttons are auto-default, so Enter typed in a search or date box could
    // otherwise start a print.
    b->setAutoDefault(false);
    // The tab is captured by value, as the click comes long after this function has returned.
    connect(b, &QPushButton::clicked, this, [this, t] { print(t); });
    print_[t] = b;
    return b;
}

// Needs grids_[t] created and named, since the button is called after it: "G_CREANCE" gives
// "B_Excel_CREANCE". Used by the two balance tabs and the statement; for the other tabs export_
// keeps its null entry.
QPushButton* TF_TRAVAUX_OUVRIER::makeExportButton(Tab t, QWidget* page) {
    auto* b = new QPushButton(QStringLiteral("Transfert vers Excel"), page);
    b->setObjectName(QStringLiteral("B_Excel_") + grids_[t]->objectName().mid(2));
    b->setToolTip(QStringLiteral("Transfert vers Excel"));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, t] { exportGrid(t); });
    export_[t] = b;
    return b;
}

// Needs the grid's object name, like the export button. The starting period is not chosen here:
// the box is built, bounded and stored in periods_, where reader() and the period() accessor find
// it.
PeriodBox* TF_TRAVAUX_OUVRIER::makePeriod(Tab t, QWidget* page, const QString& auCaption) {
    auto* p = new PeriodBox(page, QStringLiteral("Date du :"), auCaption);
    p->setObjectName(QStringLiteral("Periode_") + grids_[t]->objectName().mid(2));
    // Both ends get the same bounds, 1 January 2000 to 1 January 3000.
    const QDate first(2000, 1, 1), last(3000, 1, 1);
    p->duBox()->setRange(first, last);
    p->auBox()->setRange(first, last);
    periods_[t] = p;
    return p;
}

// Serves both Mitrage and Journee. The commands of the tab must exist first, because the buttons
// and the search box come from them and cmd is used without a null check.
void TF_TRAVAUX_OUVRIER::buildLogTab(Tab t, QWidget* page) {
    RecordCommands* cmd = commands(t);
    auto* bar = new QHBoxLayout;
    for (auto c : {RecordCommands::Command::Add, RecordCommands::Command::Modify,
                   RecordCommands::Command::Delete})
        bar->addWidget(cmd->makeButton(c, page));
    search_[t] = cmd->makeSearchBox(page);
    bar->addWidget(search_[t]);
    bar->addSpacing(20);
    // The caption is the one thing that differs between the two tabs here; the measured work has a
    // trailing blank in it.
    bar->addWidget(makePeriod(
        t, page, t == Mitrage ? QStringLiteral("Date au : ") : QStringLiteral("Date au :")));
    bar->addStretch(1);
    bar->addWidget(makePrintButton(t, page));
    // The bar is created without a parent and passes to v in addLayout(). The grid gets stretch 1,
    // so extra height goes to the rows while the bar keeps its own.
    auto* v = new QVBoxLayout(page);
    v->addLayout(bar);
    v->addWidget(grids_[t], 1);
}

// Same bar as buildLogTab(), in the same order, but bound to versementCmd_, which must be set
// before this runs.
void TF_TRAVAUX_OUVRIER::buildVersementTab(QWidget* page) {
    auto* bar = new QHBoxLayout;
    for (auto c : {RecordCommands::Command::Add, RecordCommands::Command::Modify,
                   RecordCommands::Command::Delete})
        bar->addWidget(versementCmd_->makeButton(c, page));
    search_[Versements] = versementCmd_->makeSearchBox(page);
    bar->addWidget(search_[Versements]);
    bar->addSpacing(20);
    bar->addWidget(makePeriod(Versements, page, QStringLiteral("Date au :")));
    bar->addStretch(1);
    bar->addWidget(makePrintButton(Versements, page));
    auto* v = new QVBoxLayout(page);
    v->addLayout(bar);
    v->addWidget(grids_[Versements], 1);
}

// Without record commands on this tab, the search box comes from makeFindBox() and works on the
// grid directly. No period is made either, so periods_[Creances] stays null and code that loops
// over the periods must allow for it.
void TF_TRAVAUX_OUVRIER::buildCreanceTab(QWidget* page) {
    auto* bar = new QHBoxLayout;
    search_[Creances] = makeFindBox(grids_[Creances], page, QStringLiteral("Recherche_CREANCE"));
    bar->addWidget(search_[Creances]);
    bar->addStretch(1);
    bar->addWidget(makeExportButton(Creances, page));
    bar->addWidget(makePrintButton(Creances, page));
    auto* v = new QVBoxLayout(page);
    v->addLayout(bar);
    v->addWidget(grids_[Creances], 1);
}

// Creates pairChooser_, null until then, so anything that fills or reads the chooser must come
// after this. It is left empty here; fillPairChooser() is a separate step.
void TF_TRAVAUX_OUVRIER::buildSituationTab(QWidget* page) {
    pairChooser_ = new LookupCombo(page);
    pairChooser_->setObjectName(QStringLiteral("OUVRIER_PROJET"));
    pairChooser_->setMinimumWidth(420);
    auto* bar = new QHBoxLayout;
    bar->addWidget(makePeriod(Situation, page, QStringLiteral("Date au :")));
    search_[Situation] =
        makeFindBox(grids_[Situation], page, QStringLiteral("Recherche_Situation"));
    bar->addWidget(search_[Situation]);
    bar->addWidget(new QLabel(QStringLiteral("   OUVRIER / PROJET : "), page));
    bar->addWidget(pairChooser_);
    bar->addStretch(1);
    bar->addWidget(makeExportButton(Situation, page));
    bar->addWidget(makePrintButton(Situation, page));
    auto* v = new QVBoxLayout(page);
    v->addLayout(bar);
    v->addWidget(grids_[Situation], 1);
}

// The balance tab's layout with a period added, since these figures cover a span of dates. The
// search box again acts on the grid, as there are no records to add or change here.
void TF_TRAVAUX_OUVRIER::buildCreanceDateTab(QWidget* page) {
    auto* bar = new QHBoxLayout;
    search_[CreanceDate] =
        makeFindBox(grids_[CreanceDate], page, QStringLiteral("Recherche_CREANCE_DATE"));
    bar->addWidget(search_[CreanceDate]);
    bar->addSpacing(20);
    bar->addWidget(makePeriod(CreanceDate, page, QStringLiteral("Date au :")));
    bar->addStretch(1);
    bar->addWidget(makeExportButton(CreanceDate, page));
    bar->addWidget(makePrintButton(CreanceDate, page));
    auto* v = new QVBoxLayout(page);
    v->addLayout(bar);
    v->addWidget(grids_[CreanceDate], 1);
}

} // namespace dalu
