/*
 * Lays out a table of rows as a printable report section. listReport ties the rows to a new
 * section and has buildList fill its bands, from title to page footer. Column positions come from
 * listColumnRects, which the header, rows and totals share, so their frames line up. fitListToRows
 * is an optional step that rewrites the layout's widths and type sizes, so it has to run before
 * buildList puts them into items. Both use isNumberFormat to tell numbers from texts, which keeps
 * measured widths and wrapping in agreement.
 */
#include "reports/ListReport.h"

#include "reports/Prepared.h"
#include "reports/TextMetrics.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <algorithm>

namespace dalu::report {

ListColumn moneyColumn(const QString& caption, const QString& field, double width,
                       const char* pattern, bool total) {
    const Format money{Format::Pattern, QString::fromLatin1(pattern)};
    ListColumn c(caption, field, width, money, total);
    // Without this the total would keep ListColumn's default pattern, whatever the rows use.
    c.totalFormat = money;
    return c;
}

namespace {

const QColor kHeaderFill(185, 206, 255); // the grids' header colour
const QColor kTotalFill(230, 230, 230);

// Dates and plain values count as text here: they align left by default and may wrap.
bool isNumberFormat(const Format& f) {
    return f.kind == Format::Pattern || f.kind == Format::Money;
}

} // namespace

Identity listIdentity(const RowSet& rows) {
    const auto text = [&rows](const char* column) {
        if (rows.isEmpty()) return QString();
        const QVariant v = rows.value(0, QString::fromLatin1(column));
        // Bytes are decoded as UTF-8, so accented names survive.
        return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray())
                                                   : v.toString();
    };
    Identity id;
    id.name = text("ENTREPRISE");
    id.address = text("ADRESSE");
    id.activity = text("ACTIVITE");
    id.mobile = text("MOBILE1");
    id.phone = text("TEL1");
    id.logo = rows.isEmpty() ? QByteArray() : rows.value(0, QStringLiteral("LOGO")).toByteArray();
    return id;
}

// Widths are only proportions: 20, 30 and 50 on a 200 mm wide content area give 40, 60 and 100 mm.
// A negative width counts as zero, and if nothing is positive all rectangles are 0 wide. There is
// one rectangle per column, so callers index both lists alike.
QList<QRectF> listColumnRects(const ListLayout& l, double top, double height) {
    double total = 0;
    for (const ListColumn& c : l.columns)
        total += std::max(0.0, c.width);
    QList<QRectF> out;
    const double width = l.page.contentMm().width();
    double x = 0;
    for (const ListColumn& c : l.columns) {
        const double w = total > 0 ? width * std::max(0.0, c.width) / total : 0;
        out.append(QRectF(x, top, w, height));
        x += w;
    }
    return out;
}

