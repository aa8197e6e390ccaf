/*
 * Builds the product list dialog: a one-column grid, the add, modify and delete commands, and a
 * search box. The rules on products are callbacks handed to RecordCommands: the editor opens with
 * the name locked when a purchase line uses it, a new name is trimmed before it is posted, and a
 * product in use refuses deletion. After a change, the reread callback fills the grid again from
 * the database. The registration function ties the dialog to the key B_Produit.
 */
#include "purchases/ProduitScreen.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "purchases/PurchaseEditors.h"
#include "purchases/PurchaseQueries.h"
#include "shell/ScreenRegistry.h"
#include "ui/DataGrid.h"
#include "ui/GridParts.h"
#include "ui/EnterAsTab.h"
#include "ui/RecordCommands.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

namespace {
const QString kProduit = QStringLiteral("PRODUIT");
}

TF_Produit::TF_Produit(Data1& data, QWidget* parent) : QDialog(parent), data_(data) {
    setObjectName(QStringLiteral("TF_Produit"));
    setWindowTitle(QStringLiteral("Produits"));
    grid_ = new DataGrid(this);
    grid_->setObjectName(QStringLiteral("G_PRODUIT"));
    grid_->setColumns(
        {{.field = kProduit, .caption = QStringLiteral("PRODUIT"), .footer = Footer::Count}});
    grid_->setKey({kProduit});
    grid_->view()->horizontalHeader()->setStretchLastSection(true);

    cmd_ = new RecordCommands(grid_, kProduit, this);
    cmd_->setCaptions(QStringLiteral("Ajouter Produit"), QStringLiteral("Modifier Produit"));
    cmd_->setEditor([this](Record& r, QWidget* p) {
        // The query uses r.original(), the name as stored, since that is what purchase lines hold.
        // A new record skips it: no line can name it yet, so its name stays editable.
        bool locked = false;
        if (!r.isInsert()) {
            try {
                locked = purchases::produitUsed(data_.C1(), r.original(kProduit).toString());
            } catch (const DbError&) {
                locked = true; // unknown is not "unused"; the database refuses anyway
            }
        }
        return new TF_Ajouter_Modifier_Produit(r, locked, p);
    });
    // Outer spaces are cut from a new name, so that "CIMENT " and "CIMENT" do not end up as two
    // products.
    cmd_->setBeforePost([](Record& r) {
        if (r.isInsert()) r.setValue(kProduit, r.value(kProduit).toString().trimmed());
    });
    cmd_->setKeepOnlyIf(
        [](const Record& r) { return !r.value(kProduit).toString().trimmed().isEmpty(); });
    cmd_->addDeleteRefusal(
        [this] {
            return purchases::produitUsed(data_.C1(), grid_->currentValue(kProduit).toString());
        },
        QStringLiteral("Produit Utulisé."));
    // Products post no change event: re-read after each change of this screen.
    cmd_->setReread([this] { readProduits(); }, false);

    QList<QWidget*> tools;
    for (auto c : {RecordCommands::Command::Add, RecordCommands::Command::Modify,
                   RecordCommands::Command::Delete})
        tools << cmd_->makeButton(c, this);
    search_ = cmd_->makeSearchBox(this);
    tools << nullptr << search_;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(makeTitlePanel(this, QStringLiteral("Produits"), tools));
    layout->addWidget(grid_, 1);
    resize(560, 640);
    EnterAsTab::install(this);
    readProduits();
}

void TF_Produit::readProduits() {
    // When produits() throws, setRows() is not reached, so the grid keeps the rows it had before
    // the failed read.
    try {
        grid_->setRows(purchases::produits(data_.C1()));
    } catch (const DbError& e) {
        reportError(e.text());
    }
}

void registerProduitScreen() {
    ScreenRegistry::add(QStringLiteral("B_Produit"), [](QWidget* parent) -> QDialog* {
        // Without a Data1 instance there is no database to read from, so no dialog is made.
        Data1* data = Data1::instance();
        return data ? new TF_Produit(*data, parent) : nullptr;
    });
}

} // namespace dalu
