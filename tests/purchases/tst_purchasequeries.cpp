// What the server keeps and computes for purchases: a document's totals
// equal to its stored lines whoever changes them, the supplier list's sums,
// the running statement, the per-project balances, the account balances,
// and the upgrade of a database made before the totals were kept.

#include "PurchaseFixture.h"
#include "data/Data1.h"
#include "data/DbError.h"
#include "purchases/PurchaseQueries.h"
#include "testlib/TestDatabase.h"

#include <QTest>

using namespace dalu;
using pfixture::at;

namespace {
QString cents(const QVariant& v) {
    return v.isNull() ? QStringLiteral("null") : QString::number(v.toDouble(), 'f', 2);
}
} // namespace

class TstPurchaseQueries : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    QSqlDatabase db() { return data1.C1(); }

    // TOTAL, HT, TVA, NET_A_PAYER of a purchase, unrounded.
    QList<double> totals(int num) {
        const RowSet r = RowSet::fetch(
            db(), "SELECT TOTAL, HT, TVA, NET_A_PAYER FROM ACHAT WHERE NUM_ACHAT = ?", {num});
        if (r.isEmpty()) return {};
        return {r.value(0, 0).toDouble(), r.value(0, 1).toDouble(), r.value(0, 2).toDouble(),
                r.value(0, 3).toDouble()};
    }
    // The header equals its stored lines.
    bool consistent(int num) {
        const RowSet r = RowSet::fetch(
            db(),
            "SELECT A.TOTAL, A.REMISE, A.TAXE_TVA, A.HT, A.TVA, A.NET_A_PAYER, (SELECT "
            "COALESCE(SUM(L.QTE * L.PRIX_ACHAT), 0) FROM ACHAT_LIG L WHERE L.NUM_ACHAT = "
            "A.NUM_ACHAT) FROM ACHAT A WHERE A.NUM_ACHAT = ?",
            {num});
        const double lines = r.value(0, 6).toDouble();
        const double ht = lines - r.value(0, 1).toDouble();
        const double tva = r.value(0, 2).toDouble() * ht / 100;
        return qFuzzyCompare(1 + r.value(0, 0).toDouble(), 1 + lines) &&
               qFuzzyCompare(1 + r.value(0, 3).toDouble(), 1 + ht) &&
               qFuzzyCompare(1 + r.value(0, 4).toDouble(), 1 + tva) &&
               qFuzzyCompare(1 + r.value(0, 5).toDouble(), 1 + ht + tva);
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        pfixture::site(db());
    }
    void init() { pfixture::clearPurchases(db()); }

    // The arithmetic: 2 x 150 + 1 x 50, discount 50, rate 19; no rounding;
    // no line with a discount; every line deleted; a line changed by
    // another workstation. After each step the header equals its lines.
    void totalsFollowTheLines() {
        pfixture::purchase(db(), 1, at(2024, 3, 5), "COSIDER", 1, 50, 19);
        QCOMPARE(totals(1), (QList<double>{0, -50, -9.5, -59.5})); // no line, a discount
        pfixture::line(db(), 1, "CIMENT", 2, 150);
        QVERIFY(consistent(1));
        pfixture::line(db(), 1, "SABLE", 1, 50);
        QCOMPARE(totals(1), (QList<double>{350, 300, 57, 357}));
        QCOMPARE(scalar(db(), "SELECT SUM(MONTANT) FROM ACHAT_LIG").toDouble(), 350.0);

        // Not rounded when stored: HT 295.50, rate 19.
        pfixture::exec(db(), "UPDATE ACHAT SET REMISE = 54.5 WHERE NUM_ACHAT = 1");
        const QList<double> t = totals(1);
        QCOMPARE(t[1], 295.5);
        QCOMPARE(t[2], 19 * 295.5 / 100); // 56.145
        QCOMPARE(t[3], 295.5 + 19 * 295.5 / 100);
        QCOMPARE(QString::number(t[2], 'g', 10), QString("56.145"));
        QCOMPARE(QString::number(t[3], 'g', 10), QString("351.645"));

        // Another workstation changes and adds lines.
        tdb.otherExec("UPDATE ACHAT_LIG SET QTE = 4 WHERE PRODUIT = 'CIMENT'");
        tdb.otherExec("INSERT INTO ACHAT_LIG (NUM_ACHAT, PRODUIT, QTE, PRIX_ACHAT) VALUES (1, "
                      "'FER 12', 0.5, 99.99)");
        QVERIFY(consistent(1));
        QCOMPARE(totals(1)[0], 4 * 150 + 50 + 0.5 * 99.99);
        // A line's amount is its quantity times its price, whatever was sent.
        tdb.otherExec("UPDATE ACHAT_LIG SET MONTANT = 1 WHERE PRODUIT = 'SABLE'");
        QCOMPARE(scalar(db(), "SELECT MONTANT FROM ACHAT_LIG WHERE PRODUIT = 'SABLE'").toDouble(),
                 50.0);
        QVERIFY(consistent(1));
        // A header written with made-up totals keeps those of its lines.
        pfixture::exec(db(), "UPDATE ACHAT SET TOTAL = 1, HT = 1, TVA = 1, NET_A_PAYER = 1");
        QVERIFY(consistent(1));

        pfixture::exec(db(), "DELETE FROM ACHAT_LIG WHERE NUM_ACHAT = 1");
        QCOMPARE(totals(1), (QList<double>{0, -54.5, -54.5 * 0.19, -54.5 * 1.19}));
        // A deleted purchase takes its lines; another purchase keeps its own.
        pfixture::purchase(db(), 2, at(2024, 3, 6), "ENACT", 2);
        pfixture::line(db(), 2, "CIMENT", 1, 10);
        pfixture::line(db(), 1, "SABLE", 1, 10);
        pfixture::exec(db(), "DELETE FROM ACHAT WHERE NUM_ACHAT = 1");
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM ACHAT_LIG").toInt(), 1);
        QCOMPARE(totals(2), (QList<double>{10, 10, 0, 10}));
        // A payment has no line: 0 whatever is sent.
        pfixture::payment(db(), 3, at(2024, 3, 7), "ENACT", 2, 300);
        pfixture::exec(db(), "UPDATE ACHAT SET NET_A_PAYER = 99 WHERE NUM_ACHAT = 3");
        QCOMPARE(totals(3), (QList<double>{0, 0, 0, 0}));
    }

    // Opening 1 000 (two projects), a purchase of 600 paying 100 on 5 March,
    // a separate payment of 300 on 10 March.
    void supplierStatement() {
        pfixture::opening(db(), "COSIDER", 1, 700);
        pfixture::opening(db(), "COSIDER", 2, 300);
        pfixture::purchase(db(), 1, at(2024, 3, 5, 9), "COSIDER", 1, 0, 0, 100, "CAISSE");
        pfixture::line(db(), 1, "CIMENT", 4, 150);
        pfixture::payment(db(), 2, at(2024, 3, 10, 16), "COSIDER", 1, 300);
        pfixture::purchase(db(), 3, at(2024, 3, 6), "ENACT", 1); // someone else's

        const Period march{QDate(2024, 3, 1), QDate(2024, 3, 31)};
        RowSet s = purchases::situation(db(), "COSIDER", march);
        QCOMPARE(s.rowCount(), 2);
        const QStringList cols{"ANCIEN_SOLDE", "NET_A_PAYER", "VERSEMENT", "RESTE_BON",
                               "SOLDE_GLOBAL"};
        const auto row = [&](const RowSet& rs, int r) {
            QStringList out;
            for (const QString& c : cols)
                out << cents(rs.value(r, c));
            return out;
        };
        QCOMPARE(row(s, 0), (QStringList{"1000.00", "600.00", "100.00", "500.00", "1500.00"}));
        QCOMPARE(row(s, 1), (QStringList{"1500.00", "0.00", "300.00", "-300.00", "1200.00"}));
        QCOMPARE(s.value(0, "OPERATION").toString(), QString("Achat"));
        QCOMPARE(s.value(1, "OPERATION").toString(), QString("Règlement"));
        QCOMPARE(s.value(1, "NUM").toInt(), 2);

        // No "Date du": the opening row first, dated 01/01/2000.
        s = purchases::situation(db(), "COSIDER", Period{QDate(), QDate(2024, 3, 31)});
        QCOMPARE(s.rowCount(), 3);
        QCOMPARE(s.value(0, "OPERATION").toString(), QString("Solde Initial"));
        QCOMPARE(s.value(0, "NUM").toInt(), 0);
        QCOMPARE(s.value(0, "DATEP").toDateTime(), purchases::openingMoment());
        QCOMPARE(row(s, 0), (QStringList{"0.00", "1000.00", "0.00", "1000.00", "1000.00"}));

        // The supplier list: SOLDE 1 200; a supplier without anything, 0 everywhere.
        const RowSet f = purchases::fournisseurs(db());
        const int c = f.findRow({"FOURNISSEUR"}, {"COSIDER"});
        QCOMPARE(cents(f.value(c, "SOLDE_INITIAL")), QString("1000.00"));
        QCOMPARE(cents(f.value(c, "ACHAT")), QString("600.00"));
        QCOMPARE(cents(f.value(c, "VERSEMENT")), QString("400.00"));
        QCOMPARE(cents(f.value(c, "SOLDE")), QString("1200.00"));
        const int b = f.findRow({"FOURNISSEUR"}, {"SARL BATIMAT"});
        for (const char* col : {"SOLDE_INITIAL", "ACHAT", "VERSEMENT", "SOLDE"})
            QCOMPARE(cents(f.value(b, col)), QString("0.00"));

        // Before a moment: strictly earlier movements only.
        QCOMPARE(purchases::ancienSolde(db(), "COSIDER", at(2024, 3, 10, 16)), 1500.0);
        QCOMPARE(purchases::ancienSolde(db(), "COSIDER", at(2024, 3, 10, 16, 0, 1)), 1200.0);
        QCOMPARE(purchases::ancienSolde(db(), "COSIDER", at(1999, 1, 1)), 0.0);
        // A supplier without opening balance still has an opening row of 0.
        s = purchases::situation(db(), "SARL BATIMAT", Period{});
        QCOMPARE(s.rowCount(), 1);
        QCOMPARE(cents(s.value(0, "RESTE_BON")), QString("0.00"));
    }

    // Two movements at the same moment count each other after, neither before.
    void equalMomentsShareTheirBalances() {
        pfixture::opening(db(), "ENACT", 1, 100);
        pfixture::purchase(db(), 1, at(2024, 5, 2, 10), "ENACT", 1);
        pfixture::line(db(), 1, "SABLE", 1, 40);
        pfixture::payment(db(), 2, at(2024, 5, 2, 10), "ENACT", 1, 15);
        const RowSet s = purchases::situation(db(), "ENACT", Period{QDate(2024, 5, 1), {}});
        QCOMPARE(s.rowCount(), 2);
        for (int r = 0; r < 2; ++r) {
            QCOMPARE(cents(s.value(r, "ANCIEN_SOLDE")), QString("100.00"));
            QCOMPARE(cents(s.value(r, "SOLDE_GLOBAL")), QString("125.00"));
        }
    }

    // Pairs with an opening balance or an ACHAT row; a payment alone gives a
    // negative balance.
    void balancesPerProject() {
        pfixture::opening(db(), "COSIDER", 1, 1000);
        pfixture::purchase(db(), 1, at(2024, 1, 5), "COSIDER", 1, 0, 0, 100);
        pfixture::line(db(), 1, "CIMENT", 1, 600);
        pfixture::payment(db(), 2, at(2024, 1, 9), "COSIDER", 2, 250);
        const RowSet rows = purchases::fournisseurProjet(db());
        QMap<QString, QStringList> got;
        for (int r = 0; r < rows.rowCount(); ++r)
            got.insert(rows.value(r, "PROJET").toString() + "/" +
                           rows.value(r, "FOURNISSEUR").toString(),
                       {cents(rows.value(r, "SOLDE_INITIAL")), cents(rows.value(r, "ACHAT")),
                        cents(rows.value(r, "VERSEMENT")), cents(rows.value(r, "SOLDE"))});
        const QMap<QString, QStringList> expected{
            {"ECOLE/COSIDER", {"1000.00", "600.00", "100.00", "1500.00"}},
            {"HOPITAL/COSIDER", {"0.00", "0.00", "250.00", "-250.00"}},
        };
        QCOMPARE(got, expected);
    }

    // Each payment lowers its own account only.
    void accountBalancesDropByPayments() {
        pfixture::purchase(db(), 1, at(2024, 1, 5), "COSIDER", 1, 0, 0, 120.5, "BNA");
        pfixture::payment(db(), 2, at(2024, 1, 9), "ENACT", 2, 300, "CAISSE");
        pfixture::payment(db(), 3, at(2024, 1, 9), "ENACT", 2, 1000, "BNA");
        const RowSet c = RowSet::fetch(db(), Data1::comptesSql());
        const auto solde = [&](const char* compte) {
            return cents(c.value(c.findRow({"COMPTE1"}, {QString(compte)}), "SOLDE"));
        };
        QCOMPARE(solde("BNA"), QString("-1120.50"));
        QCOMPARE(solde("CAISSE"), QString("-300.00"));
    }

    // A supplier with opening balances only goes with them; one named by a
    // purchase stays, balances included.
    void removingASupplier() {
        pfixture::opening(db(), "SARL BATIMAT", 1, 10);
        pfixture::opening(db(), "SARL BATIMAT", 2, 20);
        QVERIFY(purchases::fournisseurNamed(db(), "SARL BATIMAT"));
        QVERIFY(!purchases::fournisseurUsed(db(), "SARL BATIMAT"));
        QString error;
        bool referenced = true;
        QVERIFY2(purchases::removeFournisseur(db(), "SARL BATIMAT", &error, &referenced),
                 qPrintable(error));
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM FOURNISSEUR_SOLDE_INITIAL").toInt(), 0);

        pfixture::opening(db(), "ENACT", 1, 10);
        pfixture::payment(db(), 1, at(2024, 1, 9), "ENACT", 2, 5);
        QVERIFY(!purchases::removeFournisseur(db(), "ENACT", &error, &referenced));
        QVERIFY(referenced);
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM FOURNISSEUR_SOLDE_INITIAL").toInt(), 1);
        QCOMPARE(
            scalar(db(), "SELECT COUNT(*) FROM FOURNISSEUR WHERE FOURNISSEUR = 'ENACT'").toInt(),
            1);
        // An opening balance cannot name a supplier that does not exist.
        QVERIFY_THROWS_EXCEPTION(DbError, pfixture::opening(db(), "INCONNU", 1, 5));
        pfixture::exec(db(), "INSERT INTO FOURNISSEUR (FOURNISSEUR) VALUES ('SARL BATIMAT')");
    }

    // A database stripped of the triggers and of the supplier reference, with
    // totals that disagree with the lines and a balance naming a supplier
    // that is gone, gains them at connection; the totals are recomputed.
    void upgradeAtConnection() {
        pfixture::purchase(db(), 1, at(2024, 1, 5), "COSIDER", 1, 10, 19);
        pfixture::line(db(), 1, "CIMENT", 2, 100);
        data1.disconnectC1();
        for (const char* drop :
             {"DROP TRIGGER TA_ACHAT_TOTAUX", "DROP TRIGGER TA_ACHAT_LIG_MONTANT",
              "DROP TRIGGER TA_ACHAT_LIG_TOTAUX",
              "ALTER TABLE FOURNISSEUR_SOLDE_INITIAL DROP CONSTRAINT "
              "FK_FSI_FOURNISSEUR"})
            tdb.otherExec(drop);
        tdb.otherExec("UPDATE ACHAT SET TOTAL = 5, HT = 5, TVA = 5, NET_A_PAYER = 5");
        tdb.otherExec("INSERT INTO ACHAT_LIG (NUM_ACHAT, PRODUIT, QTE, PRIX_ACHAT, MONTANT) "
                      "VALUES (1, 'SABLE', 3, 10, 0)");
        tdb.otherExec("INSERT INTO FOURNISSEUR_SOLDE_INITIAL (FOURNISSEUR, NUM_PROJET, "
                      "SOLDE_INITIAL) VALUES ('ANCIEN', 1, 77)");
        tdb.other().close(); // the table is no longer in use by another attachment

        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME "
                              "STARTING WITH 'TA_ACHAT'")
                     .toInt(),
                 3);
        QCOMPARE(totals(1)[0], 230.0);
        QVERIFY(consistent(1));
        QCOMPARE(
            scalar(db(), "SELECT COUNT(*) FROM FOURNISSEUR WHERE FOURNISSEUR = 'ANCIEN'").toInt(),
            1);
        QVERIFY_THROWS_EXCEPTION(DbError, pfixture::opening(db(), "INCONNU", 1, 5));
        // Already there: the next connection changes nothing.
        pfixture::exec(db(), "DELETE FROM FOURNISSEUR_SOLDE_INITIAL");
        pfixture::exec(db(), "DELETE FROM FOURNISSEUR WHERE FOURNISSEUR = 'ANCIEN'");
    }
};

QTEST_MAIN(TstPurchaseQueries)
#include "tst_purchasequeries.moc"