void fitListToRows(ListLayout& l, const DataSource& rows) {
    const int n = int(l.columns.size());
    if (n == 0) return;
    QHash<QString, int> index;
    const QStringList names = rows.columns();
    for (int i = 0; i < names.size(); ++i)
        index.insert(names[i], i);
    Context c;
    c.data = &rows;
    c.columnIndex = &index;
    c.first = 0;
    // One past the last row index, so that the sums cover the whole list.
    c.last = rows.rowCount();
    static const QRegularExpression spaces(QStringLiteral("\\s+"));

    // What each column needs at the body size, its padding aside (mm).
    Item probe = text({0, 0, 1000, 5}, QString()).size(l.bodySize);
    Item bold = probe;
    bold.bold();
    const QFontMetricsF fm(itemFont(probe)), fmBold(itemFont(bold));
    const auto mm = [](double units) { return units / kUnitsPerMm; };
    // need is the width of the longest whole text, least the narrowest width the column can take
    // without breaking a word or a number.
    QList<double> need(n, 0.0), least(n, 0.0);
    QList<bool> isText(n, false);
    for (int i = 0; i < n; ++i) {
        const ListColumn& col = l.columns[i];
        Item item = probe;
        item.content = field(col.field);
        item.format = col.format;
        isText[i] = !isNumberFormat(col.format);
        for (int r = 0; r < rows.rowCount(); ++r) {
            c.row = r;
            // Measures the formatted text, as it will print, not the raw value.
            const QString t = itemText(item, c);
            if (t.isEmpty()) continue;
            need[i] = std::max(need[i], mm(fm.horizontalAdvance(t)));
            if (isText[i])
                for (const QString& w : t.split(spaces, Qt::SkipEmptyParts))
                    least[i] = std::max(least[i], mm(fm.horizontalAdvance(w)));
        }
        // A total is often wider than any single row and prints bold, so it is measured with the
        // bold font.
        if (col.total) {
            Item total = bold;
            total.content = sumOf(col.field);
            total.format = col.totalFormat;
            c.row = rows.rowCount() - 1;
            need[i] = std::max(need[i], mm(fmBold.horizontalAdvance(itemText(total, c))));
        }
        // Numbers don't wrap, so their least width is the full one. This comes before the caption
        // step, which may still widen the column.
        if (!isText[i]) least[i] = need[i];
        // The caption wraps at its spaces: its longest word must fit too.
        Item head = bold;
        head.pointSize = l.headerSize;
        const QFontMetricsF fmHead(itemFont(head));
        for (const QString& w : col.caption.split(spaces, Qt::SkipEmptyParts))
            least[i] = std::max(least[i], mm(fmHead.horizontalAdvance(w)) * l.bodySize / l.headerSize);
        // Keeps need - least from going negative when a caption word is wider than the values.
        need[i] = std::max(need[i], least[i]);
    }
    const double pad = 2 * probe.padding + 0.4; // both sides, and a little air
    const double width = l.page.contentMm().width();
    double numbers = 0, words = 0, texts = 0;
    for (int i = 0; i < n; ++i) {
        (isText[i] ? words : numbers) += least[i];
        if (isText[i]) texts += std::max(need[i], least[i]);
    }
    const double room = width - n * pad;
    double k = 1;
    // Padding is already taken out of room because it doesn't shrink with the type. With 231 mm of
    // room and 300 mm needed, k is 0.77; the floor of 0.05 keeps the size positive even when
    // padding uses up the page.
    if (numbers + words > room && numbers + words > 0) k = std::max(0.05, room / (numbers + words));
    // Rounded down to a twentieth of a point, so the text doesn't outgrow widths computed with k:
    // 8.5 * 0.77 = 6.545 becomes 6.5.
    l.bodySize = std::floor(l.bodySize * k * 20) / 20; // the same for every cell
    l.headerSize = std::min(l.headerSize, std::max(l.bodySize, 5.0));
    // Numbers get what they need; texts their widest word, then the rest in
    // proportion to their whole length.
    QList<double> w(n);
    double used = 0;
    for (int i = 0; i < n; ++i) {
        w[i] = least[i] * k + pad;
        used += w[i];
    }
    const double rest = std::max(0.0, width - used);
    double share = 0;
    // Each text column weighs at least 1, so one with nothing to gain still gets a little. Weights
    // of 30 and 1 split a rest of 62 mm into 60 and 2.
    for (int i = 0; i < n; ++i)
        share += isText[i] ? std::max(need[i] * k - least[i] * k, 1.0) : 0;
    for (int i = 0; i < n; ++i) {
        if (share > 0) {
            if (isText[i]) w[i] += rest * std::max(need[i] * k - least[i] * k, 1.0) / share;
        } else {
            // Reached only when there is no text column: the rest is spread evenly over the
            // numbers.
            w[i] += rest / n;
        }
        l.columns[i].width = w[i];
    }
}

