// Rights the server enforces: each user logs in to the server with his own
// password; what he may write is granted from his task rights, so a user
// without a right is refused by the database itself (a raw connection, not
// the program's buttons); the stored figures and the journal are written by
// their triggers only; a deleted user's rights never come back; admin never
// has an empty password; and every money change lands in the journal, which
// nobody can change. A database of the former schema (passwords in a column,
// no journal) is converted without locking anyone out.

#include "data/Data1.h"
#include "data/DatabaseCreator.h"
#include "data/DbError.h"
#include "data/FbClient.h"
#include "data/RowSet.h"
#include "data/Schema.h"
#include "data/Security.h"
#include "maintenance/FbService.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"

#include <QSqlQuery>
#include <QTest>

using namespace dalu;

namespace {

const QString kAdminPassword = QStringLiteral("Admin-essai-1");

using test::fixture::uniqueName;

struct Outcome {
    bool ok = false;
    QString text;
};

} // namespace

class TestSecurity : public QObject {
    Q_OBJECT

    test::TestDatabase tdb;
    QStringList made; // server users to drop at the end
    int connections = 0;

    // The database owner's connection (SYSDBA), as the server post's tools have it.
    QSqlDatabase owner() {
        QSqlDatabase db = tdb.settings().connection(QStringLiteral("owner"));
        if (!db.isOpen()) db.open();
        return db;
    }

    // A raw connection as `user`, as any program or isql would open it.
    QSqlDatabase as(const QString& user, const QString& password) {
        ConnectionSettings s = tdb.settings();
        s.user = security::quoted(user);
        s.password = password;
        QSqlDatabase db = s.connection(QStringLiteral("as_%1").arg(++connections));
        db.open();
        return db;
    }

    static Outcome run(const QSqlDatabase& db, const QString& sql,
                       const QVariantList& params = {}) {
        QSqlQuery q(db);
        // The server refuses a statement on what the user may not touch as
        // soon as it is prepared.
        if (!q.prepare(sql)) return {false, DbError::clientText(q.lastError())};
        for (const QVariant& p : params)
            q.addBindValue(p);
        if (!q.exec()) return {false, DbError::clientText(q.lastError())};
        while (q.isSelect() && q.next()) {
        }
        return {true, {}};
    }

    // A user with the rights `tasks`, made as the users screen makes him.
    QString user(const QString& stem, const QStringList& tasks,
                 const QString& password = "Secret-1") {
        const QString name = test::fixture::databaseUser(owner(), stem, tasks, password);
        made << name;
        return name;
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(security::prepareDatabase(owner(), kAdminPassword, &error), qPrintable(error));
        QSqlDatabase db = owner();
        test::fixture::project(db, 1);
        test::fixture::contract(db, 1, 1);
        test::fixture::blockWorks(db, 1, 1, "BLOC A", "BETON", 1);
        test::fixture::supplier(db, "COSIDER");
        exec(db, "UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET PRIX_SOUS_TRAITANT = 100, QTE = 10 WHERE "
                 "NUM_P_C_B_T = 1");
        exec(db, "INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, "
                 "DATE_PAIEMENT, "
                 "MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT) VALUES (1, 1, 1, CURRENT_DATE, "
                 "'Virement', 'CAISSE', "
                 "1, 500)");
    }

public:
    // Connections of a test left open would keep its database from being dropped.
    void cleanup() {
        for (const QString& name : QSqlDatabase::connectionNames())
            if (name.startsWith("as_") || name.startsWith("former_") || name.startsWith("fresh_")) {
                QSqlDatabase::database(name, false).close();
                QSqlDatabase::removeDatabase(name);
            }
    }

private slots:
    void cleanupTestCase() {
        QSqlDatabase db = owner();
        for (const QString& name : made) {
            try {
                security::dropUser(db, name);
            } catch (const DbError&) {
            }
        }
        db.close();
    }

