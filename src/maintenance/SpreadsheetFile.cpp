#include "maintenance/SpreadsheetFile.h"

#include "platform/FileModes.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <xlsxwriter.h>

namespace dalu {

namespace {

constexpr int kMaxText = 32767; // characters in one cell

// The workbook's formats, one per kind of cell.
struct CellFormats {
    lxw_format* head = nullptr;
    lxw_format* band = nullptr;
    lxw_format* money = nullptr;
    lxw_format* whole = nullptr;
    lxw_format* percent = nullptr;
    lxw_format* date = nullptr;
    lxw_format* dateTime = nullptr;

    explicit CellFormats(lxw_workbook* wb) {
        head = workbook_add_format(wb);
        format_set_bold(head);
        format_set_bg_color(head, 0xB9CEFF); // the grids' header colour
        format_set_border(head, LXW_BORDER_THIN);
        format_set_text_wrap(head);
        format_set_align(head, LXW_ALIGN_CENTER);
        format_set_align(head, LXW_ALIGN_VERTICAL_CENTER);
        band = workbook_add_format(wb);
        format_set_bold(band);
        format_set_bg_color(band, 0xB9CEFF);
        format_set_border(band, LXW_BORDER_THIN);
        format_set_align(band, LXW_ALIGN_CENTER_ACROSS);
        money = workbook_add_format(wb);
        format_set_num_format(money, "#,##0.00");
        whole = workbook_add_format(wb);
        format_set_num_format(whole, "0");
        percent = workbook_add_format(wb);
        format_set_num_format(percent, "0.00\"%\""); // the value is the percentage itself
        date = workbook_add_format(wb);
        format_set_num_format(date, "dd/mm/yyyy");
        dateTime = workbook_add_format(wb);
        format_set_num_format(dateTime, "dd/mm/yyyy hh:mm");
    }

    lxw_format* number(ValueKind kind) const {
        switch (kind) {
        case ValueKind::Money: return money;
        case ValueKind::Integer:
        case ValueKind::Check: return whole;
        case ValueKind::Percent: return percent;
        default: return nullptr; // general
        }
    }
};

bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString textOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

// Writes one cell; LXW_NO_ERROR or what the library said.
lxw_error writeCell(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const QVariant& v,
                    ValueKind kind, const CellFormats& f) {
    if (!v.isValid() || v.isNull()) return LXW_NO_ERROR;
    if (kind == ValueKind::Masked) { // a secret never leaves the screen as it is stored
        return worksheet_write_string(ws, row, col, Formats::display(v, kind).toUtf8().constData(),
                                      nullptr);
    }
    const int type = v.typeId();
    if (type == QMetaType::QDate || type == QMetaType::QDateTime) {
        // (A QDateTime is built only when there is one: it costs a time zone look-up.)
        QDate d;
        QTime t(0, 0);
        if (type == QMetaType::QDate) {
            d = *static_cast<const QDate*>(v.constData());
        } else {
            const QDateTime dt = v.toDateTime();
            d = dt.date();
            t = dt.time();
        }
        // Dates before 1900 do not exist for the spreadsheet: their text instead.
        if (d.isValid() && d.year() >= 1900 && d.year() <= 9999) {
            lxw_datetime x{d.year(), d.month(), d.day(), t.hour(), t.minute(),
                           t.second() + t.msec() / 1000.0};
            const bool withTime = kind == ValueKind::DateTime ||
                                  (kind != ValueKind::Date && type == QMetaType::QDateTime);
            return worksheet_write_datetime(ws, row, col, &x, withTime ? f.dateTime : f.date);
        }
        const QString shown = Formats::display(v, kind == ValueKind::DateTime ? kind : ValueKind::Date);
        return worksheet_write_string(ws, row, col, shown.toUtf8().constData(), nullptr);
    }
    if (type == QMetaType::Bool) return worksheet_write_number(ws, row, col, v.toBool() ? 1 : 0, f.whole);
    if (isNumber(v)) {
        double x = v.toDouble();
        if (!std::isfinite(x)) return LXW_NO_ERROR; // no such number in a spreadsheet
        // An amount to the cent, as the screen shows it: a sum of decimals
        // carries binary noise (889440.0000000001) that has no place in a cell.
        if (kind == ValueKind::Money) x = Formats::fixed(x, 2, false).toDouble();
        return worksheet_write_number(ws, row, col, x, f.number(kind));
    }
    QString s = textOf(v);
    if (s.size() > kMaxText) s.truncate(kMaxText);
    return worksheet_write_string(ws, row, col, s.toUtf8().constData(), nullptr);
}

QString libraryError(lxw_error e) { return QString::fromUtf8(lxw_strerror(e)); }

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

} // namespace

QString withXlsxExtension(const QString& name) {
    const QFileInfo fi(name);
    const QString file = fi.fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? file.left(dot) : file; // ".profile" has no extension
    const QString folder = name.left(name.size() - file.size());
    return folder + base + QStringLiteral(".xlsx");
}

QString sheetNameFor(const QString& name) {
    QString s;
    for (QChar c : name)
        if (!QStringLiteral("[]:*?/\\").contains(c) && c.isPrint()) s += c;
    while (s.startsWith(QLatin1Char('\''))) s.remove(0, 1);
    s.truncate(31);
    while (s.endsWith(QLatin1Char('\''))) s.chop(1);
    s = s.trimmed();
    return s.isEmpty() ? QStringLiteral("Feuil1") : s;
}

bool writeXlsx(const QString& path, const SheetTable& table, QString* error) {
    const int ncols = int(table.columns.size());
    const bool banded = std::any_of(table.columns.begin(), table.columns.end(),
                                    [](const SheetColumn& c) { return !c.band.isEmpty(); });
    const int headRows = banded ? 2 : 1;
    if (ncols > LXW_COL_MAX ||
        table.rowCount + headRows + table.above.size() + table.below.size() + 1 > LXW_ROW_MAX)
        return fail(error, QStringLiteral("Trop de lignes ou de colonnes pour une feuille Excel "
                                          "(%1 lignes, %2 colonnes).")
                               .arg(table.rowCount)
                               .arg(ncols));

    // Written under a temporary name in the same folder, then renamed over the
    // final name: an existing file is replaced only by a complete one.
    const QFileInfo target(path);
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return fail(error, QStringLiteral("Impossible d'écrire dans le dossier %1 : %2")
                               .arg(QDir::toNativeSeparators(target.absolutePath()), temp.errorString()));
    temp.close();
    // The new file gets the permissions of the one it replaces, or those of
    // any new file under the user's umask (not the temporary file's
    // owner-only ones).
    temp.setPermissions(target.exists() ? target.permissions() : FileModes::newFile());
    const QByteArray tempName = QFile::encodeName(temp.fileName());

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    lxw_workbook* wb = workbook_new_opt(tempName.constData(), &options);
    if (!wb) return fail(error, QStringLiteral("Impossible de créer le classeur."));
    const CellFormats f(wb);
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheetNameFor(table.sheetName).toUtf8().constData());
    lxw_error status = ws ? LXW_NO_ERROR : LXW_ERROR_CREATING_TMPFILE;

