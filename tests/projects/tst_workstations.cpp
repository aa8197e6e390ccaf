// Two workstations on one database, through the real project workspace and
// the company identity screen: a refused save keeps the editor and its
// values, a row changed elsewhere is never overwritten unseen, a shown number
// taken meanwhile is refused and the next one proposed, a delete and an
// insert under it never both succeed, and after the server cut the program's
// attachment the same editor saves once the program has reconnected by
// itself, with its user and its events back.

#include "data/Data1.h"
#include "data/RowSet.h"
#include "maintenance/IdentiteScreen.h"
#include "projects/ProjetEditors.h"
#include "projects/ProjetScreen.h"
#include "testlib/TestDatabase.h"
#include "testlib/Typing.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/NumberEdit.h"
#include "ui/RecordCommands.h"
#include "ui/UpperLineEdit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace dalu;
using dalu::test::pressOk;
using dalu::test::retype;
using dalu::test::waitUntil;
using Tab = TF_PROJET::Tab;
using Kind = Messages::Kind;

class TstWorkstations : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;

    QSqlDatabase db() { return data1.C1(); }
    int count(const QString& sql, const QVariantList& p = {}) {
        return scalar(db(), sql, p).toInt();
    }
    void other(const QString& sql, const QVariantList& p = {}) { tdb.otherExec(sql, p); }

    // What the server's administrator does: the program's attachment is cut.
    void cutConnection() {
        const QVariant id = scalar(db(), "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
        other("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?", {id});
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        data1.setReconnectDelays(50, 400);
        exec(db(), "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (1, 'SONATRO')");
        exec(db(),
             "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (1, 1, 'ECOLE')");
        exec(db(),
             "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (2, 1, 'HOPITAL')");
    }

    void shownNumberTakenMeanwhileIsProposedAnew() {
        TF_PROJET screen(data1);
        QVERIFY(screen.grid(Tab::PROJET)->setCurrentKey({1}));
        MessageScript messages;
        QString shownFirst, shownThen;
        ModalScript script;
        script.then([&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_CONTRAT&>(d);
            shownFirst = e.numberBox()->text();
            other("INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION) VALUES (1, 1, "
                  "'PAR B')");
            retype(e.designationBox(), "GROS OEUVRE");
            pressOk(e);
        });
        script.then([&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_CONTRAT&>(d);
            shownThen = e.numberBox()->text();
            QCOMPARE(e.designationBox()->text(), QString("GROS OEUVRE")); // the typing stays
            pressOk(e);
        });
        QVERIFY(screen.commands(Tab::CONTRAT)->add());
        QCOMPARE(shownFirst, QString("1"));
        QCOMPARE(shownThen, QString("2"));
        QCOMPARE(messages.asked().size(), 1);
        QVERIFY2(messages.texts().first().contains("Le N° 1 a été pris par un autre poste"),
                 qPrintable(messages.texts().first()));
        QCOMPARE(
            scalar(
                db(),
                "SELECT OBSERVATION FROM PROJET_CONTRAT WHERE NUM_PROJET = 1 AND NUM_CONTRAT = 1")
                .toString(),
            QString("PAR B"));
        QCOMPARE(
            scalar(
                db(),
                "SELECT OBSERVATION FROM PROJET_CONTRAT WHERE NUM_PROJET = 1 AND NUM_CONTRAT = 2")
                .toString(),
            QString("GROS OEUVRE"));
    }

    void rowChangedElsewhereIsShownNotOverwritten() {
        TF_PROJET screen(data1);
        QVERIFY(screen.grid(Tab::PROJET)->setCurrentKey({2}));
        MessageScript messages({true}); // "Afficher la ligne telle qu'elle est enregistrée ?" Oui
        QString shownAfter;
        ModalScript script;
        script.then([&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_PROJET&>(d);
            other("UPDATE PROJET SET PROJET = 'HOPITAL CHU' WHERE NUM_PROJET = 2");
            retype(e.nameBox(), "CLINIQUE");
            pressOk(e);
        });
        script.then([&](QDialog& d) {
            shownAfter = dynamic_cast<TF_Ajouter_Modifier_PROJET&>(d).nameBox()->text();
            d.reject();
        });
        QVERIFY(!screen.commands(Tab::PROJET)->modify());
        QCOMPARE(messages.asked().size(), 1);
        QCOMPARE(messages.asked().first().kind, Kind::Ask);
        QVERIFY(
            messages.texts().first().startsWith("Cette ligne a été modifiée par un autre poste."));
        QCOMPARE(shownAfter, QString("HOPITAL CHU"));
        QCOMPARE(scalar(db(), "SELECT PROJET FROM PROJET WHERE NUM_PROJET = 2").toString(),
                 QString("HOPITAL CHU"));
    }

    // A deletes the bare project 2; while the questions are up B adds a
    // contract and a payment to it. A answers Oui twice: refused, no orphan.
    void deleteRaceWithTheQuestionsUp() {
        TF_PROJET screen(data1);
        QVERIFY(screen.grid(Tab::PROJET)->setCurrentKey({2}));
        MessageScript messages({true, true});
        int asked = 0;
        messages.whileAsking([&](const QString&) {
            if (++asked != 2) return;
            other("INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT) VALUES (2, 1)");
            other("INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, "
                  "DATE_PAIEMENT, "
                  "MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT) VALUES (2, 1, 1, CURRENT_DATE, "
                  "'Cheque', 'CAISSE', 0, 5)");
        });
        QVERIFY(!screen.commands(Tab::PROJET)->remove());
        QCOMPARE(messages.texts().last(), QString("Il Existe Des CONTRAT"));
        QCOMPARE(count("SELECT COUNT(*) FROM PROJET WHERE NUM_PROJET = 2"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM PROJET_CONTRAT_PAIEMENT WHERE NUM_PROJET = 2"), 1);
    }

    // The server cuts the attachment while a contract is being typed: OK is
    // refused with one message and the editor keeps everything; the program
    // reconnects by itself (same user, events again, lists re-read); the
    // same OK then saves.
    void editorSurvivesALostConnection() {
        TF_PROJET screen(data1);
        QVERIFY(screen.grid(Tab::PROJET)->setCurrentKey({1}));
        const QString user = data1.currentUserName();
        QSignalSpy lost(&data1, &Data1::connectionLost);
        QSignalSpy back(&data1, &Data1::reconnected);
        MessageScript messages;
        ModalScript script;
        script.then([&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_CONTRAT&>(d);
            retype(e.designationBox(), "VRD");
            retype(e.lotBox(), "LOT 3");
            cutConnection();
            pressOk(e);
            QVERIFY(d.isVisible());
        });
        script.then([&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_CONTRAT&>(d);
            QVERIFY(waitUntil([&] { return data1.isConnected(); }));
            QCOMPARE(e.designationBox()->text(), QString("VRD"));
            QCOMPARE(e.lotBox()->text(), QString("LOT 3"));
            pressOk(e);
        });
        QVERIFY(screen.commands(Tab::CONTRAT)->add());
        QCOMPARE(messages.asked().size(), 1);
        QVERIFY(messages.texts().first().startsWith("Le serveur est injoignable"));
        QCOMPARE(lost.size(), 1);
        QCOMPARE(back.size(), 1);
        QCOMPARE(data1.currentUserName(), user);
        QCOMPARE(
            count(
                "SELECT COUNT(*) FROM PROJET_CONTRAT WHERE NUM_PROJET = 1 AND OBSERVATION = 'VRD' "
                "AND LOT = 'LOT 3'"),
            1);

        // Events flow again: another workstation's project reaches the list.
        QVERIFY(test::primeEvent(tdb, data1.events(), "EV_PROJET"));
        other("INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (9, 1, 'STADE')");
        QVERIFY(waitUntil(
            [&] { return screen.grid(Tab::PROJET)->rows().findRow({"NUM_PROJET"}, {9}) >= 0; }));
        exec(db(), "DELETE FROM PROJET WHERE NUM_PROJET = 9");
    }

    void identityKeepsWhatWasTypedWhenItsSaveIsRefused() {
        TF_IDENTITE screen(data1);
        screen.show();
        MessageScript messages;
        retype(screen.box("ENTREPRISE"), "SARL DALU");
        cutConnection();
        QTest::mouseClick(screen.okButton(), Qt::LeftButton);
        QVERIFY(screen.isVisible());
        QCOMPARE(screen.box("ENTREPRISE")->text(), QString("SARL DALU"));
        QCOMPARE(messages.asked().size(), 1);
        QVERIFY(messages.texts().first().startsWith("Le serveur est injoignable"));

        QVERIFY(waitUntil([&] { return data1.isConnected(); }));
        QTest::mouseClick(screen.okButton(), Qt::LeftButton);
        QVERIFY(!screen.isVisible());
        QCOMPARE(scalar(db(), "SELECT FIRST 1 ENTREPRISE FROM IDENTITE").toString(),
                 QString("SARL DALU"));
    }
};

QTEST_MAIN(TstWorkstations)
#include "tst_workstations.moc"
