/*
 * Turns spreadsheet cells into comparable names, numbers and French refusal texts. findHeader
 * matches captions through text and folded and maps each wanted key to a cell index; the cells
 * below can then be read with text or number, and numberProblem words what number refused. No
 * state is kept between calls, and problems come back as values.
 */
#include "maintenance/SheetImport.h"

#include "ui/Formats.h"

#include <cmath>

namespace dalu::sheetimport {

// A separator is only remembered in `blank` and written when the next letter or digit arrives, so
// none appears at either end and a run of them gives one blank.
QString folded(const QString& text) {
    const QString f = Formats::searchFolded(text);
    QString out;
    out.reserve(f.size());
    bool blank = false;
    for (QChar c : f) {
        if (c.isLetterOrNumber()) {
            if (blank && !out.isEmpty()) out += QLatin1Char(' ');
            blank = false;
            out += c;
        } else if (c == QChar(0x00B2) || c == QChar(0x00B3)) { // m², m³
            out += c;
        } else {
            blank = true;
        }
    }
    return out;
}

Header findHeader(const xlsx::Sheet& sheet, const QList<Wanted>& wanted) {
    Header h;
    int looked = 0;
    for (const xlsx::Row& row : sheet.rows) {
        if (++looked > 20) break;
        // Started afresh for each row: captions spread over two rows never add up to one header.
        QHash<QString, int> found;
        for (int c = 0; c < row.cells.size(); ++c) {
            const QString name = folded(text(row.cells[c]));
            if (name.isEmpty()) continue;
            for (const Wanted& w : wanted) {
                // The leftmost cell wins when a caption occurs twice. The loop goes on to the
                // other wanted columns, so one cell can serve two keys that share a name.
                if (found.contains(w.key)) continue;
                for (const QString& n : w.names) {
                    if (name == folded(n)) {
                        found.insert(w.key, c);
                        break;
                    }
                }
            }
        }
        bool all = true;
        for (const Wanted& w : wanted)
            all = all && (!w.required || found.contains(w.key));
        if (all) {
            h.row = row.number;
            h.columns = found;
            return h;
        }
    }
    // Lists every required column under its first name, including those some row did have; `row`
    // stays 0.
    QStringList required;
    for (const Wanted& w : wanted)
        if (w.required) required << QStringLiteral("« %1 »").arg(w.names.value(0));
    h.problem = QStringLiteral("La feuille « %1 » n'a pas de ligne d'en-tête avec les colonnes %2.")
                    .arg(sheet.name, required.join(QStringLiteral(", ")));
    return h;
}

QString text(const QVariant& cell) {
    if (cell.isNull()) return {};
    if (cell.typeId() == QMetaType::Double) {
        const double d = cell.toDouble();
        // Whole numbers lose their decimal part, so a code stored as 12.0 reads "12". The 1e15
        // bound keeps the cast within qlonglong.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qlonglong(d));
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 reads "0.3".
        return QString::number(d, 'g', 15);
    }
    if (cell.typeId() == QMetaType::Bool)
        return cell.toBool() ? QStringLiteral("VRAI") : QStringLiteral("FAUX");
    return cell.toString().simplified();
}

// An empty cell leaves through the early returns with the default problem, Missing. `value` can be
// set even when the number is refused, so check ok() before using it.
Number number(const QVariant& cell, bool negativeAllowed) {
    Number n;
    if (cell.isNull()) return n;
    if (cell.typeId() == QMetaType::Double) {
        n.value = cell.toDouble();
        n.problem = Number::Problem::None;
    } else {
        const QString t = cell.toString().trimmed();
        if (t.isEmpty()) return n;
        const auto parsed = Formats::parseNumber(t);
        if (!parsed) {
            n.problem = Number::Problem::Unreadable;
            return n;
        }
        n.value = *parsed;
        n.problem = Number::Problem::None;
    }
    // Size is tested before sign: -2e13 is TooLarge even where negatives are refused, and kLargest
    // itself is already refused.
    if (!std::isfinite(n.value) || std::fabs(n.value) >= kLargest)
        n.problem = Number::Problem::TooLarge;
    else if (n.value < 0 && !negativeAllowed)
        n.problem = Number::Problem::Negative;
    if (n.value == 0) n.value = 0; // no -0
    return n;
}

QString numberProblem(const Number& n, const QVariant& cell, const QString& what,
                      const QString& missing) {
    const QString shown = text(cell);
    switch (n.problem) {
    case Number::Problem::None:
        return {};
    case Number::Problem::Missing:
        return missing;
    case Number::Problem::Unreadable:
        return QStringLiteral("%1 : nombre illisible « %2 »").arg(what, shown);
    case Number::Problem::Negative:
        return QStringLiteral("%1 : nombre négatif « %2 »").arg(what, shown);
    case Number::Problem::TooLarge:
        return QStringLiteral("%1 : nombre trop grand « %2 »").arg(what, shown);
    }
    return {};
}

// Test the raw cell string: text() has already turned tabs and line breaks into blanks.
bool hasControl(const QString& text) {
    for (QChar c : text)
        if (c.category() == QChar::Other_Control) return true;
    return false;
}

// Empty cells are skipped, so positions are lost: "A", empty, 12 gives "A | 12".
QString rowText(const xlsx::Row& row) {
    QStringList parts;
    for (const QVariant& c : row.cells) {
        const QString t = text(c);
        if (!t.isEmpty()) parts << t;
    }
    return parts.join(QStringLiteral(" | "));
}

} // namespace dalu::sheetimport
