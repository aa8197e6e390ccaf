#include "reports/ReportSheet.h"

#include "reports/Prepared.h"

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

} // namespace

SheetTable reportSheet(const Report& report) {
    if (report.sections.isEmpty()) throw ReportError(QStringLiteral("Aucune section"));
    std::shared_ptr<Section> section = report.sections.first();
    for (const auto& s : report.sections)
        if (s && s->data && !s->row.items.isEmpty()) {
            section = s;
            break;
        }
    const Section& s = *section;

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
    for (const Item* item : cells) {
        SheetColumn col;
        col.kind = kindOf(*item, s.data, *index);
        col.width = std::clamp(item->rect.width() / 2.2, 8.0, 60.0);
        // The caption: the header text standing over the column, in the
        // column header or else in a group's heading (a statement by block).
        // Of two caption rows the lower names the column; a text much wider
        // than the column (a title, a band over several) does not.
        QList<const Band*> heads{&s.columnHeader};
        for (const Group& g : s.groups)
            heads.append(&g.header);
        for (const Band* band : heads) {
            double bestTop = -1, bestOverlap = 0;
            for (const Item& h : band->items) {
                const auto* caption = std::get_if<QString>(&h.content);
                const double o = caption ? overlap(h.rect, item->rect) : 0;
                if (o <= 0 || h.rect.width() > 3 * item->rect.width()) continue;
                if (h.rect.top() < bestTop || (h.rect.top() == bestTop && o <= bestOverlap)) continue;
                bestTop = h.rect.top();
                bestOverlap = o;
                col.caption = *caption;
            }
            if (!col.caption.isEmpty()) break;
        }
        if (col.caption.isEmpty())
            if (const auto* f = std::get_if<Field>(&item->content)) col.caption = f->name;
        t.columns.append(col);
    }

    const int rows = s.data ? s.data->rowCount() : 0;
    // The summary's values by column (a label or a total).
    QVariantList totals;
    bool hasTotals = false;
    Context all;
    all.data = s.data;
    all.row = rows - 1;
    all.first = 0;
    all.last = rows;
    all.printedAt = QDateTime::currentDateTime();
    all.columnIndex = index.get();
    for (int i = 0; i < cells.size(); ++i)
        totals.append(QVariant());
    for (const Item& item : s.summary.items) {
        if (item.kind != Item::Kind::Text) continue;
        const int c = bestColumn(rects, item.rect);
        if (c < 0) continue;
        totals[c] = contentValue(item, all);
        hasTotals = true;
    }

    t.rowCount = rows + (hasTotals ? 1 : 0);
    const DataSource* data = s.data;
    t.value = [data, index, cells, totals, rows](qsizetype row, int column) -> QVariant {
        if (row >= rows) return totals.value(column);
        Context c;
        c.data = data;
        c.row = int(row);
        c.first = int(row);
        c.last = int(row) + 1;
        c.columnIndex = index.get();
        return contentValue(*cells[column], c);
    };
    // Values are read while writing: check the first row now, so a failing
    // source fails here and not half-way through the file.
    if (rows > 0)
        for (int c = 0; c < cells.size(); ++c)
            t.value(0, c);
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
