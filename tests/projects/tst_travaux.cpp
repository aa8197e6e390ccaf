// The works catalog on the real database: what the two editors store, the
// refusals and questions of a deletion, double-click, the detail list that
// follows the works list, and another workstation's saves arriving by event.

#include "data/Data1.h"
#include "data/RowSet.h"
#include "projects/TravauxEditors.h"
#include "projects/TravauxScreen.h"
#include "shell/ScreenRegistry.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"
#include "testlib/Typing.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/NumberEdit.h"
#include "ui/RecordCommands.h"
#include "ui/UpperLineEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace dalu;
using dalu::test::pressOk;
using dalu::test::retype;
using Kind = Messages::Kind;

namespace {


// The returned step runs later, when the editor opens inside add() or modify(), so it holds the
// three strings by value. dynamic_cast to a reference throws if another dialog opens, so steps
// scripted in the wrong order fail at once instead of typing into the wrong editor.
ModalScript::Step fillWorks(const QString& name, const QString& price, const QString& unit) {
    return [=](QDialog& d) {
        auto& e = dynamic_cast<TF_Ajouter_Modifier_TRAVAUX&>(d);
        retype(e.nameBox(), name);
        retype(e.priceBox(), price);
        retype(e.unitBox(), unit);
        pressOk(e);
    };
}

// Works like fillWorks() for the detail editor, which these tests fill without a unit.
ModalScript::Step fillDetail(const QString& name, const QString& price) {
    return [=](QDialog& d) {
        auto& e = dynamic_cast<TF_Ajouter_Modifier_TRAVAUX_DETAIL&>(d);
        retype(e.nameBox(), name);
        retype(e.priceBox(), price);
        pressOk(e);
    };
}

// viewRow is the row as displayed, after sorting and filtering. The view must already be shown and
// laid out, because the click point comes from the cell's on-screen rectangle. Events go to the
// viewport, whose coordinates visualRect() uses.
void doubleClick(DataGrid* grid, int viewRow) {
    QTableView* v = grid->view();
    const QPoint cell = v->visualRect(v->model()->index(viewRow, 0)).center();
    // A plain click comes first, as with a real mouse, so the row has been pressed once before the
    // double-click arrives.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, cell);
}
} // namespace

