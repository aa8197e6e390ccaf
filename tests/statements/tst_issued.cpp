// Issued statements on the real server: what an issued statement shows, prints
// and exports stays as it was issued whatever another workstation changes
// afterwards (prices, quantities, rates), while drafts follow; the next
// statement starts from the issued cumulative; the database refuses what
// would change an issued statement, issues in order, and lets one of two
// workstations issue the same statement; cancelling an issue is journaled.

#include "data/Data1.h"
#include "data/RowSet.h"
#include "data/Security.h"
#include "reports/ReportSheet.h"
#include "reports/Sources.h"
#include "statements/SituationQueries.h"
#include "statements/SituationScreen.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"
#include "statements/StatementPrintouts.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"
#include "../reports/ReportFixtures.h"

#include <QJsonDocument>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace dalu;
namespace sit = dalu::situation;

namespace {
const QStringList kFigures{"MONTANT_HT",    "MONTANT_TVA",   "MONTANT_TTC",   "RETENUE_GARANTIE",
                           "PENALITE",      "AUTRES_RETENUE", "REMB_AVANCE",  "NET_A_PAYER",
                           "P_MONTANT_HT",  "P_MONTANT_TVA", "P_MONTANT_TTC", "C_MONTANT_HT",
                           "C_MONTANT_TVA", "C_MONTANT_TTC", "TAXE_TVA",      "RETENUE"};
const QStringList kLineFigures{"PRIX_SOUS_TRAITANT", "QTE_MARCHE",        "QTE_PRECEDENT",
                               "QTE",                "QTE_CUMULE",        "Montant_MARCHE",
                               "Montant_PRECEDENT",  "Montant_ACTUELLE", "Montant_CUMULE"};
} // namespace

