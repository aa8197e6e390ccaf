// The band report engine, read back from real PDF files: the amount patterns,
// pages, repeated headings, groups, stretching rows, totals, paper.

#include "ReportFixtures.h"
#include "reports/ReportPreview.h"
#include "reports/ReportSheet.h"
#include "reports/Sources.h"
#include "reports/TextMetrics.h"

#include <QJsonArray>
#include <QPrinter>
#include <QRegularExpression>
#include <QtTest>

using namespace dalu;
using namespace dalu::report;
using namespace fixtures;

// The tests work at two levels: some write the report to a temporary PDF and read its text or word
// boxes back, others look at the laid out bands directly, where positions are exact and in
// millimetres. A section keeps only a pointer to its data, so each test declares the source in a
// scope that outlives the layout and the writing.
class TestReport : public QObject {
    Q_OBJECT
private slots:
    void numberFormat_data();
    void numberFormat();
    void multiPageListRepeatsHeaderAndCountsPages();
    void headerOnceAndEmptyData();
    void totalsEqualRowSumsWhateverThePageBreaks_data();
    void totalsEqualRowSumsWhateverThePageBreaks();
    void groupsStartPagesAndRepeatTheirHeading();
    void keepTogetherMovesAWholeGroup();
    void longTextStretchesItsRow();
    void nothingIsClipped_data();
    void nothingIsClipped();
    void itemsUnderAGrownTextMoveDown();
    void sectionsKeepTheirOwnPaper();
    void detailRowsFollowTheirMasterRow();
};

// The two blanks that end the expected texts are part of the formatted result, so the comparison
// counts them.
void TestReport::numberFormat_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    const QString a = kAmount, l = kAmountLong, xl = kAmountLonger;
    QTest::newRow("thousands") << 1234567.891 << a << "1 234 567.89  ";
    QTest::newRow("small") << 12.5 << a << "12.50  ";
    QTest::newRow("below one") << 0.5 << a << "0.50  ";
    QTest::newRow("zero") << 0.0 << a << "0.00  ";
    QTest::newRow("negative") << -1234.5 << a << "-1 234.50  ";
    // The sign is judged after rounding: -0.004 becomes zero at two decimals, and zero carries no
    // minus.
    QTest::newRow("negative rounds to zero") << -0.004 << a << "0.00  ";
    // The nearest double to 2.675 lies slightly below it, so rounding the raw binary value would
    // give 2.67. The expected 2.68 is the rounding of the decimal number as a person writes it.
    QTest::newRow("half away from zero") << 2.675 << a << "2.68  ";
    QTest::newRow("sum noise") << 0.1 + 0.2 << a << "0.30  ";
    // The carry runs through all the digits and opens a new group of thousands.
    QTest::newRow("rounding carries") << 999999.995 << a << "1 000 000.00  ";
    QTest::newRow("fills the pattern") << 999999999999.99 << a << "999 999 999 999.99  ";
    // Wider than the pattern's 12 places: every digit kept, grouped the same way.
    QTest::newRow("wider than the pattern") << 12345678901234.5 << a << "12 345 678 901 234.50  ";
    QTest::newRow("long") << 123456789012345.0 << l << "123 456 789 012 345.00  ";
    // Twenty-one digits before the point, more than a double can tell apart, yet the text must
    // still show them grouped and with two decimals.
    QTest::newRow("longer, beyond a double's digits") << 1e20 << xl << "100 000 000 000 000 000 000.00  ";
    QTest::newRow("negative long") << -987654321.1 << l << "-987 654 321.10  ";
    // A value that is no finite number gives an empty text, without even the closing blanks.
    QTest::newRow("not a number") << qQNaN() << a << "";
    QTest::newRow("infinite") << qInf() << a << "";
}

void TestReport::numberFormat() {
    QFETCH(double, value);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QCOMPARE(formatNumber(value, pattern), text);
}

