// A statement's amount before tax is kept with the statement by the
// database, and each block works row keeps the quantities its statement lines
// bill and its measured work reaches. Whatever another workstation changes —
// a line, a price, a works row, a rate, a whole statement, measured work —
// every stored figure stays the one its rows give; and a database made before
// the figures were kept gains them.

#include "data/Data1.h"
#include "data/DatabaseCreator.h"
#include "data/Record.h"
#include "data/RowSet.h"
#include "statements/SituationQueries.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"

#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

using namespace dalu;
namespace sit = dalu::situation;

namespace {
// Every statement's amount from its lines, beside the stored one.
const char* kCompare =
    "SELECT S.NUM_CONTRAT, S.N_SITUATION, S.HT_SITUATION,"
    " (SELECT SUM(L.QTE * B.PRIX_SOUS_TRAITANT) FROM PROJET_CONTRAT_SITUATION_LIG L"
    "  LEFT JOIN PROJET_CONTRAT_BLOC_TRAVAUX B ON B.NUM_PROJET = L.NUM_PROJET"
    "   AND B.NUM_CONTRAT = L.NUM_CONTRAT AND B.BLOC = L.BLOC AND B.TRAVAUX = L.TRAVAUX"
    "  WHERE L.NUM_PROJET = S.NUM_PROJET AND L.NUM_CONTRAT = S.NUM_CONTRAT"
    "   AND L.N_SITUATION = S.N_SITUATION)"
    " FROM PROJET_CONTRAT_SITUATION S ORDER BY 1, 2";
// Every block works row's quantities from the rows naming it, beside the stored ones.
const char* kCompareWorks =
    "SELECT T.NUM_CONTRAT || ' ' || T.TRAVAUX, T.REALISER,"
    " (SELECT SUM(M.QTE) FROM OUVRIER_MITRAGE M WHERE M.NUM_P_C_B_T = T.NUM_P_C_B_T),"
    " T.QTE_SITUATION, (SELECT SUM(L.QTE) FROM PROJET_CONTRAT_SITUATION_LIG L"
    "  WHERE L.NUM_PROJET = T.NUM_PROJET AND L.NUM_CONTRAT = T.NUM_CONTRAT"
    "   AND L.BLOC = T.BLOC AND L.TRAVAUX = T.TRAVAUX)"
    " FROM PROJET_CONTRAT_BLOC_TRAVAUX T ORDER BY 1";

bool same(const QVariant& stored, const QVariant& rows) {
    return stored.isNull() ? rows.isNull()
                           : !rows.isNull() && qAbs(stored.toDouble() - rows.toDouble()) < 1e-6;
}
} // namespace

