/*
 * Shows the product state in a grid that is read once, when the dialog is built. The find box
 * passes its text to the grid, and the two buttons export the grid or print the rows it shows, so
 * that both work from rows already in memory and not from a new query. The report is laid out by a
 * free function that needs only an identity and a row source, not the dialog. The screen is
 * reached through a factory put in the screen registry.
 */
#include "purchases/EtatProduitScreen.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "maintenance/ExportGridToExcel.h"
#include "purchases/EtatProduitQueries.h"
#include "reports/ReportPreview.h"
#include "reports/Sources.h"
#include "shell/ScreenRegistry.h"
#include "ui/DataGrid.h"
#include "ui/GridParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

TF_ETAT_PRODUIT::TF_ETAT_PRODUIT(Data1& data, QWidget* parent) : QDialog(parent), data_(data) {
    setObjectName(QStringLiteral("TF_ETAT_PRODUIT"));
    setWindowTitle(QStringLiteral("F_ETAT_PRODUIT"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);

    grid_ = new DataGrid(this);
    grid_->setObjectName(QStringLiteral("G_ETAT_PRODUIT"));
    // Each field must be a column name of etatProduit(): ANNEE, MOIS and DATE are the texts added
    // by addDateTexts(), the others come from the query. The unit price has no sum in the footer,
    // as adding prices of different lines gives no useful figure.
    grid_->setColumns({
        {.field = QStringLiteral("PROJET"), .caption = {}, .width = 200, .footer = Footer::Count},
        {.field = QStringLiteral("ANNEE"), .caption = {}, .width = 70},
        {.field = QStringLiteral("MOIS"), .caption = {}, .width = 90},
        {.field = QStringLiteral("DATE"), .caption = {}, .width = 95},
        {.field = QStringLiteral("FOURNISSEUR"), .caption = {}, .width = 180},
        {.field = QStringLiteral("PRODUIT"), .caption = {}, .width = 180},
        {.field = QStringLiteral("NUM_ACHAT"),
         .caption = QStringLiteral("N° ACHAT"),
         .kind = ColumnKind::Integer,
         .width = 80},
        {.field = QStringLiteral("QTE"),
         .caption = {},
         .kind = ColumnKind::Double,
         .width = 90,
         .footer = Footer::Sum},
        {.field = QStringLiteral("PRIX_ACHAT"),
         .caption = QStringLiteral("PRIX ACHAT"),
         .kind = ColumnKind::Money,
         .width = 110},
        {.field = QStringLiteral("MONTANT"),
         .caption = {},
         .kind = ColumnKind::Money,
         .width = 130,
         .footer = Footer::Sum},
        {.field = QStringLiteral("DATE_ACHAT"),
         .caption = QStringLiteral("DATE ACHAT"),
         .kind = ColumnKind::DateTime,
         .width = 140},
    });
    grid_->setHeaderAlignment(Qt::AlignCenter);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel_ETAT_DES_PRODUITS"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 2, 2, 2);
    auto* title = new QLabel(QStringLiteral("ETAT DES PRODUITS"), panel);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 3);
    title->setFont(f);
    // Connected to the grid once it exists, below.
    search_ = makeFindBox(nullptr, panel, QStringLiteral("Recherche"));
    search_->setMaximumWidth(280);
    auto* excel = new QToolButton(panel);
    excel->setObjectName(QStringLiteral("B_Excel"));
    excel->setToolTip(QStringLiteral("Transfert vers Excel"));
    excel->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    auto* printButton = new QToolButton(panel);
    printButton->setObjectName(QStringLiteral("B_Imprimer"));
    printButton->setToolTip(QStringLiteral("Transfert vers Excel"));
    printButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(search_);
    row->addWidget(excel);
    row->addWidget(printButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(panel);
    layout->addWidget(grid_, 1);
    resize(1300, 700);

    connect(search_, &QLineEdit::textChanged, grid_, &DataGrid::typeFindText);
    connect(excel, &QToolButton::clicked, this, [this] { exportXlsx(); });
    connect(printButton, &QToolButton::clicked, this, [this] { print(); });

    // The rows as of the opening: no change event is followed.
    try {
        // A failed read is reported and goes no further: the constructor ends normally and the
        // dialog opens with its columns but no rows. The screen must be opened again to retry.
        grid_->setRows(purchases::etatProduit(data_.C1()));
    } catch (const DbError& e) {
        reportError(e.text());
    }
}

bool TF_ETAT_PRODUIT::exportXlsx() {
    // True only when the file was written; every other result of the export gives false.
    return ExportGridToExcel(grid_, QStringLiteral("ETAT DES PRODUIT"), this) == ExportResult::Written;
}

bool TF_ETAT_PRODUIT::print() {
    // The source pairs the grid's full row set with the list of rows it shows, which is how
    // filters and sorting reach the paper. It is a named local so that it lives until showReport()
    // returns.
    const report::RowSetSource source(grid_->rows(), grid_->visibleRows());
    return report::showReport(etatProduitReport(report::listIdentity(data_.IDENTITE()), source), this);
}

report::Report etatProduitReport(const report::Identity& identity, const report::DataSource& rows) {
    using namespace report;
    ListLayout l;
    l.page = PageSetup::a4Landscape(5);
    l.identity = identity;
    l.title = QStringLiteral("ETAT DES PRODUITS");
    const Format money{Format::Pattern, kAmountLonger};
    // The first text is the heading, the second the column read from the rows, so PRIX prints
    // PRIX_ACHAT. Only the quantity and the amount are given a total format. The columns are
    // declared apart from the list below because their formats are set one by one.
    ListColumn prix("PRIX", "PRIX_ACHAT", 14, money);
    ListColumn qte("QTE", "QTE", 11, {}, true);
    qte.totalFormat = {};
    qte.alignment = Qt::AlignRight;
    ListColumn montant("MONTANT", "MONTANT", 18, money, true);
    montant.totalFormat = money;
    l.columns = {{"PROJET", "PROJET", 30}, {"FOURNISSEUR", "FOURNISSEUR", 26}, {"PRODUIT", "PRODUIT", 26},
                 {"DATE", "DATE", 12},     prix,                              qte,
                 montant};
    l.totalLabel = QStringLiteral("T O T A L ");
    l.totalLabelColumn = 3;
    return listReport(QStringLiteral("ETAT_DES_PRODUITS"), l, rows);
}

void registerEtatProduitScreen() {
    ScreenRegistry::add(QStringLiteral("B_ETAT_PRODUIT"), [](QWidget* parent) -> QDialog* {
        // Without a Data1 there is nothing to read from, and the factory gives back a null dialog.
        // The screen keeps a reference to the instance, which must therefore outlive it.
        Data1* data = Data1::instance();
        return data ? new TF_ETAT_PRODUIT(*data, parent) : nullptr;
    });
}

} // namespace dalu
