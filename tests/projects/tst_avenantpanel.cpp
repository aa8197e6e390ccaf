// The amendments in the project workspace, on the real server: made and
// changed through their editors under the contract list, the contract read
// as initial + amendments = updated; a number another workstation took
// meanwhile is said and the next proposed; the database's refusals are said
// in French and lose nothing.

#include "data/Data1.h"
#include "data/RowSet.h"
#include "projects/AvenantEditors.h"
#include "projects/AvenantPanel.h"
#include "projects/ProjetScreen.h"
#include "statements/SituationQueries.h"
#include "testlib/TestDatabase.h"
#include "testlib/Typing.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/NumberEdit.h"
#include "ui/RecordCommands.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace dalu;
using dalu::test::pressOk;
using dalu::test::retype;
using Tab = TF_PROJET::Tab;

// The tests share one database and run in the order they are written, each relying on the rows
// left before it. Amendment 1 is made first and later billed; amendment 2 comes from the other
// workstation; amendment 3 is saved next and deleted after the billing test. Moving or removing a
// test changes the numbers the later ones expect.
class TstAvenantPanel : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // Declared after the database, thus destroyed before it: the connection goes first.
    Data1 data1;

    QSqlDatabase db() { return data1.C1(); }
    // Returns the quantity and the price of one works row of contract 1, straight from the table
    // and not from the screen. A missing row gives an empty list, so a comparison with two figures
    // fails.
    QVariantList worksRow(const char* bloc, const char* travaux) {
        const RowSet r =
            RowSet::fetch(db(),
                          "SELECT QTE, PRIX_SOUS_TRAITANT FROM PROJET_CONTRAT_BLOC_TRAVAUX"
                          " WHERE NUM_PROJET = 1 AND NUM_CONTRAT = 1 AND BLOC = ?"
                          " AND TRAVAUX = ?",
                          {QString::fromLatin1(bloc), QString::fromLatin1(travaux)});
        return r.isEmpty() ? QVariantList{} : QVariantList{r.value(0, 0), r.value(0, 1)};
    }
    // The change editor filled as a person does: nature, block, works, figures.
    static ModalScript::Step change(int nature, const QString& bloc, const QString& travaux,
                                    const QString& qte, const QString& prix) {
        // The step runs later, when the editor opens, so it must hold copies of the arguments.
        return [=](QDialog& d) {
            // The cast to a reference throws if another dialog than the expected editor opens.
            auto& e = dynamic_cast<TF_Ajouter_Modifier_AVENANT_LIG&>(d);
            // Nature 0 changes works the contract already has, nature 1 adds new works to it.
            e.natureBox()->setCurrentIndex(nature);
            e.blocBox()->setKey(bloc);
            e.travauxBox()->setKey(travaux);
            // An empty text leaves the figure as the editor shows it, which is how a change of
            // price alone keeps its quantity.
            if (!qte.isEmpty()) retype(e.quantityBox(), qte);
            if (!prix.isEmpty()) retype(e.priceBox(), prix);
            pressOk(e);
        };
    }

