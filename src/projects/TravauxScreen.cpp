/*
 * Shows a master list of works over the details of its current row, and wires each list to its own
 * commands, editor and checks. A change of current row in the upper list re-reads the lower one,
 * but only when the works name differs from the one last read, which detailsOf_ remembers.
 * Deleting a works item first queries the contract blocks for its name. Database errors are caught
 * here and shown, and a list whose read failed keeps its earlier rows.
 */
#include "projects/TravauxScreen.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "data/RowSet.h"
#include "projects/TravauxEditors.h"
#include "shell/ScreenRegistry.h"
#include "ui/DataGrid.h"
#include "ui/GridParts.h"
#include "ui/EnterAsTab.h"
#include "ui/Messages.h"
#include "ui/RecordCommands.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

namespace {
// Each name serves as both a table and a column of that table, so the same constant goes to
// RecordCommands, to the grid columns and to the keys.
const QString kTravaux = QStringLiteral("TRAVAUX");
const QString kDetail = QStringLiteral("TRAVAUX_DETAIL");

// Trimming makes a name of spaces count as blank: "  " gives false, " MUR " gives true. A null
// value converts to an empty string and gives false too.
bool nameFilled(const Record& r, const QString& column) {
    return !r.value(column).toString().trimmed().isEmpty();
}
} // namespace

TF_TRAVAUX::TF_TRAVAUX(Data1& data, QWidget* parent) : QDialog(parent), data_(data) {
    setObjectName(QStringLiteral("TF_TRAVAUX"));
    setWindowTitle(QStringLiteral("TRAVAUX"));

    // ---- works list
    works_ = new DataGrid(this);
    works_->setObjectName(QStringLiteral("G_TRAVAUX"));
    works_->setColumns({
        {.field = kTravaux, .caption = QStringLiteral("TRAVEAUX"), .width = 380, .footer = Footer::Count},
        {.field = QStringLiteral("UNITE1"), .caption = QStringLiteral("Unité"), .width = 90},
        {.field = QStringLiteral("PRIX_MAIN_D_OEUVRE"), .caption = QStringLiteral("PRIX MAIN D'OEUVRE"),
         .kind = ColumnKind::Money},
        {.field = QStringLiteral("OBSERVATION"), .caption = QStringLiteral("OBSERVATION"), .width = 300},
        {.field = QStringLiteral("CREE_PAR"), .caption = QStringLiteral("Crée Par"), .visible = false},
        {.field = QStringLiteral("MODIFIER_PAR"), .caption = QStringLiteral("Modifier Par"), .visible = false},
    });
    works_->setKey({kTravaux});

    worksCmd_ = new RecordCommands(works_, kTravaux, this);
    worksCmd_->setCaptions(QStringLiteral("Ajouter TRAVAUX"), QStringLiteral("Modifier TRAVAUX"));
    worksCmd_->setEditor([](Record& r, QWidget* p) { return new TF_Ajouter_Modifier_TRAVAUX(r, p); });
    // Applies the blank-name rule to the record itself, in addition to the check on the form's
    // input.
    worksCmd_->setKeepOnlyIf([](const Record& r) { return nameFilled(r, kTravaux); });
    // A works item priced in a contract block stays. Only block works count:
    // day work naming it does not prevent the deletion.
    worksCmd_->setDeleteGuard([this] {
        // Without a current row currentWorks() is just an empty string, so the guard refuses
        // before querying for it.
        if (works_->currentSourceRow() < 0) return false;
        try {
            if (worksUsed(currentWorks())) {
                Messages::warn(QStringLiteral("TRAVAUX Utulisé."));
                return false;
            }
        } catch (const DbError& e) {
            // Unknown is not "unused": nothing is deleted when the check fails.
            Messages::error(e.text());
            return false;
        }
        return true;
    });
    // Reading the works again can change the current row; the row handler connected below then
    // brings the details along.
    worksCmd_->setReread([this] { readWorks(); });

    // ---- details of the current works item
    details_ = new DataGrid(this);
    details_->setObjectName(QStringLiteral("G_TRAVAUX_DETAIL"));
    details_->setColumns({
        {.field = kDetail, .caption = QStringLiteral("TRAVEAU DÉTAIL"), .width = 380, .footer = Footer::Count},
        {.field = QStringLiteral("PRIX_MAIN_D_OEUVRE"), .caption = QStringLiteral("PRIX MAIN D'OEUVRE"),
         .kind = ColumnKind::Money},
        {.field = QStringLiteral("OBSERVATION"), .caption = QStringLiteral("OBSERVATION"), .width = 300},
        {.field = QStringLiteral("CREE_PAR"), .caption = QStringLiteral("Crée Par"), .visible = false},
        {.field = QStringLiteral("MODIFIER_PAR"), .caption = QStringLiteral("Modifier Par"), .visible = false},
    });
    // TRAVAUX is in the key although no column shows it, so the SELECT in readDetails must go on
    // fetching it. With both parts, details of the same name under two works items stay distinct.
    details_->setKey({kTravaux, kDetail});

    detailCmd_ = new RecordCommands(details_, kDetail, this);
    detailCmd_->setCaptions(QStringLiteral("Ajouter TRAVAUX_DETAIL"), QStringLiteral("Modifier TRAVAUX_DETAIL"));
    detailCmd_->setEditor([](Record& r, QWidget* p) { return new TF_Ajouter_Modifier_TRAVAUX_DETAIL(r, p); });
    // A detail belongs to the works item shown above; without one there is
    // nothing to add it to.
    detailCmd_->setAddGuard([this] { return works_->currentSourceRow() >= 0; });
    // Takes the owner from the upper list when the defaults are applied. The add guard makes sure
    // there is a row there, so the key's first half is not left empty.
    detailCmd_->setDefaults([this](Record& r) { r.setValue(kTravaux, currentWorks()); });
    detailCmd_->setKeepOnlyIf([](const Record& r) { return nameFilled(r, kDetail); });
    // The question names the detail, not the works item of its key.
    detailCmd_->setDeleteName([this] { return details_->currentValue(kDetail).toString(); });
    // Calls readDetails directly because the works name has not changed here, and the test in the
    // row handler would skip the read.
    detailCmd_->setReread([this] { readDetails(); });

    // ---- layout: each list under its panel, the works above
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setChildrenCollapsible(false);
    // Both tuples must have the same type for this braced list to compile. The last element is the
    // address of the search box member, which makePanel fills in.
    for (auto [title, commands, grid, search] :
         {std::tuple{QStringLiteral("TRAVAUX"), worksCmd_, works_, &worksSearch_},
          std::tuple{QStringLiteral("TRAVAUX DÉTAIL"), detailCmd_, details_, &detailSearch_}}) {
        auto* part = new QWidget(split);
        auto* column = new QVBoxLayout(part);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(makePanel(title, commands, search));
        column->addWidget(grid, 1);
        split->addWidget(part);
    }
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(split);
    resize(1060, 720);

    // The last shown column takes the room left, so each list fills its width.
    for (DataGrid* g : {works_, details_}) g->view()->horizontalHeader()->setStretchLastSection(true);

    EnterAsTab::install(this);
    // Row changes that stay on the same works name cost no query. Moving from "A" to "B" reads the
    // details of "B"; a re-read of the works that lands on "B" again does not.
    connect(works_, &DataGrid::currentRowChanged, this, [this](int) {
        if (!detailsOf_ || *detailsOf_ != worksParam()) readDetails();
    });

    // Runs after the connection, so a row change raised while the list fills already loads the
    // details.
    readWorks();
    // An empty detailsOf_ means no detail read has succeeded yet, for instance because the works
    // list is empty and no row change came. This differs from a detailsOf_ holding a null name,
    // which records a read made with no works row.
    if (!detailsOf_) readDetails();
}

