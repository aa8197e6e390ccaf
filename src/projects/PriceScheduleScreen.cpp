/*
 * Lets the user load a contract's price schedule from a spreadsheet, through a preview. Two
 * callbacks do the work: the planner turns the sheet into a plan and lays that out as preview
 * rows, and the second writes the plan to the database. Both hold the same plan object, so the
 * planner must have filled it before the write runs. The dialog call takes the two callbacks, and
 * its result is the function's own.
 */
#include "projects/PriceScheduleScreen.h"

#include "data/Data1.h"
#include "maintenance/SheetImportDialog.h"
#include "projects/PriceScheduleImport.h"
#include "ui/Formats.h"

#include <memory>

namespace dalu {

bool importPriceSchedule(QWidget* parent, Data1& data, const QVariant& numProjet,
                         const QVariant& numContrat) {
    // Held by shared pointer because both lambdas copy the pointer, not the plan: what the planner
    // stores is what the write step reads.
    auto plan = std::make_shared<projet::SchedulePlan>();
    // Read once here, so a sheet planned again in the same dialog is judged by the same right.
    const bool mayAddWorks = data.taskAllowed(QStringLiteral("B_TRAVAUX"));
    // `data` is captured by reference and must outlive both callbacks; the project and contract
    // numbers are copied. Planning replaces the whole plan, so nothing of a sheet read earlier
    // stays in it.
    auto planner = [&data, plan, numProjet, numContrat, mayAddWorks](const xlsx::Sheet& sheet) {
        *plan = projet::planSchedule(data.C1(), sheet, numProjet, numContrat, mayAddWorks);
        ImportPreview::Content c;
        c.problem = plan->problem;
        c.refused = plan->refused;
        c.columns = {
            {.field = QStringLiteral("LIGNE"),
             .caption = QStringLiteral("LIGNE"),
             .kind = ColumnKind::Integer,
             .width = 60,
             .footer = Footer::Count},
            {.field = QStringLiteral("BLOC"), .caption = QStringLiteral("BLOC"), .width = 210},
            {.field = QStringLiteral("TRAVAUX"),
             .caption = QStringLiteral("TRAVEAU"),
             .width = 240},
            {.field = QStringLiteral("UNITE"), .caption = QStringLiteral("UNITÉ"), .width = 60},
            {.field = QStringLiteral("QTE"),
             .caption = QStringLiteral("QUANTITÉ"),
             .kind = ColumnKind::Money,
             .width = 110,
             .footer = Footer::Sum},
            {.field = QStringLiteral("PRIX"),
             .caption = QStringLiteral("P. SOUS TRAITANCE (HT)"),
             .kind = ColumnKind::Money,
             .width = 170},
            {.field = QStringLiteral("MONTANT"),
             .caption = QStringLiteral("MONTANT HT"),
             .kind = ColumnKind::Money,
             .width = 150,
             .footer = Footer::Sum},
            {.field = QStringLiteral("PRIX_MO"),
             .caption = QStringLiteral("P. MAIN D'OEUVRE"),
             .kind = ColumnKind::Money,
             .width = 140},
            {.field = QStringLiteral("NOUVEAU"),
             .caption = QStringLiteral("NOUVEAU"),
             .width = 150},
        };
        // These names must match the `field` names of the columns above, and their order is the
        // order of the values given to appendRow() below.
        c.created = RowSet(QStringList{
            QStringLiteral("LIGNE"), QStringLiteral("BLOC"), QStringLiteral("TRAVAUX"),
            QStringLiteral("UNITE"), QStringLiteral("QTE"), QStringLiteral("PRIX"),
            QStringLiteral("MONTANT"), QStringLiteral("PRIX_MO"), QStringLiteral("NOUVEAU")});
        double total = 0;
        for (const projet::ScheduleLine& l : plan->lines) {
            // Text of the NOUVEAU cell: "bloc, catalogue" when the line creates both, empty when
            // its block and its works already exist.
            QStringList fresh;
            if (l.newBloc) fresh << QStringLiteral("bloc");
            if (l.newTravaux) fresh << QStringLiteral("catalogue");
            c.created.appendRow({l.row, l.bloc, l.travaux, l.unite, l.qte, l.prix, l.qte * l.prix,
                                 l.prixMo, fresh.join(QStringLiteral(", "))});
            // Sums the unrounded amounts: 10 units at 250 and 4 at 100 give 2500 + 400 = 2900. The
            // labour price does not enter it.
            total += l.qte * l.prix;
        }
        c.summary = QStringLiteral("%1 à créer (%2, %3), %4. Montant HT importé : %5")
                        .arg(countOf(int(plan->lines.size()), QStringLiteral("travaux de bloc"),
                                     QStringLiteral("travaux de bloc")),
                             countOf(int(plan->newBlocs.size()), QStringLiteral("nouveau bloc"),
                                     QStringLiteral("nouveaux blocs")),
                             countOf(int(plan->newTravaux.size()),
                                     QStringLiteral("nouveau travaux au catalogue"),
                                     QStringLiteral("nouveaux travaux au catalogue")),
                             countOf(int(plan->refused.size()), QStringLiteral("ligne refusée"),
                                     QStringLiteral("lignes refusées")),
                             Formats::money(total));
        return c;
    };
    // Writes the plan kept from the planner without reading the sheet again, so the rows written
    // are those previewed.
    auto apply = [&data, plan, numProjet, numContrat](QString* error) {
        return projet::importSchedule(data.C1(), data.currentUserName(), *plan, numProjet,
                                      numContrat, error);
    };
    return importFromSheet(parent,
                           QStringLiteral("Importer le bordereau des prix du contrat N° %1")
                               .arg(numContrat.toString()),
                           planner, apply);
}

} // namespace dalu
