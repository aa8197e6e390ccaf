/*
 * Lays out the movements as a landscape A4 list and opens its preview. printMouvements() wraps the
 * grid's visible rows in a data source, mouvementsReport() builds the list and adds two totals
 * below it, and showReport() displays the result. The totals are expressions, worked out from the
 * rows when the report is rendered and not when it is defined.
 */
#include "treasury/MouvementPrintout.h"

#include "data/Data1.h"
#include "reports/ReportPreview.h"
#include "reports/Sources.h"
#include "treasury/TreasuryQueries.h"
#include "ui/DataGrid.h"

namespace dalu::report {

namespace {
using treasury::kOutOfBalance;
using treasury::kSigned;

// The sum of the signed amounts above 0 (`in`) or below it, over the band's rows.
Expression sumOf(bool in) {
    // Runs over first up to but not including last. Amounts of 100, -30, 50 and -20 give 150 for
    // the receipts and 50 for the payments, whose sign is turned so that they print as positive. A
    // zero amount enters neither.
    return [in](const Context& c) -> QVariant {
        double s = 0;
        for (int r = c.first; r < c.last; ++r) {
            const double v = c.fieldAt(r, kSigned).toDouble();
            if (in ? v > 0 : v < 0) s += v;
        }
        return in ? s : -s;
    };
}
} // namespace

Report mouvementsReport(const Identity& identity, const DataSource& rows) {
    Report r;
    r.name = QStringLiteral("ETAT_ENCAISSEMENT_DECAISSEMENT");
    ListLayout l;
    l.page = PageSetup::a4Landscape(5);
    l.identity = identity;
    l.title = QStringLiteral("ETAT ENCAISEMENT DECAISEMENT");
    l.underlineTitle = true;
    ListColumn montant{"MONTANT", kSigned, 22, {Format::Pattern, kAmount}, true};
    ListColumn horsSolde{"HORS SOLDE", kOutOfBalance, 20, {Format::Pattern, kAmount}, true};
    l.columns = {{"DATE", "DATE_OP", 17, {Format::DateTime, {}}},
                 {"CATEGORIE", "CATEGORIE", 19},
                 {"MOTIF", "MOTIF", 30},
                 {"COMPTE", "COMPTE1", 16},
                 {"N° CHEQUE RECU", "N_CHEQUE_RECU", 14},
                 {"DATE CHEQUE RECU", "DATE_CHEQUE_RECU", 13, {Format::Date, {}}},
                 {"TYPE", "ENCAISSEMENT_DECAISSEMENT", 15},
                 {"UTILISATEUR", "UTILISATEUR", 19},
                 {"PROJET", "PROJET", 30},
                 {"OBSERVATION", "OBSERVATION", 30},
                 montant,
                 horsSolde};
    // Counted from 0, column 9 is OBSERVATION, just left of MONTANT; adding or removing a column
    // before it means changing this number.
    l.totalLabelColumn = 9;
    Section& s = r.section();
    // Only the address is kept, so the rows must outlive the report.
    s.data = &rows;
    buildList(s, l);

    // What came in and what went out, under the total.
    const double width = l.page.contentMm().width();
    // The boxes are placed back from the right edge without overlapping: the first caption ends at
    // width - 120, where its amount starts, and the second ends at width - 40, where the last
    // amount starts and runs to the edge.
    Item in = text({width - 120, 9, 40, 5.5}, sumOf(true)).size(8.5).right();
    in.format = {Format::Pattern, kAmountLong};
    Item out = text({width - 40, 9, 40, 5.5}, sumOf(false)).size(8.5).right();
    out.format = {Format::Pattern, kAmountLong};
    s.summary
        << text({width - 155, 9, 35, 5.5}, QStringLiteral("Encaissements :")).size(8.5).right()
        << in << text({width - 75, 9, 35, 5.5}, QStringLiteral("Décaissements :")).size(8.5).right()
        << out;
    // The added items start at 9 and are 5.5 high, so they end at 14.5, just inside this height.
    s.summary.height = 15;
    return r;
}

} // namespace dalu::report

namespace dalu {

bool printMouvements(Data1& data, const DataGrid& grid, QWidget* parent) {
    // What the grid shows, in its order: its search and column filters apply.
    const report::RowSetSource source(grid.rows(), grid.visibleRows());
    // The source is a local of this function and the report points at it, so the preview must be
    // finished with the report before showReport() returns.
    return report::showReport(
        report::mouvementsReport(report::listIdentity(data.IDENTITE()), source), parent);
}

} // namespace dalu
