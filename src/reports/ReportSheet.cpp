#include "reports/ReportSheet.h"

#include "reports/Prepared.h"

#include <QSet>
#include <algorithm>
#include <memory>

namespace dalu::report {

namespace {

double overlap(const QRectF& a, const QRectF& b) {
    return std::min(a.right(), b.right()) - std::max(a.left(), b.left());
}

// The index of the rect in `cols` that `r` overlaps most, or -1.
int bestColumn(const QList<QRectF>& cols, const QRectF& r) {
    int best = -1;
    double most = 0;
    for (int i = 0; i < cols.size(); ++i) {
        const double o = overlap(cols[i], r);
        if (o > most) {
            most = o;
            best = i;
        }
    }
    return best;
}

ValueKind kindOf(const Item& item, const DataSource* data, const QHash<QString, int>& index) {
    switch (item.format.kind) {
    case Format::Pattern:
    case Format::Money: return ValueKind::Money;
    case Format::Date: return ValueKind::Date;
    case Format::DateTime: return ValueKind::DateTime;
    case Format::Plain: break;
    }
    // Plain: after the first value found.
    if (const auto* f = std::get_if<Field>(&item.content); f && data) {
        const int col = index.value(f->name, -1);
        for (int r = 0; col >= 0 && r < data->rowCount(); ++r) {
            const QVariant v = data->value(r, col);
            if (v.isNull()) continue;
            if (v.typeId() == QMetaType::QDate) return ValueKind::Date;
            if (v.typeId() == QMetaType::QDateTime) return ValueKind::DateTime;
            return ValueKind::Text;
        }
    }
    return ValueKind::Text;
}

// A free cell's value: a number stays a number, a text its printed text.
QVariant cellValue(const Item& item, const Context& c) {
    const QVariant v = contentValue(item, c);
    if (v.isNull() || !v.isValid()) return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        if (item.format.kind != Format::Plain || v.typeId() == QMetaType::QDate ||
            v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::Double)
            return v;
        break;
    default:
        break;
    }
    const QString s = itemText(item, c).trimmed();
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// The texts of `items`, as lines of cells: the items standing at one height
// make one line, left to right.
QList<QVariantList> textLines(const QList<const Item*>& items, const Context& c) {
    QList<const Item*> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Item* a, const Item* b) {
        if (std::abs(a->rect.top() - b->rect.top()) > 1.0) return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    // An empty cell keeps its place (an empty previous amount), an empty line
    // goes.
    QList<QVariantList> lines;
    double top = -1e9;
    for (const Item* item : sorted) {
        const QVariant v = cellValue(*item, c);
        if (lines.isEmpty() || std::abs(item->rect.top() - top) > 1.0) {
            lines.append(QVariantList{});
            top = item->rect.top();
        }
        lines.last().append(v);
    }
    QList<QVariantList> out;
    for (QVariantList& l : lines) {
        while (!l.isEmpty() && !l.last().isValid())
            l.removeLast();
        if (!l.isEmpty()) out.append(l);
    }
    return out;
}

QList<const Item*> texts(const Band& band, const QSet<const Item*>& except = {}) {
    QList<const Item*> out;
    for (const Item& item : band.items)
        if (item.kind == Item::Kind::Text && !except.contains(&item)) out.append(&item);
    return out;
}

Context contextOf(const Section& s, const QHash<QString, int>* index, int row, int first,
                  int last) {
    Context c;
    c.data = s.data;
    c.row = row;
    c.first = first;
    c.last = last;
    c.printedAt = QDateTime::currentDateTime();
    c.columnIndex = index;
    return c;
}

// The lines of a section without rows (a summary page): its title and summary.
QList<QVariantList> sectionLines(const Section& s) {
    auto index = std::make_shared<QHash<QString, int>>();
    if (s.data) {
        const QStringList cols = s.data->columns();
        for (int i = 0; i < cols.size(); ++i)
            index->insert(cols[i], i);
    }
    const int rows = s.data ? s.data->rowCount() : 0;
    const Context c = contextOf(s, index.get(), rows > 0 ? 0 : -1, 0, rows);
    QList<QVariantList> out = textLines(texts(s.pageHeader), c);
    out << textLines(texts(s.title), c) << textLines(texts(s.summary), c);
    return out;
}

} // namespace

SheetTable reportSheet(const Report& report) {
    if (report.sections.isEmpty()) throw ReportError(QStringLiteral("Aucune section"));
    int at = 0;
    for (int i = 0; i < report.sections.size(); ++i)
        if (report.sections[i] && report.sections[i]->data &&
            !report.sections[i]->row.items.isEmpty()) {
            at = i;
            break;
        }
    if (!report.sections[at]) throw ReportError(QStringLiteral("Section vide"));
    const Section& s = *report.sections[at];

    auto index = std::make_shared<QHash<QString, int>>();
    if (s.data) {
        const QStringList cols = s.data->columns();
        for (int i = 0; i < cols.size(); ++i)
            index->insert(cols[i], i);
    }

    // The data row's valued items, left to right.
    QList<const Item*> cells;
    for (const Item& item : s.row.items)
        if (item.kind == Item::Kind::Text && !std::holds_alternative<QString>(item.content)) cells.append(&item);
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Item* a, const Item* b) { return a->rect.left() < b->rect.left(); });
    QList<QRectF> rects;
    for (const Item* item : cells) {
        if (const auto* f = std::get_if<Field>(&item->content); f && !index->contains(f->name))
            throw ReportError(QStringLiteral("Champ inconnu : %1").arg(f->name));
        rects.append(item->rect);
    }

    SheetTable t;
    t.sheetName = report.name;
    // The heading cells used as captions or bands: the rest of a heading band
    // is title text.
    QSet<const Item*> headings;
    QList<const Band*> heads{&s.columnHeader};
    for (const Group& g : s.groups)
        heads.append(&g.header);
    for (const Item* item : cells) {
        SheetColumn col;
        col.kind = kindOf(*item, s.data, *index);
        col.width = std::clamp(item->rect.width() / 2.2, 8.0, 60.0);
        // The caption: the header text standing over the column, in the
        // column header or else in a group's heading (a statement by block).
        // Of two caption rows the lower names the column and the upper, when
        // it stands right on it, is the band over it; a text much wider than
        // the column (a title) names nothing.
        for (const Band* band : heads) {
            const Item* caption = nullptr;
            double bestTop = -1, bestOverlap = 0;
            for (const Item& h : band->items) {
                const bool fixed = std::holds_alternative<QString>(h.content);
                const double o = fixed ? overlap(h.rect, item->rect) : 0;
                if (o <= 0 || h.rect.width() > 3 * item->rect.width()) continue;
                if (h.rect.top() < bestTop || (h.rect.top() == bestTop && o <= bestOverlap)) continue;
                bestTop = h.rect.top();
                bestOverlap = o;
                caption = &h;
            }
            if (!caption) continue;
            col.caption = std::get<QString>(caption->content);
            headings.insert(caption);
            for (const Item& h : band->items) {
                const auto* text = std::get_if<QString>(&h.content);
                if (text && &h != caption &&
                    std::abs(h.rect.bottom() - caption->rect.top()) < 0.6 &&
                    overlap(h.rect, caption->rect) > 0.01) {
                    col.band = *text;
                    headings.insert(&h);
                }
            }
            break;
        }
        if (col.caption.isEmpty())
            if (const auto* f = std::get_if<Field>(&item->content)) col.caption = f->name;
        t.columns.append(col);
    }
    // A heading over both caption rows (no band) is a heading too.
    for (const Band* band : heads)
        for (const Item& h : band->items)
            if (std::holds_alternative<QString>(h.content) && h.kind == Item::Kind::Text &&
                bestColumn(rects, h.rect) >= 0 && h.fillColor.isValid())
                headings.insert(&h);

    const int rows = s.data ? s.data->rowCount() : 0;

    // Above the captions: the sections before this one, its title, and the
    // texts of the first group's heading that are the same for every group;
    // those that change (a block's title) head their group's rows instead.
    for (int i = 0; i < at; ++i)
        if (report.sections[i]) t.above << sectionLines(*report.sections[i]);
    const Context first = contextOf(s, index.get(), rows > 0 ? 0 : -1, 0, rows);
    t.above << textLines(texts(s.pageHeader), first) << textLines(texts(s.title), first);
    QList<int> rowMap; // the sheet's rows: >= 0 a data row, < 0 the heading of group -1 - k
    QList<QVariantList> groupLines;
    if (!s.groups.isEmpty() && rows > 0) {
        const Group& g = s.groups.first();
        QList<int> starts;
        QVariant previous;
        for (int r = 0; r < rows; ++r) {
            const QVariant key = g.key(contextOf(s, index.get(), r, r, r + 1));
            if (r == 0 || key != previous) starts << r;
            previous = key;
        }
        QList<const Item*> constant, changing;
        for (const Item* item : texts(g.header, headings)) {
            bool same = true;
            const QVariant v0 =
                cellValue(*item, contextOf(s, index.get(), starts.first(), 0, rows));
            for (int k = 1; k < starts.size() && same; ++k)
                same = cellValue(*item, contextOf(s, index.get(), starts[k], 0, rows)) == v0;
            (same ? constant : changing).append(item);
        }
        t.above << textLines(constant, first);
        for (int k = 0; k < starts.size(); ++k) {
            QVariantList line;
            for (const QVariantList& l :
                 textLines(changing, contextOf(s, index.get(), starts[k], 0, rows)))
                line << l;
            const int end = k + 1 < starts.size() ? starts[k + 1] : rows;
            if (!line.isEmpty()) {
                rowMap << -1 - int(groupLines.size());
                groupLines << line;
            }
            for (int r = starts[k]; r < end; ++r)
                rowMap << r;
            // The group's closing line (a subtotal) under the columns it stands under.
            QVariantList foot;
            bool any = false;
            for (int i = 0; i < cells.size(); ++i)
                foot.append(QVariant());
            const Context scope = contextOf(s, index.get(), starts[k], starts[k], end);
            for (const Item* item : texts(g.footer)) {
                const int c = bestColumn(rects, item->rect);
                const QVariant v = c >= 0 ? cellValue(*item, scope) : QVariant();
                if (!v.isValid()) continue;
                foot[c] = v;
                any = true;
            }
            if (any) {
                rowMap << -1 - int(groupLines.size());
                groupLines << foot;
            }
        }
    } else {
        for (int r = 0; r < rows; ++r)
            rowMap << r;
    }

    // The summary's values by column (a label or a total).
    QVariantList totals;
    bool hasTotals = false;
    const Context all = contextOf(s, index.get(), rows - 1, 0, rows);
    for (int i = 0; i < cells.size(); ++i)
        totals.append(QVariant());
    for (const Item& item : s.summary.items) {
        if (item.kind != Item::Kind::Text) continue;
        const int c = bestColumn(rects, item.rect);
        if (c < 0) continue;
        totals[c] = contentValue(item, all);
        hasTotals = true;
    }
    // Under the rows: the sections after this one (a statement's summary page).
    for (int i = at + 1; i < report.sections.size(); ++i)
        if (report.sections[i]) {
            if (!t.below.isEmpty()) t.below << QVariantList{};
            t.below << sectionLines(*report.sections[i]);
        }

    const int mapped = int(rowMap.size());
    t.rowCount = mapped + (hasTotals ? 1 : 0);
    const DataSource* data = s.data;
    t.value = [data, index, cells, totals, rowMap, groupLines, mapped](qsizetype row,
                                                                       int column) -> QVariant {
        if (row >= mapped) return totals.value(column);
        const int r = rowMap[row];
        if (r < 0) return groupLines[-1 - r].value(column);
        Context c;
        c.data = data;
        c.row = r;
        c.first = r;
        c.last = r + 1;
        c.columnIndex = index.get();
        return contentValue(*cells[column], c);
    };
    // Values are read while writing: check the first row now, so a failing
    // source fails here and not half-way through the file.
    if (rows > 0)
        for (int c = 0; c < cells.size(); ++c)
            t.value(rowMap.indexOf(0), c);
    return t;
}

bool writeReportXlsx(const Report& report, const QString& path, QString* error) {
    try {
        return writeXlsx(path, reportSheet(report), error);
    } catch (const ReportError& e) {
        if (error) *error = e.text();
    } catch (const std::exception& e) {
        if (error) *error = QString::fromLocal8Bit(e.what());
    }
    return false;
}

} // namespace dalu::report
