/*
 * Shows the monthly VAT rows in a dialog, prints them and exports them. One reading method feeds
 * the grid: it runs at the end of construction, when the period box changes and when a statement
 * or purchase event arrives. Printing and export take their rows from the grid and do not query
 * again, so they follow what it holds at that moment. The dialog is reached through the screen
 * registry, which checks the user's right before creating it.
 */
#include "treasury/TvaScreen.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/EventHub.h"
#include "maintenance/ExportGridToExcel.h"
#include "reports/ListReport.h"
#include "reports/ReportPreview.h"
#include "reports/Sources.h"
#include "shell/ScreenRegistry.h"
#include "shell/UsersRight.h"
#include "treasury/TvaQueries.h"
#include "ui/DataGrid.h"
#include "ui/GridParts.h"
#include "ui/Messages.h"
#include "ui/PeriodBox.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace dalu {

namespace report {
// Only describes the layout and hands it to listReport() with the rows. The column field names
// must match those mensuelle() puts in its RowSet.
Report tvaReport(const Identity& identity, const Period& period, const DataSource& rows) {
    ListLayout l;
    l.page = PageSetup::a4Landscape(8);
    l.identity = identity;
    l.title = QStringLiteral("TVA MENSUELLE");
    const auto day = [](const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); };
    // One valid bound is enough for a subtitle, and the open side prints as dots: a period with
    // only a start of 1 March 2026 reads "Du 01/03/2026 au ...". With neither bound the subtitle
    // stays empty.
    l.subtitle = period.du.isValid() || period.au.isValid()
                     ? QStringLiteral("Du %1 au %2")
                           .arg(period.du.isValid() ? day(period.du) : QStringLiteral("..."),
                                period.au.isValid() ? day(period.au) : QStringLiteral("..."))
                     : QString();
    // Captions are decoded as UTF-8 because "DIFFÉRENCE" holds an accented letter; the field names
    // are plain ASCII, so Latin-1 is enough for them.
    const auto sum = [](const char* caption, const char* f) {
        return ListColumn(QString::fromUtf8(caption), QString::fromLatin1(f), 16,
                          {Format::Pattern, kAmount}, true);
    };
    ListColumn mois(QStringLiteral("MOIS"), QStringLiteral("PERIODE"), 9);
    mois.alignment = Qt::AlignCenter;
    ListColumn ns(QStringLiteral("SIT."), QStringLiteral("N_SITUATIONS"), 5);
    ns.alignment = Qt::AlignCenter;
    ListColumn na(QStringLiteral("BONS"), QStringLiteral("N_ACHATS"), 5);
    na.alignment = Qt::AlignCenter;
    l.columns = {mois,
                 ns,
                 sum("HT SITUATIONS", "HT_SITUATIONS"),
                 sum("TVA SITUATIONS", "TVA_SITUATIONS"),
                 na,
                 sum("HT ACHATS", "HT_ACHATS"),
                 sum("TVA ACHATS", "TVA_ACHATS"),
                 sum("DIFFÉRENCE", "DIFFERENCE")};
    l.totalLabel = QStringLiteral("T O T A L");
    return listReport(QStringLiteral("TVA_MENSUELLE"), l, rows);
}
} // namespace report