void TestReport::multiPageListRepeatsHeaderAndCountsPages() {
    QTemporaryDir dir;
    const TableSource data = payments(150);
    ListLayout l = paymentLayout();
    // Repeating the header is switched on here only; headerOnceAndEmptyData keeps the layout's own
    // setting and expects a single header.
    l.repeatHeader = true;
    Report r;
    r.name = "JOURNAL_PAIEMENT";
    buildList(r.section(), l);
    r.sections[0]->data = &data;
    const QString path = writeTemp(dir, r, "list.pdf");
    const QStringList pages = pdfPages(path);
    const int n = int(pages.size());
    // With fewer pages the checks on repeated headings and on page numbers would prove little.
    QVERIFY2(n >= 4, qPrintable(QString::number(n)));
    // The logo once, on the first page, at its own size (240 x 120).
    const QStringList images = run("pdfimages", {"-list", path}).split('\n', Qt::SkipEmptyParts).mid(2);
    // The first two lines pdfimages prints are its table heading and are skipped, so one line left
    // means one image in the whole file.
    QCOMPARE(images.size(), 1);
    // The columns compared are the page, the image number, the type, the width and the height. The
    // width and height are in pixels, so a logo resampled on its way into the file would fail.
    QCOMPARE(images[0].split(' ', Qt::SkipEmptyParts).mid(0, 5), QStringList({"1", "0", "image", "240", "120"}));

    QVERIFY(pages[0].contains("SARL BATIR PLUS"));
    QVERIFY(pages[0].contains("JOURNAL_PAIEMENT"));
    QVERIFY(pages[0].contains("Imprimé le : 15/12/2026 10:30:00"));
    QVERIFY(pages[0].contains("ADRESSE : 12 rue des Oliviers, Blida"));
    static const QRegularExpression rowId("Row-(\\d{4})");
    // Carried from page to page, so a row lost or printed twice at a page break shows up as a
    // wrong number on the next row read.
    int next = 1;
    for (int i = 0; i < n; ++i) {
        const QString& page = pages[i];
        QVERIFY2(page.contains(QString("Page %1/%2").arg(i + 1).arg(n)), qPrintable(page.right(200)));
        QVERIFY2(page.contains("N° CHEQUE") && page.contains("MONTANT"), qPrintable(QString::number(i)));
        QCOMPARE(page.contains("JOURNAL_PAIEMENT"), i == 0); // the title once
        // The header stands above the page's rows.
        QVERIFY(page.indexOf("OBSERVATION") < page.indexOf("Row-"));
        // Every row exactly once, in order.
        for (auto it = rowId.globalMatch(page); it.hasNext();)
            QCOMPARE(it.next().captured(1).toInt(), next++);
    }
    // The counter stands one past the last row read: 151 means that rows 1 to 150 all came out,
    // including those at the end.
    QCOMPARE(next, 151);
    QVERIFY(pages.last().contains("T OT A L"));
}

void TestReport::headerOnceAndEmptyData() {
    QTemporaryDir dir;
    const TableSource many = payments(150);
    const TableSource none = payments(0);
    // The same layout is run with 150 rows and with none, so the two outcomes differ only by the
    // data.
    for (const TableSource* data : {&many, &none}) {
        Report r;
        buildList(r.section(), paymentLayout());
        r.sections[0]->data = data;
        const QStringList pages = pdfPages(writeTemp(dir, r, "once.pdf"));
        // Counted over all the pages rather than looked for on the first, so that a header
        // repeated further on is caught.
        int headers = 0;
        for (const QString& p : pages)
            headers += p.count("N° CHEQUE RECU");
        QCOMPARE(headers, data->rowCount() > 0 ? 1 : 0); // and never over no rows
        // With no rows the title and the closing line still print, the total 0.
        QVERIFY(pages[0].contains("JOURNAL_PAIEMENT"));
        if (data->rowCount() == 0) {
            QCOMPARE(pages.size(), 1);
            QVERIFY(pages[0].contains("T OT A L"));
            // The blank in front keeps an amount such as 10.00 from passing for zero.
            QVERIFY(pages[0].contains(" 0.00"));
            QVERIFY(pages[0].contains("Page 1/1"));
        }
    }
}

