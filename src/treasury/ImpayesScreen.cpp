/*
 * Lists what is still owed on one side, clients' statements or suppliers' purchase documents, with
 * the advances of that side underneath. One class serves both: the side picks the columns, keys,
 * queries, source tables and texts, while the layout and the flow stay the same. Each grid is fed
 * by its own LiveRead, which the save events of the source tables mark as changed; read() fills
 * both at once on the screen's own connection. Exports take one grid each, and the printout takes
 * the unpaid rows as shown plus the total of the advances grid. The registration at the end checks
 * the user's right before a screen is built, because building one already reads the data.
 */
#include "treasury/ImpayesScreen.h"
#include "ui/ToolButton.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "data/LiveRead.h"
#include "data/Schema.h"
#include "maintenance/ExportGridToExcel.h"
#include "reports/ReportPreview.h"
#include "reports/Sources.h"
#include "shell/ScreenRegistry.h"
#include "shell/UsersRight.h"
#include "treasury/Allocations.h"
#include "ui/DataGrid.h"
#include "ui/Formats.h"
#include "ui/GridParts.h"
#include "ui/Messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

namespace {

using Side = TF_Impayes::Side;

// Field names are plain ASCII, but captions carry accents and must go through fromUtf8: read as
// Latin-1, the two bytes of the É in "PAYÉ" would show as two wrong characters.
GridColumn text(const char* field, const char* caption, int width) {
    return {.field = QString::fromLatin1(field), .caption = QString::fromUtf8(caption), .width = width};
}
// Has no footer, unlike money(): adding up contract numbers or days would mean nothing.
GridColumn integer(const char* field, const char* caption, int width = 80) {
    return {.field = QString::fromLatin1(field),
            .caption = QString::fromUtf8(caption),
            .kind = ColumnKind::Integer,
            .width = width,
            .align = Qt::AlignCenter};
}
GridColumn date(const char* field, const char* caption = "DATE") {
    return {.field = QString::fromLatin1(field),
            .caption = QString::fromUtf8(caption),
            .kind = ColumnKind::Date,
            .width = 95,
            .align = Qt::AlignCenter};
}
// Each amount column gets a sum in its footer, so a column built with this helper is totalled
// without further setting.
GridColumn money(const char* field, const char* caption, int width = 125) {
    return {.field = QString::fromLatin1(field),
            .caption = QString::fromUtf8(caption),
            .kind = ColumnKind::Money,
            .width = width,
            .footer = Footer::Sum};
}

// The remainder by age, one column a band.
GridBand ageBand() {
    // These field names must match the columns the unpaid queries fill. A rest of 500 on a
    // document 45 days old belongs under "31 - 60" with the other three left empty, so the four
    // footers together give the footer of RESTE.
    return {QStringLiteral("RESTE PAR ANCIENNETÉ (JOURS)"),
            {money("R_0_30", "0 - 30"), money("R_31_60", "31 - 60"), money("R_61_90", "61 - 90"),
             money("R_90", "+ 90")}};
}

// The amounts and the ages are the same on both sides because both queries name those columns
// alike; only the first band differs. The name column carries the row count in its footer, set
// apart because text() takes no footer.
QList<GridBand> unpaidBands(Side side) {
    if (side == Side::Clients) {
        GridColumn client = text("ENTREPRISE", "CLIENT", 220);
        client.footer = Footer::Count;
        return {{QStringLiteral("SITUATION"),
                 {client, text("PROJET", "PROJET", 220), integer("NUM_CONTRAT", "CONT."),
                  integer("N_SITUATION", "N° SIT.", 60), date("DATE_SUTUATION"),
                  integer("JOURS", "JOURS", 60)}},
                {QStringLiteral("MONTANTS"),
                 {money("DU", "NET A PAYER"), money("PAYE", "PAYÉ"), money("RESTE", "RESTE")}},
                ageBand()};
    }
    GridColumn supplier = text("FOURNISSEUR", "FOURNISSEUR", 220);
    supplier.footer = Footer::Count;
    return {{QStringLiteral("BON D'ACHAT"),
             {supplier, text("PROJET", "PROJET", 220), integer("NUM_ACHAT", "N° BON"),
              date("DATE_ACHAT"), integer("JOURS", "JOURS", 60)}},
            {QStringLiteral("MONTANTS"),
             {money("DU", "NET A PAYER"), money("PAYE", "PAYÉ"), money("RESTE", "RESTE")}},
            ageBand()};
}

// The advances have no age, so they need neither JOURS nor the bands and come as a flat list of
// columns. Here too the name column counts the rows.
QList<GridColumn> advanceColumns(Side side) {
    if (side == Side::Clients) {
        GridColumn client = text("ENTREPRISE", "CLIENT", 220);
        client.footer = Footer::Count;
        return {client,
                text("PROJET", "PROJET", 220),
                integer("NUM_CONTRAT", "N° CONTRAT"),
                integer("NUM_PAIEMENT", "N° PAIEMENT", 90),
                date("DATE_PAIEMENT"),
                money("MONTANT", "MONTANT"),
                money("AFFECTE", "AFFECTÉ"),
                money("AVANCE", "AVANCE")};
    }
    GridColumn supplier = text("FOURNISSEUR", "FOURNISSEUR", 220);
    supplier.footer = Footer::Count;
    return {supplier,
            text("PROJET", "PROJET", 220),
            integer("NUM_ACHAT", "N°"),
            text("OPERATION", "OPERATION", 100),
            date("DATE_ACHAT"),
            money("VERSEMENT", "VERSEMENT"),
            money("AFFECTE", "AFFECTÉ"),
            money("AVANCE", "AVANCE")};
}

// The tables each list is read from: a save in any of them reads it again.
QStringList sourceTables(Side side) {
    // Includes the tables that only lend a name to the rows, such as PROJET and ENTREPRISE, since
    // renaming a client changes what is shown. A table added to one of the queries has to be added
    // here as well, or a save in it leaves the lists stale.
    if (side == Side::Clients)
        return {QStringLiteral("PROJET_CONTRAT_SITUATION"), QStringLiteral("PROJET_CONTRAT_SITUATION_LIG"),
                QStringLiteral("PROJET_CONTRAT"),           QStringLiteral("PROJET_CONTRAT_PAIEMENT"),
                QStringLiteral("PAIEMENT_SITUATION"),       QStringLiteral("PROJET"),
                QStringLiteral("ENTREPRISE")};
    return {QStringLiteral("ACHAT"), QStringLiteral("ACHAT_LIG"), QStringLiteral("ACHAT_AFFECTATION"),
            QStringLiteral("PROJET"), QStringLiteral("FOURNISSEUR")};
}


// Takes the size from the label's own font, two points larger, so that headings follow the
// application's font: 9 points gives 11.
QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    l->setFont(f);
    return l;
}

} // namespace

