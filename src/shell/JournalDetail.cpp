/*
 * Turns the before and after texts of one journal row into a grid with a line per column, under a
 * caption naming the change. The comparison itself is done by journal::compare; this widget
 * decides which lines get the mark and stores it in the ETAT cell. The red colour and the list of
 * changed columns are both read back from that cell, so the grid's rows are the only state behind
 * them.
 */
#include "shell/JournalDetail.h"

#include "shell/JournalQueries.h"
#include "ui/DataGrid.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace dalu {

namespace {
// Written by show(), then compared as text by the colour rule and changedColumns(), so all three
// must use this same string.
const QString kMarked = QStringLiteral("Modifié");
// The order must match the cells show() passes to appendRow.
const QStringList kColumns{QStringLiteral("ETAT"), QStringLiteral("COLONNE"),
                           QStringLiteral("AVANT"), QStringLiteral("APRES")};
} // namespace

JournalDetail::JournalDetail(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Detail_JOURNAL"));
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("Detail_Titre"));
    caption_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = caption_->font();
    bold.setBold(true);
    caption_->setFont(bold);

    grid_ = new DataGrid(this);
    grid_->setObjectName(QStringLiteral("G_AVANT_APRES"));
    grid_->setColumns({
        {.field = QStringLiteral("ETAT"), .caption = QStringLiteral(" "), .width = 70},
        {.field = QStringLiteral("COLONNE"), .caption = QStringLiteral("COLONNE"), .width = 190},
        {.field = QStringLiteral("AVANT"),
         .caption = QStringLiteral("AVANT"),
         .kind = ColumnKind::Memo,
         .width = 330},
        {.field = QStringLiteral("APRES"),
         .caption = QStringLiteral("APRÈS"),
         .kind = ColumnKind::Memo,
         .width = 330},
    });
    grid_->setKey({QStringLiteral("COLONNE")});
    // Starts with no lines but with the column names in place, as clear() does later.
    grid_->setRows(RowSet(kColumns));
    grid_->view()->horizontalHeader()->setStretchLastSection(true);
    // A changed line in red, whole.
    grid_->setCellColor([this](int row, const QString&) {
        return grid_->value(row, QStringLiteral("ETAT")).toString() == kMarked ? QColor(190, 0, 0)
                                                                             : QColor();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(caption_);
    layout->addWidget(grid_, 1);
}

// This overload hides QWidget::show(), so making the pane visible through a JournalDetail takes
// setVisible(true) or a qualified call.
void JournalDetail::show(const QString& table, const QString& operation, const QString& key,
                         const QString& avant, const QString& apres) {
    // One arg() call with three values replaces them together, so a "%1" inside a key is printed
    // as it stands.
    caption_->setText(QStringLiteral("%1 — %2 — %3").arg(operation, table, key));
    RowSet rows(kColumns);
    // An addition or a deletion has one side only: its lines are the row
    // itself, not changes to mark.
    const bool both = !avant.isEmpty() && !apres.isEmpty();
    // A side that lacks the column gets a null cell, which differs from a column present with an
    // empty value.
    for (const journal::Field& f : journal::compare(table, avant, apres))
        rows.appendRow({both && f.changed() ? kMarked : QString(), f.column,
                        f.hadBefore ? QVariant(f.before) : QVariant(),
                        f.hasAfter ? QVariant(f.after) : QVariant()});
    grid_->setRows(std::move(rows));
}

void JournalDetail::clear() {
    caption_->clear();
    grid_->setRows(RowSet(kColumns));
}

// Follows the lines' order in the grid's row set. Empty after an addition or a deletion, since
// show() marks nothing when one side is empty.
QStringList JournalDetail::changedColumns() const {
    QStringList out;
    const RowSet& rows = grid_->rows();
    for (int r = 0; r < rows.rowCount(); ++r)
        if (rows.value(r, QStringLiteral("ETAT")).toString() == kMarked)
            out << rows.value(r, QStringLiteral("COLONNE")).toString();
    return out;
}

} // namespace dalu
