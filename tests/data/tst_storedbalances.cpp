// The balances the database keeps per pair (a worker on a project, a supplier
// on a project) and per account and day: whatever another workstation writes — a row added,
// changed, moved to another pair, deleted, deleted with its parent — the balances the screens read
// from the stored rows are those the source rows give (held-out cash movement categories still held
// out); two workstations writing the same stored row at once both save; and a database made before
// the balances were kept gains them.

#include "data/Data1.h"
#include "data/DatabaseCreator.h"
#include "data/Ledger.h"
#include "data/Record.h"
#include "data/RowSet.h"
#include "data/Schema.h"
#include "purchases/PurchaseQueries.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"
#include "workers/WorkerQueries.h"

#include <QDateTime>
#include <QTest>
#include <algorithm>
#include <functional>

using namespace dalu;

namespace {

// Takes the ledger by value, so clearing stored changes only this copy; ledger::balances() then
// sums the source rows. Comparing the result with the untouched ledger is how differences() sets
// kept figures against computed ones.
ledger::Ledger live(ledger::Ledger l) {
    l.stored.reset();
    return l;
}

// The supplier list's ledger: the per-project one summed over the projects.
ledger::Ledger perSupplier(ledger::Ledger l) {
    // Both the ledger's pair and each source's pair must shrink to the same single column. last()
    // relies on the supplier being the final column of each source's pair, after the project; a
    // source listing them the other way round would be grouped by project. The stored table stays
    // set, so the sum over projects is also checked against it.
    l.pair = {"FOURNISSEUR"};
    for (ledger::Source& s : l.sources)
        s.pair = {s.pair.last()};
    return l;
}

// Builds the text that matches a stored row with its computed one, such as "ALI / 1". A null gets
// its own spelling because toString() would make it empty, and a row without a project would then
// look like one whose key is an empty text.
QString keyOf(const RowSet& rs, int r, const QStringList& pair) {
    QStringList k;
    for (const QString& p : pair) {
        const QVariant v = rs.value(r, p);
        k << (v.isNull() ? QStringLiteral("<null>") : v.toString());
    }
    return k.join(" / ");
}

// Empty when the ledger read from its stored table gives the rows its
// sources give, pair for pair, to the cent.
QString differences(const QSqlDatabase& db, const ledger::Ledger& l) {
    // Each key maps to the ledger's columns in order, followed by the balance, so both lists have
    // columns.size() + 1 figures and the last index is the balance.
    QHash<QString, QList<double>> stored, computed;
    for (auto [q, into] : {std::pair{ledger::balances(l), &stored},
                           std::pair{ledger::balances(live(l)), &computed}}) {
        const RowSet rs = RowSet::fetch(db, q.sql, q.params);
        for (int r = 0; r < rs.rowCount(); ++r) {
            QList<double> v;
            for (const ledger::Column& c : l.columns)
                v << rs.value(r, c.name).toDouble();
            v << rs.value(r, l.balance).toDouble();
            const QString k = keyOf(rs, r, l.pair);
            // A second row for a pair ends the comparison at once: inserting it would replace the
            // first in the hash and hide the duplicate.
            if (into->contains(k)) return "pair listed twice: " + k;
            into->insert(k, v);
        }
    }
    QStringList out;
    // The first pass finds pairs absent from the stored side and figures that differ; the second,
    // over stored, finds rows whose sources are gone. The continue matters, since operator[] on a
    // missing key would insert an empty list and the index would run past its end. Amounts are
    // doubles, so less than half a cent is ignored: 301.00 against 301.004 passes, 301.00 against
    // 301.01 is reported.
    for (auto it = computed.cbegin(); it != computed.cend(); ++it) {
        if (!stored.contains(it.key())) {
            out << it.key() + " missing";
            continue;
        }
        for (int i = 0; i < it.value().size(); ++i)
            if (qAbs(stored[it.key()][i] - it.value()[i]) > 0.005)
                out << QString("%1 column %2: %3 stored, %4 from rows")
                           .arg(it.key())
                           .arg(i)
                           .arg(stored[it.key()][i], 0, 'f', 2)
                           .arg(it.value()[i], 0, 'f', 2);
    }
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (!computed.contains(it.key())) out << it.key() + " has no source row";
    return out.join("; ");
}

// The accounts' balances summed from every source row, as they were read
// before the database kept them.
const char* kComptesFromRows =
    "SELECT C.COMPTE1, B.SOLDE FROM COMPTES C JOIN ("
    " SELECT U.COMPTE1, SUM(U.M) AS SOLDE FROM ("
    "  SELECT COMPTE1, COALESCE(SOLDE_INITIAL, 0) AS M FROM COMPTES"
    "  UNION ALL SELECT COMPTE1, SUM(MONTANT) FROM PROJET_CONTRAT_PAIEMENT GROUP BY COMPTE1"
    "  UNION ALL SELECT COMPTE1, SUM(CASE WHEN CATEGORIE = 'Encaissement' OR"
    "   (CATEGORIE = 'Transfert entre comptes' AND ENCAISSEMENT_DECAISSEMENT = 'Encaissement')"
    "   THEN MONTANT ELSE -MONTANT END) FROM ENCAISSEMENT_DECAISSEMENT"
    "   WHERE CATEGORIE IN ('Encaissement', 'Decaissement', 'FRAIS', 'Transfert entre comptes')"
    "   GROUP BY COMPTE1"
    "  UNION ALL SELECT CAST('CAISSE' AS VARCHAR(50)), -SUM(VERSEMENT) FROM OUVRIER_VERSEMENT"
    "  UNION ALL SELECT COMPTE1, -SUM(VERSEMENT) FROM ACHAT GROUP BY COMPTE1"
    " ) U WHERE U.M IS NOT NULL GROUP BY U.COMPTE1"
    ") B ON B.COMPTE1 = C.COMPTE1 ORDER BY C.COMPTE1";

} // namespace