// The steps follow what each needs: the grids exist before the search box and the buttons that act
// on them, and both live reads exist before the events that call them and before the first read(),
// which uses the two together.
TF_Impayes::TF_Impayes(Data1& data, Side side, QWidget* parent)
    : QDialog(parent), data_(data), side_(side), today_(QDate::currentDate()) {
    const bool clients = side_ == Side::Clients;
    setObjectName(clients ? QStringLiteral("TF_Situations_Impayees") : QStringLiteral("TF_Bons_Impayes"));
    setWindowTitle(title());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);

    grid_ = new DataGrid(this);
    grid_->setObjectName(clients ? QStringLiteral("G_SITUATIONS_IMPAYEES") : QStringLiteral("G_BONS_IMPAYES"));
    grid_->setBands(unpaidBands(side_));
    // A statement is told apart by project, contract and number together: two projects could each
    // have a contract 1 with a statement 1. NUM_PROJET is part of the key although no column shows
    // it. A purchase document needs its number alone.
    grid_->setKey(clients ? QStringList{QStringLiteral("NUM_PROJET"), QStringLiteral("NUM_CONTRAT"),
                                        QStringLiteral("N_SITUATION")}
                          : QStringList{QStringLiteral("NUM_ACHAT")});
    grid_->setHeaderAlignment(Qt::AlignCenter);
    // Rows come by client (supplier) already; the heading gathers them.
    grid_->setGroupBy(clients ? QStringLiteral("ENTREPRISE") : QStringLiteral("FOURNISSEUR"));

    advances_ = new DataGrid(this);
    advances_->setObjectName(clients ? QStringLiteral("G_AVANCES_CLIENTS")
                                     : QStringLiteral("G_AVANCES_FOURNISSEURS"));
    advances_->setColumns(advanceColumns(side_));
    advances_->setKey(clients ? QStringList{QStringLiteral("NUM_PROJET"), QStringLiteral("NUM_CONTRAT"),
                                            QStringLiteral("NUM_PAIEMENT")}
                              : QStringList{QStringLiteral("NUM_ACHAT")});
    advances_->setHeaderAlignment(Qt::AlignCenter);

    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    QToolButton* excel = toolButton(bar, QStringLiteral("B_Excel"), QStringLiteral("Transfert vers Excel"),
                                QStyle::SP_DialogSaveButton);
    QToolButton* imprimer = toolButton(bar, QStringLiteral("B_Imprimer"), QStringLiteral("Imprimer"),
                                   QStyle::SP_FileDialogDetailedView);
    // The search narrows the unpaid grid only. The advances below keep their rows, so a printout
    // narrowed to one client still gives the total of all the advances shown.
    search_ = makeFindBox(grid_, bar, QStringLiteral("Recherche"));
    search_->setMaximumWidth(280);
    row->addWidget(heading(title(), bar));
    row->addStretch(1);
    row->addWidget(search_);
    row->addWidget(excel);
    row->addWidget(imprimer);

    auto* lower = new QWidget(this);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    auto* lowerBar = new QHBoxLayout;
    advancesTitle_ = heading(clients ? QStringLiteral("AVANCES DES CLIENTS")
                                     : QStringLiteral("AVANCES AUX FOURNISSEURS"),
                             lower);
    QToolButton* excelAdvances = toolButton(lower, QStringLiteral("B_Excel_Avances"),
                                        QStringLiteral("Transfert vers Excel"), QStyle::SP_DialogSaveButton);
    lowerBar->addWidget(advancesTitle_);
    lowerBar->addStretch(1);
    lowerBar->addWidget(excelAdvances);
    lowerLayout->addLayout(lowerBar);
    lowerLayout->addWidget(advances_, 1);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(grid_);
    split->addWidget(lower);
    // The unpaid list takes about three quarters of any height gained: of 400 more pixels, 300 go
    // to it and 100 to the advances.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(bar);
    layout->addWidget(split, 1);
    resize(1366, 720);

    connect(excel, &QToolButton::clicked, this, [this] { exportXlsx(); });
    connect(excelAdvances, &QToolButton::clicked, this, [this] { exportAdvancesXlsx(); });
    connect(imprimer, &QToolButton::clicked, this, [this] { print(); });

    // Both lists are read beside the screen; the day is the screen's.
    live_ = new LiveRead(
        [this]() -> LiveRead::Read {
            // The day is copied into the returned function, which may run beside the screen and so
            // must not reach back into it. Being taken each time a read is made, and not once in
            // the constructor, it follows setToday().
            const QDate day = today_;
            if (side_ == Side::Clients)
                return [day](const QSqlDatabase& db) { return allocation::situationsImpayees(db, day); };
            return [day](const QSqlDatabase& db) { return allocation::bonsImpayes(db, day); };
        },
        [this](RowSet rows) { grid_->setRowsLater(std::move(rows)); }, this);
    // The fallback of either list reads both again on the screen's connection, so the two never
    // come from different ways of reading after it.
    live_->setFallback([this] { read(); });
    // No age is counted here, so the read depends on nothing in the screen and can be chosen once
    // and for all.
    liveAdvances_ = new LiveRead(
        clients ? LiveRead::Read([](const QSqlDatabase& db) { return allocation::avancesClients(db); })
                : LiveRead::Read([](const QSqlDatabase& db) { return allocation::avancesFournisseurs(db); }),
        [this](RowSet rows) { advances_->setRowsLater(std::move(rows)); }, this);
    liveAdvances_->setFallback([this] { read(); });
    // One save can move both lists: 300 of an advance put on a statement lowers its rest by 300
    // and the advance by as much. Both are therefore marked as changed, whichever table the event
    // names.
    for (const QString& table : sourceTables(side_))
        data_.events().listen(schema::table(table).eventName(), this, [this] {
            live_->changed();
            liveAdvances_->changed();
        });
    // Fills the grids for the first time. A database failure is reported inside read(), so the
    // screen still opens.
    read();
}

