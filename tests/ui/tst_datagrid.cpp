// The grid on rows read from the real server: the display formats, the find
// filter on displayed text, the header's value filters, the footer over the
// rows that pass, the column chooser, bands, the current row across a refresh,
// sorting, double-click, and the one editable column.

#include "data/RowSet.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"
#include "ui/DataGrid.h"
#include "ui/DataGridHeader.h"
#include "ui/Formats.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>
#include <random>

using namespace dalu;

namespace {

// Drives DataGrid from a RowSet to what the user sees: rows go in through setRows, the find text
// and header filters decide which pass, and the tests read the result back as displayed texts,
// footer texts and source row numbers. A second setRows stands for a refresh, which must keep the
// filters and, when a key is set, the current row. The database tests share the payments that init
// rewrites before each test, so none depends on what an earlier one changed. The ORDER BY below
// matters: payment n is source row n - 1, and several tests compare those row numbers.
const QString kPayments = QStringLiteral(
    "SELECT NUM_PAIEMENT, DATE_PAIEMENT, MODE_REGLEMENT, COMPTE1, OBSERVATION, MONTANT, VALIDE, "
    "CREE_PAR FROM PROJET_CONTRAT_PAIEMENT ORDER BY NUM_PAIEMENT");

// Statement lines as the statement screen reads them (block, works, contract,
// current), here as literal rows.
const QString kLines = QStringLiteral(
    "SELECT CAST(TRIM(B) AS VARCHAR(20)) AS BLOC, CAST(TRIM(T) AS VARCHAR(20)) AS TYPE1, "
    "CAST(TRIM(W) AS VARCHAR(40)) AS TRAVAUX, CAST(P AS DOUBLE PRECISION) AS PRIX, "
    "CAST(QM AS DOUBLE PRECISION) AS QTE_MARCHE, CAST(P * QM AS DOUBLE PRECISION) AS "
    "MONTANT_MARCHE, "
    "CAST(Q AS DOUBLE PRECISION) AS QTE, CAST(P * Q AS DOUBLE PRECISION) AS MONTANT_ACTUELLE, "
    "CAST(TRIM(U) AS VARCHAR(20)) AS CREE_PAR FROM ("
    "SELECT 'A' B, 'RDC' T, 'Béton armé' W, 100 P, 10 QM, 4 Q, 'ALI' U FROM RDB$DATABASE UNION ALL "
    "SELECT 'A', 'RDC', 'Carrelage', 25.5, 40, 0, 'ALI' FROM RDB$DATABASE UNION ALL "
    "SELECT 'B', 'ETAGE', 'Enduit', 12, 100, 30, 'ALI' FROM RDB$DATABASE)");

// Column positions follow this order, and sorting uses one directly: index 2 in the view is
// MODE_REGLEMENT. CREE_PAR starts hidden but is still read by the query, so tests can check that
// hidden values are not searched until the column is shown.
QList<GridColumn> paymentColumns() {
    return {{"NUM_PAIEMENT", "N°", ColumnKind::Integer, 0, true, {}, Footer::Count},
            {"DATE_PAIEMENT", "DATE", ColumnKind::Date},
            {"MODE_REGLEMENT", "MODE REGLEMENT"},
            {"COMPTE1", "COMPTE"},
            {"OBSERVATION", "OBSERVATION"},
            {"MONTANT", "MONTANT", ColumnKind::Money, 0, true, {}, Footer::Sum},
            {"VALIDE", "VALIDE", ColumnKind::Check},
            {.field = "CREE_PAR", .caption = "Crée Par", .visible = false}};
}

// Walks visibleRows, which holds source row numbers in the order the view shows them. One
// comparison therefore checks both which rows pass the filters and how they are sorted.
QList<int> numbers(const DataGrid& g, const QString& field = QStringLiteral("NUM_PAIEMENT")) {
    QList<int> out;
    for (int r : g.visibleRows())
        out << g.value(r, field).toInt();
    return out;
}

} // namespace

// Each test builds its own grid, through paymentsGrid, linesGrid or by hand, and works on it with
// real mouse and key events where the interaction itself is under test. Payments come from a table
// that tests may change in mid-run to imitate another user's work; the statement lines are literal
// rows and always the same.
class TestDataGrid : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    QSqlDatabase db() { return tdb.other(); }

    // Returns as soon as show() is called, without waiting for the window. A test that clicks or
    // measures must first call qWaitForWindowExposed itself; those that only set a find text and
    // read values need not.
    std::unique_ptr<DataGrid> paymentsGrid() {
        auto g = std::make_unique<DataGrid>();
        g->setColumns(paymentColumns());
        g->setKey({"NUM_PAIEMENT"});
        g->setRows(RowSet::fetch(db(), kPayments));
        g->resize(1000, 360);
        g->show();
        return g;
    }

    // Two bands each hold a "Qte" and a "Montant", so columns must be addressed by field name and
    // never by caption. The key needs both fields because block A has two lines. The trailing
    // false hides the USER band from the start.
    std::unique_ptr<DataGrid> linesGrid() {
        auto g = std::make_unique<DataGrid>();
        g->setBands(
            {{"BLOC", {{"BLOC", "BLOC"}, {"TYPE1", "TYPE"}}},
             {"TRAVEAU", {{"TRAVAUX", "TRAVEAU"}}},
             {"MARCHÉ",
              {{"PRIX", "Prix (HT)", ColumnKind::Money},
               {"QTE_MARCHE", "Qte", ColumnKind::Double},
               {"MONTANT_MARCHE", "Montant", ColumnKind::Money, 0, true, {}, Footer::Sum}}},
             {"ACTUELLE",
              {{"QTE", "Qte", ColumnKind::Double, 0, true, {}, Footer::Sum},
               {"MONTANT_ACTUELLE", "Montant", ColumnKind::Money, 0, true, {}, Footer::Sum}}},
             {"USER", {{"CREE_PAR", "CREE PAR"}}, false}});
        g->setKey({"BLOC", "TRAVAUX"});
        g->setRows(RowSet::fetch(db(), kLines));
        g->resize(1100, 300);
        g->show();
        return g;
    }