// Creates the three command buttons and the search box, and hands the box back through `search` so
// that the caller's member points to it.
QWidget* TF_TRAVAUX::makePanel(const QString& title, RecordCommands* commands, QLineEdit** search) {
    QList<QWidget*> tools;
    for (auto c : {RecordCommands::Command::Add, RecordCommands::Command::Modify,
                   RecordCommands::Command::Delete})
        tools << commands->makeButton(c, this);
    *search = commands->makeSearchBox(this);
    (*search)->setMinimumWidth(280);
    tools << nullptr << *search;
    QWidget* panel = makeTitlePanel(this, title, tools, 200);
    panel->setObjectName(QStringLiteral("Panel_") + commands->table().name);
    return panel;
}

QString TF_TRAVAUX::currentWorks() const { return works_->currentValue(kTravaux).toString(); }

void TF_TRAVAUX::readWorks() {
    try {
        works_->setRows(RowSet::fetch(
            data_.C1(), QStringLiteral("SELECT TRAVAUX, UNITE1, PRIX_MAIN_D_OEUVRE, OBSERVATION, "
                                       "CREE_PAR, MODIFIER_PAR FROM TRAVAUX ORDER BY TRAVAUX")));
    } catch (const DbError& e) {
        // The fetch throws before setRows is reached, so the rows already shown stay in place.
        reportError(e.text());
    }
}

// No works row shown (an empty list, or a search that hides every row): a
// null name, which no detail has.
QVariant TF_TRAVAUX::worksParam() const {
    // Tests the row and not the text, because currentWorks() returns an empty string both for no
    // row and for a blank name.
    return works_->currentSourceRow() < 0 ? QVariant() : QVariant(currentWorks());
}

void TF_TRAVAUX::readDetails() {
    const QVariant works = worksParam();
    try {
        // The query runs even for a null name: in SQL, TRAVAUX = NULL matches no row, so the list
        // is emptied instead of keeping the previous item's details.
        details_->setRows(RowSet::fetch(
            data_.C1(),
            QStringLiteral("SELECT TRAVAUX, TRAVAUX_DETAIL, PRIX_MAIN_D_OEUVRE, OBSERVATION, CREE_PAR, "
                           "MODIFIER_PAR FROM TRAVAUX_DETAIL WHERE TRAVAUX = ? "
                           "ORDER BY TRAVAUX, TRAVAUX_DETAIL"),
            {works}));
        // Set only once the new rows are in the grid. If moving from "A" to "B" fails, it still
        // says "A", which matches the rows shown, and the next row change on "B" tries again.
        detailsOf_ = works;
    } catch (const DbError& e) {
        reportError(e.text());
    }
}

// One matching row settles the question, so FIRST 1 stops there: a name used in three blocks
// returns one row and gives true. A DbError passes to the caller, so a failed query cannot be
// taken for "not used".
bool TF_TRAVAUX::worksUsed(const QString& works) const {
    return !RowSet::fetch(data_.C1(),
                          QStringLiteral("SELECT FIRST 1 TRAVAUX FROM PROJET_CONTRAT_BLOC_TRAVAUX "
                                         "WHERE TRAVAUX = ?"),
                          {works})
                .isEmpty();
}

void registerTravauxScreen() {
    ScreenRegistry::add(QStringLiteral("B_TRAVAUX"), [](QWidget* parent) -> QDialog* {
        // The data module is looked up each time the screen is requested, not at registration.
        // When there is none, a null dialog is returned, since the constructor needs a reference.
        Data1* data = Data1::instance();
        return data ? new TF_TRAVAUX(*data, parent) : nullptr;
    });
}

} // namespace dalu