TF_Impayes::~TF_Impayes() = default;

// Depends on side_ alone, so the constructor can call it before any widget exists. The printout
// spells the same titles itself in impayesReport; a change here has to be made there too.
QString TF_Impayes::title() const {
    return side_ == Side::Clients ? QStringLiteral("SITUATIONS IMPAYEES") : QStringLiteral("BONS IMPAYES");
}

// The day must be set before reading, since the read copies it at that moment; ages and bands are
// both counted from it by the query.
void TF_Impayes::setToday(const QDate& day) {
    today_ = day;
    read();
}

// Both reads share one try: when the first fails, the second is not attempted and the advances
// stay as they were. The error is reported once and not passed on, which lets the constructor and
// the fallbacks call this without a guard of their own.
void TF_Impayes::read() {
    try {
        live_->readNow(data_.C1());
        liveAdvances_->readNow(data_.C1());
    } catch (const DbError& e) {
        reportError(e.text());
    }
}

// Adds only the rows the grid shows, so the figure on the printout agrees with what the user sees:
// rows of 1000 and 250.50 give 1250.50. An empty amount counts as 0, and so does an empty list.
double TF_Impayes::advancesTotal() const {
    double total = 0;
    for (int r : advances_->visibleRows())
        total += advances_->value(r, QStringLiteral("AVANCE")).toDouble();
    return total;
}

