// dalu_bench_report: a 2 000-row statement by block (groups on a new page each,
// the block heading repeated, subtotals, a summary), laid out and written as
// PDF. Prints best and median of several runs for:
//   prepare   the layout pass (row heights measured, pages counted)
//   pdf       painting every page into a PDF file
//   xlsx      the rows and totals as a workbook
//
//   dalu_bench_report [--rows N] [--runs N] [--out FILE.pdf] [--list FILE.pdf] [--summary FILE.pdf]
// --list also writes a 60-row payment journal in the list layout, and
// --summary a statement's summary page (boxed tables, bold, underline,
// amount in words), both to look at.

#include "reports/ListReport.h"
#include "reports/NumberPattern.h"
#include "reports/Prepared.h"
#include "reports/ReportSheet.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QImage>
#include <QPainter>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace dalu::report;

namespace {

// Builds the rows by formula from the row index alone, with no random part, so the same row count
// gives the same document and timings can be compared between runs. Values are appended in the
// order of the column names given to the constructor.
TableSource statementLines(int rows) {
    TableSource t({"BLOC", "TYPE1", "TRAVAUX", "PRIX", "QTE", "MONTANT"});
    const char* works[] = {"Terrassement en grande masse", "Béton de propreté dosé à 150 kg/m3",
                           "Maçonnerie en briques creuses de 15 cm, y compris enduit ciment sur les deux faces",
                           "Coffrage et ferraillage des poteaux", "Étanchéité multicouche"};
    for (int i = 0; i < rows; ++i) {
        // Integer division keeps the rows of a block together and in rising order. With 2000 rows,
        // 0 to 99 fall in block 1, row 100 opens block 2 and row 1999 gives 19 + 1 = 20.
        const int bloc = i * 20 / rows + 1; // twenty blocks
        // Cycles of 13 prices and 17 quantities vary the amounts. Row 14, for example, has 1500 +
        // 250.5 = 1750.5 and 3 + 14 = 17, so 29758.5.
        const double prix = 1500 + (i % 13) * 250.5, qte = 3 + i % 17;
        // One row in five takes the long third text, which needs several lines in its cell, so the
        // layout pass has real height measuring to do.
        t.append({QString("BLOC %1").arg(bloc), QString("R+%1").arg(bloc % 4), QString(works[i % 5]), prix, qte,
                  prix * qte});
    }
    return t;
}

// Describes the statement as bands of items placed in millimetres within each band. Only the
// description is built here; the rows are read when the report is prepared or exported.
void define(Report& r, const TableSource& data) {
    Section& s = r.section(PageSetup::letterLandscape(8));
    // The section keeps a pointer, so the table must outlive every use of the report.
    s.data = &data;
    const double w = s.page.contentMm().width();
    Group& g = s.groupBy("BLOC");
    g.newPage = true;
    g.keepTogether = true;
    g.repeatHeader = true;
    g.header.height = 16;
    g.header << text({0, 0, w, 8}, [](const Context& c) {
        return "DECOMPTE GENERAL PROVISOIRE, BLOC: " + c.field("BLOC").toString() + ", TYPE:" +
               c.field("TYPE1").toString();
    }).bold().size(13).center();
    // Five edges for four columns: a column's width is the next edge minus its own, so the price
    // runs from 120 to 160 and is 40 wide. The row, footer and summary items repeat these numbers
    // by hand and must be changed with them.
    const double cols[] = {0, 120, 160, 185, w};
    const char* heads[] = {"TRAVAUX", "Prix (HT)", "Qte", "Montant (HT)"};
    for (int i = 0; i < 4; ++i)
        g.header << text({cols[i], 9, cols[i + 1] - cols[i], 7}, heads[i]).bold().center().frame().fill(
            QColor(185, 206, 255));
    s.row.height = 6;
    // Only the works text wraps, so it alone decides when a row grows past its 6 mm.
    s.row << text({0, 0, 120, 6}, field("TRAVAUX")).frame().wrap()
          << text({120, 0, 40, 6}, field("PRIX")).pattern(kAmount).right().frame()
          << text({160, 0, 25, 6}, field("QTE")).right().frame()
          << text({185, 0, w - 185, 6}, field("MONTANT")).pattern(kAmount).right().frame();
    g.footer.height = 7;
    // The same sum is used here and in the summary; the band it sits in sets its reach, one block
    // here and the whole statement there.
    g.footer << text({0, 0, 185, 7}, concat("Total ", "BLOC")).bold().right().frame()
             << text({185, 0, w - 185, 7}, sumOf("MONTANT")).pattern(kAmount).bold().right().frame();
    s.summary.height = 9;
    s.summary << text({0, 1, 185, 8}, "T OT A L").bold().right().frame()
              << text({185, 1, w - 185, 8}, sumOf("MONTANT")).pattern(kAmountLong).bold().right().frame();
    s.pageFooter.height = 8;
    s.pageFooter << line({0, 1}, {w, 1}) << text({0, 2, w, 6}, pageOfPages()).center();
}

// Draws its own logo and data so that the sample needs no outside file or database. The table is
// local, so the PDF has to be written before the function returns.
void writeListSample(const QString& path) {
    TableSource data({"PROJET", "DATE_PAIEMENT", "COMPTE1", "N_CHEQUE", "OBSERVATION", "MONTANT"});
    // Counting from 1 gives three projects of twenty rows: 1 to 20, 21 to 40 and 41 to 60. Dates
    // step by three days, from 4 January to 30 June 2026, and row 7 alone has a long remark, to
    // show wrapping in a list.
    for (int i = 1; i <= 60; ++i)
        data.append({QString("Lycée %1 - Blida").arg((i - 1) / 20 + 1), QDate(2026, 1, 1).addDays(3 * i),
                     i % 3 ? "CAISSE" : "BNA Agence 112", QString("%1").arg(4711000 + i),
                     i == 7 ? "Avance forfaitaire sur le marché, versée après accord de l'ordonnateur et "
                              "présentation de la caution bancaire"
                            : QString("Situation N° %1").arg(i),
                     250000.0 * (i % 9 + 1) + 0.5 * i});
    QImage logo(300, 150, QImage::Format_RGB32);
    logo.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved; an image should not be read
        // while a painter is still active on it.
        QPainter p(&logo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(30, 80, 160));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(10, 10, 280, 130, 20, 20);
        p.setPen(Qt::white);
        p.setFont(QFont("Nimbus Sans", 60, QFont::Bold));
        p.drawText(logo.rect(), Qt::AlignCenter, "BTP");
    }
    QByteArray png;
    // The buffer writes into png, which is copied into the identity further down, so the logo has
    // to be encoded first.
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    logo.save(&buf, "PNG");