void TestReport::totalsEqualRowSumsWhateverThePageBreaks_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<PageSetup>("page");
    // The papers and margins differ so that the page breaks fall after different rows, while the
    // total must stay the sum of the data.
    QTest::newRow("A4 landscape, 5 mm") << 173 << PageSetup::a4Landscape(5);
    QTest::newRow("A4 portrait, 25 mm") << 173 << PageSetup::a4Portrait(25);
    QTest::newRow("Letter landscape") << 61 << PageSetup::letterLandscape(10);
}

void TestReport::totalsEqualRowSumsWhateverThePageBreaks() {
    QFETCH(int, rows);
    QFETCH(PageSetup, page);
    QTemporaryDir dir;
    const TableSource data = payments(rows);
    Report r;
    buildList(r.section(), paymentLayout(page));
    r.sections[0]->data = &data;
    const QStringList pages = pdfPages(writeTemp(dir, r, "sum.pdf"));
    // At least one page break is needed for the test to mean anything.
    QVERIFY(pages.size() >= 2);

    // Sum what the pages show on the rows, then read the printed total.
    static const QRegularExpression amount("Row-\\d{4}.*?((?:\\d{1,3} )*\\d{1,3}\\.\\d\\d)\\s*$",
                                           QRegularExpression::MultilineOption);
    // The pattern takes the amount that ends a row's line, in groups of up to three digits parted
    // by blanks. The blanks are removed before the conversion: "1 234.50" is read as 1234.5.
    double shown = 0;
    int count = 0;
    for (const QString& p : pages)
        for (auto it = amount.globalMatch(p); it.hasNext(); ++count)
            shown += it.next().captured(1).remove(' ').toDouble();
    // Checked before the sums: a row the pattern missed would otherwise look like a wrong total.
    QCOMPARE(count, rows);
    static const QRegularExpression total("T OT A L\\s+((?:\\d{1,3} )*\\d{1,3}\\.\\d\\d)");
    const auto m = total.match(pages.last());
    QVERIFY2(m.hasMatch(), qPrintable(pages.last().right(400)));
    // The reference is added up from the source itself, whose column 5 holds the amount, so it
    // depends on neither the layout nor the PDF.
    double expected = 0;
    for (int i = 0; i < rows; ++i)
        expected += data.value(i, 5).toDouble();
    // The captured text stops at the last decimal, so the two blanks that end a formatted amount
    // are put back before comparing.
    QCOMPARE(m.captured(1) + "  ", formatNumber(expected, kAmountLong));
    // Both sums are compared as formatted texts, because adding the printed values and adding the
    // stored ones can differ in the last bits of a double.
    QCOMPARE(formatNumber(shown, kAmountLong), formatNumber(expected, kAmountLong));
}

