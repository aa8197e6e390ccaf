// The worker work screen on the real database: the log editors' arithmetic
// and pickers, numbers taken at save time, periods, the double questions of
// deletions, the statement tab, and other workstations' saves reaching the
// lists, both balance tabs and the cash account's balance.

#include "WorkerFixture.h"
#include "data/Data1.h"
#include "data/RowSet.h"
#include "shell/ScreenRegistry.h"
#include "testlib/TestDatabase.h"
#include "testlib/Typing.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/Formats.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/NumberEdit.h"
#include "ui/PeriodBox.h"
#include "ui/RecordCommands.h"
#include "workers/TravauxOuvrierEditors.h"
#include "workers/TravauxOuvrierScreen.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace dalu;
using dalu::test::pressOk;
using dalu::test::retype;
using fixture::at;
using Tab = TF_TRAVAUX_OUVRIER::Tab;

namespace {

// Returns one field's text for the rows the grid shows, in the order it shows them, so a
// comparison with a list checks which rows are listed and how they are sorted. Values become text,
// so a number is compared as "8".
QStringList column(const DataGrid* g, const QString& field) {
    QStringList out;
    for (int r : g->visibleRows())
        out << g->value(r, field).toString();
    return out;
}

// The focus may sit in an inner widget of a composite box, such as the line edit of a combo, so a
// focused descendant counts as well. With no focused widget at all the answer is false.
bool hasFocus(QWidget* w) {
    QWidget* f = QApplication::focusWidget();
    return f && (f == w || w->isAncestorOf(f));
}

// Leaves a box the way the user does: into it, then on to the next field.
void passThrough(QWidget* box) {
    // The Tab key makes the box lose the focus, and it is on leaving that a number box rewrites
    // its text: "1500" becomes "1 500.00" and an empty price becomes "0.00".
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Tab);
}

} // namespace

// All tests share one database and one connection, with the work rows cleared before each. A test
// builds the screen, then queues one function per expected dialog in a ModalScript, since add()
// and modify() do not return until their editor closes. The functions fill in and close the
// editor; what was saved is then read back by SQL or from the grids. tdb.otherExec plays another
// workstation.
class TstTravauxOuvrier : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // Declared after tdb, so it is destroyed first: members go in reverse order, and the
    // connection is gone before the test database is.
    Data1 data1;

    QSqlDatabase db() { return data1.C1(); }
    int count(const QString& sql, const QVariantList& p = {}) {
        return scalar(db(), sql, p).toInt();
    }
    QDateTime now() { return DateEdit::now(); }

