/*
 * Shows the general recap in a dialog, with a grid of projects above a chart drawn from that same
 * grid. The constructor builds the grid first, because the chart, the find box and the
 * column-group buttons act on it, then connects a LiveRead whose results replace the grid's rows,
 * and ends with a first read. Source events ask the LiveRead for fresh rows, while read() fetches
 * them at once on the connection C1. The grid's footersRecomputed signal refreshes the chart, and
 * fitGroups trims the visible groups once after the first show.
 */
#include "treasury/RecapScreen.h"
#include "ui/ToolButton.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "data/LiveRead.h"
#include "maintenance/ExportGridToExcel.h"
#include "maintenance/OpenFile.h"
#include "shell/ScreenRegistry.h"
#include "treasury/RecapChart.h"
#include "treasury/RecapPrintout.h"
#include "treasury/RecapQueries.h"
#include "ui/DataGrid.h"
#include "ui/GridParts.h"
#include "ui/Messages.h"
#include "ui/Modal.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

namespace {

// Captions go through fromUtf8 because some hold accents, such as "Marché TTC"; the field names
// are plain ASCII, so Latin-1 is enough. Without a caption an empty text is passed, as for the two
// RECAP columns.
GridColumn money(const char* field, const char* caption = nullptr) {
    return {.field = QString::fromLatin1(field),
            .caption = caption ? QString::fromUtf8(caption) : QString(),
            .kind = ColumnKind::Money,
            .width = 120,
            .footer = Footer::Sum};
}

// The constructor calls this twice, to fill the grid and to make the group buttons. The captions
// double as the keys given to setBandVisible, so renaming a band also means changing shownFirst or
// the PROJET test there. FRAIS stands in two bands, CONSOMATION and VERSEMENT CONSOMATION, and
// both columns read the same field.
QList<GridBand> recapBands() {
    return {
        {QStringLiteral("PROJET"),
         {{.field = QStringLiteral("PROJET"), .caption = QStringLiteral("PROJET"), .width = 200, .footer = Footer::Count},
          {.field = QStringLiteral("ENTREPRISE"), .caption = QStringLiteral("ENTREPRISE"), .width = 160,
           .footer = Footer::Count},
          money("MONTANT_MARCHE_TTC", "Marché TTC")}},
        {QStringLiteral("SITUATION"),
         {money("SITUATION_MONTANT_TTC", "Montant TTC"), money("SITUATION_NET_A_PAYER", "Net à Payer")}},
        {QStringLiteral("RETENUE"), {money("RETENUE_GARANTIE", "Retenue G."), money("RETENUE_RESTITUEE", "Restituée"),
          money("RETENUE_DETENUE", "Détenue"), money("PENALITE", "Penalité")}},
        {QStringLiteral("CONSOMATION"),
         {money("FOURNISSEUR_SOLDE_INITIAL", "Fournisseurs Solde Initial"), money("ACHAT", "Achats"),
          money("OUVRIER_SOLDE_INITIAL", "Ouvriers Solde Initial"), money("OUVRIER_JOURNEE", "Journaliers"),
          money("OUVRIER_MITRAGE", "A la Tache"), money("FRAIS", "Frais"),
          money("TOTAL_CONSOMATION", "Total Consomation")}},
        {QStringLiteral("VERSEMENT CONSOMATION"),
         {money("ACHAT_VERSEMENT", "Achat Vers."), money("OUVRIER_VERSEMENT", "Ouvrier Vers."),
          money("FRAIS", "Frais"), money("TOTAL_VERSEMENT", "Total Versement")}},
        {QStringLiteral("DETTES"),
         {money("ACHAT_CREDIT", "Achat Dette"), money("OUVRIER_CREDIT", "Ouvrier Dette"),
          money("TOTAL_CREDIT", "Total Dette")}},
        {QStringLiteral("PAIEMENT"),
         {money("TOTAL_NET_A_PAYER", "Total Net à Payer"), money("PAIEMENT", "Paiement"),
          money("REST_A_PAYER", "Reste à Payer")}},
        {QStringLiteral("RECAP"), {money("PAIEMENT-VERSEMENT"), money("PAIEMENT-CONSOMATION")}},
    };
}


} // namespace