// Statement lines by block: a new page per block, the block heading over
// every page of its block, a subtotal under each.
void TestReport::groupsStartPagesAndRepeatTheirHeading() {
    TableSource data({"BLOC", "TYPE1", "TRAVAUX", "MONTANT"});
    // B2 is the block that overflows: its 70 rows of 5 mm take 350 mm, more than the 277 mm
    // between the margins of an A4 page. B1 and B3 fit on one page each, which gives four pages or
    // more.
    const QList<QPair<QString, int>> blocks = {{"B1", 4}, {"B2", 70}, {"B3", 3}};
    for (const auto& [bloc, n] : blocks)
        for (int i = 1; i <= n; ++i)
            data.append({bloc, "R+" + bloc.right(1), QString("%1-travaux-%2").arg(bloc).arg(i), 100.0 * i});

    Report r;
    Section& s = r.section(PageSetup::a4Portrait(10));
    s.data = &data;
    Group& g = s.groupBy("BLOC");
    g.newPage = true;
    g.repeatHeader = true;
    // The title takes 7 mm and the captions under it 5 mm, so the rows start right below the
    // captions.
    g.header.height = 12;
    g.header << text({0, 0, 190, 7},
                     [](const Context& c) {
                         return "DECOMPTE, BLOC: " + c.field("BLOC").toString() +
                                ", TYPE:" + c.field("TYPE1").toString();
                     }).bold().size(12)
             << text({0, 7, 120, 5}, "TRAVAUX").bold().frame()
             << text({120, 7, 70, 5}, "MONTANT").bold().frame();
    s.row << text({0, 0, 120, 5}, field("TRAVAUX")).frame()
          << text({120, 0, 70, 5}, field("MONTANT")).pattern(kAmount).right().frame();
    g.footer << text({0, 0, 120, 6}, concat("Sous-total ", "BLOC")).bold()
             << text({120, 0, 70, 6}, sumOf("MONTANT")).pattern(kAmount).right().bold();
    s.pageFooter << text({0, 0, 190, 6}, pageOfPages()).center();

    QTemporaryDir dir;
    const QStringList pages = pdfPages(writeTemp(dir, r, "groups.pdf"));
    QVERIFY2(pages.size() >= 4, qPrintable(QString::number(pages.size())));
    // Takes a block's name only when it differs from the one before. The two or more pages of B2
    // count once, while a block that came back later would appear twice.
    QStringList seen;
    for (const QString& page : pages) {
        static const QRegularExpression head("BLOC: (B\\d), TYPE:R\\+(\\d)");
        const auto m = head.match(page);
        QVERIFY2(m.hasMatch(), qPrintable(page.left(300)));
        const QString bloc = m.captured(1);
        // The type is made from the digit of the block, so this catches a heading that mixes the
        // fields of two blocks, for instance on a repeated heading.
        QCOMPARE(m.captured(2), bloc.right(1));
        // The heading first; every row on the page belongs to its block.
        QVERIFY(page.indexOf("BLOC:") < page.indexOf("-travaux-"));
        static const QRegularExpression rowBloc("(B\\d)-travaux-");
        // Looks at the rows printed on this page alone; one row of the next block here would mean
        // that the block did not start a page.
        for (auto it = rowBloc.globalMatch(page); it.hasNext();)
            QCOMPARE(it.next().captured(1), bloc);
        if (seen.isEmpty() || seen.last() != bloc) seen << bloc;
    }
    QCOMPARE(seen, QStringList({"B1", "B2", "B3"}));
    const QString all = pages.join('\f');
    // The amounts are 100 times the row number, so n rows add up to 50 x n x (n + 1): 1 000 for 4
    // rows, 248 500 for 70 and 600 for 3. A subtotal not reset between blocks would carry the
    // earlier ones.
    QVERIFY(QRegularExpression("Sous-total B1\\s+1 000.00").match(all).hasMatch());
    QVERIFY(QRegularExpression("Sous-total B2\\s+248 500.00").match(all).hasMatch());
    QVERIFY(QRegularExpression("Sous-total B3\\s+600.00").match(all).hasMatch());

    // As a sheet: the captions come from the block heading, every row once,
    // each group under its own title and over its subtotal.
    QString error;
    QVERIFY2(writeReportXlsx(r, dir.filePath("groups.xlsx"), &error), qPrintable(error));
    const QJsonArray rows = readXlsx(dir.filePath("groups.xlsx"))["rows"].toArray();
    auto cell = [&](int row, int col) -> QJsonValue {
        return rows[row].toArray()[col].toArray()[0];
    };
    // One line of captions, a title and a subtotal for each of the three groups, and 4 + 70 + 3
    // rows: 84 lines in all. Page footers and repeated headings add none.
    QCOMPARE(rows.size(), 1 + 3 * 2 + 77);
    QCOMPARE(cell(0, 0).toString(), "TRAVAUX");
    QCOMPARE(cell(0, 1).toString(), "MONTANT");
    QCOMPARE(cell(1, 0).toString(), "DECOMPTE, BLOC: B1, TYPE:R+1");
    QCOMPARE(cell(2, 0).toString(), "B1-travaux-1");
    QCOMPARE(cell(6, 0).toString(), "Sous-total B1");
    QCOMPARE(cell(6, 1).toDouble(), 1000.0);
    QCOMPARE(cell(7, 0).toString(), "DECOMPTE, BLOC: B2, TYPE:R+2");
    QCOMPARE(cell(82, 0).toString(), "B3-travaux-3");
    QCOMPARE(cell(83, 1).toDouble(), 600.0);
}

