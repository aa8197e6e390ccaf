// The statement workspace on the real database: the chained lists and the
// rate captions, adding / modifying / deleting statements, "Actualiser" and
// the quantities typed in the lines, line deletion, client payments with the
// payment editor's checks, and another workstation's saves arriving by event.

#include "data/Data1.h"
#include "data/LiveRead.h"
#include "data/RowSet.h"
#include "maintenance/OpenFile.h"
#include "reports/ReportPreview.h"
#include "shell/ScreenRegistry.h"
#include "statements/SituationEditors.h"
#include "statements/SituationScreen.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"
#include "testlib/Typing.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/NumberEdit.h"
#include "ui/RecordCommands.h"

#include <QApplication>
#include <QProcess>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace dalu;
using dalu::test::pressOk;
using dalu::test::retype;

namespace {
// Returns an empty string both when no widget has the focus and when the focused one has no object
// name, so a caller that expects an empty result needs a second check to tell the two apart.
QString focusName() {
    QWidget* f = QApplication::focusWidget();
    return f ? f->objectName() : QString();
}



// Goes through visibleRows(), so the list follows the order and the search of the grid as shown,
// not of the rows behind it. Values are compared as text: a quantity of 6 reads "6", without
// decimals.
QStringList column(const DataGrid* g, const QString& field) {
    QStringList out;
    for (int r : g->visibleRows())
        out << g->value(r, field).toString();
    return out;
}
} // namespace

// Drives the real statement screen through one connection, data1, while tdb plays the other
// workstation. Qt Test runs the slots in the order they are declared, all on the same database:
// initTestCase() lays down projects, contracts and prices once, init() empties statements,
// payments and measured work before each run. Whatever init() does not restore, such as a rate or
// a project's name, is written back at the end of the test that changed it; a new test must do the
// same or the later ones start from other figures.
class TstSituation : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // Declared after tdb because members are built in order and destroyed in reverse: the database
    // exists before this connection is opened and outlives it.
    Data1 data1;

    QSqlDatabase db() { return data1.C1(); }
    // Reads a single value by SQL instead of from a grid, so that a check on it proves the value
    // reached the database and not just the screen.
    QVariant stored(const QString& sql, const QVariantList& p = {}) { return scalar(db(), sql, p); }
    // Adds a statement to contract 1 of project 1 without going through the editor. Both
    // deductions are 0, so its net depends on the lines and the contract's rates alone. A screen
    // built afterwards finds it; one already built has to be told.
    void situation(int n, const QString& du, const QString& au) {
        exec(db(),
             "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION, DU, AU,"
             " PENALITE, AUTRES_RETENUE) VALUES (1, 1, ?, ?, ?, 0, 0)",
             {n, du, au});
    }
    // Carries a quantity but no price: the price comes from the contract's work of the same name,
    // 100 for BETON and 10 for FER. So 10 of BETON makes 1000 HT, and 90 of TVA at 9 %.
    void line(int n, const QString& travaux, double qte) {
        exec(db(),
             "INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, N_SITUATION, BLOC,"
             " TRAVAUX, QTE) VALUES (1, 1, ?, 'BLOC A', ?, ?)",
             {n, travaux, qte});
    }

