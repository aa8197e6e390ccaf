// The grid's find filter on a large set (the scan split over processors)
// checked against a plain search, and rows grouped under headings.

#include "data/RowSet.h"
#include "ui/DataGrid.h"

#include <QTableView>
#include <QTest>

using namespace dalu;

namespace {

// 60 000 rows: a name, an amount, a date.
RowSet bigSet() {
    RowSet rows({"NOM", "MONTANT", "JOUR"});
    const QStringList names{"Ali Benali", "Omar Saïd", "Éric Noël", "KARIM", "Yacine"};
    for (int i = 0; i < 60000; ++i)
        rows.appendRow({names[i % names.size()] + QString::number(i % 97), 1000.25 * (i % 13),
                        QDate(2024, 1, 1).addDays(i % 40)});
    return rows;
}

// Case and accents aside, done the long way: decomposed, marks dropped.
QString plainFold(const QString& s) {
    QString out;
    for (QChar c : s.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing) out += c;
    return out.toCaseFolded();
}

QList<int> plainSearch(const DataGrid& g, const QString& text) {
    QList<int> out;
    for (int r = 0; r < g.rows().rowCount(); ++r) {
        bool hit = false;
        for (int c = 0; c < g.columnCount() && !hit; ++c)
            hit = g.isColumnVisible(c) && plainFold(g.displayText(r, c)).contains(plainFold(text));
        if (hit) out << r;
    }
    return out;
}

} // namespace

class TstGridSearch : public QObject {
    Q_OBJECT

private slots:
    // Typed letter by letter, then erased: always the rows a plain search
    // finds, in order; nothing matches across two cells.
    void findOnALargeSet() {
        DataGrid g;
        g.setColumns({{.field = "NOM"},
                      {.field = "MONTANT", .kind = ColumnKind::Money},
                      {.field = "JOUR", .kind = ColumnKind::Date}});
        g.setRows(bigSet());
        const QStringList typed{"a",    "al",   "ali",    "ali b",   "ali be", "ali b",
                                "al",   "",     "é",      "ÉRIC",    "noël4",  "1 000.25",
                                "2024", "/02/", "KARIM1", "benali9", "ben9",   "eric",
                                "noel", "said", "SAÏD7"};
        for (const QString& t : typed) {
            g.setFindText(t);
            const QList<int> expected = t.isEmpty() ? plainSearch(g, QString()) : plainSearch(g, t);
            QCOMPARE(g.visibleRows(), expected);
        }
        // "Yacine96" ends a cell; the next cell starts with an amount.
        g.setFindText("961");
        QCOMPARE(g.visibleRows(), plainSearch(g, "961"));
        g.setFindText("Yacine960");
        QVERIFY(g.visibleRows().isEmpty());

        // New rows: a text typed before is looked for again in them.
        g.setFindText("karim");
        g.setFindText("karim5");
        RowSet fewer({"NOM", "MONTANT", "JOUR"});
        fewer.appendRow({"karim", 1.0, QDate(2024, 1, 1)});
        fewer.appendRow({"KARIM5", 2.0, QDate(2024, 1, 2)});
        g.setRows(fewer);
        QCOMPARE(g.visibleRows(), QList<int>{1});
        g.setFindText("karim");
        QCOMPARE(g.visibleRows(), QList<int>({0, 1}));
    }

    // As French users type: without accents or case, in the find box and in
    // a column's "Contient…" filter; text columns sort in French order.
    void frenchAsTyped() {
        DataGrid g;
        g.setColumns({{.field = "TRAVAUX"}, {.field = "MONTANT", .kind = ColumnKind::Money}});
        RowSet rows({"TRAVAUX", "MONTANT"});
        for (const char* t : {"TERRASSEMENT", "BÉTON ARMÉ", "ÉTANCHÉITÉ", "Decaissement",
                              "béton de propreté", "Enduit", "CŒUR DE DALLE"})
            rows.appendRow({QString::fromUtf8(t), 1.0});
        g.setRows(rows);
        const auto shown = [&] {
            QStringList out;
            for (int r : g.visibleRows())
                out << g.value(r, "TRAVAUX").toString();
            return out;
        };
        const QList<std::pair<QString, QStringList>> cases{
            {"beton", {"BÉTON ARMÉ", "béton de propreté"}},
            {"BETON ARME", {"BÉTON ARMÉ"}},
            {"déc", {"Decaissement"}},
            {"etanch", {"ÉTANCHÉITÉ"}},
            {"propréte", {"béton de propreté"}},
            {"cœur", {"CŒUR DE DALLE"}},
        };
        for (const auto& [typed, expected] : cases) {
            g.setFindText(typed);
            QCOMPARE(shown(), expected);
        }
        g.setFindText({});
        g.setColumnFilterText("TRAVAUX", "beton");
        QCOMPARE(shown(), QStringList({"BÉTON ARMÉ", "béton de propreté"}));
        g.clearColumnFilters();

        g.sortByColumn(0, Qt::AscendingOrder);
        QCOMPARE(shown(), QStringList({"BÉTON ARMÉ", "béton de propreté", "CŒUR DE DALLE",
                                       "Decaissement", "Enduit", "ÉTANCHÉITÉ", "TERRASSEMENT"}));
    }