void TestReport::keepTogetherMovesAWholeGroup() {
    // Two groups of 30 rows on a page that holds about 45: without keep
    // together the second group starts under the first; with it, on page 2.
    TableSource data({"G", "N"});
    // Group A takes 6 + 30 x 6 = 186 mm of the 277 mm available. The 91 mm left hold the start of
    // B but not the whole of it, so the setting alone decides where B goes.
    for (int i = 0; i < 60; ++i)
        data.append({i < 30 ? "A" : "B", i});
    for (bool keep : {false, true}) {
        Report r;
        Section& s = r.section(PageSetup::a4Portrait(10));
        s.data = &data;
        Group& g = s.groupBy("G");
        g.keepTogether = keep;
        g.header << text({0, 0, 100, 6}, concat("Groupe ", "G")).bold();
        s.row << text({0, 0, 100, 6}, field("N"));
        // The laid out pages are enough here; no PDF is written.
        const PreparedReport p = prepare(r, kPrinted);
        // Stays at -1 if the heading of B is found nowhere, which fails both comparisons below.
        // The heading is known by its band and by row 30, the first row of B.
        int pageOfB = -1;
        for (int i = 0; i < p.pageCount() && pageOfB < 0; ++i)
            for (const PlacedBand& b : p.pages[i].bands)
                if (b.band == &g.header && b.context.row == 30) pageOfB = i;
        QCOMPARE(pageOfB, keep ? 1 : 0);
    }
    // Without keep together, a heading that would end a page goes with its
    // first row to the next: 44 rows of A under their heading leave room for
    // B's heading only (277 mm: 6 + 44 x 6 + 6).
    TableSource tight({"G", "N"});
    // Heading and rows of A end at 270 mm. The 7 mm left would take B's heading of 6 mm, but not
    // the 12 mm of the heading with a row under it.
    for (int i = 0; i < 50; ++i)
        tight.append({i < 44 ? "A" : "B", i});
    Report r;
    Section& s = r.section(PageSetup::a4Portrait(10));
    s.data = &tight;
    Group& g = s.groupBy("G");
    g.header << text({0, 0, 100, 6}, concat("Groupe ", "G")).bold();
    s.row << text({0, 0, 100, 6}, field("N"));
    const PreparedReport p = prepare(r, kPrinted);
    // No title, summary or footer is set, so the last band placed on the page is a row of A, the
    // one numbered 43 from zero.
    const PlacedBand& lastOnFirst = p.pages[0].bands.last();
    QCOMPARE(lastOnFirst.context.row, 43);
    QCOMPARE(p.pages[1].bands.first().band, &g.header);
    QCOMPARE(p.pages[1].bands.first().context.row, 44);
}