// Runs each kind of write through a second connection (tdb.other(), tdb.otherExec()) while the
// test's own connection, db(), reads the result, and asks mismatches() whether stored and computed
// balances still agree. The slots share one database and Qt Test runs them in the order declared,
// so rows pile up from one to the next: the first fills the worker and supplier balances, the
// second the account days, and the last needs all three stored tables to have rows. Moving or
// removing a slot can therefore break a later one.
class TstStoredBalances : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // Declared after tdb, so it is destroyed first, while the test database object still exists.
    Data1 data1;
    QSqlDatabase db() { return data1.C1(); }

    // Gives an empty string when all balances agree, otherwise every disagreement in one message.
    // It works at two levels: the lists as the screens read them, then each stored table against
    // its sources through schema::storedDifferences(). The second is needed because a sum can be
    // right over wrong parts, for instance an amount kept under the wrong day of the right
    // account.
    QString mismatches() {
        QStringList out;
        const std::pair<const char*, ledger::Ledger> ledgers[] = {
            {"workers", workers::balanceLedger()},
            {"suppliers per project", purchases::projectLedger()},
            {"suppliers", perSupplier(purchases::projectLedger())}};
        for (const auto& [name, l] : ledgers) {
            const QString d = differences(db(), l);
            if (!d.isEmpty()) out << QString(name) + ": " + d;
        }
        // The two lists are compared by position, so both queries must sort accounts alike;
        // kComptesFromRows orders by COMPTE1. If the counts differ that is noted first, and the
        // loop stops at the shorter list so that no row is read past its end.
        const RowSet read = RowSet::fetch(db(), Data1::comptesSql());
        const RowSet summed = RowSet::fetch(db(), kComptesFromRows);
        if (read.rowCount() != summed.rowCount()) out << "accounts listed differ";
        for (int r = 0; r < std::min(read.rowCount(), summed.rowCount()); ++r)
            if (read.value(r, "COMPTE1") != summed.value(r, 0) ||
                qAbs(read.value(r, "SOLDE").toDouble() - summed.value(r, 1).toDouble()) > 0.005)
                out << QString("account %1: %2 read, %3 from rows")
                           .arg(summed.value(r, 0).toString())
                           .arg(read.value(r, "SOLDE").toDouble(), 0, 'f', 2)
                           .arg(summed.value(r, 1).toDouble(), 0, 'f', 2);
        // Every stored row, day by day for the accounts.
        for (const StoredTable& t : schema::storedTables())
            if (const int n = scalar(db(), schema::storedDifferences(t)).toInt())
                out << QString("%1: %2 rows apart from their sources").arg(t.name).arg(n);
        return out.join(" | ");
    }
    // The table name goes into the SQL text because an identifier cannot be bound as a parameter;
    // callers pass literals.
    int storedRows(const char* table) {
        return scalar(db(), QString("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        // Projects 1 and 2 each get one BETON and one FER row. The tests look up block works by
        // project and trade alone, which needs that combination to name a single row.
        for (int p : {1, 2}) {
            test::fixture::blockWorks(db(), p, 1, "BLOC A", "BETON");
            test::fixture::blockWorks(db(), p, 1, "BLOC A", "FER");
        }
        for (const char* w : {"ALI", "SAID"})
            test::fixture::worker(db(), w);
        for (const char* f : {"SARL BETON", "ETS FER"})
            test::fixture::supplier(db(), f);
        test::fixture::product(db(), "CIMENT");
    }

    void everyChangeElsewhereKeepsTheBalances() {
        // Used as a single value inside other statements, so it must match no more than one row.
        // Once the step that moves block works has run, project 2 has BETON on two blocks and
        // project 1 has none, so later steps can only ask for combinations that are still unique,
        // such as project 1 and FER.
        const QString pcbt =
            "(SELECT NUM_P_C_B_T FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE NUM_PROJET = "
            "%1 AND TRAVAUX = '%2')";
        // Mixes two kinds of placeholder: arg() fills %1 (project) then %2 (trade) in the text,
        // and the question marks are bound. QTE is fixed at 2, so the TOTAL passed is twice the
        // price: 150.5 gives 301.0. The row names no project itself; that comes through the block
        // works.
        const QString mitrage =
            "INSERT INTO OUVRIER_MITRAGE (NUM_OPERATION, OUVRIER, QTE, PRIX, TOTAL, "
            "NUM_P_C_B_T) VALUES (?, ?, 2, ?, ?, " +
            pcbt + ")";
        const QString journee =
            "INSERT INTO OUVRIER_JOURNEE (NUM_OPERATION, OUVRIER, NUM_PROJET, TOTAL) "
            "VALUES (?, ?, ?, ?)";
        const QString versement =
            "INSERT INTO OUVRIER_VERSEMENT (NUM_VERSEMENT, OUVRIER, NUM_PROJET, "
            "VERSEMENT) VALUES (?, ?, ?, ?)";
        const QString achat =
            "INSERT INTO ACHAT (NUM_ACHAT, FOURNISSEUR, NUM_PROJET, HT, TAXE_TVA, TVA, "
            "MODE_REGLEMENT, VERSEMENT, REMISE) VALUES (?, ?, ?, 0, 19, 0, 'Espèces', ?, 0)";
        const QString ligne = "INSERT INTO ACHAT_LIG (NUM_ACHAT, PRODUIT, QTE, PRIX_ACHAT) VALUES "
                              "(?, 'CIMENT', ?, ?)";
        // The text names the step in a failure message. The lambdas capture the statement strings
        // by reference, so they can only run while this method is active.
        struct Step {
            const char* what;
            std::function<void()> change;
        };
        const Step steps[] = {
            {"rows of every source",
             [&] {
                 tdb.otherExec(
                     "INSERT INTO OUVRIER_SOLDE_INITIAL (OUVRIER, NUM_PROJET, SOLDE_INITIAL) "
                     "VALUES ('ALI', 1, 1000.10)");
                 tdb.otherExec(mitrage.arg(1).arg("BETON"), {1, "ALI", 150.5, 301.0});
                 tdb.otherExec(mitrage.arg(2).arg("FER"), {2, "ALI", 80.25, 160.5});
                 tdb.otherExec(mitrage.arg(1).arg("FER"), {3, "SAID", 10.0, 20.0});
                 tdb.otherExec(journee, {1, "ALI", 1, 2500.0});
                 tdb.otherExec(journee, {2, "SAID", 2, 1200.0});
                 tdb.otherExec(versement, {1, "ALI", 1, 900.0});
                 tdb.otherExec(versement, {2, "SAID", 1, 400.0});
                 tdb.otherExec("INSERT INTO FOURNISSEUR_SOLDE_INITIAL (FOURNISSEUR, NUM_PROJET, "
                               "SOLDE_INITIAL) VALUES ('SARL BETON', 2, 5000)");
                 // Purchase 1 enters with HT at 0 and gets its amounts from its lines: 10 x 850 +
                 // 2.5 x 120 = 8800. Each line insert must therefore reach the supplier's balance
                 // although the ACHAT row itself was written earlier.
                 tdb.otherExec(achat, {1, "SARL BETON", 1, 1000.0});
                 tdb.otherExec(ligne, {1, 10.0, 850.0});
                 tdb.otherExec(ligne, {1, 2.5, 120.0});
                 tdb.otherExec(achat, {2, "ETS FER", 2, 0.0});
                 tdb.otherExec(ligne, {2, 4.0, 99.99});
             }},
            {"amounts changed",
             [&] {
                 tdb.otherExec(
                     "UPDATE OUVRIER_SOLDE_INITIAL SET SOLDE_INITIAL = 750 WHERE OUVRIER = 'ALI'");
                 tdb.otherExec("UPDATE OUVRIER_MITRAGE SET TOTAL = 333.33 WHERE NUM_OPERATION = 1");
                 tdb.otherExec("UPDATE OUVRIER_JOURNEE SET TOTAL = 2600 WHERE NUM_OPERATION = 1");
                 tdb.otherExec(
                     "UPDATE OUVRIER_VERSEMENT SET VERSEMENT = 950 WHERE NUM_VERSEMENT = 1");
                 tdb.otherExec("UPDATE FOURNISSEUR_SOLDE_INITIAL SET SOLDE_INITIAL = 4500");
                 tdb.otherExec(
                     "UPDATE ACHAT SET VERSEMENT = 1500, REMISE = 100 WHERE NUM_ACHAT = 1");
             }},
            {"a purchase line changed and one deleted (the net follows)",
             [&] {
                 tdb.otherExec(
                     "UPDATE ACHAT_LIG SET QTE = 12 WHERE NUM_ACHAT = 1 AND PRIX_ACHAT = 850");
                 tdb.otherExec("DELETE FROM ACHAT_LIG WHERE NUM_ACHAT = 1 AND PRIX_ACHAT = 120");
             }},
            {"rows moved to another worker, project or supplier",
             [&] {
                 // A move has to change two stored rows, the pair left and the pair joined. This
                 // one and the next take away SAID's only day work on project 2 and his payment on
                 // project 1, so "SAID / 2" has no source row left here and must disappear rather
                 // than stay at zero.
                 tdb.otherExec("UPDATE OUVRIER_JOURNEE SET NUM_PROJET = 1 WHERE NUM_OPERATION = 2");
                 tdb.otherExec("UPDATE OUVRIER_VERSEMENT SET OUVRIER = 'ALI', NUM_PROJET = 2 WHERE "
                               "NUM_VERSEMENT = 2");
                 tdb.otherExec(
                     "UPDATE OUVRIER_SOLDE_INITIAL SET NUM_PROJET = 2 WHERE OUVRIER = 'ALI'");
                 // Only the ACHAT row is written, yet the amounts of its lines must go with it
                 // from SARL BETON on project 1 to ETS FER on project 2.
                 tdb.otherExec("UPDATE ACHAT SET FOURNISSEUR = 'ETS FER', NUM_PROJET = 2 WHERE "
                               "NUM_ACHAT = 1");
                 tdb.otherExec("UPDATE FOURNISSEUR_SOLDE_INITIAL SET NUM_PROJET = 1");
             }},
            {"measured work moved to works of another project",
             [&] {
                 tdb.otherExec("UPDATE OUVRIER_MITRAGE SET NUM_P_C_B_T = " +
                               pcbt.arg(2).arg("BETON") + " WHERE NUM_OPERATION = 3");
             }},
            {"block works moved to another project, their measured work with them",
             [&] {
                 // Project 2 already has BETON on BLOC A, so the moved works go to a new block,
                 // which has to be created first. Operation 1 follows its works: ALI's 333.33
                 // passes from project 1 to project 2 without any write to OUVRIER_MITRAGE.
                 test::fixture::block(tdb.other(), 2, 1, "BLOC B");
                 tdb.otherExec(
                     "UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET NUM_PROJET = 2, BLOC = 'BLOC B' "
                     "WHERE NUM_PROJET = 1 AND TRAVAUX = 'BETON'");
             }},
            {"rows without a worker, a project or a supplier",
             [&] {
                 // An empty QVariant is bound as NULL. Incomplete rows must be treated alike by
                 // the stored and the computed side, whether they form a pair or not; keyOf()
                 // keeps such pairs apart from named ones.
                 tdb.otherExec(journee, {3, QVariant(), QVariant(), 70.0});
                 tdb.otherExec(versement, {3, "SAID", QVariant(), 30.0});
                 tdb.otherExec("INSERT INTO OUVRIER_MITRAGE (NUM_OPERATION, OUVRIER, TOTAL) VALUES "
                               "(4, 'SAID', 45)");
                 tdb.otherExec(achat, {3, QVariant(), 1, 10.0});
             }},
            {"measured work gets its block works",
             [&] {
                 // Operation 4 had no block works and so no project. Naming the FER works of
                 // project 1 brings its 45 into SAID's balance there, which the figures at the end
                 // of this test count on.
                 tdb.otherExec("UPDATE OUVRIER_MITRAGE SET NUM_P_C_B_T = " +
                               pcbt.arg(1).arg("FER") + " WHERE NUM_OPERATION = 4");
             }},
            {"rows deleted, the last of their pair among them",
             [&] {
                 // Operation 3 is the only row without a worker, so deleting it must also remove
                 // any stored row kept for it.
                 tdb.otherExec("DELETE FROM OUVRIER_JOURNEE WHERE NUM_OPERATION = 3");
                 tdb.otherExec("DELETE FROM OUVRIER_MITRAGE WHERE NUM_OPERATION = 2");
                 tdb.otherExec("DELETE FROM OUVRIER_VERSEMENT WHERE NUM_VERSEMENT = 1");
             }},
            {"a purchase deleted with its lines",
             [&] { tdb.otherExec("DELETE FROM ACHAT WHERE NUM_ACHAT = 2"); }},
            {"a supplier removed with his opening balances",
             [&] {
                 // SARL BETON's purchase went to ETS FER in an earlier step, so only the opening
                 // balance is left to go with the supplier. A failed QVERIFY2 returns from this
                 // lambda only; the test is marked as failed and the loop goes on to its own
                 // check.
                 QString error;
                 QVERIFY2(purchases::removeFournisseur(tdb.other(), "SARL BETON", &error, nullptr),
                          qPrintable(error));
             }},
            {"a figure written by hand is put right at the next change of its source",
             [&] {
                 // Shows that a change recomputes the figure from the rows instead of adding a
                 // difference: adding 1 to the planted 1E9 would keep the error, while a fresh sum
                 // gives 1200 + 1 = 1201.
                 tdb.otherExec(
                     "UPDATE SOLDE_OUVRIER_PROJET SET JOURNEE = 1E9 WHERE OUVRIER = 'SAID' "
                     "AND NUM_PROJET = 1");
                 tdb.otherExec(
                     "UPDATE OUVRIER_JOURNEE SET TOTAL = TOTAL + 1 WHERE OUVRIER = 'SAID'");
             }},
        };
        for (const Step& s : steps) {
            // Checking after each step, not once at the end, ties a mismatch to the write that
            // caused it and catches one that a later step would cover up.
            s.change();
            QVERIFY2(mismatches().isEmpty(), qPrintable(QString(s.what) + ": " + mismatches()));
        }
        // The fixture moved rows everywhere: the pairs left are those the rows name.
        QCOMPARE(storedRows("SOLDE_OUVRIER_PROJET"),
                 scalar(db(), "SELECT COUNT(*) FROM (" +
                                  ledger::balances(live(workers::balanceLedger())).sql + ")")
                     .toInt());
        // Keeps the comparison above from passing on two empty sets. ALI and SAID each still have
        // rows on projects 1 and 2, which makes four pairs.
        QVERIFY(storedRows("SOLDE_OUVRIER_PROJET") >= 4);
        QCOMPARE(
            scalar(db(),
                   "SELECT COUNT(*) FROM SOLDE_FOURNISSEUR_PROJET WHERE FOURNISSEUR = 'SARL BETON'")
                .toInt(),
            0);
        // The screens' lists read them: SAID's day work moved to project 1
        // (1200 + 1) and his measured work that found its block works (45);
        // his payments went to ALI or to no project.
        const RowSet c = workers::creances(db());
        bool found = false;
        for (int r = 0; r < c.rowCount(); ++r)
            if (c.value(r, "OUVRIER").toString() == "SAID" &&
                c.value(r, "NUM_PROJET").toInt() == 1) {
                found = true;
                QCOMPARE(c.value(r, "TRAVAIL").toDouble(), 1201.0 + 45.0);
                QCOMPARE(c.value(r, "SOLDE").toDouble(), 1201.0 + 45.0);
            }
        // Without this flag the loop would pass silently if SAID's row for project 1 were not
        // listed at all.
        QVERIFY(found);
    }

    void everyChangeElsewhereKeepsTheAccountBalances() {
        test::fixture::account(db(), "BNA");
        test::fixture::account(db(), "CCP");
        // The name differs from the counted 'Encaissement' only in the case of its first letter,
        // so a comparison that ignored case would wrongly let its movements into the balances.
        test::fixture::category(db(), "encaissement", true); // held out of the balances
        test::fixture::contract(db(), 1, 1);
        exec(db(), "UPDATE COMPTES SET SOLDE_INITIAL = 10000 WHERE COMPTE1 = 'BNA'");
        const QString paiement =
            "INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, "
            "DATE_PAIEMENT, MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT) "
            "VALUES (1, 1, ?, ?, 'Cheque', ?, 1, ?)";
        const QString mouvement =
            "INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, CATEGORIE, COMPTE1, MONTANT, "
            "ENCAISSEMENT_DECAISSEMENT, DATE_OP, NUM_TRANSFERT) VALUES (?, ?, ?, ?, ?, ?, ?)";
        // Has no account column: kComptesFromRows takes all worker payments from CAISSE, so the
        // ones left by the previous test count there too.
        const QString versement =
            "INSERT INTO OUVRIER_VERSEMENT (NUM_VERSEMENT, OUVRIER, NUM_PROJET, "
            "VERSEMENT, DATE_VERSEMENT) VALUES (?, 'ALI', 1, ?, ?)";
        const QString achat =
            "INSERT INTO ACHAT (NUM_ACHAT, FOURNISSEUR, NUM_PROJET, HT, TAXE_TVA, TVA, "
            "MODE_REGLEMENT, VERSEMENT, COMPTE1, DATE_ACHAT) "
            "VALUES (?, 'ETS FER', 1, 0, 0, 0, 'Cheque', ?, ?, ?)";
        // Chosen around midnight: d1 and d1late are fourteen hours apart but belong to one stored
        // day, while d2 comes one second after d1late and belongs to the next. Grouping by the
        // full timestamp instead of the day would split the first two.
        const QDateTime d1(QDate(2024, 3, 5), QTime(9, 30)),
            d1late(QDate(2024, 3, 5), QTime(23, 59, 59)), d2(QDate(2024, 3, 6), QTime(0, 0));
        const QVariant none;
        struct Step {
            const char* what;
            std::function<void()> change;
        };
        const Step steps[] = {
            {"rows of every source, some undated",
             [&] {
                 tdb.otherExec(paiement, {1, d1.date(), "BNA", 5000.25});
                 tdb.otherExec(paiement, {2, d2.date(), "CAISSE", 700.0});
                 tdb.otherExec(mouvement, {1, "Encaissement", "CAISSE", 300.5, none, d1, none});
                 tdb.otherExec(mouvement, {2, "FRAIS", "CAISSE", 20.0, none, d1late, none});
                 tdb.otherExec(mouvement, {3, "Decaissement", "BNA", 150.0, none, none, none});
                 // Category 'encaissement' is held out, so these 999 must leave BNA unchanged
                 // until a later step gives the row a counted category.
                 tdb.otherExec(mouvement, {4, "encaissement", "BNA", 999.0, none, d1, none});
                 // A transfer of 400 from BNA to CCP.
                 tdb.otherExec(mouvement,
                               {5, "Transfert entre comptes", "BNA", 400.0, "Decaissement", d1, 5});
                 tdb.otherExec(mouvement,
                               {6, "Transfert entre comptes", "CCP", 400.0, "Encaissement", d1, 5});
                 tdb.otherExec(versement, {10, 90.0, d1});
                 tdb.otherExec(versement, {11, 60.0, none});
                 tdb.otherExec(achat, {10, 250.0, "CCP", d2});
                 tdb.otherExec(achat, {11, 35.0, "CAISSE", none});
                 // A purchase with no account touches no balance until it is moved to BNA below.
                 tdb.otherExec(achat, {12, 35.0, none, d1});
             }},
            {"amounts changed",
             [&] {
                 tdb.otherExec(
                     "UPDATE PROJET_CONTRAT_PAIEMENT SET MONTANT = 5100 WHERE NUM_PAIEMENT = 1");
                 tdb.otherExec("UPDATE ENCAISSEMENT_DECAISSEMENT SET MONTANT = 320 WHERE NUM = 1");
                 tdb.otherExec(
                     "UPDATE OUVRIER_VERSEMENT SET VERSEMENT = 95 WHERE NUM_VERSEMENT = 10");
                 tdb.otherExec("UPDATE ACHAT SET VERSEMENT = 260 WHERE NUM_ACHAT = 10");
             }},
            {"rows moved to another account or day",
             [&] {
                 // Account and day change in one update, so the 700 must leave CAISSE on 6 March
                 // and reach CCP on 5 March.
                 tdb.otherExec(
                     "UPDATE PROJET_CONTRAT_PAIEMENT SET COMPTE1 = 'CCP', DATE_PAIEMENT = ? "
                     "WHERE NUM_PAIEMENT = 2",
                     {d1.date()});
                 // Only the day changes, so the total of CAISSE stays the same and the account
                 // list cannot show an error; the day-by-day check in mismatches() is the one that
                 // can.
                 tdb.otherExec("UPDATE ENCAISSEMENT_DECAISSEMENT SET DATE_OP = ? WHERE NUM = 2",
                               {d2});
                 tdb.otherExec("UPDATE ENCAISSEMENT_DECAISSEMENT SET DATE_OP = ?, COMPTE1 = 'CCP' "
                               "WHERE NUM = 3",
                               {d1});
                 tdb.otherExec(
                     "UPDATE OUVRIER_VERSEMENT SET DATE_VERSEMENT = ? WHERE NUM_VERSEMENT = 11",
                     {d2});
                 tdb.otherExec("UPDATE ACHAT SET COMPTE1 = 'BNA' WHERE NUM_ACHAT = 12");
                 tdb.otherExec("UPDATE ACHAT SET COMPTE1 = NULL WHERE NUM_ACHAT = 11");
             }},
            {"a movement into a held-out category and one out of it",
             [&] {
                 // No amount, account or day changes here, only the category: 320 must leave
                 // CAISSE and 999 must enter BNA. A trigger watching amounts alone would miss
                 // both.
                 tdb.otherExec("UPDATE ENCAISSEMENT_DECAISSEMENT SET CATEGORIE = 'encaissement' "
                               "WHERE NUM = 1");
                 tdb.otherExec("UPDATE ENCAISSEMENT_DECAISSEMENT SET CATEGORIE = 'Encaissement' "
                               "WHERE NUM = 4");
             }},
            {"a purchase's lines change what it owes, not what was paid",
             [&] {
                 tdb.otherExec("INSERT INTO ACHAT_LIG (NUM_ACHAT, PRODUIT, QTE, PRIX_ACHAT) VALUES "
                               "(10, 'CIMENT', 3, 50)");
             }},
            {"rows deleted, a purchase with its lines among them",
             [&] {
                 // One statement deletes both halves of the transfer, which share number 5, so the
                 // stored rows of BNA and CCP must both follow.
                 tdb.otherExec("DELETE FROM ENCAISSEMENT_DECAISSEMENT WHERE NUM_TRANSFERT = 5");
                 tdb.otherExec("DELETE FROM OUVRIER_VERSEMENT WHERE NUM_VERSEMENT = 10");
                 tdb.otherExec("DELETE FROM ACHAT WHERE NUM_ACHAT = 10");
                 tdb.otherExec("DELETE FROM PROJET_CONTRAT_PAIEMENT WHERE NUM_PAIEMENT = 2");
             }},
        };
        for (const Step& s : steps) {
            s.change();
            QVERIFY2(mismatches().isEmpty(), qPrintable(QString(s.what) + ": " + mismatches()));
        }
        // BNA: 10000 + 5100 + 999 (no longer held out) - 35 (a purchase paid from it).
        const RowSet c = RowSet::fetch(db(), Data1::comptesSql());
        for (int r = 0; r < c.rowCount(); ++r)
            if (c.value(r, "COMPTE1").toString() == "BNA")
                QCOMPARE(c.value(r, "SOLDE").toDouble(), 10000.0 + 5100 + 999 - 35);
        // What is left on BNA is payment 1, movement 4 and purchase 12, all on 5 March, hence a
        // single stored day. The opening 10000 stays in COMPTES and has no day row. A second row
        // here would be one left behind by a moved or deleted source.
        QCOMPARE(
            scalar(db(), "SELECT COUNT(*) FROM SOLDE_COMPTE_JOUR WHERE COMPTE1 = 'BNA'").toInt(),
            1);
    }

    // Two workstations writing one stored row at the same moment (the first
    // rows of a pair, one day of 'CAISSE'): the second waits for the first,
    // then saves.
    void twoSavesOnOneStoredRowAtOnce_data() {
        // held is the statement the other connection keeps open; the remaining columns describe
        // the worker payment saved meanwhile.
        QTest::addColumn<QString>("held");
        QTest::addColumn<int>("num");
        QTest::addColumn<QString>("ouvrier");
        QTest::addColumn<QVariant>("date");
        // The two writes go to different source tables and meet only in the stored row: day work
        // and a payment for NOUVEAU on project 2. In the second case a movement at 08:00 and a
        // payment at 10:00 share one day of CAISSE. The payments are numbered 100 and 101 because
        // the first is still in the table when the second case runs.
        QTest::newRow("the first rows of a pair")
            << "INSERT INTO OUVRIER_JOURNEE (NUM_OPERATION, OUVRIER, NUM_PROJET, TOTAL) "
               "VALUES (100, 'NOUVEAU', 2, 300)"
            << 100 << "NOUVEAU" << QVariant();
        QTest::newRow("one day of CAISSE")
            << "INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, CATEGORIE, COMPTE1, MONTANT, DATE_OP) "
               "VALUES (100, 'Encaissement', 'CAISSE', 1000, TIMESTAMP '2024-03-05 08:00')"
            << 101 << "SAID" << QVariant(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    }
    void twoSavesOnOneStoredRowAtOnce() {
        QFETCH(QString, held);
        QFETCH(int, num);
        QFETCH(QString, ouvrier);
        QFETCH(QVariant, date);
        test::fixture::worker(db(), "NOUVEAU");
        Record mine = Record::append("OUVRIER_VERSEMENT");
        mine.setValue("NUM_VERSEMENT", num);
        mine.setValue("OUVRIER", ouvrier);
        mine.setValue("NUM_PROJET", 2);
        mine.setValue("VERSEMENT", 120.0);
        mine.setValue("DATE_VERSEMENT", date);
        QString error;
        bool saved = false;
        // The return value tells whether the held write itself went well; saved tells whether the
        // payment did, and is checked apart so that its error text is shown.
        QVERIFY(tdb.whileHeld(held, [&] { saved = mine.post(db(), "u", &error); }));
        QVERIFY2(saved, qPrintable(error));
        // Saving is not enough: the stored row must contain both writes. If the second had
        // computed its sums without seeing the first, one amount would be lacking.
        QVERIFY2(mismatches().isEmpty(), qPrintable(mismatches()));
    }

    // A database made before the balances were kept: no table, no index,
    // procedure or trigger of theirs. It gains them, filled, and they follow
    // the next change.
    void anOlderDatabaseGainsTheBalances() {
        // Closed first, so that this connection does not keep the tables and triggers in use while
        // they are dropped.
        data1.disconnectC1();
        QStringList dropped;
        for (const QString& statement :
             DatabaseCreator::splitStatements(DatabaseCreator::schemaScript()))
            for (const char* kind : {"TRIGGER", "PROCEDURE"}) {
                const QString head = QString("CREATE %1 ").arg(kind);
                // The objects are found in the schema script itself, so new ones with the TS_
                // prefix are picked up without a list here. The name is the third word: "CREATE
                // TRIGGER TS_X" gives TS_X. Prepending reverses the script's order, so what was
                // created last, and may call what came before, is dropped first.
                if (statement.startsWith(head + "TS_") && statement.contains("SOLDE_"))
                    dropped.prepend(QString("DROP %1 %2").arg(kind, statement.section(' ', 2, 2)));
            }
        // Triggers first, then the procedures they call, then the tables.
        std::stable_sort(dropped.begin(), dropped.end(), [](const QString& a, const QString& b) {
            // The sort must be stable: it only brings triggers forward and keeps the reversed
            // order within each kind, on which procedures calling one another depend.
            return a.contains("TRIGGER") && !b.contains("TRIGGER");
        });
        for (const StoredTable& t : schema::storedTables())
            dropped << "DROP TABLE " + t.name;
        for (const QString& statement :
             DatabaseCreator::splitStatements(DatabaseCreator::schemaScript()))
            if (statement.startsWith("CREATE INDEX IX_TS_"))
                dropped << "DROP INDEX " + statement.section(' ', 2, 2);
        for (const QString& sql : dropped)
            tdb.otherExec(sql);
        tdb.other().close();
        QString error;
        // Connecting is what upgrades the database: nothing else runs between the drops and the
        // checks below, so the tables, their contents and the indexes must come from connectC1().
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        QVERIFY(storedRows("SOLDE_OUVRIER_PROJET") > 0);
        QVERIFY(storedRows("SOLDE_FOURNISSEUR_PROJET") > 0);
        QVERIFY(storedRows("SOLDE_COMPTE_JOUR") > 0);
        // RDB$INDICES is Firebird's own list of indexes. The count is exact, so adding or removing
        // an IX_TS_ index in the schema means changing it here.
        QCOMPARE(
            scalar(db(),
                   "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME STARTING WITH 'IX_TS_'")
                .toInt(),
            3);
        QVERIFY2(mismatches().isEmpty(), qPrintable(mismatches()));
        // These updates touch every row of their tables, which shows that the recreated triggers
        // work for many pairs and days in one statement, including the purchases moved from
        // project 2 to project 1.
        tdb.otherExec("UPDATE OUVRIER_VERSEMENT SET VERSEMENT = VERSEMENT + 5");
        tdb.otherExec("UPDATE ACHAT SET NUM_PROJET = 1");
        tdb.otherExec("UPDATE ENCAISSEMENT_DECAISSEMENT SET MONTANT = MONTANT * 2");
        QVERIFY2(mismatches().isEmpty(), qPrintable(mismatches()));
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included after
// it, or the meta-object code would be missing at link time.
QTEST_MAIN(TstStoredBalances)
#include "tst_storedbalances.moc"
