// Whether a row is used, and where, from the database's own foreign keys:
// the tables naming it (each once, in the keys' order), a key that deletes
// its rows with the parent and the tables the caller removes with it left
// out, a key of several columns matched by its columns, and a table added
// later with its key counted by the screens' checks without any list to
// change.

#include "data/Data1.h"
#include "data/RowSet.h"
#include "data/Usage.h"
#include "projects/ProjetQueries.h"
#include "purchases/PurchaseQueries.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"
#include "treasury/TreasuryQueries.h"
#include "workers/WorkerQueries.h"

#include <QTest>

using namespace dalu;

class TstUsage : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    QSqlDatabase db() { return data1.C1(); }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        // A parent with a key of one column and a unique key of two; children
        // naming it by each, one whose rows go with it.
        exec(db(), "CREATE TABLE U_PARENT (K INTEGER NOT NULL PRIMARY KEY, A INTEGER NOT NULL, "
                   "B VARCHAR(10) NOT NULL, CONSTRAINT UQ_U_PARENT UNIQUE (A, B))");
        exec(db(), "CREATE TABLE U_ROW (N INTEGER, PK INTEGER REFERENCES U_PARENT (K))");
        exec(db(), "CREATE TABLE U_PAIR (N INTEGER, PB VARCHAR(10), PA INTEGER, "
                   "FOREIGN KEY (PA, PB) REFERENCES U_PARENT (A, B))");
        exec(db(), "CREATE TABLE U_OWNED (N INTEGER, PK INTEGER REFERENCES U_PARENT (K) "
                   "ON DELETE CASCADE)");
        exec(db(), "CREATE TABLE U_TWICE (P1 INTEGER REFERENCES U_PARENT (K), "
                   "P2 INTEGER REFERENCES U_PARENT (K))");
        exec(db(), "INSERT INTO U_PARENT (K, A, B) VALUES (1, 10, 'X')");
        exec(db(), "INSERT INTO U_PARENT (K, A, B) VALUES (2, 20, 'Y')");
    }

    void theKeysSayWhere() {
        const QString parent("U_PARENT");
        const usage::Key one{{"K", 1}}, two{{"K", 2}}, pair{{"B", "X"}, {"A", 10}};
        QCOMPARE(usage::usedIn(db(), parent, one), QStringList());
        QVERIFY(!usage::isUsed(db(), parent, one));

        exec(db(), "INSERT INTO U_OWNED (N, PK) VALUES (1, 1)");
        QCOMPARE(usage::usedIn(db(), parent, one), QStringList()); // goes with its parent
        exec(db(), "INSERT INTO U_ROW (N, PK) VALUES (1, 1)");
        exec(db(), "INSERT INTO U_TWICE (P1, P2) VALUES (NULL, 1)");
        QCOMPARE(usage::usedIn(db(), parent, one), QStringList({"U_ROW", "U_TWICE"}));
        QVERIFY(usage::isUsed(db(), parent, one));
        QCOMPARE(usage::usedIn(db(), parent, one, {"U_ROW"}), QStringList({"U_TWICE"}));
        QCOMPARE(usage::usedIn(db(), parent, two), QStringList());

        // The two-column key, its columns in another order than the key's.
        QCOMPARE(usage::usedIn(db(), parent, pair), QStringList());
        exec(db(), "INSERT INTO U_PAIR (N, PA, PB) VALUES (1, 10, 'X')");
        QCOMPARE(usage::usedIn(db(), parent, pair), QStringList({"U_PAIR"}));
        QCOMPARE(usage::usedIn(db(), parent, {{"A", 20}, {"B", "Y"}}), QStringList());
        QCOMPARE(usage::usedIn(db(), parent, {{"A", 10}, {"B", "Y"}}), QStringList());

        const std::vector<usage::Reference> refs = usage::referencesTo(db(), parent);
        QCOMPARE(int(refs.size()), 5);
        for (const usage::Reference& r : refs)
            if (r.table == "U_PAIR") {
                QCOMPARE(r.columns, QStringList({"PA", "PB"}));
                QCOMPARE(r.referenced, QStringList({"A", "B"}));
                QVERIFY(!r.cascade);
            } else {
                QCOMPARE(r.referenced, QStringList({"K"}));
                QCOMPARE(r.cascade, r.table == "U_OWNED");
            }
    }

    // The screens' checks count a table added later with its key.
    void aNewTableIsCountedByTheScreensChecks() {
        test::fixture::worker(db(), "OMAR");
        test::fixture::project(db(), 7);
        test::fixture::account(db(), "BNA");
        test::fixture::supplier(db(), "ENACT");
        test::fixture::product(db(), "CIMENT");
        QVERIFY(!workers::ouvrierUsed(db(), "OMAR"));
        QVERIFY(!projet::projetUsed(db(), 7));
        QVERIFY(!treasury::accountUsed(db(), "BNA"));
        QVERIFY(!purchases::fournisseurUsed(db(), "ENACT"));
        QVERIFY(!purchases::produitUsed(db(), "CIMENT"));
        exec(db(), "CREATE TABLE U_LOCATION (NUM INTEGER, "
                   "OUVRIER VARCHAR(150) REFERENCES OUVRIER (OUVRIER), "
                   "NUM_PROJET INTEGER REFERENCES PROJET (NUM_PROJET), "
                   "COMPTE1 VARCHAR(50) REFERENCES COMPTES (COMPTE1), "
                   "FOURNISSEUR VARCHAR(255) REFERENCES FOURNISSEUR (FOURNISSEUR), "
                   "PRODUIT VARCHAR(100) REFERENCES PRODUIT (PRODUIT))");
        exec(db(), "INSERT INTO U_LOCATION VALUES (1, 'OMAR', 7, 'BNA', 'ENACT', 'CIMENT')");
        QVERIFY(workers::ouvrierUsed(db(), "OMAR"));
        QVERIFY(projet::projetUsed(db(), 7));
        QVERIFY(treasury::accountUsed(db(), "BNA"));
        QVERIFY(purchases::fournisseurUsed(db(), "ENACT"));
        QVERIFY(purchases::produitUsed(db(), "CIMENT"));
        // A supplier's opening balances go with him: they alone do not count.
        exec(db(), "DELETE FROM U_LOCATION");
        exec(db(), "INSERT INTO FOURNISSEUR_SOLDE_INITIAL (FOURNISSEUR, NUM_PROJET, "
                   "SOLDE_INITIAL) VALUES ('ENACT', 7, 100)");
        QVERIFY(!purchases::fournisseurUsed(db(), "ENACT"));
        QVERIFY(projet::projetUsed(db(), 7));
    }
};

QTEST_MAIN(TstUsage)
#include "tst_usage.moc"