void TestReport::longTextStretchesItsRow() {
    TableSource data({"ID", "TRAVAUX", "QTE"});
    QString longText;
    // Forty words from mot01 to mot40, 239 characters once trimmed, far too long for one line of a
    // 60 mm cell. Their common start lets them be picked out of the PDF further down.
    for (int i = 1; i <= 40; ++i)
        longText += QString("mot%1 ").arg(i, 2, 10, QChar('0'));
    for (int i = 1; i <= 8; ++i)
        data.append({QString("R%1").arg(i, 3, 10, QChar('0')), i == 4 ? longText.trimmed() : "court", i});

    Report r;
    Section& s = r.section(PageSetup::a4Portrait(10));
    s.data = &data;
    // A minimum: rows with short texts keep it, and a wrapped text may push its own row beyond it.
    s.row.height = 6;
    s.row << text({0, 0, 25, 6}, field("ID")).frame()
          << text({25, 0, 60, 6}, field("TRAVAUX")).frame().wrap()
          << text({85, 0, 25, 6}, field("QTE")).right().frame();

    // The same report is checked twice, first as laid out bands and then in the PDF, so a drawing
    // that ignores the computed height is found as well.
    const PreparedReport p = prepare(r, kPrinted);
    const QList<PlacedBand>& rows = p.pages[0].bands;
    QCOMPARE(rows.size(), 8);
    for (int i = 0; i < rows.size(); ++i) {
        // Only the fourth row may grow; the hundredth of a millimetre allows for rounding in the
        // computed height.
        QCOMPARE(rows[i].height > 6.01, i == 3);
        // Rows follow one another with neither gap nor overlap, so the rows after the tall one
        // must have moved down by its extra height.
        if (i > 0) QCOMPARE(rows[i].y, rows[i - 1].y + rows[i - 1].height);
    }
    QVERIFY(rows[3].height > 4 * 6); // several lines

    // In the PDF: the long text lies between its row's top and the next row.
    QTemporaryDir dir;
    const QList<Word> words = pdfWords(writeTemp(dir, r, "stretch.pdf"));
    // Gives the first word with exactly this text and ends the run if there is none, since the
    // comparisons that follow would make no sense without it.
    auto find = [&](const QString& t) {
        for (const Word& w : words)
            if (w.text == t) return w;
        qFatal("no word %s", qPrintable(t));
    };
    const Word r3 = find("R003"), r5 = find("R005");
    double lowest = 0;
    int lines = 0;
    double lastY = -1;
    for (const Word& w : words) {
        if (!w.text.startsWith("mot")) continue;
        QVERIFY(w.yMin > r3.yMax); // under the row above
        // Word boxes are in points, 72 to the inch, and the layout is in millimetres, 25.4 to the
        // inch. The cell runs from 35 to 95 mm on the page, about 99.2 to 269.3 points.
        QVERIFY(w.xMin >= (10 + 25) * 72 / 25.4 && w.xMax <= (10 + 85) * 72 / 25.4); // inside its cell (10 mm margin)
        lowest = std::max(lowest, w.yMax);
        // A new line is counted when a word starts more than one point lower than the last line
        // did; smaller differences are taken as the same line.
        if (w.yMin > lastY + 1) ++lines, lastY = w.yMin;
    }
    QVERIFY(lines >= 4);
    // The lowest word of the tall cell must end above the text of the next row, or the two would
    // print over each other.
    QVERIFY2(lowest < r5.yMin, qPrintable(QString("%1 %2").arg(lowest).arg(r5.yMin)));
}

// A word wider than its box, or a one-line text (an amount) wider than its
// box, prints smaller and whole inside the box; a text that fits keeps its size.
void TestReport::nothingIsClipped_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("shrinks");
    QTest::newRow("long word, wrapped") << "ADMINISTRATIVEMENT" << true << 14.0 << true;
    // Neither word alone is too wide for the box, so breaking at the blank is enough and the size
    // must not change.
    QTest::newRow("words wrap first") << "BLOC ADMINISTRATIF" << true << 34.0 << false;
    QTest::newRow("amount on one line") << "1 234 567 890 123.45" << false << 20.0 << true;
    QTest::newRow("fits") << "EXTÉRIEUR" << false << 40.0 << false;
}

void TestReport::nothingIsClipped() {
    QFETCH(QString, content);
    QFETCH(bool, wrap);
    QFETCH(double, width);
    QFETCH(bool, shrinks);
    Report r;
    Section& s = r.section(PageSetup::a4Portrait(10));
    // Room for two lines of 10 points with the cell's margins.
    s.title.height = 10;
    s.title << text({20, 0, width, 10}, content).size(10).wrap(wrap).frame();
    // The size is asked for the same item and text that are then drawn, and compared with the 10
    // points set above; the PDF check below tells whether that size was enough.
    QCOMPARE(fittedPointSize(s.title.items[0], content) < 10, shrinks);
    QTemporaryDir dir;
    const QList<Word> words = pdfWords(writeTemp(dir, r, "clip.pdf"));
    const QStringList expected = content.split(' ');
    // A word broken in two, or one that was cut away, would change the count before any text is
    // compared.
    QCOMPARE(words.size(), expected.size());
    for (int i = 0; i < words.size(); ++i) {
        QCOMPARE(words[i].text, expected[i]);
        // The box starts 30 mm from the paper's edge, 10 of margin and 20 of its own offset. For
        // the 14 mm case that allows about 85.0 to 124.7 points.
        QVERIFY2(
            words[i].xMin >= 30 * 72 / 25.4 && words[i].xMax <= (30 + width) * 72 / 25.4,
            qPrintable(
                QString("%1: %2-%3").arg(words[i].text).arg(words[i].xMin).arg(words[i].xMax)));
    }
}

