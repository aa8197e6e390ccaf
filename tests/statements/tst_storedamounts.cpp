// A statement's amount before tax is kept with the statement by the
// database. Whatever another workstation changes — a line, a price, a works
// row, a rate, a whole statement — every stored amount stays the one its
// lines give; and a database made before the amount was kept gains it.

#include "data/Data1.h"
#include "data/Record.h"
#include "data/RowSet.h"
#include "statements/SituationQueries.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"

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
} // namespace

class TstStoredAmounts : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    QSqlDatabase db() { return data1.C1(); }

    // Empty when every stored amount is the one its lines give.
    QString mismatches() {
        const RowSet rs = RowSet::fetch(db(), kCompare);
        QStringList out;
        for (int r = 0; r < rs.rowCount(); ++r) {
            const QVariant stored = rs.value(r, 2), lines = rs.value(r, 3);
            const bool same = stored.isNull() ? lines.isNull()
                                              : !lines.isNull() && qAbs(stored.toDouble() - lines.toDouble()) < 1e-6;
            if (!same)
                out << QString("%1/%2: %3 stored, %4 from lines")
                           .arg(rs.value(r, 0).toString(), rs.value(r, 1).toString(), stored.toString(),
                                lines.toString());
        }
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
        };
        for (const Step& s : steps) {
            s.change();
            QVERIFY2(mismatches().isEmpty(), qPrintable(QString(s.what) + ": " + mismatches()));
        }
        QCOMPARE(ht(1, 2), 12.75 * 99.99 + 7 * 10);
        QVERIFY(qAbs(ht(2, 3) - 7.5 * 100.25) < 1e-9);
        QCOMPARE(count(), 5);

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

    // A database of the earlier form: no stored amount, no triggers.
    void anOlderDatabaseGainsTheStoredAmounts() {
        data1.disconnectC1();
        tdb.otherExec("DROP TRIGGER TS_SITUATION_LIG_HT");
        tdb.otherExec("DROP TRIGGER TS_BLOC_TRAVAUX_HT");
        tdb.otherExec("ALTER TABLE PROJET_CONTRAT_SITUATION DROP HT_SITUATION");
        tdb.other().close();
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME STARTING WITH 'TS_'")
                     .toInt(), 2);
        QVERIFY2(mismatches().isEmpty(), qPrintable(mismatches()));
        QVERIFY(ht(1, 2) > 0);
        tdb.otherExec("UPDATE PROJET_CONTRAT_SITUATION_LIG SET QTE = 1 WHERE NUM_CONTRAT = 1 AND N_SITUATION = 2");
        QVERIFY2(mismatches().isEmpty(), qPrintable(mismatches()));
        QCOMPARE(ht(1, 2), 99.99 + 10.0);
    }

private:
    int count() { return scalar(db(), "SELECT COUNT(*) FROM PROJET_CONTRAT_SITUATION").toInt(); }
};

QTEST_MAIN(TstStoredAmounts)
#include "tst_storedamounts.moc"
