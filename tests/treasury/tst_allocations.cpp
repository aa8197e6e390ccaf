// What payments pay, on the real database: a client payment split over the
// statements of its contract (oldest first, or as the user gives it), a
// payment larger than what is owed kept as an advance, a deleted payment
// freeing its parts, two posts paying the same statement, the unpaid list's
// age bands and totals, the supplier side's main path, and a database made
// before payments were allocated.

#include "data/Data1.h"
#include "data/Record.h"
#include "data/RowSet.h"
#include "statements/SituationQueries.h"
#include "testlib/TestDatabase.h"
#include "treasury/Allocations.h"

#include <QTest>

using namespace dalu;
namespace al = dalu::allocation;

class TstAllocations : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;

    QSqlDatabase db() { return data1.C1(); }

    void payment(int n, double montant, const QDate& date) {
        exec(db(),
             "INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT,"
             " DATE_PAIEMENT, MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT)"
             " VALUES (1, 1, ?, ?, 'Virement', 'CAISSE', 1, ?)",
             {n, date, montant});
    }
    // N_SITUATION -> what payment `n` pays of it.
    QMap<int, double> parts(int n) {
        QMap<int, double> out;
        const RowSet r = RowSet::fetch(db(),
                                       "SELECT N_SITUATION, MONTANT FROM PAIEMENT_SITUATION"
                                       " WHERE NUM_PROJET = 1 AND NUM_CONTRAT = 1 AND NUM_PAIEMENT = ?",
                                       {n});
        for (int i = 0; i < r.rowCount(); ++i)
            out.insert(r.value(i, 0).toInt(), r.value(i, 1).toDouble());
        return out;
    }
    // N_SITUATION -> RESTE as the statement list shows it.
    QMap<int, double> restes() {
        QMap<int, double> out;
        const RowSet r = situation::situations(db(), 1, 1);
        for (int i = 0; i < r.rowCount(); ++i)
            out.insert(r.value(i, "N_SITUATION").toInt(), r.value(i, "RESTE").toDouble());
        return out;
    }
    void clearPayments() {
        exec(db(), "DELETE FROM PROJET_CONTRAT_PAIEMENT");
        exec(db(), "DELETE FROM ACHAT");
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        // A contract at 10 % VAT, 5 % retention; statements owing (net to pay)
        // 1 000 x 1.1 x 0.95 - 45 = 1 000, 500 x 1.1 x 0.95 - 22.5 = 500 and
        // 300 x 1.1 x 0.95 - 13.5 = 300, dated 10/01, 20/02 and 01/04/2026.
        exec(db(), "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (1, 'SONATRACH')");
        exec(db(), "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (1, 1, 'ECOLE')");
        exec(db(), "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, TAXE_TVA, RETENUE)"
                   " VALUES (1, 1, 10, 5)");
        exec(db(), "INSERT INTO TRAVAUX (TRAVAUX) VALUES ('BETON')");
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC) VALUES (1, 1, 'A')");
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX,"
                   " QTE, PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES (1, 1, 'A', 'BETON', 100, 1, 1)");
        const struct {
            int n;
            QDate date;
            double qte, penalite;
        } sits[] = {{1, {2026, 1, 10}, 1000, 45},
                    {2, {2026, 2, 20}, 500, 22.5},
                    {3, {2026, 4, 1}, 300, 13.5}};
        for (const auto& s : sits) {
            exec(db(),
                 "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION,"
                 " DATE_SUTUATION, PENALITE, AUTRES_RETENUE) VALUES (1, 1, ?, ?, ?, 0)",
                 {s.n, s.date, s.penalite});
            exec(db(),
                 "INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, N_SITUATION,"
                 " BLOC, TRAVAUX, QTE) VALUES (1, 1, ?, 'A', 'BETON', ?)",
                 {s.n, s.qte});
        }
        // The one definition of what is owed is the net the list shows.
        const RowSet list = situation::situations(db(), 1, 1);
        for (int i = 0; i < list.rowCount(); ++i)
            QVERIFY(qAbs(list.value(i, "NET_A_PAYER").toDouble() - list.value(i, "RESTE").toDouble()) < 1e-6);
    }
    void init() { clearPayments(); }

    void oldestFirstIsPure() {
        const al::Parts p = al::oldestFirst({{1, 0}, {2, 500}, {3, 300}, {4, 0.004}}, 600);
        QCOMPARE(int(p.size()), 2);
        QCOMPARE(p[0].target, 2);
        QCOMPARE(p[0].amount, 500.0);
        QCOMPARE(p[1].target, 3);
        QCOMPARE(p[1].amount, 100.0);
    }

    // A payment split across statements, a second one taking up where it
    // stopped, one larger than what is left kept as an advance; deleting
    // the first frees what it paid in the same statement.
    void splitAdvanceAndDelete() {
        payment(1, 1200, {2026, 3, 1});
        QString error;
        QVERIFY2(al::allocateClient(db(), "admin", {1, 1, 1}, std::nullopt, &error), qPrintable(error));
        QCOMPARE(parts(1), (QMap<int, double>{{1, 1000.0}, {2, 200.0}}));
        QCOMPARE(restes(), (QMap<int, double>{{1, 0.0}, {2, 300.0}, {3, 300.0}}));

        payment(2, 5000, {2026, 4, 5});
        QVERIFY2(al::allocateClient(db(), "admin", {1, 1, 2}, std::nullopt, &error), qPrintable(error));
        QCOMPARE(parts(2), (QMap<int, double>{{2, 300.0}, {3, 300.0}}));
        // The rest is an advance, shown with the payment and in the list of advances.
        const RowSet pays = situation::paiements(db(), 1, 1);
        QCOMPARE(pays.value(pays.findRow({"NUM_PAIEMENT"}, {2}), "AVANCE").toDouble(), 4400.0);
        const RowSet adv = al::avancesClients(db());
        QCOMPARE(adv.rowCount(), 1);
        QCOMPARE(adv.value(0, "ENTREPRISE").toString(), QString("SONATRACH"));
        QCOMPARE(adv.value(0, "AVANCE").toDouble(), 4400.0);

        QString why;
        QVERIFY2(Record::remove(db(), "PROJET_CONTRAT_PAIEMENT", {1, 1, 1}, &why), qPrintable(why));
        QVERIFY(parts(1).isEmpty());
        QCOMPARE(restes(), (QMap<int, double>{{1, 1000.0}, {2, 200.0}, {3, 0.0}}));
    }

    // The user's own parts are kept; parts beyond what a statement still
    // owes, or beyond the payment, are refused and nothing is saved.
    void userPartsAndRefusals() {
        Record r = Record::append("PROJET_CONTRAT_PAIEMENT");
        r.setValue("NUM_PROJET", 1);
        r.setValue("NUM_CONTRAT", 1);
        r.setValue("NUM_PAIEMENT", 7);
        r.setValue("DATE_PAIEMENT", QDate(2026, 4, 2));
        r.setValue("MODE_REGLEMENT", "Virement");
        r.setValue("COMPTE1", "CAISSE");
        r.setValue("VALIDE", 1);
        r.setValue("MONTANT", 400.0);
        QString error;
        const struct {
            al::Parts parts;
            const char* message;
        } refused[] = {{{{3, 350}}, "ne reste à payer que 300.00"},
                       {{{1, 300}, {2, 200}}, "dépassent le montant du paiement"},
                       {{{9, 10}}, "n'existe plus"}};
        for (const auto& c : refused) {
            Record attempt = r;
            QVERIFY(!al::postClientPayment(db(), "admin", attempt, c.parts, &error));
            QVERIFY2(error.contains(QString::fromUtf8(c.message)), qPrintable(error));
            QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM PROJET_CONTRAT_PAIEMENT").toInt(), 0);
        }
        QVERIFY2(al::postClientPayment(db(), "admin", r, al::Parts{{3, 250}, {1, 100}}, &error),
                 qPrintable(error));
        QVERIFY(!r.isInsert());
        QCOMPARE(parts(7), (QMap<int, double>{{1, 100.0}, {3, 250.0}}));
    }

    // Two posts paying the same statement: the one that holds the contract's
    // statements first wins; the other is saved again once it has ended,
    // sees what it wrote and is told.
    void twoPostsAtOnce() {
        payment(1, 1000, {2026, 3, 1});
        payment(2, 1000, {2026, 3, 1});
        QString error;
        bool saved = true;
        QVERIFY(tdb.whileHeld(
            "EXECUTE BLOCK AS BEGIN"
            " UPDATE PROJET_CONTRAT_SITUATION SET PENALITE = PENALITE WHERE NUM_PROJET = 1"
            " AND NUM_CONTRAT = 1;"
            " INSERT INTO PAIEMENT_SITUATION (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, N_SITUATION,"
            " MONTANT) VALUES (1, 1, 2, 1, 1000); END",
            [&] { saved = al::allocateClient(db(), "admin", {1, 1, 1}, al::Parts{{1, 1000}}, &error); }));
        QVERIFY(!saved);
        QVERIFY2(error.contains("ne reste à payer que 0.00"), qPrintable(error));
        QVERIFY(parts(1).isEmpty());
        QCOMPARE(parts(2), (QMap<int, double>{{1, 1000.0}}));
    }

    // Bands by days since the statement's date, on a fixed day, with totals.
    void unpaidBands() {
        payment(1, 400, {2026, 3, 1});
        QString error;
        QVERIFY2(al::allocateClient(db(), "admin", {1, 1, 1}, std::nullopt, &error), qPrintable(error));
        const RowSet rows = al::situationsImpayees(db(), QDate(2026, 4, 15));
        QCOMPARE(rows.rowCount(), 3);
        const struct {
            int n;
            int jours;
            const char* band;
            double reste;
        } expected[] = {{1, 95, "+90", 600}, {2, 54, "31-60", 500}, {3, 14, "0-30", 300}};
        QMap<QString, double> totals;
        for (const auto& e : expected) {
            const int r = rows.findRow({"N_SITUATION"}, {e.n});
            QVERIFY(r >= 0);
            QCOMPARE(rows.value(r, "JOURS").toInt(), e.jours);
            QCOMPARE(rows.value(r, "TRANCHE").toString(), QString(e.band));
            QCOMPARE(rows.value(r, "RESTE").toDouble(), e.reste);
            QCOMPARE(rows.value(r, "ENTREPRISE").toString(), QString("SONATRACH"));
        }
        for (int r = 0; r < rows.rowCount(); ++r)
            for (const char* c : {"R_0_30", "R_31_60", "R_61_90", "R_90"})
                totals[c] += rows.value(r, c).toDouble();
        QCOMPARE(totals, (QMap<QString, double>{
                             {"R_0_30", 300.0}, {"R_31_60", 500.0}, {"R_61_90", 0.0}, {"R_90", 600.0}}));
        // The band edges.
        for (const auto& [days, band] : std::vector<std::pair<int, QString>>{
                 {0, "0-30"}, {30, "0-30"}, {31, "31-60"}, {60, "31-60"}, {61, "61-90"}, {90, "61-90"}, {91, "+90"}})
            QCOMPARE(al::ageBand(days), band);
    }

    // A document paid in part on itself, a separate payment paying the
    // oldest documents, "Bons impayés" with what is left; a payment reduced
    // later is allocated again.
    void supplierSide() {
        exec(db(), "INSERT INTO FOURNISSEUR (FOURNISSEUR) VALUES ('COSIDER')");
        exec(db(), "INSERT INTO PRODUIT (PRODUIT) VALUES ('CIMENT')");
        const auto achat = [&](int n, const char* op, const QDate& d, double versement) {
            exec(db(),
                 "INSERT INTO ACHAT (NUM_ACHAT, FOURNISSEUR, DATE_ACHAT, NUM_PROJET, OPERATION,"
                 " HT, TAXE_TVA, TVA, MODE_REGLEMENT, VERSEMENT, COMPTE1)"
                 " VALUES (?, 'COSIDER', ?, 1, ?, 0, 0, 0, 'Espèces', ?, 'CAISSE')",
                 {n, QDateTime(d, QTime(10, 0)), op, versement});
        };
        achat(1, "Achat", {2026, 1, 5}, 100);
        exec(db(), "INSERT INTO ACHAT_LIG (NUM_ACHAT, PRODUIT, QTE, PRIX_ACHAT) VALUES (1, 'CIMENT', 6, 100)");
        achat(2, "Achat", {2026, 3, 1}, 0);
        exec(db(), "INSERT INTO ACHAT_LIG (NUM_ACHAT, PRODUIT, QTE, PRIX_ACHAT) VALUES (2, 'CIMENT', 4, 100)");
        achat(3, "Règlement", {2026, 3, 10}, 700);
        QString error;
        QVERIFY2(al::settleSupplier(db(), "admin", "COSIDER", &error), qPrintable(error));
        const auto of = [&](int versement) {
            QMap<int, double> out;
            const RowSet r = RowSet::fetch(
                db(), "SELECT NUM_BON, MONTANT FROM ACHAT_AFFECTATION WHERE NUM_VERSEMENT = ?", {versement});
            for (int i = 0; i < r.rowCount(); ++i)
                out.insert(r.value(i, 0).toInt(), r.value(i, 1).toDouble());
            return out;
        };
        QCOMPARE(of(1), (QMap<int, double>{{1, 100.0}}));
        QCOMPARE(of(3), (QMap<int, double>{{1, 500.0}, {2, 200.0}}));
        RowSet bons = al::bonsImpayes(db(), QDate(2026, 4, 15));
        QCOMPARE(bons.rowCount(), 1);
        QCOMPARE(bons.value(0, "NUM_ACHAT").toInt(), 2);
        QCOMPARE(bons.value(0, "RESTE").toDouble(), 200.0);
        QCOMPARE(bons.value(0, "TRANCHE").toString(), QString("31-60"));

        exec(db(), "UPDATE ACHAT SET VERSEMENT = 300 WHERE NUM_ACHAT = 3");
        QVERIFY2(al::settleSupplier(db(), "admin", "COSIDER", &error), qPrintable(error));
        QCOMPARE(of(3), (QMap<int, double>{{1, 300.0}}));
        bons = al::bonsImpayes(db(), QDate(2026, 4, 15));
        QCOMPARE(bons.rowCount(), 2);
        // Explicit parts beyond what a document owes are refused.
        QVERIFY(!al::allocateSupplier(db(), "admin", 3, al::Parts{{2, 450}}, &error));
        QVERIFY2(error.contains("Le bon N° 2"), qPrintable(error));
    }

    // What a draft owes deducts its repayment of the contract's advance, as
    // its net to pay does: 20 % of each statement's amount with tax from the
    // second (110 on the second, 66 on the third), or, when the third ends
    // the repayment, all that is left (290). Payments and the unpaid list
    // follow the same figure.
    void draftsOweTheirNetAfterTheAdvance() {
        const auto owed = [&] {
            QMap<int, double> out;
            const RowSet list = situation::situations(db(), 1, 1);
            for (int i = 0; i < list.rowCount(); ++i) {
                const double net = list.value(i, "NET_A_PAYER").toDouble();
                if (qAbs(net - list.value(i, "RESTE").toDouble()) > 1e-6) return QMap<int, double>();
                out.insert(list.value(i, "N_SITUATION").toInt(), net);
            }
            const RowSet unpaid = al::situationsImpayees(db(), QDate(2026, 5, 1));
            for (int i = 0; i < unpaid.rowCount(); ++i)
                if (qAbs(unpaid.value(i, "RESTE").toDouble() -
                         out.value(unpaid.value(i, "N_SITUATION").toInt())) > 1e-6)
                    return QMap<int, double>();
            return out;
        };
        const auto near = [](const QMap<int, double>& a, const QMap<int, double>& b) {
            if (a.keys() != b.keys()) return false;
            for (int k : a.keys())
                if (qAbs(a[k] - b[k]) > 1e-6) return false;
            return true;
        };
        exec(db(), "UPDATE PROJET_CONTRAT SET AVANCE = 400, TAUX_AVANCE = 20, AVANCE_DEBUT = 2");
        QVERIFY(near(owed(), {{1, 1000.0}, {2, 390.0}, {3, 234.0}}));
        exec(db(), "UPDATE PROJET_CONTRAT SET AVANCE_FIN = 3");
        QVERIFY(near(owed(), {{1, 1000.0}, {2, 390.0}, {3, 10.0}}));
        payment(1, 1500, {2026, 4, 2});
        QString error;
        QVERIFY2(al::allocateClient(db(), "admin", {1, 1, 1}, std::nullopt, &error), qPrintable(error));
        QCOMPARE(parts(1), (QMap<int, double>{{1, 1000.0}, {2, 390.0}, {3, 10.0}}));
        exec(db(), "UPDATE PROJET_CONTRAT SET AVANCE = NULL, TAUX_AVANCE = NULL, "
                   "AVANCE_DEBUT = NULL, AVANCE_FIN = NULL");
    }

    // A database made before: the tables come back on connection and every
    // payment is allocated by the default rule.
    void upgradeAllocatesExisting() {
        payment(1, 1200, {2026, 3, 1});
        payment(2, 100, {2026, 3, 5});
        exec(db(), "DROP TABLE PAIEMENT_SITUATION");
        QString error;
        Data1 again(nullptr, "upgrade");
        QVERIFY2(again.connectC1(tdb.settings(), &error), qPrintable(error));
        QCOMPARE(parts(1), (QMap<int, double>{{1, 1000.0}, {2, 200.0}}));
        QCOMPARE(parts(2), (QMap<int, double>{{2, 100.0}}));
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'EV_PAIEMENT_SITUATION'").toInt(), 1);
    }
};

QTEST_MAIN(TstAllocations)
#include "tst_allocations.moc"