private slots:
    // Runs once before all tests. The contract starts with 10 x 100 + 20 x 50 = 2 000 HT and a tax
    // of 19 %, the figures the sums below rest on.
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        exec(db(), "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (1, 'SONATRACH')");
        exec(db(),
             "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (1, 1, 'ECOLE')");
        exec(db(), "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION, TAXE_TVA,"
                   " RETENUE) VALUES (1, 1, 'GROS OEUVRE', 19, 5)");
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC) VALUES (1, 1, "
                   "'BLOC A')");
        // PEINTURE is known as works but gets no row in the contract, so that an amendment can
        // bring it in.
        for (const char* t : {"BETON", "CARRELAGE", "PEINTURE"})
            exec(db(), "INSERT INTO TRAVAUX (TRAVAUX) VALUES (?)", {QString::fromLatin1(t)});
        const QString w =
            "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC,"
            " TRAVAUX, QTE, PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES (1, 1, 'BLOC A', ?, ?, ?, ?)";
        exec(db(), w, {"BETON", 10.0, 100.0, 1});
        exec(db(), w, {"CARRELAGE", 20.0, 50.0, 2});
    }

    // An amendment and its changes made on the screen: the works rows follow,
    // the contract reads initial + amendments = updated on the panel and in
    // the contract list.
    void madeOnTheScreen() {
        TF_PROJET s(data1);
        // The project is chosen before the contract, because the contract belongs to it; the panel
        // then shows the amendments of that contract.
        QVERIFY(s.grid(Tab::PROJET)->setCurrentKey({1}));
        QVERIFY(s.grid(Tab::CONTRAT)->setCurrentKey({1, 1}));
        AvenantPanel* p = s.avenants();
        QString shownNumber;
        // The step must be ready before add() is called: the editor is modal, and add() returns
        // only once it is closed.
        ModalScript script({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_AVENANT&>(d);
            shownNumber = e.numberBox()->text();
            retype(e.dateBox(), "10/02/2026");
            retype(e.objetBox(), "Travaux supplémentaires");
            pressOk(e);
        }});
        QVERIFY(p->avenantCommands()->add());
        QCOMPARE(shownNumber, QString("1"));
        QCOMPARE(p->avenants()->currentValue("N_AVENANT").toInt(), 1);

        // Two steps for the two add() calls below, used in this order.
        ModalScript changes(
            {change(0, "BLOC A", "BETON", "", "120"), change(1, "BLOC A", "PEINTURE", "30", "15")});
        QVERIFY(p->changeCommands()->add());
        QVERIFY(p->changeCommands()->add());
        // Only the price moved, from 100 to 120; the quantity left empty in the editor is still
        // 10.
        QCOMPARE(worksRow("BLOC A", "BETON"), (QVariantList{10.0, 120.0}));
        QCOMPARE(worksRow("BLOC A", "PEINTURE"), (QVariantList{30.0, 15.0}));
        QCOMPARE(p->changements()->rows().rowCount(), 2);
        // 2 000 initial + (10 x 20 + 30 x 15 = 650) = 2 650 HT; 19 %.
        QCOMPARE(p->avenants()->currentValue("MONTANT_HT").toDouble(), 650.0);
        // The amounts with tax are 2 000 x 1.19 = 2 380 and 650 x 1.19 = 773.50, together 3
        // 153.50.
        QCOMPARE(p->marcheLabel()->text(),
                 QString::fromUtf8("Marché initial 2 000.00 + avenants 650.00 = Marché actualisé "
                                   "2 650.00 HT      (TTC : 2 380.00 + 773.50 = 3 153.50)"));
        // The contract list was read before the amendment existed, so it is read again before its
        // sums are compared.
        s.readContrats();
        QCOMPARE(s.grid(Tab::CONTRAT)->currentValue("MARCHE_INITIAL_HT").toDouble(), 2000.0);
        QCOMPARE(s.grid(Tab::CONTRAT)->currentValue("AVENANTS_HT").toDouble(), 650.0);

        // The price changed again through its editor.
        QVERIFY(p->changements()->setCurrentKey({1, 1, 1, "BLOC A", "BETON"}));
        ModalScript again({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_AVENANT_LIG&>(d);
            // The works are part of the row's key, so an existing change keeps them and only its
            // figures can be edited.
            QVERIFY(!e.travauxBox()->isEnabled());
            retype(e.priceBox(), "110");
            pressOk(e);
        }});
        QVERIFY(p->changeCommands()->modify());
        // The new price replaces the 120 of the first entry in the works row; the quantity is
        // again untouched.
        QCOMPARE(worksRow("BLOC A", "BETON"), (QVariantList{10.0, 110.0}));
    }

    // The number shown is taken by another workstation before OK: said with
    // the number, the editor stays open with the next one and saves it.
    void aNumberTakenMeanwhile() {
        TF_PROJET s(data1);
        QVERIFY(s.grid(Tab::PROJET)->setCurrentKey({1}));
        QVERIFY(s.grid(Tab::CONTRAT)->setCurrentKey({1, 1}));
        MessageScript messages;
        QString proposed;
        ModalScript script({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_AVENANT&>(d);
            // Amendment 1 exists from the test before, so 2 is proposed.
            QCOMPARE(e.numberBox()->text(), QString("2"));
            retype(e.objetBox(), "Prix revus");
            // The other workstation saves number 2 after it was shown here and before OK, which
            // makes the first OK collide.
            tdb.otherExec("INSERT INTO AVENANT (NUM_PROJET, NUM_CONTRAT, N_AVENANT, DATE_AVENANT,"
                          " OBJET) VALUES (1, 1, 2, '2026-03-01', 'Autre poste')");
            pressOk(e);
            // Read after the refused OK, when the editor has already moved on to the next free
            // number.
            proposed = e.numberBox()->text();
            QVERIFY(e.isVisible());
            // The second OK saves with the new number and closes the editor, so that add() can
            // return true.
            pressOk(e);
        }});
        QVERIFY(s.avenants()->avenantCommands()->add());
        QCOMPARE(proposed, QString("3"));
        // One message for the collision and none for the save that follows.
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY2(messages.texts().first().contains("2"), qPrintable(messages.texts().first()));
        // The subject typed before the collision is saved under number 3, so nothing had to be
        // entered again.
        QCOMPARE(scalar(db(), "SELECT OBJET FROM AVENANT WHERE N_AVENANT = 3").toString(),
                 QString("Prix revus"));
    }

    // Billed by an issued statement, the amendment's deletion is refused
    // with the database's French sentence; nothing is lost.
    void billedDeletionIsSaid() {
        // The statement bills 2 units of BETON, whose price amendment 1 changed. That ties the
        // amendment to the statement once it is issued.
        exec(db(), "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION,"
                   " PENALITE, AUTRES_RETENUE) VALUES (1, 1, 1, 0, 0)");
        exec(db(), "INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, N_SITUATION,"
                   " BLOC, TRAVAUX, QTE) VALUES (1, 1, 1, 'BLOC A', 'BETON', 2)");
        // emettre returns the text of a refusal; an empty string means the statement is issued.
        QCOMPARE(situation::emettre(db(), 1, 1, 1), QString());
        TF_PROJET s(data1);
        QVERIFY(s.grid(Tab::PROJET)->setCurrentKey({1}));
        QVERIFY(s.grid(Tab::CONTRAT)->setCurrentKey({1, 1}));
        AvenantPanel* p = s.avenants();
        QVERIFY(p->avenants()->setCurrentKey({1, 1, 1}));
        // The questions are answered with yes, so the refusal comes from the database and not from
        // a cancelled deletion. It is the last text shown.
        MessageScript messages({true, true});
        QVERIFY(!p->avenantCommands()->remove());
        QVERIFY2(messages.texts().last().contains(
                     QString::fromUtf8("L'avenant N° 1 est facturé par la situation émise N° 1")),
                 qPrintable(messages.texts().join('\n')));
        // Both changes and the price of 110 must still be there: a refused deletion may not leave
        // half of its work done.
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM AVENANT_LIG WHERE N_AVENANT = 1").toInt(), 2);
        QCOMPARE(worksRow("BLOC A", "BETON"), (QVariantList{10.0, 110.0}));
        // A later amendment without changes goes.
        QVERIFY(p->avenants()->setCurrentKey({1, 1, 3}));
        // Amendment 3 was saved without any change, so no works row and no statement depends on
        // it.
        MessageScript yes({true, true});
        QVERIFY(p->avenantCommands()->remove());
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM AVENANT WHERE N_AVENANT = 3").toInt(), 0);
    }

    // Without "B_Avenant" the amendments are shown, never changed: the
    // buttons are off and the commands open no editor.
    void readOnlyWithoutTheTask() {
        // The new user gets a row for each task, but only B_PROJET is valid: the screen opens for
        // him while the amendments stay closed to changes.
        exec(db(), "INSERT INTO UTILISATEUR (UTILISATEUR, ACTIF) VALUES ('commis', 1)");
        exec(db(), "INSERT INTO UTILISATEUR_TACHE (UTILISATEUR, TACHE, VALIDE)"
                   " SELECT 'commis', TACHE, IIF(TACHE = 'B_PROJET', 1, 0) FROM TACHE");
        // The users are read again first, since this one was added directly in the database after
        // the connection was made.
        data1.reloadUTILISATEUR();
        QVERIFY(data1.setCurrentUser("commis"));
        {
            // The screen is made after the change of user and lives only in this block, so it is
            // gone before the user changes back.
            TF_PROJET s(data1);
            QVERIFY(s.grid(Tab::PROJET)->setCurrentKey({1}));
            QVERIFY(s.grid(Tab::CONTRAT)->setCurrentKey({1, 1}));
            AvenantPanel* p = s.avenants();
            QVERIFY(p->avenants()->rows().rowCount() > 0);
            // The buttons are found by object name, so these spellings must match the panel's
            // exactly.
            for (const char* name : {"B_Ajoutter_AVENANT", "B_Modifier_AVENANT",
                                     "B_Suppriner_AVENANT", "B_Ajoutter_AVENANT_LIG"}) {
                auto* b = p->findChild<QToolButton*>(name);
                QVERIFY2(b && !b->isEnabled(), name);
            }
            ModalScript noEditor; // an editor opening would abort the test
            // The commands are called directly, not through the buttons: a disabled button alone
            // would not stop a call from elsewhere.
            QVERIFY(!p->avenantCommands()->add());
            QVERIFY(!p->changeCommands()->add());
            QVERIFY(!p->avenantCommands()->remove());
        }
        // The next test deletes as a user with full rights, so the administrator is put back.
        QVERIFY(data1.setCurrentUser("admin"));
    }

    // A contract with an amendment keeps it: its deletion is refused first.
    void aContractKeepsItsAmendments() {
        // A contract of its own with nothing but an amendment, so that no statement or works row
        // can be the cause of the refusal.
        exec(db(), "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT) VALUES (1, 2)");
        exec(db(), "INSERT INTO AVENANT (NUM_PROJET, NUM_CONTRAT, N_AVENANT, DATE_AVENANT)"
                   " VALUES (1, 2, 1, '2026-05-01')");
        TF_PROJET s(data1);
        QVERIFY(s.grid(Tab::PROJET)->setCurrentKey({1}));
        QVERIFY(s.grid(Tab::CONTRAT)->setCurrentKey({1, 2}));
        MessageScript messages;
        QVERIFY(!s.commands(Tab::CONTRAT)->remove());
        // The refusal is the only message: no confirmation is asked before it.
        QCOMPARE(messages.texts(), QStringList{"Il Existe Des AVENANT"});
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM PROJET_CONTRAT WHERE NUM_CONTRAT = 2").toInt(),
                 1);
    }
};

// The screens are widgets and need a full QApplication, which this macro creates.
QTEST_MAIN(TstAvenantPanel)
#include "tst_avenantpanel.moc"
