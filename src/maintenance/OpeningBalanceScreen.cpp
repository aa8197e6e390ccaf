/*
 * Connects the opening balance import to the shared spreadsheet dialog. importOpeningBalances()
 * gives importFromSheet() two functions that share one Plan: the first fills it from a sheet and
 * turns it into a preview, the second writes that same plan. openingBalanceImportButton() offers
 * this from a button and calls `done` after a successful import.
 */
#include "maintenance/OpeningBalanceScreen.h"

#include "data/Data1.h"
#include "maintenance/SheetImportDialog.h"
#include "ui/Formats.h"
#include "ui/ToolButton.h"

#include <QStyle>
#include <QToolButton>
#include <memory>

namespace dalu {

bool importOpeningBalances(QWidget* parent, Data1& data, const openingbalance::Target& target) {
    // Shared so that both functions below hold the same plan: planning another sheet overwrites
    // its content, and `apply` writes the latest one.
    auto plan = std::make_shared<openingbalance::Plan>();
    const QString person = target.nameColumn;
    // `data` and `target` are captured by reference and must outlive the dialog; the targets from
    // workers() and suppliers() do.
    auto planner = [&data, plan, &target, person](const xlsx::Sheet& sheet) {
        *plan = openingbalance::planBalances(data.C1(), sheet, target);
        ImportPreview::Content c;
        c.problem = plan->problem;
        c.refused = plan->refused;
        c.columns = {
            {.field = QStringLiteral("LIGNE"),
             .caption = QStringLiteral("LIGNE"),
             .kind = ColumnKind::Integer,
             .width = 60,
             .footer = Footer::Count},
            {.field = QStringLiteral("NOM"), .caption = person, .width = 260},
            {.field = QStringLiteral("PROJET"), .caption = QStringLiteral("PROJET"), .width = 320},
            {.field = QStringLiteral("SOLDE_INITIAL"),
             .caption = QStringLiteral("SOLDE INITIAL"),
             .kind = ColumnKind::Money,
             .width = 170,
             .footer = Footer::Sum},
            {.field = QStringLiteral("NOUVEAU"),
             .caption = QStringLiteral("NOUVEAU"),
             .width = 160},
        };
        // The names must match the `field` values above, and appendRow below gives its values in
        // this order.
        c.created = RowSet(QStringList{QStringLiteral("LIGNE"), QStringLiteral("NOM"),
                                       QStringLiteral("PROJET"), QStringLiteral("SOLDE_INITIAL"),
                                       QStringLiteral("NOUVEAU")});
        double total = 0;
        for (const openingbalance::Line& l : plan->lines) {
            c.created.appendRow({l.row, l.name,
                                 QStringLiteral("%1 - %2").arg(l.numProjet).arg(l.projet), l.solde,
                                 l.newName ? target.person : QString()});
            total += l.solde;
        }
        // Balances and persons are counted separately: one new worker with balances on three
        // projects counts as 3 balances but 1 new person. Refused rows are counted but do not
        // enter the total.
        c.summary = QStringLiteral("%1 à créer (dont %2), %3. Total : %4")
                        .arg(countOf(int(plan->lines.size()), QStringLiteral("solde initial"),
                                     QStringLiteral("soldes initiaux")),
                             countOf(int(plan->newNames.size()),
                                     QStringLiteral("nouvel %1").arg(target.person),
                                     QStringLiteral("nouveaux %1s").arg(target.person)),
                             countOf(int(plan->refused.size()), QStringLiteral("ligne refusée"),
                                     QStringLiteral("lignes refusées")),
                             Formats::money(total));
        return c;
    };
    auto apply = [&data, plan, &target](QString* error) {
        return openingbalance::importBalances(data.C1(), data.currentUserName(), *plan, target,
                                              error);
    };
    return importFromSheet(parent,
                           QStringLiteral("Importer les soldes initiaux (%1s)").arg(target.person),
                           planner, apply);
}

QToolButton* openingBalanceImportButton(QWidget* parent, Data1& data,
                                        const openingbalance::Target& target,
                                        std::function<void()> done) {
    auto* b = toolButton(parent, QStringLiteral("B_Importer_") + target.table,
                         QStringLiteral("Importer…"),
                         parent->style()->standardIcon(QStyle::SP_DialogOpenButton),
                         QStringLiteral("Importer des soldes initiaux d'un fichier Excel"));
    // `parent` is the context object, so the connection ends with it. `data` and `target` are held
    // by reference until then, while `done` is copied and may be empty.
    QObject::connect(b, &QToolButton::clicked, parent, [parent, &data, &target, done] {
        if (importOpeningBalances(parent, data, target) && done) done();
    });
    return b;
}

} // namespace dalu