void buildList(Section& s, const ListLayout& l) {
    s.page = l.page;
    const double width = l.page.contentMm().width();
    const Identity& id = l.identity;

    // Company block, logo, title, time of printing.
    s.title.height = 34;
    const double logoW = id.logo.isEmpty() ? 0 : 40;
    s.title
        << text({0, 0, width / 2, 6}, id.name).bold().size(12).wrap()
        << text({0, 6, width / 2, 5}, QStringLiteral("ADRESSE : ") + id.address).size(9).wrap()
        << text({0, 11, width / 2, 5}, QStringLiteral("ACTIVITE : ") + id.activity).size(9).wrap()
        << text({0, 16, width / 2, 5},
                QStringLiteral("TEL : ") + id.mobile + QStringLiteral("  -  ") + id.phone)
               .size(9)
               .wrap();
    if (logoW > 0) s.title << picture({width - logoW, 0, logoW, 20}, id.logo).align(Qt::AlignRight);
    s.title << text({0, 23, width, 8}, l.title)
                   .bold()
                   .underline(l.underlineTitle)
                   .size(15)
                   .center()
                   .wrap();
    if (!l.subtitle.isEmpty()) {
        // Makes room for the subtitle, which ends at 38 mm, below the usual 34.
        s.title.height += 7;
        s.title << text({0, 32, width, 6}, l.subtitle).bold().size(10).center().wrap();
    }
    if (l.showPrintedAt)
        s.title << text({width - 70, 23, 70, 8}, printedAt()).size(8).right();

    // Tops are relative to each band, hence 0 for both header and row.
    const QList<QRectF> head = listColumnRects(l, 0, 7);
    const QList<QRectF> cell = listColumnRects(l, 0, 5.5);
    s.columnHeader.height = 7;
    s.repeatColumnHeader = l.repeatHeader;
    s.row.height = 5.5;
    for (int i = 0; i < l.columns.size(); ++i) {
        const ListColumn& c = l.columns[i];
        s.columnHeader << text(head[i], c.caption).bold().size(l.headerSize).center().frame().fill(kHeaderFill).wrap();
        // An unset alignment is zero, which selects the default for the format.
        const Qt::Alignment a = c.alignment ? c.alignment
                                            : (isNumberFormat(c.format) ? Qt::AlignRight : Qt::AlignLeft);
        Item it = text(cell[i], field(c.field)).size(l.bodySize).frame().align(a | Qt::AlignVCenter);
        it.format = c.format;
        // Texts wrap at their spaces; a number stays on one line (smaller
        // when it must), never broken between its groups of digits.
        if (!isNumberFormat(c.format)) it.wrap();
        s.row << it;
    }

    // The closing line with the totals over every row.
    bool anyTotal = false;
    for (const ListColumn& c : l.columns)
        anyTotal = anyTotal || c.total;
    if (anyTotal) {
        // Starts 1 mm down to leave a gap under the last row; 1 + 6.5 fills the 7.5 mm band.
        const QList<QRectF> tot = listColumnRects(l, 1, 6.5);
        s.summary.height = 7.5;
        for (int i = 0; i < l.columns.size(); ++i) {
            const ListColumn& c = l.columns[i];
            if (c.total) {
                Item it = text(tot[i], sumOf(c.field)).bold().size(l.bodySize).right().frame().fill(kTotalFill);
                it.format = c.totalFormat;
                // A total takes precedence over the label: if totalLabelColumn is itself summed,
                // the label isn't printed. Other columns get no box.
                s.summary << it;
            } else if (i == l.totalLabelColumn) {
                s.summary << text(tot[i], l.totalLabel).bold().size(std::min(9.0, l.bodySize + 0.5)).center().frame().fill(kTotalFill);
            }
        }
    }

    s.pageFooter.height = 8;
    s.pageFooter << line({0, 1.5}, {width, 1.5}, 0.3)
                 << text({0, 2, width, 6}, pageOfPages()).size(8.5).center();
}

Report listReport(const QString& name, const ListLayout& layout, const DataSource& rows) {
    Report r;
    r.name = name;
    Section& s = r.section();
    s.data = &rows;
    // The layout is used as given; a caller wanting fitted columns calls fitListToRows on it
    // first.
    buildList(s, layout);
    return r;
}

} // namespace dalu::report