class TstStoredAmounts : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    QSqlDatabase db() { return data1.C1(); }

    // Empty when every stored figure is the one its rows give.
    QString mismatches() {
        const RowSet rs = RowSet::fetch(db(), kCompare);
        QStringList out;
        for (int r = 0; r < rs.rowCount(); ++r) {
            const QVariant stored = rs.value(r, 2), lines = rs.value(r, 3);
            if (!same(stored, lines))
                out << QString("%1/%2: %3 stored, %4 from lines")
                           .arg(rs.value(r, 0).toString(), rs.value(r, 1).toString(), stored.toString(),
                                lines.toString());
        }
        const RowSet w = RowSet::fetch(db(), kCompareWorks);
        for (int r = 0; r < w.rowCount(); ++r)
            for (int c : {1, 3})
                if (!same(w.value(r, c), w.value(r, c + 1)))
                    out << QString("%1 %2: %3 stored, %4 from rows")
                               .arg(w.value(r, 0).toString(), c == 1 ? "measured" : "billed",
                                    w.value(r, c).toString(), w.value(r, c + 1).toString());
        return out.join("; ");
    }
    double ht(int contrat, int n) {
        return scalar(db(), "SELECT HT_SITUATION FROM PROJET_CONTRAT_SITUATION WHERE NUM_PROJET = 1 "
                            "AND NUM_CONTRAT = ? AND N_SITUATION = ?", {contrat, n}).toDouble();
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        for (int c : {1, 2}) {
            test::fixture::blockWorks(db(), 1, c, "BLOC A", "BETON");
            test::fixture::blockWorks(db(), 1, c, "BLOC A", "FER");
        }
        exec(db(), "UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET PRIX_SOUS_TRAITANT = 100.25 WHERE TRAVAUX = 'BETON'");
        exec(db(), "UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET PRIX_SOUS_TRAITANT = 10 WHERE TRAVAUX = 'FER'");
        exec(db(), "UPDATE PROJET_CONTRAT SET TAXE_TVA = 19");
        for (int c : {1, 2})
            for (int n : {1, 2, 3})
                exec(db(), "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION) "
                           "VALUES (1, ?, ?)", {c, n});
        test::fixture::worker(db(), "ALI");
    }

    void everyChangeElsewhereKeepsTheStoredAmounts() {
        const QString line = "INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, "
                             "N_SITUATION, BLOC, TRAVAUX, QTE) VALUES (1, ?, ?, 'BLOC A', ?, ?)";
        // A statement without lines has no amount, as the lines give none.
        QVERIFY(scalar(db(), "SELECT HT_SITUATION FROM PROJET_CONTRAT_SITUATION WHERE NUM_CONTRAT = 1 "
                             "AND N_SITUATION = 1").isNull());
        struct Step {
            const char* what;
            std::function<void()> change;
        };
        const Step steps[] = {
            {"lines", [&] {
                 for (int c : {1, 2})
                     for (int n : {1, 2, 3}) {
                         tdb.otherExec(line, {c, n, "BETON", 2.5 * n});
                         tdb.otherExec(line, {c, n, "FER", 7.0});
                     }
             }},
            {"a quantity", [&] {
                 tdb.otherExec("UPDATE PROJET_CONTRAT_SITUATION_LIG SET QTE = 12.75 WHERE NUM_CONTRAT = 1 "
                               "AND N_SITUATION = 2 AND TRAVAUX = 'BETON'");
             }},
            {"a price used by every statement", [&] {
                 tdb.otherExec("UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET PRIX_SOUS_TRAITANT = 99.99 "
                               "WHERE NUM_CONTRAT = 1 AND TRAVAUX = 'BETON'");
             }},
            {"a rate (not stored, nothing to follow)", [&] {
                 tdb.otherExec("UPDATE PROJET_CONTRAT SET TAXE_TVA = 9 WHERE NUM_CONTRAT = 2");
             }},
            {"a line deleted", [&] {
                 tdb.otherExec("DELETE FROM PROJET_CONTRAT_SITUATION_LIG WHERE NUM_CONTRAT = 2 "
                               "AND N_SITUATION = 3 AND TRAVAUX = 'FER'");
             }},
            {"a works row deleted (its lines lose their price)", [&] {
                 tdb.otherExec("DELETE FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE NUM_CONTRAT = 2 AND TRAVAUX = 'FER'");
             }},
            {"the works row back", [&] { test::fixture::blockWorks(tdb.other(), 1, 2, "BLOC A", "FER"); }},
            {"a statement deleted with its lines", [&] {
                 tdb.otherExec("DELETE FROM PROJET_CONTRAT_SITUATION WHERE NUM_CONTRAT = 1 AND N_SITUATION = 3");
             }},
            {"measured work", [&] {
                 for (int i = 1; i <= 3; ++i)
                     tdb.otherExec("INSERT INTO OUVRIER_MITRAGE (NUM_OPERATION, OUVRIER, QTE, NUM_P_C_B_T)"
                                   " SELECT ?, 'ALI', ?, NUM_P_C_B_T FROM PROJET_CONTRAT_BLOC_TRAVAUX"
                                   " WHERE NUM_CONTRAT = 1 AND TRAVAUX = 'BETON'", {i, 1.5 * i});
             }},
            {"a measured quantity", [&] {
                 tdb.otherExec("UPDATE OUVRIER_MITRAGE SET QTE = 10 WHERE NUM_OPERATION = 2");
             }},
            {"measured work moved to other works", [&] {
                 tdb.otherExec("UPDATE OUVRIER_MITRAGE SET NUM_P_C_B_T = (SELECT NUM_P_C_B_T FROM"
                               " PROJET_CONTRAT_BLOC_TRAVAUX WHERE NUM_CONTRAT = 1 AND TRAVAUX = 'FER')"
                               " WHERE NUM_OPERATION = 3");
             }},
            {"measured work deleted", [&] {
                 tdb.otherExec("DELETE FROM OUVRIER_MITRAGE WHERE NUM_OPERATION = 1");
             }},
            {"a figure written by hand is put right", [&] {
                 tdb.otherExec("UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET REALISER = 5000, QTE_SITUATION = 1");
             }},
        };
        for (const Step& s : steps) {
            s.change();
            QVERIFY2(mismatches().isEmpty(), qPrintable(QString(s.what) + ": " + mismatches()));
        }
        QCOMPARE(ht(1, 2), 12.75 * 99.99 + 7 * 10);
        QVERIFY(qAbs(ht(2, 3) - 7.5 * 100.25) < 1e-9);
        QCOMPARE(count(), 5);
        QCOMPARE(scalar(db(), "SELECT REALISER FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE NUM_CONTRAT = 1"
                              " AND TRAVAUX = 'BETON'").toDouble(), 10.0);
        QCOMPARE(scalar(db(), "SELECT REALISER FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE NUM_CONTRAT = 1"
                              " AND TRAVAUX = 'FER'").toDouble(), 4.5);

        // The lists read the stored amount and apply today's rates.
        const RowSet rs = sit::situations(db(), 1, 2);
        QCOMPARE(rs.rowCount(), 3);
        // FER came back without a price: its lines count for nothing.
        QVERIFY(qAbs(rs.value(1, "MONTANT_HT").toDouble() - 5 * 100.25) < 1e-9);
        QVERIFY(qAbs(rs.value(1, "MONTANT_TVA").toDouble() - rs.value(1, "MONTANT_HT").toDouble() * 0.09) < 1e-9);
        QVERIFY(qAbs(rs.value(1, "P_MONTANT_HT").toDouble() - rs.value(0, "MONTANT_HT").toDouble()) < 1e-9);
    }

    // Two workstations saving lines of one statement at the same moment both
    // write its stored amount: the second waits for the first, then saves.
    void twoLinesOfOneStatementAtOnce() {
        exec(db(), "DELETE FROM PROJET_CONTRAT_SITUATION_LIG WHERE NUM_CONTRAT = 1 AND N_SITUATION = 1 "
                   "AND TRAVAUX = 'FER'");
        std::atomic<bool> holding{false};
        std::thread other([&] {
            {
                QSqlDatabase o = tdb.settings().connection("holder");
                QVERIFY(o.open());
                QVERIFY(o.transaction());
                exec(o, "UPDATE PROJET_CONTRAT_SITUATION_LIG SET QTE = 3 WHERE NUM_CONTRAT = 1 "
                        "AND N_SITUATION = 1 AND TRAVAUX = 'BETON'");
                holding = true;
                QThread::msleep(300);
                QVERIFY(o.commit());
                o.close();
            }
            QSqlDatabase::removeDatabase("holder");
        });
        while (!holding) QThread::msleep(5);
        Record mine = Record::append("PROJET_CONTRAT_SITUATION_LIG");
        mine.setValue("NUM_PROJET", 1);
        mine.setValue("NUM_CONTRAT", 1);
        mine.setValue("N_SITUATION", 1);
        mine.setValue("BLOC", "BLOC A");
        mine.setValue("TRAVAUX", "FER");
        mine.setValue("QTE", 4.0);
        QString error;
        const bool saved = mine.post(db(), "u", &error);
        other.join();
        QVERIFY2(saved, qPrintable(error));
        QVERIFY2(mismatches().isEmpty(), qPrintable(mismatches()));
        QCOMPARE(ht(1, 1), 3 * 99.99 + 4 * 10.0);
    }

    // A database of the earlier forms: no stored figures, no triggers; then
    // one that has the statement amounts only.
    void anOlderDatabaseGainsTheStoredAmounts_data() {
        QTest::addColumn<QStringList>("dropped");
        const QStringList works{"DROP TRIGGER TS_BLOC_TRAVAUX_QTE", "DROP TRIGGER TS_MITRAGE_REALISER",
                                "DROP TRIGGER TS_SITUATION_LIG_QTE",
                                "ALTER TABLE PROJET_CONTRAT_BLOC_TRAVAUX DROP REALISER",
                                "ALTER TABLE PROJET_CONTRAT_BLOC_TRAVAUX DROP QTE_SITUATION"};
        QTest::newRow("no figure") << QStringList{"DROP TRIGGER TS_SITUATION_LIG_HT",
                                                  "DROP TRIGGER TS_BLOC_TRAVAUX_HT",
                                                  "ALTER TABLE PROJET_CONTRAT_SITUATION DROP HT_SITUATION"} +
                                          works;
        QTest::newRow("statement amounts only") << works;
    }
    void anOlderDatabaseGainsTheStoredAmounts() {
        QFETCH(QStringList, dropped);
        data1.disconnectC1();
        for (const QString& sql : dropped)
            tdb.otherExec(sql);
        tdb.other().close();
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        QCOMPARE(
            scalar(db(),
                   "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME STARTING WITH 'TS_'")
                .toInt(),
            DatabaseCreator::splitStatements(DatabaseCreator::schemaScript())
                .filter(QRegularExpression("^CREATE TRIGGER TS_"))
                .size());
        QVERIFY2(mismatches().isEmpty(), qPrintable(mismatches()));
        QVERIFY(ht(1, 2) > 0);
        tdb.otherExec("UPDATE PROJET_CONTRAT_SITUATION_LIG SET QTE = 1 WHERE NUM_CONTRAT = 1 AND N_SITUATION = 2");
        tdb.otherExec("UPDATE OUVRIER_MITRAGE SET QTE = QTE + 1");
        QVERIFY2(mismatches().isEmpty(), qPrintable(mismatches()));
        QCOMPARE(ht(1, 2), 99.99 + 10.0);
        QVERIFY(scalar(db(), "SELECT SUM(REALISER) FROM PROJET_CONTRAT_BLOC_TRAVAUX").toDouble() > 0);
    }

private:
    int count() { return scalar(db(), "SELECT COUNT(*) FROM PROJET_CONTRAT_SITUATION").toInt(); }
};

QTEST_MAIN(TstStoredAmounts)
#include "tst_storedamounts.moc"