// Builds the widgets first, then connects the signals, then reads. read() uses both period_ and
// grid_, so neither may be created after it.
TF_TVA_Mensuelle::TF_TVA_Mensuelle(Data1& data, QWidget* parent) : QDialog(parent), data_(data) {
    setObjectName(QStringLiteral("TF_TVA_Mensuelle"));
    setWindowTitle(QStringLiteral("TVA MENSUELLE"));
    resize(1100, 600);
    period_ = new PeriodBox(this);
    grid_ = new DataGrid(this);
    grid_->setObjectName(QStringLiteral("G_TVA_MENSUELLE"));
    using columns::money;
    grid_->setColumns(
        {{.field = QStringLiteral("PERIODE"),
          .caption = QStringLiteral("MOIS"),
          .width = 90,
          .footer = Footer::Count},
         {.field = QStringLiteral("N_SITUATIONS"),
          .caption = QStringLiteral("SITUATIONS"),
          .kind = ColumnKind::Integer,
          .width = 80,
          .footer = Footer::Sum},
         money(QStringLiteral("HT_SITUATIONS"), QStringLiteral("HT SITUATIONS ÉMISES")),
         money(QStringLiteral("TVA_SITUATIONS"), QStringLiteral("TVA SITUATIONS (COLLECTÉE)")),
         {.field = QStringLiteral("N_ACHATS"),
          .caption = QStringLiteral("BONS"),
          .kind = ColumnKind::Integer,
          .width = 60,
          .footer = Footer::Sum},
         money(QStringLiteral("HT_ACHATS"), QStringLiteral("HT ACHATS")),
         money(QStringLiteral("TVA_ACHATS"), QStringLiteral("TVA ACHATS (DÉDUCTIBLE)")),
         money(QStringLiteral("DIFFERENCE"), QStringLiteral("DIFFÉRENCE"))});
    // Year and month identify a row, so the grid can find the current month again after a reload
    // even if its position has changed. Neither field is a visible column; the key is looked up in
    // the rows themselves.
    grid_->setKey({QStringLiteral("ANNEE"), QStringLiteral("MOIS")});

    auto* print = new QPushButton(QStringLiteral("Imprimer"), this);
    print->setObjectName(QStringLiteral("B_Imprimer_TVA"));
    auto* excel = new QPushButton(QStringLiteral("Transfert vers Excel"), this);
    excel->setObjectName(QStringLiteral("B_Excel_TVA"));
    // Push buttons in a QDialog are auto-default, so without this the Enter key could start a
    // printout or an export.
    for (QPushButton* b : {print, excel})
        b->setAutoDefault(false);
    connect(print, &QPushButton::clicked, this, [this] { this->print(); });
    connect(excel, &QPushButton::clicked, this, [this] { exportExcel(); });
    auto* bar = new QHBoxLayout;
    bar->addWidget(period_);
    bar->addStretch(1);
    bar->addWidget(print);
    bar->addWidget(excel);
    auto* v = new QVBoxLayout(this);
    v->addLayout(bar);
    v->addWidget(grid_, 1);

    // The new period is not taken from the signal; read() asks the box for it, so every way of
    // reloading uses the same source.
    connect(period_, &PeriodBox::changed, this, [this](const Period&) { read(); });
    for (const char* e : {"EV_SITUATION_EMISE", "EV_ACHAT"})
        data_.events().listen(QString::fromLatin1(e), this, [this] { read(); });
    // First fill, once columns and key are in place.
    read();
}

// If the query throws, setRows() is not reached: the grid keeps its earlier rows and the user sees
// the error text.
void TF_TVA_Mensuelle::read() {
    try {
        grid_->setRows(tva::mensuelle(data_.C1(), period_->period()));
    } catch (const DbError& e) {
        Messages::error(e.text());
    }
}

// Passes the rows together with the list of shown row numbers, so the printout keeps the grid's
// sorting and filtering. The period in the subtitle is the one in the box at the time of printing.
bool TF_TVA_Mensuelle::print() {
    const report::RowSetSource source(grid_->rows(), grid_->visibleRows());
    return report::showReport(
        report::tvaReport(report::listIdentity(data_.IDENTITE()), period_->period(), source), this);
}

// Any result other than Written, whatever the reason, comes back as false.
bool TF_TVA_Mensuelle::exportExcel() {
    return ExportGridToExcel(grid_, QStringLiteral("TVA_MENSUELLE"), this) == ExportResult::Written;
}

// Registers a factory that runs when the screen is asked for. It returns null in two cases:
// silently when there is no data module, and after a message when the user lacks the right. The
// caller must therefore accept null.
void registerTvaScreen() {
    ScreenRegistry::add(QStringLiteral("B_TVA_Mensuelle"), [](QWidget* parent) -> QDialog* {
        Data1* data = Data1::instance();
        if (!data) return nullptr;
        if (!UsersRight::heldBy(*data, data->currentUserName(), QStringLiteral("B_TVA_Mensuelle"))) {
            Messages::info(UsersRight::refusal());
            return nullptr;
        }
        return new TF_TVA_Mensuelle(*data, parent);
    });
}

} // namespace dalu