private slots:
    // Qt Test runs this once, before the first test, and runs no test if it fails. The tests pick
    // workers, projects, blocks and works rows without inserting them, so these must exist once
    // this is done.
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        fixture::site(db());
    }
    // Runs before each test and each data row. Tests count whole tables and expect numbers
    // starting from 1, so rows left by an earlier test would break them.
    void init() { fixture::clearWork(db()); }

    // 2.5 days at 1 500.00 and 200.00 extra: 3 950.00, shown as typed and
    // stored; an empty price left becomes 0 and the total is the extra; the
    // number follows the table's largest.
    void dayWorkArithmetic_data() {
        // The first three columns are text as the user types it, with a decimal comma; the stored
        // values are numbers, because an empty price is stored as 0.
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<double>("storedPrice");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("refused"); // the message, the editor staying open
        QTest::newRow("2.5 days") << "1500"
                                  << "2,5"
                                  << "200" << 1500.0 << 3950.0 << "";
        QTest::newRow("no price") << ""
                                  << "3"
                                  << "200" << 0.0 << 200.0 << "";
        // Negative days are accepted and give a negative total: 1500 × -1 + 0 = -1500.
        QTest::newRow("a day taken back") << "1500"
                                          << "-1"
                                          << "0" << 1500.0 << -1500.0 << "";
        // Price and days are each accepted by their boxes, but their product, about 1e27, is
        // beyond the limit for a total, so the refusal comes at OK. The two stored values are
        // placeholders: the test returns before reading them when a refusal is expected.
        QTest::newRow("1e15 days at 1e12")
            << "999999999999,99"
            << "999999999999999"
            << "0" << 0.0 << 0.0
            << "« Total » (999 999 999 999 989 000 000 000 000.00) est hors limites : il doit "
               "être compris entre -999 999 999 999.99 et 999 999 999 999.99.";
    }
    void dayWorkArithmetic() {
        QFETCH(QString, price);
        QFETCH(QString, days);
        QFETCH(QString, extra);
        QFETCH(double, storedPrice);
        QFETCH(double, total);
        QFETCH(QString, refused);
        // An older row with two purposes: its number 7 makes the next one 8, and its 2020 date
        // keeps it out of the current month, so the tab lists the new row alone.
        fixture::day(db(), 7, at(2020, 1, 1), "OMAR", 2, 1);
        TF_TRAVAUX_OUVRIER screen(data1);
        QString totalShown, priceShown;
        bool focusOnWorker = false;
        MessageScript messages;
        // This runs while add() is waiting on the editor. What it sees is carried out by reference
        // and compared once add() has returned, because a failed QCOMPARE only returns from the
        // function it stands in.
        ModalScript script({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_OUVRIER_JOURNEE&>(d);
            // Nothing chosen: refused, the focus on the last empty field tested.
            pressOk(e);
            focusOnWorker = e.isVisible() && hasFocus(e.workerBox());
            e.workerBox()->setKey("ALI");
            e.projectBox()->setKey(1);
            e.worksBox()->setKey("BETON");
            retype(e.priceBox(), price);
            // The price text has to be read after the box is left; before that it is still what
            // was typed.
            passThrough(e.priceBox());
            priceShown = e.priceBox()->text();
            retype(e.quantityBox(), days);
            retype(e.extraBox(), extra);
            // Read before OK is pressed, so the total has to follow the typing rather than be
            // worked out only at save.
            totalShown = e.totalBox()->text();
            pressOk(e);
            // Still visible after OK means the save was refused. The editor must then be closed
            // here, otherwise add() would never return.
            if (e.isVisible()) {
                QCOMPARE(e.quantityBox()->text(), days); // kept as typed
                e.reject();
            }
        }});
        // add() tells whether a row was saved: true after an accepted OK, false when the editor
        // was left by reject().
        QCOMPARE(screen.commands(Tab::Journee)->add(), refused.isEmpty());
        QCOMPARE(messages.texts(), refused.isEmpty() ? QStringList() : QStringList{refused});
        if (!refused.isEmpty()) {
            // Only the row numbered 7 may be there: a refused total must leave nothing behind. The
            // checks further down concern a saved row, hence the return.
            QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM OUVRIER_JOURNEE").toInt(), 1);
            return;
        }
        QVERIFY(focusOnWorker);
        QCOMPARE(script.runs().first().title, QString("Ajouter OUVRIER JOURNEE"));
        QCOMPARE(priceShown, price.isEmpty() ? QString("0.00") : QString("1 500.00"));
        QCOMPARE(totalShown, Formats::money(total));
        const RowSet r =
            RowSet::fetch(db(), "SELECT * FROM OUVRIER_JOURNEE WHERE NUM_OPERATION = 8");
        QCOMPARE(r.rowCount(), 1);
        QCOMPARE(r.value(0, "PRIX").toDouble(), storedPrice);
        QCOMPARE(r.value(0, "TOTAL").toDouble(), total);
        QCOMPARE(r.value(0, "OUVRIER").toString(), QString("ALI"));
        QCOMPARE(r.value(0, "TRAVAUX").toString(), QString("BETON"));
        // The test never enters the creator; saving fills it in from the connected user.
        QCOMPARE(r.value(0, "CREE_PAR").toString(), data1.currentUserName());
        // Dated now: in the month the tab shows.
        QCOMPARE(column(screen.grid(Tab::Journee), "NUM_OPERATION"), QStringList{"8"});
        QCOMPARE(screen.grid(Tab::Journee)->sum("TOTAL"), total);
    }

    // Project, then block, then works row: another project empties the two
    // below and OK waits for them; a works row brings its labour price (none:
    // an empty price, which becomes 0 when left); a stored row shows its own
    // place and keeps its own price.
    void measuredWorkPickers() {
        TF_TRAVAUX_OUVRIER screen(data1);
        QStringList blocs, works;
        QString priceAfterBeton, contract, total;
        bool clearedByProject = false, refused = false, focusOnWorks = false;
        ModalScript script({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_OUVRIER_MITRAGE&>(d);
            e.workerBox()->setKey("OMAR");
            e.projectBox()->setKey(1);
            // The block list depends on the project and the works list on the block, so each list
            // is read just after the choice above it is made.
            for (int i = 0; i < e.blocBox()->rows().rowCount(); ++i)
                blocs << e.blocBox()->rows().value(i, "BLOC").toString();
            e.blocBox()->setKey("A");
            for (int i = 0; i < e.worksBox()->rows().rowCount(); ++i)
                works << e.worksBox()->rows().value(i, "TEXTE").toString();
            e.worksBox()->setKey(10);
            priceAfterBeton = e.priceBox()->text();
            contract = e.contractLabel()->text();
            // 800.00 × 12.5 = 10 000.00, using the price that the works row 10 brought with it.
            retype(e.quantityBox(), "12,5");
            total = e.totalBox()->text();

            // Only the choices below the project are emptied. The quantity 12.5 stays, and it is
            // what the row finally saved holds although it is not typed again.
            e.projectBox()->setKey(2);
            clearedByProject = e.blocBox()->key().isNull() && e.worksBox()->key().isNull() &&
                               e.worksBox()->rows().isEmpty();
            // Worker and project are filled in but block and works row are empty, so OK must keep
            // the editor open, with the focus on the works box.
            pressOk(e);
            refused = e.isVisible();
            focusOnWorks = hasFocus(e.worksBox());

            e.projectBox()->setKey(1);
            e.blocBox()->setKey("A");
            // The 800.00 of row 10 must not survive this choice. The price becomes empty, then 0
            // on leaving the box, so the total is 0 × 12.5 + 150 = 150.
            e.worksBox()->setKey(11); // no labour price
            passThrough(e.priceBox());
            retype(e.extraBox(), "150");
            pressOk(e);
        }});
        QVERIFY(screen.commands(Tab::Mitrage)->add());
        QCOMPARE(blocs, QStringList({"A", "B"}));
        QCOMPARE(works, QStringList({"BETON  (Contrat N° 1)", "COFFRAGE  (Contrat N° 1)"}));
        QCOMPARE(priceAfterBeton, QString("800.00"));
        QCOMPARE(contract, QString("1"));
        QCOMPARE(total, QString("10 000.00"));
        QVERIFY(clearedByProject);
        QVERIFY(refused);
        QVERIFY(focusOnWorks);
        const RowSet r = RowSet::fetch(db(), "SELECT * FROM OUVRIER_MITRAGE");
        QCOMPARE(r.rowCount(), 1);
        // The table was empty, so numbering starts at 1.
        QCOMPARE(r.value(0, "NUM_OPERATION").toInt(), 1);
        QCOMPARE(r.value(0, "NUM_P_C_B_T").toInt(), 11);
        QCOMPARE(r.value(0, "PRIX").toDouble(), 0.0);
        QCOMPARE(r.value(0, "QTE").toDouble(), 12.5);
        QCOMPARE(r.value(0, "TOTAL").toDouble(), 150.0);
        // The list names the block works row's project, works and block.
        const DataGrid* g = screen.grid(Tab::Mitrage);
        QCOMPARE(column(g, "PROJET"), QStringList{"ECOLE"});
        QCOMPARE(column(g, "TRAVAUX"), QStringList{"COFFRAGE"});
        QCOMPARE(column(g, "BLOC"), QStringList{"A"});

        // A stored row: its project, block and works row are shown; its
        // price stays what was stored.
        fixture::exec(db(), "UPDATE OUVRIER_MITRAGE SET NUM_P_C_B_T = 12, PRIX = 555");
        // Without this read the grid would still hold the row as it was before the update.
        screen.read(Tab::Mitrage);
        QVariant project, bloc, row;
        QString price;
        ModalScript modify({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_OUVRIER_MITRAGE&>(d);
            project = e.projectBox()->key();
            bloc = e.blocBox()->key();
            row = e.worksBox()->key();
            price = e.priceBox()->text();
            retype(e.quantityBox(), "2");
            pressOk(e);
        }});
        QVERIFY(screen.commands(Tab::Mitrage)->modify());
        QCOMPARE(modify.runs().first().title, QString("Modifier OUVRIER MITRAGE"));
        QCOMPARE(project.toInt(), 1);
        QCOMPARE(bloc.toString(), QString("B"));
        QCOMPARE(row.toInt(), 12);
        QCOMPARE(price, QString("555.00"));
        // The new quantity goes with the stored price and the stored extra: 2 × 555 + 150 = 1 260.
        QCOMPARE(scalar(db(), "SELECT TOTAL FROM OUVRIER_MITRAGE").toDouble(), 2 * 555.0 + 150.0);
    }

    // Numbers the editors do not show are taken at OK: one taken meanwhile by
    // another workstation gives the next, without a word.
    void numbersTakenAtSave() {
        TF_TRAVAUX_OUVRIER screen(data1);
        MessageScript messages;
        // One function per dialog, in the order the editors open: the payment first, then the day
        // work.
        ModalScript script({
            [&](QDialog& d) {
                auto& e = dynamic_cast<TF_Ajouter_Modifier_OUVRIER_VERSEMENT&>(d);
                e.workerBox()->setKey("ALI");
                e.projectBox()->setKey(1);
                retype(e.amountBox(), "2500");
                // Inserted while the editor is open and before OK. Had the number been taken on
                // opening, both payments would claim 1; taken at save, ALI's becomes 2.
                tdb.otherExec("INSERT INTO OUVRIER_VERSEMENT (NUM_VERSEMENT, OUVRIER, NUM_PROJET, "
                              "VERSEMENT) VALUES (1, 'OMAR', 2, 10)");
                pressOk(e);
            },
            [&](QDialog& d) {
                auto& e = dynamic_cast<TF_Ajouter_Modifier_OUVRIER_JOURNEE&>(d);
                e.workerBox()->setKey("ALI");
                e.projectBox()->setKey(1);
                e.worksBox()->setKey("BETON");
                tdb.otherExec("INSERT INTO OUVRIER_JOURNEE (NUM_OPERATION, OUVRIER, NUM_PROJET) "
                              "VALUES (1, 'OMAR', 2)");
                pressOk(e);
            },
        });
        QVERIFY(screen.commands(Tab::Versements)->add());
        QVERIFY(screen.commands(Tab::Journee)->add());
        // The user is not told about the number that was taken meanwhile: no message and no
        // question appears.
        QVERIFY(messages.asked().isEmpty());
        QCOMPARE(script.runs()[0].title, QString("Ajouter Ouvrier Versement"));
        QCOMPARE(scalar(db(), "SELECT NUM_VERSEMENT FROM OUVRIER_VERSEMENT WHERE OUVRIER = 'ALI'")
                     .toInt(),
                 2);
        QCOMPARE(scalar(db(), "SELECT VERSEMENT FROM OUVRIER_VERSEMENT WHERE OUVRIER = 'ALI'")
                     .toDouble(),
                 2500.0);
        QCOMPARE(
            scalar(db(), "SELECT NUM_OPERATION FROM OUVRIER_JOURNEE WHERE OUVRIER = 'ALI'").toInt(),
            2);
        // Price, days and extra were left untouched. Day work is saved all the same, with a total
        // of 0, whereas a payment needs its amount.
        QCOMPARE(scalar(db(), "SELECT TOTAL FROM OUVRIER_JOURNEE WHERE OUVRIER = 'ALI'").toDouble(),
                 0.0);
    }

    // The payment editor wants every field; the focus ends on the last
    // empty one tested (amount, date, project, worker).
    void paymentEditorRefusesEmptyFields() {
        TF_TRAVAUX_OUVRIER screen(data1);
        bool onWorker = false, onAmount = false;
        ModalScript script({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_OUVRIER_VERSEMENT&>(d);
            pressOk(e);
            onWorker = e.isVisible() && hasFocus(e.workerBox());
            e.workerBox()->setKey("ALI");
            e.projectBox()->setKey(1);
            // The date is tested after the amount, and the last empty field gets the focus.
            // Landing on the amount therefore also shows that the date was already filled in when
            // the editor opened.
            pressOk(e);
            onAmount = e.isVisible() && hasFocus(e.amountBox());
            // Closes the editor without saving, so add() returns false and the table stays empty.
            e.reject();
        }});
        QVERIFY(!screen.commands(Tab::Versements)->add());
        QVERIFY(onWorker);
        QVERIFY(onAmount);
        QCOMPARE(count("SELECT COUNT(*) FROM OUVRIER_VERSEMENT"), 0);
    }

    // Half-open periods on a log tab: 23:59:59 on the last day is listed,
    // 00:00 the day after is not; both boxes cleared by the user list all.
    void logPeriods() {
        // The last arguments are 1, 2, 4, 8 and 16, so each set of rows has its own sum and 31 can
        // only mean all five. The dates sit on either side of midnight at both ends of March 2024,
        // plus one far in the past.
        fixture::measured(db(), 1, at(2024, 2, 29, 23, 59, 59), "ALI", 10, 1);
        fixture::measured(db(), 2, at(2024, 3, 1, 0, 0, 0), "ALI", 10, 2);
        fixture::measured(db(), 3, at(2024, 3, 31, 23, 59, 59), "ALI", 10, 4);
        fixture::measured(db(), 4, at(2024, 4, 1, 0, 0, 0), "ALI", 10, 8);
        fixture::measured(db(), 5, at(1999, 1, 1), "ALI", 10, 16);
        TF_TRAVAUX_OUVRIER screen(data1);
        DataGrid* g = screen.grid(Tab::Mitrage);
        PeriodBox* p = screen.period(Tab::Mitrage);
        QCOMPARE(p->period(), PeriodBox::currentMonth());
        // A null date leaves that side of the period open, which is how the third case reaches
        // 1999. Rows come by date, not by number: 5 stands before 1.
        const QList<std::pair<Period, QStringList>> cases{
            {{QDate(2024, 3, 1), QDate(2024, 3, 31)}, {"2", "3"}},
            {{QDate(2024, 3, 31), QDate(2024, 4, 1)}, {"3", "4"}},
            {{QDate(), QDate(2024, 2, 29)}, {"5", "1"}},
        };
        for (const auto& [period, numbers] : cases) {
            // A period set from code is followed by an explicit read; the user's own edit further
            // down has to refresh the list by itself.
            p->setPeriod(period);
            screen.read(Tab::Mitrage);
            QCOMPARE(column(g, "NUM_OPERATION"), numbers);
        }
        // As the user does: both boxes emptied and left.
        screen.show();
        // Focus changes reach the boxes only in an active window, and the period is taken over
        // when a box is left, so the test waits for activation before typing.
        QApplication::setActiveWindow(&screen);
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        for (DateEdit* box : {p->duBox(), p->auBox()}) {
            retype(box, "");
            QTest::keyClick(box, Qt::Key_Tab);
        }
        QCOMPARE(column(g, "NUM_OPERATION"), QStringList({"5", "1", "2", "3", "4"}));
        // The footer under the date column shows the number of rows.
        QCOMPARE(g->footerText("DATE_OP"), QString("5"));
        QCOMPARE(g->sum("TOTAL"), 31.0);
        QCOMPARE(g->footerText("QTE"), QString("5"));
    }

    // Deleting a log row or a payment asks twice; No at the second keeps it.
    void deletionsAskTwice() {
        fixture::day(db(), 1, at(2024, 3, 5, 14, 30), "ALI", 1, 100);
        fixture::payment(db(), 41, at(2024, 3, 5, 9), "ALI", 1, 100);
        TF_TRAVAUX_OUVRIER screen(data1);
        // Log tabs open on the current month, which would hide a row of March 2024. The payments
        // tab opens on all dates and needs no change.
        screen.period(Tab::Journee)->setPeriod({});
        screen.read(Tab::Journee);
        screen.read(Tab::Versements);
        struct Case {
            Tab tab;
            QString question;
            QString table;
        };
        // The question ends with what identifies the row: date and time for day work, the number
        // for a payment.
        for (const Case& c :
             {Case{Tab::Journee, "Confirmez la Suppression ?  05/03/2024 14:30", "OUVRIER_JOURNEE"},
              Case{Tab::Versements, "Confirmez la Suppression ?  41", "OUVRIER_VERSEMENT"}}) {
            // Yes, then No. Both questions carry the same text, and the second answer decides.
            MessageScript yesNo({true, false});
            QVERIFY(!screen.commands(c.tab)->remove());
            QCOMPARE(yesNo.texts(), QStringList({c.question, c.question}));
            QCOMPARE(count("SELECT COUNT(*) FROM " + c.table), 1);
            MessageScript yesYes({true, true});
            QVERIFY(screen.commands(c.tab)->remove());
            QCOMPARE(count("SELECT COUNT(*) FROM " + c.table), 0);
            // The grid must drop the row by itself; no read is called after the deletion.
            QCOMPARE(screen.grid(c.tab)->visibleRowCount(), 0);
        }
    }

    // The statement follows the balance row (double-click opens it) or the
    // chooser; its footer under "SOLDE" adds up the rows shown.
    void statementTab() {
        // ALI's balance is 10 000 + 2 000 - 500 = 11 500. OMAR has only a payment, so his is -300,
        // and together they make the 11 200.00 of the balance footer.
        fixture::opening(db(), "ALI", 1, 10000);
        fixture::day(db(), 1, at(2024, 3, 5), "ALI", 1, 2000);
        fixture::payment(db(), 1, at(2024, 3, 6), "ALI", 1, 500);
        fixture::payment(db(), 2, at(2024, 3, 7), "OMAR", 2, 300);
        TF_TRAVAUX_OUVRIER screen(data1);
        screen.tabs()->setCurrentIndex(Tab::Creances);
        DataGrid* balances = screen.grid(Tab::Creances);
        QCOMPARE(column(balances, "OUVRIER_PROJET"),
                 QStringList({"ALI_____ECOLE", "OMAR_____HOPITAL"}));
        QCOMPARE(balances->footerText("SOLDE"), QString("11 200.00"));

        // A balance row is identified by worker and project together.
        QVERIFY(balances->setCurrentKey({"OMAR", 2}));
        // The signal is emitted directly in place of a mouse double-click. The screen must answer
        // by switching to the statement tab and loading OMAR's rows there.
        emit balances->rowActivated(balances->currentSourceRow());
        QCOMPARE(screen.tabs()->currentIndex(), int(Tab::Situation));
        DataGrid* s = screen.grid(Tab::Situation);
        QCOMPARE(column(s, "VERSEMENT"), QStringList{"300"});
        QCOMPARE(s->footerText("NOUNEAU_SOLDE"), QString("-300.00"));
        QCOMPARE(screen.pairChooser()->lineEdit()->text(), QString("OMAR_____HOPITAL"));

        // The chooser: ALI's statement, and his balance row becomes current.
        const int ali = screen.pairChooser()->rows().findRow({"OUVRIER"}, {"ALI"});
        screen.pairChooser()->setKey(screen.pairChooser()->rows().value(ali, "CLE"));
        // Three rows: the opening balance, the day work and the payment.
        QCOMPARE(column(s, "OPERATION").size(), 3);
        QCOMPARE(s->footerText("NOUNEAU_SOLDE"), QString("11 500.00"));
        // The link works both ways: a balance row sets the chooser, and the chooser moves the
        // current balance row.
        QCOMPARE(balances->currentValue("OUVRIER").toString(), QString("ALI"));

        // From 6 March: the payment alone, carrying what came before it; the
        // footer adds only the row shown.
        screen.period(Tab::Situation)->setPeriod({QDate(2024, 3, 6), QDate()});
        screen.read(Tab::Situation);
        QCOMPARE(s->visibleRowCount(), 1);
        QCOMPARE(s->displayText(s->visibleRows().first(), s->columnIndex("ANCIEN_SOLDE")),
                 QString("12 000.00"));
        QCOMPARE(s->footerText("NOUNEAU_SOLDE"), QString("-500.00"));
        // No row: 0.00.
        screen.period(Tab::Situation)->setPeriod({QDate(2030, 1, 1), QDate()});
        screen.read(Tab::Situation);
        QCOMPARE(s->visibleRowCount(), 0);
        QCOMPARE(s->footerText("NOUNEAU_SOLDE"), QString("0.00"));
    }

    // Another workstation's payment reaches the payment list at once, both
    // balance tabs when entered, and the cash account's balance.
    void anotherWorkstationsSavesArrive() {
        data1.openCOMPTES();
        // Looks the account up again on each call, so the waits below see the balance change as
        // the accounts are refreshed.
        const auto caisse = [&] {
            const RowSet& c = data1.COMPTES();
            return c.value(c.findRow({"COMPTE1"}, {"CAISSE"}), "SOLDE").toDouble();
        };
        // The tests compare differences from this figure, so they assume nothing about the
        // account's starting balance.
        const double before = caisse();
        TF_TRAVAUX_OUVRIER screen(data1);
        screen.tabs()->setCurrentIndex(Tab::Versements);
        // Each tab is visited once so that it is loaded before the other workstation saves. The
        // last switch leaves the payments tab showing, the one expected to refresh at once.
        screen.tabs()->setCurrentIndex(Tab::CreanceDate);
        screen.tabs()->setCurrentIndex(Tab::Creances);
        screen.tabs()->setCurrentIndex(Tab::Versements);
        QCOMPARE(screen.grid(Tab::Creances)->visibleRowCount(), 0);

        tdb.otherExec("INSERT INTO OUVRIER_VERSEMENT (NUM_VERSEMENT, DATE_VERSEMENT, OUVRIER, "
                      "NUM_PROJET, VERSEMENT) VALUES (1, ?, 'OMAR', 2, 1234.5)",
                      {now()});
        // News of another connection's save arrives some time after the insert, so the test waits
        // for the row instead of checking straight away.
        QVERIFY(
            test::waitUntil([&] { return screen.grid(Tab::Versements)->visibleRowCount() == 1; }));
        QVERIFY(test::waitUntil([&] { return caisse() == before - 1234.5; }));
        // A tab that is not showing is only marked stale; it is read again when entered, which the
        // next two lines check.
        QVERIFY(screen.isStale(Tab::Creances));
        screen.tabs()->setCurrentIndex(Tab::Creances);
        QCOMPARE(screen.grid(Tab::Creances)->footerText("SOLDE"), QString("-1 234.50"));
        screen.tabs()->setCurrentIndex(Tab::CreanceDate);
        QCOMPARE(screen.grid(Tab::CreanceDate)->footerText("VERSEMENT"), QString("1 234.50"));

        // Work by another workstation: the log tab shown re-reads at once.
        screen.tabs()->setCurrentIndex(Tab::Mitrage);
        tdb.otherExec("INSERT INTO OUVRIER_MITRAGE (NUM_OPERATION, DATE_OP, OUVRIER, NUM_P_C_B_T, "
                      "TOTAL) VALUES (1, ?, 'OMAR', 20, 34.5)",
                      {now()});
        QVERIFY(test::waitUntil([&] { return screen.grid(Tab::Mitrage)->visibleRowCount() == 1; }));
        screen.tabs()->setCurrentIndex(Tab::CreanceDate);
        // The balance takes in both saves: 34.50 of work less 1 234.50 paid gives -1 200.00.
        QCOMPARE(screen.grid(Tab::CreanceDate)->footerText("SOLDE"), QString("-1 200.00"));

        // A payment made here takes its amount out of the cash account too.
        const double mid = caisse();
        ModalScript script({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_OUVRIER_VERSEMENT&>(d);
            e.workerBox()->setKey("ALI");
            e.projectBox()->setKey(1);
            retype(e.amountBox(), "100,25");
            pressOk(e);
        }});
        screen.tabs()->setCurrentIndex(Tab::Versements);
        QVERIFY(screen.commands(Tab::Versements)->add());
        QVERIFY(test::waitUntil([&] { return caisse() == mid - 100.25; }));
        data1.closeCOMPTES();
    }

    void openedByTheTraveauOuvriersButton() {
        // The screen must be registered before the registry can create it from the button's name.
        registerTravauxOuvrierScreen();
        // Created without a parent, so the unique_ptr is its sole owner and deletes it.
        std::unique_ptr<QDialog> screen(ScreenRegistry::create("B_TRAVAUX_OUVRIER", nullptr));
        auto* t = qobject_cast<TF_TRAVAUX_OUVRIER*>(screen.get());
        QVERIFY(t);
        QCOMPARE(screen->windowTitle(), QString("TRAVAUX OUVRIER"));
        QStringList tabs;
        for (int i = 0; i < t->tabs()->count(); ++i)
            tabs << t->tabs()->tabText(i);
        QCOMPARE(tabs, QStringList({"A LA TACHE", "JOURNALIER", "VERSEMENTS", "ETAT DE CRÉANCES",
                                    "SITUATION DE PROJETS", "CREANCE DATE"}));
        // Buttons are found by object name, so these spellings must match the names set in the
        // screen exactly.
        for (const char* name : {"B_Ajoutter_OUVRIER_MITRAGE", "B_Modifier_OUVRIER_JOURNEE",
                                 "B_Suppriner_OUVRIER_VERSEMENT"})
            QVERIFY2(screen->findChild<QToolButton*>(name), name);
        // The payments and the statement open on every date.
        QCOMPARE(t->period(Tab::Versements)->period(), Period{});
        QCOMPARE(t->period(Tab::CreanceDate)->period(), PeriodBox::currentMonth());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because a Q_OBJECT class declared in a .cpp file needs its generated code in that same file.
QTEST_MAIN(TstTravauxOuvrier)
#include "tst_travauxouvrier.moc"
