/*
 * Builds the printed journal listing and opens its preview. journalReport describes the page, the
 * columns and the closing count over any data source; printJournal supplies the grid's rows in
 * their visible order, plus the identity for the heading. The period is only printed in the
 * subtitle: it filters nothing here, so it has to be the one the rows were loaded with.
 */
#include "shell/JournalPrintout.h"

#include "data/Data1.h"
#include "reports/ReportPreview.h"
#include "reports/Sources.h"
#include "ui/DataGrid.h"

namespace dalu::report {

Report journalReport(const Identity& identity, const DataSource& rows, const Period& period) {
    Report r;
    r.name = QStringLiteral("JOURNAL_DES_MODIFICATIONS");
    ListLayout l;
    l.page = PageSetup::a4Landscape(5);
    l.identity = identity;
    l.title = QStringLiteral("Journal des modifications");
    l.underlineTitle = true;
    l.subtitle = QStringLiteral("Du : %1     Au : %2")
                     .arg(period.du.toString(QStringLiteral("dd/MM/yyyy")),
                          period.au.toString(QStringLiteral("dd/MM/yyyy")));
    // A long listing keeps its captions over every page.
    l.repeatHeader = true;
    // The day and the time are separate columns: DATE formats DATE_HEURE as a date, while HEURE is
    // a field of its own that `rows` must provide.
    l.columns = {{QStringLiteral("DATE"), QStringLiteral("DATE_HEURE"), 11, {Format::Date, {}}},
                 {QStringLiteral("HEURE"), QStringLiteral("HEURE"), 8},
                 {QStringLiteral("UTILISATEUR"), QStringLiteral("UTILISATEUR"), 17},
                 {QStringLiteral("POSTE"), QStringLiteral("POSTE"), 24},
                 {QStringLiteral("TABLE"), QStringLiteral("TABLE_NOM"), 23},
                 {QStringLiteral("OPÉRATION"), QStringLiteral("OPERATION"), 12},
                 {QStringLiteral("CLÉ"), QStringLiteral("CLE"), 40}};
    Section& s = r.section();
    // Only the address is kept, so `rows` must outlive every use of the returned report.
    s.data = &rows;
    buildList(s, l);
    // The closing line says how many rows were printed.
    const double width = l.page.contentMm().width();
    // The text below starts at 1.5 and is 6 high, ending at 7.5, inside this height.
    s.summary.height = 8;
    // The count is taken now, while the definition is built, not when the pages are drawn.
    s.summary << text({0, 1.5, width, 6}, QStringLiteral("Nombre de lignes : %1").arg(rows.rowCount()))
                     .bold()
                     .size(9);
    return r;
}

} // namespace dalu::report

namespace dalu {

bool printJournal(Data1& data, const DataGrid& grid, const Period& period, QWidget* parent) {
    // What the grid shows, in its order: its search and column filters apply.
    const report::RowSetSource source(grid.rows(), grid.visibleRows());
    return report::showReport(
        report::journalReport(report::listIdentity(data.IDENTITE()), source, period), parent);
}

} // namespace dalu
