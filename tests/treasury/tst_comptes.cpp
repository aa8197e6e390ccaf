// The accounts screen on the real database: the balances built through the
// screens that write their sources, the editor (blank names, names that may
// not change), the order and messages of a deletion, and other
// workstations' saves reaching the open list.

#include "data/Data1.h"
#include "data/RowSet.h"
#include "shell/ScreenRegistry.h"
#include "statements/SituationEditors.h"
#include "statements/SituationScreen.h"
#include "testlib/TestDatabase.h"
#include "testlib/Typing.h"
#include "treasury/ComptesScreen.h"
#include "treasury/MouvementEditors.h"
#include "treasury/MouvementScreen.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/NumberEdit.h"
#include "ui/RecordCommands.h"
#include "ui/SuggestionCombo.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>

using namespace dalu;
using dalu::test::pressOk;
using dalu::test::retype;

namespace {
using Editor = TF_Ajouter_Modifier_Encaissement_decaissement;

// A movement typed in its editor as a person does.
ModalScript::Step movement(int projet, const QString& categorie, const QString& motif,
                           const QString& compte, const QString& montant) {
    // The values are captured by copy because the step runs later, when the command opens the
    // editor and this function has long returned. Casting to a reference makes any other dialog
    // throw std::bad_cast instead of being typed into.
    return [=](QDialog& d) {
        auto& e = dynamic_cast<Editor&>(d);
        e.projetBox()->setKey(projet);
        e.categorieBox()->setKey(categorie);
        retype(e.motifBox()->lineEdit(), motif);
        e.compteBox()->setKey(compte);
        retype(e.montantBox(), montant);
        pressOk(e);
    };
}

QString shown(const DataGrid* g, const QString& compte, const QString& field) {
    const int r = g->rows().findRow({"COMPTE1"}, {compte});
    return r < 0 ? QString("<none>") : g->displayText(r, g->columnIndex(field));
}
} // namespace

// All tests share one database and one connection. initTestCase writes the rows that the others
// refer to, and init brings accounts and movements back to a bare "CAISSE" before each test, so no
// test depends on what an earlier one left.
class TstComptes : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // Declared after `tdb`, so it is destroyed first: the connection goes away before the database
    // is dropped.
    Data1 data1;

    QSqlDatabase db() { return data1.C1(); }
    // Reads the table itself, so a test can compare what was saved with what the grid shows.
    QVariant stored(const QString& sql, const QVariantList& p = {}) { return scalar(db(), sql, p); }

