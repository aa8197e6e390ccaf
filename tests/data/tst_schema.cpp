// The database made from schema.sql against the C++ descriptors, its keys,
// its cascades, its events and its initial rows.

#include "data/DatabaseCreator.h"
#include "data/DbError.h"
#include "data/RowSet.h"
#include "data/Schema.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"

#include <QSqlQuery>
#include <QtTest>

using namespace dalu;

// Reads Firebird's system tables and compares them with the descriptors in both directions, then
// tries the constraints with real rows. Everything goes through one plain connection, without
// Record or Data1, so a refusal seen here comes from the database alone. The tests share that
// database and run in the order they are declared; several count whole tables, so a row added by
// an earlier test can break a later one.
class TestSchema : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    QSqlDatabase db() { return tdb.other(); }
    int count(const QString& sql, const QVariantList& p = {}) { return scalar(db(), sql, p).toInt(); }

private slots:
    void splitsScriptWithTerminatorBlocks() {
        // SET TERM makes ^ the terminator, so that the semicolon inside the trigger body does not
        // end the statement.
        const QStringList s = DatabaseCreator::splitStatements(
            "-- note\nCREATE TABLE A (X INTEGER);\n\nSET TERM ^ ;\nCREATE TRIGGER T FOR A "
            "AS BEGIN POST_EVENT 'E'; END^\nSET TERM ; ^\nINSERT INTO A VALUES (1);\n");
        // The table, the trigger and the insert: the SET TERM lines only steer the splitting and
        // are not returned.
        QCOMPARE(s.size(), 3);
        QCOMPARE(s[1], QString("CREATE TRIGGER T FOR A AS BEGIN POST_EVENT 'E'; END"));
        QCOMPARE(s[2], QString("INSERT INTO A VALUES (1)"));
    }

    void descriptorsMatchTheLiveDatabase() {
        // The system flag leaves out Firebird's own tables, and TRIM removes the padding of system
        // names. NOT NULL may be set on the column or on its domain, so both flags are tried
        // before 0. The order by position matters for the comparison of column lists at the end.
        const RowSet live = RowSet::fetch(db(),
            "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, "
            "F.RDB$CHARACTER_LENGTH, COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0), "
            "F.RDB$FIELD_SUB_TYPE, RF.RDB$FIELD_POSITION "
            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
            "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
            "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1, RF.RDB$FIELD_POSITION");
        // Filled during the first pass, then compared with the descriptors in the second.
        QHash<QString, QStringList> liveColumns;
        for (int r = 0; r < live.rowCount(); ++r) {
            const QString table = live.value(r, 0).toString(), col = live.value(r, 1).toString();
            liveColumns[table] << col;
            const TableDef* t = schema::find(table);
            QVERIFY2(t, qPrintable("table not described: " + table));
            const ColumnDef* c = t->column(col);
            QVERIFY2(c, qPrintable("column not described: " + table + "." + col));
            const int type = live.value(r, 2).toInt();
            // Firebird's own numbers for the column types; a ColType not named here is expected to
            // be a blob, 261.
            const int expected = c->type == ColType::Integer   ? 8
                                 : c->type == ColType::Double  ? 27
                                 : c->type == ColType::Varchar ? 37
                                 : c->type == ColType::Date    ? 12
                                 : c->type == ColType::Timestamp ? 35
                                                                 : 261;
            QVERIFY2(type == expected, qPrintable(table + "." + col + " type " + QString::number(type)));
            // The length is in characters, not bytes, as is the size in the descriptor.
            if (c->type == ColType::Varchar)
                QVERIFY2(live.value(r, 3).toInt() == c->size, qPrintable(table + "." + col + " size"));
            QVERIFY2((live.value(r, 4).toInt() == 1) == c->notNull,
                     qPrintable(table + "." + col + " NOT NULL"));
        }
        // The other direction: the loop above cannot see what is described but absent from the
        // database. A missing table gives an empty list here, which differs from its described
        // columns.
        for (const TableDef& t : schema::tables()) {
            QStringList described;
            for (const ColumnDef& c : t.columns) described << c.name;
            QCOMPARE(liveColumns.value(t.name), described); // same columns, same order
        }
    }

    void keysMatchTheDescriptors() {
        for (const TableDef& t : schema::tables()) {
            // Goes from the constraint to its index and then to the index's columns. They are
            // sorted by their place in the key, so a composite key with its columns swapped fails
            // too.
            const RowSet pk = RowSet::fetch(db(),
                "SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS RC "
                "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
                "WHERE RC.RDB$RELATION_NAME = ? AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                "ORDER BY S.RDB$FIELD_POSITION", {t.name});
            QStringList cols;
            for (int r = 0; r < pk.rowCount(); ++r) cols << pk.value(r, 0).toString();
            QCOMPARE(cols, t.key);
        }
    }

    void everyTableButProductsAndCategoriesPostsItsEvent() {
        for (const TableDef& t : schema::tables()) {
            // Only active triggers count. The quotes around the event name belong to the search,
            // so a name that merely begins another one does not match.
            const int n = count("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME = ? "
                                "AND RDB$TRIGGER_TYPE = 114 AND RDB$TRIGGER_INACTIVE = 0 "
                                "AND RDB$TRIGGER_SOURCE CONTAINING ?",
                                {t.name, "POST_EVENT '" + t.eventName() + "'"});
            // Exactly one: a second trigger posting the same event fails as well as a missing one.
            QVERIFY2(n == (t.postsEvent ? 1 : 0), qPrintable(t.name));
        }
        // The loop only shows that flag and trigger agree; these two lines fix which tables are
        // meant to be silent.
        QVERIFY(!schema::table("PRODUIT").postsEvent);
        QVERIFY(!schema::table("CATEGORIE").postsEvent);
    }

    void initialRows() {
        QCOMPARE(scalar(db(), "SELECT ACTIF FROM UTILISATEUR WHERE UTILISATEUR = 'admin'").toInt(), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM UTILISATEUR"), 1);
        for (const QString& task : schema::initialTasks())
            QVERIFY2(count("SELECT COUNT(*) FROM UTILISATEUR_TACHE WHERE UTILISATEUR = 'admin' "
                           "AND TACHE = ? AND VALIDE = 1", {task}) == 1, qPrintable(task));
        // With the loop above, which finds each expected task, an equal count means there is no
        // extra one.
        QCOMPARE(count("SELECT COUNT(*) FROM TACHE"), int(schema::initialTasks().size()));
        QCOMPARE(count("SELECT COUNT(*) FROM COMPTES WHERE COMPTE1 = 'CAISSE'"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM CATEGORIE WHERE CATEGORIE = 'Encaissement' AND ENCAISSEMENT = 1"), 1);
        // Both names must be there with 0: if one is missing or marked as a receipt, the count
        // falls to 1.
        QCOMPARE(count("SELECT COUNT(*) FROM CATEGORIE WHERE CATEGORIE IN ('Decaissement', 'FRAIS') AND ENCAISSEMENT = 0"), 2);
    }

    void secondLineForTheSameWorksOfAStatementIsRefused() {
        test::fixture::contract(db(), 1, 1);
        exec(db(), "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION) VALUES (1, 1, 1)");
        // Only the quantity is a parameter, so two runs give the same statement, block and works.
        const QString line = "INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, "
                             "N_SITUATION, BLOC, TRAVAUX, QTE) VALUES (1, 1, 1, 'A', 'BETON', ?)";
        exec(db(), line, {3.0});
        try {
            // A different quantity, 4 after 3, so the refusal cannot depend on the two lines being
            // identical.
            exec(db(), line, {4.0});
            QFAIL("duplicate accepted");
        } catch (const DbError& e) {
            QVERIFY(e.isKeyViolation());
        }
        // Same name, other case: another works item.
        exec(db(), "INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, N_SITUATION, "
                   "BLOC, TRAVAUX) VALUES (1, 1, 1, 'A', 'beton')");
    }

    void blockWorksNumberIsUnique() {
        // The number is fixed at 7 and only the works item changes.
        const QString ins = "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, "
                            "TRAVAUX, NUM_P_C_B_T) VALUES (1, 1, 'A', ?, 7)";
        test::fixture::block(db(), 1, 1, "A");
        test::fixture::works(db(), "X");
        test::fixture::works(db(), "Y");
        exec(db(), ins, {"X"});
        // Y exists and is not yet in the block, so the repeated 7 is the one thing left to refuse.
        // The macro passes only if a DbError is thrown.
        QVERIFY_THROWS_EXCEPTION(DbError, exec(db(), ins, {"Y"}));
    }

    void deletedStatementsAndPurchasesTakeTheirLines() {
        // Project 5 is used by no other test, so the count below sees only this test's lines.
        test::fixture::contract(db(), 5, 1);
        exec(db(), "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION) VALUES (5, 1, 1)");
        exec(db(), "INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, N_SITUATION, "
                   "BLOC, TRAVAUX) VALUES (5, 1, 1, 'B', 'T')");
        // Only the statement is deleted; its line has to go by the cascade.
        exec(db(), "DELETE FROM PROJET_CONTRAT_SITUATION WHERE NUM_PROJET = 5");
        QCOMPARE(count("SELECT COUNT(*) FROM PROJET_CONTRAT_SITUATION_LIG WHERE NUM_PROJET = 5"), 0);

        exec(db(), "INSERT INTO ACHAT (NUM_ACHAT, NUM_PROJET, HT, TAXE_TVA, TVA, MODE_REGLEMENT) "
                   "VALUES (1, 5, 0, 0, 0, 'Espèces')");
        test::fixture::product(db(), "CIMENT");
        exec(db(), "INSERT INTO ACHAT_LIG (NUM_ACHAT, PRODUIT, QTE) VALUES (1, 'CIMENT', 2)");
        // The same product twice in one purchase is accepted, unlike the same works twice in a
        // statement.
        exec(db(), "INSERT INTO ACHAT_LIG (NUM_ACHAT, PRODUIT, QTE) VALUES (1, 'CIMENT', 3)");
        exec(db(), "DELETE FROM ACHAT WHERE NUM_ACHAT = 1");
        QCOMPARE(count("SELECT COUNT(*) FROM ACHAT_LIG"), 0);
    }

    void deletionsThatWouldOrphanRowsAreRefused() {
        // A worker with payments, a project named by a payment: the database
        // itself refuses to leave the payment without its parent.
        test::fixture::worker(db(), "ALI");
        exec(db(), "INSERT INTO OUVRIER_VERSEMENT (NUM_VERSEMENT, OUVRIER, VERSEMENT) VALUES (1, 'ALI', 10)");
        try {
            // The worker is named by the payment just added, so exec must throw; QFAIL runs only
            // if the delete went through.
            exec(db(), "DELETE FROM OUVRIER WHERE OUVRIER = 'ALI'");
            QFAIL("worker with a payment deleted");
        } catch (const DbError& e) {
            QVERIFY(e.isForeignKeyViolation());
        }
        test::fixture::contract(db(), 9, 1);
        exec(db(), "INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, "
                   "DATE_PAIEMENT, MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT) "
                   "VALUES (9, 1, 1, CURRENT_DATE, 'Cheque', 'CAISSE', 0, 5)");
        // The payment hangs on the contract and the contract on the project, so the delete is
        // refused even though it names only the project.
        QVERIFY_THROWS_EXCEPTION(DbError, exec(db(), "DELETE FROM PROJET WHERE NUM_PROJET = 9"));
        // Both refused deletes left the payments in place. The counts take in the whole tables, so
        // no earlier test may add a payment.
        QCOMPARE(count("SELECT COUNT(*) FROM OUVRIER_VERSEMENT"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM PROJET_CONTRAT_PAIEMENT"), 1);
        // A works item named by nothing goes.
        test::fixture::works(db(), "SEUL");
        // Needs no check after it: exec throws if the server refuses.
        exec(db(), "DELETE FROM TRAVAUX WHERE TRAVAUX = 'SEUL'");
    }

    void arabicTextRoundTrips() {
        // The texts are bound as parameters, so they pass through the connection's character set
        // on the way in and again on the way out.
        exec(db(), "INSERT INTO IDENTITE (ENTREPRISE, ENTREPRISE_AR) VALUES (?, ?)",
             {QString("Société Générale"), QString::fromUtf8("شركة الأشغال")});
        QCOMPARE(scalar(db(), "SELECT ENTREPRISE_AR FROM IDENTITE").toString(),
                 QString::fromUtf8("شركة الأشغال"));
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