    bool stopped = false;
    auto check = [&status](lxw_error e) {
        if (status == LXW_NO_ERROR) status = e;
        return status == LXW_NO_ERROR;
    };
    if (ws) {
        for (int c = 0; c < ncols; ++c) {
            const SheetColumn& col = table.columns[c];
            const double width = col.width > 0 ? std::min(col.width, 255.0) : LXW_DEF_COL_WIDTH;
            check(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), width, nullptr));
        }
        lxw_row_t row = 0;
        const auto freeRows = [&](const QList<QVariantList>& rows) {
            for (const QVariantList& cells : rows) {
                for (int c = 0; c < cells.size() && c < LXW_COL_MAX && status == LXW_NO_ERROR; ++c)
                    check(writeCell(ws, row, lxw_col_t(c), cells[c], ValueKind::Money, f));
                ++row;
            }
        };
        if (!table.above.isEmpty()) {
            freeRows(table.above);
            ++row; // a blank row before the captions
        }
        if (banded) {
            // A band's caption centred across its columns (merged cells are
            // not available when rows go straight to disk).
            for (int c = 0; c < ncols && status == LXW_NO_ERROR; ++c) {
                const QString& band = table.columns[c].band;
                const bool first = c == 0 || table.columns[c - 1].band != band;
                if (first && !band.isEmpty())
                    check(worksheet_write_string(ws, row, lxw_col_t(c), band.toUtf8().constData(), f.band));
                else
                    check(worksheet_write_blank(ws, row, lxw_col_t(c), band.isEmpty() ? f.head : f.band));
            }
            ++row;
        }
        for (int c = 0; c < ncols && status == LXW_NO_ERROR; ++c)
            check(worksheet_write_string(ws, row, lxw_col_t(c),
                                         table.columns[c].caption.toUtf8().constData(), f.head));
        ++row;
        if (table.above.isEmpty()) worksheet_freeze_panes(ws, row, 0); // a title block scrolls away
        for (qsizetype r = 0; r < table.rowCount && status == LXW_NO_ERROR; ++r, ++row) {
            if ((r & 511) == 0 && table.keepGoing && !table.keepGoing(r)) {
                stopped = true;
                break;
            }
            for (int c = 0; c < ncols && status == LXW_NO_ERROR; ++c)
                check(writeCell(ws, row, lxw_col_t(c), table.value(r, c), table.columns[c].kind, f));
        }
        if (!table.below.isEmpty() && status == LXW_NO_ERROR && !stopped) {
            ++row; // a blank row after the rows
            freeRows(table.below);
        }
    }
    // Closing also frees the workbook, so it runs even after a failure.
    const lxw_error closed = workbook_close(wb);
    if (stopped) return fail(error, QString()); // the temporary file goes with `temp`
    if (status == LXW_NO_ERROR) status = closed;
    if (status != LXW_NO_ERROR)
        return fail(error, QStringLiteral("Erreur lors de l'écriture du fichier %1 : %2")
                               .arg(QDir::toNativeSeparators(target.absoluteFilePath()), libraryError(status)));

    // rename() replaces the target in one step; the temporary name is gone then.
    if (std::rename(tempName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        return fail(error, QStringLiteral("Erreur lors de l'écriture du fichier %1 : %2")
                               .arg(QDir::toNativeSeparators(target.absoluteFilePath()), reason));
    }
    temp.setAutoRemove(false);
    return true;
}

} // namespace dalu