// Stacked lines: when one wraps, those under it (across) move down by as
// much, and the band grows; what stands beside it stays.
void TestReport::itemsUnderAGrownTextMoveDown() {
    Band b;
    // Higher than the items need, the lowest ending at 15 mm. The growth must be added to this
    // height and not absorbed by the free space at the bottom.
    b.height = 20;
    QString name;
    for (int i = 0; i < 30; ++i)
        name += "NOM ";
    b << text({0, 0, 60, 5}, name.trimmed()).wrap() << text({0, 5, 60, 5}, "DESSOUS")
      << text({70, 0, 30, 5}, "A COTE") << text({80, 10, 20, 5}, "A DROITE");
    double h = 0;
    // The rectangles come in the order the items were added, so the indexes below follow the texts
    // above.
    const QList<QRectF> at = placedItems(b, Context{}, &h);
    // What the wrapped text takes beyond its own 5 mm; the other positions are all expressed by
    // it, so the test does not depend on the font's exact line height.
    const double grew = at[0].height() - 5;
    QVERIFY(grew > 5);
    QCOMPARE(at[1].top(), 5 + grew);
    QCOMPARE(at[2].top(), 0.0);
    // This item lies lower than the text that grew, but starts at 80 mm across while that text
    // ends at 60. Being lower is not enough to be moved.
    QCOMPARE(at[3].top(), 10.0);
    QCOMPARE(h, 20 + grew);
    // Measuring a band and placing its items must give one height, or page breaks would be decided
    // on another height than the one drawn.
    QCOMPARE(bandHeight(b, Context{}), h);
}

void TestReport::sectionsKeepTheirOwnPaper() {
    // A statement: detail on Letter landscape, then its summary on A4 portrait.
    Report r;
    // Neither section has data: a title and a page footer are enough to give each its page.
    Section& a = r.section(PageSetup::letterLandscape(10));
    a.title << text({0, 0, 100, 8}, "DETAIL");
    a.pageFooter << text({0, 0, 100, 6}, pageOfPages());
    Section& b = r.section(PageSetup::a4Portrait(10));
    b.title << text({0, 0, 100, 8}, "RECAPITULATIF");
    b.pageFooter << text({0, 0, 100, 6}, pageOfPages());
    QTemporaryDir dir;
    const QString path = writeTemp(dir, r, "two.pdf");
    const QStringList pages = pdfPages(path);
    QCOMPARE(pages.size(), 2);
    // The numbering runs through the whole report: the second section goes on with page 2 and both
    // footers know the total of two.
    QVERIFY(pages[0].contains("DETAIL") && pages[0].contains("Page 1/2"));
    QVERIFY(pages[1].contains("RECAPITULATIF") && pages[1].contains("Page 2/2"));
    // With a page range pdfinfo gives a size for each page, where it would otherwise show only the
    // first.
    const QString info = run("pdfinfo", {"-f", "1", "-l", "2", path});
    // Letter on its side is 11 by 8.5 inches, which makes 792 by 612 points. A4 upright is 210 by
    // 297 mm, about 595 by 842.
    QVERIFY2(QRegularExpression("Page +1 size: +792 x 612 pts").match(info).hasMatch(), qPrintable(info));
    QVERIFY2(QRegularExpression("Page +2 size: +595(\\.\\d+)? x 842").match(info).hasMatch(), qPrintable(info));
    QVERIFY(QRegularExpression("PDF version: +1.6").match(info).hasMatch());

    // A printer that takes a new paper between pages (this one prints to a
    // file, as the system's printing does) gives each page its own: the
    // summary stays upright on A4 after the Letter landscape detail.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    const PreparedReport prepared = prepare(r, kPrinted);
    // The printer gets the paper of the first page before printing starts; the change to A4 then
    // has to come from printReport.
    printer.setPageLayout(prepared.pages[0].section->page.pageLayout());
    QVERIFY(printReport(prepared, printer));
    const QString printed = run("pdfinfo", {"-f", "1", "-l", "2", dir.filePath("printed.pdf")});
    QVERIFY2(QRegularExpression("Page +1 size: +792 x 612 pts").match(printed).hasMatch(),
             qPrintable(printed));
    QVERIFY2(QRegularExpression("Page +2 size: +595(\\.\\d+)? x 842").match(printed).hasMatch(),
             qPrintable(printed));
    const QList<Word> words = pdfWords(dir.filePath("printed.pdf"));
    const auto recap = std::find_if(words.begin(), words.end(), [](const Word& w) { return w.text == "RECAPITULATIF"; });
    QVERIFY(recap != words.end());
    // Word pages count from 1, unlike the list of prepared pages, which starts at 0.
    QCOMPARE(recap->page, 2);
    // The page size alone would not reveal a summary drawn sideways. A long word set upright has a
    // box wider than it is high.
    QVERIFY(recap->xMax - recap->xMin > recap->yMax - recap->yMin); // upright
}

