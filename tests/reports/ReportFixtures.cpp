#include "ReportFixtures.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

namespace fixtures {
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList pdfPages(const QString& path) {
    QStringList pages = run("pdftotext", {"-layout", path, "-"}).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

QList<Word> pdfWords(const QString& path) {
    const QString html = run("pdftotext", {"-bbox", path, "-"});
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
        text.replace("&apos;", "'")
            .replace("&quot;", "\"")
            .replace("&lt;", "<")
            .replace("&gt;", ">")
            .replace("&amp;", "&");
        out.append({page, text, m.captured(1).toDouble(), m.captured(2).toDouble(),
                    m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return out;
}

QJsonObject readXlsx(const QString& path) {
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
    l.columns = {{"PROJET", "PROJET", 30},
                 {"DATE", "DATE_PAIEMENT", 16, {Format::Date, {}}},
                 {"COMPTE", "COMPTE1", 18},
                 {"N° CHEQUE RECU", "N_CHEQUE", 18},
                 {"OBSERVATION", "OBSERVATION", 40},
                 {"MONTANT", "MONTANT", 25, {Format::Pattern, kAmount}, true}};
    l.totalLabelColumn = 4;
    return l;
}

QString writeTemp(const QTemporaryDir& dir, const Report& r, const QString& name) {
    const QString path = dir.filePath(name);
    QString error;
    if (!writePdf(prepare(r, kPrinted), path, r.name, &error)) qFatal("%s", qPrintable(error));
    return path;
}

} // namespace fixtures
