/*
 * Turns the recap grid into a landscape list report and opens it in the preview. printRecap wraps
 * the grid's rows and visible row indexes in a source, recapColumns gives the shown columns in
 * screen order, and recapReport lays them out and sets a line of band captions above the column
 * captions. The report points at the source instead of owning it, so the source must outlive the
 * report's use.
 */
#include "treasury/RecapPrintout.h"

#include "data/Data1.h"
#include "reports/ReportPreview.h"
#include "reports/Sources.h"
#include "ui/DataGrid.h"

#include <QHeaderView>
#include <QTableView>
#include <algorithm>

namespace dalu::report {

Report recapReport(const Identity& identity, const DataSource& rows, const QList<RecapColumn>& columns) {
    Report r;
    r.name = QStringLiteral("RECAPITULATION");
    ListLayout l;
    l.page = PageSetup::a4Landscape(5);
    l.identity = identity;
    l.title = QStringLiteral("RECAPITULATION");
    l.repeatHeader = true; // a wide table: the captions on every page
    l.totalLabel = QStringLiteral("T O T A L");
    l.totalLabelColumn = -1;
    for (int i = 0; i < columns.size(); ++i) {
        const RecapColumn& c = columns[i];
        ListColumn lc(c.caption, c.field, c.amount ? 11 : (c.field == QLatin1String("PROJET") ? 22 : 16),
                      c.amount ? Format{Format::Pattern, kAmount} : Format{}, c.amount);
        lc.totalFormat = {Format::Pattern, kAmount};
        // The total's label goes in the first column that isn't an amount; with amounts only it
        // stays -1.
        if (!c.amount && l.totalLabelColumn < 0) l.totalLabelColumn = i;
        l.columns << lc;
    }
    // A wide table: smaller type, one size for every figure, each column as
    // wide as its longest figure or name needs.
    l.bodySize = 6.5;
    l.headerSize = 6.5;
    // Fitted before buildList and listColumnRects, which both take this layout: the bands line up
    // with the columns only if the two see the same widths.
    fitListToRows(l, rows);
    Section& s = r.section();
    s.data = &rows;
    buildList(s, l);

    // The band captions over the columns.
    for (Item& it : s.columnHeader.items)
        it.rect.translate(0, 5);
    s.columnHeader.height += 5;
    const QList<QRectF> rects = listColumnRects(l, 0, 5);
    // One caption per run of neighbouring columns with the same band: bands A, A, B give a caption
    // over columns 0 to 1, then one over column 2. A band split by another is captioned twice.
    for (int i = 0; i < columns.size();) {
        int j = i;
        while (j < columns.size() && columns[j].band == columns[i].band)
            ++j;
        const QRectF span(rects[i].left(), 0, rects[j - 1].right() - rects[i].left(), 5);
        s.columnHeader << text(span, columns[i].band).bold().size(7).center().frame().fill(QColor(160, 185, 240));
        i = j;
    }
    return r;
}

} // namespace dalu::report

namespace dalu {

QList<report::RecapColumn> recapColumns(const DataGrid& grid) {
    const QHeaderView* header = grid.view()->horizontalHeader();
    QList<int> shown;
    for (int c = 0; c < grid.columnCount(); ++c)
        if (grid.isColumnVisible(c)) shown << c;
    // Column numbers don't change when a header is dragged, so the order on screen comes from the
    // visual index.
    std::stable_sort(shown.begin(), shown.end(),
                     [header](int a, int b) { return header->visualIndex(a) < header->visualIndex(b); });
    QList<report::RecapColumn> out;
    for (int c : shown) {
        const GridColumn& col = grid.column(c);
        out << report::RecapColumn{grid.columnBand(c), col.caption.isEmpty() ? col.field : col.caption,
                                   col.field, col.kind == ColumnKind::Money};
    }
    return out;
}

bool printRecap(Data1& data, const DataGrid& grid, QWidget* parent) {
    // A named local because the report keeps its address; it lasts until showReport returns.
    const report::RowSetSource source(grid.rows(), grid.visibleRows());
    return report::showReport(
        report::recapReport(report::listIdentity(data.IDENTITE()), source, recapColumns(grid)), parent);
}

} // namespace dalu
