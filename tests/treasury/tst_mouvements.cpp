// The cash-movement screen on the real database: the period and its bounds,
// a new movement written only when validated and dated by the server, the
// editor's checks, the suggestions read again on entry, the category dialog,
// the signs of the list with the footer, the printout and the spreadsheet
// agreeing, deletion, transfers between accounts seen by a second
// workstation, and other workstations' saves arriving by event.

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/RowSet.h"
#include "maintenance/OpenFile.h"
#include "reports/ReportFixtures.h"
#include "reports/ReportPreview.h"
#include "shell/ScreenRegistry.h"
#include "testlib/TestDatabase.h"
#include "testlib/Typing.h"
#include "treasury/MouvementEditors.h"
#include "treasury/MouvementScreen.h"
#include "treasury/TreasuryQueries.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/NumberEdit.h"
#include "ui/PeriodBox.h"
#include "ui/RecordCommands.h"
#include "ui/SuggestionCombo.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace dalu;
using dalu::test::pressOk;
using dalu::test::retype;
using Editor = TF_Ajouter_Modifier_Encaissement_decaissement;

namespace {
// A morning on the last day of March. Used as the date boxes' clock, it makes a screen open on 1
// to 31 March, so a movement dated with it, or a few minutes before it, is in the list without
// touching the period.
const QDateTime kToday(QDate(2026, 3, 31), QTime(10, 0));

// Gives an empty name when nothing has the focus, so that a comparison fails with a readable text
// instead of dereferencing a null widget.
QString focusName() {
    QWidget* f = QApplication::focusWidget();
    return f ? f->objectName() : QString();
}

// Every box of the editor filled, then `change` applied before OK.
ModalScript::Step fill(const QString& categorie, const QString& montant,
                       std::function<void(Editor&)> change = {}) {
    // Copies its arguments, since the step runs later, when the dialog opens, and the call to
    // fill() is over by then. The cast is to a reference: if some other dialog opens, it throws
    // instead of going on with a null pointer. `change` comes last so that it can undo one of the
    // valid values, as theEditorsChecks() does.
    return [=](QDialog& d) {
        auto& e = dynamic_cast<Editor&>(d);
        e.projetBox()->setKey(1);
        e.categorieBox()->setKey(categorie);
        retype(e.motifBox()->lineEdit(), "Ciment");
        e.compteBox()->setKey("CAISSE");
        retype(e.montantBox(), montant);
        if (change) change(e);
        pressOk(e);
    };
}

// Takes the text as displayed, in the order of the visible rows, so one comparison checks the
// sorting, the filtering and the number format together. Rows hidden by a search are not in it.
QStringList column(const DataGrid* g, const QString& field) {
    QStringList out;
    for (int r : g->visibleRows())
        out << g->displayText(r, g->columnIndex(field));
    return out;
}
} // namespace