private slots:
    // Qt Test runs this before each test function and before each data row. Deleting first lets
    // the same payment numbers 1 to 4 be inserted again, and drops what a previous test left
    // behind, such as payment 5 or the changed amount of payment 4.
    void init() {
        tdb.otherExec("DELETE FROM PROJET_CONTRAT_PAIEMENT");
        test::fixture::contract(tdb.other(), 1, 1);
        test::fixture::account(tdb.other(), "BNA");
        const QString ins =
            QStringLiteral("INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, "
                           "NUM_PAIEMENT, DATE_PAIEMENT, "
                           "MODE_REGLEMENT, COMPTE1, VALIDE, OBSERVATION, MONTANT, CREE_PAR) "
                           "VALUES (1, 1, ?, ?, ?, ?, ?, ?, ?, ?)");
        // The four payments are picked so that filters overlap: "Cheque" gives 2 and 4, account
        // CAISSE gives 1 and 4, and both together give only 4. The amounts add up to 251 344.49.
        // Changing a value here changes the expected figures in several tests.
        tdb.otherExec(ins,
                      {1, QDate(2025, 1, 10), "Espèces", "CAISSE", 1, "Avance", 1234.5, "ALI"});
        tdb.otherExec(ins,
                      {2, QDate(2025, 2, 15), "Cheque", "BNA", 0, "Situation 1", 250000.0, "OMAR"});
        tdb.otherExec(ins, {3, QDate(2025, 3, 20), "Virement", "BNA", 1, "Retenue", 99.99, "ALI"});
        // A null observation, so one row has an empty text cell. KARIM appears in CREE_PAR alone,
        // which makes it the probe for searching a hidden column.
        tdb.otherExec(ins,
                      {4, QDate(2025, 4, 1), "Cheque", "CAISSE", 1, QVariant(), 10.0, "KARIM"});
    }

    // The kind travels as an int and formats() casts it back to ValueKind. Null values are listed
    // for money, percent and date because they must give an empty text, not a zero or a default
    // date.
    void formats_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        const int money = int(ValueKind::Money);
        QTest::newRow("money zero") << QVariant(0.0) << money << "0.00";
        QTest::newRow("money thousands") << QVariant(1234567.891) << money << "1 234 567.89";
        QTest::newRow("money negative") << QVariant(-1234.5) << money << "-1 234.50";
        // Half a cent rounds away from zero on the negative side too: -0.005 becomes -0.01, not
        // 0.00.
        QTest::newRow("money half away from zero") << QVariant(-0.005) << money << "-0.01";
        // Rounding -0.004 gives a negative zero; the sign has to go, or the user would read
        // "-0.00".
        QTest::newRow("money no minus zero") << QVariant(-0.004) << money << "0.00";
        // The rounding carries into a new thousands group, so the separator must be placed from
        // the rounded figure: 999.995 has no group, 1 000.00 has one.
        QTest::newRow("money 999.995") << QVariant(999.995) << money << "1 000.00";
        QTest::newRow("money 1e12") << QVariant(1e12) << money << "1 000 000 000 000.00";
        QTest::newRow("money binary noise") << QVariant(0.1 + 0.2) << money << "0.30";
        QTest::newRow("money integer value") << QVariant(250000) << money << "250 000.00";
        QTest::newRow("money null") << QVariant() << money << "";
        QTest::newRow("percent") << QVariant(9.0) << int(ValueKind::Percent) << "9.00%";
        QTest::newRow("percent fraction") << QVariant(0.5) << int(ValueKind::Percent) << "0.50%";
        QTest::newRow("percent null") << QVariant() << int(ValueKind::Percent) << "";
        QTest::newRow("date") << QVariant(QDate(2025, 3, 7)) << int(ValueKind::Date)
                              << "07/03/2025";
        // A timestamp shown as a date loses its time of day, so 14:05 must not appear. The filter
        // popup relies on this when a date column mixes dates and timestamps.
        QTest::newRow("date of a timestamp") << QVariant(QDateTime(QDate(2025, 3, 7), QTime(14, 5)))
                                             << int(ValueKind::Date) << "07/03/2025";
        QTest::newRow("date-time") << QVariant(QDateTime(QDate(2025, 3, 7), QTime(14, 5)))
                                   << int(ValueKind::DateTime) << "07/03/2025 14:05";
        QTest::newRow("date null") << QVariant() << int(ValueKind::Date) << "";
        QTest::newRow("double") << QVariant(12.5) << int(ValueKind::Double) << "12.5";
        QTest::newRow("double whole") << QVariant(40.0) << int(ValueKind::Double) << "40";
        QTest::newRow("double noise") << QVariant(0.1 + 0.2) << int(ValueKind::Double) << "0.3";
        QTest::newRow("integer") << QVariant(1234) << int(ValueKind::Integer) << "1234";
        QTest::newRow("text blob")
            << QVariant(QByteArray("Lot ÉTÉ")) << int(ValueKind::Text) << "Lot ÉTÉ";
        // The pair \r\n counts as one line break and gives one space, not two.
        QTest::newRow("memo on one line")
            << QVariant("a\r\nb\nc") << int(ValueKind::Memo) << "a b c";
        QTest::newRow("check has no text") << QVariant(1) << int(ValueKind::Check) << "";
    }
    void formats() {
        QFETCH(QVariant, value);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QCOMPARE(Formats::display(value, ValueKind(kind)), text);
    }

    // Either separator is accepted, whatever the locale. For the rows that must fail, the last
    // column is only a filler: parseNumber() compares the value only when ok is true.
    void parseNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("point") << "12.5" << true << 12.5;
        QTest::newRow("comma") << "12,5" << true << 12.5;
        QTest::newRow("negative") << "-3" << true << -3.0;
        // Spaces around the number and between thousands are dropped, so an amount can be typed as
        // the grid displays it.
        QTest::newRow("grouped") << " 1 234,50 " << true << 1234.5;
        QTest::newRow("text") << "abc" << false << 0.0;
        QTest::newRow("trailing letters") << "12a" << false << 0.0;
        QTest::newRow("two separators") << "1.2.3" << false << 0.0;
        // Grouping spaces are allowed before the decimal separator only. Without that limit "1,2
        // 3" would silently be read as 1.23.
        QTest::newRow("space in decimals") << "1,2 3" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
    }
    void parseNumber() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        const auto n = Formats::parseNumber(text);
        QCOMPARE(n.has_value(), ok);
        if (ok) QCOMPARE(*n, value);
    }

    // Amounts and numbers told apart without writing their texts must give
    // the answer the texts give: pairs on both sides of half cents, of the
    // 15th digit, of zero, and far apart.
    void sameTextAgreesWithTheTexts() {
        // A fixed seed makes a failing pair come back on the next run, so it can be studied.
        std::mt19937_64 rnd(20261216);
        auto uniform = [&](double lo, double hi) {
            return std::uniform_real_distribution<double>(lo, hi)(rnd);
        };
        // Hand-picked starts that random values would rarely hit: both zeros, exact half cents,
        // sums with binary noise such as 0.1 + 0.2, and amounts of 1e15 and more, where a double
        // has few or no digits left for the cents.
        QList<double> firsts = {0.0,  -0.0, 0.005, -0.005, 1.005,     2.675,       999.995, 0.125,
                                1e12, 1e15, 1e17,  -0.004, 0.1 + 0.2, 1234567.891, 0.5,     -0.5};
        for (int i = 0; i < 40000; ++i) {
            // The exponent is drawn first, so small and large amounts get a similar share; a
            // single uniform draw up to 1e12 would almost never give a small one. The cast drops
            // the fraction: 2.7 gives 2, hence a magnitude of 100.
            const double mag = std::pow(10.0, double(int(uniform(-3, 13))));
            // Rounds to thousandths, one digit finer than the cents shown. With a magnitude of
            // 100, a draw of 0.1234567 becomes 12345.67, then 12346, then 12.346.
            double a = std::round(uniform(-1, 1) * mag * 1000) / 1000; // three decimals
            if (i % 4 == 1) a += 0.005;                                // near a half cent
            // One representable step above a three-decimal value: a number that looks the same to
            // the eye but may fall on the other side of a rounding limit.
            if (i % 4 == 2) a = std::nextafter(a, 1e300);
            firsts << a;
        }
        int checked = 0;
        for (double a : std::as_const(firsts)) {
            // Makes the tiny offset below relative for large numbers and absolute for those under
            // 1. For a = 1000 it reaches 2e-11; without the factor it would vanish in the rounding
            // of the addition.
            const double scale = std::max(1.0, std::fabs(a));
            const double others[] = {a + uniform(0, 0.02),
                                     a + 0.01,
                                     a + 0.005,
                                     a + uniform(0, 2e-14) * scale,
                                     std::nextafter(a, 1e300),
                                     std::nextafter(a, -1e300),
                                     -a,
                                     a + uniform(0, 3),
                                     a * (1 + uniform(0, 1e-13))};
            for (double b : others)
                for (ValueKind k : {ValueKind::Money, ValueKind::Percent, ValueKind::Double,
                                    ValueKind::Integer}) {
                    // The written texts are the reference. sameText is asked in both orders, since
                    // an answer that depended on which amount comes first would be wrong for one
                    // of them.
                    const bool texts = Formats::display(a, k) == Formats::display(b, k);
                    if (Formats::sameText(a, b, k) != texts || Formats::sameText(b, a, k) != texts)
                        QFAIL(qPrintable(QString("%1 / %2 kind %3: texts \"%4\" \"%5\"")
                                             .arg(a, 0, 'g', 17)
                                             .arg(b, 0, 'g', 17)
                                             .arg(int(k))
                                             .arg(Formats::display(a, k), Formats::display(b, k))));
                    ++checked;
                }
        }
        // Guards against the loops being cut short unnoticed: 16 + 40 000 starts, 9 partners and 4
        // kinds make 1 440 576 comparisons.
        QVERIFY(checked > 1000000);
    }

    // The filter pop-up of number and date columns: every displayed text once,
    // in the order of the values, "(Vides)" first; the search box and the ticks
    // over texts made on demand.
    void filterPopupOfNumbersAndDates() {
        std::mt19937_64 rnd(7);
        QList<QVariantList> rows;
        const QDateTime t0(QDate(2025, 3, 5), QTime(23, 30));
        // Values chosen to share a text or just miss doing so: 1.005 shows as 1.01 while
        // 1.0049999999 shows as 1.00, and 5 comes as an int, a double and a long integer. The two
        // nulls must end up under a single "(Vides)".
        const QList<QVariant> money = {
            1.005,  1.0049999999, 1.015,   1.0150000001, -0.001, 0.001,     -0.004,
            -0.005, 0.0,          -0.0,    QVariant(),   5,      5.0,       "5.0004",
            5.001,  qlonglong(5), 999.995, 1000.0,       1e12,   QVariant()};
        for (int i = 0; i < 3000; ++i) {
            const int k = i % money.size();
            // Runs from -1000.000 to 999.999, so negative amounts are in the list too and an
            // ordering by text instead of by value would show.
            const double r = double(rnd() % 2000000) / 1000 - 1000; // three decimals
            // The first 20 rows put the picked values in the three number columns; the rest are
            // random. Times spread over about two days, so many differ only in seconds and share a
            // displayed minute. The date column mixes plain dates with timestamps of the same
            // days, which must merge into one entry. Row 3 alone puts a text in PRIX.
            rows << QVariantList{i < money.size() ? money[k] : QVariant(r),
                                 i < money.size() ? money[k] : QVariant(r / 7),
                                 i < money.size() ? money[k] : QVariant(r * 3),
                                 i % 50 == 0 ? QVariant()
                                             : QVariant(t0.addSecs(qint64(rnd() % 200000))),
                                 i % 3 == 0 ? QVariant(t0.date().addDays(i % 40))
                                            : QVariant(t0.addSecs(qint64(rnd() % 400000))),
                                 i == 3 ? QVariant("sans prix") : QVariant(r)};
        }
        // A text among the amounts of the last column: every text is written.
        const QStringList fields = {"MONTANT", "QTE", "NUM", "DATE_HEURE", "DATE", "PRIX"};
        auto g = std::make_unique<DataGrid>();
        g->setColumns({{"MONTANT", "MONTANT", ColumnKind::Money},
                       {"QTE", "QTE", ColumnKind::Double},
                       {"NUM", "NUM", ColumnKind::Integer},
                       {"DATE_HEURE", "DATE HEURE", ColumnKind::DateTime},
                       {"DATE", "DATE", ColumnKind::Date},
                       {"PRIX", "PRIX", ColumnKind::Money}});
        g->setRows(RowSet::fromValues(fields, rows));
        g->resize(900, 300);
        g->show();
        QVERIFY(QTest::qWaitForWindowExposed(g.get()));

        auto* header = static_cast<DataGridHeader*>(g->view()->horizontalHeader());
        // Clicks where the header says the filter button of that column is. If nothing opened,
        // activePopupWidget returns null, which is why each caller checks the pointer before
        // searching inside the popup.
        auto openPopup = [&](int c) -> QWidget* {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              header->filterButtonRect(c).center());
            return QApplication::activePopupWidget();
        };
        // Turns a displayed text back into a number so the order of the list can be checked.
        // "(Vides)" and "sans prix" both map to the lowest value; as the check is a strict "less
        // than", a column holding both would fail. PRIX holds no null, so the two never meet.
        // Other texts must parse, since the result is dereferenced unchecked.
        auto sortValue = [](const QString& t, ValueKind k) -> double {
            if (t == "(Vides)" || t == "sans prix") return -1e300;
            if (k == ValueKind::Date)
                return double(QDate::fromString(t, "dd/MM/yyyy").toJulianDay());
            if (k == ValueKind::DateTime)
                return double(QDateTime::fromString(t, "dd/MM/yyyy HH:mm").toSecsSinceEpoch());
            return *Formats::parseNumber(t);
        };
        for (int c = 0; c < fields.size(); ++c) {
            const ValueKind k = g->column(c).kind;
            QSet<QString> expected;
            // The expected list is built the slow way, by writing the text of each row and letting
            // the set merge equal ones. An empty text stands for a null and takes the popup's own
            // label.
            for (int r = 0; r < int(rows.size()); ++r) {
                const QString t = Formats::display(rows[r][c], k);
                expected.insert(t.isEmpty() ? QStringLiteral("(Vides)") : t);
            }
            QWidget* popup = openPopup(c);
            QVERIFY(popup);
            QAbstractItemModel* list = popup->findChild<QListView*>("filterList")->model();
            QStringList shown;
            for (int i = 0; i < list->rowCount(); ++i)
                shown << list->index(i, 0).data().toString();
            // Comparing as sets ignores repeats, so a text listed twice would pass here; the size
            // comparison after it catches that.
            QCOMPARE(QSet<QString>(shown.begin(), shown.end()), expected);
            QCOMPARE(shown.size(), expected.size()); // each text once
            for (int i = 1; i < shown.size(); ++i)
                QVERIFY2(sortValue(shown[i - 1], k) < sortValue(shown[i], k),
                         qPrintable(g->column(c).field + ": " + shown[i - 1] + " / " + shown[i]));

            // Narrowed by the search box: the texts containing it.
            const QString part = k == ValueKind::Money      ? "1.0"
                                 : k == ValueKind::DateTime ? "/03/2025 0"
                                                            : "5";
            QTest::keyClicks(popup->findChild<QLineEdit*>("filterText"), part);
            // Counts over the distinct texts, not over the rows, because the popup has one line
            // per text.
            int containing = 0;
            for (const QString& t : std::as_const(expected))
                containing += t.contains(part);
            QCOMPARE(list->rowCount(), containing);
            // Leaves without pressing OK, so the search text is not applied. The row count checked
            // after the loop depends on this: it expects only the filter set there.
            popup->close();
        }

        // Unticking one amount hides its rows, the others stay.
        const int c = 0;
        QWidget* popup = openPopup(c);
        QVERIFY(popup);
        QAbstractItemModel* list = popup->findChild<QListView*>("filterList")->model();
        // The line is looked up by its text because its position depends on the random rows. The
        // -1 check stops the test before an invalid index is used.
        int row = -1;
        for (int i = 0; i < list->rowCount(); ++i)
            if (list->index(i, 0).data().toString() == "1.01") row = i;
        QVERIFY(row >= 0);
        // Changes the tick inside the popup only; the grid's rows are filtered when the OK button
        // is pressed.
        list->setData(list->index(row, 0), Qt::Unchecked, Qt::CheckStateRole);
        QTest::mouseClick(popup->findChild<QPushButton*>("filterOk"), Qt::LeftButton);
        int kept = 0;
        // Rows are counted by displayed text, since one tick stands for each stored value that
        // shows as 1.01, the picked 1.005 and any random amount that rounds there.
        for (const QVariantList& r : std::as_const(rows))
            kept += Formats::display(r[0], ValueKind::Money) != "1.01";
        QCOMPARE(g->visibleRowCount(), kept);
        QVERIFY(kept < int(rows.size())); // 1.005 among them; 1.0049999999 stays
    }

    void findFilterMatchesDisplayedText() {
        auto g = paymentsGrid();
        g->setFindText("1 234"); // the amount as shown, "1 234.50"
        QCOMPARE(numbers(*g), QList<int>{1});
        g->setFindText("1234"); // the stored 1234.5 is not what the user sees
        QCOMPARE(numbers(*g), QList<int>{});
        g->setFindText("10/01/2025");
        QCOMPARE(numbers(*g), QList<int>{1});
        // The search ignores case for accented letters as well: È has to match the è of "Espèces".
        g->setFindText("ESPÈCES");
        QCOMPARE(numbers(*g), QList<int>{1});
        g->setFindText("karim"); // only in a hidden column
        QCOMPARE(numbers(*g), QList<int>{});
        g->setFindText("");
        QCOMPARE(numbers(*g), QList<int>({1, 2, 3, 4}));

        // Typed one key at a time, then corrected: at every step the rows
        // whose shown values contain the text.
        const QStringList steps{"c", "ch", "che", "cheq", "chequ", "cheque", "chequ", "e", "er"};
        for (const QString& text : steps) {
            g->setFindText(text);
            QList<int> expected;
            for (int r = 0; r < g->rows().rowCount(); ++r) {
                bool hit = false;
                // The expected rows come from a plain scan of each visible column's displayed
                // text, independent of any shortcut the grid takes while typing.
                for (int c = 0; c < g->columnCount(); ++c)
                    hit = hit || (g->isColumnVisible(c) &&
                                  g->displayText(r, c).contains(text, Qt::CaseInsensitive));
                if (hit) expected << g->value(r, "NUM_PAIEMENT").toInt();
            }
            QCOMPARE(numbers(*g), expected);
        }
        g->setFindText("cheque");
        QCOMPARE(numbers(*g), QList<int>({2, 4}));
        // No current row (-1) or a column past the last: an empty text.
        QCOMPARE(g->displayText(-1, 0), QString());
        QCOMPARE(g->displayText(0, g->columnCount()), QString());
    }

    // Footers follow the filter: "cheque" leaves payments 2 and 4, so the count falls from 4 to 2
    // and the sum to 250 000 + 10. sum() returns the number itself, footerText the formatted one.
    void footerCountsAndSumsTheRowsThatPass() {
        auto g = paymentsGrid();
        QCOMPARE(g->footerText("NUM_PAIEMENT"), QString("4"));
        QCOMPARE(g->footerText("MONTANT"), QString("251 344.49"));
        g->setFindText("cheque");
        QCOMPARE(g->footerText("NUM_PAIEMENT"), QString("2"));
        QCOMPARE(g->footerText("MONTANT"), QString("250 010.00"));
        QCOMPARE(g->sum("MONTANT"), 250010.0);

        // A refresh with a new row counts it when it passes the filter.
        tdb.otherExec("UPDATE PROJET_CONTRAT_PAIEMENT SET MONTANT = 20.25 WHERE NUM_PAIEMENT = 4");
        // The find text is not set again: it must survive the refresh, so the sum becomes 250 000
        // + 20.25.
        g->setRows(RowSet::fetch(db(), kPayments));
        QCOMPARE(g->footerText("MONTANT"), QString("250 020.25"));

        // A footer the screen computes from the others.
        g->setFooter("OBSERVATION", [](const DataGrid& grid) {
            // The divisor is at least 1, so a filter that hides every row gives 0 instead of a
            // division by zero.
            return QVariant(
                Formats::money(grid.sum("MONTANT") / std::max(1, grid.visibleRowCount())));
        });
        // 250 020.25 over two rows is 125 010.125, and the half cent rounds up to 125 010.13.
        QCOMPARE(g->footerText("OBSERVATION"), QString("125 010.13"));
    }

    void columnFilterFromTheHeaderCombinesWithFind() {
        auto g = paymentsGrid();
        QVERIFY(QTest::qWaitForWindowExposed(g.get()));
        const int c = g->columnIndex("COMPTE1");
        auto* header = static_cast<DataGridHeader*>(g->view()->horizontalHeader());
        auto openPopup = [&]() -> QWidget* {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              header->filterButtonRect(c).center());
            return QApplication::activePopupWidget();
        };

        QWidget* popup = openPopup();
        QVERIFY(popup);
        auto* list = popup->findChild<QListView*>("filterList");
        // Four payments but two distinct accounts, so two lines, in alphabetical order: BNA, then
        // CAISSE. Unticking the first therefore leaves the CAISSE payments 1 and 4.
        QCOMPARE(list->model()->rowCount(), 2);
        QCOMPARE(list->model()->index(0, 0).data().toString(), QString("BNA"));
        list->model()->setData(list->model()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
        QTest::mouseClick(popup->findChild<QPushButton*>("filterOk"), Qt::LeftButton);
        QVERIFY(g->hasColumnFilter(c));
        QCOMPARE(numbers(*g), QList<int>({1, 4}));

        g->setFindText("cheque");
        QCOMPARE(numbers(*g), QList<int>{4});
        QCOMPARE(g->footerText("MONTANT"), QString("10.00"));

        // The filter holds across a refresh.
        tdb.otherExec("INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, "
                      "DATE_PAIEMENT, MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT) "
                      "VALUES (1, 1, 5, '2025-05-01', 'Cheque', 'CAISSE', 0, 5.5)");
        // Payment 5 is also a cheque on CAISSE, so it passes the find text and the column filter,
        // both set before the refresh. The sum becomes 10 + 5.50.
        g->setRows(RowSet::fetch(db(), kPayments));
        QCOMPARE(numbers(*g), QList<int>({4, 5}));
        QCOMPARE(g->footerText("MONTANT"), QString("15.50"));

        // A text in the popup with every listed value kept: "contains".
        popup = openPopup();
        QVERIFY(popup);
        QTest::keyClicks(popup->findChild<QLineEdit*>("filterText"), "bn");
        // BNA is still offered although the current filter hides its rows; otherwise the user
        // could not bring a value back.
        QCOMPARE(popup->findChild<QListView*>("filterList")->model()->rowCount(), 1);
        // BNA was unticked earlier, so the only listed line has to be ticked again before OK. The
        // column then asks for "bn", which payments 2 and 3 contain, and the find text "cheque"
        // leaves payment 2.
        popup->findChild<QCheckBox*>("filterAll")->click();
        QTest::mouseClick(popup->findChild<QPushButton*>("filterOk"), Qt::LeftButton);
        QCOMPARE(numbers(*g), QList<int>{2});

        // Clears the header filters only. The find text "cheque" still holds, which is why
        // payments 1 and 3 stay hidden.
        g->clearColumnFilters();
        QVERIFY(!g->hasColumnFilter(c));
        QCOMPARE(numbers(*g), QList<int>({2, 4, 5}));
    }

    void columnChooserShowsAHiddenColumn() {
        auto g = paymentsGrid();
        QVERIFY(QTest::qWaitForWindowExposed(g.get()));
        const int c = g->columnIndex("CREE_PAR");
        QVERIFY(g->view()->isColumnHidden(c));
        QWidget* hv = g->view()->horizontalHeader()->viewport();
        // The context menu event is built by hand and sent straight to the header's viewport. It
        // carries the same point twice, local and global, because a menu is placed in screen
        // coordinates.
        QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(20, 8),
                             hv->mapToGlobal(QPoint(20, 8)));
        QApplication::sendEvent(hv, &ev);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QList<QAction*> columns;
        // Only checkable entries stand for columns, so plain commands in the menu do not upset the
        // count.
        for (QAction* a : menu->actions())
            if (a->isCheckable()) columns << a;
        QCOMPARE(columns.size(), g->columnCount()); // every column is listed
        QAction* creePar = nullptr;
        for (QAction* a : columns)
            if (a->text() == "Crée Par") creePar = a;
        // The entry must exist and be unticked, matching the hidden state; trigger() then toggles
        // it on.
        QVERIFY(creePar && !creePar->isChecked());
        creePar->trigger();
        menu->close();
        QVERIFY(!g->view()->isColumnHidden(c));
        g->setFindText("karim"); // now shown, so found
        QCOMPARE(numbers(*g), QList<int>{4});
    }

    void bandsHideAndShowTheirColumns() {
        auto g = linesGrid();
        QCOMPARE(g->bandCaptions(), QStringList({"BLOC", "TRAVEAU", "MARCHÉ", "ACTUELLE", "USER"}));
        const auto* header = static_cast<DataGridHeader*>(g->view()->horizontalHeader());
        QVERIFY(header->bandHeight() > 0);
        const int user = g->columnIndex("CREE_PAR");
        QCOMPARE(g->columnBand(user), QString("USER"));
        QVERIFY(g->view()->isColumnHidden(user));
        // "ali" occurs only in CREE_PAR. No row passes while its band is hidden, and all three
        // pass as soon as the band is shown, without the text being typed again.
        g->setFindText("ali");
        QCOMPARE(g->visibleRowCount(), 0);
        g->setBandVisible("USER", true);
        QVERIFY(!g->view()->isColumnHidden(user));
        QCOMPARE(g->visibleRowCount(), 3);

        g->setFindText("");
        g->setBandVisible("MARCHÉ", false);
        for (const char* f : {"PRIX", "QTE_MARCHE", "MONTANT_MARCHE"})
            QVERIFY(g->view()->isColumnHidden(g->columnIndex(f)));
        QVERIFY(!g->view()->isColumnHidden(g->columnIndex("QTE")));
        // Both bands have a "Qte": the footer and the find filter tell them apart.
        QCOMPARE(g->footerText("QTE"), QString("34"));
        g->setFindText("1 000.00"); // the contract amount of the first line, now hidden
        QCOMPARE(g->visibleRowCount(), 0);
        // Showing one of its columns shows the band again.
        g->setColumnVisible("PRIX", true);
        QVERIFY(g->isBandVisible("MARCHÉ"));
        QCOMPARE(g->visibleRowCount(), 1);
    }

    void currentRowStaysByKeyAcrossARefresh() {
        const QString sql =
            QStringLiteral("WITH RECURSIVE N AS (SELECT 1 AS I FROM RDB$DATABASE UNION ALL "
                           "SELECT I + 1 FROM N WHERE I < 300) "
                           "SELECT I AS NUM, 'Ligne ' || I AS NOM FROM N WHERE I <> ? ORDER BY I");
        DataGrid g;
        g.setColumns({{"NUM", "N°", ColumnKind::Integer}, {"NOM", "NOM"}});
        g.setKey({"NUM"});
        g.resize(500, 300);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QSignalSpy changed(&g, &DataGrid::currentRowChanged);
        // The parameter names the one row to leave out, so 0 keeps all 300. Later fetches pass 10
        // or 150 to imitate a row deleted by someone else.
        g.setRows(RowSet::fetch(db(), sql, {0}));
        QCOMPARE(g.currentKey(), QVariantList{1});
        QVERIFY(g.setCurrentKey({150}));
        QCOMPARE(g.currentSourceRow(), 149);
        const int y = g.view()->visualRect(g.view()->currentIndex()).top();
        // Row 150 must not sit at the very top of the view; at 0 the later comparison of positions
        // could pass by chance.
        QVERIFY(y > 0);
        // Forgets the signals of the first load and of setCurrentKey, so that the count below
        // covers the refresh alone.
        changed.clear();

        // A row above it is gone: the same row stays current, at the same place.
        g.setRows(RowSet::fetch(db(), sql, {10}));
        QCOMPARE(g.currentKey(), QVariantList{150});
        QCOMPARE(g.currentSourceRow(), 148);
        QCOMPARE(g.view()->visualRect(g.view()->currentIndex()).top(), y);
        // The current key is unchanged, but its source row moved from 149 to 148. Listeners hold
        // row numbers, so they must be told, and only once.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 148);

        // The row itself is gone: the first row.
        g.setRows(RowSet::fetch(db(), sql, {150}));
        // Without a row to keep, the grid goes to the first one and scrolls back to the top
        // instead of staying at the old place.
        QCOMPARE(g.currentKey(), QVariantList{1});
        QCOMPARE(g.view()->verticalScrollBar()->value(), 0);

        // A filter keeps the current row when it still passes.
        QVERIFY(g.setCurrentKey({123}));
        g.setFindText("12");
        QCOMPARE(g.currentKey(), QVariantList{123});
        g.setFindText("Ligne 7");
        // "Ligne 7" also matches 70 to 79, but not 123. The current row no longer passes, so the
        // first passing row takes over.
        QCOMPARE(g.currentKey(), QVariantList{7});
    }

    void sortingAndDoubleClickGiveSourceRows() {
        auto g = paymentsGrid();
        QVERIFY(QTest::qWaitForWindowExposed(g.get()));
        g->sortByColumn(g->columnIndex("MONTANT"), Qt::DescendingOrder);
        QCOMPARE(numbers(*g), QList<int>({2, 1, 3, 4}));

        QSignalSpy activated(g.get(), &DataGrid::rowActivated);
        QTableView* v = g->view();
        // View row 0 after the descending sort, which is payment 2 with the largest amount. The
        // signal must still give its source row, 1, not its place on screen.
        const QPoint cell = v->visualRect(v->model()->index(0, 2)).center();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cell); // the press of the double-click
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.at(0).at(0).toInt(), 1); // payment 2 is the second row read
        QCOMPARE(g->currentSourceRow(), 1);

        // A click on a caption sorts by that column, a second one reverses.
        auto* header = static_cast<DataGridHeader*>(v->horizontalHeader());
        const int date = g->columnIndex("DATE_PAIEMENT");
        // Aims near the left edge and the bottom of the header section, at the caption and away
        // from the filter button, where a click would open the popup instead of sorting.
        const QPoint caption(header->sectionViewportPosition(date) + 8, header->height() - 6);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, caption);
        QCOMPARE(numbers(*g), QList<int>({1, 2, 3, 4}));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, caption);
        QCOMPARE(numbers(*g), QList<int>({4, 3, 2, 1}));
        QCOMPARE(g->currentSourceRow(), 1); // still payment 2
    }

    // Both ways of leaving the editor are tried with good and bad input, because Enter and a loss
    // of focus must apply the same validation. For invalid rows the value column is not used.
    void editableColumnHandsValidatedNumbers_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("leaveCell"); // validate by leaving the cell rather than Enter
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("comma, Enter") << "12,5" << false << true << 12.5;
        QTest::newRow("point, Enter") << "12.5" << false << true << 12.5;
        QTest::newRow("grouped, leaving") << "1 234,5" << true << true << 1234.5;
        QTest::newRow("text, Enter") << "abc" << false << false << 0.0;
        QTest::newRow("text, leaving") << "12a" << true << false << 0.0;
    }
    void editableColumnHandsValidatedNumbers() {
        QFETCH(QString, typed);
        QFETCH(bool, leaveCell);
        QFETCH(bool, valid);
        QFETCH(double, value);
        QWidget w;
        auto* g = new DataGrid(&w);
        // Gives the focus somewhere to go, so that leaving the cell can be tested within the same
        // window.
        auto* next = new QLineEdit(&w);
        auto* lay = new QVBoxLayout(&w);
        lay->addWidget(g);
        lay->addWidget(next);
        g->setBands({{"TRAVEAU", {{"TRAVAUX", "TRAVEAU"}}},
                     {"ACTUELLE",
                      {{"QTE", "Qte", ColumnKind::Double, 0, true, {}, Footer::Sum},
                       {"MONTANT_ACTUELLE", "Montant", ColumnKind::Money}}}});
        g->setEditableColumn("QTE");
        g->setRows(RowSet::fetch(db(), kLines));
        w.resize(700, 300);
        w.show();
        // Waits for an active window, not merely an exposed one: the editor is found through the
        // focus widget, and keyboard focus needs an active window.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QSignalSpy edited(g, &DataGrid::cellEdited);
        QTableView* v = g->view();
        const int qte = g->columnIndex("QTE");
        v->setFocus();
        // View row 1 is the "Carrelage" line, whose quantity is 0, so any change to the cell or to
        // the footer comes from the typed text.
        v->setCurrentIndex(v->model()->index(1, qte));
        QTest::keyClick(v, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        // Makes the typed text replace the old quantity instead of being added to it.
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        if (leaveCell)
            next->setFocus();
        else
            QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (valid) {
            // cellEdited carries the source row, the field name and the parsed number, so a
            // listener never has to read the typed text. Exactly one signal is expected, even
            // though closing the editor also moves the focus.
            QTRY_COMPARE(edited.count(), 1);
            QCOMPARE(edited.at(0).at(0).toInt(), 1);
            QCOMPARE(edited.at(0).at(1).toString(), QString("QTE"));
            QCOMPARE(edited.at(0).at(2).toDouble(), value);
            QCOMPARE(g->value(1, "QTE").toDouble(), value); // shown until the refresh
            // The footer already counts the new quantity, before any refresh: 34 + 12.5 shows as
            // 46.5.
            QCOMPARE(g->footerText("QTE"), Formats::display(34 + value, ValueKind::Double));
        } else {
            // Leaves time for a late signal before checking that there was none; checking at once
            // could miss it.
            QTest::qWait(20);
            QCOMPARE(edited.count(), 0);
            QCOMPARE(g->value(1, "QTE").toDouble(), 0.0);
            // Enter on a wrong text keeps the user in the cell.
            if (!leaveCell) QCOMPARE(QApplication::focusWidget(), editor);
        }
    }

    // Columns sized to what they show: captions whole (a rate in a caption
    // included), numbers whole, the spare width to the text columns; too
    // narrow a grid squeezes the texts, never the numbers; a column the user
    // sized keeps his width.
    void columnsFitTheirContent() {
        // The only long observation is in row 700, far below what the window shows, so measuring
        // just the visible rows would make the column too narrow.
        QList<QVariantList> rows;
        for (int i = 1; i <= 1000; ++i)
            rows << QVariantList{QString("Projet %1").arg(i),
                                 i == 700
                                     ? QString("RESIDENCE DES 120 LOGEMENTS PROMOTIONNELS AIDES")
                                     : QString("Obs %1").arg(i),
                                 1234567.89 * i, 19.0 * i};
        auto g = std::make_unique<DataGrid>();
        g->setColumns({{"PROJET", "PROJET", ColumnKind::Text, 200},
                       {"OBSERVATION", "OBSERVATION"},
                       {"MONTANT_HT", "MONTANT HT", ColumnKind::Money, 0, true, {}, Footer::Sum},
                       {"MONTANT_TVA", "TVA", ColumnKind::Money, 0, true, {}, Footer::Sum}});
        g->setRows(
            RowSet::fromValues({"PROJET", "OBSERVATION", "MONTANT_HT", "MONTANT_TVA"}, rows));
        // The caption changes after the rows are in, so the width has to be worked out again: the
        // new caption is much longer than "TVA".
        g->setColumnCaption("MONTANT_TVA", "Montant TVA (19%)");
        g->resize(1600, 400);
        g->show();
        QVERIFY(QTest::qWaitForWindowExposed(g.get()));
        QHeaderView* h = g->view()->horizontalHeader();
        // Cells and header may use different fonts, so each text is measured with the metrics of
        // the part that draws it.
        const QFontMetrics cell(g->view()->font()), head(h->font());
        auto width = [&](int c) { return h->sectionSize(c); };
        auto total = [&] { return width(0) + width(1) + width(2) + width(3); };
        const int viewport = g->view()->viewport()->width();
        // Everything shown, nothing to scroll, the spare width to the texts.
        QVERIFY2(total() <= viewport && total() >= viewport - 4,
                 qPrintable(QString("%1 / %2").arg(total()).arg(viewport)));
        QVERIFY(width(1) >
                cell.horizontalAdvance("RESIDENCE DES 120 LOGEMENTS PROMOTIONNELS AIDES"));
        QVERIFY(width(3) >= head.horizontalAdvance("Montant TVA (19%)") + 8);
        // The footer is the widest text of this column: the sum over 1 000 rows has twelve digits
        // before the point, the largest cell only ten.
        QVERIFY(width(2) >= cell.horizontalAdvance(g->footerText("MONTANT_HT")) + 8);
        QVERIFY(width(2) < width(1)); // a number column stays as wide as it needs
        // Narrow: the texts give way, the numbers stay whole.
        const int amounts = width(2) + width(3);
        g->resize(500, 400);
        QCoreApplication::processEvents();
        QCOMPARE(width(2) + width(3), amounts);
        // PROJET gives up part of its requested 200, while OBSERVATION may shrink only as far as
        // its caption still fits.
        QVERIFY(width(0) < 200 && width(1) >= head.horizontalAdvance("OBSERVATION"));
        // A width the user gives stays through refreshes and resizes.
        h->resizeSection(1, 333);
        g->setRows(
            RowSet::fromValues({"PROJET", "OBSERVATION", "MONTANT_HT", "MONTANT_TVA"}, rows));
        g->resize(1400, 400);
        QCoreApplication::processEvents();
        QCOMPARE(width(1), 333);
    }

    void editableCheckColumnAndEnterAsTab() {
        QWidget w;
        auto* g = new DataGrid(&w);
        auto* next = new QLineEdit(&w);
        auto* lay = new QVBoxLayout(&w);
        lay->addWidget(g);
        lay->addWidget(next);
        g->setColumns(paymentColumns());
        g->setRows(RowSet::fetch(db(), kPayments));
        w.resize(1000, 300);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QSignalSpy edited(g, &DataGrid::cellEdited);
        QTableView* v = g->view();
        // The middle of payment 2's VALIDE cell. Its stored value is 0, so a click that takes
        // effect must report 1.
        const QPoint box = v->visualRect(v->model()->index(1, g->columnIndex("VALIDE"))).center();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, box); // read-only: nothing
        QCOMPARE(edited.count(), 0);
        g->setEditableColumn("VALIDE");
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, box);
        QCOMPARE(edited.count(), 1);
        // One click is a complete edit, with no editor to open or confirm. It reports the source
        // row, the field and the new value, in the same form as a typed number.
        QCOMPARE(edited.at(0), QVariantList({1, QString("VALIDE"), 1}));

        v->setFocus();
        // Return on the grid, with no editor open, moves the focus on to the next widget in the
        // window as Tab would.
        QTest::keyClick(v, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), next);
    }
};

// Creates the application object the widgets need and runs the private slots as tests. The include
// that follows is required because the Q_OBJECT class is declared in a .cpp file, so its generated
// code has to be compiled here.
QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