private slots:
    // Rows go in from parent to child: company, projects, contracts, block, kinds of work, then
    // the priced works. Nearly every amount expected further down rests on the rates and prices
    // written here, so changing one changes the figures of many tests.
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        exec(db(), "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (1, 'SONATRACH')");
        exec(db(),
             "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (1, 1, 'ECOLE')");
        exec(db(), "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (2, 1, 'PONT')");
        // The start date matters to the add test: with no statement yet, the editor proposes
        // 2024-01-15 as the start of the first period.
        exec(db(),
             "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION, TAXE_TVA, RETENUE,"
             " DEBUT_CONTRAT) VALUES (1, 1, 'GROS OEUVRE', 9, 5, '2024-01-15')");
        // Chosen to differ from contract 1 in both captions: 17.5 checks that a rate keeps its
        // decimals, and 0 that a retention of nothing is still shown as "0%".
        exec(db(),
             "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION, TAXE_TVA, RETENUE)"
             " VALUES (2, 1, 'TABLIER', 17.5, 0)");
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC) VALUES (1, 1, "
                   "'BLOC A')");
        test::fixture::works(db(), "BETON");
        test::fixture::works(db(), "FER");
        // The last number, 11, is the key by which measured work in OUVRIER_MITRAGE is tied to
        // this work; the "Actualiser" test inserts its measurements with it.
        exec(db(),
             "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX, QTE,"
             " PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES (1, 1, 'BLOC A', 'BETON', 50, 100, 11)");
        // With the work above, the contract is worth 50 x 100 + 200 x 10 = 7000 HT, the amount
        // that the project list is expected to carry for project 1.
        exec(db(),
             "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX, QTE,"
             " PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES (1, 1, 'BLOC A', 'FER', 200, 10, 12)");
    }

    // Qt Test calls this before every test function and again before each row of a data-driven
    // one, so each run may number its statement or payment from 1 without meeting one left by the
    // run before.
    void init() {
        for (const char* t :
             {"PROJET_CONTRAT_SITUATION", "PROJET_CONTRAT_PAIEMENT", "OUVRIER_MITRAGE"})
            exec(db(), QString("DELETE FROM %1").arg(t));
    }

    // Registration comes first, since create() finds the screen by the name of its button. The
    // dialog gets no parent, so the unique_ptr is what destroys it.
    void opensFromItsButton() {
        registerSituationScreen();
        std::unique_ptr<QDialog> d(ScreenRegistry::create("B_Situation_Projet", nullptr));
        QVERIFY(d);
        QCOMPARE(d->objectName(), QString("TF_Situation_Projet"));
    }

    // Nothing is chosen before the first checks: building the screen must by itself select project
    // 1, its contract, the first tab and the captions of that contract's rates.
    void opensOnTheFirstProjectWithItsRates() {
        TF_Situation_Projet screen(data1);
        QCOMPARE(screen.windowTitle(), QString("LES SITUATIONS DES PROJETS"));
        // The five tabs, then the contract's retention and final account.
        QCOMPARE(screen.tabs()->count(), 6);
        QCOMPARE(screen.tabs()->tabText(5), QString("RETENUE ET DÉCOMPTE"));
        QCOMPARE(screen.tabs()->tabText(1), QString("SITUATION DÉTAILLÉE"));
        QCOMPARE(screen.tabs()->currentIndex(), 0);
        QCOMPARE(screen.currentProjet(), QVariant(1));
        QCOMPARE(screen.contratBox()->currentText(), QString("1 - GROS OEUVRE"));
        const DataGrid* g = screen.situations();
        QCOMPARE(g->column(g->columnIndex("MONTANT_TVA")).caption, QString("Montant TVA (9%)"));
        QCOMPARE(g->column(g->columnIndex("RETENUE_GARANTIE")).caption,
                 QString("Ret Garantie (5%)"));
        for (const char* c : {"P_MONTANT_TVA", "MONTANT_TVA", "C_MONTANT_TVA"})
            QCOMPARE(screen.panelCaption(c)->text(), QString("Montant TVA (9%) :"));
        QCOMPARE(screen.panelCaption("RETENUE_GARANTIE")->text(),
                 QString("Retenue Garantie (5%) :"));

        // Another project: its first contract and its rates.
        screen.chooseProjet(2);
        // Only the project was chosen; the contract list has to move to that project's first
        // contract by itself, and the captions have to follow the new contract.
        QCOMPARE(screen.contratBox()->currentText(), QString("1 - TABLIER"));
        QCOMPARE(g->column(g->columnIndex("MONTANT_TVA")).caption, QString("Montant TVA (17.5%)"));
        QCOMPARE(g->column(g->columnIndex("RETENUE_GARANTIE")).caption,
                 QString("Ret Garantie (0%)"));
    }

    // Numbers follow each other; the first period starts with the contract,
    // the next the day after the last one ends.
    void addModifyAndDeleteStatements() {
        // The steps below are queued first and played when add() and modify() open their dialogs,
        // because those calls return only once the dialog has closed. Their order must therefore
        // match the order of the calls further down.
        TF_Situation_Projet screen(data1);
        // The two yes answers are for the two questions of the deletion at the end. The refusal of
        // the cleared number only informs and needs no answer.
        MessageScript messages({true, true});
        ModalScript script;
        script.then([](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_PROJET_SITUATION&>(d);
            QCOMPARE(e.numberBox()->text(), QString("1"));
            QCOMPARE(e.startBox()->date(), QDate(2024, 1, 15));
            QVERIFY(e.endBox()->enter(QDate(2024, 1, 31)));
            // An emptied penalty must be stored as 0 and not as null; the check on row 0 below
            // looks at both.
            e.penaltyBox()->setValue(std::nullopt);
            pressOk(e);
        });
        script.then([](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_PROJET_SITUATION&>(d);
            QCOMPARE(e.numberBox()->text(), QString("2"));
            // The previous period was ended on 2024-01-31, so the proposed start is the day after.
            // 2024 is a leap year, which makes the 29 February typed next a valid end.
            QCOMPARE(e.startBox()->date(), QDate(2024, 2, 1));
            QVERIFY(e.endBox()->enter(QDate(2024, 2, 29)));
            retype(e.penaltyBox(), "20");
            pressOk(e);
        });
        // A cleared number is refused: said, and the editor stays open until
        // Annuler.
        script.then([](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_PROJET_SITUATION&>(d);
            retype(e.numberBox(), "");
            pressOk(e);
        });
        // Plays on the same dialog as the step before: the refused OK left the editor open, and
        // without this step nothing would close it.
        script.then([](QDialog& d) { d.reject(); });
        script.then([](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_PROJET_SITUATION&>(d);
            retype(e.remarkBox(), "AVENANT");
            pressOk(e);
        });
        QVERIFY(screen.situationCommands()->add());
        QVERIFY(screen.situationCommands()->add());
        // False because the editor ended by being cancelled; the row count of 2 below confirms
        // that nothing was stored.
        QVERIFY(!screen.situationCommands()->add());
        // No row is selected first: the modification goes to the current row, which must be
        // statement 2, the last one added. That is why the remark is looked for in row 1.
        QVERIFY(screen.situationCommands()->modify());
        // runs() counts dialogs, not steps. The third add took two steps in one dialog, so the
        // modification is run 3 although its step is the fifth.
        QCOMPARE(script.runs()[0].title, QString("Ajouter Situation"));
        QCOMPARE(script.runs()[3].title, QString("Modifier ituation"));
        QCOMPARE(messages.texts().value(0), QString("Le numéro de la situation est obligatoire."));

        // Sorted by the first column, the statement number, so row 0 is statement 1 and row 1 is
        // statement 2.
        const RowSet rs =
            RowSet::fetch(db(), "SELECT N_SITUATION, DU, PENALITE, AUTRES_RETENUE, CREE_PAR,"
                                " OBSERVATION FROM PROJET_CONTRAT_SITUATION ORDER BY 1");
        QCOMPARE(rs.rowCount(), 2);
        QCOMPARE(rs.value(0, "PENALITE").toDouble(), 0.0); // emptied, stored as 0
        QVERIFY(!rs.value(0, "PENALITE").isNull());
        QCOMPARE(rs.value(1, "PENALITE").toDouble(), 20.0);
        QCOMPARE(rs.value(1, "AUTRES_RETENUE").toDouble(), 0.0);
        QCOMPARE(rs.value(1, "CREE_PAR").toString(), data1.currentUserName());
        QCOMPARE(rs.value(1, "OBSERVATION").toString(),
                 QString("AVENANT")); // the added row stays current
        QCOMPARE(column(screen.situations(), "N_SITUATION"), QStringList({"1", "2"}));
        QCOMPARE(messages.asked().size(), 1); // the cleared number only
        // The statement journal is read when its tab is entered.
        QCOMPARE(screen.journalSituations()->rows().rowCount(), 0);
        // The grid was empty just above although two statements were stored; entering the tab is
        // what triggers the reading.
        screen.tabs()->setCurrentIndex(TF_Situation_Projet::TabJournalSituation);
        QCOMPARE(column(screen.journalSituations(), "N_SITUATION"), QStringList({"1", "2"}));

        // Deleting asks twice with the number and takes the lines along.
        line(2, "BETON", 3);
        // The line was inserted behind the screen's back, so its lines are read again to have the
        // screen hold what is about to be deleted.
        screen.readLignes();
        QVERIFY(screen.situationCommands()->remove());
        // mid(1) skips the refusal of the cleared number, which is still the first text in the
        // list.
        QCOMPARE(messages.texts().mid(1),
                 QStringList({"Confirmez la Suppression ?  2", "Confirmez la Suppression ?  2"}));
        QCOMPARE(stored("SELECT COUNT(*) FROM PROJET_CONTRAT_SITUATION_LIG").toInt(), 0);
        QCOMPARE(column(screen.situations(), "N_SITUATION"), QStringList({"1"}));
    }

    // Measured work of the period, the last day at 23:59 included; a second
    // run keeps a typed quantity; a billing line cannot be deleted.
    void actualiserTypedQuantitiesAndLineDeletion() {
        // The period ends on the 31st, and the two measurements below stand one minute apart on
        // either side of its end: the 6 units count, the 50 at midnight do not. BETON must thus
        // come to 6, not 56.
        situation(1, "2024-01-15", "2024-01-31");
        exec(db(), "INSERT INTO OUVRIER_MITRAGE (NUM_OPERATION, DATE_OP, QTE, NUM_P_C_B_T)"
                   " VALUES (1, '2024-01-31 23:59:00', 6, 11)");
        exec(db(), "INSERT INTO OUVRIER_MITRAGE (NUM_OPERATION, DATE_OP, QTE, NUM_P_C_B_T)"
                   " VALUES (2, '2024-02-01 00:00:00', 50, 11)");
        TF_Situation_Projet screen(data1);
        screen.show();
        screen.activateWindow();
        // The keys below are sent to whichever widget has the focus, and Qt gives none while the
        // window is inactive, so the test has to wait for activation first.
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        QTest::mouseClick(screen.actualiserButton(), Qt::LeftButton);
        DataGrid* g = screen.lignes();
        // Each work of the contract gets its line, even one with nothing measured: FER appears
        // with 0.
        QCOMPARE(column(g, "TRAVAUX"), QStringList({"BETON", "FER"}));
        QCOMPARE(column(g, "QTE"), QStringList({"6", "0"}));
        QCOMPARE(screen.panelValue("MONTANT_HT")->text(), QString("600.00"));

        // The typed quantity is stored at once and the amounts follow. Typed
        // right after "Actualiser", it lands in the framed cell of the first
        // line, not on the button.
        QCOMPARE(focusName(), QString());
        // The empty name above would also come from having no focus at all; the cast proves that
        // it is the table that holds it.
        QVERIFY(qobject_cast<QTableView*>(QApplication::focusWidget()));
        QCOMPARE(g->view()->currentIndex().column(), g->columnIndex("QTE"));
        QTest::keyClicks(QApplication::focusWidget(), "4");
        // The focused widget is asked for again instead of reusing the one that got the "4": that
        // key opened the cell's editor, which now has the focus and must receive the Return.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(stored("SELECT QTE FROM PROJET_CONTRAT_SITUATION_LIG WHERE TRAVAUX = 'BETON'")
                         .toDouble(),
                     4.0);
        QCOMPARE(
            stored("SELECT MODIFIER_PAR FROM PROJET_CONTRAT_SITUATION_LIG WHERE TRAVAUX = 'BETON'")
                .toString(),
            data1.currentUserName());
        QCOMPARE(screen.panelValue("MONTANT_HT")->text(), QString("400.00"));
        // The retention is taken on the amount with tax: 400 + 9 % = 436, of which 5 % is 21.80.
        // Taken on the 400 before tax it would be 20, and the net 416.
        QCOMPARE(screen.panelValue("NET_A_PAYER")->text(), QString("414.20")); // 436 - 21.8
        QCOMPARE(g->footerValue("Montant_ACTUELLE").toDouble(), 400.0);

        // The measurements still add up to 6, so a quantity of 4 after this second run shows that
        // the typed value wins over the measured one.
        screen.actualiser();
        QCOMPARE(column(g, "QTE"), QStringList({"4", "0"}));

        // 4 units: not deleted, and said why.
        MessageScript messages;
        QVERIFY(g->setCurrentSourceRow(0));
        // Refused before any question: the explanation is the only message recorded so far.
        QVERIFY(!screen.ligneCommands()->remove());
        QCOMPARE(messages.texts(), QStringList({"Cette ligne est facturée (quantité 4) : mettez sa "
                                                "quantité à 0 pour pouvoir la supprimer."}));
        // Clicked on the current line's quantity and typed at once: the
        // editor is open before the first key, none is lost.
        QTableView* v = g->view();
        // The index comes from the view's own model, so it points at the first line as shown, and
        // visualRect() gives the place where the click has to land.
        const QModelIndex cell = v->model()->index(0, g->columnIndex("QTE"));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(cell).center());
        QTest::keyClicks(QApplication::focusWidget(), "0");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(stored("SELECT QTE FROM PROJET_CONTRAT_SITUATION_LIG WHERE TRAVAUX = 'BETON'")
                         .toDouble(),
                     0.0);
        // BETON is looked up by name, not by position, so the right line is current even if the
        // rows were read again after the save.
        QVERIFY(g->setCurrentSourceRow(g->rows().findRow({"TRAVAUX"}, {"BETON"})));
        // Like a statement, a line is deleted after two questions; both answers are queued before
        // remove() asks.
        messages.answer(true);
        messages.answer(true);
        QVERIFY(screen.ligneCommands()->remove());
        QCOMPARE(messages.texts().value(1), QString("Confirmez la Suppression ?  BETON"));
        QCOMPARE(column(g, "TRAVAUX"), QStringList({"FER"}));

        // Billed by another workstation a moment ago (its event not yet
        // arrived): the stored quantity decides, no deletion is asked.
        tdb.otherExec("UPDATE PROJET_CONTRAT_SITUATION_LIG SET QTE = 5 WHERE TRAVAUX = 'FER'");
        // The event loop has not run since the other workstation's write, so the grid still holds
        // the old 0. This pins down the situation under test: the refusal below can only come from
        // the stored 5.
        QCOMPARE(g->currentValue("QTE").toDouble(), 0.0);
        QVERIFY(!screen.ligneCommands()->remove());
        QVERIFY(messages.texts().last().startsWith("Cette ligne est facturée (quantité 5)"));
    }

    // Another workstation's change arriving while a quantity is being typed
    // neither closes the cell nor loses what is typed; the lines follow after.
    void refreshWaitsForTheCellBeingTyped() {
        // Two lines are needed: one is being typed in while the other workstation changes the
        // other, so the typed value and the incoming one can be told apart at the end.
        situation(1, "2024-01-15", "2024-01-31");
        line(1, "BETON", 1);
        line(1, "FER", 1);
        TF_Situation_Projet screen(data1);
        screen.show();
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        screen.tabs()->setCurrentIndex(TF_Situation_Projet::TabDetail);
        QTableView* v = screen.lignes()->view();
        v->setFocus();
        v->setCurrentIndex(v->model()->index(0, screen.lignes()->columnIndex("QTE")));
        QTest::keyClick(v, Qt::Key_F2);
        // The pointer is kept to be compared after the refresh: the very same editor must still
        // have the focus, not a new one opened in its place.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        // The cell already holds 1; with all of it selected, "12" replaces it instead of being
        // added to it.
        editor->selectAll();
        QTest::keyClicks(editor, "12");
        tdb.otherExec("UPDATE PROJET_CONTRAT_SITUATION_LIG SET QTE = 9 WHERE TRAVAUX = 'FER'");
        // The statement's total shows that the event has been handled while the cell is still
        // open: BETON still stored as 1 and FER now 9, so 1 x 100 + 9 x 10 = 190.
        QVERIFY(test::waitUntil(
            [&] { return screen.situations()->footerValue("MONTANT_HT").toDouble() == 190.0; }));
        QCOMPARE(QApplication::focusWidget(), editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(stored("SELECT QTE FROM PROJET_CONTRAT_SITUATION_LIG WHERE TRAVAUX = 'BETON'")
                         .toDouble(),
                     12.0);
        // Only once the cell is closed may the lines show the other workstation's 9, beside the 12
        // just typed. The total becomes 12 x 100 + 9 x 10 = 1290.
        QTRY_COMPARE(column(screen.lignes(), "QTE"), QStringList({"12", "9"}));
        QCOMPARE(screen.situations()->footerValue("MONTANT_HT").toDouble(), 1290.0);
    }

    // A rate changed on another workstation: the captions and the amounts of
    // the contract's statements follow the contract's event.
    void anotherWorkstationsRateChange() {
        // 10 units at 100 make 1000 HT, so the tax goes from 90 at 9 % to 190 at 19 %.
        situation(1, "2024-01-15", "2024-01-31");
        line(1, "BETON", 10);
        TF_Situation_Projet screen(data1);
        QCOMPARE(screen.panelValue("MONTANT_TVA")->text(), QString("90.00"));
        tdb.otherExec(
            "UPDATE PROJET_CONTRAT SET TAXE_TVA = 19 WHERE NUM_PROJET = 1 AND NUM_CONTRAT = 1");
        QVERIFY(test::waitUntil(
            [&] { return screen.panelCaption("MONTANT_TVA")->text() == "Montant TVA (19%) :"; }));
        // Checked without a further wait: once the caption shows the new rate, the amount must
        // already follow it, so the user never sees one without the other.
        QCOMPARE(screen.panelValue("MONTANT_TVA")->text(), QString("190.00"));
        // init() leaves contracts alone, and other tests count on 9 %.
        exec(db(),
             "UPDATE PROJET_CONTRAT SET TAXE_TVA = 9 WHERE NUM_PROJET = 1 AND NUM_CONTRAT = 1");
    }

    // A project renamed (or an expense, which writes its project) on another
    // workstation: the project list is read again beside the screen, with
    // its stored amounts, and the chosen project stays.
    void anotherWorkstationsProjectChange() {
        TF_Situation_Projet screen(data1);
        QCOMPARE(screen.currentProjet().toInt(), 1);
        QVERIFY(test::primeEvent(tdb, data1.events(), "EV_PROJET"));
        // The spy is made after the event has been primed, so it counts only the readings that the
        // rename below brings about.
        QSignalSpy applied(screen.projetsReader(), &LiveRead::applied);
        tdb.otherExec("UPDATE PROJET SET PROJET = 'PONT NEUF' WHERE NUM_PROJET = 2");
        // Fetches the rows on each call, because a new reading changes them, and finds the project
        // by its number whatever its place in the list.
        const auto name = [&](int p) {
            const RowSet& rows = screen.projetBox()->rows();
            return rows.value(rows.findRow({"NUM_PROJET"}, {p}), "PROJET").toString();
        };
        QVERIFY(test::waitUntil([&] { return name(2) == "PONT NEUF"; }));
        // One change on the other workstation must cost one reading of the list, not several.
        QCOMPARE(applied.count(), 1);
        QCOMPARE(screen.currentProjet().toInt(), 1);
        const RowSet& rows = screen.projetBox()->rows();
        // The contract's works, 50 x 100 + 200 x 10. The amount must survive the reading caused by
        // a change to another project.
        QCOMPARE(rows.value(rows.findRow({"NUM_PROJET"}, {1}), "MONTANT_HT").toDouble(), 7000.0);
        exec(db(), "UPDATE PROJET SET PROJET = 'PONT' WHERE NUM_PROJET = 2");
    }

    void exportButtonsNameTheirFiles_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::newRow("payments") << int(TF_Situation_Projet::TabPaiements) << "B_Excel_PAIEMENT"
                                  << "PROJET_PAIEMENT";
        QTest::newRow("payment journal")
            << int(TF_Situation_Projet::TabJournalPaiements) << "B_Excel_JOURNAL_PAIEMENT"
            << "JOURNAL_PAIEMENT";
        QTest::newRow("statement journal")
            << int(TF_Situation_Projet::TabJournalSituation) << "B_Excel_JOURNAL_SITUATION"
            << "PROJET_SITUATION_ALL";
    }
    void exportButtonsNameTheirFiles() {
        QFETCH(int, tab);
        QFETCH(QString, button);
        QFETCH(QString, name);
        // One payment and one statement, so that whichever tab the data row names has something to
        // export.
        exec(db(), "INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, "
                   "DATE_PAIEMENT,"
                   " MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT) VALUES (1, 1, 1, '2024-02-01', "
                   "'Virement', 'CAISSE', 1, 5)");
        situation(1, "2024-01-15", "2024-01-31");
        TF_Situation_Projet screen(data1);
        screen.tabs()->setCurrentIndex(tab);
        QTemporaryDir dir;
        // The scripted answer deliberately differs from the name the screen proposes: the proposal
        // is checked through asked(), while the content is checked in the file chosen here.
        const QString file = dir.filePath("export.xlsx");
        FileDialogScript files({file});
        MessageScript messages({false});
        OpenFileScript opened;
        auto* b = screen.findChild<QPushButton*>(button);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(files.asked().size(), 1);
        QVERIFY2(files.asked()[0].path.endsWith("/" + name + ".xlsx"),
                 qPrintable(files.asked()[0].path));
        // Proves that the file exists as well as that it has content, since QFileInfo gives a size
        // of 0 for a missing file.
        QVERIFY(QFileInfo(file).size() > 0);
    }

    void printButtonsOpenThePreview_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("button");
        QTest::newRow("statement") << int(TF_Situation_Projet::TabDetail) << "B_Imprimer_SITUATION";
        QTest::newRow("by block") << int(TF_Situation_Projet::TabDetail) << "B_Imprimer_SITUATION_BLOC";
        QTest::newRow("payments") << int(TF_Situation_Projet::TabPaiements) << "B_Imprimer_PAIEMENT";
        QTest::newRow("payment journal")
            << int(TF_Situation_Projet::TabJournalPaiements) << "B_Imprimer_JOURNAL_PAIEMENT";
        QTest::newRow("statement journal")
            << int(TF_Situation_Projet::TabJournalSituation) << "B_Imprimer_JOURNAL_SITUATION";
    }
    // The preview is closed as soon as it opens. Comparing the whole list of names means that each
    // button opens the preview, once, and no other dialog; a disabled button would leave the list
    // empty, since click() then does nothing.
    void printButtonsOpenThePreview() {
        QFETCH(int, tab);
        QFETCH(QString, button);
        situation(1, "2024-01-15", "2024-01-31");
        TF_Situation_Projet screen(data1);
        screen.tabs()->setCurrentIndex(tab);
        ModalScript preview({ModalScript::reject()});
        auto* b = screen.findChild<QPushButton*>(button);
        QVERIFY(b);
        b->click();
        QCOMPARE(preview.names(), QStringList{"ReportPreview"});
    }

    // A journal prints what its grid shows: after a search, only those rows.
    void journalsPrintTheRowsTheGridShows() {
        situation(1, "2024-01-15", "2024-01-31");
        situation(2, "2024-02-01", "2024-02-29");
        // Gives each statement a text of its own, "LOT 1 FACADES" and "LOT 2 FACADES", that can be
        // searched for in the grid and then recognised in the printed page.
        exec(db(), "UPDATE PROJET_CONTRAT_SITUATION SET OBSERVATION = 'LOT ' || N_SITUATION || "
                   "' FACADES' WHERE NUM_PROJET = 1 AND NUM_CONTRAT = 1");
        TF_Situation_Projet screen(data1);
        screen.tabs()->setCurrentIndex(TF_Situation_Projet::TabJournalSituation);
        QCOMPARE(screen.journalSituations()->visibleRowCount(), 2);
        // Typed in lower case against a remark in capitals: the search must ignore case to leave
        // exactly one row.
        screen.journalSituations()->setFindText("lot 2");
        QCOMPARE(screen.journalSituations()->visibleRowCount(), 1);
        QTemporaryDir dir;
        FileDialogScript files({dir.filePath("journal.pdf")});
        // Stays false if the preview never opens or the export fails, so the check after the click
        // covers both.
        bool exported = false;
        ModalScript preview({[&](QDialog& d) {
            exported = dynamic_cast<report::ReportPreview&>(d).exportPdf();
            d.reject();
        }});
        screen.findChild<QPushButton*>("B_Imprimer_JOURNAL_SITUATION")->click();
        QVERIFY(exported);
        // The test needs the pdftotext command on the machine; if it cannot be started,
        // waitForFinished() returns false and the test stops there. The final "-" sends the text
        // to standard output, where it is read back.
        QProcess text;
        text.start("pdftotext", {"-layout", dir.filePath("journal.pdf"), "-"});
        QVERIFY(text.waitForFinished());
        const QString page = QString::fromUtf8(text.readAllStandardOutput());
        // Both halves are needed: an empty page would pass the second, and a page with every row
        // would pass the first.
        QVERIFY2(page.contains("LOT 2 FACADES") && !page.contains("LOT 1 FACADES"), qPrintable(page));
    }

    // Most refused rows fail one check or two neighbouring ones, which shows the order: with
    // neither date nor mode the focus must go to the date. The last column doubles as the verdict,
    // empty meaning that the payment is saved.
    void paymentEditorChecks_data() {
        QTest::addColumn<bool>("date");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("cheque");
        QTest::addColumn<QString>("amount"); // empty: the default 0 kept
        QTest::addColumn<QString>("focus");  // empty: accepted
        // Each check in its order: the first that fails keeps the focus.
        QTest::newRow("no date, no mode") << false << ""
                                          << "CAISSE"
                                          << ""
                                          << "10"
                                          << "DATE_PAIEMENT";
        QTest::newRow("no mode, no account") << true << ""
                                             << ""
                                             << ""
                                             << "10"
                                             << "MODE_REGLEMENT";
        QTest::newRow("no account, amount 0") << true << "Virement"
                                              << ""
                                              << ""
                                              << ""
                                              << "COMPTE1";
        QTest::newRow("default amount 0") << true << "Virement"
                                          << "CAISSE"
                                          << ""
                                          << ""
                                          << "MONTANT";
        QTest::newRow("negative") << true << "Virement"
                                  << "CAISSE"
                                  << ""
                                  << "-50"
                                  << "MONTANT";
        // The number is made of spaces only, which must count as missing.
        QTest::newRow("cheque without number") << true << "Cheque"
                                               << "CAISSE"
                                               << "  "
                                               << "100"
                                               << "N_CHEQUE";
        QTest::newRow("cheque with number") << true << "Cheque"
                                            << "CAISSE"
                                            << "00123"
                                            << "100"
                                            << "";
        // The same empty number as in the refused cheque, but accepted: the number is required by
        // the mode of payment, not in general.
        QTest::newRow("transfer without number") << true << "Virement"
                                                 << "CAISSE"
                                                 << ""
                                                 << "100"
                                                 << "";
    }
    // The real editor, on the record the screen prepares.
    void paymentEditorChecks() {
        QFETCH(bool, date);
        QFETCH(QString, mode);
        QFETCH(QString, account);
        QFETCH(QString, cheque);
        QFETCH(QString, amount);
        QFETCH(QString, focus);
        TF_Situation_Projet screen(data1);
        MessageScript messages;
        bool refused = false;
        ModalScript script({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_PROJET_PAIEMENT&>(d);
            QCOMPARE(e.dateBox()->date(), data1.DATE_C());
            QVERIFY(!e.validBox()->isChecked());
            // An empty box would give -1 and fail here, so this tells a real default of 0 from no
            // value at all.
            QCOMPARE(e.amountBox()->value().value_or(-1), 0.0);
            if (!date) e.dateBox()->clearValue();
            e.modeBox()->setKey(mode.isEmpty() ? QVariant() : QVariant(mode));
            e.accountBox()->setKey(account.isEmpty() ? QVariant() : QVariant(account));
            e.chequeBox()->setText(cheque);
            if (!amount.isEmpty()) retype(e.amountBox(), amount);
            pressOk(e);
            // An accepted dialog is hidden, so one still visible after OK has refused. It must
            // then be rejected, or add() would not return.
            if (e.isVisible()) {
                refused = true;
                QCOMPARE(focusName(), focus);
                // The refused amount is selected so that the next typing replaces it.
                if (focus == "MONTANT") QVERIFY(e.amountBox()->hasSelectedText());
                e.reject();
            }
        }});
        // The whole step above runs inside this call, so "refused" has its final value when it is
        // compared below.
        const bool saved = screen.paiementCommands()->add();
        QCOMPARE(refused, !focus.isEmpty());
        QCOMPARE(saved, focus.isEmpty());
        // A refusal says why, once (every reason together).
        QCOMPARE(messages.texts().size(), refused ? 1 : 0);
        if (focus == "N_CHEQUE")
            QCOMPARE(messages.texts().first(),
                     QString("Le numéro du chèque est obligatoire pour un paiement par chèque."));
        if (refused && !date)
            QVERIFY2(messages.texts().first().contains("« Date » est obligatoire."),
                     qPrintable(messages.texts().first()));
        QCOMPARE(script.runs()[0].title, QString("Ajouter Paiement"));
    }

    void paymentsAreNumberedPerContract() {
        TF_Situation_Projet screen(data1);
        // Builds a step that pays the given amount in cash. The amount is captured by value
        // because the step runs later, when the editor opens and the argument is gone.
        const auto pay = [](const QString& amount) {
            return [amount](QDialog& d) {
                auto& e = dynamic_cast<TF_Ajouter_Modifier_PROJET_PAIEMENT&>(d);
                e.modeBox()->setKey("Espèces");
                e.accountBox()->setKey("CAISSE");
                retype(e.amountBox(), amount);
                pressOk(e);
            };
        };
        ModalScript script({pay("1000"), pay("250.5")});
        QVERIFY(screen.paiementCommands()->add());
        QVERIFY(screen.paiementCommands()->add());
        QCOMPARE(column(screen.paiements(), "NUM_PAIEMENT"), QStringList({"1", "2"}));
        // 1000 + 250.5: the footer follows both additions without the screen being opened again.
        QCOMPARE(screen.paiements()->footerValue("MONTANT").toDouble(), 1250.5);
        QCOMPARE(
            stored("SELECT VALIDE FROM PROJET_CONTRAT_PAIEMENT WHERE NUM_PAIEMENT = 2").toInt(), 0);
        screen.tabs()->setCurrentIndex(TF_Situation_Projet::TabJournalPaiements);
        QCOMPARE(column(screen.journalPaiements(), "ENTREPRISE"),
                 QStringList({"SONATRACH", "SONATRACH"}));
        QCOMPARE(column(screen.journalPaiements(), "PROJET"), QStringList({"ECOLE", "ECOLE"}));
        // Another contract counts from 1.
        screen.chooseProjet(2);
        // Added to the same script, whose first two steps are used up by now, so it serves the
        // next editor that opens.
        script.then(pay("10"));
        QVERIFY(screen.paiementCommands()->add());
        // The two payments of project 1 are still stored; a number taken over all contracts would
        // be 3 here.
        QCOMPARE(
            stored("SELECT MAX(NUM_PAIEMENT) FROM PROJET_CONTRAT_PAIEMENT WHERE NUM_PROJET = 2")
                .toInt(),
            1);
    }

    // Another workstation changes a quantity: the lines, the statements and
    // the journals are read again through the lines' event (the shown journal
    // beside the screen; a journal whose tab is not shown is read when its tab
    // is entered).
    void anotherWorkstationsLineChange() {
        situation(1, "2024-01-15", "2024-01-31");
        line(1, "BETON", 2);
        TF_Situation_Projet screen(data1);
        // The payment journal is entered and left on purpose: it has been read once, so any later
        // reading can only come from the event or from coming back to its tab.
        screen.tabs()->setCurrentIndex(TF_Situation_Projet::TabJournalPaiements);
        screen.tabs()->setCurrentIndex(TF_Situation_Projet::TabJournalSituation);
        QCOMPARE(column(screen.lignes(), "QTE"), QStringList({"2"}));
        QCOMPARE(screen.journalSituations()->footerValue("MONTANT_HT").toDouble(), 200.0);
        // Recomputed footers stand for a reading of the grid. Made after the first visit, the spy
        // starts from 0.
        QSignalSpy journal(screen.journalPaiements(), &DataGrid::footersRecomputed);

        tdb.otherExec("UPDATE PROJET_CONTRAT_SITUATION_LIG SET QTE = 7 WHERE TRAVAUX = 'BETON'");
        QVERIFY(
            test::waitUntil([&] { return column(screen.lignes(), "QTE") == QStringList({"7"}); }));
        QCOMPARE(screen.situations()->footerValue("MONTANT_HT").toDouble(), 700.0);
        // 7 x 100 = 700 HT, and 763 with 9 % of tax; with a single statement the cumulative equals
        // the statement itself.
        QCOMPARE(screen.panelValue("C_MONTANT_TTC")->text(), QString("763.00"));
        // Needs a wait of its own: the journal is read beside the screen and may arrive after the
        // lines.
        QVERIFY(test::waitUntil([&] {
            return screen.journalSituations()->footerValue("MONTANT_HT").toDouble() == 700.0;
        }));
        QCOMPARE(journal.count(), 0);
        screen.tabs()->setCurrentIndex(TF_Situation_Projet::TabJournalPaiements);
        // Coming back to the tab makes up for the change missed while it was hidden, with one
        // reading and no more.
        QCOMPARE(journal.count(), 1);

        // A payment saved elsewhere appears in the contract's list and the shown journal.
        tdb.otherExec("INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT,"
                      " DATE_PAIEMENT, MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT)"
                      " VALUES (1, 1, 1, '2024-02-01', 'Virement', 'CAISSE', 1, 500)");
        QVERIFY(test::waitUntil([&] { return screen.paiements()->visibleRowCount() == 1; }));
        // This journal is now the shown one, so unlike before it must follow the event without its
        // tab being entered again.
        QVERIFY(test::waitUntil([&] { return screen.journalPaiements()->visibleRowCount() == 1; }));
        QCOMPARE(screen.journalPaiements()->footerValue("MONTANT").toDouble(), 500.0);
    }
};

QTEST_MAIN(TstSituation)
#include "tst_situation.moc"
