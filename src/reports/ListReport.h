#pragma once
// The layout the list printouts share: the company block with the logo at
// the right, the title centred, "Imprimé le : " and the time of printing, one
// header row, one boxed line per row, a closing line with the totals, and
// "Page N/M" under a rule at the foot of every page.

#include "data/RowSet.h"
#include "reports/NumberPattern.h"
#include "reports/Report.h"

namespace dalu::report {

// The contractor's identity as printed at the head of every document.
struct Identity {
    QString name, address, activity, mobile, phone;
    QByteArray logo; // encoded picture; none when empty
};

// The identity from the first row of IDENTITE (columns ENTREPRISE, ADRESSE,
// ACTIVITE, MOBILE1, TEL1, LOGO); every text empty when there is none.
Identity listIdentity(const RowSet& identite);

struct ListColumn {
    ListColumn(QString caption_, QString field_, double width_ = 20, Format format_ = {}, bool total_ = false)
        : caption(std::move(caption_)), field(std::move(field_)), width(width_), format(std::move(format_)),
          total(total_) {}
    QString caption;
    QString field;
    double width = 20; // relative: the columns share the page's width
    Format format;     // Plain, a number pattern, a date
    bool total = false; // summed on the closing line
    Format totalFormat{Format::Pattern, kAmountLong};
    Qt::Alignment alignment = {}; // default: numbers right, text left
};

// A money column: its rows and its total printed with `pattern`, summed on
// the closing line unless `total` is false.
ListColumn moneyColumn(const QString& caption, const QString& field, double width,
                       const char* pattern = kAmountLong, bool total = true);

struct ListLayout {
    PageSetup page = PageSetup::a4Landscape(5);
    Identity identity;
    QString title;
    QString subtitle; // a line under the title (whose, which period), when not empty
    QList<ListColumn> columns;
    QString totalLabel = QStringLiteral("T OT A L");
    int totalLabelColumn = 0;  // the column the label stands under
    bool repeatHeader = false; // the header row again on every page
    bool showPrintedAt = true;
    bool underlineTitle = false;
    double bodySize = 8.5; // points: the rows and the totals (fitListToRows may lower it)
    double headerSize = 8.5;
};

// Column bounds in mm, in order, for `layout` on its page.
QList<QRectF> listColumnRects(const ListLayout& layout, double top, double height);

// Column widths and one type size taken from the rows themselves, for a
// table with many columns: each number column as wide as its widest value or
// total, each text column at least as wide as its widest word, what is left
// shared by the texts. When the page is too narrow at `bodySize`, the whole
// table gets one smaller size, so that no cell prints smaller than its
// neighbours and none is cut. Reads every row: for lists of a few hundred.
void fitListToRows(ListLayout& layout, const DataSource& rows);

// Fills `section` (its data set by the caller) with the shared list layout.
void buildList(Section& section, const ListLayout& layout);

// A report named `name` of one section listing `rows` (which must outlive it)
// with the shared list layout.
Report listReport(const QString& name, const ListLayout& layout, const DataSource& rows);

} // namespace dalu::report
