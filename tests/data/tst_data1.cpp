// The data module: after-connect step, task registration, current user and
// rights, account balances, server clock, shared listeners.

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/Numbering.h"
#include "data/RowSet.h"
#include "data/Schema.h"
#include "data/Services.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"

#include <QSignalSpy>
#include <QtTest>

using namespace dalu;

// Drives one Data1 through connecting, rights, balances and events, while a second connection from
// the test database makes changes as another workstation would. The slots share the database and
// the open connection and run in the order they are declared: users added in one slot are needed
// by the next, and rows left behind would change later sums. The slots about older databases
// disconnect, strip the schema from the second connection, then reconnect and check what the
// connection put back. Where a change comes from the second connection while data1 is open, the
// test waits until data1 has followed the event.
class TestData1 : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    // Asks data1 for the handle at each call instead of keeping one, because some slots disconnect
    // and reconnect.
    QSqlDatabase db() { return data1.C1(); }
    int count(const QString& sql, const QVariantList& p = {}) { return scalar(db(), sql, p).toInt(); }
    // Also called while already connected. A failed check returns from this helper only, so the
    // calling slot goes on to its next line.
    void connect1() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
    }
    // Reloads first, so that movements just written by plain SQL are counted. An account that is
    // not found gives NaN, which fails the comparison with an expected number, whereas 0 could
    // pass for a real balance.
    double solde(const QString& compte) {
        data1.reloadCOMPTES();
        const RowSet& c = data1.COMPTES();
        const int r = c.findRow({"COMPTE1"}, {compte});
        return r < 0 ? qQNaN() : c.value(r, "SOLDE").toDouble();
    }