    // The server, not the program, refuses what a right does not allow.
    void aUserWithoutTheRightIsRefusedByTheServer_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("named"); // what the French refusal names
        QTest::newRow("add a purchase") << "INSERT INTO ACHAT (NUM_ACHAT, FOURNISSEUR, NUM_PROJET, "
                                           "HT, TAXE_TVA, TVA, MODE_REGLEMENT) "
                                           "VALUES (900, 'COSIDER', 1, 0, 0, 0, 'Espèces')"
                                        << "B_Achat";
        QTest::newRow("change a price")
            << "UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET PRIX_SOUS_TRAITANT = 1 WHERE NUM_P_C_B_T = 1"
            << "B_PROJET";
        QTest::newRow("delete a payment")
            << "DELETE FROM PROJET_CONTRAT_PAIEMENT WHERE NUM_PAIEMENT = 1"
            << "B_Situation_Projet";
        QTest::newRow("tick a right") << "UPDATE UTILISATEUR_TACHE SET VALIDE = 1"
                                      << "UTILISATEUR_TACHE";
        QTest::newRow("add a task") << "INSERT INTO TACHE (TACHE) VALUES ('B_Tout')"
                                    << "TACHE";
        QTest::newRow("write a stored balance")
            << "UPDATE SOLDE_COMPTE_JOUR SET MOUVEMENT = 1000000"
            << "SOLDE_COMPTE_JOUR";
        QTest::newRow("write a stored figure") << "UPDATE PROJET_CONTRAT SET HT_MARCHE = 1"
                                               << "PROJET_CONTRAT";
        QTest::newRow("read the journal") << "SELECT * FROM JOURNAL"
                                          << "B_Journal";
        QTest::newRow("delete the journal") << "DELETE FROM JOURNAL"
                                            << "JOURNAL";
    }
    void aUserWithoutTheRightIsRefusedByTheServer() {
        QFETCH(QString, sql);
        QFETCH(QString, named);
        static QString clerk;
        if (clerk.isEmpty()) clerk = user("clerk", {"B_RECAP_G"});
        QSqlDatabase db = as(clerk, "Secret-1");
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        const Outcome o = run(db, sql);
        QVERIFY2(!o.ok, "the server let it through");
        const QString french = security::frenchText(o.text);
        QVERIFY2(french.contains(named), qPrintable(o.text + " / " + french));
        QVERIFY(french.startsWith("Refusé par la base"));
    }

    // No password column to read: the server keeps the passwords, and shows
    // an ordinary user only his own entry of its list, without them.
    void noPasswordCanBeRead() {
        const QString clerk = user("lecteur", {});
        QSqlDatabase db = as(clerk, "Secret-1");
        QVERIFY(!run(db, "SELECT PASS FROM UTILISATEUR").ok);
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM SEC$USERS").toInt(), 1);
        QVERIFY(run(db, "SELECT UTILISATEUR FROM UTILISATEUR").ok); // names stay readable
    }

    // What the right allows works, stored figures and journal included: the
    // triggers hold the grants the user does not.
    void theRightLetsTheUserWriteAndTheTriggersKeepTheFigures() {
        const QString buyer = user("acheteur", {"B_Achat"});
        QSqlDatabase db = as(buyer, "Secret-1");
        QVERIFY(db.isOpen());
        Outcome o =
            run(db, "INSERT INTO ACHAT (NUM_ACHAT, FOURNISSEUR, NUM_PROJET, HT, TAXE_TVA, TVA, "
                    "MODE_REGLEMENT, VERSEMENT, COMPTE1) VALUES (901, 'COSIDER', 1, 0, 19, 0, "
                    "'Espèces', 50, 'CAISSE')");
        QVERIFY2(o.ok, qPrintable(o.text));
        test::fixture::product(owner(), "CIMENT");
        o = run(db, "INSERT INTO ACHAT_LIG (NUM_ACHAT, PRODUIT, QTE, PRIX_ACHAT) VALUES (901, "
                    "'CIMENT', 2, 100)");
        QVERIFY2(o.ok, qPrintable(o.text));
        QSqlDatabase own = owner();
        QCOMPARE(scalar(own, "SELECT NET_A_PAYER FROM ACHAT WHERE NUM_ACHAT = 901").toDouble(),
                 238.0);
        for (const StoredTable& t : schema::storedTables())
            QCOMPARE(scalar(own, schema::storedDifferences(t)).toInt(), 0);
        QVERIFY(
            scalar(own,
                   "SELECT COUNT(*) FROM SOLDE_FOURNISSEUR_PROJET WHERE FOURNISSEUR = 'COSIDER'")
                .toInt() > 0);
        // But not the price of the contract's works.
        QVERIFY(!run(db, "UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET PRIX_SOUS_TRAITANT = 1").ok);
    }

    // A deleted user's rights are gone with him: the next user of that name
    // starts with none, in the table and on the server.
    void aDeletedThenRecreatedUserHasNoRights() {
        const QString name = user("karim", {"B_Achat", "B_PROJET"});
        QSqlDatabase db = owner();
        db.transaction();
        exec(db, "DELETE FROM UTILISATEUR WHERE UTILISATEUR = ?", {name});
        security::dropUser(db, name);
        db.commit();
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM UTILISATEUR_TACHE WHERE UTILISATEUR = ?", {name})
                     .toInt(),
                 0);
        QVERIFY(!security::userExists(db, name));

        db.transaction();
        exec(db, "INSERT INTO UTILISATEUR (UTILISATEUR, ACTIF) VALUES (?, 1)", {name});
        security::createUser(db, name, "Autre-22");
        security::applyRights(db, name);
        db.commit();
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM UTILISATEUR_TACHE WHERE UTILISATEUR = ?", {name})
                     .toInt(),
                 0);
        QSqlDatabase again = as(name, "Autre-22");
        QVERIFY(again.isOpen());
        QVERIFY(!run(again,
                     "INSERT INTO ACHAT (NUM_ACHAT, FOURNISSEUR, NUM_PROJET, HT, TAXE_TVA, TVA, "
                     "MODE_REGLEMENT) VALUES (902, 'COSIDER', 1, 0, 0, 0, 'Espèces')")
                     .ok);
        QVERIFY(!as(name, "Secret-1").isOpen()); // the former password is gone too

        // A right the database does not know: refused before anything is written.
        const QString other = test::fixture::uniqueName("nadia");
        db.transaction();
        try {
            security::addUser(db, other, "Secret-1", {"B_Achat", "B_Inconnu"});
            QFAIL("an unknown right was accepted");
        } catch (const DbError& e) {
            QCOMPARE(e.text(), QString("Droit inconnu : B_Inconnu"));
        }
        db.rollback();
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM UTILISATEUR WHERE UTILISATEUR = ?", {other}).toInt(), 0);
        QVERIFY(!security::userExists(db, other));
    }

    // The program connects as the user typed at the login: a wrong password
    // is refused in French and the former connection stays; the right one
    // makes him the connection's user and the current one, with his rights.
    void theProgramConnectsAsTheUser() {
        const QString clerk = user("caisse", {"B_Encaisse_Decaisse"});
        Data1 data(nullptr, "C1_login");
        data.SERVEUR_DALU_FB = tdb.settings().server;
        data.BASE_DALU_FB = tdb.settings().database;
        QString error;
        QVERIFY(!data.login(clerk, "mauvais", &error));
        QVERIFY2(error.startsWith("Nom d'utilisateur ou mot de passe incorrect"),
                 qPrintable(error));
        QVERIFY(!data.isConnected());
        QVERIFY2(data.login(clerk, "Secret-1", &error), qPrintable(error));
        QCOMPARE(data.connectedUser(), clerk);
        QCOMPARE(data.currentUserName(), clerk);
        QVERIFY(!data.isOwnerConnection());
        QVERIFY(data.taskAllowed("B_Encaisse_Decaisse"));
        QVERIFY(!data.taskAllowed("B_Achat"));
        QVERIFY(!data.setCurrentUser("admin")); // nobody else on his connection
        // A refused second login keeps him connected.
        QVERIFY(!data.login("admin", "mauvais", &error));
        QVERIFY(data.isConnected());
        QCOMPARE(data.connectedUser(), clerk);
        // His own password: checked by the server, changed there.
        QVERIFY(!data.changePassword(clerk, "faux", "Nouveau-9", &error));
        QVERIFY2(data.changePassword(clerk, "Secret-1", "Nouveau-9", &error), qPrintable(error));
        QVERIFY(as(clerk, "Nouveau-9").isOpen());
        QVERIFY(data.reconnect()); // the connection's own password follows
        data.disconnectC1();
    }

    // Backups go through the server's service with the role it asks for:
    // the holder of the backups' task makes one, a clerk is refused.
    void onlyTheBackupRightBacksUp() {
        const auto backupAs = [&](const QString& user) {
            fbsvc::Login l = fbsvc::Login::of(tdb.settings());
            l.user = security::quoted(user);
            l.password = "Secret-1";
            l.role = "RDB$ADMIN";
            qint64 bytes = 0;
            try {
                fbsvc::backup(l, tdb.settings().database,
                              [&](const char*, qsizetype n) { bytes += n; });
            } catch (const DbError&) {
                return qint64(-1);
            }
            return bytes;
        };
        QVERIFY(backupAs(user("sauveur", {"B_Sauvgarger_Base"})) > 0);
        QCOMPARE(backupAs(user("commis", {"B_PROJET"})), qint64(-1));
    }

    // A disabled user cannot log in; enabled again, he can.
    void aDisabledUserCannotLogIn() {
        const QString name = user("samia", {"B_PROJET"});
        QSqlDatabase db = owner();
        security::setActive(db, name, false);
        QSqlDatabase refused = as(name, "Secret-1");
        QVERIFY(!refused.isOpen());
        QVERIFY(
            security::frenchText(DbError::clientText(refused.lastError())).contains("incorrect"));
        security::setActive(db, name, true);
        QVERIFY(as(name, "Secret-1").isOpen());
    }

    // admin: never without a password, and holding every right.
    void adminIsNeverWithoutAPassword() {
        QVERIFY(!as("admin", "").isOpen());
        QVERIFY(as("admin", kAdminPassword).isOpen());
        QSqlDatabase db = owner();
        QVERIFY_THROWS_EXCEPTION(DbError, security::setPassword(db, "admin", ""));
        QVERIFY_THROWS_EXCEPTION(DbError, security::createUser(db, uniqueName("vide"), ""));
        // A new database cannot be prepared without admin's password.
        test::TestDatabase fresh;
        QSqlDatabase f = fresh.settings().connection("fresh_owner");
        QVERIFY(f.open());
        // admin exists on this server already (the shared user list): an
        // empty password keeps his, never makes it empty.
        QString error;
        QVERIFY2(security::prepareDatabase(f, QString(), &error), qPrintable(error));
        QVERIFY(!as("admin", "").isOpen());
        QVERIFY(!security::prepareDatabase(f, "court", &error));
        QVERIFY(error.contains("6 caractères"));
        f.close();
    }

    // Every change of money rows is in the journal, with who, where, the key,
    // before and after; nobody, not even the owner, changes or deletes it.
    void theJournalKeepsEveryChangeAndCannotBeChanged() {
        const QString clerk = user("compta", {"B_Situation_Projet", "B_Journal"});
        QSqlDatabase db = as(clerk, "Secret-1");
        QVERIFY(
            run(db, "SELECT RDB$SET_CONTEXT('USER_SESSION', 'POSTE', 'POSTE-7') FROM RDB$DATABASE")
                .ok);
        const int before = scalar(owner(), "SELECT COUNT(*) FROM JOURNAL").toInt();
        Outcome o =
            run(db, "UPDATE PROJET_CONTRAT_PAIEMENT SET MONTANT = 750 WHERE NUM_PAIEMENT = 1");
        QVERIFY2(o.ok, qPrintable(o.text));
        // An update that changes nothing is no change.
        QVERIFY(
            run(db, "UPDATE PROJET_CONTRAT_PAIEMENT SET MONTANT = 750 WHERE NUM_PAIEMENT = 1").ok);
        const RowSet j =
            RowSet::fetch(db, "SELECT UTILISATEUR, POSTE, TABLE_NOM, OPERATION, CLE, AVANT, APRES "
                              "FROM JOURNAL ORDER BY NUM DESC ROWS 1");
        QCOMPARE(scalar(owner(), "SELECT COUNT(*) FROM JOURNAL").toInt(), before + 1);
        QCOMPARE(j.value(0, "UTILISATEUR").toString(), clerk);
        QVERIFY(j.value(0, "POSTE").toString().startsWith("POSTE-7 127.0.0.1"));
        QCOMPARE(j.value(0, "TABLE_NOM").toString(), QString("PROJET_CONTRAT_PAIEMENT"));
        QCOMPARE(j.value(0, "OPERATION").toString(), QString("Modification"));
        QCOMPARE(j.value(0, "CLE").toString(),
                 QString("NUM_PROJET=1, NUM_CONTRAT=1, NUM_PAIEMENT=1"));
        QVERIFY(QString::fromUtf8(j.value(0, "AVANT").toByteArray()).contains("MONTANT=500"));
        QVERIFY(QString::fromUtf8(j.value(0, "APRES").toByteArray()).contains("MONTANT=750"));

        // A delete keeps the row as it was.
        QVERIFY(run(db, "DELETE FROM PROJET_CONTRAT_PAIEMENT WHERE NUM_PAIEMENT = 1").ok);
        const RowSet d = RowSet::fetch(
            db, "SELECT OPERATION, AVANT, APRES FROM JOURNAL ORDER BY NUM DESC ROWS 1");
        QCOMPARE(d.value(0, "OPERATION").toString(), QString("Suppression"));
        QVERIFY(QString::fromUtf8(d.value(0, "AVANT").toByteArray()).contains("MONTANT=750"));
        QVERIFY(d.value(0, "APRES").isNull());

        for (const char* sql : {"DELETE FROM JOURNAL", "UPDATE JOURNAL SET UTILISATEUR = 'x'"}) {
            const Outcome mine = run(db, sql);
            QVERIFY(!mine.ok);
            const Outcome owners = run(owner(), sql);
            QVERIFY(!owners.ok);
            QVERIFY2(security::frenchText(owners.text).contains("ni modifié ni supprimé"),
                     qPrintable(owners.text));
        }
        QCOMPARE(scalar(owner(), "SELECT COUNT(*) FROM JOURNAL").toInt(), before + 2);
    }

    // A database of the former schema: passwords in a column, rights left by
    // deleted users, no journal. The conversion makes every user a user of
    // the server (admin with the password given, the others with one drawn
    // for them), drops the column and the orphans, and nobody is locked out.
    void aFormerDatabaseIsConverted() {
        test::TestDatabase former;
        {
            QSqlDatabase db = former.settings().connection("former_0");
            QVERIFY(db.open());
            for (const char* sql :
                 {"DROP TRIGGER JR_UTILISATEUR",
                  "ALTER TABLE UTILISATEUR_TACHE DROP CONSTRAINT FK_UT_UTILISATEUR",
                  "ALTER TABLE UTILISATEUR DROP ACTIF",
                  "ALTER TABLE UTILISATEUR ADD PASS VARCHAR(255)"})
                exec(db, sql);
            const QString nadia = uniqueName("nadia");
            const QString longName = "Mohamed-Amine Benaïssa Bélaïd";
            exec(db, "INSERT INTO UTILISATEUR (UTILISATEUR, PASS) VALUES (?, '$argon2id$v=19$x')",
                 {nadia});
            exec(db, "INSERT INTO UTILISATEUR (UTILISATEUR, PASS) VALUES (?, '')", {longName});
            exec(db,
                 "INSERT INTO UTILISATEUR_TACHE (UTILISATEUR, TACHE, VALIDE) VALUES (?, 'B_Achat', "
                 "1)",
                 {nadia});
            exec(db, "INSERT INTO UTILISATEUR_TACHE (UTILISATEUR, TACHE, VALIDE) VALUES ('parti', "
                     "'B_Achat', 1)");
            db.close();
            made << nadia;

            // The owner's connection brings the schema up to date.
            Data1 data(nullptr, "C1_former");
            QString error;
            QVERIFY2(data.connectC1(former.settings(), &error), qPrintable(error));
            QSqlDatabase c1 = data.C1();
            QCOMPARE(
                scalar(c1, "SELECT COUNT(*) FROM UTILISATEUR_TACHE WHERE UTILISATEUR = 'parti'")
                    .toInt(),
                0);
            QCOMPARE(
                scalar(
                    c1,
                    "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'JR_UTILISATEUR'")
                    .toInt(),
                1);

            std::vector<security::Converted> drawn;
            QStringList refused;
            QVERIFY2(security::convertUsers(c1, kAdminPassword, &drawn, &refused, &error),
                     qPrintable(error));
            QCOMPARE(refused, QStringList{longName}); // too long for the server: kept, said
            QCOMPARE(int(drawn.size()), 1);
            QCOMPARE(drawn[0].user, nadia);
            const QString nadiaPassword = drawn[0].password;
            // The column stays while a user could not be converted.
            const char* hasPass =
                "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'UTILISATEUR' "
                "AND RDB$FIELD_NAME = 'PASS'";
            QCOMPARE(scalar(c1, hasPass).toInt(), 1);
            exec(c1, "UPDATE UTILISATEUR SET UTILISATEUR = 'Amine B.' WHERE UTILISATEUR = ?",
                 {longName});
            drawn.clear();
            refused.clear();
            QVERIFY2(security::convertUsers(c1, kAdminPassword, &drawn, &refused, &error),
                     qPrintable(error));
            made << "Amine B.";
            QVERIFY(refused.isEmpty());
            QCOMPARE(int(drawn.size()), 1); // only the renamed one is new
            QCOMPARE(scalar(c1, hasPass).toInt(), 0);
            data.disconnectC1();

            // Everyone logs in: admin with his password, nadia with the one drawn
            // for her, and she holds what she held.
            const auto login = [&](const QString& user, const QString& password) {
                ConnectionSettings s = former.settings();
                s.user = security::quoted(user);
                s.password = password;
                QSqlDatabase c = s.connection(QStringLiteral("former_%1").arg(++connections));
                c.open();
                return c;
            };
            QVERIFY(login("admin", kAdminPassword).isOpen());
            QVERIFY(login("Amine B.", drawn[0].password).isOpen());
            QSqlDatabase n = login(nadia, nadiaPassword);
            QVERIFY(n.isOpen());
            test::fixture::project(former.other(), 1);
            test::fixture::supplier(former.other(), "COSIDER");
            const Outcome o =
                run(n, "INSERT INTO ACHAT (NUM_ACHAT, FOURNISSEUR, NUM_PROJET, HT, TAXE_TVA, TVA, "
                       "MODE_REGLEMENT) VALUES (1, 'COSIDER', 1, 0, 0, 0, 'Espèces')");
            QVERIFY2(o.ok, qPrintable(o.text));
            QVERIFY(!run(n, "INSERT INTO COMPTES (COMPTE1) VALUES ('BNA')").ok);
        }
        cleanup(); // before the database is dropped
    }
};

QTEST_GUILESS_MAIN(TestSecurity)
#include "tst_security.moc"