private slots:
    // Projects, contract, worker, supplier and categories are written once and init never deletes
    // them. The contract is there for the client payments, the worker for the wages and the
    // supplier for the purchase of the balance test.
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        exec(db(), "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (1, 'SONATRACH')");
        exec(db(),
             "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (1, 1, 'ECOLE')");
        exec(db(), "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (2, 1, 'PONT')");
        exec(db(), "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION, TAXE_TVA, "
                   "RETENUE) VALUES (1, 1, 'GROS OEUVRE', 9, 5)");
        exec(db(), "INSERT INTO OUVRIER (OUVRIER) VALUES ('ALI')");
        exec(db(), "INSERT INTO FOURNISSEUR (FOURNISSEUR) VALUES ('COSIDER')");
        exec(db(), "INSERT INTO CATEGORIE (CATEGORIE, ENCAISSEMENT) VALUES ('Location', 0)");
        // Differs from the built-in "Encaissement" only by case and carries the receipt flag, so
        // the balance test can show that neither the flag nor a loose match of the name makes a
        // movement count.
        exec(db(), "INSERT INTO CATEGORIE (CATEGORIE, ENCAISSEMENT) VALUES ('encaissement', 1)");
    }

    void init() {
        // Movements go before the accounts they name, because the server refuses to delete an
        // account that is still referred to.
        for (const char* t :
             {"ENCAISSEMENT_DECAISSEMENT", "PROJET_CONTRAT_PAIEMENT", "ACHAT", "OUVRIER_VERSEMENT"})
            exec(db(), QString("DELETE FROM %1").arg(t));
        exec(db(), "DELETE FROM COMPTES WHERE COMPTE1 <> 'CAISSE'");
        // "CAISSE" survives the delete above, so its opening balance has to be reset: the balance
        // test leaves 100 000 on it, while other tests expect to start from 0.00.
        exec(db(), "UPDATE COMPTES SET SOLDE_INITIAL = 0");
    }

    void opensFromItsButton() {
        registerComptesScreen();
        // The registry finds the screen by its button's name, so the registration above must come
        // first. The caller owns the dialog, hence the unique_ptr.
        std::unique_ptr<QDialog> d(ScreenRegistry::create("B_Les_Comptes", nullptr));
        QVERIFY(d);
        QCOMPARE(d->objectName(), QString("TF_Comptes"));
        QCOMPARE(d->windowTitle(), QString("COMPTES"));
        const DataGrid* g = static_cast<TF_Comptes*>(d.get())->grid();
        QStringList captions;
        for (int c = 0; c < g->columnCount(); ++c)
            if (g->isColumnVisible(c)) captions << g->column(c).caption;
        // Only visible columns are collected, in grid order, so a hidden, shown, moved or renamed
        // column fails here.
        QCOMPARE(captions, QStringList({"COMPTE", "TYPE", "DATE CRÉATION", "SOLDE INITIAL", "SOLDE",
                                        "dont chèques non validés"}));
        // The cash box of the empty database pays in cash.
        QCOMPARE(shown(g, "CAISSE", "TYPE1"), QString("Espèces"));
        QCOMPARE(shown(g, "CAISSE", "SOLDE"), QString("0.00"));
    }

    // 100 000 + 20 000 - 5 000 - 30 000 = 85 000 on "CAISSE", each source
    // written by its own screen where there is one; other categories and
    // "encaissement" in lower case count nowhere.
    void balanceExampleThroughTheScreens() {
        // Opened before anything is written and kept open to the end, so the final figures can
        // only come from the list refreshing itself.
        TF_Comptes comptes(data1);
        {
            // The script has to exist before the command is called: modify() and add() open the
            // editor, and the step fills it in and presses OK. Their result then tells whether the
            // record was saved.
            ModalScript script({[](QDialog& d) {
                auto& e = dynamic_cast<TF_ADD_MODIFIER_COMPTES&>(d);
                QVERIFY(e.nameBox()->isReadOnly()); // "CAISSE" keeps its name
                retype(e.soldeBox(), "100000");
                pressOk(e);
            }});
            QVERIFY(comptes.grid()->setCurrentKey({"CAISSE"}));
            QVERIFY(comptes.commands()->modify());
            ModalScript add({[](QDialog& d) {
                auto& e = dynamic_cast<TF_ADD_MODIFIER_COMPTES&>(d);
                retype(e.nameBox(), "BNA");
                e.typeBox()->setKey("Cheque");
                retype(e.soldeBox(), "1000");
                pressOk(e);
            }});
            QVERIFY(comptes.commands()->add());
        }
        {
            TF_Encaissement_decaissement screen(data1);
            // One step for each add() below, used in order. On "CAISSE" the first adds 20 000, the
            // second takes off 5 000, and the third, in category "Location", must leave the
            // balance alone.
            ModalScript script({movement(1, "Encaissement", "Retrait banque", "CAISSE", "20000"),
                                movement(2, "FRAIS", "Carburant", "CAISSE", "5000"),
                                movement(1, "Location", "Pelle", "CAISSE", "1000")});
            for (int i = 0; i < 3; ++i)
                QVERIFY(screen.commands()->add());
        }
        {
            // A client payment into BNA through the statement workspace.
            TF_Situation_Projet situation(data1);
            // The validation box is left as the editor opens it, so these 50 000 are the pending
            // part expected in NON_VALIDE further down.
            ModalScript script({[](QDialog& d) {
                auto& e = dynamic_cast<TF_Ajouter_Modifier_PROJET_PAIEMENT&>(d);
                e.modeBox()->setKey("Virement");
                e.accountBox()->setKey("BNA");
                retype(e.amountBox(), "50000");
                pressOk(e);
            }});
            QVERIFY(situation.paiementCommands()->add());
            // And a validated one of 7 000.
            ModalScript valid({[](QDialog& d) {
                auto& e = dynamic_cast<TF_Ajouter_Modifier_PROJET_PAIEMENT&>(d);
                e.modeBox()->setKey("Virement");
                e.accountBox()->setKey("BNA");
                // Ticked here, so the 7 000 enter the balance of "BNA" but not its pending amount.
                e.validBox()->setChecked(true);
                retype(e.amountBox(), "7000");
                pressOk(e);
            }});
            QVERIFY(situation.paiementCommands()->add());
        }
        // Worker and purchase payments have no screen yet.
        const QString wage =
            "INSERT INTO OUVRIER_VERSEMENT (NUM_VERSEMENT, OUVRIER, NUM_PROJET, "
            "VERSEMENT, DATE_VERSEMENT) VALUES (?, 'ALI', ?, ?, CURRENT_TIMESTAMP)";
        // The two wages name no account, yet their 10 000 + 20 000 = 30 000 come off "CAISSE",
        // whatever the project.
        exec(db(), wage, {1, 1, 10000.0});
        exec(db(), wage, {2, 2, 20000.0});
        // The amounts of the purchase are zero, so only its VERSEMENT of 12 000 can change the
        // balance of "BNA".
        exec(db(), "INSERT INTO ACHAT (NUM_ACHAT, FOURNISSEUR, NUM_PROJET, HT, TAXE_TVA, TVA, "
                   "MODE_REGLEMENT, VERSEMENT, COMPTE1) VALUES (1, 'COSIDER', 1, 0, 0, 0, "
                   "'Cheque', 12000, 'BNA')");
        // This 999 must not count: if it did, "CAISSE" would show 85 999.00.
        exec(db(), "INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, CATEGORIE, COMPTE1, MONTANT, "
                   "NUM_PROJET) VALUES (99, 'encaissement', 'CAISSE', 999, 1)");

        // The open screen has followed every source.
        const DataGrid* g = comptes.grid();
        // 1 000 opening + 50 000 + 7 000 - 12 000 = 46 000. The refresh comes through events some
        // time after the writes, so the test polls; the plain comparisons below rely on both
        // accounts having settled first.
        QVERIFY(test::waitUntil([&] { return shown(g, "BNA", "SOLDE") == "46 000.00"; }));
        QVERIFY(test::waitUntil([&] { return shown(g, "CAISSE", "SOLDE") == "85 000.00"; }));
        QCOMPARE(shown(g, "CAISSE", "SOLDE_INITIAL"), QString("100 000.00"));
        // 85 000 + 46 000; the footer of the opening balances below is likewise 100 000 + 1 000.
        QCOMPARE(g->footerText("SOLDE"), QString("131 000.00"));
        // The balance counts the payment not validated (the rule of the
        // balances) and says how much of it is pending.
        QCOMPARE(shown(g, "BNA", "NON_VALIDE"), QString("50 000.00"));
        QCOMPARE(shown(g, "CAISSE", "NON_VALIDE"), QString("0.00"));
        QCOMPARE(g->footerText("SOLDE_INITIAL"), QString("101 000.00"));
        // DALU_KEEP_TEST_FILES=1: a picture of the screen, to look at it.
        if (qEnvironmentVariableIsSet("DALU_KEEP_TEST_FILES")) {
            comptes.show();
            QVERIFY(QTest::qWaitForWindowExposed(&comptes));
            const QString file = QDir::temp().filePath("dalu-comptes.png");
            comptes.grab().save(file);
            qInfo("picture of the screen: %s", qPrintable(file));
        }
    }

    void editorNamesAndDefaults() {
        // "CCP" has no movement and "BADR" has one, which is the only difference the editor can go
        // by when it locks the name.
        exec(db(), "INSERT INTO COMPTES (COMPTE1, SOLDE_INITIAL) VALUES ('CCP', 0)");
        exec(db(), "INSERT INTO COMPTES (COMPTE1, SOLDE_INITIAL) VALUES ('BADR', 0)");
        exec(db(), "INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, CATEGORIE, COMPTE1, MONTANT) "
                   "VALUES (1, 'Location', 'BADR', 10)");
        TF_Comptes comptes(data1);
        MessageScript messages;
        // A blank name keeps the editor open on it; "Annuler" then saves nothing.
        ModalScript script;
        // Steps are used in the order the commands run below: add, modify "CCP", modify "BADR".
        // Adding or moving a command means moving its step too.
        script.then([](QDialog& d) {
            auto& e = dynamic_cast<TF_ADD_MODIFIER_COMPTES&>(d);
            QCOMPARE(e.windowTitle(), QString("AJOUTER COMPTE"));
            if (qEnvironmentVariableIsSet("DALU_KEEP_TEST_FILES"))
                e.grab().save(QDir::temp().filePath("dalu-compte-editeur.png"));
            QCOMPARE(e.dateBox()->date(), QDate::currentDate()); // the server's, here the same
            QCOMPARE(e.soldeBox()->text(), QString("0.00"));
            // Three spaces, not an empty text, so the editor has to trim the name before judging
            // it blank.
            retype(e.nameBox(), "   ");
            pressOk(e);
            QVERIFY(e.isVisible());
            QCOMPARE(QApplication::focusWidget(), e.nameBox());
            e.reject();
        });
        // An unused account may be renamed; a used one shows its name only.
        script.then([](QDialog& d) {
            auto& e = dynamic_cast<TF_ADD_MODIFIER_COMPTES&>(d);
            QVERIFY(!e.nameBox()->isReadOnly());
            // The title is the same when modifying as when adding.
            QCOMPARE(e.windowTitle(), QString("AJOUTER COMPTE"));
            retype(e.nameBox(), "CCP ALGER");
            pressOk(e);
        });
        script.then([](QDialog& d) {
            auto& e = dynamic_cast<TF_ADD_MODIFIER_COMPTES&>(d);
            QVERIFY(e.nameBox()->isReadOnly());
            e.reject();
        });
        // False because the step cancelled the editor, and likewise for "BADR" below; only the
        // rename of "CCP" reports a save.
        QVERIFY(!comptes.commands()->add());
        QVERIFY(comptes.grid()->setCurrentKey({"CCP"}));
        QVERIFY(comptes.commands()->modify());
        QVERIFY(comptes.grid()->setCurrentKey({"BADR"}));
        QVERIFY(!comptes.commands()->modify());
        // "CAISSE", "BADR" and the renamed account: the cancelled add left no row, and the rename
        // changed its row instead of inserting a second one.
        QCOMPARE(stored("SELECT COUNT(*) FROM COMPTES").toInt(), 3);
        QCOMPARE(stored("SELECT COUNT(*) FROM COMPTES WHERE COMPTE1 = 'CCP ALGER'").toInt(), 1);
        QVERIFY(messages.asked().isEmpty());

        // The server refuses the rename of a used account by any path.
        std::optional<Record> r = Record::load(db(), "COMPTES", {"BADR"});
        QVERIFY(r);
        // Goes round the editor and its read-only box to show that the rule holds in the database
        // as well. The failure kind must be Referenced, so a post that failed for another reason
        // does not pass.
        r->setValue("COMPTE1", "BADR 2");
        QVERIFY(!r->post(db(), "admin"));
        QCOMPARE(r->failure(), Record::Failure::Referenced);
    }

    // Each row gives the account, its opening balance, whether a movement names it, the replies to
    // the questions, the exact messages in order and the outcome. Together they fix the order of
    // the checks: credit, then "CAISSE", then use, and only then the question.
    void deletionOrderAndMessages_data() {
        QTest::addColumn<QString>("compte");
        QTest::addColumn<double>("initial");
        QTest::addColumn<bool>("used");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<bool>("deleted");
        const QString credit = "Vous ne pouvez pas supprimer un compte qui a du crédit.";
        const QString caisse = "Vous ne pouvez pas supprimer ce compte";
        QTest::newRow("a cent of credit, whatever the balance")
            << "BNA" << 0.01 << false << QList<bool>{} << QStringList{credit} << false;
        // Both refusals apply to this row, so the message shown tells which check comes first.
        QTest::newRow("CAISSE with credit: the credit first")
            << "CAISSE" << 5.0 << false << QList<bool>{} << QStringList{credit} << false;
        QTest::newRow("CAISSE") << "CAISSE" << 0.0 << false << QList<bool>{} << QStringList{caisse}
                                << false;
        QTest::newRow("used") << "BNA" << 0.0 << true << QList<bool>{}
                              << QStringList{"Compte Utulisé."} << false;
        QTest::newRow("unused, No") << "BNA" << 0.0 << false << QList<bool>{false}
                                    << QStringList{"Confirmez la Suppression ?  BNA"} << false;
        QTest::newRow("unused, Yes: asked once")
            << "BNA" << 0.0 << false << QList<bool>{true}
            << QStringList{"Confirmez la Suppression ?  BNA"} << true;
    }
    void deletionOrderAndMessages() {
        QFETCH(QString, compte);
        QFETCH(double, initial);
        QFETCH(bool, used);
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, said);
        QFETCH(bool, deleted);
        // "CAISSE" already exists after init and "BNA" does not; updating or inserting by name
        // serves both.
        exec(db(),
             "UPDATE OR INSERT INTO COMPTES (COMPTE1, SOLDE_INITIAL) VALUES (?, ?) "
             "MATCHING (COMPTE1)",
             {compte, initial});
        // The category is "Location", which balances ignore, so the account stays at 0.00 and the
        // refusal can only come from its being used.
        if (used)
            exec(db(),
                 "INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, CATEGORIE, COMPTE1, MONTANT) "
                 "VALUES (1, 'Location', ?, 10)",
                 {compte});
        TF_Comptes comptes(data1);
        QVERIFY(comptes.grid()->setCurrentKey({compte}));
        MessageScript messages(answers);
        QCOMPARE(comptes.commands()->remove(), deleted);
        // The whole list is compared, so a question asked twice or an extra message fails the row.
        QCOMPARE(messages.texts(), said);
        QCOMPARE(stored("SELECT COUNT(*) FROM COMPTES WHERE COMPTE1 = ?", {compte}).toInt(),
                 deleted ? 0 : 1);
        // The grid is checked without waiting: remove() itself must have taken the row out of the
        // list, or left it there when the deletion was refused or declined.
        QCOMPARE(comptes.grid()->rows().findRow({"COMPTE1"}, {compte}) < 0, deleted);
    }

    // Another workstation names the account while the question is up: the
    // server refuses the delete, and the screen says why.
    void deleteRacingAnotherWorkstation() {
        exec(db(), "INSERT INTO COMPTES (COMPTE1, SOLDE_INITIAL) VALUES ('BEA', 0)");
        TF_Comptes comptes(data1);
        QVERIFY(comptes.grid()->setCurrentKey({"BEA"}));
        MessageScript messages({true});
        // Runs while the question is open, after the screen has found the account unused. The
        // other connection commits at once, so the movement is already there when the delete
        // reaches the server.
        messages.whileAsking([this](const QString&) {
            tdb.otherExec("INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, CATEGORIE, COMPTE1, "
                          "MONTANT) VALUES (7, 'Encaissement', 'BEA', 10)");
        });
        QVERIFY(!comptes.commands()->remove());
        // The second text is the one the screen shows for an account it already knows to be used,
        // here reached through the server's refusal after a "Yes".
        QCOMPARE(messages.texts(),
                 QStringList({"Confirmez la Suppression ?  BEA", "Compte Utulisé."}));
        QCOMPARE(stored("SELECT COUNT(*) FROM COMPTES WHERE COMPTE1 = 'BEA'").toInt(), 1);
    }

    void balancesFollowOtherWorkstations() {
        TF_Comptes comptes(data1);
        // Without this, the insert below could fall before the subscription is live, be taken as
        // its starting count and never refresh the list.
        QVERIFY(test::primeEvent(tdb, data1.events(), "EV_ENCAISSEMENT_DECAISSEMENT"));
        tdb.otherExec("INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, CATEGORIE, COMPTE1, MONTANT) "
                      "VALUES (3, 'Decaissement', 'CAISSE', 250.5)");
        // 0 - 250.50: a "Decaissement" is taken off, and the balance may go below zero.
        QVERIFY(
            test::waitUntil([&] { return shown(comptes.grid(), "CAISSE", "SOLDE") == "-250.50"; }));
        tdb.otherExec("INSERT INTO COMPTES (COMPTE1, TYPE1) VALUES ('CPA', 'Virement')");
        // No opening balance and no movement: 0.00, never empty.
        QVERIFY(test::waitUntil([&] { return shown(comptes.grid(), "CPA", "SOLDE") == "0.00"; }));
    }
};

// Supplies main() with the application object that the widgets need, then runs the private slots
// in the order they are declared.
QTEST_MAIN(TstComptes)
#include "tst_comptes.moc"