TF_RECAP_G::TF_RECAP_G(Data1& data, QWidget* parent) : QDialog(parent), data_(data) {
    setObjectName(QStringLiteral("TF_RECAP_G"));
    setWindowTitle(QStringLiteral("RECAPITULATION"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);

    grid_ = new DataGrid(this);
    grid_->setObjectName(QStringLiteral("G_RECAP"));
    grid_->setBands(recapBands());
    // No band shows NUM_PROJET; it identifies the row, so two projects with the same name stay
    // distinct.
    grid_->setKey({QStringLiteral("NUM_PROJET")});
    grid_->setStyles(GridStyleSet::recap());
    grid_->setHeaderAlignment(Qt::AlignCenter);
    grid_->setHeaderLines(2); // "Fournisseurs Solde Initial" on two lines, not one wide column

    chart_ = new RecapChart(grid_, this);

    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    QToolButton* excel = toolButton(bar, QStringLiteral("B_Excel"), QStringLiteral("Transfert vers Excel"),
                                QStyle::SP_DialogSaveButton);
    QToolButton* imprimer =
        toolButton(bar, QStringLiteral("B_Imprimer"), QStringLiteral("Imprimer"), QStyle::SP_FileDialogDetailedView);
    QToolButton* png = toolButton(bar, QStringLiteral("B_Graphique_PNG"), QStringLiteral("Graphique en PNG"),
                              QStyle::SP_DriveFDIcon);
    QToolButton* printChartButton = toolButton(bar, QStringLiteral("B_Graphique_Imprimer"),
                                           QStringLiteral("Imprimer le graphique"), QStyle::SP_FileDialogContentsView);
    // Connected to the grid once it exists, below.
    search_ = makeFindBox(nullptr, bar, QStringLiteral("Recherche"));
    search_->setMaximumWidth(260);
    for (QToolButton* b : {excel, imprimer, png, printChartButton})
        row->addWidget(b);
    row->addStretch(1);
    row->addWidget(search_);

    // The column groups, shown or hidden: the names always, and by default
    // the groups a screen of 1366 pixels shows without scrolling. What is
    // shown is what is exported and printed.
    auto* groups = new QWidget(this);
    auto* groupRow = new QHBoxLayout(groups);
    groupRow->setContentsMargins(2, 0, 2, 0);
    groupRow->addWidget(new QLabel(QStringLiteral("Colonnes :"), groups));
    const QStringList shownFirst{QStringLiteral("SITUATION"), QStringLiteral("DETTES"),
                                 QStringLiteral("PAIEMENT"), QStringLiteral("RECAP")};
    for (const GridBand& band : recapBands()) {
        if (band.caption == QLatin1String("PROJET")) continue;
        auto* t = new QToolButton(groups);
        t->setObjectName(QStringLiteral("BAND_") + band.caption);
        t->setText(band.caption);
        t->setCheckable(true);
        t->setChecked(shownFirst.contains(band.caption));
        t->setToolTip(QStringLiteral("Afficher ou masquer les colonnes ") + band.caption);
        // The toggled connection is made only below, so the starting state has to be applied to
        // the grid here.
        grid_->setBandVisible(band.caption, t->isChecked());
        // The caption is copied into the lambda because `band` belongs to a temporary list that is
        // gone after the loop.
        connect(t, &QToolButton::toggled, this,
                [this, caption = band.caption](bool on) { grid_->setBandVisible(caption, on); });
        // setChecked emits toggled but not clicked, so the hiding done by fitGroups never counts
        // as the user's choice.
        connect(t, &QToolButton::clicked, this, [this] { groupsChosen_ = true; });
        // Kept in band order, which fitGroups needs to hide groups starting from the last.
        groupButtons_ << t;
        groupRow->addWidget(t);
    }
    groupRow->addStretch(1);

    // The chart under the grid: the grid keeps the whole width.
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(grid_);
    split->addWidget(chart_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(bar);
    layout->addWidget(groups);
    layout->addWidget(split, 1);
    // The size the window returns to when it is no longer maximized.
    resize(1400, 800);
    setWindowState(Qt::WindowMaximized);

    connect(excel, &QToolButton::clicked, this, [this] { exportXlsx(); });
    connect(imprimer, &QToolButton::clicked, this, [this] { print(); });
    connect(png, &QToolButton::clicked, this, [this] { saveChartPng(); });
    connect(printChartButton, &QToolButton::clicked, this, [this] { printChart(); });
    connect(search_, &QLineEdit::textChanged, grid_, &DataGrid::typeFindText);
    // The chart follows what the grid shows.
    connect(grid_, &DataGrid::footersRecomputed, chart_, &RecapChart::refresh);

    // The query lambda captures nothing and uses only the connection it is handed, so it does not
    // depend on the screen; the second lambda is the one that touches the grid.
    live_ = new LiveRead([](const QSqlDatabase& db) { return recap::recap(db); },
                         [this](RowSet rows) { grid_->setRows(std::move(rows)); }, this);
    live_->setFallback([this] { read(); });
    for (const QString& ev : recap::sourceEvents())
        data_.events().listen(ev, this, [this] { live_->changed(); });
    // Comes last, so that a footersRecomputed raised by the first rows already reaches the chart.
    read();
}

TF_RECAP_G::~TF_RECAP_G() = default;

// The fit waits for the event loop to run again, because the column widths mean little before the
// window has its maximized size.
void TF_RECAP_G::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!groupsChosen_) QTimer::singleShot(0, this, [this] { fitGroups(); });
}

