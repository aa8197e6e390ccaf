// The grid while its rows are read beside the screen: the user's own read
// returns at once and its rows replace the shown ones without moving what
// the user looks at (current row, scroll position, a cell being typed), and
// whoever reads the grid meanwhile gets the new rows.

#include "data/Data1.h"
#include "data/LiveRead.h"
#include "data/RowSet.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"
#include "ui/DataGrid.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

using namespace dalu;

class TestGridReads : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;

    static RowSet clients(const QSqlDatabase& db) {
        return RowSet::fetch(db, QStringLiteral("SELECT NUM_ENTREPRISE, ENTREPRISE FROM ENTREPRISE "
                                                "ORDER BY NUM_ENTREPRISE"));
    }

    // A shown grid of the clients, the name column editable.
    static std::unique_ptr<DataGrid> clientGrid() {
        auto g = std::make_unique<DataGrid>();
        g->setColumns({{"NUM_ENTREPRISE", "N°", ColumnKind::Integer},
                       {"ENTREPRISE", "ENTREPRISE"}});
        g->setKey({"NUM_ENTREPRISE"});
        g->setEditableColumn("ENTREPRISE");
        g->resize(500, 300);
        g->show();
        return g;
    }

    // The cell editor shown (a closed one lingers until deleted).
    static QLineEdit* openEditor(DataGrid& g) {
        for (QLineEdit* e : g.view()->findChildren<QLineEdit*>())
            if (e->isVisible()) return e;
        return nullptr;
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        for (int i = 1; i <= 400; ++i)
            exec(data1.C1(), "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (?, ?)",
                 {i, QStringLiteral("CLIENT %1").arg(i)});
    }

    void ownReadKeepsCurrentRowScrollAndTypedCell() {
        auto g = clientGrid();
        LiveRead live(&clients, [&](RowSet rows) { g->setRows(std::move(rows)); }, g.get());
        live.readNow(data1.C1());
        QCOMPARE(g->visibleRowCount(), 400);

        // Row 200 current, the view scrolled, a name half typed in its cell.
        QVERIFY(g->setCurrentKey({200}));
        QVERIFY(g->focusEditableCell());
        QTableView* v = g->view();
        v->edit(v->currentIndex());
        QLineEdit* editor = openEditor(*g);
        QVERIFY(editor);
        editor->clear();
        QTest::keyClicks(editor, "Societe B");
        editor->setCursorPosition(3);
        const int scroll = v->verticalScrollBar()->value();
        QVERIFY(scroll > 0);

        // Another post renames rows above and below the current one.
        tdb.otherExec("UPDATE ENTREPRISE SET ENTREPRISE = 'RENOMME ' || NUM_ENTREPRISE "
                      "WHERE MOD(NUM_ENTREPRISE, 2) = 0");
        QSignalSpy applied(&live, &LiveRead::applied);
        live.readBeside(data1.C1());
        QVERIFY(live.isReadingForUser()); // returned before its rows
        QVERIFY(applied.wait(10000));

        QCOMPARE(g->currentKey(), QVariantList({200}));
        QCOMPARE(v->verticalScrollBar()->value(), scroll);
        editor = openEditor(*g);
        QVERIFY(editor);
        QCOMPARE(editor->text(), QString("Societe B"));
        QCOMPARE(editor->cursorPosition(), 3);
        QCOMPARE(g->value(g->rows().findRow({"NUM_ENTREPRISE"}, {198}), "ENTREPRISE").toString(),
                 QString("RENOMME 198"));
    }

    void readingTheGridWaitsForTheUsersRead() {
        auto g = clientGrid();
        LiveRead live(&clients, [&](RowSet rows) { g->setRows(std::move(rows)); }, g.get());
        live.readNow(data1.C1());
        tdb.otherExec("DELETE FROM ENTREPRISE WHERE NUM_ENTREPRISE > 300");
        live.readBeside(data1.C1());
        // The row asked for becomes current once the rows arrive.
        g->setCurrentKeyWhenShown({150});
        QVERIFY(live.isReadingForUser());
        QCOMPARE(g->visibleRowCount(), 300); // the new rows, not the shown ones
        QVERIFY(!live.isReadingForUser());
        QCOMPARE(g->currentKey(), QVariantList({150}));
    }
};

QTEST_MAIN(TestGridReads)
#include "tst_gridreads.moc"
