/*
 * Runs outside readers on generated PDF and XLSX files and turns their output into pages, words or
 * JSON, and builds a payment table, its list layout and a logo to print. The main check,
 * paperProblems, works out from the prepared report where each text should stand, reads from the
 * PDF where each word does stand, and matches the two. writeAndCheck joins preparing, writing and
 * checking; writeTemp stops after writing. The pdftotext program, and python3 with openpyxl, must
 * be installed, since run aborts the test when a reader fails.
 */
#include "ReportFixtures.h"

#include <QBuffer>
#include <algorithm>
#include <cmath>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

namespace fixtures {
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // The wait also returns false when the program could not be started or takes more than 60
    // seconds, so the exit code is looked at only for a process that has ended.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList pdfPages(const QString& path) {
    // pdftotext ends each page with a form feed, so two pages split into three pieces, the last
    // one empty. Only that one piece is dropped; a blank page before it still counts.
    QStringList pages = run("pdftotext", {"-layout", path, "-"}).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

QList<Word> pdfWords(const QString& path) {
    const QString html = run("pdftotext", {"-bbox", path, "-"});
    // One pattern finds both page tags and words, in file order, so that counting the page tags
    // met so far gives a word's page, from 1.
    static const QRegularExpression re(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    QList<Word> out;
    int page = 0;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith("<page")) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        // The ampersand is decoded last: "&amp;lt;" must give "&lt;", and would end as "<" if it
        // came first.
        text.replace("&apos;", "'")
            .replace("&quot;", "\"")
            .replace("&lt;", "<")
            .replace("&gt;", ">")
            .replace("&amp;", "&")
            // The font draws "fi" and "fl" as one glyph; the reader writes it so.
            .replace(QChar(0xFB01), "fi")
            .replace(QChar(0xFB02), "fl");
        out.append({page, text, m.captured(1).toDouble(), m.captured(2).toDouble(),
                    m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return out;
}

QJsonObject readXlsx(const QString& path) {
    // Dates become ISO strings because json.dumps cannot write a datetime. Each cell is an array
    // whose order the callers rely on: value, data type, number format, is_date.
    const char* reader = R"(
import json, sys, datetime, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
out = {"title": ws.title, "rows": []}
for row in ws.iter_rows():
    out["rows"].append([[c.value.isoformat() if isinstance(c.value, datetime.datetime) else c.value,
                         c.data_type, c.number_format, c.is_date] for c in row])
print(json.dumps(out))
)";
    return QJsonDocument::fromJson(run("/usr/bin/python3", {"-c", reader, path}).toUtf8()).object();
}

QByteArray logoPng() {
    QImage img(240, 120, QImage::Format_RGB32);
    // A new QImage holds undefined pixels until it is filled.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setBrush(QColor(30, 80, 160));
    p.drawEllipse(10, 10, 100, 100);
    p.setFont(QFont("Nimbus Sans", 40, QFont::Bold));
    p.drawText(QRect(115, 20, 120, 80), Qt::AlignCenter, "TP");
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

TableSource payments(int n) {
    TableSource t({"PROJET", "DATE_PAIEMENT", "COMPTE1", "N_CHEQUE", "OBSERVATION", "MONTANT"});
    // Forty rows share a project, so row 41 opens "Projet 2". Row 1 is dated 2 January 2026 and
    // amounts to 1000 + 0.37 + 12345.5 = 13345.87; in every seventh row the 0.37 part is zero.
    for (int i = 1; i <= n; ++i)
        t.append({QString("Projet %1").arg((i - 1) / 40 + 1), QDate(2026, 1, 1).addDays(i), "CAISSE",
                  QString("CHQ-%1").arg(i, 4, 10, QChar('0')), QString("Row-%1").arg(i, 4, 10, QChar('0')),
                  1000.0 * i + 0.37 * (i % 7) + 12345.5});
    return t;
}

ListLayout paymentLayout(const PageSetup& page) {
    ListLayout l;
    l.page = page;
    l.identity = {"SARL BATIR PLUS", "12 rue des Oliviers, Blida", "Travaux publics et bâtiment",
                  "0550 12 34 56", "025 41 22 33", logoPng()};
    l.title = "JOURNAL_PAIEMENT";
    // The second entry of each column names a column of payments(), so the two lists must change
    // together.
    l.columns = {{"PROJET", "PROJET", 30},
                 {"DATE", "DATE_PAIEMENT", 16, {Format::Date, {}}},
                 {"COMPTE", "COMPTE1", 18},
                 {"N° CHEQUE RECU", "N_CHEQUE", 18},
                 {"OBSERVATION", "OBSERVATION", 40},
                 {"MONTANT", "MONTANT", 25, {Format::Pattern, kAmount}, true}};
    l.totalLabelColumn = 4;
    return l;
}

namespace {
// One text expected on the paper. `got` starts empty and grows as words are matched to the cell.
struct Cell {
    int page;
    QRectF box; // points from the page's top-left corner
    QString text; // without its white space
    QString shown; // as formatted, for the message
    QString got;
};

// pdftotext gives separate words and a cell may wrap, so texts are compared without white space.
QString squeezed(const QString& s) {
    QString out;
    for (QChar c : s)
        if (!c.isSpace()) out += c;
    return out;
}

// `y` is the band's top in millimetres below the top margin. Margins are added and the result is
// scaled to the PDF's points: 25.4 mm become 72.
void addCells(QList<Cell>& cells, int page, const PageSetup& setup, const Band& band,
              const Context& c, double y) {
    const double k = 72.0 / 25.4;
    const QList<QRectF> placed = placedItems(band, c);
    for (int i = 0; i < band.items.size(); ++i) {
        const Item& item = band.items[i];
        if (item.kind != Item::Kind::Text) continue;
        const QString text = itemText(item, c);
        // A blank text draws no word, so there is nothing to match.
        if (squeezed(text).isEmpty()) continue;
        const QRectF mm = placed[i].translated(setup.margins.left(), setup.margins.top() + y);
        cells.append({page, QRectF(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k),
                      squeezed(text), text, {}});
    }
}
} // namespace

QStringList paperProblems(const PreparedReport& prepared, const QString& pdfPath) {
    QList<Cell> cells;
    for (int p = 0; p < prepared.pageCount(); ++p) {
        const Page& page = prepared.pages[p];
        const Section& s = *page.section;
        for (const PlacedBand& b : page.bands) {
            // A copy, so that the total page count can be set for the texts without touching the
            // prepared report.
            Context c = b.context;
            c.pages = prepared.pageCount();
            addCells(cells, p + 1, s.page, *b.band, c, b.y);
        }
        if (!s.pageFooter.isEmpty()) {
            Context c = page.footerContext;
            c.pages = prepared.pageCount();
            // The footer is placed upwards from the bottom of the content area by its own height.
            addCells(cells, p + 1, s.page, s.pageFooter, c,
                     s.page.contentMm().height() - bandHeight(s.pageFooter, c));
        }
    }

    const QString html = run("pdftotext", {"-bbox-layout", pdfPath, "-"});
    // Groups 1 and 2 are a page's size, 3 to 6 a word's box and 7 its text.
    static const QRegularExpression re(
        R"re(<page width="([\d.]+)" height="([\d.]+)"|<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    QStringList problems;
    QList<Word> words;
    QList<QSizeF> pages;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith("<page")) {
            pages.append(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
            continue;
        }
        QString text = m.captured(7);
        text.replace("&apos;", "'").replace("&quot;", "\"").replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
        text.replace(QChar(0xFB01), "fi").replace(QChar(0xFB02), "fl"); // one glyph, two letters
        words.append({int(pages.size()), text, m.captured(3).toDouble(), m.captured(4).toDouble(),
                      m.captured(5).toDouble(), m.captured(6).toDouble()});
    }
    if (pages.size() != prepared.pageCount())
        problems << QString("%1 pages in the PDF, %2 laid out").arg(pages.size()).arg(prepared.pageCount());
    // Reading order: by line (a word's top within 1.5 pt), then from the left.
    std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
        if (a.page != b.page) return a.page < b.page;
        if (std::abs(a.yMin - b.yMin) > 1.5) return a.yMin < b.yMin;
        return a.xMin < b.xMin;
    });
    constexpr double tolerance = 0.6; // points: the glyphs' side bearings
    for (const Word& w : words) {
        const QRectF box(QPointF(w.xMin, w.yMin), QPointF(w.xMax, w.yMax));
        const QString where = QString("\"%1\" on page %2 at %3,%4").arg(w.text).arg(w.page)
                                  .arg(w.xMin, 0, 'f', 1).arg(w.yMin, 0, 'f', 1);
        const QSizeF paper = pages.value(w.page - 1);
        if (w.xMin < -tolerance || w.yMin < -tolerance || w.xMax > paper.width() + tolerance ||
            w.yMax > paper.height() + tolerance)
            problems << where + " leaves the page";
        // The cell whose text goes on with this word (cells may overlap: a
        // title across the page and the time of printing at its right).
        Cell* owner = nullptr;
        for (Cell& c : cells) {
            if (c.page != w.page || !c.box.contains(box.center())) continue;
            // `got` stays a prefix of `text`. With "Row 12", after "Row" the rest is "12", so only
            // a word that begins that rest is accepted.
            if (!c.text.mid(c.got.size()).startsWith(squeezed(w.text))) continue;
            // Among overlapping candidates the smallest box wins; on equal areas the earlier cell
            // stays.
            if (!owner || c.box.width() * c.box.height() < owner->box.width() * owner->box.height())
                owner = &c;
        }
        if (!owner) {
            problems << where + " belongs to no cell";
            continue;
        }
        // Added before the box is checked, so a word that crosses its cell is not also reported as
        // lacking.
        owner->got += squeezed(w.text);
        // Vertically the font's whole height may reach the frame.
        if (!owner->box.adjusted(-tolerance, -1.5, tolerance, 1.5).contains(box))
            problems << where + QString(" crosses its cell (%1 to %2 pt across, %3 to %4 down)")
                                    .arg(owner->box.left(), 0, 'f', 1).arg(owner->box.right(), 0, 'f', 1)
                                    .arg(owner->box.top(), 0, 'f', 1).arg(owner->box.bottom(), 0, 'f', 1);
    }
    // As `got` is a prefix, a difference here means the cell's text stopped short.
    for (const Cell& c : cells)
        if (c.got != c.text)
            problems << QString("page %1: the cell \"%2\" shows \"%3\"").arg(c.page).arg(c.shown, c.got);
    return problems;
}

QStringList writeAndCheck(const QTemporaryDir& dir, const Report& r, const QString& name, QString* path) {
    const QString file = dir.filePath(name);
    // The same prepared report is written and checked, so the expected boxes belong to the layout
    // that was drawn.
    const PreparedReport prepared = prepare(r, kPrinted);
    QString error;
    // A failed write is returned as the only problem and leaves `path` untouched; once written,
    // `path` is set even if problems follow.
    if (!writePdf(prepared, file, r.name, &error)) return {error};
    if (path) *path = file;
    return paperProblems(prepared, file);
}

QString writeTemp(const QTemporaryDir& dir, const Report& r, const QString& name) {
    const QString path = dir.filePath(name);
    QString error;
    // Unlike writeAndCheck, a failed write aborts the test here.
    if (!writePdf(prepare(r, kPrinted), path, r.name, &error)) qFatal("%s", qPrintable(error));
    return path;
}

} // namespace fixtures