// The test functions share one database and one connection. Only the movements are emptied between
// them; projects, categories, accounts and the company's identity stay, so a test that adds a
// project or a category deletes it again. Dialogs are modal: the script objects must be set up
// before the call that opens the dialog, because that call returns only once the dialog has
// closed.
class TstMouvements : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // Declared after the database it connects to, so it is destroyed first.
    Data1 data1;
    QTemporaryDir dir;

    QSqlDatabase db() { return data1.C1(); }
    QVariant stored(const QString& sql, const QVariantList& p = {}) { return scalar(db(), sql, p); }
    // Writes the row directly, without the screen, so the test chooses the number and the date.
    // The amount goes in without a sign: the category alone decides whether it counts as in or
    // out. The default project 1 comes from initTestCase().
    void movement(int num, const QDateTime& at, const QString& categorie, const QString& compte,
                  double montant, const QString& motif = "Ciment", const QVariant& projet = 1) {
        exec(db(),
             "INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, DATE_OP, CATEGORIE, MOTIF, COMPTE1, "
             "MONTANT, NUM_PROJET, UTILISATEUR) VALUES (?, ?, ?, ?, ?, ?, ?, 'admin')",
             {num, at, categorie, motif, compte, montant, projet});
    }
    // DALU_KEEP_TEST_FILES=1 keeps the printouts and pictures of the
    // screens, to look at them.
    void shot(QWidget& w, const QString& name) {
        if (qEnvironmentVariableIsSet("DALU_KEEP_TEST_FILES")) w.grab().save(dir.filePath(name));
    }
    // Reads the balance from the accounts that `d` holds, not from the database, and so tells
    // whether that workstation has been refreshed. An account not found gives NaN, which equals no
    // number: the check fails, where a 0 could pass for a real balance.
    double solde(Data1& d, const QString& compte) {
        const int r = d.COMPTES().findRow({"COMPTE1"}, {compte});
        return r < 0 ? qQNaN() : d.COMPTES().value(r, "SOLDE").toDouble();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        if (qEnvironmentVariableIsSet("DALU_KEEP_TEST_FILES")) {
            // A QTemporaryDir deletes its folder when it is destroyed, so this must be turned off
            // for the files to outlive the run.
            dir.setAutoRemove(false);
            qInfo("printouts and pictures kept in %s", qPrintable(dir.path()));
        }
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        exec(db(), "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (1, 'SONATRACH')");
        exec(db(), "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (1, 1, "
                   "'ECOLE PRIMAIRE DE OUED SMAR, 24 CLASSES AVEC CANTINE ET LOGEMENTS')");
        exec(db(), "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (2, 1, 'PONT')");
        // The 5 000 is the base of the balances expected of BNA below: 5 500 after a receipt of
        // 500, 5 030 after one of 30. CAISSE is not created here; the test database already has
        // it.
        exec(db(),
             "INSERT INTO COMPTES (COMPTE1, TYPE1, SOLDE_INITIAL) VALUES ('BNA', 'Cheque', 5000)");
        // Two categories made as a user would make them, one on each side of the flag. The tests
        // use them to show that the flag by itself moves no balance.
        exec(db(), "INSERT INTO CATEGORIE (CATEGORIE, ENCAISSEMENT) VALUES ('Location', 0)");
        exec(db(), "INSERT INTO CATEGORIE (CATEGORIE, ENCAISSEMENT) VALUES ('Avance', 1)");
        // The clock is shared by the date boxes, not set on one of them, so it holds for the
        // screens the tests open later. A test that replaces it has to put this one back.
        DateEdit::setClock([] { return kToday; });
    }

    void cleanupTestCase() { DateEdit::setClock({}); }

    // Qt Test runs this before each test function and again before each data row. Numbers can
    // therefore be reused from one test to the next, and a test can count the whole table to see
    // what it wrote itself.
    void init() { exec(db(), "DELETE FROM ENCAISSEMENT_DECAISSEMENT"); }

    // One rule moves the balances and signs the list: "Encaissement" in,
    // "Decaissement" and "FRAIS" out; a category the user made, ticked
    // "Encaissement" or not, moves no balance, so the list shows it without
    // sign, under "HORS SOLDE", out of the net.
    void theListSignsAsTheBalanceMoves_data() {
        // In each row one of `net` and `outside` is empty, since an amount stands in one column or
        // the other. The balance follows `net` from 5 000: +500 gives 5 500, -500 gives 4 500, and
        // an empty net leaves 5 000.
        QTest::addColumn<QString>("categorie");
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("outside");
        QTest::addColumn<double>("balance");
        QTest::newRow("receipt") << "Encaissement" << "500.00" << "" << 5500.0;
        QTest::newRow("disbursement") << "Decaissement" << "-500.00" << "" << 4500.0;
        QTest::newRow("expense") << "FRAIS" << "-500.00" << "" << 4500.0;
        QTest::newRow("a receipt category of the user") << "Avance" << "" << "500.00" << 5000.0;
        QTest::newRow("any other category") << "Location" << "" << "500.00" << 5000.0;
    }
    void theListSignsAsTheBalanceMoves() {
        QFETCH(QString, categorie);
        QFETCH(QString, net);
        QFETCH(QString, outside);
        QFETCH(double, balance);
        movement(1, kToday, categorie, "BNA", 500);
        TF_Encaissement_decaissement screen(data1);
        const DataGrid* g = screen.grid();
        QCOMPARE(column(g, "Montant_ED"), QStringList({net}));
        QCOMPARE(column(g, "Montant_HS"), QStringList({outside}));
        // The two columns show nothing differently: the cell of a row that does not belong there
        // is blank, while the footer of a column without amounts reads 0.00.
        QCOMPARE(g->footerText("Montant_ED"), net.isEmpty() ? QString("0.00") : net);
        QCOMPARE(g->footerText("Montant_HS"), outside.isEmpty() ? QString("0.00") : outside);
        // The movement was inserted by SQL, not by the screen, so the balances are read again here
        // instead of waiting for them to follow.
        data1.reloadCOMPTES();
        QCOMPARE(solde(data1, "BNA"), balance);
        // A transfer's half follows its type, in the same rule.
        const QString t = Data1::transferCategory();
        // RDB$DATABASE is Firebird's table of exactly one row, which evaluates the function once.
        // Both halves of a transfer carry the same category, so only the second argument can tell
        // them apart: 1 for the half that comes in, -1 for the half that goes out.
        QCOMPARE(stored("SELECT TS_SENS_MOUVEMENT(?, 'Encaissement') FROM RDB$DATABASE", {t}).toInt(), 1);
        QCOMPARE(stored("SELECT TS_SENS_MOUVEMENT(?, 'Decaissement') FROM RDB$DATABASE", {t}).toInt(), -1);
    }

    // The last 30 days by default, half-open at the end: 00:00 the day after
    // is out, 23:59:59 on the last day in; newest first.
    void opensOnTheLast30Days() {
        // Four movements placed one second or less around the two bounds. Their amounts repeat
        // their numbers, so "3.00", "2.00" in the list says at once which rows were kept: the
        // first is a second too early, the fourth falls exactly on the excluded midnight.
        movement(1, QDateTime(QDate(2026, 2, 28), QTime(23, 59, 59)), "Encaissement", "CAISSE", 1);
        movement(2, QDateTime(QDate(2026, 3, 1), QTime(0, 0)), "Encaissement", "CAISSE", 2);
        movement(3, QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59)), "Encaissement", "CAISSE", 3);
        movement(4, QDateTime(QDate(2026, 4, 1), QTime(0, 0)), "Encaissement", "CAISSE", 4);
        // The screen has to be registered before it can be created by name, which is how it is
        // opened here instead of by its constructor.
        registerMouvementScreen();
        std::unique_ptr<QDialog> d(ScreenRegistry::create("B_Encaisse_Decaisse", nullptr));
        auto* screen = dynamic_cast<TF_Encaissement_decaissement*>(d.get());
        QVERIFY(screen);
        QCOMPARE(screen->windowTitle(), QString("ENCAISSEMENT / DECAISSEMENT"));
        // 31 March less 30 days is 1 March. The period holds the last day itself, not the day
        // after, although the rows are taken up to the following midnight.
        QCOMPARE(screen->period(), (Period{QDate(2026, 3, 1), QDate(2026, 3, 31)}));
        QCOMPARE(screen->periodBox()->duBox()->text(), QString("01/03/2026"));
        QCOMPARE(column(screen->grid(), "Montant_ED"), QStringList({"3.00", "2.00"}));
        const DataGrid* g = screen->grid();
        // The order counts as much as the words: MONTANT is at index 4, the cell that the
        // spreadsheet test reads in the exported rows.
        QStringList captions;
        for (int c = 0; c < g->columnCount(); ++c)
            captions << g->column(c).caption;
        QCOMPARE(captions,
                 QStringList({"DATE", "CATEGORIE", "MOTIF", "COMPTE", "MONTANT", "HORS SOLDE", "N° REF",
                              "DATE REF", "TYPE", "UTILISATEUR", "PROJET", "OBSERVATION"}));
        for (const char* b : {"B_Ajoutter_ENCAISSEMENT_DECAISSEMENT", "B_Transfert", "B_Excel"})
            QVERIFY(screen->button(b));
        QCOMPARE(screen->button("B_Ajoutter_ENCAISSEMENT_DECAISSEMENT")->text(),
                 QString("Nouveau"));
        QCOMPARE(screen->button("B_Imprimer")->toolTip(), QString("Ipmrimé Situattion"));
    }

    // A box left empty keeps the list and takes the focus back.
    void anEmptyBoundKeepsTheList() {
        // The first movement lies before the default period and shows only once the start is moved
        // back to February, which proves that the second entry really ran the query again.
        movement(1, QDateTime(QDate(2026, 2, 10), QTime(9, 0)), "Encaissement", "CAISSE", 1);
        movement(2, QDateTime(QDate(2026, 3, 10), QTime(9, 0)), "Encaissement", "CAISSE", 2);
        TF_Encaissement_decaissement screen(data1);
        screen.show();
        // Focus is given only in an active window, so the screen must be shown and activated
        // before the Tab keys mean anything.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        screen.activateWindow();
        DateEdit* du = screen.periodBox()->duBox();
        retype(du, "");
        QTest::keyClick(du, Qt::Key_Tab);
        QCOMPARE(column(screen.grid(), "Montant_ED"), QStringList({"2.00"}));
        // Tab has just moved the focus on, and the screen may bring it back after the key event
        // has returned, so the test waits up to two seconds instead of comparing at once.
        QVERIFY(test::waitUntil([&] { return QApplication::focusWidget() == du; }, 2000));
        retype(du, "01/02/2026");
        QTest::keyClick(du, Qt::Key_Tab);
        QCOMPARE(column(screen.grid(), "Montant_ED"), QStringList({"2.00", "1.00"}));
    }

    // Nothing is written while the editor is open: "Annuler" leaves nothing,
    // and another workstation never sees a half-made movement. The date is
    // the server's, not this workstation's clock (set to 2001 here).
    void aNewMovementIsWrittenOnlyWhenValidated() {
        // A clock 25 years behind makes the two sources of the date impossible to confuse: a
        // movement dated by the workstation would fall far before `before`.
        DateEdit::setClock([] { return QDateTime(QDate(2001, 1, 1), QTime(8, 0)); });
        TF_Encaissement_decaissement screen(data1);
        const QDateTime before = data1.DATE_NOW();
        // Starts at -1, a value no count can give. If the first step never ran, the comparison
        // with 0 below fails instead of passing by luck.
        int seenByOther = -1;
        ModalScript script;
        // The steps are taken in order: this one serves the first add() and cancels it, the next
        // serves the second add() and validates it.
        script.then([&](QDialog& d) {
            auto& e = dynamic_cast<Editor&>(d);
            QCOMPARE(e.windowTitle(), QString("Ajouter Encaissement / Decaissement"));
            QCOMPARE(e.compteBox()->key(), QVariant("CAISSE"));
            seenByOther =
                scalar(tdb.other(), "SELECT COUNT(*) FROM ENCAISSEMENT_DECAISSEMENT").toInt();
            e.reject();
        });
        // This runs with the boxes filled by fill() but before OK, the moment when an early write
        // would show on the other connection. The amount is typed the French way, with a space for
        // the thousands and a decimal comma, and must be stored as 1250.75.
        script.then(fill("Encaissement", "1 250,75", [&](Editor& e) {
            shot(e, "editeur.png");
            QCOMPARE(scalar(tdb.other(), "SELECT COUNT(*) FROM ENCAISSEMENT_DECAISSEMENT").toInt(),
                     0);
            retype(e.referenceBox(), "CHQ 778");
        }));
        QVERIFY(!screen.commands()->add());
        QCOMPARE(seenByOther, 0);
        QCOMPARE(stored("SELECT COUNT(*) FROM ENCAISSEMENT_DECAISSEMENT").toInt(), 0);
        QVERIFY(screen.commands()->add());
        // Read after add() has returned, so the server's date of the movement must lie between the
        // two readings, whatever time the dialogs took.
        const QDateTime after = data1.DATE_NOW();
        DateEdit::setClock([] { return kToday; });

        const RowSet r =
            RowSet::fetch(db(), "SELECT NUM, DATE_OP, COMPTE1, UTILISATEUR, MONTANT, "
                                "N_CHEQUE_RECU, NUM_TRANSFERT FROM ENCAISSEMENT_DECAISSEMENT");
        QCOMPARE(r.rowCount(), 1);
        // The table was empty at the start, so number 1 also shows that the cancelled editor used
        // up no number.
        QCOMPARE(r.value(0, "NUM").toInt(), 1);
        const QDateTime at = r.value(0, "DATE_OP").toDateTime();
        QVERIFY2(at >= before && at <= after, qPrintable(at.toString(Qt::ISODateWithMs)));
        QCOMPARE(r.value(0, "COMPTE1").toString(), QString("CAISSE"));
        QCOMPARE(r.value(0, "UTILISATEUR").toString(), data1.currentUserName());
        QCOMPARE(r.value(0, "MONTANT").toDouble(), 1250.75);
        QCOMPARE(r.value(0, "N_CHEQUE_RECU").toString(), QString("CHQ 778"));
        QVERIFY(r.value(0, "NUM_TRANSFERT").isNull());
    }

    // OK checks, in order: date, project, category, reason, account, amount;
    // the focus goes to the first missing. An amount is above 0.
    void theEditorsChecks_data() {
        // `missing` has two uses. For the first six rows it is the name of the box to empty, and
        // also the name of the box that must get the focus. For the last two it is the text typed
        // as the amount.
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("message");
        QTest::newRow("date") << "DATE_OP"
                              << "La date de l'opération est obligatoire.";
        QTest::newRow("project") << "NUM_PROJET"
                                 << "Le projet est obligatoire.";
        QTest::newRow("category") << "CATEGORIE"
                                  << "La catégorie est obligatoire.";
        QTest::newRow("reason") << "MOTIF"
                                << "Le motif est obligatoire.";
        QTest::newRow("account") << "COMPTE1"
                                 << "Le compte est obligatoire.";
        QTest::newRow("amount") << "MONTANT"
                                << "Le montant est obligatoire.";
        QTest::newRow("amount 0") << "0"
                                  << "Le montant doit être supérieur à 0.";
        QTest::newRow("amount below 0") << "-5"
                                        << "Le montant doit être supérieur à 0.";
    }
    void theEditorsChecks() {
        QFETCH(QString, missing);
        QFETCH(QString, message);
        TF_Encaissement_decaissement screen(data1);
        MessageScript messages;
        // The editor is first made entirely valid and then spoiled in one place, so the message
        // can only come from that box. The reason is filled with spaces, not emptied: blanks count
        // as missing.
        ModalScript script({fill("FRAIS", "100", [&](Editor& e) {
            if (missing == "DATE_OP") retype(e.dateBox(), "");
            if (missing == "NUM_PROJET") e.projetBox()->setKey({});
            if (missing == "CATEGORIE") e.categorieBox()->setKey({});
            if (missing == "MOTIF") retype(e.motifBox()->lineEdit(), "  ");
            if (missing == "COMPTE1") e.compteBox()->setKey({});
            if (missing == "MONTANT") retype(e.montantBox(), "");
            if (missing == "0" || missing == "-5") retype(e.montantBox(), missing);
        })});
        // A refused OK leaves the same dialog open, and this second step receives it. It has to
        // reject it, or add() would never return.
        script.then([&](QDialog& d) {
            QVERIFY(d.isVisible()); // refused: still open
            // The two amount cases hold a number, not a box's name, so they are recognised by
            // their first character and expected to focus MONTANT.
            QCOMPARE(focusName(), missing.startsWith('0') || missing.startsWith('-')
                                      ? QString("MONTANT")
                                      : missing);
            d.reject();
        });
        QVERIFY(!screen.commands()->add());
        QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(stored("SELECT COUNT(*) FROM ENCAISSEMENT_DECAISSEMENT").toInt(), 0);
    }

    // An amount set to 0 is refused, never a silent deletion; "Modifier"
    // saves the change; "Supprimer" asks twice.
    void modifyAndDelete() {
        movement(5, kToday, "FRAIS", "CAISSE", 300);
        TF_Encaissement_decaissement screen(data1);
        // Four answers for four confirmations: Yes then No for the first deletion, Yes then Yes
        // for the second. The refusal of the amount 0 is among the texts but takes no answer,
        // hence five texts below.
        MessageScript messages({true, false, true, true});
        ModalScript script;
        script.then([](QDialog& d) {
            auto& e = dynamic_cast<Editor&>(d);
            QCOMPARE(e.windowTitle(), QString("Modifier Encaissement / Decaissement"));
            // The refusal is followed by a correction in the same step, since the dialog stays
            // open and keeps what was typed. The value 300 is then replaced by 350 in the same
            // movement 5, with no second row.
            retype(e.montantBox(), "0");
            pressOk(e);
            QVERIFY(e.isVisible());
            retype(e.montantBox(), "350");
            retype(e.motifBox()->lineEdit(), "Gasoil");
            pressOk(e);
        });
        QVERIFY(screen.commands()->modify());
        QCOMPARE(stored("SELECT MONTANT FROM ENCAISSEMENT_DECAISSEMENT WHERE NUM = 5").toDouble(),
                 350.0);
        QCOMPARE(stored("SELECT MOTIF FROM ENCAISSEMENT_DECAISSEMENT WHERE NUM = 5").toString(),
                 QString("Gasoil"));
        QVERIFY(!screen.commands()->remove()); // Yes, then No
        QVERIFY(screen.commands()->remove());
        QCOMPARE(messages.texts(),
                 QStringList({"Le montant doit être supérieur à 0.",
                              "Confirmez la Suppression ?  5", "Confirmez la Suppression ?  5",
                              "Confirmez la Suppression ?  5", "Confirmez la Suppression ?  5"}));
        QCOMPARE(stored("SELECT COUNT(*) FROM ENCAISSEMENT_DECAISSEMENT").toInt(), 0);

        // "Modifier" on an empty list starts a new movement.
        ModalScript empty({[](QDialog& d) {
            QCOMPARE(d.windowTitle(), QString("Ajouter Encaissement / Decaissement"));
            d.reject();
        }});
        QVERIFY(!screen.commands()->modify());
        // modify() returns false whether the editor was cancelled or never opened, so the number
        // of runs is what proves that it opened.
        QCOMPARE(empty.runs().size(), 1);
    }

    // Reasons and remarks already used are offered in alphabetical order,
    // read again on entry: another workstation's new one is there.
    void suggestionsAreReadOnEntry() {
        // Written out of order, with mixed case, an accent and a blank reason, so that the
        // expected list shows both the sorting and that blanks are left out.
        movement(1, kToday, "FRAIS", "CAISSE", 10, "zinc");
        movement(2, kToday, "FRAIS", "CAISSE", 10, "Béton");
        movement(3, kToday, "FRAIS", "CAISSE", 10, "Achat ciment");
        movement(4, kToday, "FRAIS", "CAISSE", 10, "  ");
        exec(db(), "UPDATE ENCAISSEMENT_DECAISSEMENT SET OBSERVATION = 'payé' WHERE NUM = 1");
        TF_Encaissement_decaissement screen(data1);
        ModalScript script({[&](QDialog& d) {
            auto& e = dynamic_cast<Editor&>(d);
            QCOMPARE(e.motifBox()->suggestions(), QStringList({"Achat ciment", "Béton", "zinc"}));
            QCOMPARE(e.observationBox()->suggestions(), QStringList({"payé"}));
            // Written by the other connection while the editor is already open, so the lists it
            // loaded when opening cannot contain it.
            tdb.otherExec("INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, CATEGORIE, MOTIF, "
                          "OBSERVATION, COMPTE1, MONTANT) VALUES (9, 'FRAIS', 'Carburant', "
                          "'à régler', 'CAISSE', 1)");
            tdb.otherExec("INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (3, 1, "
                          "'DIGUE')");
            // The focus goes to the amount first because a box is entered only if it was left:
            // setting the focus again where it already is would read nothing.
            retype(e.motifBox()->lineEdit(), "Car");
            e.montantBox()->setFocus(Qt::TabFocusReason);
            e.motifBox()->setFocus(Qt::TabFocusReason);
            QCOMPARE(e.motifBox()->suggestions(),
                     QStringList({"Achat ciment", "Béton", "Carburant", "zinc"}));
            QCOMPARE(e.motifBox()->currentText(), QString("Car")); // the typing stays
            e.observationBox()->setFocus(Qt::TabFocusReason);
            // "à régler" before "payé" shows that an accented letter sorts with its plain one.
            // Compared by character codes, "à" would come after every unaccented letter.
            QCOMPARE(e.observationBox()->suggestions(), QStringList({"à régler", "payé"}));
            e.projetBox()->setFocus(Qt::TabFocusReason);
            QVERIFY(e.projetBox()->rows().findRow({"NUM_PROJET"}, {3}) >= 0);
            d.reject();
        }});
        QVERIFY(!screen.commands()->add());
        // init() empties only the movements, so this project would otherwise stay in the lists of
        // the tests that follow.
        exec(db(), "DELETE FROM PROJET WHERE NUM_PROJET = 3");
    }

    // "+" beside the category: a blank name adds nothing, a name that
    // exists in any case is refused, a new one becomes the movement's.
    void aCategoryAddedFromTheEditor() {
        TF_Encaissement_decaissement screen(data1);
        MessageScript messages;
        ModalScript script;
        // The steps nest. This first one keeps running in the editor while its three calls to
        // addCategorie() open the category dialog, and those dialogs take the second, third and
        // fourth steps in turn.
        script.then([](QDialog& d) {
            auto& e = dynamic_cast<Editor&>(d);
            const RowSet& offered = e.categorieBox()->rows();
            // The transfer category is not offered, because a transfer exists only as a pair of
            // rows and the editor writes a single one.
            QVERIFY(offered.findRow({"CATEGORIE"}, {Data1::transferCategory()}) < 0);
            // The sign belongs to the text displayed. The key stays the bare name, which is what
            // key() returns after a category is added.
            QCOMPARE(
                offered.value(offered.findRow({"CATEGORIE"}, {"Encaissement"}), "TEXTE").toString(),
                QString("+   Encaissement"));
            QVERIFY(!e.addCategorie());
            QVERIFY(e.addCategorie());
            QCOMPARE(e.categorieBox()->key(), QVariant("Carburant"));
            QVERIFY(e.addCategorie());
            QCOMPARE(e.categorieBox()->key(), QVariant("Gardiennage"));
            d.reject();
        });
        script.then([this](QDialog& d) {
            auto& c = dynamic_cast<TF_Categorie&>(d);
            QCOMPARE(c.windowTitle(), QString("CATÉGORIE"));
            shot(c, "categorie.png");
            // The box starts ticked. "Carburant" unticks it and is stored with 0; "Gardiennage"
            // leaves it alone and is stored with 1.
            QVERIFY(c.receiptBox()->isChecked());
            pressOk(c); // nothing typed
        });
        script.then([](QDialog& d) {
            auto& c = dynamic_cast<TF_Categorie&>(d);
            // Differs from the existing "FRAIS" only by its case. The message quotes the name as
            // stored, not as typed, and the dialog stays open for another name.
            retype(c.nameBox(), "frais");
            pressOk(c);
            QVERIFY(c.isVisible());
            retype(c.nameBox(), "Carburant");
            c.receiptBox()->setChecked(false);
            pressOk(c);
        });
        // Closed by its window's button with a name typed: kept, as "Ok" would.
        script.then([](QDialog& d) {
            auto& c = dynamic_cast<TF_Categorie&>(d);
            retype(c.nameBox(), "Gardiennage");
            c.close();
        });
        // The movement is cancelled but the two categories remain: they are written when their own
        // dialog closes, not together with the movement.
        QVERIFY(!screen.commands()->add());
        QCOMPARE(messages.texts(), QStringList({"La catégorie « FRAIS » existe déjà."}));
        QCOMPARE(stored("SELECT ENCAISSEMENT FROM CATEGORIE WHERE CATEGORIE = 'Carburant'").toInt(),
                 0);
        QCOMPARE(
            stored("SELECT ENCAISSEMENT FROM CATEGORIE WHERE CATEGORIE = 'Gardiennage'").toInt(),
            1);
        // Two from initTestCase(), two added here, and the four the test database starts with.
        QCOMPARE(stored("SELECT COUNT(*) FROM CATEGORIE").toInt(), 8);
        exec(db(), "DELETE FROM CATEGORIE WHERE CATEGORIE IN ('Carburant', 'Gardiennage')");
    }

    // The signed amounts, the footer, the printout and the spreadsheet say
    // the same: 1 000 in, 400 and 500 out. The printout follows the search.
    void signsFooterPrintoutAndSpreadsheetAgree() {
        exec(db(),
             "INSERT INTO IDENTITE (ENTREPRISE, ADRESSE, ACTIVITE, MOBILE1, TEL1) VALUES "
             "('SARL BATIR PLUS', 'Blida', 'Travaux publics', '0550 12 34 56', '025 41 22 33')");
        // The identity is held by `data1`, so the inserted row would not appear in the heading of
        // the printout without reading it again.
        data1.reloadIDENTITE();
        // Half a minute apart, so that "newest first" gives one definite order: 500, 400, then 1
        // 000. The footer is 1 000 - 400 - 500 = 100.
        movement(1, kToday.addSecs(-60), "Encaissement", "CAISSE", 1000, "Avance client");
        movement(2, kToday.addSecs(-30), "Decaissement", "BNA", 400, "Retrait");
        movement(3, kToday, "FRAIS", "CAISSE", 500,
                 "Carburant des engins du chantier de la digue, trois camions et une pelle");
        TF_Encaissement_decaissement screen(data1);
        DataGrid* g = screen.grid();
        QCOMPARE(column(g, "Montant_ED"), QStringList({"-500.00", "-400.00", "1 000.00"}));
        QCOMPARE(g->footerText("Montant_ED"), QString("100.00"));
        screen.totalBox()->setChecked(true);
        // The screen itself is never shown in this test, so isVisible() would be false for
        // anything in it. isVisibleTo() asks whether the label would appear if the screen did.
        QVERIFY(screen.totalsLabel()->isVisibleTo(&screen));
        // An expense counts as money out beside the disbursements: 400 + 500 = 900.
        QCOMPARE(screen.totalsLabel()->text(),
                 QString("Total Encaissements : 1 000.00      Total Décaissements : 900.00      "
                         "Différence : 100.00"));

        // Prints the screen as it stands, exports the PDF from the preview and returns its text.
        // When the printing or the export fails it returns an empty text, so the contains() checks
        // that follow fail. The file name is prepared first, since the export asks for it inside
        // the preview.
        auto printTo = [&](const QString& file) -> QString {
            FileDialogScript files({dir.filePath(file)});
            bool exported = false;
            ModalScript preview({[&](QDialog& d) {
                exported = dynamic_cast<report::ReportPreview&>(d).exportPdf();
                d.reject();
            }});
            if (!screen.print() || !exported) return QString();
            return fixtures::pdfPages(dir.filePath(file)).join("\f");
        };
        const QString all = printTo("etat.pdf");
        QVERIFY(all.contains("ETAT ENCAISEMENT DECAISEMENT"));
        QVERIFY(all.contains("SARL BATIR PLUS"));
        // simplified() turns each run of spaces into one, because the PDF's layout can put any
        // number of them between two texts. The patterns with \s+ below serve the same end.
        QVERIFY(all.simplified().contains("TEL : 0550 12 34 56 - 025 41 22 33"));
        QVERIFY(all.contains("-400.00"));
        QVERIFY(all.contains("-500.00"));
        QVERIFY(all.contains("1 000.00"));
        QVERIFY(all.contains(QRegularExpression("T OT A L\\s+100\\.00")));
        // 1 000 + 400 + 500, what the total would be if the amounts were added as they are stored.
        QVERIFY(!all.contains("1 900.00")); // never the unsigned sum
        QVERIFY(all.contains(QRegularExpression("Encaissements :\\s+1 000\\.00")));
        QVERIFY(all.contains(QRegularExpression("Décaissements :\\s+900\\.00")));
        QVERIFY(all.contains("Page 1/1"));

        screen.searchBox()->setText("Retrait");
        const QString found = printTo("etat_retrait.pdf");
        // With "Retrait" searched, only the 400 out of BNA is left, so the total must be
        // recomputed from the rows shown and not taken from the whole period.
        QVERIFY(found.contains(QRegularExpression("T OT A L\\s+-400\\.00")));
        QVERIFY(!found.contains("Avance client"));

        // The export also follows the grid, so the search is removed first to get the three
        // movements back.
        screen.searchBox()->clear();
        FileDialogScript files({dir.filePath("mouvements")});
        MessageScript messages({false});
        OpenFileScript opened;
        QVERIFY(screen.exportExcel());
        // The name was given without an extension, and the file is found with ".xlsx" added.
        const QJsonArray rows =
            fixtures::readXlsx(dir.filePath("mouvements.xlsx"))["rows"].toArray();
        QCOMPARE(rows.size(), 6); // the captions, three rows, a blank row, the totals
        QCOMPARE(rows[0].toArray()[4].toArray()[0].toString(), QString("MONTANT"));
        QList<double> amounts;
        // Rows 1 to 3 lie between the captions and the blank row. The value is the first element
        // of a cell, and it is read as a number: an amount exported as text would not give these
        // figures.
        for (int r = 1; r < 4; ++r)
            amounts << rows[r].toArray()[4].toArray()[0].toDouble();
        QCOMPARE(amounts, QList<double>({-500, -400, 1000}));
        QCOMPARE(rows[5].toArray()[4].toArray()[0].toDouble(), 100.0); // as the footer sums
    }

    // 1 000 from BNA to CAISSE: one pair of movements, both balances right
    // at once here and on another workstation; the recap's inputs unchanged;
    // changed and deleted as one.
    void transfersBetweenAccounts() {
        // These two set the starting balances: CAISSE at -70 and BNA at 5 000 + 30 = 5 030. They
        // are also the two rows left after the transfer is deleted at the end.
        movement(1, kToday, "FRAIS", "CAISSE", 70);
        movement(2, kToday, "Encaissement", "BNA", 30);
        const QString recap =
            "SELECT COALESCE(SUM(MONTANT), 0) FROM ENCAISSEMENT_DECAISSEMENT WHERE "
            "CATEGORIE = ?";
        // Sums by exact category. A transfer has a category of its own, so it must leave the three
        // sums unchanged, although each half is displayed as a receipt or a disbursement.
        auto recapInputs = [&] {
            return QList<double>{stored(recap, {"FRAIS"}).toDouble(),
                                 stored(recap, {"Encaissement"}).toDouble(),
                                 stored(recap, {"Decaissement"}).toDouble()};
        };
        const QList<double> recapBefore = recapInputs();

        // A second Data1 under its own connection name plays the other workstation. Its accounts
        // are opened and its event is primed before the transfer, so that the change has to reach
        // it by the event.
        Data1 other(nullptr, "C1_other_post");
        QString error;
        QVERIFY2(other.connectC1(tdb.settings(), &error), qPrintable(error));
        other.openCOMPTES();
        QVERIFY(test::primeEvent(tdb, other.events(), "EV_ENCAISSEMENT_DECAISSEMENT"));
        QCOMPARE(solde(other, "BNA"), 5030.0);

        TF_Encaissement_decaissement screen(data1);
        MessageScript messages;
        ModalScript script({[this](QDialog& d) {
            auto& t = dynamic_cast<TF_Transfert&>(d);
            QCOMPARE(t.windowTitle(), QString("TRANSFERT"));
            shot(t, "transfert.png");
            QVERIFY(t.dateBox()->dateTime().isValid()); // the server's now
            // The server's date could lie outside the period of the screen, which follows the
            // fixed clock. Dated kToday, both halves are in the list examined below.
            t.dateBox()->setDateTime(kToday);
            t.fromBox()->setKey("BNA");
            QCOMPARE(t.fromBalance()->text(), QString("5 030.00"));
            // Two refusals in the one dialog before a valid OK: first the same account on both
            // sides with a good amount, then two accounts with an amount of 0. Nothing of them may
            // be written, or the balances below would be off.
            t.toBox()->setKey("BNA");
            retype(t.montantBox(), "1000");
            retype(t.observationBox(), "Alimentation de la caisse");
            pressOk(t);
            t.toBox()->setKey("CAISSE");
            QCOMPARE(t.toBalance()->text(), QString("-70.00"));
            retype(t.montantBox(), "0");
            pressOk(t);
            QVERIFY(t.isVisible());
            retype(t.montantBox(), "1000");
            pressOk(t);
        }});
        QVERIFY(screen.transfer());
        QCOMPARE(messages.texts(),
                 QStringList({"Le compte de départ et le compte d'arrivée doivent être différents.",
                              "Le montant du transfert doit être supérieur à 0."}));
        // 5 030 - 1 000 and -70 + 1 000. Here they are compared without waiting, since transfer()
        // must leave this workstation's balances up to date; the other one is waited for.
        QCOMPARE(solde(data1, "BNA"), 4030.0);
        QCOMPARE(solde(data1, "CAISSE"), 930.0);
        QVERIFY(test::waitUntil([&] { return solde(other, "BNA") == 4030.0; }));
        QCOMPARE(solde(other, "CAISSE"), 930.0);
        QCOMPARE(recapInputs(), recapBefore);

        // Two rows, one out of BNA and one into CAISSE; they cancel out in the footer.
        DataGrid* g = screen.grid();
        g->setFindText("Transfert");
        QCOMPARE(column(g, "COMPTE1"), QStringList({"CAISSE", "BNA"}));
        QCOMPARE(column(g, "Montant_ED"), QStringList({"1 000.00", "-1 000.00"}));
        QCOMPARE(column(g, "ENCAISSEMENT_DECAISSEMENT"),
                 QStringList({"Encaissement", "Decaissement"}));
        QCOMPARE(column(g, "OBSERVATION"),
                 QStringList({"Alimentation de la caisse", "Alimentation de la caisse"}));
        QCOMPARE(g->footerText("Montant_ED"), QString("0.00"));

        // "Modifier" on either half changes both.
        ModalScript change({[](QDialog& d) {
            auto& t = dynamic_cast<TF_Transfert&>(d);
            QCOMPARE(t.fromBox()->key(), QVariant("BNA"));
            QCOMPARE(t.toBox()->key(), QVariant("CAISSE"));
            QCOMPARE(t.montantBox()->value(), std::optional<double>(1000));
            retype(t.montantBox(), "1500");
            pressOk(t);
        }});
        // The result is false even though the change is saved, so the test relies on the dialog
        // having run and on finding two rows of 1 500.
        QVERIFY(!screen.commands()->modify()); // the transfer dialog, not the editor
        QCOMPARE(change.runs().size(), 1);
        QCOMPARE(
            stored("SELECT COUNT(*) FROM ENCAISSEMENT_DECAISSEMENT WHERE MONTANT = 1500").toInt(),
            2);
        QVERIFY(test::waitUntil([&] { return solde(other, "CAISSE") == 1430.0; }));
        QCOMPARE(solde(other, "BNA"), 3530.0);

        // Another workstation changes it meanwhile: refused, nothing overwritten.
        const QVariant num = g->currentValue("NUM_TRANSFERT");
        ModalScript late({[&](QDialog& d) {
            auto& t = dynamic_cast<TF_Transfert&>(d);
            // Runs while the dialog is open with 1 500 already loaded, so what it would save over
            // is no longer what it read. Both halves are updated by one statement, which keeps the
            // pair equal.
            tdb.otherExec(
                "UPDATE ENCAISSEMENT_DECAISSEMENT SET MONTANT = 1600 WHERE NUM_TRANSFERT = ?",
                {num});
            retype(t.montantBox(), "9");
            pressOk(t);
            QVERIFY(t.isVisible());
            t.reject();
        }});
        MessageScript keep({false});
        QVERIFY(!screen.commands()->modify());
        QVERIFY(keep.texts().first().startsWith("Cette ligne a été modifiée par un autre poste."));
        // Still 1 600 on both rows: neither the 9 typed here nor half of it got through.
        QCOMPARE(
            stored("SELECT COUNT(*) FROM ENCAISSEMENT_DECAISSEMENT WHERE MONTANT = 1600").toInt(),
            2);

        // The server keeps the halves whole: no lone half, no transfer number
        // on another movement.
        for (const QString& sql :
             {QString("INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, CATEGORIE, COMPTE1, MONTANT) "
                      "VALUES (90, '%1', 'BNA', 5)")
                  .arg(Data1::transferCategory()),
              QString("INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, CATEGORIE, COMPTE1, MONTANT, "
                      "NUM_TRANSFERT) VALUES (91, 'FRAIS', 'BNA', 5, 91)")}) {
            // The numbers 90 and 91 are free, so a duplicate number cannot be the cause of the
            // refusal. Only a DbError counts as one; any other exception goes through and fails
            // the test.
            bool refused = false;
            try {
                exec(db(), sql);
            } catch (const DbError&) {
                refused = true;
            }
            QVERIFY2(refused, qPrintable(sql));
        }

        // Deleting either half deletes the transfer.
        MessageScript yes({true, true});
        // Asks twice, as for a single movement, and takes both halves away. The balances return to
        // the initial 5 030 and -70, whatever the transfer's last amount was.
        QVERIFY(screen.commands()->remove());
        QCOMPARE(stored("SELECT COUNT(*) FROM ENCAISSEMENT_DECAISSEMENT").toInt(), 2);
        QVERIFY(test::waitUntil([&] { return solde(other, "BNA") == 5030.0; }));
        QCOMPARE(solde(other, "CAISSE"), -70.0);
    }

    // Many rows with long texts: every page numbered, the header on the
    // first, rows growing to fit, the signed total once at the end.
    void aLongPrintout() {
        // Works whether or not an earlier test has already inserted this company, so the test can
        // also be run alone.
        exec(db(), "UPDATE OR INSERT INTO IDENTITE (ENTREPRISE) VALUES ('SARL BATIR PLUS') "
                   "MATCHING (ENTREPRISE)");
        double total = 0;
        const QStringList categories{"Encaissement", "Decaissement", "FRAIS", "Location", "Avance"};
        // The remainder picks the category: 1 gives a disbursement of 1 000.25, 5 gives a receipt
        // of 5 000.25. Amounts in quarters are exact in binary, so the sum does not depend on the
        // order of the additions. The expected net is -1 332 009.00.
        for (int i = 1; i <= 120; ++i) {
            const QString c = categories[i % 5];
            const double m = 1000.0 * i + 0.25 * (i % 4);
            // "Location" and "Avance" move no balance: out of the net.
            total += c == "Encaissement" ? m : c == "Decaissement" || c == "FRAIS" ? -m : 0.0;
            // One minute apart, back to 08:00 the same day at the 120th, so all the rows stay
            // within the period and have a definite order.
            movement(i, kToday.addSecs(-60 * i), c, i % 2 ? "CAISSE" : "BNA", m,
                     QString("Motif %1 : réglement des travaux de terrassement et de VRD du lot %1")
                         .arg(i),
                     i % 3 ? 1 : 2);
        }
        exec(db(), "UPDATE ENCAISSEMENT_DECAISSEMENT SET OBSERVATION = 'Observation longue : "
                   "pièce justificative remise au comptable, à classer avec les factures du mois' "
                   "WHERE MOD(NUM, 7) = 0");
        TF_Encaissement_decaissement screen(data1);
        screen.resize(1400, 760);
        screen.totalBox()->setChecked(true);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        shot(screen, "mouvements.png");
        QCOMPARE(screen.grid()->visibleRowCount(), 120);
        QCOMPARE(screen.grid()->footerValue("Montant_ED").toDouble(), total);

        FileDialogScript files({dir.filePath("etat_long.pdf")});
        ModalScript preview({[](QDialog& d) {
            dynamic_cast<report::ReportPreview&>(d).exportPdf();
            d.reject();
        }});
        QVERIFY(screen.print());
        const QStringList pages = fixtures::pdfPages(dir.filePath("etat_long.pdf"));
        // Needed for the checks below to mean something: on a single page, the header on the first
        // page and the total on the last would prove nothing.
        QVERIFY(pages.size() > 2);
        for (int i = 0; i < pages.size(); ++i)
            QVERIFY2(pages[i].contains(QString("Page %1/%2").arg(i + 1).arg(pages.size())),
                     qPrintable(pages[i]));
        QCOMPARE(pages.join("").count("T OT A L"), 1);
        // The number is escaped because its decimal point would match any character in a pattern,
        // and trimmed because the space before it is already matched by \s+.
        QVERIFY(pages.last().contains(QRegularExpression(
            "T OT A L\\s+" + QRegularExpression::escape(
                                 report::formatNumber(total, report::kAmountLong).trimmed()))));
        QVERIFY(pages.first().contains("ETAT ENCAISEMENT DECAISEMENT"));
        // Number 77 is a multiple of 7 and so has the long remark: a row that grew must still be
        // printed once, neither lost nor repeated at a page break.
        QCOMPARE(pages.join("").count("Motif 77 :"), 1);
    }

    // The screen is opened on an empty list before the event is primed, and nothing is asked of it
    // afterwards. The row and the new footer can therefore only come from the event.
    void anotherWorkstationsMovementArrives() {
        TF_Encaissement_decaissement screen(data1);
        QVERIFY(test::primeEvent(tdb, data1.events(), "EV_ENCAISSEMENT_DECAISSEMENT"));
        tdb.otherExec("INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, DATE_OP, CATEGORIE, MOTIF, "
                      "COMPTE1, MONTANT) VALUES (12, ?, 'Decaissement', 'Loyer', 'BNA', 80)",
                      {kToday});
        QVERIFY(test::waitUntil(
            [&] { return column(screen.grid(), "MOTIF") == QStringList{"Loyer"}; }));
        QCOMPARE(screen.grid()->footerText("Montant_ED"), QString("-80.00"));
    }
};

QTEST_MAIN(TstMouvements)
#include "tst_mouvements.moc"