    ListLayout l;
    l.identity = {"SARL BATIR PLUS", "12 rue des Oliviers, Blida", "Travaux publics et bâtiment",
                  "0550 12 34 56", "025 41 22 33", png};
    l.title = "JOURNAL_PAIEMENT";
    l.columns = {{"PROJET", "PROJET", 30},
                 {"DATE", "DATE_PAIEMENT", 14, {Format::Date, {}}},
                 {"COMPTE", "COMPTE1", 18},
                 {"N° CHEQUE RECU", "N_CHEQUE", 16},
                 {"OBSERVATION", "OBSERVATION", 45},
                 {"MONTANT", "MONTANT", 22, {Format::Pattern, kAmountLong}, true}};
    // Counted from zero this is OBSERVATION, the column just left of the amount.
    l.totalLabelColumn = 4;
    Report r;
    buildList(r.section(), l);
    r.sections[0]->data = &data;
    writePdf(prepare(r), path);
}

// Has no data source: all of the page sits in the title and summary bands as fixed text. The
// figures are typed in but agree with each other: 3 500 000 plus 9% makes 3 815 000, less 5% (190
// 750) leaves 3 624 250, the amount also spelled out in words. Changing one means changing the
// others.
void writeSummarySample(const QString& path) {
    Report r;
    Section& s = r.section(PageSetup::a4Portrait(12));
    const double w = s.page.contentMm().width();
    s.title.height = 120;
    s.title << text({0, 0, 120, 6}, "LE SOUS-TRAITANT : SARL BATIR PLUS").bold().size(11)
            << text({0, 6, 120, 5}, "ADRESSE : 12 rue des Oliviers, Blida")
            << text({0, 11, 120, 5}, "R.C.N : 09/00-0123456 B 12")
            << text({0, 16, 120, 5}, "N.I.F : 000912345678901")
            << text({0, 21, 120, 5}, "COMPTE : BNA Blida   RIB : 001 00112 0300000123 45")
            << text({w - 60, 0, 60, 8}, QString::fromUtf8("مقاولة البناء")).size(12).right()
            << text({0, 30, 120, 5}, "ENTREPRISE : ENTREPRISE GENERALE DU SAHEL").bold()
            << text({0, 35, 140, 5}, "CONTRAT N° : Lycée 1000 places  (3)")
            << text({0, 40, 140, 5}, "MONTANT DU MARCHÉ TTC :  " + formatNumber(48750000, kAmount))
            << text({0, 50, w, 9}, "DECOMPTE GENERAL PROVISOIRE DE LA SITUATION N°: 4").bold().size(14).center()
            << text({0, 59, w, 6}, "Date  : 30/11/2026").center()
            << line({0, 67}, {w, 67}, 0.4);
    const double c[] = {0, 70, 110, 150, w};
    const char* heads[] = {"SITUATION", "CUMULE", "PRÉCÉDENT", "ACTUELLE"};
    const char* rows[][4] = {{"TOTAL (HT)", "12 500 000.00", "9 000 000.00", "3 500 000.00"},
                             {"  MONTANT TOTAL (TVA) (9%)", "1 125 000.00", "810 000.00", "315 000.00"},
                             {"TOTAL (TTC)", "13 625 000.00", "9 810 000.00", "3 815 000.00"}};
    for (int i = 0; i < 4; ++i) {
        s.title << text({c[i], 72, c[i + 1] - c[i], 7}, heads[i]).bold().center().frame().fill(QColor(185, 206, 255));
        for (int k = 0; k < 3; ++k) {
            // Made as a named item because its style depends on its place: figures go to the
            // right, labels stay left, and the last row, the total with tax, is bold. Row tops are
            // 79, 86 and 93, straight under the heading that starts at 72.
            Item cell = text({c[i], 79 + 7.0 * k, c[i + 1] - c[i], 7}, QString(rows[k][i])).frame();
            if (i > 0) cell.right();
            if (k == 2) cell.bold();
            s.title << cell;
        }
    }
    s.summary.height = 60;
    // The boxes reuse the table's edges: labels span 70 to 150 and the amounts start at 150, under
    // the last column.
    s.summary << text({70, 0, 80, 7}, "PENALITE").frame() << text({150, 0, w - 150, 7}, "0.00  ").right().frame()
              << text({70, 7, 80, 7}, "RETENUE DE GARANTIE (5%)").frame()
              << text({150, 7, w - 150, 7}, "190 750.00  ").right().frame()
              << text({70, 14, 80, 9}, "MONTANT A PAYER").bold().size(11).frame().fill(QColor(230, 230, 230))
              << text({150, 14, w - 150, 9}, "3 624 250.00  ").bold().size(11).right().frame().fill(
                     QColor(230, 230, 230))
              << text({0, 28, w, 6}, "La présente décompte est arrêté à la somme de :").bold().underline()
              << text({0, 34, w, 12}, "Trois millions six cent vingt-quatre mille deux cent cinquante Dinars, "
                                     "et 00 cts.").italic().wrap()
              << text({0, 50, 60, 6}, "LE SOUS-TRAITANT").bold() << text({w - 60, 50, 60, 6}, "L'ENTREPRISE").bold().right();
    s.pageFooter.height = 8;
    s.pageFooter << line({0, 1}, {w, 1}) << text({0, 2, 60, 6}, "Situation  N°: 4")
                 << text({0, 2, w, 6}, pageOfPages()).center();
    writePdf(prepare(r), path);
}