void TF_RECAP_G::fitGroups() {
    // Tested again because a group may have been clicked between showEvent and the timer. The flag
    // is then set before any work, so the fit runs at most once per dialog.
    if (groupsChosen_) return;
    groupsChosen_ = true;
    // The project's name wants this much; amounts in the millions take
    // 150 pixels a column, and a screen of 1366 shows about seven of them.
    constexpr int kNameRoom = 230;
    QTableView* v = grid_->view();
    const QFontMetrics fm(v->font());
    int longest = 0;
    const RowSet& rows = grid_->rows();
    // At most 500 names are measured, which bounds the work on a long list; a longer name further
    // down does not count.
    for (int r = 0; r < rows.rowCount() && r < 500; ++r)
        longest = std::max(longest, fm.horizontalAdvance(rows.value(r, QStringLiteral("PROJET")).toString()));
    // The 16 pixels leave a margin around the text. A longest name of 100 pixels asks for 116,
    // while one of 400 is capped at 230, so a single very long name does not hide every group.
    const int wanted = std::min(kNameRoom, longest + 16);
    // Goes from the last group to the first and stops as soon as the name column is wide enough.
    // Unchecking a button hides its band through the toggled connection.
    for (qsizetype i = groupButtons_.size() - 1; i >= 0; --i) {
        // Delivers the layout events still pending from the previous hide; without this the width
        // read next could be the old one and one group too many would go.
        QApplication::sendPostedEvents();
        if (v->columnWidth(0) >= wanted) break;
        // SITUATION, the first group, always stays.
        if (groupButtons_[i]->isChecked() && i > 0) groupButtons_[i]->setChecked(false);
    }
}

// The constructor and the LiveRead fallback both come through here, so a DbError is reported
// instead of escaping from either.
void TF_RECAP_G::read() {
    try {
        live_->readNow(data_.C1());
    } catch (const DbError& e) {
        reportError(e.text());
    }
}

// True only when the file was written; any other result of the export gives false.
bool TF_RECAP_G::exportXlsx() {
    return ExportGridToExcel(grid_, QStringLiteral("RECAPITULATION"), this) == ExportResult::Written;
}

bool TF_RECAP_G::print() {
    return printRecap(data_, *grid_, this);
}

bool TF_RECAP_G::saveChartPng() {
    const QString proposed = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                 .filePath(QStringLiteral("RECAPITULATION.png"));
    QString file = FileDialogs::saveFileName(this, QStringLiteral("Enregistrer sous"), proposed,
                                             QStringLiteral("*.png (*.png)"));
    // An empty name means the dialog was cancelled, so false is returned without a message, unlike
    // a failed write.
    if (file.isEmpty()) return false;
    // "recap" becomes "recap.png", while "RECAP.PNG" is kept as typed.
    if (!file.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) file += QStringLiteral(".png");
    if (!chart_->savePng(file)) {
        Messages::error(QStringLiteral("Impossible d'écrire le fichier %1").arg(QDir::toNativeSeparators(file)));
        return false;
    }
    return true;
}

bool TF_RECAP_G::printChart() {
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog is built, so that it starts from landscape.
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return false;
    const RowSet& id = data_.IDENTITE();
    // The heading comes from the first IDENTITE row and is left empty when there is none.
    chart_->paintOn(printer, id.isEmpty() ? QString() : id.value(0, QStringLiteral("ENTREPRISE")).toString());
    return true;
}

void registerRecapScreen() {
    // Data1 is looked up when the screen is opened, not when it is registered; without an instance
    // no dialog is made and the result is null.
    ScreenRegistry::add(QStringLiteral("B_RECAP_G"), [](QWidget* parent) -> QDialog* {
        Data1* data = Data1::instance();
        return data ? new TF_RECAP_G(*data, parent) : nullptr;
    });
}

} // namespace dalu
