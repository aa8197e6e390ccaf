/*
 * Builds the two archive dialogs in code and leaves the backup work to their caller, which runs
 * them modally and then reads label() or chosenName(). The first dialog checks the typed label
 * before it lets itself close as accepted. The second fills a grid once, in its constructor, from
 * the archives found in the folder, and accepts only when a row is current.
 */
#include "maintenance/ArchiveDialogs.h"

#include "ui/DataGrid.h"
#include "ui/EnterAsTab.h"
#include "ui/Messages.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace dalu {

TF_Sauvgarder_Archive::TF_Sauvgarder_Archive(const QString& folder, QWidget* parent)
    : QDialog(parent), folder_(folder) {
    setObjectName(QStringLiteral("F_Sauvgarder_Archive"));
    setWindowTitle(QStringLiteral(" Sauvgarder Archive"));
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Nom Archive :"), this);
    a1_ = new QLineEdit(QStringLiteral("ARCHIVE"), this);
    a1_->setObjectName(QStringLiteral("A1"));
    a1_->setFrame(false);
    a1_->setMaxLength(100);
    a1_->setMinimumWidth(260);
    row->addWidget(caption);
    row->addWidget(a1_, 1);
    column->addLayout(row);
    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("OK"));
    auto* cancel = new QPushButton(QStringLiteral("Annuler"), this);
    cancel->setObjectName(QStringLiteral("Annuler"));
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    // accept() and reject() both end in the overridden done(), so the checks there cover each way
    // of accepting the dialog, not just this button.
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    EnterAsTab::install(this);
    setFixedSize(sizeHint());
    // The preset name is selected, so the first key typed replaces it.
    a1_->selectAll();
    a1_->setFocus();
}

QString TF_Sauvgarder_Archive::label() const {
    return a1_->text().trimmed();
}

// Only an accepted result is checked; a cancel goes straight to the base class. Returning without
// calling QDialog::done() is what keeps the dialog open with its text.
void TF_Sauvgarder_Archive::done(int result) {
    if (result == QDialog::Accepted) {
        QString why;
        if (!backup::validNamePart(label(), &why)) {
            Messages::warn(QStringLiteral("Nom d'archive refusé : ") + why);
            a1_->setFocus();
            return;
        }
        // This name serves only the test below: the caller receives the label alone, not the name
        // checked here. The name depends on the current time, hence the advice to wait for the
        // next minute when it is taken.
        const QString name = backup::archiveName(label(), QDateTime::currentDateTime());
        if (QFileInfo::exists(QDir(folder_).filePath(name + QStringLiteral(".zip")))) {
            Messages::warn(QStringLiteral("Une archive nommée %1.zip existe déjà : changez le nom "
                                          "ou attendez la minute suivante.")
                               .arg(name));
            a1_->setFocus();
            return;
        }
    }
    QDialog::done(result);
}

TF_Liste_Archive::TF_Liste_Archive(const QString& folder, QWidget* parent)
    : QDialog(parent), folder_(folder) {
    setObjectName(QStringLiteral("F_Liste_Archive"));
    setWindowTitle(QStringLiteral("LISTE ACHIVES"));
    auto* column = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("LISTE ACHIVES"), this);
    header->setObjectName(QStringLiteral("Header"));
    header->setAlignment(Qt::AlignCenter);
    QFont big = header->font();
    big.setPointSize(14);
    big.setBold(true);
    header->setFont(big);
    column->addWidget(header);

    grid_ = new DataGrid(this);
    grid_->setObjectName(QStringLiteral("Archives"));
    // Name is hidden but carries the row's identity: it is the grid's key and what chosenName()
    // returns, while the Archive column shows only the label.
    grid_->setColumns({{"Date_Heur", "DATE/HEURE", ColumnKind::DateTime, 150},
                       {"Archive", "ARCHIVES", ColumnKind::Text, 320, true, {}, Footer::Count},
                       {.field = "Name", .caption = "Name", .visible = false}});
    grid_->setKey({QStringLiteral("Name")});
    QList<QVariantList> rows;
    // An entry without a valid date is still listed, with a null value in its date cell. The
    // values must stay in the order of the field names given to fromValues() below.
    for (const backup::Entry& e : backup::list(folder))
        rows.append({e.when.isValid() ? QVariant(e.when) : QVariant(), e.label, e.name});
    grid_->setRows(RowSet::fromValues({"Date_Heur", "Archive", "Name"}, rows));
    column->addWidget(grid_, 1);

    auto* buttons = new QHBoxLayout;
    open_ = new QPushButton(QStringLiteral("Ouvrir"), this);
    open_->setObjectName(QStringLiteral("Ouvrir"));
    auto* cancel = new QPushButton(QStringLiteral("Annuler"), this);
    cancel->setObjectName(QStringLiteral("Annuler"));
    buttons->addStretch();
    buttons->addWidget(open_);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    // Shared by the button and by the activation of a row. With an empty list or no current row
    // the dialog stays open, so a caller that sees Accepted has a name to build the file path
    // from.
    const auto open = [this] {
        if (!chosenName().isEmpty()) accept();
    };
    connect(open_, &QPushButton::clicked, this, open);
    connect(grid_, &DataGrid::rowActivated, this, open);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    EnterAsTab::install(this);
    resize(560, 420);
}

// The first row is made current at each show, so Ouvrir works at once on the top archive. The
// count is tested first because first() must not be called on an empty list.
void TF_Liste_Archive::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (grid_->visibleRowCount() > 0) grid_->setCurrentSourceRow(grid_->visibleRows().first());
    grid_->view()->setFocus();
}

// Reads the grid's current row at the time of the call, so it must be called while the dialog
// still exists. The caller adds ".zip" and the folder itself.
QString TF_Liste_Archive::chosenName() const {
    return grid_->currentValue(QStringLiteral("Name")).toString();
}

} // namespace dalu