// Collects the samples of one stage in milliseconds. Both results need at least one sample, which
// the lower bound on the runs ensures.
struct Timing {
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const {
        // Sorts a copy, so the samples keep their order. An even count gives the upper of the two
        // middle values: the third of four.
        auto v = ms;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

} // namespace

// Writes the optional samples first, outside the timings, then builds the table and the report
// once and repeats the three stages on them. The table is declared before the report that points
// to it, so it is destroyed after it.
int main(int argc, char** argv) {
    // Has to precede the application object, which chooses the platform when it is built.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QCommandLineParser cl;
    cl.addOption({"rows", "data rows", "N", "2000"});
    cl.addOption({"runs", "runs", "N", "5"});
    cl.addOption({"out", "keep the PDF here", "FILE"});
    cl.addOption({"list", "write a list printout sample here", "FILE"});
    cl.addOption({"summary", "write a statement summary sample here", "FILE"});
    cl.process(app);
    const int rows = cl.value("rows").toInt(), runs = std::max(1, cl.value("runs").toInt());

    if (cl.isSet("list")) writeListSample(cl.value("list"));
    if (cl.isSet("summary")) writeSummarySample(cl.value("summary"));
    const TableSource data = statementLines(rows);
    Report r;
    r.name = "bench";
    define(r, data);
    // Removed with its contents when main returns, so the workbook is never kept and the PDF only
    // with --out.
    QTemporaryDir dir;
    const QString pdf = cl.isSet("out") ? cl.value("out") : dir.filePath("bench.pdf");

    Timing prep, paint, sheet;
    int pages = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const PreparedReport p = prepare(r);
        prep.add(t.nsecsElapsed() / 1e6);
        pages = p.pageCount();
        // Restarted after the page count is read, so each stage's time covers its own work only.
        t.restart();
        QString error;
        if (!writePdf(p, pdf, r.name, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        paint.add(t.nsecsElapsed() / 1e6);
        t.restart();
        // Takes the report itself and not the prepared pages, so this time does not build on the
        // layout pass above.
        if (!writeReportXlsx(r, dir.filePath("bench.xlsx"), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        sheet.add(t.nsecsElapsed() / 1e6);
    }
    std::printf("%d rows, %d pages, PDF %lld bytes, %d runs\n", rows, pages,
                static_cast<long long>(QFileInfo(pdf).size()), runs);
    std::printf("prepare  best %8.1f ms  median %8.1f ms\n", prep.best(), prep.median());
    std::printf("pdf      best %8.1f ms  median %8.1f ms\n", paint.best(), paint.median());
    // Adds the two best times, which may come from different runs, so it can be lower than any
    // single run achieved.
    std::printf("total    best %8.1f ms\n", prep.best() + paint.best());
    std::printf("xlsx     best %8.1f ms  median %8.1f ms\n", sheet.best(), sheet.median());
    return 0;
}
