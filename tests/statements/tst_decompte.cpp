// A contract's end on the real server: the guarantee retention given back
// half at provisional and half at final acceptance, never more than held
// (two posts at once included); the final account after the last issued
// statement, its balance to the cent, what it closes and who may cancel it;
// the recap's split of the retention; the printouts on paper.

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/Record.h"
#include "data/RowSet.h"
#include "data/Security.h"
#include "reports/Sources.h"
#include "statements/Decompte.h"
#include "statements/DecomptePrintouts.h"
#include "statements/DecompteTab.h"
#include "statements/SituationScreen.h"
#include "testlib/Typing.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/NumberEdit.h"
#include "ui/RecordCommands.h"
#include "ui/SuggestionCombo.h"
#include <QLabel>
#include <QPushButton>
#include "statements/SituationQueries.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"
#include "treasury/RecapQueries.h"
#include "../reports/ReportFixtures.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace dalu;
namespace sit = dalu::situation;
namespace dec = dalu::decompte;

class TstDecompte : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    QTemporaryDir dir;

    QSqlDatabase db() { return data1.C1(); }

    // A contract of project 1 billing BETON at 1234.56 (VAT 19 %, retention
    // 5 %), with one statement per quantity, each issued.
    void contractWithStatements(int contrat, const QList<double>& quantities, bool issue = true) {
        exec(db(), "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION, TAXE_TVA,"
                   " RETENUE) VALUES (1, ?, 'LOT UNIQUE', 19, 5)",
             {contrat});
        test::fixture::blockWorks(db(), 1, contrat, "BLOC A", "BETON");
        exec(db(), "UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET QTE = 100, PRIX_SOUS_TRAITANT = 1234.56"
                   " WHERE NUM_PROJET = 1 AND NUM_CONTRAT = ?",
             {contrat});
        for (int n = 1; n <= quantities.size(); ++n) {
            exec(db(),
                 "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION,"
                 " DATE_SUTUATION, PENALITE, AUTRES_RETENUE) VALUES (1, ?, ?, ?, 0, 0)",
                 {contrat, n, QDate(2026, n, 28)});
            exec(db(),
                 "INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, N_SITUATION,"
                 " BLOC, TRAVAUX, QTE) VALUES (1, ?, ?, 'BLOC A', 'BETON', ?)",
                 {contrat, n, quantities[n - 1]});
            if (issue) QCOMPARE(sit::emettre(db(), 1, contrat, n), QString());
        }
    }
    // A release saved as the editor saves it; the refusal's text, empty when saved.
    QString release(int contrat, int n, double amount, const QString& reception,
                    QSqlDatabase on = {}) {
        Record r = Record::append("RESTITUTION_RETENUE");
        r.setValue("NUM_PROJET", 1);
        r.setValue("NUM_CONTRAT", contrat);
        r.setValue("NUM_RESTITUTION", n);
        r.setValue("DATE_RESTITUTION", QDate(2027, n, 10));
        r.setValue("RECEPTION", reception);
        r.setValue("MONTANT", amount);
        QString error;
        if (r.post(on.isValid() ? on : db(), "admin", &error)) return {};
        return error.isEmpty() ? QString("refusée") : error;
    }
    void payment(int contrat, int n, double amount) {
        exec(db(), "INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT,"
                   " DATE_PAIEMENT, MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT)"
                   " VALUES (1, ?, ?, ?, 'Virement', 'CAISSE', 1, ?)",
             {contrat, n, QDate(2026, 6, n), amount});
    }
    // The other workstation's write: its refusal's French text, empty when done.
    QString otherWrites(const QString& sql) {
        QSqlQuery q(tdb.other());
        if (q.exec(sql)) return {};
        return security::frenchText(q.lastError().databaseText());
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        exec(db(), "INSERT INTO IDENTITE (ENTREPRISE, ADRESSE, N_RC, NIF) VALUES"
                   " ('DALU BTP', 'ZONE INDUSTRIELLE', '16/00-1234567B21', '000216123456789')");
        data1.reloadIDENTITE();
        test::fixture::client(db());
        test::fixture::project(db(), 1);
    }

    // Retention 5 % of three issued statements (to the cent, as issued),
    // given back half at provisional and half at final acceptance; a cent
    // more is refused; the final account's balance is the work done (the
    // statements' amounts with tax) less the payments, to the cent; after it
    // nothing is billed, issued, cancelled or given back differently.
    void workedContract() {
        contractWithStatements(1, {10, 20, 30});
        // TTC 14 691.264, 29 382.528, 44 073.792 -> 14 691.26 + 29 382.53 +
        // 44 073.79 = 88 147.58; retention 734.56 + 1 469.13 + 2 203.69 = 4 407.38.
        const dec::Retenue held = dec::retenue(db(), 1, 1);
        QCOMPARE(held.detenue, 4407.38);
        QCOMPARE(held.restituee, 0.0);

        QCOMPARE(release(1, 1, 2203.69, "Réception provisoire"), QString());
        const QString over = release(1, 2, 2203.70, "Réception définitive");
        QVERIFY2(over.contains("dépasse la retenue de garantie détenue : il reste 2203.69"),
                 qPrintable(over));
        QCOMPARE(release(1, 2, 2203.69, "Réception définitive"), QString());
        QVERIFY(!release(1, 3, 0.01, "Réception définitive").isEmpty());
        // Changing a release beyond what is held is refused as well.
        QVERIFY(!otherWrites("UPDATE RESTITUTION_RETENUE SET MONTANT = 2300 WHERE NUM_CONTRAT = 1"
                             " AND NUM_RESTITUTION = 1").isEmpty());
        const RowSet rel = dec::restitutions(db(), 1, 1);
        QCOMPARE(rel.rowCount(), 2);
        QCOMPARE(rel.value(0, "ANTERIEUR").toDouble(), 0.0);
        QCOMPARE(rel.value(0, "RESTE").toDouble(), 2203.69);
        QCOMPARE(rel.value(1, "ANTERIEUR").toDouble(), 2203.69);
        QCOMPARE(rel.value(1, "RESTE").toDouble(), 0.0);
        // Cancelling the issue of a statement whose retention was given back
        // would leave more given back than held.
        const QString cancel = sit::annulerEmission(db(), 1, 1, 3);
        QVERIFY2(cancel.contains("déjà restituée"), qPrintable(cancel));

        payment(1, 1, 50000.00);
        payment(1, 2, 30000.55);
        QCOMPARE(dec::etablir(db(), 1, 1, QDate(2027, 3, 1), "DGD", "admin"), QString());
        const RowSet d = dec::decompte(db(), 1, 1);
        QCOMPARE(d.rowCount(), 1);
        const QList<std::pair<const char*, double>> expected{
            {"TRAVAUX_HT", 74073.60},      {"TRAVAUX_TVA", 14073.98},
            {"TRAVAUX_TTC", 88147.58},     {"RETENUE_DETENUE", 4407.38},
            {"RETENUE_RESTITUEE", 4407.38}, {"PAIEMENTS", 80000.55},
            {"PENALITE", 0.0},             {"AVANCE", 0.0},
            {"SOLDE", 8147.03},            {"MARCHE_TTC", 146912.64}};
        for (const auto& [column, value] : expected)
            QVERIFY2(qAbs(d.value(0, column).toDouble() - value) < 0.001,
                     qPrintable(QString("%1 = %2").arg(column, d.value(0, column).toString())));
        QCOMPARE(d.value(0, "N_DERNIERE_SITUATION").toInt(), 3);
        QCOMPARE(d.value(0, "SOMME_LETTRES").toString(),
                 QString("Huit mille cent quarante-sept Dinars, et 03 cts."));
        // The balance is the nets of the statements plus the retention given
        // back, less the payments.
        double nets = 0;
        for (const double n : {13956.70, 27913.40, 41870.10})
            nets += n;
        QVERIFY(qAbs(nets + 4407.38 - 80000.55 - 8147.03) < 0.001);

        // Closed: no statement, no cancelled issue, no change of a release;
        // drawing it again is refused too.
        const QString statement = otherWrites(
            "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION)"
            " VALUES (1, 1, 4)");
        QCOMPARE(statement, QString("Le contrat est clos par son décompte définitif : aucune "
                                    "situation ne peut y être ajoutée."));
        QVERIFY(sit::annulerEmission(db(), 1, 1, 3).contains("décompte définitif"));
        QVERIFY(otherWrites("DELETE FROM RESTITUTION_RETENUE WHERE NUM_CONTRAT = 1")
                    .contains("décompte définitif"));
        QVERIFY(!dec::etablir(db(), 1, 1, QDate(2027, 3, 2), {}, "admin").isEmpty());
        QVERIFY(!otherWrites("UPDATE DECOMPTE_DEFINITIF SET SOLDE = 0").isEmpty());
        // Nor an amendment, from any workstation.
        const QString avenant = otherWrites(
            "INSERT INTO AVENANT (NUM_PROJET, NUM_CONTRAT, N_AVENANT, DATE_AVENANT)"
            " VALUES (1, 1, 1, '2027-03-03')");
        QVERIFY2(avenant.startsWith("Le contrat est clos par son décompte définitif : ses avenants"),
                 qPrintable(avenant));

        // The recap: retained, given back, still held.
        const RowSet recap = recap::recap(db());
        const int p = recap.findRow({"NUM_PROJET"}, {1});
        QCOMPARE(recap.value(p, "RETENUE_RESTITUEE").toDouble(), 4407.38);
        QVERIFY(qAbs(recap.value(p, "RETENUE_DETENUE").toDouble() -
                     (recap.value(p, "RETENUE_GARANTIE").toDouble() - 4407.38)) < 1e-6);
    }

    // The final account follows the last statement, every one issued.
    void onlyAfterEveryStatementIsIssued() {
        contractWithStatements(2, {5, 5}, false);
        QCOMPARE(sit::emettre(db(), 1, 2, 1), QString());
        QString why;
        dec::figures(db(), 1, 2, &why);
        QVERIFY2(why.contains("N° 2 n'est pas émise"), qPrintable(why));
        QVERIFY(dec::etablir(db(), 1, 2, QDate(2027, 1, 1), {}, "admin").contains("N° 2"));
        // The database says the same to whoever writes it directly.
        QVERIFY(otherWrites("INSERT INTO DECOMPTE_DEFINITIF (NUM_PROJET, NUM_CONTRAT,"
                            " DATE_DECOMPTE, N_DERNIERE_SITUATION) VALUES (1, 2, '2027-01-01', 2)")
                    .contains("n'est pas émise"));
        QVERIFY(!dec::isClosed(db(), 1, 2));
    }

    // Two posts giving back at once: one waits for the other, and the second
    // release, which would pass what is held, is refused.
    void twoPostsReleasingAtOnce() {
        contractWithStatements(3, {10}); // retention 734.56
        QString refused;
        QVERIFY(tdb.whileHeld(
            "INSERT INTO RESTITUTION_RETENUE (NUM_PROJET, NUM_CONTRAT, NUM_RESTITUTION,"
            " DATE_RESTITUTION, RECEPTION, MONTANT) VALUES (1, 3, 1, '2027-01-01', 'A', 500)",
            [&] { refused = release(3, 2, 500, "B"); }));
        QVERIFY2(refused.contains("il reste 234.56"), qPrintable(refused));
        QCOMPARE(dec::retenue(db(), 1, 3).restituee, 500.0);
    }

    // The workspace's tab: a release through the shared editor, which
    // proposes what is left and refuses more, changed and deleted there too.
    void theWorkspaceTab() {
        TF_Situation_Projet screen(data1);
        screen.chooseProjet(1);
        screen.chooseContrat(3); // 734.56 held, 500 given back
        DecompteTab* tab = screen.decompteTab();
        QCOMPARE(tab->restitutions()->rows().rowCount(), 1);
        QVERIFY(tab->retenueLine()->text().contains("Reste à restituer : 234.56"));
        MessageScript messages;
        ModalScript script({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_RESTITUTION_RETENUE&>(d);
            QCOMPARE(e.amountBox()->value().value_or(-1), 234.56);
            e.receptionBox()->setCurrentText("Réception définitive");
            test::retype(e.amountBox(), "300");
            test::pressOk(e); // refused: stays open with what was typed
            QVERIFY(e.isVisible());
            test::retype(e.amountBox(), "234.56");
            test::pressOk(e);
        }});
        QVERIFY(tab->restitutionCommands()->add());
        QVERIFY2(messages.texts().value(0).contains("il reste 234.56 à restituer"),
                 qPrintable(messages.texts().join('|')));
        QCOMPARE(tab->restitutions()->rows().rowCount(), 2);
        QVERIFY(tab->retenueLine()->text().contains("Reste à restituer : 0.00"));
        // Nothing is left: adding says so and opens nothing.
        QVERIFY(!tab->restitutionCommands()->add());
        QVERIFY(messages.texts().last().contains("Aucune retenue de garantie à restituer"));
        // The second one deleted: 234.56 left again.
        tab->restitutions()->setCurrentSourceRow(1);
        messages.answer(true);
        messages.answer(true);
        QVERIFY(tab->restitutionCommands()->remove());
        QCOMPARE(dec::retenue(db(), 1, 3).restituee, 500.0);
        QVERIFY(tab->etablirButton()->isEnabled());
        QVERIFY(!tab->annulerButton()->isEnabled());
    }

    // Drawing and cancelling the final account are rights the server
    // enforces; once cancelled, the contract takes statements again.
    void rightsAreTheServers() {
        contractWithStatements(4, {1});
        const QString clerk = test::fixture::databaseUser(
            db(), "commis", {"B_Situation_Projet", "B_Decompte_Definitif"}, "Secret-1");
        ConnectionSettings s = tdb.settings();
        s.user = security::quoted(clerk);
        s.password = "Secret-1";
        const auto forget = qScopeGuard([] { QSqlDatabase::removeDatabase("clerk"); });
        {
            QSqlDatabase c = s.connection("clerk");
            const auto close = qScopeGuard([&] { c.close(); });
            QVERIFY2(c.open(), qPrintable(c.lastError().text()));
            QCOMPARE(dec::etablir(c, 1, 4, QDate(2027, 1, 1), {}, clerk), QString());
            const QString cancel = dec::annuler(c, 1, 4);
            QVERIFY2(cancel.contains("B_Annuler_Decompte"), qPrintable(cancel));
            QVERIFY(release(4, 1, 1, "A", c).contains("B_Restitution_Retenue"));
        }
        QVERIFY(dec::isClosed(db(), 1, 4));
        QCOMPARE(dec::annuler(db(), 1, 4), QString());
        QVERIFY(otherWrites("INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT,"
                            " N_SITUATION) VALUES (1, 4, 2)")
                    .isEmpty());
        // Drawn and cancelled: both in the journal of changes.
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM JOURNAL WHERE TABLE_NOM = 'DECOMPTE_DEFINITIF'"
                            " AND CLE CONTAINING 'NUM_CONTRAT=4'")
                     .toInt(),
                 2);
    }

    // Both printouts on paper: long names wrap, every figure whole, the
    // amount in words; the final account lists each issued statement.
    void printoutsOnPaper() {
        report::StatementIdentity id = report::statementIdentity(data1.IDENTITE());
        id.list.name = QString("SOCIETE DE TRAVAUX PUBLICS ET DE BATIMENT DES HAUTS PLATEAUX "
                               "ET DU SUD (SARL) - GROUPEMENT");
        report::StatementContract k = report::statementContract(db(), 1, 1);
        k.client = QString("ENTREPRISE NATIONALE DES GRANDS TRAVAUX HYDRAULIQUES ET DES "
                           "OUVRAGES D'ART DE LA WILAYA - DIRECTION REGIONALE");
        k.projet = QString("REALISATION DE 250 LOGEMENTS PUBLICS LOCATIFS AVEC VRD TERTIAIRES "
                           "ET AMENAGEMENTS EXTERIEURS");
        const RowSet rel = dec::restitutions(db(), 1, 1);
        QString path;
        QStringList problems =
            fixtures::writeAndCheck(dir, report::restitutionReport(id, k, rel, 1), "rest.pdf", &path);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.mid(0, 10).join('\n')));
        if (qEnvironmentVariableIsSet("DALU_KEEP_PNG"))
            fixtures::run("pdftoppm", {"-png", "-r", "70", path, qEnvironmentVariable("DALU_KEEP_PNG") + "-rest"});
        const QString text = fixtures::pdfPages(path).join('\f').replace(QChar(0xFB01), "fi");
        for (const char* want : {"RESTITUTION DE LA RETENUE DE GARANTIE N°: 2", "Réception définitive",
                                 "2 203.69", "4 407.38", "Deux mille deux cent trois Dinars, et 69 cts."})
            QVERIFY2(text.simplified().contains(QString(want)), want);

        // Many statements: the final account runs over pages.
        RowSet many = dec::situationsEmises(db(), 1, 1);
        const RowSet three = many;
        for (int i = 0; i < 40; ++i)
            many.appendRow(three.rowValues(i % 3, three.columns()));
        const report::RowSetSource source(many);
        const RowSet d = dec::decompte(db(), 1, 1);
        problems = fixtures::writeAndCheck(
            dir, report::decompteReport(id, k, d, many, dec::avenantLines(db(), 1, 1), source),
            "dgd.pdf", &path);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.mid(0, 10).join('\n')));
        const QStringList pages = fixtures::pdfPages(path);
        QVERIFY(pages.size() >= 2);
        const QString all = pages.join('\f').simplified().replace(QChar(0xFB01), "fi");
        for (const char* want : {"DECOMPTE GENERAL ET DEFINITIF", "88 147.58", "8 147.03",
                                 "80 000.55", "SOLDE DÛ", "Huit mille cent quarante-sept Dinars"})
            QVERIFY2(all.contains(QString(want)), want);
        if (qEnvironmentVariableIsSet("DALU_KEEP_PNG"))
            fixtures::run("pdftoppm", {"-png", "-r", "70", path, qEnvironmentVariable("DALU_KEEP_PNG")});
    }
};

QTEST_MAIN(TstDecompte)
#include "tst_decompte.moc"