    // Headings per day, rows under them in their own order; a heading is
    // never current and counts in no footer; what is printed is in that order.
    // Typed right after new rows arrive (their index still being built): the
    // keystrokes return at once, the last text typed is applied when the
    // index is there, and a text set by the program is never overtaken by an
    // older typed one.
    void typingWhileTheIndexIsBuilt() {
        DataGrid g;
        g.setColumns({{.field = "NOM"},
                      {.field = "MONTANT", .kind = ColumnKind::Money},
                      {.field = "JOUR", .kind = ColumnKind::Date}});
        for (const QString& last : {QString("ali 1"), QString("karim")}) {
            g.setRows(bigSet());
            g.typeFindText("ali");
            g.typeFindText(last);
            QTRY_COMPARE(g.findText(), last);
            QCOMPARE(g.visibleRows(), plainSearch(g, last));
        }
        g.setRows(bigSet());
        g.typeFindText("omar");
        g.setFindText("yacine");
        QTest::qWait(300);
        QCOMPARE(g.findText(), QString("yacine"));
        QCOMPARE(g.visibleRows(), plainSearch(g, "yacine"));
    }

    // Rows read after another workstation's save, while the list is being
    // searched: the rows shown stay until the new ones are indexed, then the
    // find applies to the new ones (current row kept by key); reading the
    // rows shown takes them at once; a newer setRows wins.
    void newRowsWaitForTheirIndexWhileSearched() {
        DataGrid g;
        g.setColumns({{.field = "NOM"},
                      {.field = "MONTANT", .kind = ColumnKind::Money},
                      {.field = "JOUR", .kind = ColumnKind::Date}});
        g.setKey({"NOM", "JOUR"});
        g.setRows(bigSet());
        g.setFindText("karim1");
        const QList<int> before = g.visibleRows();
        RowSet changed = bigSet();
        changed.setValue(4, 0, QString("KARIM1 NOUVEAU"));
        g.setRowsLater(changed);
        QVERIFY(!before.contains(4));
        QTRY_VERIFY(g.rows().value(4, 0).toString() == "KARIM1 NOUVEAU");
        QCOMPARE(g.visibleRows(), plainSearch(g, "karim1"));
        QVERIFY(g.visibleRows().contains(4));

        RowSet again = bigSet();
        again.setValue(9, 0, QString("KARIM DEUX"));
        g.setRowsLater(again);
        const int shown = g.visibleRowCount(); // takes them at once
        QCOMPARE(g.rows().value(9, 0).toString(), QString("KARIM DEUX"));
        QCOMPARE(shown, plainSearch(g, "karim1").size());

        g.setRowsLater(bigSet());
        RowSet newest = bigSet();
        newest.setValue(0, 0, QString("NEWEST"));
        g.setRows(newest);
        QTest::qWait(300);
        QCOMPARE(g.rows().value(0, 0).toString(), QString("NEWEST"));
    }

    void groupedRows() {
        RowSet rows({"Fichier", "Date1"});
        rows.appendRow({"b.pdf", QDate(2024, 3, 2)});
        rows.appendRow({"a.pdf", QDate(2024, 3, 1)});
        rows.appendRow({"c.pdf", QDate(2024, 3, 2)});
        DataGrid g;
        g.setColumns(
            {{.field = "Fichier", .footer = Footer::Count},
             {.field = "Date1", .caption = "Date", .kind = ColumnKind::Date, .visible = false}});
        g.setKey({"Fichier"});
        g.setGroupBy("Date1");
        g.setHeaderVisible(false);
        g.setRows(rows);
        QAbstractItemModel* m = g.view()->model();
        QCOMPARE(m->rowCount(), 5);
        QStringList shown;
        for (int r = 0; r < m->rowCount(); ++r)
            shown << (g.isGroupRow(r) ? "# " + g.groupCaption(r)
                                      : m->index(r, 0).data().toString());
        QCOMPARE(shown, QStringList({"# Date : 01/03/2024", "a.pdf", "# Date : 02/03/2024", "b.pdf",
                                     "c.pdf"}));
        QCOMPARE(g.visibleRows(), QList<int>({1, 0, 2}));
        QCOMPARE(g.footerText("Fichier"), QString("3"));
        QCOMPARE(g.currentSourceRow(), 1); // the first file, not its heading
        QVERIFY(!(m->flags(m->index(0, 0)) & Qt::ItemIsSelectable));
        g.setFindText("c.");
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(g.currentSourceRow(), 2);
        g.setFindText(QString());
        QVERIFY(g.setCurrentKey({"b.pdf"}));
        QCOMPARE(g.view()->currentIndex().row(), 3);
    }
};

QTEST_MAIN(TstGridSearch)
#include "tst_gridsearch.moc"