// All tests share one connection, opened once by initTestCase(), while init() empties the tables
// before each of them. A test usually inserts its rows first and then builds its own screen, which
// lists them on construction. Dialogs and message boxes are answered by a ModalScript or
// MessageScript that must exist before the command that opens them. Changes meant to come from
// elsewhere go through tdb.otherExec() instead of data1.
class TstTravaux : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // Declared after tdb, so it is destroyed before the database it connects to.
    Data1 data1;

    // Asked for again at each use instead of being stored, because detailsFollowTheirWorksItem()
    // closes and reopens the connection in mid-test.
    QSqlDatabase db() { return data1.C1(); }
    // A null result would also convert to 0, so this suits COUNT(*) queries, which give a number
    // even when nothing matches.
    int count(const QString& sql, const QVariantList& p = {}) { return scalar(db(), sql, p).toInt(); }
    // Writes straight to the table, past the editor and its upper-casing, so callers pass the name
    // exactly as it should be stored. A screen that is already open needs readWorks() to show the
    // row at once.
    void works(const QString& name, double price = 0) {
        exec(db(), "INSERT INTO TRAVAUX (TRAVAUX, PRIX_MAIN_D_OEUVRE) VALUES (?, ?)", {name, price});
    }
    // The works item must exist first, since the foreign key FK_TRAVAUX_DETAIL_TRAVAUX ties the
    // detail to it. The parameter hides the works() method inside this body.
    void addDetail(const QString& works, const QString& name) {
        exec(db(), "INSERT INTO TRAVAUX_DETAIL (TRAVAUX, TRAVAUX_DETAIL) VALUES (?, ?)", {works, name});
    }
    // Reads only the rows the filter lets through, in displayed order, so comparing the result
    // checks content, order and filtering together.
    static QStringList column(const DataGrid* g, const QString& field) {
        QStringList out;
        for (int r : g->visibleRows()) out << g->value(r, field).toString();
        return out;
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        // Later tests compare the user stamps with this name. Were it empty, a stamp that was
        // never written would read as an empty string and still match.
        QVERIFY(!data1.currentUserName().isEmpty());
    }

    // Runs before each test and before each data row of a data-driven one. TRAVAUX comes last
    // because rows of the other tables can refer to it, and such a reference could block the
    // delete.
    void init() {
        for (const char* t : {"PROJET_CONTRAT_BLOC_TRAVAUX", "OUVRIER_JOURNEE", "TRAVAUX_DETAIL", "TRAVAUX"})
            exec(db(), QString("DELETE FROM %1").arg(t));
    }

    // With no works item, the detail commands open nothing (an open dialog
    // would find no scripted step and abort the test).
    void detailCommandsNeedAWorksItem() {
        TF_TRAVAUX screen(data1);
        ModalScript script;
        QVERIFY(!screen.detailCommands()->add());
        QVERIFY(!screen.detailCommands()->modify());
        QVERIFY(!screen.worksCommands()->modify());
        // Scripted without answers: both removals must stop before any question or warning is
        // raised, which the empty asked() list confirms.
        MessageScript messages;
        QVERIFY(!screen.worksCommands()->remove());
        QVERIFY(!screen.detailCommands()->remove());
        QVERIFY(script.runs().isEmpty());
        QVERIFY(messages.asked().isEmpty());

        // The same when the search hides every works item.
        works("BETON");
        screen.readWorks();
        screen.worksSearch()->setText("zzz");
        // Makes sure the filter really hides BETON; otherwise the refusal below would prove
        // nothing about a hidden item.
        QCOMPARE(screen.works()->visibleRowCount(), 0);
        QVERIFY(!screen.detailCommands()->add());
        QVERIFY(script.runs().isEmpty());
    }

    void worksNameUpperCaseDetailNameKeepsItsCase() {
        TF_TRAVAUX screen(data1);
        // Steps are used in the order the dialogs open, so the works editor comes first. The price
        // is typed with a space for thousands and a decimal comma: "1 250,5" must be stored as
        // 1250.5.
        ModalScript script({fillWorks("béton armé", "1 250,5", "m²"), fillDetail("Coffrage bois", "300")});
        QVERIFY(screen.worksCommands()->add());
        // The new item becomes the current one, which is what lets the detail added next attach to
        // it.
        QCOMPARE(screen.currentWorks(), QString("BÉTON ARMÉ"));
        QVERIFY(screen.detailCommands()->add());
        QCOMPARE(script.runs()[0].title, QString("Ajouter TRAVAUX"));
        QCOMPARE(script.runs()[1].title, QString("Ajouter TRAVAUX_DETAIL"));

        const RowSet w = RowSet::fetch(db(), "SELECT * FROM TRAVAUX");
        QCOMPARE(w.rowCount(), 1);
        QCOMPARE(w.value(0, "TRAVAUX").toString(), QString("BÉTON ARMÉ"));
        QCOMPARE(w.value(0, "UNITE1").toString(), QString("M²"));
        QCOMPARE(w.value(0, "PRIX_MAIN_D_OEUVRE").toDouble(), 1250.5);
        // Creating a record fills both stamps, the creator's and the modifier's, with the same
        // user.
        QCOMPARE(w.value(0, "CREE_PAR").toString(), data1.currentUserName());
        QCOMPARE(w.value(0, "MODIFIER_PAR").toString(), data1.currentUserName());
        const RowSet d = RowSet::fetch(db(), "SELECT * FROM TRAVAUX_DETAIL");
        QCOMPARE(d.rowCount(), 1);
        QCOMPARE(d.value(0, "TRAVAUX").toString(), QString("BÉTON ARMÉ"));
        QCOMPARE(d.value(0, "TRAVAUX_DETAIL").toString(), QString("Coffrage bois"));
        QCOMPARE(d.value(0, "PRIX_MAIN_D_OEUVRE").toDouble(), 300.0);
        QCOMPARE(d.value(0, "CREE_PAR").toString(), data1.currentUserName());

        // Both lists show them, with their footers.
        QCOMPARE(screen.works()->displayText(0, screen.works()->columnIndex("PRIX_MAIN_D_OEUVRE")),
                 QString("1 250.50"));
        QCOMPARE(screen.works()->footerText("TRAVAUX"), QString("1"));
        QCOMPARE(column(screen.details(), "TRAVAUX_DETAIL"), QStringList{"Coffrage bois"});
        QCOMPARE(screen.details()->footerText("TRAVAUX_DETAIL"), QString("1"));
    }

    // OK with a blank name: the editor stays open with the focus on the
    // name; "Annuler" then stores nothing.
    void blankNameKeepsTheEditorOpen_data() {
        QTest::addColumn<bool>("detail");
        QTest::newRow("works") << false;
        QTest::newRow("detail") << true;
    }
    void blankNameKeepsTheEditorOpen() {
        QFETCH(bool, detail);
        // The detail editor opens only when there is a current works item. This row is also the 1
        // expected in the TRAVAUX count at the end.
        works("ENDUIT");
        TF_TRAVAUX screen(data1);
        bool stayed = false;
        ModalScript script({[&](QDialog& d) {
            // One step serves both editors through their common base; the name box is then found
            // by its object name, which is also the column name.
            auto& e = static_cast<RecordDialog&>(d);
            QLineEdit* name = d.findChild<QLineEdit*>(detail ? "TRAVAUX_DETAIL" : "TRAVAUX");
            retype(name, "   ");
            pressOk(e);
            // Sampled inside the step, while the dialog is still up; once add() returns there is
            // no open editor left to look at. Spaces alone must count as a blank name.
            stayed = e.isVisible() && QApplication::focusWidget() == name;
            // Escape rejects the dialog, which ends the modal call and makes add() return false.
            QTest::keyClick(&e, Qt::Key_Escape);
        }});
        RecordCommands* cmd = detail ? screen.detailCommands() : screen.worksCommands();
        QVERIFY(!cmd->add());
        QVERIFY(stayed);
        QCOMPARE(script.runs().first().result, int(QDialog::Rejected));
        QCOMPARE(count("SELECT COUNT(*) FROM TRAVAUX"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM TRAVAUX_DETAIL"), 0);
    }

    // A name the database refuses (already taken) is dropped without a word
    // and the lists stay as they were.
    void refusedSaveSaysWhyAndKeepsTheEditorOpen() {
        works("BETON", 10);
        works("ENDUIT", 20);
        addDetail("BETON", "Coffrage");
        addDetail("BETON", "Ferraillage");
        TF_TRAVAUX screen(data1);
        QVERIFY(screen.works()->setCurrentKey({"ENDUIT"}));
        // Leaves BETON current, so the detail list holds the two rows the second half of the test
        // works on.
        QVERIFY(screen.works()->setCurrentKey({"BETON"}));
        MessageScript messages;
        const ModalScript::Step cancel = [](QDialog& d) { d.reject(); };
        // A refused OK leaves the editor open, so a cancel step follows each fill to close it.
        // "enduit" becomes ENDUIT and collides with the existing item; renaming Coffrage to
        // Ferraillage collides with its sibling under BETON.
        ModalScript script({fillWorks("enduit", "99", ""), cancel, fillDetail("Ferraillage", "5"), cancel});
        QVERIFY(!screen.worksCommands()->add());
        // A detail's key has two parts, the works item and its own name, and the refusal message
        // below shows both, joined by a slash.
        QVERIFY(screen.details()->setCurrentKey({"BETON", "Coffrage"}));
        QVERIFY(!screen.detailCommands()->modify());
        QCOMPARE(messages.texts(),
                 (QStringList{"« ENDUIT » existe déjà : choisissez un autre nom.",
                              "« BETON / Ferraillage » existe déjà : choisissez un autre nom."}));
        // The existing row keeps its price of 20; the 99 typed in the refused editor must not
        // reach it.
        QCOMPARE(scalar(db(), "SELECT PRIX_MAIN_D_OEUVRE FROM TRAVAUX WHERE TRAVAUX = 'ENDUIT'").toDouble(), 20.0);
        QCOMPARE(column(screen.works(), "TRAVAUX"), QStringList({"BETON", "ENDUIT"}));
        QCOMPARE(column(screen.details(), "TRAVAUX_DETAIL"), QStringList({"Coffrage", "Ferraillage"}));
    }

    // Block works rows keep their works item; a worker's day work does not.
    void usedWorksCannotBeDeleted() {
        works("BETON");
        works("PEINTURE");
        // The block with the same project, contract and letter is created before the works row
        // that names it.
        test::fixture::block(db(), 1, 1, "A");
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX, NUM_P_C_B_T) "
                   "VALUES (1, 1, 'A', 'BETON', 1)");
        exec(db(), "INSERT INTO OUVRIER_JOURNEE (NUM_OPERATION, TRAVAUX) VALUES (1, 'PEINTURE')");
        TF_TRAVAUX screen(data1);

        QVERIFY(screen.works()->setCurrentKey({"BETON"}));
        // No answers are given because a used item must be turned down with a single warning,
        // before any confirmation is asked. The text is compared letter for letter, spelling
        // included.
        MessageScript used;
        QVERIFY(!screen.worksCommands()->remove());
        QCOMPARE(used.asked(), (QList<MessageScript::Asked>{{Kind::Warn, "TRAVAUX Utulisé."}}));
        QCOMPARE(count("SELECT COUNT(*) FROM TRAVAUX WHERE TRAVAUX = 'BETON'"), 1);

        QVERIFY(screen.works()->setCurrentKey({"PEINTURE"}));
        // PEINTURE is still named by the day-work row, yet the deletion goes through once both
        // confirmations are answered Yes.
        MessageScript yesYes({true, true});
        QVERIFY(screen.worksCommands()->remove());
        QCOMPARE(count("SELECT COUNT(*) FROM TRAVAUX WHERE TRAVAUX = 'PEINTURE'"), 0);
        QCOMPARE(column(screen.works(), "TRAVAUX"), QStringList{"BETON"});
    }

    // A works item's details follow its new name and go with it; a new item
    // of the same name starts without them. A database made before keeps no
    // detail of an item deleted meanwhile, once connected.
    void detailsFollowTheirWorksItem() {
        works("BETON");
        addDetail("BETON", "Coffrage");
        addDetail("BETON", "Vibrage");
        TF_TRAVAUX screen(data1);
        QVERIFY(screen.works()->setCurrentKey({"BETON"}));
        ModalScript rename({[](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_TRAVAUX&>(d);
            retype(e.nameBox(), "BETON ARME");
            pressOk(e);
        }});
        QVERIFY(screen.worksCommands()->modify());
        QCOMPARE(count("SELECT COUNT(*) FROM TRAVAUX_DETAIL WHERE TRAVAUX = 'BETON ARME'"), 2);
        // Together with the count above, this shows the two details were moved to the new name,
        // not copied under it.
        QCOMPARE(count("SELECT COUNT(*) FROM TRAVAUX_DETAIL WHERE TRAVAUX <> 'BETON ARME'"), 0);
        QVERIFY(screen.works()->setCurrentKey({"BETON ARME"}));
        QCOMPARE(column(screen.details(), "TRAVAUX_DETAIL"), (QStringList{"Coffrage", "Vibrage"}));

        MessageScript yesYes({true, true});
        QVERIFY(screen.worksCommands()->remove());
        // The two Yes answers concerned the works item alone; its details go without questions of
        // their own.
        QCOMPARE(count("SELECT COUNT(*) FROM TRAVAUX_DETAIL"), 0);
        works("BETON ARME");
        screen.readWorks();
        QVERIFY(screen.works()->setCurrentKey({"BETON ARME"}));
        QVERIFY(screen.details()->rows().isEmpty());

        // The older database: no reference, an orphan left by a deletion.
        data1.disconnectC1();
        // Without the constraint the database accepts the next insert, whose works item GONE does
        // not exist. The Cure row has a parent and must survive the repair.
        tdb.otherExec("ALTER TABLE TRAVAUX_DETAIL DROP CONSTRAINT FK_TRAVAUX_DETAIL_TRAVAUX");
        tdb.otherExec("INSERT INTO TRAVAUX_DETAIL (TRAVAUX, TRAVAUX_DETAIL) VALUES ('GONE', 'X')");
        tdb.otherExec("INSERT INTO TRAVAUX_DETAIL (TRAVAUX, TRAVAUX_DETAIL) VALUES "
                      "('BETON ARME', 'Cure')");
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        QCOMPARE(count("SELECT COUNT(*) FROM TRAVAUX_DETAIL WHERE TRAVAUX = 'GONE'"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM TRAVAUX_DETAIL WHERE TRAVAUX = 'BETON ARME'"), 1);
        // Reads Firebird's system table to check that connecting put the constraint back. The
        // orphan has to be gone by then, as a foreign key cannot be created over rows that break
        // it.
        QCOMPARE(count("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = "
                       "'FK_TRAVAUX_DETAIL_TRAVAUX'"),
                 1);
    }

    // Only two Yes answers delete; the question names the row (the detail's
    // own name for a detail).
    void deletionAsksTwice_data() {
        QTest::addColumn<bool>("detail");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("deleted");
        // Gives six cases, three answer sequences for each of the two lists. The expected result
        // is true only for yes, yes.
        for (bool detail : {false, true}) {
            const char* what = detail ? "detail" : "works";
            QTest::addRow("%s: no", what) << detail << QList<bool>{false} << false;
            QTest::addRow("%s: yes, no", what) << detail << QList<bool>{true, false} << false;
            QTest::addRow("%s: yes, yes", what) << detail << QList<bool>{true, true} << true;
        }
    }
    void deletionAsksTwice() {
        QFETCH(bool, detail);
        QFETCH(QList<bool>, answers);
        QFETCH(bool, deleted);
        works("BETON");
        addDetail("BETON", "Coffrage");
        TF_TRAVAUX screen(data1);
        MessageScript script(answers);
        // No row is selected by hand: the screen opens with its first works item current, and that
        // item's only detail with it.
        QCOMPARE((detail ? screen.detailCommands() : screen.worksCommands())->remove(), deleted);
        const QString question = QString("Confirmez la Suppression ?  ") + (detail ? "Coffrage" : "BETON");
        // Expects one identical question per scripted answer. A first No therefore has to stop
        // after one question, while a first Yes must lead to a second.
        QCOMPARE(script.texts(), QStringList(qsizetype(answers.size()), question));
        QCOMPARE(script.answersLeft(), 0);
        QCOMPARE(count(detail ? "SELECT COUNT(*) FROM TRAVAUX_DETAIL" : "SELECT COUNT(*) FROM TRAVAUX"),
                 deleted ? 0 : 1);
    }

    void doubleClickModifies() {
        works("BETON", 10);
        works("ENDUIT", 20);
        addDetail("ENDUIT", "Lissage");
        TF_TRAVAUX screen(data1);
        screen.show();
        // The double-clicks below need real cell positions, so the window has to be on screen
        // before they are computed.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // ENDUIT keeps its name, which also checks that saving a record under its own key is not
        // taken for a duplicate. "7,5" must be stored as 7.5.
        ModalScript script({fillWorks("ENDUIT", "25", "M2"), fillDetail("Lissage fin", "7,5")});
        // Displayed row 1 is ENDUIT, after BETON. The double-click has to make it current too, so
        // that row 0 of the detail list is then Lissage.
        doubleClick(screen.works(), 1);
        QCOMPARE(screen.currentWorks(), QString("ENDUIT"));
        doubleClick(screen.details(), 0);
        // Each double-click opened its editor exactly once; a missed one would leave a step
        // unused.
        QCOMPARE(script.stepsLeft(), 0);
        QCOMPARE(script.runs()[0].title, QString("Modifier TRAVAUX"));
        QCOMPARE(script.runs()[1].title, QString("Modifier TRAVAUX_DETAIL"));
        QCOMPARE(scalar(db(), "SELECT PRIX_MAIN_D_OEUVRE FROM TRAVAUX WHERE TRAVAUX = 'ENDUIT'").toDouble(), 25.0);
        QCOMPARE(scalar(db(), "SELECT MODIFIER_PAR FROM TRAVAUX WHERE TRAVAUX = 'ENDUIT'").toString(),
                 data1.currentUserName());
        QCOMPARE(column(screen.details(), "TRAVAUX_DETAIL"), QStringList{"Lissage fin"});
        QCOMPARE(scalar(db(), "SELECT PRIX_MAIN_D_OEUVRE FROM TRAVAUX_DETAIL WHERE TRAVAUX_DETAIL = 'Lissage fin'")
                     .toDouble(),
                 7.5);
    }

    // The detail list is that of the current works item, and the search boxes
    // filter their own grid as the user types.
    void detailsFollowTheWorksList() {
        works("BETON");
        works("ENDUIT");
        addDetail("BETON", "Coffrage");
        addDetail("BETON", "Ferraillage");
        addDetail("ENDUIT", "Lissage");
        TF_TRAVAUX screen(data1);
        // Nothing has been selected yet: the first works item is current as soon as the screen
        // opens.
        QCOMPARE(screen.currentWorks(), QString("BETON"));
        QCOMPARE(column(screen.details(), "TRAVAUX_DETAIL"), QStringList({"Coffrage", "Ferraillage"}));
        QVERIFY(screen.works()->setCurrentKey({"ENDUIT"}));
        QCOMPARE(column(screen.details(), "TRAVAUX_DETAIL"), QStringList{"Lissage"});

        // Lower-case "ton" matches inside BETON, so the search ignores case and position. It hides
        // ENDUIT, which was current, so BETON takes over and the detail list must change with it.
        QTest::keyClicks(screen.worksSearch(), "ton");
        QCOMPARE(column(screen.works(), "TRAVAUX"), QStringList{"BETON"});
        QCOMPARE(column(screen.details(), "TRAVAUX_DETAIL"), QStringList({"Coffrage", "Ferraillage"}));
        QTest::keyClicks(screen.detailSearch(), "FER");
        QCOMPARE(column(screen.details(), "TRAVAUX_DETAIL"), QStringList{"Ferraillage"});
        screen.worksSearch()->clear();
        QCOMPARE(screen.works()->visibleRowCount(), 2);
    }

    // Another workstation's saves show without reopening the screen.
    void anotherWorkstationsSavesArrive() {
        works("BETON", 10);
        TF_TRAVAUX screen(data1);
        tdb.otherExec("INSERT INTO TRAVAUX (TRAVAUX, UNITE1) VALUES ('CARRELAGE', 'M2')");
        // The change is announced by a database event, which arrives some time after the insert,
        // so the test polls instead of checking at once.
        QVERIFY(test::waitUntil([&] { return screen.works()->rows().findRow({"TRAVAUX"}, {"CARRELAGE"}) >= 0; }));
        tdb.otherExec("UPDATE TRAVAUX SET PRIX_MAIN_D_OEUVRE = 12 WHERE TRAVAUX = 'BETON'");
        QVERIFY(test::waitUntil([&] {
            // Looked up again at each poll, since a refresh may change the row's number.
            const int r = screen.works()->rows().findRow({"TRAVAUX"}, {"BETON"});
            return screen.works()->value(r, "PRIX_MAIN_D_OEUVRE").toDouble() == 12.0;
        }));
        // The refreshes must not move the user's selection; the detail inserted next is visible
        // only because BETON is still current.
        QCOMPARE(screen.currentWorks(), QString("BETON"));
        tdb.otherExec("INSERT INTO TRAVAUX_DETAIL (TRAVAUX, TRAVAUX_DETAIL) VALUES ('BETON', 'Vibrage')");
        QVERIFY(test::waitUntil([&] { return column(screen.details(), "TRAVAUX_DETAIL") == QStringList{"Vibrage"}; }));
    }

    void openedByTheTraveauButton() {
        // The registry can create the screen by its button name only after this call.
        registerTravauxScreen();
        // Created without a parent, so the unique_ptr is its sole owner.
        std::unique_ptr<QDialog> screen(ScreenRegistry::create("B_TRAVAUX", nullptr));
        // A null result here would mean another class was registered; the static_cast further down
        // relies on this check.
        QVERIFY(qobject_cast<TF_TRAVAUX*>(screen.get()));
        QCOMPARE(screen->windowTitle(), QString("TRAVAUX"));
        for (const char* name : {"B_Ajoutter_TRAVAUX", "B_Modifier_TRAVAUX", "B_Suppriner_TRAVAUX",
                                 "B_Ajoutter_TRAVAUX_DETAIL", "B_Modifier_TRAVAUX_DETAIL",
                                 "B_Suppriner_TRAVAUX_DETAIL"})
            QVERIFY2(screen->findChild<QToolButton*>(name), name);
        // The list columns, with the user stamps hidden.
        auto* t = static_cast<TF_TRAVAUX*>(screen.get());
        QStringList shown, hidden;
        // Walks the works grid before the detail grid, so the expected captions are in that order:
        // four visible works columns then three detail ones, and two hidden stamps from each.
        for (DataGrid* g : {t->works(), t->details()})
            for (int c = 0; c < g->columnCount(); ++c)
                (g->isColumnVisible(c) ? shown : hidden) << g->column(c).caption;
        QCOMPARE(shown, QStringList({"TRAVEAUX", "Unité", "PRIX MAIN D'OEUVRE", "OBSERVATION", "TRAVEAU DÉTAIL",
                                     "PRIX MAIN D'OEUVRE", "OBSERVATION"}));
        QCOMPARE(hidden, QStringList({"Crée Par", "Modifier Par", "Crée Par", "Modifier Par"}));
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstTravaux)
#include "tst_travaux.moc"