private slots:
    void initTestCase() {
        // Both spies must exist before connect1, since the signals are emitted during that call
        // and a later spy would miss them.
        QSignalSpy connected(&data1, &Data1::connected);
        QSignalSpy user(&data1, &Data1::currentUserChanged);
        connect1();
        QCOMPARE(connected.size(), 1);
        QCOMPARE(connected[0][0].toString(), tdb.settings().server);
        QCOMPARE(connected[0][1].toString(), tdb.settings().database);
        QCOMPARE(data1.currentUserName(), QString("admin"));
        QCOMPARE(user.size(), 1);
        QCOMPARE(user[0][0].toString(), QString("admin"));
        QVERIFY(data1.taskAllowed("B_PROJET"));
        // The empty database lacks the users' task: the connection adds it.
        QCOMPARE(count("SELECT COUNT(*) FROM UTILISATEUR_TACHE WHERE TACHE = 'B_Utilisateur' "
                       "AND UTILISATEUR = 'admin'"),
                 1);
        for (const QString& task : schema::standardTasks())
            QVERIFY2(count("SELECT COUNT(*) FROM TACHE WHERE TACHE = ?", {task}) == 1,
                     qPrintable(task));
    }

    void connectingAgainChangesNothing() {
        // Counts taken before the two extra connects, made without disconnecting, so that a task
        // or right registered twice would show as a difference.
        const int tasks = count("SELECT COUNT(*) FROM TACHE");
        const int rights = count("SELECT COUNT(*) FROM UTILISATEUR_TACHE");
        connect1();
        connect1();
        QCOMPARE(count("SELECT COUNT(*) FROM TACHE"), tasks);
        QCOMPARE(count("SELECT COUNT(*) FROM UTILISATEUR_TACHE"), rights);
        QCOMPARE(count("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'TRAVAUX' "
                       "AND RDB$FIELD_NAME = 'UNITE1'"), 1);
    }

    void anOlderDatabaseGainsTheUnitColumn() {
        data1.disconnectC1();
        tdb.otherExec("ALTER TABLE TRAVAUX DROP UNITE1");
        // With data1 disconnected above and the second connection closed here, neither holds the
        // altered table when connect1 puts the column back.
        tdb.other().close();
        connect1();
        QCOMPARE(count("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'TRAVAUX' "
                       "AND RDB$FIELD_NAME = 'UNITE1'"), 1);
        // Writing a value proves the restored column usable, beyond its entry in the system
        // tables. The select that follows has no WHERE clause, so it relies on this being the only
        // row of TRAVAUX.
        exec(db(), "INSERT INTO TRAVAUX (TRAVAUX, UNITE1) VALUES ('ENDUIT', 'M²')");
        QCOMPARE(scalar(db(), "SELECT UNITE1 FROM TRAVAUX").toString(), QString("M²"));
    }

    // A database made before transfers between accounts gains what they need.
    void anOlderDatabaseGainsTransfers() {
        data1.disconnectC1();
        // Such a database has no journal either (its trigger names the column).
        tdb.otherExec("DROP TRIGGER JR_ENCAISSEMENT_DECAISSEMENT");
        // The index and the check go before the column, as Firebird refuses to drop a column that
        // other objects still depend on.
        tdb.otherExec("DROP INDEX IX_ED_TRANSFERT");
        tdb.otherExec("ALTER TABLE ENCAISSEMENT_DECAISSEMENT DROP CONSTRAINT CK_ED_TRANSFERT");
        tdb.otherExec("ALTER TABLE ENCAISSEMENT_DECAISSEMENT DROP NUM_TRANSFERT");
        tdb.otherExec("DELETE FROM CATEGORIE WHERE CATEGORIE = 'Transfert entre comptes'");
        // Gives the account the older type value; the reconnect must turn it into 'Espèces'. The
        // account has to exist already, or this update would touch no row.
        tdb.otherExec("UPDATE COMPTES SET TYPE1 = 'CAISSE' WHERE COMPTE1 = 'CAISSE'");
        tdb.other().close();
        connect1();
        QCOMPARE(count("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                       "'ENCAISSEMENT_DECAISSEMENT' AND RDB$FIELD_NAME = 'NUM_TRANSFERT'"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'CK_ED_TRANSFERT'"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_ED_TRANSFERT'"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM CATEGORIE WHERE CATEGORIE = 'Transfert entre comptes'"), 1);
        QCOMPARE(scalar(db(), "SELECT TYPE1 FROM COMPTES WHERE COMPTE1 = 'CAISSE'").toString(), QString("Espèces"));
        QCOMPARE(count("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'JR_ENCAISSEMENT_DECAISSEMENT'"), 1);
        // A lone half of a transfer is refused as in a new database.
        QVERIFY_THROWS_EXCEPTION(DbError, exec(db(), "INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, CATEGORIE) "
                                                     "VALUES (900, 'Transfert entre comptes')"));
    }

    // A database made before the descending indexes of the numbered columns
    // gains them; numbers are taken as before.
    void anOlderDatabaseGainsItsNumberIndexes() {
        const QString indexes =
            "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME STARTING WITH 'IX_NUM_' "
            "AND RDB$INDEX_TYPE = 1"; // descending
        const int all = count(indexes);
        // Pins the number of these indexes, so adding or removing one in the schema means changing
        // this figure too.
        QCOMPARE(all, 8);
        data1.disconnectC1();
        // Dropping two of the eight leaves six, so the count after reconnecting shows that the
        // missing ones alone were made again.
        tdb.otherExec("DROP INDEX IX_NUM_OUVRIER_VERSEMENT");
        tdb.otherExec("DROP INDEX IX_NUM_ACHAT");
        tdb.other().close();
        connect1();
        QCOMPARE(count(indexes), all);
        tdb.otherExec("INSERT INTO OUVRIER (OUVRIER) VALUES ('Numéroté')");
        tdb.otherExec("INSERT INTO OUVRIER_VERSEMENT (NUM_VERSEMENT, OUVRIER, VERSEMENT) "
                      "VALUES (41, 'Numéroté', 10)");
        QCOMPARE(nextNumber(db(), "OUVRIER_VERSEMENT", "NUM_VERSEMENT"), 42);
        // These rows must not stay: accountBalances expects worker payments of 70 + 5 on "CAISSE",
        // and a leftover 10 would turn its -105 into -115.
        tdb.otherExec("DELETE FROM OUVRIER_VERSEMENT WHERE NUM_VERSEMENT = 41");
        tdb.otherExec("DELETE FROM OUVRIER WHERE OUVRIER = 'Numéroté'");
    }

    void aTaskRegisteredLaterIsRefusedToEveryUser() {
        tdb.otherExec("INSERT INTO UTILISATEUR (UTILISATEUR) VALUES ('zohra')");
        tdb.otherExec("INSERT INTO UTILISATEUR (UTILISATEUR) VALUES ('Bilal')");
        // The inserts came from the second connection, so data1 learns of them through its
        // listener; admin and the two new users make three.
        QVERIFY(test::waitUntil([&] { return data1.UTILISATEUR().rowCount() == 3; }));
        data1.RegisterTask("B_NOUVELLE");
        const RowSet rows = RowSet::fetch(db(),
            "SELECT UTILISATEUR, VALIDE FROM UTILISATEUR_TACHE WHERE TACHE = 'B_NOUVELLE' ORDER BY 1");
        QCOMPARE(rows.rowCount(), 3);
        for (int r = 0; r < rows.rowCount(); ++r) QCOMPARE(rows.value(r, 1).toInt(), 0);
        QVERIFY(data1.taskAllowed("B_NOUVELLE")); // "admin" holds every right, whatever its rows
        // Registering the same name again must add nothing: still one row for each of the three
        // users.
        data1.RegisterTask("B_NOUVELLE");
        QCOMPARE(count("SELECT COUNT(*) FROM UTILISATEUR_TACHE WHERE TACHE = 'B_NOUVELLE'"), 3);
        // Names compare exactly: another letter case is another task.
        data1.RegisterTask("b_nouvelle");
        QCOMPARE(count("SELECT COUNT(*) FROM TACHE WHERE TACHE IN ('B_NOUVELLE', 'b_nouvelle')"), 2);
    }

    void usersAndRightsFollowTheirEvents() {
        QVERIFY(data1.setCurrentUser("zohra"));
        QVERIFY(!data1.taskAllowed("B_PROJET"));
        tdb.otherExec("INSERT INTO UTILISATEUR_TACHE (UTILISATEUR, TACHE, VALIDE) VALUES ('zohra', 'B_PROJET', 1)");
        QVERIFY(test::waitUntil([&] { return data1.taskAllowed("B_PROJET"); }));
        QVERIFY(!data1.taskAllowed("b_projet")); // names compare exactly
        // zohra does have a row for this task, but with VALIDE 0: a right needs a valid row, not
        // just a row.
        QVERIFY(!data1.taskAllowed("B_NOUVELLE"));
        // An unknown name is refused and leaves the current user as it was.
        QVERIFY(!data1.setCurrentUser("personne"));
        QCOMPARE(data1.currentUserName(), QString("zohra"));
        // The current user deleted elsewhere: the first user becomes current.
        QSignalSpy user(&data1, &Data1::currentUserChanged);
        tdb.otherExec("DELETE FROM UTILISATEUR WHERE UTILISATEUR = 'zohra'");
        QVERIFY(test::waitUntil([&] { return user.size() == 1; }));
        QCOMPARE(data1.currentUserName(), QString("Bilal")); // upper case sorts first
        // Puts admin back so that the later slots do not run as Bilal.
        QVERIFY(data1.setCurrentUser("admin"));
    }

    void accountBalances() {
        exec(db(), "INSERT INTO COMPTES (COMPTE1, SOLDE_INITIAL) VALUES ('BNA', 1000)");
        // Differs from the existing "CAISSE" only in letter case, to show that the two balances
        // are kept apart.
        exec(db(), "INSERT INTO COMPTES (COMPTE1, SOLDE_INITIAL) VALUES ('Caisse', 50)");
        exec(db(), "INSERT INTO COMPTES (COMPTE1) VALUES ('CCP')");
        data1.openCOMPTES();
        QCOMPARE(solde("BNA"), 1000.0); // no movements: the opening balance
        QCOMPARE(solde("CCP"), 0.0);    // never empty
        QVERIFY(!data1.COMPTES().value(data1.COMPTES().findRow({"COMPTE1"}, {"CCP"}), "SOLDE").isNull());

        // VALIDE is fixed at 0, yet the balance expected below includes these payments: they count
        // whether validated or not. The parameters are the payment number, the account and the
        // amount.
        const QString pay = "INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, "
                            "DATE_PAIEMENT, MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT) "
                            "VALUES (1, 1, ?, CURRENT_DATE, 'Cheque', ?, 0, ?)";
        test::fixture::contract(db(), 1, 1);
        // Lower case on purpose: movement 4 uses this category, which must not be taken for
        // "Encaissement".
        test::fixture::category(db(), "encaissement");
        test::fixture::category(db(), "Autre");
        test::fixture::worker(db(), "ALI");
        exec(db(), pay, {1, "BNA", 300.25});
        exec(db(), pay, {2, "BNA", 0.5});
        const QString mvt = "INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, CATEGORIE, COMPTE1, MONTANT) "
                            "VALUES (?, ?, ?, ?)";
        exec(db(), mvt, {1, "Encaissement", "BNA", 100.0});
        exec(db(), mvt, {2, "Decaissement", "BNA", 40.0});
        exec(db(), mvt, {3, "FRAIS", "BNA", 10.1});
        exec(db(), mvt, {4, "encaissement", "BNA", 999.0}); // counts nowhere
        exec(db(), mvt, {5, "Autre", "BNA", 999.0});        // counts nowhere
        // Worker payments name no account here; they are charged to "CAISSE" all the same.
        exec(db(), "INSERT INTO OUVRIER_VERSEMENT (NUM_VERSEMENT, OUVRIER, VERSEMENT) VALUES (1, 'ALI', 70)");
        exec(db(), "INSERT INTO OUVRIER_VERSEMENT (NUM_VERSEMENT, OUVRIER, VERSEMENT) VALUES (2, 'ALI', 5)");
        exec(db(), "INSERT INTO ACHAT (NUM_ACHAT, NUM_PROJET, HT, TAXE_TVA, TVA, MODE_REGLEMENT, "
                   "VERSEMENT, COMPTE1) VALUES (1, 1, 0, 0, 0, 'Cheque', 200, 'BNA')");
        exec(db(), "INSERT INTO ACHAT (NUM_ACHAT, NUM_PROJET, HT, TAXE_TVA, TVA, MODE_REGLEMENT, "
                   "VERSEMENT, COMPTE1) VALUES (2, 1, 0, 0, 0, 'Espèces', 30, 'CAISSE')");

        // Opening balance, plus project payments and receipts, less disbursements, expenses and
        // the purchase paid from this account: 1150.65. The two movements of 999 are absent.
        QCOMPARE(solde("BNA"), 1000 + 300.25 + 0.5 + 100 - 40 - 10.1 - 200);
        // Worker payments lower "CAISSE" only, not "Caisse".
        QCOMPARE(solde("CAISSE"), -75.0 - 30.0);
        QCOMPARE(solde("Caisse"), 50.0);
        QCOMPARE(solde("CCP"), 0.0);
        // The three accounts inserted above and "CAISSE", which the database already had.
        QCOMPARE(data1.COMPTES().rowCount(), 4);
    }

    void accountsFollowTheirEventWhileOpen() {
        data1.openCOMPTES();
        tdb.otherExec("INSERT INTO COMPTES (COMPTE1, SOLDE_INITIAL) VALUES ('BADR', 7)");
        QVERIFY(test::waitUntil([&] { return data1.COMPTES().findRow({"COMPTE1"}, {"BADR"}) >= 0; }));
        // A single close empties the rows, although accountBalances opened them as well and never
        // closed them.
        data1.closeCOMPTES();
        QCOMPARE(data1.COMPTES().rowCount(), 0);
    }

    void identityFollowsItsEvent() {
        QCOMPARE(data1.IDENTITE().rowCount(), 0);
        tdb.otherExec("INSERT INTO IDENTITE (ENTREPRISE) VALUES ('SARL DALU')");
        QVERIFY(test::waitUntil([&] { return data1.IDENTITE().rowCount() == 1; }));
        QCOMPARE(data1.IDENTITE().value(0, "ENTREPRISE").toString(), QString("SARL DALU"));
    }

    void serverClockAndPaymentModes() {
        // A day's tolerance covers a server and a test machine on either side of midnight; the
        // next check likewise leaves room for different time zones.
        QVERIFY(qAbs(data1.DATE_C().daysTo(QDate::currentDate())) <= 1);
        QVERIFY(qAbs(data1.DATE_NOW().secsTo(QDateTime::currentDateTime())) < 24 * 3600);
        QCOMPARE(Data1::mode_reglement(),
                 QStringList({"Espèces", "Cheque", "Virement", "Versement", "A Terme"}));
    }

    // Two digits are a minimum width: 7 gains a leading zero, while 2025 and 65535 come through
    // whole.
    void twoDigits_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "00";
        QTest::newRow("7") << 7 << "07";
        QTest::newRow("9") << 9 << "09";
        QTest::newRow("10") << 10 << "10";
        QTest::newRow("2025") << 2025 << "2025";
        QTest::newRow("65535") << 65535 << "65535";
    }
    void twoDigits() {
        QFETCH(int, n);
        QFETCH(QString, text);
        QCOMPARE(TwoDigits(n), text);
    }

    void aMissingDatabaseFailsWithTheClientText() {
        // A connection name of its own keeps this attempt from replacing the one data1 holds open.
        Data1 other(nullptr, "C1_missing");
        ConnectionSettings s = tdb.settings();
        s.database = test::TestDatabase::folder() + "/absent.fdb";
        QString error;
        QVERIFY(!other.connectC1(s, &error));
        QVERIFY2(error.contains("absent.fdb") || error.contains("I/O error"), qPrintable(error));
        // A failed connection must not leave a new, empty database file behind.
        QVERIFY(!QFile::exists(s.database));
    }
};

QTEST_GUILESS_MAIN(TestData1)
#include "tst_data1.moc"
