/*
 * Shows how a payment is split over the things it pays, in a grid where only the allocated amount
 * can be typed, with a line below for what is left over. setDues loads the rows and setAmount
 * supplies the payment's amount; until a part is set by hand, a new or changed payment is spread
 * again each time the amount moves. rows_ holds the working copy: edits go into it first and the
 * grid is then refilled from it. parts() finally gives the caller either explicit parts or no
 * value, which leaves the split to the default rule.
 */
#include "treasury/AllocationPanel.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "ui/DataGrid.h"
#include "ui/Formats.h"
#include "ui/GridParts.h"
#include "ui/Messages.h"
#include "ui/NumberEdit.h"
#include "ui/RecordDialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace dalu {

namespace {
// A null cell counts as zero, so a row with nothing allocated can be summed and compared like the
// others.
double num(const QVariant& v) {
    return v.isNull() ? 0.0 : v.toDouble();
}
} // namespace

AllocationPanel::AllocationPanel(const QString& target, const QString& targetCaption,
                                 QWidget* parent)
    : QWidget(parent), target_(target) {
    setObjectName(QStringLiteral("AFFECTATION"));
    grid_ = new DataGrid(this);
    grid_->setObjectName(QStringLiteral("G_AFFECTATION"));
    grid_->setColumns({
        {.field = target, .caption = targetCaption, .kind = ColumnKind::Integer, .width = 50,
         .footer = Footer::Count},
        {.field = QStringLiteral("DATE"), .caption = QStringLiteral("DATE"),
         .kind = ColumnKind::Date},
        columns::money(QStringLiteral("DU"), QStringLiteral("NET A PAYER")),
        columns::money(QStringLiteral("PAYE_AUTRES"), QString::fromUtf8("DÉJÀ PAYÉ")),
        columns::money(QStringLiteral("RESTE"), QStringLiteral("RESTE")),
        columns::money(QStringLiteral("AFFECTE"), QString::fromUtf8("AFFECTÉ")),
    });
    grid_->setKey({target});
    grid_->setEditableColumn(QStringLiteral("AFFECTE"));
    grid_->setMinimumHeight(150);
    connect(grid_, &DataGrid::cellEdited, this,
            [this](int row, const QString&, const QVariant& value) {
                const int t = rows_.column(target_);
                if (row < 0 || row >= rows_.rowCount()) return;
                // An emptied cell is valid input and means 0, which setPart stores as no
                // allocation.
                bool ok = value.isNull() || value.toString().trimmed().isEmpty();
                const double v = ok ? 0.0 : value.toDouble(&ok);
                if (!ok || v < 0) {
                    Messages::warn(QStringLiteral("Montant affecté invalide."));
                    // Refills the grid from rows_, which the rejected text never reached, so the
                    // cell shows its previous value again.
                    grid_->setRows(rows_);
                    return;
                }
                setPart(rows_.value(row, t).toInt(), v);
            });
    advance_ = new QLabel(this);
    advance_->setObjectName(QStringLiteral("L_AVANCE"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 4, 0, 0);
    v->addWidget(new QLabel(QStringLiteral("Affectation du paiement :"), this));
    v->addWidget(grid_, 1);
    v->addWidget(advance_);
}

// With `existing` set, the AFFECTE values that came with the rows are kept; otherwise they are
// replaced by a spread of the current amount. Loading also forgets earlier hand edits.
void AllocationPanel::setDues(RowSet dues, bool existing) {
    // The date under one name, whatever paid thing it is.
    const int date = dues.column(QStringLiteral("DATE_SUTUATION")) >= 0
                         ? dues.column(QStringLiteral("DATE_SUTUATION"))
                         : dues.column(QStringLiteral("DATE_ACHAT"));
    dues.addColumn(QStringLiteral("DATE"),
                   [date](const RowSet& rs, int row) { return rs.value(row, date); });
    rows_ = std::move(dues);
    existing_ = existing;
    touched_ = false;
    if (!existing_) spread();
    grid_->setRows(rows_);
    showAdvance();
}

void AllocationPanel::setAmount(double amount) {
    // A negative firstAmount_ means no amount has been seen yet. The first call therefore fixes
    // the reference that later amounts are compared with.
    if (firstAmount_ < 0) firstAmount_ = amount;
    amount_ = amount;
    // A saved payment keeps its parts until its amount changes.
    if (!touched_ && (!existing_ || qAbs(amount - firstAmount_) >= allocation::kCent)) {
        // From here the payment is treated like a new one: going back to the first amount spreads
        // again and does not bring the saved parts back.
        existing_ = false;
        spread();
        grid_->setRows(rows_);
    }
    showAdvance();
}

// Sets one target's part and stops the automatic spread until the next setDues. The amount is not
// capped at what the row still owes. Returns false, changing nothing, when no row has that target.
bool AllocationPanel::setPart(int target, double amount) {
    const int t = rows_.column(target_);
    const int a = rows_.column(QStringLiteral("AFFECTE"));
    for (int r = 0; r < rows_.rowCount(); ++r) {
        if (rows_.value(r, t).toInt() != target) continue;
        // Less than a cent is stored as null, so the cell is blank and parts() skips the row.
        rows_.setValue(r, a, amount < allocation::kCent ? QVariant() : QVariant(amount));
        touched_ = true;
        grid_->setRows(rows_);
        showAdvance();
        return true;
    }
    return false;
}

std::optional<allocation::Parts> AllocationPanel::parts() const {
    // Untouched parts of a new (or changed) payment: the default rule, on
    // what is owed when it is saved.
    if (!touched_ && !existing_) return std::nullopt;
    // An empty list differs from no value: it says that nothing is allocated, for instance after
    // every part was cleared by hand.
    allocation::Parts out;
    const int t = rows_.column(target_);
    const int a = rows_.column(QStringLiteral("AFFECTE"));
    for (int r = 0; r < rows_.rowCount(); ++r)
        if (num(rows_.value(r, a)) >= allocation::kCent)
            out.push_back({rows_.value(r, t).toInt(), num(rows_.value(r, a))});
    return out;
}

// What the parts leave of the amount; negative when they exceed it. With 1000 paid and parts of
// 300 and 500 it is 200; with parts of 600 and 500 it is -100.
double AllocationPanel::advance() const {
    double sum = 0;
    const int a = rows_.column(QStringLiteral("AFFECTE"));
    for (int r = 0; r < rows_.rowCount(); ++r)
        sum += num(rows_.value(r, a));
    return amount_ - sum;
}

void AllocationPanel::spread() {
    const int t = rows_.column(target_);
    const int rest = rows_.column(QStringLiteral("RESTE"));
    const int a = rows_.column(QStringLiteral("AFFECTE"));
    // Without loaded rows there is no AFFECTE column, and an amount can still arrive, as when
    // reading the dues failed.
    if (a < 0) return;
    std::vector<allocation::Due> dues;
    for (int r = 0; r < rows_.rowCount(); ++r) {
        dues.push_back({rows_.value(r, t).toInt(), num(rows_.value(r, rest))});
        // Old parts are cleared first, since the loop below writes only the rows that receive one.
        rows_.setValue(r, a, QVariant());
    }
    for (const allocation::Part& p : allocation::oldestFirst(dues, amount_))
        for (int r = 0; r < rows_.rowCount(); ++r)
            if (rows_.value(r, t).toInt() == p.target) rows_.setValue(r, a, p.amount);
}

void AllocationPanel::showAdvance() {
    const double left = advance();
    // A difference under a cent either way shows as 0.00, so rounding residue from summing doubles
    // is not reported as an advance or an excess.
    advance_->setText(left >= allocation::kCent
                          ? QStringLiteral("Avance (non affectée) : %1").arg(Formats::money(left))
                      : left <= -allocation::kCent
                          ? QString::fromUtf8("Affecté au-delà du montant : %1")
                                .arg(Formats::money(-left))
                          : QStringLiteral("Avance (non affectée) : 0.00"));
}

AllocationPanel* attachClientAllocation(RecordDialog& dialog, const Record& payment,
                                        MoneyEdit* amount) {
    auto* panel = new AllocationPanel(QStringLiteral("N_SITUATION"), QString::fromUtf8("N° SIT."),
                                      &dialog);
    // When there is no data module or the read fails, the panel is still added to the form, just
    // without rows.
    if (Data1* data = Data1::instance()) {
        try {
            panel->setDues(allocation::clientDues(
                               data->C1(), payment.value(QStringLiteral("NUM_PROJET")),
                               payment.value(QStringLiteral("NUM_CONTRAT")),
                               payment.isInsert() ? QVariant()
                                                  : payment.value(QStringLiteral("NUM_PAIEMENT"))),
                           !payment.isInsert());
        } catch (const DbError& e) {
            Messages::error(e.text());
        }
    }
    dialog.form()->addRow(panel);
    dialog.setFixedWidth(620);
    const auto follow = [panel, amount] { panel->setAmount(amount->value().value_or(0)); };
    QObject::connect(amount, &NumberEdit::valueChanged, panel, follow);
    // Called by hand after setDues because the signal reports only later changes. It makes the
    // recorded amount the reference, so a saved payment opens with its own parts.
    panel->setAmount(num(payment.value(QStringLiteral("MONTANT"))));
    return panel;
}

} // namespace dalu