class TstIssued : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    QTemporaryDir dir;

    QSqlDatabase db() { return data1.C1(); }

    // Everything the statement shows, prints and exports, as text.
    struct Snapshot {
        QStringList figures, lines;
        QString pdf, pdfBloc, sheet;
    };
    Snapshot snapshot(int contrat, int n) {
        Snapshot s;
        const RowSet all = sit::situations(db(), 1, contrat);
        const int row = all.findRow({"N_SITUATION"}, {n});
        for (const QString& c : kFigures)
            s.figures << c + "=" + all.value(row, c).toString();
        const RowSet lines = sit::lignes(db(), 1, contrat, n);
        for (int r = 0; r < lines.rowCount(); ++r)
            for (const QString& c : kLineFigures)
                s.lines << lines.value(r, "TRAVAUX").toString() + "." + c + "=" +
                               lines.value(r, c).toString();
        const report::RowSetSource source(lines);
        const auto id = report::statementIdentity(data1.IDENTITE());
        const auto k = report::statementContract(db(), 1, contrat);
        for (bool byBlock : {false, true}) {
            const report::Report r = report::situationReport(id, k, all, row, source, byBlock);
            const QString pdf = fixtures::writeTemp(dir, r, byBlock ? "b.pdf" : "s.pdf");
            (byBlock ? s.pdfBloc : s.pdf) = fixtures::pdfPages(pdf).join("\f");
            if (!byBlock) {
                const QString xlsx = dir.filePath("s.xlsx");
                QString error;
                if (!report::writeReportXlsx(r, xlsx, &error)) qFatal("%s", qPrintable(error));
                s.sheet = QString::fromUtf8(
                    QJsonDocument(fixtures::readXlsx(xlsx)).toJson(QJsonDocument::Compact));
            }
        }
        return s;
    }
    QVariant figure(int contrat, int n, const QString& column) {
        const RowSet all = sit::situations(db(), 1, contrat);
        return all.value(all.findRow({"N_SITUATION"}, {n}), column);
    }
    // The other workstation's write; its refusal's French text, empty when done.
    QString otherWrites(const QString& sql) {
        QSqlQuery q(tdb.other());
        if (q.exec(sql)) return {};
        return security::frenchText(q.lastError().databaseText());
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        exec(db(), "INSERT INTO IDENTITE (ENTREPRISE) VALUES ('DALU BTP')");
        data1.reloadIDENTITE();
        test::fixture::client(db());
        test::fixture::project(db(), 1);
        exec(db(), "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION, TAXE_TVA,"
                   " RETENUE) VALUES (1, 1, 'GROS OEUVRE', 9, 5)");
        exec(db(), "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, TAXE_TVA, RETENUE)"
                   " VALUES (1, 2, 19, 0)");
        test::fixture::works(db(), "BETON");
        test::fixture::works(db(), "FER");
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC, TYPE1)"
                   " VALUES (1, 1, 'BLOC A', 'R+2')");
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC,"
                   " TRAVAUX, QTE, PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES"
                   " (1, 1, 'BLOC A', 'BETON', 50, 100.125, 1)");
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC,"
                   " TRAVAUX, QTE, PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES"
                   " (1, 1, 'BLOC A', 'FER', 200, 10, 2)");
        for (int n : {1, 2, 3})
            exec(db(),
                 "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION,"
                 " DATE_SUTUATION, PENALITE, AUTRES_RETENUE) VALUES (1, 1, ?, ?, ?, 0)",
                 {n, QDate(2025, n, 28), n == 1 ? 20.0 : 0.0});
        for (auto [n, t, q] : {std::tuple{1, "BETON", 10.3}, {1, "FER", 7.0}, {2, "BETON", 5.0},
                               {2, "FER", 3.0}, {3, "BETON", 4.0}})
            exec(db(),
                 "INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, N_SITUATION,"
                 " BLOC, TRAVAUX, QTE) VALUES (1, 1, ?, 'BLOC A', ?, ?)",
                 {n, QString::fromLatin1(t), q});
        // Contract 2: one statement without lines.
        exec(db(), "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION)"
                   " VALUES (1, 2, 1)");
    }

    // The first statement issued; then, from another workstation, a price, a
    // draft's quantity and the contract's rates change: the issued statement
    // shows, prints and exports exactly what it did; the draft follows; the
    // next statement's previous figures are the issued cumulative ones.
    void issuedStatementNeverChanges() {
        const Snapshot draft = snapshot(1, 1);
        QCOMPARE(figure(1, 1, "ETAT").toString(), QString("Brouillon"));
        QCOMPARE(sit::emettre(db(), 1, 1, 1), QString());
        QCOMPARE(figure(1, 1, "ETAT").toString(), QString::fromUtf8("Émise"));
        const Snapshot issued = snapshot(1, 1);
        // Issuing changes no figure the draft showed (to the cent), and the
        // printout now carries the issue date.
        for (int i = 0; i < kFigures.size(); ++i)
            QCOMPARE(sit::asShown(issued.figures[i].section('=', 1)),
                     sit::asShown(draft.figures[i].section('=', 1)));
        QVERIFY(issued.pdf.contains(QString::fromUtf8("ÉMISE LE : ")));
        QVERIFY(!draft.pdf.contains(QString::fromUtf8("ÉMISE LE")));
        // HT 10.3 x 100.125 + 7 x 10 = 1101.2875, as shown 1101.29.
        QCOMPARE(figure(1, 1, "MONTANT_HT").toDouble(), 1101.29);

        const struct {
            const char* what;
            const char* sql;
        } changes[] = {
            {"price", "UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET PRIX_SOUS_TRAITANT = 120"
                      " WHERE TRAVAUX = 'BETON'"},
            {"draft quantity", "UPDATE PROJET_CONTRAT_SITUATION_LIG SET QTE = 6"
                               " WHERE N_SITUATION = 2 AND TRAVAUX = 'BETON'"},
            {"rates", "UPDATE PROJET_CONTRAT SET TAXE_TVA = 19, RETENUE = 7"
                      " WHERE NUM_PROJET = 1 AND NUM_CONTRAT = 1"},
        };
        for (const auto& change : changes) {
            const double draftHt = figure(1, 2, "MONTANT_TTC").toDouble();
            QCOMPARE(otherWrites(change.sql), QString());
            const Snapshot now = snapshot(1, 1);
            QVERIFY2(now.figures == issued.figures, change.what);
            QVERIFY2(now.lines == issued.lines, change.what);
            QVERIFY2(now.pdf == issued.pdf, change.what);
            QVERIFY2(now.pdfBloc == issued.pdfBloc, change.what);
            QVERIFY2(now.sheet == issued.sheet, change.what);
            QVERIFY2(figure(1, 2, "MONTANT_TTC").toDouble() != draftHt, change.what);
            for (const char* c : {"MONTANT_HT", "MONTANT_TVA", "MONTANT_TTC"})
                QCOMPARE(figure(1, 2, QString("P_") + c).toDouble(),
                         figure(1, 1, QString("C_") + c).toDouble());
        }
        // The draft at today's price and rates: 6 x 120 + 3 x 10 = 750 HT, 19 %.
        QCOMPARE(figure(1, 2, "MONTANT_HT").toDouble(), 750.0);
        QCOMPARE(figure(1, 2, "MONTANT_TTC").toDouble(), 892.5);
        QCOMPARE(figure(1, 2, "C_MONTANT_HT").toDouble(), 1101.29 + 750);
        // The third draft's previous adds the second at today's rates.
        QCOMPARE(figure(1, 3, "P_MONTANT_TVA").toDouble(),
                 figure(1, 1, "C_MONTANT_TVA").toDouble() + 750 * 0.19);
    }

    // What would change an issued statement is refused, with a French message,
    // by the database itself (the other workstation goes round the program).
    void changesRefused_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("says");
        QTest::newRow("a line's quantity")
            << "UPDATE PROJET_CONTRAT_SITUATION_LIG SET QTE = 99 WHERE N_SITUATION = 1"
            << "est émise : ses lignes";
        QTest::newRow("a line deleted") << "DELETE FROM PROJET_CONTRAT_SITUATION_LIG WHERE"
                                       " N_SITUATION = 1 AND TRAVAUX = 'FER'"
                                    << "est émise : ses lignes";
        QTest::newRow("the penalty")
            << "UPDATE PROJET_CONTRAT_SITUATION SET PENALITE = 0 WHERE N_SITUATION = 1"
               " AND NUM_CONTRAT = 1"
            << "ni modifiée ni supprimée";
        QTest::newRow("the statement")
            << "DELETE FROM PROJET_CONTRAT_SITUATION WHERE N_SITUATION = 1 AND NUM_CONTRAT = 1"
            << "ni modifiée ni supprimée";
        QTest::newRow("the record") << "UPDATE SITUATION_EMISE SET NET_A_PAYER = 1"
                                    << "ne peut plus être modifiée";
        QTest::newRow("the record's lines")
            << "UPDATE SITUATION_EMISE_LIG SET QTE = 1" << "ses lignes ne peuvent plus changer";
        QTest::newRow("issuing out of order")
            << "INSERT INTO SITUATION_EMISE (NUM_PROJET, NUM_CONTRAT, N_SITUATION) VALUES (1, 1, 3)"
            << "La situation N° 2 n'est pas émise";
    }
    void changesRefused() {
        QFETCH(QString, sql);
        QFETCH(QString, says);
        const QString said = otherWrites(sql);
        QVERIFY2(said.contains(says), qPrintable(said));
    }

    // Through the program: out of order, twice, cancelled latest first.
    void issueInOrderAndCancel() {
        const QString outOfOrder = sit::emettre(db(), 1, 1, 3);
        QVERIFY2(outOfOrder.contains("La situation N° 2 n'est pas émise"), qPrintable(outOfOrder));
        QVERIFY(!sit::isIssued(db(), 1, 1, 3));
        QCOMPARE(sit::emettre(db(), 1, 1, 2), QString());
        const QString twice = sit::emettre(db(), 1, 1, 2);
        QVERIFY2(twice.contains(QString::fromUtf8("déjà émise")), qPrintable(twice));
        const QString early = sit::annulerEmission(db(), 1, 1, 1);
        QVERIFY2(early.contains("La situation N° 2 est émise"), qPrintable(early));
        const double net = figure(1, 2, "NET_A_PAYER").toDouble();
        QCOMPARE(sit::annulerEmission(db(), 1, 1, 2), QString());
        QCOMPARE(figure(1, 2, "ETAT").toString(), QString("Brouillon"));
        QCOMPARE(sit::asShown(figure(1, 2, "NET_A_PAYER")), sit::asShown(net));
        // The cancellation is in the journal of changes, with the record it removed.
        const RowSet j = RowSet::fetch(
            db(), "SELECT OPERATION, CLE, AVANT FROM JOURNAL WHERE TABLE_NOM = 'SITUATION_EMISE'"
                  " ORDER BY NUM");
        QCOMPARE(j.rowCount(), 3);
        QCOMPARE(j.value(2, "OPERATION").toString(), QString("Suppression"));
        QVERIFY(j.value(2, "CLE").toString().contains("N_SITUATION=2"));
        QVERIFY(QString::fromUtf8(j.value(2, "AVANT").toByteArray()).contains("NET_A_PAYER="));
        // Cancelled, its lines follow the quantities again.
        QCOMPARE(otherWrites("UPDATE PROJET_CONTRAT_SITUATION_LIG SET QTE = 5"
                             " WHERE N_SITUATION = 2 AND TRAVAUX = 'BETON'"),
                 QString());
    }

    // On the screen: the state column and its look, the buttons under their
    // rights, a typed quantity refused with the database's French sentence,
    // and another workstation issuing while the user is asked.
    void theWorkspace() {
        TF_Situation_Projet screen(data1);
        screen.show();
        screen.chooseProjet(1);
        screen.chooseContrat(1);
        DataGrid* g = screen.situations();
        const auto select = [&](int n) {
            QVERIFY(g->setCurrentSourceRow(g->rows().findRow({"N_SITUATION"}, {n})));
        };
        select(1);
        QCOMPARE(g->currentValue("ETAT").toString(), QString::fromUtf8("Émise"));
        QVERIFY(!screen.emettreButton()->isEnabled());
        QVERIFY(screen.annulerEmissionButton()->isEnabled());
        QCOMPARE(screen.lignes()->rows().value(0, "PRIX_SOUS_TRAITANT").toDouble(), 100.13);
        {
            MessageScript messages;
            QVERIFY(!screen.setLineQuantity(0, 42.0));
            QCOMPARE(messages.texts().size(), 1);
            QVERIFY2(messages.texts().first().contains(QString::fromUtf8("est émise")),
                     qPrintable(messages.texts().first()));
        }
        select(2);
        QCOMPARE(g->currentValue("ETAT").toString(), QString("Brouillon"));
        QVERIFY(screen.emettreButton()->isEnabled());
        QVERIFY(!screen.annulerEmissionButton()->isEnabled());
        {
            // Issued by another workstation while the user reads the question.
            MessageScript messages({true});
            messages.whileAsking([&](const QString&) {
                QCOMPARE(sit::emettre(tdb.other(), 1, 1, 2), QString());
            });
            QVERIFY(!screen.emettre());
            QVERIFY2(messages.texts().last().contains(QString::fromUtf8("déjà émise")),
                     qPrintable(messages.texts().join('\n')));
        }
        QCOMPARE(g->currentValue("ETAT").toString(), QString::fromUtf8("Émise"));
        QVERIFY(!screen.emettreButton()->isEnabled());
    }

    // Two workstations issue the same statement: the one that holds it first
    // wins, the other is told.
    void twoPostsIssueTheSameStatement() {
        QString second;
        QVERIFY(tdb.whileHeld("INSERT INTO SITUATION_EMISE (NUM_PROJET, NUM_CONTRAT, N_SITUATION)"
                              " VALUES (1, 2, 1)",
                              [&] { second = sit::emettre(db(), 1, 2, 1); }));
        QVERIFY2(second.contains(QString::fromUtf8("émise par un autre poste")) ||
                     second.contains("Un autre poste"),
                 qPrintable(second));
        QVERIFY(sit::isIssued(db(), 1, 2, 1));
    }

    // A worked contract: 100 000 HT at 19 % (119 000 TTC), retention 5 %, an
    // advance of 10 % (11 900) repaid at 20 % of each statement until repaid;
    // three statements, the third with other deductions; the first issued
    // before the others are computed.
    void workedContractWithAdvance() {
        exec(db(), "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, TAXE_TVA, RETENUE, AVANCE,"
                   " DATE_AVANCE, TAUX_AVANCE) VALUES (1, 3, 19, 5, 11900, '2025-01-10', 20)");
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC)"
                   " VALUES (1, 3, 'BLOC B')");
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC,"
                   " TRAVAUX, QTE, PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES"
                   " (1, 3, 'BLOC B', 'BETON', 100, 1000, 31)");
        for (auto [n, q, other] : {std::tuple{1, 20.0, 0.0}, {2, 40.0, 0.0}, {3, 12.34567, 150.35}}) {
            exec(db(),
                 "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION,"
                 " DATE_SUTUATION, PENALITE, AUTRES_RETENUE) VALUES (1, 3, ?, '2025-06-30', 0, ?)",
                 {n, other});
            exec(db(),
                 "INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, N_SITUATION,"
                 " BLOC, TRAVAUX, QTE) VALUES (1, 3, ?, 'BLOC B', 'BETON', ?)",
                 {n, q});
        }
        const auto shown = [&](int n, const char* c) { return sit::asShown(figure(3, n, c)); };

        // Repaid by the second statement at the latest: a rate of 5 % and the
        // rest at statement 2.
        exec(db(), "UPDATE PROJET_CONTRAT SET TAUX_AVANCE = 5, AVANCE_FIN = 2 WHERE NUM_CONTRAT = 3");
        QCOMPARE(shown(1, "REMB_AVANCE"), 1190.0);
        QCOMPARE(shown(2, "REMB_AVANCE"), 10710.0);
        QCOMPARE(shown(3, "REMB_AVANCE"), 0.0);
        QCOMPARE(shown(3, "C_REMB_AVANCE"), 11900.0);
        exec(db(), "UPDATE PROJET_CONTRAT SET TAUX_AVANCE = 20, AVANCE_FIN = NULL"
                   " WHERE NUM_CONTRAT = 3");

        QCOMPARE(sit::emettre(db(), 1, 3, 1), QString());
        const struct {
            int n;
            double ttc, rg, remb, other, net;
        } expected[] = {
            {1, 23800, 1190, 4760, 0, 17850},
            {2, 47600, 2380, 7140, 0, 38080}, // 20 % would be 9 520: 7 140 were left
            {3, 14691.35, 734.57, 0, 150.35, 13806.43},
        };
        for (const auto& e : expected) {
            QCOMPARE(shown(e.n, "MONTANT_TTC"), e.ttc);
            QCOMPARE(shown(e.n, "RETENUE_GARANTIE"), e.rg);
            QCOMPARE(shown(e.n, "REMB_AVANCE"), e.remb);
            QCOMPARE(shown(e.n, "AUTRES_RETENUE"), e.other);
            QCOMPARE(shown(e.n, "NET_A_PAYER"), e.net);
        }
        QCOMPARE(shown(2, "C_REMB_AVANCE"), 11900.0);
        // Issued, each keeps the same figures, and the words of its net.
        QCOMPARE(sit::emettre(db(), 1, 3, 2), QString());
        QCOMPARE(sit::emettre(db(), 1, 3, 3), QString());
        for (const auto& e : expected) {
            QCOMPARE(figure(3, e.n, "NET_A_PAYER").toDouble(), e.net);
            QCOMPARE(figure(3, e.n, "REMB_AVANCE").toDouble(), e.remb);
        }
        QCOMPARE(figure(3, 3, "SOMME_LETTRES").toString(),
                 QString("Treize mille huit cent six Dinars, et 43 cts."));
        const Snapshot third = snapshot(3, 3);
        for (const char* line : {"AUTRES RETENUES 150.35", "REMBOURSEMENT AVANCE 0.00",
                                 "MONTANT A PAYER 13 806.43"})
            QVERIFY2(third.pdf.simplified().contains(QString::fromUtf8(line)),
                     qPrintable(third.pdf));
        // A later change of the advance leaves the issued statements as they were.
        QCOMPARE(otherWrites("UPDATE PROJET_CONTRAT SET TAUX_AVANCE = 50 WHERE NUM_CONTRAT = 3"),
                 QString());
        QCOMPARE(figure(3, 2, "REMB_AVANCE").toDouble(), 7140.0);
        QVERIFY(snapshot(3, 3).pdf == third.pdf);
    }

    // The server enforces the two rights: issuing without "B_Emettre_Situation"
    // and cancelling without "B_Annuler_Emission" are refused.
    void rightsAreTheServers() {
        exec(db(), "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION)"
                   " VALUES (1, 2, 2)");
        const QString clerk = test::fixture::databaseUser(db(), "commis", {"B_Situation_Projet"},
                                                          "Secret-1");
        ConnectionSettings s = tdb.settings();
        s.user = security::quoted(clerk);
        s.password = "Secret-1";
        const auto forget = qScopeGuard([] { QSqlDatabase::removeDatabase("clerk"); });
        {
            QSqlDatabase c = s.connection("clerk");
            const auto close = qScopeGuard([&] { c.close(); });
            QVERIFY2(c.open(), qPrintable(c.lastError().text()));
            const QString refused = sit::emettre(c, 1, 2, 2);
            QVERIFY2(refused.contains("B_Emettre_Situation"), qPrintable(refused));
            const QString cancel = sit::annulerEmission(c, 1, 2, 1);
            QVERIFY2(cancel.contains("B_Annuler_Emission"), qPrintable(cancel));
        }
        QVERIFY(!sit::isIssued(db(), 1, 2, 2));
        QVERIFY(sit::isIssued(db(), 1, 2, 1));
    }

    // A database made before issued statements and advances gains them at
    // its owner's connection: tables, refusals, journal, contract columns.
    void anOlderDatabaseGainsThem() {
        test::TestDatabase older;
        for (const char* sql :
             {"DROP TRIGGER AV_LIG_AVANT", "DROP TRIGGER AV_EMIS_ECRIT", // they read the records
              "DROP TRIGGER AV_AVENANT_CLOS", "DROP TRIGGER AV_LIG_CLOS",
              // Nor had it the releases and final accounts that read them.
              "DROP TRIGGER RD_SITUATION_CLOS", "DROP TRIGGER RD_EMISE_CLOS",
              "DROP TABLE RESTITUTION_RETENUE", "DROP TABLE DECOMPTE_DEFINITIF",
              "DROP EXCEPTION E_RESTITUTION_RETENUE", "DROP EXCEPTION E_DECOMPTE_DEFINITIF",
              "DROP TRIGGER SE_SITUATION_EMISE", "DROP TRIGGER SE_SITUATION_LIG_EMISE",
              "DROP TRIGGER SE_EMISE_LIG_ECRITE", "DROP TRIGGER SE_EMISE_ECRITE",
              "DROP TRIGGER EV_SITUATION_EMISE", "DROP TRIGGER JR_SITUATION_EMISE",
              "DROP TABLE SITUATION_EMISE_LIG", "DROP TABLE SITUATION_EMISE",
              "DROP EXCEPTION E_SITUATION_EMISE", "DROP EXCEPTION E_SITUATION_ORDRE",
              "ALTER TABLE PROJET_CONTRAT DROP AVANCE, DROP DATE_AVANCE, DROP TAUX_AVANCE,"
              " DROP AVANCE_DEBUT, DROP AVANCE_FIN"}) {
            older.otherExec(sql);
            older.other().close(); // each part committed and forgotten before the next
        }
        auto upgradedOwner = std::make_unique<Data1>(nullptr, "upgraded");
        Data1& upgraded = *upgradedOwner;
        QString error;
        QVERIFY2(upgraded.connectC1(older.settings(), &error), qPrintable(error));
        {
        const QSqlDatabase u = upgraded.C1();
        for (const char* trigger : {"SE_SITUATION_EMISE", "SE_SITUATION_LIG_EMISE", "SE_EMISE_ECRITE",
                                    "SE_EMISE_LIG_ECRITE", "EV_SITUATION_EMISE", "JR_SITUATION_EMISE"})
            QVERIFY2(scalar(u, "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?",
                            {QString::fromLatin1(trigger)})
                             .toInt() == 1,
                     trigger);
        QCOMPARE(scalar(u, "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME ="
                           " 'PROJET_CONTRAT' AND RDB$FIELD_NAME STARTING WITH 'AVANCE'")
                     .toInt(),
                 3);
        // A statement issued there, and kept as it is.
        test::fixture::client(u);
        test::fixture::project(u, 1);
        test::fixture::contract(u, 1, 1);
        exec(u, "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION,"
                " PENALITE) VALUES (1, 1, 1, 5)");
        QCOMPARE(sit::emettre(u, 1, 1, 1), QString());
        QSqlQuery q(older.other());
        QVERIFY(!q.exec("UPDATE PROJET_CONTRAT_SITUATION SET PENALITE = 0"));
        QVERIFY(security::frenchText(q.lastError().databaseText()).contains(QString::fromUtf8("est émise")));
        q.finish();
        }
        older.other().close();
        upgradedOwner.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(TstIssued)
#include "tst_issued.moc"
