// The add / modify / delete commands on the real TRAVAUX table, as the works
// catalog declares them: defaults and stamps, a refused save dropped without
// a message, the usage refusal before any question, the double confirmation,
// double-click as "Modifier", numbers taken after OK, the buttons and search.

#include "data/Data1.h"
#include "data/RowSet.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/NumberEdit.h"
#include "ui/RecordCommands.h"
#include "ui/RecordDialog.h"
#include "ui/UpperLineEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace dalu;
using Kind = Messages::Kind;

namespace {
// The editor that add() and modify() open through setEditor(): four columns of TRAVAUX, of which
// only the name is required. The object names matter to the tests, since type() finds a box by its
// name and script.names() reports the name of each dialog that opened.
class TravauxEditor : public RecordDialog {
public:
    TravauxEditor(Record& r, QWidget* parent) : RecordDialog(r, parent) {
        setObjectName("TF_Ajouter_Modifier_TRAVAUX");
        auto* name = addField("Travaux :", "TRAVAUX", new UpperLineEdit);
        name->setObjectName("TRAVAUX");
        // This box is called PRIX, unlike its column: tests look up the box under the short name
        // and the stored value under PRIX_MAIN_D_OEUVRE.
        addField("Prix", "PRIX_MAIN_D_OEUVRE", new MoneyEdit)->setObjectName("PRIX");
        addField("Unité :", "UNITE1", new UpperLineEdit)->setObjectName("UNITE1");
        addField("Observation :", "OBSERVATION", new QLineEdit);
        requireFilled(name);
    }
};

// Retypes a field of the open editor.
void type(QDialog& d, const QString& field, const QString& text) {
    // A missing box fails the test but returns from this helper only; the step that called it goes
    // on.
    auto* edit = d.findChild<QLineEdit*>(field);
    QVERIFY2(edit, qPrintable(field));
    edit->setFocus();
    edit->selectAll();
    // Deleting the selection first means that an empty text also empties the box, since
    // keyClicks() with no characters would leave the old text in place.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

void pressOk(QDialog& d) {
    QTest::mouseClick(d.findChild<QPushButton*>("OK"), Qt::LeftButton);
}
} // namespace

// One screen, one grid and one set of commands serve the tests: initTestCase() wires them once,
// init() empties the tables and re-reads before each test. insert() writes through the other
// connection, so a test calls read() when it needs the grid up to date at once. Results are
// checked with stored() and names(), which query the table and do not depend on what the grid
// shows.
class TstRecordCommands : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    // Members are destroyed in reverse order, so the screen and its child widgets go before data1
    // and its connection.
    QWidget screen;
    DataGrid* grid = nullptr;
    RecordCommands* cmd = nullptr;
    QWidget* bar = nullptr;
    // Lets a test notice a re-read that it did not ask for itself.
    int reads = 0;

