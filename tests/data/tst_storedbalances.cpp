// The balances the database keeps per pair (a worker on a project, a supplier
// on a project): whatever another workstation writes — a row added, changed,
// moved to another pair, deleted, deleted with its parent — the balances the
// screens read from the stored rows are those the source rows give; two
// workstations making the same pair appear at once both save; and a database
// made before the balances were kept gains them.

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

#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

using namespace dalu;

namespace {

ledger::Ledger live(ledger::Ledger l) {
    l.stored.reset();
    return l;
}

// The supplier list's ledger: the per-project one summed over the projects.
ledger::Ledger perSupplier(ledger::Ledger l) {
    l.pair = {"FOURNISSEUR"};
    for (ledger::Source& s : l.sources)
        s.pair = {s.pair.last()};
    return l;
}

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
            if (into->contains(k)) return "pair listed twice: " + k;
            into->insert(k, v);
        }
    }
    QStringList out;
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

} // namespace

class TstStoredBalances : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    QSqlDatabase db() { return data1.C1(); }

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
        return out.join(" | ");
    }
    int storedRows(const char* table) {
        return scalar(db(), QString("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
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
        const QString pcbt = "(SELECT NUM_P_C_B_T FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE NUM_PROJET = "
                             "%1 AND TRAVAUX = '%2')";
        const QString mitrage = "INSERT INTO OUVRIER_MITRAGE (NUM_OPERATION, OUVRIER, QTE, PRIX, TOTAL, "
                                "NUM_P_C_B_T) VALUES (?, ?, 2, ?, ?, " + pcbt + ")";
        const QString journee = "INSERT INTO OUVRIER_JOURNEE (NUM_OPERATION, OUVRIER, NUM_PROJET, TOTAL) "
                                "VALUES (?, ?, ?, ?)";
        const QString versement = "INSERT INTO OUVRIER_VERSEMENT (NUM_VERSEMENT, OUVRIER, NUM_PROJET, "
                                  "VERSEMENT) VALUES (?, ?, ?, ?)";
        const QString achat = "INSERT INTO ACHAT (NUM_ACHAT, FOURNISSEUR, NUM_PROJET, HT, TAXE_TVA, TVA, "
                              "MODE_REGLEMENT, VERSEMENT, REMISE) VALUES (?, ?, ?, 0, 19, 0, 'Espèces', ?, 0)";
        const QString ligne = "INSERT INTO ACHAT_LIG (NUM_ACHAT, PRODUIT, QTE, PRIX_ACHAT) VALUES (?, 'CIMENT', ?, ?)";
        struct Step {
            const char* what;
            std::function<void()> change;
        };
        const Step steps[] = {
            {"rows of every source", [&] {
                 tdb.otherExec("INSERT INTO OUVRIER_SOLDE_INITIAL (OUVRIER, NUM_PROJET, SOLDE_INITIAL) "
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
                 tdb.otherExec(achat, {1, "SARL BETON", 1, 1000.0});
                 tdb.otherExec(ligne, {1, 10.0, 850.0});
                 tdb.otherExec(ligne, {1, 2.5, 120.0});
                 tdb.otherExec(achat, {2, "ETS FER", 2, 0.0});
                 tdb.otherExec(ligne, {2, 4.0, 99.99});
             }},
            {"amounts changed", [&] {
                 tdb.otherExec("UPDATE OUVRIER_SOLDE_INITIAL SET SOLDE_INITIAL = 750 WHERE OUVRIER = 'ALI'");
                 tdb.otherExec("UPDATE OUVRIER_MITRAGE SET TOTAL = 333.33 WHERE NUM_OPERATION = 1");
                 tdb.otherExec("UPDATE OUVRIER_JOURNEE SET TOTAL = 2600 WHERE NUM_OPERATION = 1");
                 tdb.otherExec("UPDATE OUVRIER_VERSEMENT SET VERSEMENT = 950 WHERE NUM_VERSEMENT = 1");
                 tdb.otherExec("UPDATE FOURNISSEUR_SOLDE_INITIAL SET SOLDE_INITIAL = 4500");
                 tdb.otherExec("UPDATE ACHAT SET VERSEMENT = 1500, REMISE = 100 WHERE NUM_ACHAT = 1");
             }},
            {"a purchase line changed and one deleted (the net follows)", [&] {
                 tdb.otherExec("UPDATE ACHAT_LIG SET QTE = 12 WHERE NUM_ACHAT = 1 AND PRIX_ACHAT = 850");
                 tdb.otherExec("DELETE FROM ACHAT_LIG WHERE NUM_ACHAT = 1 AND PRIX_ACHAT = 120");
             }},
            {"rows moved to another worker, project or supplier", [&] {
                 tdb.otherExec("UPDATE OUVRIER_JOURNEE SET NUM_PROJET = 1 WHERE NUM_OPERATION = 2");
                 tdb.otherExec("UPDATE OUVRIER_VERSEMENT SET OUVRIER = 'ALI', NUM_PROJET = 2 WHERE NUM_VERSEMENT = 2");
                 tdb.otherExec("UPDATE OUVRIER_SOLDE_INITIAL SET NUM_PROJET = 2 WHERE OUVRIER = 'ALI'");
                 tdb.otherExec("UPDATE ACHAT SET FOURNISSEUR = 'ETS FER', NUM_PROJET = 2 WHERE NUM_ACHAT = 1");
                 tdb.otherExec("UPDATE FOURNISSEUR_SOLDE_INITIAL SET NUM_PROJET = 1");
             }},
            {"measured work moved to works of another project", [&] {
                 tdb.otherExec("UPDATE OUVRIER_MITRAGE SET NUM_P_C_B_T = " + pcbt.arg(2).arg("BETON") +
                               " WHERE NUM_OPERATION = 3");
             }},
            {"block works moved to another project, their measured work with them", [&] {
                 test::fixture::block(tdb.other(), 2, 1, "BLOC B");
                 tdb.otherExec("UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET NUM_PROJET = 2, BLOC = 'BLOC B' "
                               "WHERE NUM_PROJET = 1 AND TRAVAUX = 'BETON'");
             }},
            {"rows without a worker, a project or a supplier", [&] {
                 tdb.otherExec(journee, {3, QVariant(), QVariant(), 70.0});
                 tdb.otherExec(versement, {3, "SAID", QVariant(), 30.0});
                 tdb.otherExec("INSERT INTO OUVRIER_MITRAGE (NUM_OPERATION, OUVRIER, TOTAL) VALUES (4, 'SAID', 45)");
                 tdb.otherExec(achat, {3, QVariant(), 1, 10.0});
             }},
            {"measured work gets its block works", [&] {
                 tdb.otherExec("UPDATE OUVRIER_MITRAGE SET NUM_P_C_B_T = " + pcbt.arg(1).arg("FER") +
                               " WHERE NUM_OPERATION = 4");
             }},
            {"rows deleted, the last of their pair among them", [&] {
                 tdb.otherExec("DELETE FROM OUVRIER_JOURNEE WHERE NUM_OPERATION = 3");
                 tdb.otherExec("DELETE FROM OUVRIER_MITRAGE WHERE NUM_OPERATION = 2");
                 tdb.otherExec("DELETE FROM OUVRIER_VERSEMENT WHERE NUM_VERSEMENT = 1");
             }},
            {"a purchase deleted with its lines", [&] {
                 tdb.otherExec("DELETE FROM ACHAT WHERE NUM_ACHAT = 2");
             }},
            {"a supplier removed with his opening balances", [&] {
                 QString error;
                 QVERIFY2(purchases::removeFournisseur(tdb.other(), "SARL BETON", &error, nullptr), qPrintable(error));
             }},
            {"a figure written by hand is put right at the next change of its source", [&] {
                 tdb.otherExec("UPDATE SOLDE_OUVRIER_PROJET SET JOURNEE = 1E9 WHERE OUVRIER = 'SAID' "
                               "AND NUM_PROJET = 1");
                 tdb.otherExec("UPDATE OUVRIER_JOURNEE SET TOTAL = TOTAL + 1 WHERE OUVRIER = 'SAID'");
             }},
        };
        for (const Step& s : steps) {
            s.change();
            QVERIFY2(mismatches().isEmpty(), qPrintable(QString(s.what) + ": " + mismatches()));
        }
        // The fixture moved rows everywhere: the pairs left are those the rows name.
        QCOMPARE(storedRows("SOLDE_OUVRIER_PROJET"),
                 scalar(db(), "SELECT COUNT(*) FROM (" + ledger::balances(live(workers::balanceLedger())).sql + ")").toInt());
        QVERIFY(storedRows("SOLDE_OUVRIER_PROJET") >= 4);
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM SOLDE_FOURNISSEUR_PROJET WHERE FOURNISSEUR = 'SARL BETON'").toInt(), 0);
        // The screens' lists read them: SAID's day work moved to project 1
        // (1200 + 1) and his measured work that found its block works (45);
        // his payments went to ALI or to no project.
        const RowSet c = workers::creances(db());
        bool found = false;
        for (int r = 0; r < c.rowCount(); ++r)
            if (c.value(r, "OUVRIER").toString() == "SAID" && c.value(r, "NUM_PROJET").toInt() == 1) {
                found = true;
                QCOMPARE(c.value(r, "TRAVAIL").toDouble(), 1201.0 + 45.0);
                QCOMPARE(c.value(r, "SOLDE").toDouble(), 1201.0 + 45.0);
            }
        QVERIFY(found);
    }

    // Two workstations saving the first rows of one pair at the same moment
    // both add its stored row: the second waits for the first, then saves.
    void twoFirstRowsOfOnePairAtOnce() {
        test::fixture::worker(db(), "NOUVEAU");
        std::atomic<bool> holding{false};
        std::thread other([&] {
            {
                QSqlDatabase o = tdb.settings().connection("holder");
                QVERIFY(o.open());
                QVERIFY(o.transaction());
                exec(o, "INSERT INTO OUVRIER_JOURNEE (NUM_OPERATION, OUVRIER, NUM_PROJET, TOTAL) "
                        "VALUES (100, 'NOUVEAU', 2, 300)");
                holding = true;
                QThread::msleep(300);
                QVERIFY(o.commit());
                o.close();
            }
            QSqlDatabase::removeDatabase("holder");
        });
        while (!holding) QThread::msleep(5);
        Record mine = Record::append("OUVRIER_VERSEMENT");
        mine.setValue("NUM_VERSEMENT", 100);
        mine.setValue("OUVRIER", "NOUVEAU");
        mine.setValue("NUM_PROJET", 2);
        mine.setValue("VERSEMENT", 120.0);
        QString error;
        const bool saved = mine.post(db(), "u", &error);
        other.join();
        QVERIFY2(saved, qPrintable(error));
        QVERIFY2(mismatches().isEmpty(), qPrintable(mismatches()));
        QCOMPARE(scalar(db(), "SELECT JOURNEE - VERSEMENT FROM SOLDE_OUVRIER_PROJET WHERE OUVRIER = 'NOUVEAU'")
                     .toDouble(), 180.0);
    }

    // A database made before the balances were kept: no table, no procedure,
    // no trigger. It gains them, filled, and they follow the next change.
    void anOlderDatabaseGainsTheBalances() {
        data1.disconnectC1();
        QStringList dropped;
        for (const QString& statement : DatabaseCreator::splitStatements(DatabaseCreator::schemaScript()))
            for (const char* kind : {"TRIGGER", "PROCEDURE"}) {
                const QString head = QString("CREATE %1 ").arg(kind);
                if (statement.startsWith(head + "TS_") && statement.contains("SOLDE_"))
                    dropped.prepend(QString("DROP %1 %2").arg(kind, statement.section(' ', 2, 2)));
            }
        // Triggers first, then the procedures they call, then the tables.
        std::stable_sort(dropped.begin(), dropped.end(),
                         [](const QString& a, const QString& b) { return a.contains("TRIGGER") && !b.contains("TRIGGER"); });
        for (const StoredTable& t : schema::storedTables())
            dropped << "DROP TABLE " + t.name;
        for (const QString& sql : dropped)
            tdb.otherExec(sql);
        tdb.other().close();
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        QVERIFY(storedRows("SOLDE_OUVRIER_PROJET") > 0);
        QVERIFY(storedRows("SOLDE_FOURNISSEUR_PROJET") > 0);
        QVERIFY2(mismatches().isEmpty(), qPrintable(mismatches()));
        tdb.otherExec("UPDATE OUVRIER_VERSEMENT SET VERSEMENT = VERSEMENT + 5");
        tdb.otherExec("UPDATE ACHAT SET NUM_PROJET = 1");
        QVERIFY2(mismatches().isEmpty(), qPrintable(mismatches()));
    }
};

QTEST_MAIN(TstStoredBalances)
#include "tst_storedbalances.moc"