// A supplier statement with the lines of each purchase under its row; the
// lines come as a grid's shown rows would (a sheet table).
void TestReport::detailRowsFollowTheirMasterRow() {
    const TableSource statement({"NUM", "OPERATION", "NET_A_PAYER"},
                                {{1, "Ancien solde", 0.0}, {2, "Achat", 1500.0}, {3, "Versement", 0.0}, {4, "Achat", 80.0}});
    // Keyed by the NUM of the statement row. Only the two purchases, 2 and 4, have lines, so rows
    // with and without details alternate.
    const QHash<int, QList<QVariantList>> lines = {
        {2, {{"CIMENT CPJ 42.5", 10, 100.0}, {"ROND A BETON 12", 5, 100.0}}}, {4, {{"SABLE", 2, 40.0}}}};
    Report r;
    Section& s = r.section(PageSetup::a4Landscape(5));
    s.data = &statement;
    s.row << text({0, 0, 20, 6}, field("NUM")) << text({20, 0, 80, 6}, field("OPERATION"))
          << text({100, 0, 40, 6}, field("NET_A_PAYER")).pattern(kAmount).right();
    s.detail.rows = [&lines](const Context& master) -> std::shared_ptr<const DataSource> {
        const QList<QVariantList> rows = lines.value(master.field("NUM").toInt());
        // A null source means no detail rows, and the next statement row follows directly.
        if (rows.isEmpty()) return nullptr;
        SheetTable t;
        for (const char* caption : {"Produit", "Qte", "Prix"})
            t.columns.append(SheetColumn{caption, {}, ValueKind::Text, 0});
        t.rowCount = rows.size();
        // The rows are captured by value because the table is read after this callback has
        // returned, when its local list is gone.
        t.value = [rows](qsizetype row, int col) { return rows[row][col]; };
        // The names are given to the columns by position and are what field() looks up in the
        // detail row; the captions set above are separate, so both lists must keep the same order.
        return std::make_shared<SheetSource>(t, QStringList{"PRODUIT", "QTE", "PRIX_ACHAT"});
    };
    s.detail.row << text({20, 0, 80, 5}, field("PRODUIT")).italic()
                 << text({100, 0, 40, 5}, field("QTE")).right()
                 << text({140, 0, 40, 5}, field("PRIX_ACHAT")).pattern(kAmount).right();
    QTemporaryDir dir;
    const QStringList pages = pdfPages(writeTemp(dir, r, "detail.pdf"));
    QCOMPARE(pages.size(), 1);
    QStringList order;
    // Runs of blanks between the columns are reduced to one and empty lines dropped, so the
    // comparison covers the texts and their order but not the spacing.
    for (const QString& l : pages[0].split('\n'))
        if (!l.trimmed().isEmpty()) order << l.simplified();
    QCOMPARE(order, QStringList({"1 Ancien solde 0.00", "2 Achat 1 500.00", "CIMENT CPJ 42.5 10 100.00",
                                 "ROND A BETON 12 5 100.00", "3 Versement 0.00", "4 Achat 80.00",
                                 "SABLE 2 40.00"}));
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
