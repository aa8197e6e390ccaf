// The statement workspace as a clerk enters a statement: Enter in the
// quantities goes down the column, each contract opens on its latest
// statement, a statement's dates are checked with a message, quantities over
// the contract show red with a status line, and the journal's columns fit a
// 1600-pixel screen. DALU_SCREENSHOTS=<folder> keeps pictures of the screen.

#include "data/Data1.h"
#include "statements/SituationEditors.h"
#include "statements/SituationScreen.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"
#include "testlib/Typing.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/RecordCommands.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace dalu;
using dalu::test::pressOk;

namespace {

// Does nothing unless the environment variable is set, so a normal run writes no file. Pending
// events are handled first so that layout and painting are up to date in the picture.
void shot(QWidget& w, const QString& name) {
    const QString dir = qEnvironmentVariable("DALU_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QCoreApplication::processEvents();
    w.grab().save(dir + "/" + name + ".png");
}

// The field as text for each row, in the order visibleRows() gives them. One comparison with a
// QStringList then checks the number of rows, their order and their values together.
QStringList column(const DataGrid* g, const QString& field) {
    QStringList out;
    for (int r : g->visibleRows())
        out << g->value(r, field).toString();
    return out;
}

// Red pixels in the cell of `field` on view row `row`.
bool cellIsRed(DataGrid* g, int row, const QString& field) {
    // The rectangle is in viewport coordinates, so the viewport is grabbed and not the view, whose
    // header would shift the picture. The grid's tab must be the current one and laid out before
    // this is called.
    QTableView* v = g->view();
    const QRect r = v->visualRect(v->model()->index(row, g->columnIndex(field)));
    const QImage img = v->viewport()->grab(r).toImage();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // One red pixel is enough, because red text covers only part of its cell and its
            // smoothed edges are paler. Pure red (255, 0, 0) passes; white (255, 255, 255) fails
            // on green and black fails on red.
            if (c.red() > 150 && c.green() < 80 && c.blue() < 80) return true;
        }
    return false;
}

} // namespace

// All tests share one database holding project 1, contract 1 and block BLOC A, seeded once. Each
// test inserts its own statements and lines and only then builds its screen, since the screen is
// expected to find them when it opens. Results are read both from the grid and directly from the
// tables.
class TstSituationFlow : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // Declared after tdb, so it is destroyed first and the connection object goes before the
    // database it was opened on.
    Data1 data1;

    // Usable only once initTestCase has connected data1.
    QSqlDatabase db() { return data1.C1(); }
    // Reads the tables directly, so a test sees what was really stored and not what the screen
    // displays.
    QVariant stored(const QString& sql, const QVariantList& p = {}) { return scalar(db(), sql, p); }
    // Inserts directly, so the checks of the entry dialog do not apply. The statement's own date
    // is set to the end of its period, and the penalty and other deductions are 0, which leaves
    // them out of the amounts.
    void situation(int n, const QString& du, const QString& au) {
        exec(db(),
             "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION, DU, AU,"
             " DATE_SUTUATION, PENALITE, AUTRES_RETENUE) VALUES (1, 1, ?, ?, ?, ?, 0, 0)",
             {n, du, au, au});
    }
    void line(int n, const QString& travaux, double qte) {
        exec(db(),
             "INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, N_SITUATION, BLOC,"
             " TRAVAUX, QTE) VALUES (1, 1, ?, 'BLOC A', ?, ?)",
             {n, travaux, qte});
    }
    // Statement number and works are enough to find a line here, because the tests use a single
    // project, contract and block.
    QVariant qte(int n, const QString& travaux) {
        return stored(
            "SELECT QTE FROM PROJET_CONTRAT_SITUATION_LIG WHERE N_SITUATION = ? AND TRAVAUX = ?",
            {n, travaux});
    }

