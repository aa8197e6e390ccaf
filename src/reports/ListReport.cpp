#include "reports/ListReport.h"

namespace dalu::report {

namespace {

const QColor kHeaderFill(185, 206, 255); // the grids' header colour
const QColor kTotalFill(230, 230, 230);

bool isNumberFormat(const Format& f) {
    return f.kind == Format::Pattern || f.kind == Format::Money;
}

} // namespace

Identity listIdentity(const RowSet& rows) {
    const auto text = [&rows](const char* column) {
        if (rows.isEmpty()) return QString();
        const QVariant v = rows.value(0, QString::fromLatin1(column));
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
        s.title.height += 7;
        s.title << text({0, 32, width, 6}, l.subtitle).bold().size(10).center().wrap();
    }
    if (l.showPrintedAt)
        s.title << text({width - 70, 23, 70, 8}, printedAt()).size(8).right();

    const QList<QRectF> head = listColumnRects(l, 0, 7);
    const QList<QRectF> cell = listColumnRects(l, 0, 5.5);
    s.columnHeader.height = 7;
    s.repeatColumnHeader = l.repeatHeader;
    s.row.height = 5.5;
    for (int i = 0; i < l.columns.size(); ++i) {
        const ListColumn& c = l.columns[i];
        s.columnHeader << text(head[i], c.caption).bold().size(8.5).center().frame().fill(kHeaderFill).wrap();
        const Qt::Alignment a = c.alignment ? c.alignment
                                            : (isNumberFormat(c.format) ? Qt::AlignRight : Qt::AlignLeft);
        Item it = text(cell[i], field(c.field)).size(8.5).frame().align(a | Qt::AlignVCenter);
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
        const QList<QRectF> tot = listColumnRects(l, 1, 6.5);
        s.summary.height = 7.5;
        for (int i = 0; i < l.columns.size(); ++i) {
            const ListColumn& c = l.columns[i];
            if (c.total) {
                Item it = text(tot[i], sumOf(c.field)).bold().size(8.5).right().frame().fill(kTotalFill);
                it.format = c.totalFormat;
                s.summary << it;
            } else if (i == l.totalLabelColumn) {
                s.summary << text(tot[i], l.totalLabel).bold().size(9).center().frame().fill(kTotalFill);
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
    buildList(s, layout);
    return r;
}

} // namespace dalu::report
