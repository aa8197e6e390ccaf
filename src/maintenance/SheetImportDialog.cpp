/*
 * Runs a spreadsheet import from file choice to writing, leaving what a sheet means to two
 * callbacks. importFromSheet opens the workbook and shows ImportPreview modally; each choice of
 * sheet calls the planner, whose Content fills both grids and decides whether the import button is
 * enabled. The button calls the apply callback, which receives no sheet or content, so planner and
 * apply must share what was planned last. The dialog is accepted only when apply returns true.
 */
#include "maintenance/SheetImportDialog.h"

#include "data/DbError.h"
#include "ui/EnterAsTab.h"
#include "ui/Messages.h"
#include "ui/Modal.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace dalu {

// French takes the singular for zero as well as one: 0 gives "0 ligne", 2 gives "2 lignes".
QString countOf(int n, const QString& singular, const QString& plural) {
    return QStringLiteral("%1 %2").arg(n).arg(n > 1 ? plural : singular);
}

// `book` is kept by reference and read at each change of sheet, so it must outlive the dialog. The
// callbacks are the dialog's own copies.
ImportPreview::ImportPreview(const QString& title, const xlsx::Workbook& book, Planner plan,
                             Apply apply, QWidget* parent)
    : QDialog(parent), book_(book), plan_(std::move(plan)), apply_(std::move(apply)) {
    setObjectName(QStringLiteral("ImportPreview"));
    setWindowTitle(title);

    sheets_ = new QComboBox(this);
    sheets_->setObjectName(QStringLiteral("Feuille"));
    sheets_->addItems(book.sheetNames());
    sheets_->setMinimumContentsLength(20);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Feuille :"), this));
    top->addWidget(sheets_);
    top->addStretch();

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("Resume"));
    summary_->setWordWrap(true);
    QFont bold = summary_->font();
    bold.setBold(true);
    summary_->setFont(bold);

    created_ = new DataGrid(this);
    created_->setObjectName(QStringLiteral("A_Creer"));
    refused_ = new DataGrid(this);
    refused_->setObjectName(QStringLiteral("Refusees"));
    // These columns are fixed, and their field names must match those of the RowSet built in
    // showSheet. The columns of `created_` come from the planner instead.
    refused_->setColumns({
        {.field = QStringLiteral("LIGNE"),
         .caption = QStringLiteral("LIGNE"),
         .kind = ColumnKind::Integer,
         .width = 60,
         .footer = Footer::Count},
        {.field = QStringLiteral("MOTIF"),
         .caption = QStringLiteral("MOTIF DU REFUS"),
         .width = 420},
        {.field = QStringLiteral("CONTENU"),
         .caption = QStringLiteral("CONTENU DE LA LIGNE"),
         .width = 520},
    });

    auto* createdTitle = new QLabel(QStringLiteral("Sera créé :"), this);
    createdTitle->setFont(bold);
    auto* refusedTitle = new QLabel(QStringLiteral("Lignes refusées (non importées) :"), this);
    refusedTitle->setFont(bold);

    auto* buttons = new QDialogButtonBox(this);
    import_ = buttons->addButton(QStringLiteral("Importer"), QDialogButtonBox::AcceptRole);
    import_->setObjectName(QStringLiteral("Importer"));
    auto* cancel = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Annuler"));
    // Wired to runImport and not to accept(), so a refused import leaves the dialog open.
    connect(import_, &QPushButton::clicked, this, &ImportPreview::runImport);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(summary_);
    v->addWidget(createdTitle);
    v->addWidget(created_, 3);
    v->addWidget(refusedTitle);
    v->addWidget(refused_, 2);
    v->addWidget(buttons);

    // Leaves a margin on small screens: with 1366 x 768 available the dialog is 1200 x 708.
    if (QScreen* where = parent ? parent->screen() : screen()) {
        const QRect area = where->availableGeometry();
        resize(qMin(1200, area.width() - 40), qMin(720, area.height() - 60));
    } else {
        resize(1200, 720);
    }
    EnterAsTab::install(this);

    // Connected after the box was filled, because adding the first item changes the current index
    // and would call showSheet before the grids and the button exist. The first sheet is therefore
    // shown by hand.
    connect(sheets_, &QComboBox::currentIndexChanged, this, &ImportPreview::showSheet);
    showSheet(0);
}

void ImportPreview::showSheet(int index) {
    Content c;
    // When the planner throws one of these errors, `c` keeps its empty defaults, so both grids are
    // cleared and the error text takes the summary's place.
    try {
        c = plan_(book_.sheet(index));
    } catch (const xlsx::Error& e) {
        c.problem = e.text();
    } catch (const DbError& e) {
        c.problem = e.text();
    }
    created_->setColumns(c.columns);
    created_->setRows(c.created);
    RowSet refused(
        QStringList{QStringLiteral("LIGNE"), QStringLiteral("MOTIF"), QStringLiteral("CONTENU")});
    for (const sheetimport::Refusal& r : c.refused)
        refused.appendRow({r.row, r.reason, r.content});
    refused_->setRows(refused);
    // Refused rows do not block the import: 10 rows to create and 3 refused leave the button
    // enabled, while a sheet with refusals only disables it.
    const bool something = c.problem.isEmpty() && c.created.rowCount() > 0;
    summary_->setText(c.problem.isEmpty() ? c.summary : c.problem);
    summary_->setStyleSheet(c.problem.isEmpty() ? QString() : QStringLiteral("color: #b00000;"));
    import_->setEnabled(something);
}

void ImportPreview::runImport() {
    QString error;
    if (apply_(&error)) {
        accept();
        return;
    }
    Messages::warn(error);
    // Planning again replaces the content that apply has just refused, and may disable the button.
    showSheet(sheets_->currentIndex()); // as things stand now
}

bool importFromSheet(QWidget* parent, const QString& title, const ImportPreview::Planner& plan,
                     const ImportPreview::Apply& apply) {
    const QString file =
        FileDialogs::openFileName(parent, title, {}, QStringLiteral("Classeur Excel (*.xlsx)"));
    // No file chosen: ends quietly, as a cancelled import.
    if (file.isEmpty()) return false;
    // Declared outside the try block and before the preview, which refers to it until the dialog
    // is destroyed.
    std::optional<xlsx::Workbook> book;
    try {
        book = xlsx::Workbook::open(file);
    } catch (const xlsx::Error& e) {
        Messages::warn(e.text());
        return false;
    }
    ImportPreview preview(title, *book, plan, apply, parent);
    return Modal::exec(preview) == QDialog::Accepted;
}

} // namespace dalu