private slots:
    void initTestCase() {
        QString error;
        // A failure here makes Qt Test skip all the test functions, so none runs on a missing
        // connection.
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        exec(db(), "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (1, 'SONATRACH')");
        exec(db(), "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (1, 1, "
                   "'REALISATION D''UN GROUPE SCOLAIRE DE DOUZE CLASSES A HASSI MESSAOUD')");
        // The rates 19 and 5 are the ones that appear in the captions measured by
        // columnsFitTheScreen.
        exec(db(),
             "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION, TAXE_TVA, RETENUE)"
             " VALUES (1, 1, 'GROS OEUVRE ET CORPS D''ETAT SECONDAIRES', 19, 5)");
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC, TYPE1) VALUES "
                   "(1, 1, 'BLOC A', 'R+2')");
        // Incremented before use, so the three works get the numbers 11, 12 and 13. Each has a
        // contract quantity of 10, the limit the tests on quantities count against.
        int id = 10;
        for (const QString& w : {"BETON", "CARRELAGE", "ENDUIT"}) {
            test::fixture::works(db(), w);
            exec(db(),
                 "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX, "
                 "QTE,"
                 " PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES (1, 1, 'BLOC A', ?, 10, 1234567.5, ?)",
                 {w, ++id});
        }
    }

    // Qt Test calls this before each test function and before each data row. Only statements are
    // deleted by name, yet the tests reuse the same line keys and so rely on the lines going with
    // them: a CARRELAGE line of 2.5 left from an earlier test would turn 10 into 12.5 and over the
    // contract.
    void init() { exec(db(), "DELETE FROM PROJET_CONTRAT_SITUATION"); }

    // The contract opens on its latest statement, with that statement's lines.
    void opensOnTheLatestStatement() {
        situation(1, "2024-01-01", "2024-01-31");
        situation(2, "2024-02-01", "2024-02-29");
        situation(3, "2024-03-01", "2024-03-31");
        // Only statement 3 has a line, so opening on statement 1 or 2 would leave the grid empty.
        line(3, "BETON", 1);
        // The screen is never shown here: choosing the statement and loading its lines must be
        // complete when the constructor returns.
        TF_Situation_Projet screen(data1);
        QCOMPARE(screen.currentSituation(), QVariant(3));
        QCOMPARE(column(screen.lignes(), "N_SITUATION"), QStringList({"3"}));
    }

    // Enter stores the quantity and goes to the next row's quantity, where
    // typing starts the next value, as in a spreadsheet.
    void enterStoresAndGoesDown() {
        situation(1, "2024-01-01", "2024-01-31");
        for (const QString& w : {"BETON", "CARRELAGE", "ENDUIT"})
            line(1, w, 0);
        TF_Situation_Projet screen(data1);
        screen.show();
        screen.activateWindow();
        // Keyboard focus needs an active window; without this wait focusWidget() below could
        // return null.
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        // The tab comes first, because a grid on a hidden page cannot take the focus.
        screen.tabs()->setCurrentIndex(TF_Situation_Projet::TabDetail);
        DataGrid* g = screen.lignes();
        QTableView* v = g->view();
        const int qteColumn = g->columnIndex("QTE");
        v->setFocus();
        // The only time the test places the current cell. From here on, Enter alone must move it,
        // or the second value would not reach CARRELAGE.
        v->setCurrentIndex(v->model()->index(0, qteColumn));
        for (const QString& typed : {"4", "2.5", "3"}) {
            QTest::keyClick(v, typed.at(0).toLatin1()); // typing opens the cell
            // The first key went to the view; the editor it opened should now hold the focus and
            // that character.
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            QVERIFY(editor);
            // The remaining characters go to the editor itself: ".5" for "2.5", and nothing for
            // "4" and "3".
            QTest::keyClicks(editor, typed.mid(1));
            // Catches a lost first key as well as an old value left in front: typing 4 over the
            // stored 0 must give "4", not "04".
            QCOMPARE(editor->text(), typed);
            QTest::keyClick(editor, Qt::Key_Return);
            // Lets work queued by Return finish before the next key is sent to the view.
            QCoreApplication::processEvents();
        }
        QCOMPARE(qte(1, "BETON").toDouble(), 4.0);
        QCOMPARE(qte(1, "CARRELAGE").toDouble(), 2.5);
        QCOMPARE(qte(1, "ENDUIT").toDouble(), 3.0);
        QCOMPARE(v->currentIndex().row(), 2); // the last row stays current
        QCOMPARE(v->currentIndex().column(), qteColumn);
        // The grid must agree with the table, without being reloaded by the test.
        QCOMPARE(column(g, "QTE"), QStringList({"4", "2.5", "3"}));
    }

    // A statement needs its dates and a period that runs forward: said, the
    // focus on the box, nothing stored until it is right.
    void statementDatesAreChecked_data() {
        QTest::addColumn<QDate>("du");
        QTest::addColumn<QDate>("au");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // An invalid QDate stands for an empty box; the test clears the box for it.
        QTest::newRow("no Du") << QDate() << QDate(2024, 1, 31)
                               << "La date de début de la situation (Du) est obligatoire."
                               << "DU";
        QTest::newRow("no Au") << QDate(2024, 1, 1) << QDate()
                               << "La date de fin de la situation (Au) est obligatoire."
                               << "AU";
        // The end is one day before the start, the smallest wrong period. With the one-day period
        // accepted in the test's second step, this pins the limit exactly.
        QTest::newRow("Au before Du")
            << QDate(2024, 2, 1) << QDate(2024, 1, 31)
            << "La fin de la situation (Au) ne peut pas être avant son début (Du)."
            << "AU";
    }
    // add() blocks while the dialog is open, so both script steps are queued beforehand. The first
    // enters the wrong dates and presses OK; the dialog stays open, and the second corrects it so
    // that add() can return true.
    void statementDatesAreChecked() {
        QFETCH(QDate, du);
        QFETCH(QDate, au);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TF_Situation_Projet screen(data1);
        MessageScript messages;
        ModalScript script;
        QString focused;
        script.then([&](QDialog& d) {
            // A cast to a reference throws if another dialog opens, so the step cannot go on with
            // the wrong one.
            auto& e = dynamic_cast<TF_Ajouter_Modifier_PROJET_SITUATION&>(d);
            QVERIFY(e.dateBox()->date().isValid()); // dated today
            // A failed QVERIFY in this lambda leaves only the lambda, not the test function, but
            // the failure is still recorded.
            if (du.isValid())
                QVERIFY(e.startBox()->enter(du));
            else
                e.startBox()->clear();
            if (au.isValid())
                QVERIFY(e.endBox()->enter(au));
            else
                e.endBox()->clear();
            pressOk(e);
            // The focus may be on an unnamed inner widget of a date box, so the search climbs to
            // the first named parent, whose name is compared with "DU" or "AU". With no focus the
            // result is an empty string, which matches neither.
            QWidget* f = QApplication::focusWidget();
            while (f && f->objectName().isEmpty())
                f = f->parentWidget();
            focused = f ? f->objectName() : QString();
            QVERIFY(d.isVisible()); // stays open with what was typed
        });
        script.then([&](QDialog& d) {
            // Put right, it is stored.
            auto& e = dynamic_cast<TF_Ajouter_Modifier_PROJET_SITUATION&>(d);
            QVERIFY(e.startBox()->enter(QDate(2024, 1, 1)));
            QVERIFY(e.endBox()->enter(QDate(2024, 1, 1))); // one day is a period
            pressOk(e);
        });
        QVERIFY(screen.situationCommands()->add());
        // Exactly one message: the refused OK gave it, and the corrected one gave none.
        QCOMPARE(messages.texts(), QStringList({message}));
        QCOMPARE(focused, focus);
        // One row shows that the refused OK stored nothing, and its end date shows that the
        // corrected values were kept.
        QCOMPARE(stored("SELECT COUNT(*) FROM PROJET_CONTRAT_SITUATION").toInt(), 1);
        QCOMPARE(stored("SELECT AU FROM PROJET_CONTRAT_SITUATION").toDate(), QDate(2024, 1, 1));
    }

    // Billing past the contract is allowed and shown: the line red, a status
    // line counting such lines; gone once back within the contract.
    void overTheContractShowsRed() {
        // What counts is the total over the statements: BETON is 8 + 3 = 11 against 10, although
        // neither statement alone passes the contract.
        situation(1, "2024-01-01", "2024-01-31");
        situation(2, "2024-02-01", "2024-02-29");
        line(1, "BETON", 8);
        line(2, "BETON", 3);      // 11 of 10
        line(2, "CARRELAGE", 10); // exactly the contract
        line(2, "ENDUIT", 12);    // 12 of 10
        TF_Situation_Projet screen(data1);
        screen.resize(1600, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        screen.tabs()->setCurrentIndex(TF_Situation_Projet::TabDetail);
        QCoreApplication::processEvents();
        DataGrid* g = screen.lignes();
        QCOMPARE(screen.linesOverContract(), 2);
        QVERIFY(screen.statusLine()->isVisible());
        QCOMPARE(screen.statusLine()->text(), QString("2 lignes dépassent la quantité du marché."));
        // View rows 0, 1 and 2 are BETON, CARRELAGE and ENDUIT. CARRELAGE, at exactly 10, must
        // stay plain.
        QVERIFY(cellIsRed(g, 0, "QTE_CUMULE"));
        QVERIFY(!cellIsRed(g, 1, "QTE_CUMULE"));
        QVERIFY(cellIsRed(g, 2, "QTE_CUMULE"));
        shot(screen, "situation-detaillee-depassement");
        // findRow gives a row of the grid's data, which is what setLineQuantity takes, whereas
        // cellIsRed takes a view row. With ENDUIT at 2 of 10 only BETON is over, hence the
        // singular text.
        QVERIFY(screen.setLineQuantity(g->rows().findRow({"TRAVAUX"}, {"ENDUIT"}), 2));
        QCOMPARE(screen.statusLine()->text(), QString("1 ligne dépasse la quantité du marché."));
        // BETON becomes 8 + 2 = 10, equal to the contract and so no longer over.
        QVERIFY(screen.setLineQuantity(g->rows().findRow({"TRAVAUX"}, {"BETON"}), 2));
        QCOMPARE(screen.linesOverContract(), 0);
        QVERIFY(!screen.statusLine()->isVisible());
        QVERIFY(!cellIsRed(g, 0, "QTE_CUMULE"));

        // A quantity past the limits, or whose amount is (1 000 000 at
        // 1 234 567.50), is refused naming it; the stored one stays.
        MessageScript refused;
        // 1e16 is refused for the quantity itself. 1e6 passes that check but fails on its amount,
        // 1 000 000 × 1 234 567.5 = 1 234 567 500 000, so the two messages name different fields.
        QVERIFY(!screen.setLineQuantity(g->rows().findRow({"TRAVAUX"}, {"ENDUIT"}), 1e16));
        QVERIFY(!screen.setLineQuantity(g->rows().findRow({"TRAVAUX"}, {"ENDUIT"}), 1e6));
        QCOMPARE(refused.texts().size(), 2);
        QVERIFY2(refused.texts()[0].startsWith("« Quantité actuelle » (10 000 000 000 000 000) est "
                                               "hors limites"),
                 qPrintable(refused.texts()[0]));
        QVERIFY2(refused.texts()[1].startsWith("« Montant actuel » (1 234 567 500 000.00) est "
                                               "hors limites"),
                 qPrintable(refused.texts()[1]));
        // Still the 2 set earlier in this test: neither refusal reached the table.
        QCOMPARE(stored("SELECT QTE FROM PROJET_CONTRAT_SITUATION_LIG WHERE TRAVAUX = 'ENDUIT' "
                        "AND N_SITUATION = 2")
                     .toDouble(),
                 2.0);
    }

    // On a 1600-pixel screen the statement journal shows every column to
    // "NET A PAYER" whole, and the rate captions read whole.
    void columnsFitTheScreen() {
        // The month is built from a single digit after a fixed 0, which works up to n = 9; day 28
        // exists in every month.
        for (int n = 1; n <= 3; ++n)
            situation(n, QString("2024-0%1-01").arg(n), QString("2024-0%1-28").arg(n));
        for (int n = 1; n <= 3; ++n)
            line(n, "BETON", 3);
        TF_Situation_Projet screen(data1);
        // A maximised window would take its size from the screen, so the state is reset before the
        // resize.
        screen.setWindowState(Qt::WindowNoState);
        screen.resize(1600, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCoreApplication::processEvents();
        shot(screen, "situation");
        // The statements: "Montant TVA (19%)" and "Ret Garantie (5%)" whole.
        for (DataGrid* g : {screen.situations()}) {
            QHeaderView* h = g->view()->horizontalHeader();
            for (const QString& f : {"MONTANT_TVA", "RETENUE_GARANTIE"}) {
                const int c = g->columnIndex(f);
                // The width needed is that of the caption in the header's own font plus 8 pixels
                // of margin. The caption is read from the column, so it includes the rate.
                QVERIFY2(h->sectionSize(c) >=
                             h->fontMetrics().horizontalAdvance(g->column(c).caption) + 8,
                         qPrintable(g->column(c).caption));
            }
        }
        // The journal is measured only after its tab is current and events have run, when its
        // columns have their real widths.
        screen.tabs()->setCurrentIndex(TF_Situation_Projet::TabJournalSituation);
        QCoreApplication::processEvents();
        DataGrid* j = screen.journalSituations();
        QHeaderView* h = j->view()->horizontalHeader();
        const int net = j->columnIndex("NET_A_PAYER");
        // Position plus width is the column's right edge in the viewport: one starting at 1400 and
        // 120 wide ends at 1520, which must not pass the viewport's width.
        QVERIFY2(h->sectionViewportPosition(net) + h->sectionSize(net) <=
                     j->view()->viewport()->width(),
                 qPrintable(QString("%1 + %2 > %3")
                                .arg(h->sectionViewportPosition(net))
                                .arg(h->sectionSize(net))
                                .arg(j->view()->viewport()->width())));
        shot(screen, "journal-situation");
        // No empty width while a text is cut: the columns fill the grid.
        int total = 0;
        // Hidden columns are left out of the sum. It may fall up to 4 pixels short of the viewport
        // but never pass it: for a width of 1500, totals from 1496 to 1500 are accepted.
        for (int c = 0; c < j->columnCount(); ++c)
            if (j->isColumnVisible(c)) total += h->sectionSize(c);
        QVERIFY2(total >= j->view()->viewport()->width() - 4 &&
                     total <= j->view()->viewport()->width(),
                 qPrintable(QString("%1 / %2").arg(total).arg(j->view()->viewport()->width())));
        screen.tabs()->setCurrentIndex(TF_Situation_Projet::TabDetail);
        QCoreApplication::processEvents();
        shot(screen, "situation-detaillee");
    }
};

// Creates the QApplication that widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is declared in a .cpp and not in a header.
QTEST_MAIN(TstSituationFlow)
#include "tst_situationflow.moc"