// True only when the file was written; every other result gives false, with no distinction between
// them.
bool TF_Impayes::exportXlsx() {
    return ExportGridToExcel(grid_, side_ == Side::Clients ? QStringLiteral("Situations_Impayees")
                                                           : QStringLiteral("Bons_Impayes"),
                             this) == ExportResult::Written;
}

bool TF_Impayes::exportAdvancesXlsx() {
    return ExportGridToExcel(advances_, side_ == Side::Clients ? QStringLiteral("Avances_Clients")
                                                               : QStringLiteral("Avances_Fournisseurs"),
                             this) == ExportResult::Written;
}

bool TF_Impayes::print() {
    // The rows stay as shown while the preview lays its pages out.
    const DataGrid::RowsHold hold;
    // Takes the rows by their visible positions, which carries the search, the filters and the
    // order over to the paper. The hold is declared before this source, so it is released only
    // once the preview has returned.
    const report::RowSetSource source(grid_->rows(), grid_->visibleRows());
    return report::showReport(impayesReport(side_, report::listIdentity(data_.IDENTITE()), source,
                                            today_, advancesTotal()),
                              this);
}

// Works from its arguments alone, without a screen or a database, so any set of rows with the
// right columns can be printed. The advances come as a finished total because their rows are not
// printed.
report::Report impayesReport(TF_Impayes::Side side, const report::Identity& identity,
                             const report::DataSource& rows, const QDate& today, double advances) {
    using namespace report;
    const bool clients = side == TF_Impayes::Side::Clients;
    ListLayout l;
    l.page = PageSetup::a4Landscape(5);
    l.identity = identity;
    l.title = clients ? QStringLiteral("SITUATIONS IMPAYEES") : QStringLiteral("BONS IMPAYES");
    // The three values are filled in by a single call, so a percent sign inside one of them could
    // not be taken for a place to fill.
    l.subtitle = QStringLiteral("Au %1 — %2 : %3")
                     .arg(today.toString(QStringLiteral("dd/MM/yyyy")),
                          clients ? QStringLiteral("Avances des clients")
                                  : QStringLiteral("Avances aux fournisseurs"),
                          Formats::money(advances));
    l.repeatHeader = true;
    const Format amount{Format::Pattern, kAmount};
    // The total gets the same pattern as the rows by hand, so that a column's figures and its sum
    // read alike.
    const auto sum = [&](const char* caption, const char* field) {
        ListColumn c(QString::fromUtf8(caption), QString::fromLatin1(field), 13, amount, true);
        c.totalFormat = amount;
        return c;
    };
    ListColumn jours(QStringLiteral("JOURS"), QStringLiteral("JOURS"), 6);
    jours.alignment = Qt::AlignCenter;
    ListColumn day(QStringLiteral("DATE"), clients ? QStringLiteral("DATE_SUTUATION") : QStringLiteral("DATE_ACHAT"),
                   11, {Format::Date, {}});
    day.alignment = Qt::AlignCenter;
    // The grid gathers its rows under the client or supplier; no grouping is set for the paper, so
    // the name is printed as a column of its own. A statement needs two numbers to be found again,
    // a purchase document one.
    if (clients) {
        ListColumn contrat(QStringLiteral("CONT."), QStringLiteral("NUM_CONTRAT"), 5);
        contrat.alignment = Qt::AlignCenter;
        ListColumn n(QStringLiteral("SIT."), QStringLiteral("N_SITUATION"), 5);
        n.alignment = Qt::AlignCenter;
        l.columns = {{QStringLiteral("CLIENT"), QStringLiteral("ENTREPRISE"), 22},
                     {QStringLiteral("PROJET"), QStringLiteral("PROJET"), 22},
                     contrat, n, day, jours};
    } else {
        ListColumn n(QStringLiteral("N° BON"), QStringLiteral("NUM_ACHAT"), 7);
        n.alignment = Qt::AlignCenter;
        l.columns = {{QStringLiteral("FOURNISSEUR"), QStringLiteral("FOURNISSEUR"), 27},
                     {QStringLiteral("PROJET"), QStringLiteral("PROJET"), 27},
                     n, day, jours};
    }
    // Added after the choice of side because both queries give these seven amounts under the same
    // field names.
    l.columns << sum("NET A PAYER", "DU") << sum("PAYÉ", "PAYE") << sum("RESTE", "RESTE")
              << sum("0 - 30 J", "R_0_30") << sum("31 - 60 J", "R_31_60")
              << sum("61 - 90 J", "R_61_90") << sum("+ 90 J", "R_90");
    l.totalLabel = QStringLiteral("T O T A L");
    // The first column holds the name and has no total, so the label covers no figure.
    l.totalLabelColumn = 0;
    return listReport(clients ? QStringLiteral("SITUATIONS_IMPAYEES") : QStringLiteral("BONS_IMPAYES"), l,
                      rows);
}

// This one name is both the button the screen is registered under and the right the user must
// hold, so the two cannot drift apart.
QString impayesTask(TF_Impayes::Side side) {
    return side == TF_Impayes::Side::Clients ? QStringLiteral("B_Situations_Impayees")
                                 : QStringLiteral("B_Bons_Impayes");
}

void registerImpayesScreens() {
    // The side is captured by value because the function runs long after this loop has ended.
    // Without a Data1 instance there is no user whose right could be checked, so that test comes
    // first.
    for (const Side side : {Side::Clients, Side::Fournisseurs})
        ScreenRegistry::add(impayesTask(side), [side](QWidget* parent) -> QDialog* {
            Data1* data = Data1::instance();
            if (!data) return nullptr;
            // Reached without the task by any path: refused, nothing read.
            if (!UsersRight::heldBy(*data, data->currentUserName(), impayesTask(side))) {
                Messages::info(UsersRight::refusal());
                return nullptr;
            }
            return new TF_Impayes(*data, side, parent);
        });
}

} // namespace dalu