    QSqlDatabase db() { return data1.C1(); }
    // Also the callback given to setReread(), so the tests and the commands fill the grid by the
    // same path. The query has to supply the columns declared in setColumns() and the key.
    void read() {
        ++reads;
        grid->setRows(RowSet::fetch(db(),
                                    "SELECT TRAVAUX, UNITE1, PRIX_MAIN_D_OEUVRE, OBSERVATION, "
                                    "CREE_PAR, MODIFIER_PAR FROM TRAVAUX ORDER BY TRAVAUX"));
    }
    // Selects every column, including the stamps, straight from the table; a name that is not
    // stored gives a RowSet without rows.
    RowSet stored(const QString& name) {
        return RowSet::fetch(db(), "SELECT * FROM TRAVAUX WHERE TRAVAUX = ?", {name});
    }
    QStringList names() {
        QStringList out;
        const RowSet rows = RowSet::fetch(db(), "SELECT TRAVAUX FROM TRAVAUX ORDER BY 1");
        for (int r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, 0).toString();
        return out;
    }
    // Both stamps get "zohra" while the commands stamp "admin", so a test can tell which stamps a
    // save has touched.
    void insert(const QString& name, double price, const QString& by = "zohra") {
        tdb.otherExec("INSERT INTO TRAVAUX (TRAVAUX, PRIX_MAIN_D_OEUVRE, CREE_PAR, MODIFIER_PAR) "
                      "VALUES (?, ?, ?, ?)",
                      {name, price, by, by});
    }
    QString current() { return grid->currentValue("TRAVAUX").toString(); }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));

        grid = new DataGrid(&screen);
        grid->setColumns({{"TRAVAUX", "TRAVEAUX"},
                          {"UNITE1", "Unité"},
                          {"PRIX_MAIN_D_OEUVRE", "PRIX MAIN D'OEUVRE", ColumnKind::Money},
                          {"OBSERVATION", "OBSERVATION"}});
        // setCurrentKey({"ENDUIT"}) and the like give a value for this column.
        grid->setKey({"TRAVAUX"});

        cmd = new RecordCommands(grid, "TRAVAUX", &screen);
        // Add and modify share this factory; the window title, "Ajouter TRAVAUX" or "Modifier
        // TRAVAUX", tells them apart.
        cmd->setEditor([](Record& r, QWidget* p) { return new TravauxEditor(r, p); });
        cmd->setDefaults([](Record& r) { r.setValue("UNITE1", "M²"); });
        // The condition runs at the moment of the deletion, so it looks at the row that is current
        // then. A count above zero ends remove() with this text, before any confirmation.
        cmd->addDeleteRefusal(
            [this] {
                return scalar(db(),
                              "SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE TRAVAUX = ?",
                              {grid->currentValue("TRAVAUX")})
                           .toInt() > 0;
            },
            "TRAVAUX Utulisé.");
        cmd->setReread([this] { read(); });

        bar = cmd->createBar(&screen);
        auto* layout = new QVBoxLayout(&screen);
        layout->addWidget(bar);
        layout->addWidget(grid);
        screen.resize(700, 400);
        screen.show();
        // The double-click test takes the position of a cell from the view, which needs a window
        // that is shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
    }

    void init() {
        // Tables that refer to others are emptied before the ones they name, down to TRAVAUX, so
        // that references between them do not stop a DELETE.
        for (const char* t : {"PROJET_CONTRAT_BLOC_TRAVAUX", "PROJET_CONTRAT_BLOC", "PROJET_CONTRAT",
                              "PROJET", "ENTREPRISE", "TRAVAUX"})
            exec(db(), QString("DELETE FROM %1").arg(t));
        // A search text left by one test would go on hiding rows in the next.
        grid->setFindText({});
        read();
    }

    // add() does not return until its dialog closes, so the steps are queued beforehand, one for
    // each dialog: the first add is cancelled, the second saved.
    void addFillsDefaultsAndSavesOnOkOnly() {
        insert("BETON", 100);
        read();
        MessageScript messages;
        ModalScript script;
        script.then([](QDialog& d) {
            type(d, "TRAVAUX", "carrelage");
            d.reject(); // "Annuler"
        });
        script.then([](QDialog& d) {
            QCOMPARE(d.windowTitle(), QString("Ajouter TRAVAUX"));
            // The unit comes from setDefaults(), although nobody typed it, and the cancelled
            // dialog has left nothing behind in this one.
            QCOMPARE(d.findChild<QLineEdit*>("UNITE1")->text(), QString("M²"));
            type(d, "TRAVAUX", "enduit");
            // Typed with a decimal comma and stored as 12.5; the name typed in lower case is
            // stored as ENDUIT by the upper-case box.
            type(d, "PRIX", "12,5");
            pressOk(d);
        });
        QVERIFY(!cmd->add());
        QCOMPARE(names(), QStringList{"BETON"});

        QVERIFY(cmd->add());
        const RowSet row = stored("ENDUIT");
        QCOMPARE(row.rowCount(), 1);
        QCOMPARE(row.value(0, "UNITE1").toString(), QString("M²"));
        QCOMPARE(row.value(0, "PRIX_MAIN_D_OEUVRE").toDouble(), 12.5);
        QCOMPARE(row.value(0, "CREE_PAR").toString(), QString("admin"));
        QCOMPARE(row.value(0, "MODIFIER_PAR").toString(), QString("admin"));
        QCOMPARE(current(), QString("ENDUIT")); // the grid shows the new row
        // The cancelled dialog counts too, hence the same name twice.
        QCOMPARE(script.names(), QStringList(2, "TF_Ajouter_Modifier_TRAVAUX"));
        QVERIFY(messages.asked().isEmpty());
    }

    void doubleClickModifiesTheRowAsStored() {
        insert("BETON", 100);
        insert("ENDUIT", 12);
        read();
        // Another workstation changed the price since this list was read.
        tdb.otherExec("UPDATE TRAVAUX SET PRIX_MAIN_D_OEUVRE = 14 WHERE TRAVAUX = 'ENDUIT'");

        ModalScript script({[](QDialog& d) {
            QCOMPARE(d.windowTitle(), QString("Modifier TRAVAUX"));
            // The box shows 14.00, the price now in the table, and not the 12 that read() had put
            // in the grid.
            QCOMPARE(d.findChild<QLineEdit*>("PRIX")->text(), QString("14.00"));
            type(d, "PRIX", "15");
            pressOk(d);
        }});
        QTableView* v = grid->view();
        // Row 1 is ENDUIT because the list is sorted by name. visualRect() gives viewport
        // coordinates, so the mouse events go to the viewport and not to the view.
        const QPoint cell = v->visualRect(v->model()->index(1, 0)).center();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, cell);

        // No command is called here, so a consumed step means that the double-click itself opened
        // the editor.
        QCOMPARE(script.stepsLeft(), 0);
        const RowSet row = stored("ENDUIT");
        QCOMPARE(row.value(0, "PRIX_MAIN_D_OEUVRE").toDouble(), 15.0);
        // Modifying leaves the creator's stamp alone and replaces only MODIFIER_PAR.
        QCOMPARE(row.value(0, "CREE_PAR").toString(), QString("zohra"));
        QCOMPARE(row.value(0, "MODIFIER_PAR").toString(), QString("admin"));
        QCOMPARE(current(), QString("ENDUIT"));
        QCOMPARE(grid->currentValue("PRIX_MAIN_D_OEUVRE").toDouble(), 15.0);
    }

    // A duplicate name: the database refuses, the change is dropped without a
    // message and the stored rows stay as they were.
    // A save the database refuses says why and keeps the editor open with
    // what was typed; Annuler then leaves the stored rows as they were.
    void aRefusedSaveKeepsTheTyping() {
        insert("BETON", 100);
        insert("ENDUIT", 12);
        read();
        grid->setCurrentKey({"ENDUIT"});
        MessageScript messages;
        QStringList kept;
        // Four steps serve two commands: modify() uses the first two and add() the last two,
        // because after a refused OK the editor is still there and takes the next step.
        ModalScript script;
        script.then([](QDialog& d) {
            type(d, "TRAVAUX", "beton");
            type(d, "PRIX", "99");
            pressOk(d);
        });
        script.then([&](QDialog& d) {
            kept << d.findChild<QLineEdit*>("TRAVAUX")->text() << d.findChild<QLineEdit*>("PRIX")->text();
            d.reject();
        });
        script.then([](QDialog& d) {
            type(d, "TRAVAUX", "Beton");
            pressOk(d);
        });
        script.then([](QDialog& d) { d.reject(); });
        QVERIFY(!cmd->modify());
        // value() gives an empty string for a missing entry, so if the second step never ran this
        // fails as a comparison and does not read past the end of the list.
        QCOMPARE(kept.value(0), QString("BETON"));
        QVERIFY(kept.value(1).startsWith("99"));
        QVERIFY(!cmd->add());
        const QString taken = "« BETON » existe déjà : choisissez un autre nom.";
        // One message for each refused OK: "beton" and "Beton" both become BETON in the upper-case
        // box and meet the same stored name.
        QCOMPARE(messages.texts(), (QStringList{taken, taken}));
        QCOMPARE(names(), (QStringList{"BETON", "ENDUIT"}));
        QCOMPARE(stored("ENDUIT").value(0, "PRIX_MAIN_D_OEUVRE").toDouble(), 12.0);
        QCOMPARE(stored("BETON").value(0, "PRIX_MAIN_D_OEUVRE").toDouble(), 100.0);
        QCOMPARE(grid->rows().rowCount(), 2);
    }

    void nothingOpensOnAnEmptyList() {
        ModalScript script; // a dialog would find no step and abort the test
        MessageScript messages;
        // init() has just emptied the table and re-read the grid, so there is no current row: both
        // commands return false without a dialog or a message.
        QVERIFY(!cmd->modify());
        QVERIFY(!cmd->remove());
        QVERIFY(script.runs().isEmpty());
        QVERIFY(messages.asked().isEmpty());
    }

    void aWorksItemInUseIsRefusedBeforeAnyQuestion() {
        insert("BETON", 100);
        // The row that uses BETON names project 1, contract 1 and block A, so this comes before
        // its INSERT.
        test::fixture::block(tdb.other(), 1, 1, "A");
        tdb.otherExec(
            "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX) "
            "VALUES (1, 1, 'A', 'BETON')");
        read();
        MessageScript messages; // no answers: a question would abort the test
        QVERIFY(!cmd->remove());
        QCOMPARE(messages.asked(), (QList<MessageScript::Asked>{{Kind::Warn, "TRAVAUX Utulisé."}}));
        QCOMPARE(names(), QStringList{"BETON"});
    }

    void deletionTakesTwoYes_data() {
        // The list holds one answer for each question expected, so its length is also the number
        // of messages checked below.
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("current");
        QTest::newRow("Non") << QList<bool>{false} << QStringList{"BETON", "CARRELAGE", "ENDUIT"}
                             << "CARRELAGE";
        QTest::newRow("Oui Non") << QList<bool>{true, false}
                                 << QStringList{"BETON", "CARRELAGE", "ENDUIT"} << "CARRELAGE";
        QTest::newRow("Oui Oui") << QList<bool>{true, true} << QStringList{"BETON", "ENDUIT"}
                                 << "ENDUIT"; // the next row takes its place
    }
    void deletionTakesTwoYes() {
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, left);
        QFETCH(QString, current);
        for (const char* n : {"BETON", "CARRELAGE", "ENDUIT"})
            insert(n, 1);
        read();
        grid->setCurrentKey({"CARRELAGE"});
        MessageScript messages(answers);
        QCOMPARE(cmd->remove(), (answers == QList<bool>{true, true}));
        // A "Non" to the first question ends the command after one message; a first "Oui" brings
        // the same question a second time.
        QCOMPARE(messages.texts(),
                 QStringList(answers.size(), "Confirmez la Suppression ?  CARRELAGE"));
        QCOMPARE(names(), left);
        // The fetched variable hides the method of the same name, hence this->.
        QCOMPARE(this->current(), current);
    }

    // The database itself refuses (here a trigger of the test database): its
    // text is shown.
    void aDeletionTheDatabaseRefusesShowsItsText() {
        // The exception has to exist before the trigger that raises it.
        exec(db(), "CREATE EXCEPTION E_TEST_REFUS 'suppression interdite'");
        exec(db(), "CREATE TRIGGER T_TEST_REFUS FOR TRAVAUX_DETAIL BEFORE DELETE AS "
                   "BEGIN EXCEPTION E_TEST_REFUS; END");
        test::fixture::works(db(), "BETON"); // the details' works item
        exec(db(),
             "INSERT INTO TRAVAUX_DETAIL (TRAVAUX, TRAVAUX_DETAIL) VALUES ('BETON', 'DOSAGE 350')");
        DataGrid details;
        details.setColumns({{"TRAVAUX_DETAIL", "TRAVEAU DÉTAIL"}});
        details.setRows(RowSet::fetch(db(), "SELECT * FROM TRAVAUX_DETAIL"));
        // A second set of commands on a grid of its own, without an editor or a re-read callback,
        // since only remove() is called on it.
        RecordCommands del(&details, "TRAVAUX_DETAIL");
        // Supplies the name that ends the question, here DOSAGE 350.
        del.setDeleteName([&] { return details.currentValue("TRAVAUX_DETAIL").toString(); });
        MessageScript messages({true, true});
        QVERIFY(!del.remove());
        // Two questions answered with yes, then the error, which uses no answer from the script.
        QCOMPARE(messages.asked().size(), 3);
        QCOMPARE(messages.asked()[1].text, QString("Confirmez la Suppression ?  DOSAGE 350"));
        QCOMPARE(messages.asked()[2].kind, Kind::Error);
        // Only part of the text is compared, as the server may put words of its own around it.
        QVERIFY2(messages.asked()[2].text.contains("suppression interdite"),
                 qPrintable(messages.asked()[2].text));
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM TRAVAUX_DETAIL"), QVariant(1));
        // The trigger goes first: the exception cannot be dropped while a trigger uses it, and the
        // trigger would also refuse the DELETE two lines down.
        exec(db(), "DROP TRIGGER T_TEST_REFUS");
        exec(db(), "DROP EXCEPTION E_TEST_REFUS");
        exec(db(), "DELETE FROM TRAVAUX_DETAIL");
    }

    // A number read "after OK" is the largest at that moment plus one, even
    // when another workstation took one while the editor was open.
    void aNumberIsTakenWhenTheRowIsSaved() {
        DataGrid companies;
        companies.setColumns(
            {{"NUM_ENTREPRISE", "N°", ColumnKind::Integer}, {"ENTREPRISE", "ENTREPRISE"}});
        companies.setKey({"NUM_ENTREPRISE"});
        auto readCompanies = [&] {
            companies.setRows(
                RowSet::fetch(db(), "SELECT * FROM ENTREPRISE ORDER BY NUM_ENTREPRISE"));
        };
        RecordCommands add(&companies, "ENTREPRISE");
        add.setEditor([](Record& r, QWidget* p) {
            auto* d = new RecordDialog(r, p);
            d->addField("Dénomination :", "ENTREPRISE", new UpperLineEdit)
                ->setObjectName("ENTREPRISE");
            return d;
        });
        add.setNumberOnPost("NUM_ENTREPRISE");
        add.setReread(readCompanies, false);
        // The table is empty when the editor opens, so a number chosen then would be 1. The other
        // connection takes 1 before OK is pressed; the largest is then 1 and COSIDER gets 2.
        ModalScript script({[this](QDialog& d) {
            type(d, "ENTREPRISE", "cosider");
            tdb.otherExec(
                "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (1, 'SONATRACH')");
            pressOk(d);
        }});
        QVERIFY(add.add());
        QCOMPARE(scalar(db(), "SELECT NUM_ENTREPRISE FROM ENTREPRISE WHERE ENTREPRISE = 'COSIDER'"),
                 QVariant(2));
        QCOMPARE(companies.currentValue("NUM_ENTREPRISE"), QVariant(2));
        exec(db(), "DELETE FROM ENTREPRISE");
    }

    void anotherWorkstationsSaveIsReRead() {
        // init() has already read once, so the comparison is with the count at this point and not
        // with zero.
        const int before = reads;
        insert("FERRAILLAGE", 40);
        // Neither read() nor a command is called after the insert, so the row can reach the grid
        // only through a re-read set off by the other connection's change.
        QVERIFY(test::waitUntil([&] { return grid->rows().rowCount() == 1; }));
        QVERIFY(reads > before);
    }

    void theBarHasTheConventionalButtonsAndSearch() {
        for (const char* n : {"BETON", "CARRELAGE", "ENDUIT"})
            insert(n, 1);
        read();
        // findChild() compares object names exactly, so these spellings have to match the ones
        // createBar() gives.
        const QList<std::pair<QString, QString>> buttons{{"B_Ajoutter_TRAVAUX", "Ajouter"},
                                                         {"B_Modifier_TRAVAUX", "Modifier"},
                                                         {"B_Suppriner_TRAVAUX", "Supprimé"}};
        for (const auto& [name, hint] : buttons) {
            auto* b = bar->findChild<QToolButton*>(name);
            QVERIFY2(b, qPrintable(name));
            QCOMPARE(b->toolTip(), hint);
        }
        // Cancelling at once is enough, since the point is only that the button opens the editor.
        ModalScript script({ModalScript::reject()});
        QTest::mouseClick(bar->findChild<QToolButton*>("B_Ajoutter_TRAVAUX"), Qt::LeftButton);
        QCOMPARE(script.names(), QStringList{"TF_Ajouter_Modifier_TRAVAUX"});

        auto* search = bar->findChild<QLineEdit*>("Recherche_TRAVAUX");
        QVERIFY(search);
        QCOMPARE(search->toolTip(), QString("Recherche"));
        // Of the three names only CARRELAGE contains "rr". The search ignores case, and the row
        // left visible becomes the current one.
        QTest::keyClicks(search, "rr");
        QCOMPARE(grid->visibleRowCount(), 1);
        QCOMPARE(current(), QString("CARRELAGE"));
        search->clear();
        QCOMPARE(grid->visibleRowCount(), 3);
    }
};

QTEST_MAIN(TstRecordCommands)
#include "tst_recordcommands.moc"
