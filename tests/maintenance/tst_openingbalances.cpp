// Opening balances of workers and of suppliers imported from XLSX files
// written by openpyxl: people matched by name (case and accents aside) or
// added, projects by number or by name, every refusal with its reason, one
// transaction, and another workstation's save meanwhile.

#include "data/Data1.h"
#include "data/RowSet.h"
#include "maintenance/OpeningBalanceImport.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"
#include "testlib/Xlsx.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace dalu;
namespace ob = dalu::openingbalance;

namespace {
// Stands for an empty cell among the rows handed to sheet(): no worker in row 9, no amount in row
// 10.
const QJsonValue null = QJsonValue();

// Keyed by the row number in the sheet, so a whole set of refusals compares in one go, whatever
// order the plan lists them in. The map keeps one reason per row.
QMap<int, QString> reasons(const ob::Plan& plan) {
    QMap<int, QString> out;
    for (const auto& r : plan.refused)
        out.insert(r.row, r.reason);
    return out;
}
} // namespace

// Both tests follow the import's own path: sheet() writes and reopens a workbook, planBalances
// sorts its rows into lines and refusals, and importBalances stores the plan. They share the
// projects, worker and supplier made in initTestCase, and each first empties the balance table it
// fills.
class TstOpeningBalances : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    QTemporaryDir dir;

    QSqlDatabase db() { return data1.C1(); }
    int count(const QString& sql) { return scalar(db(), sql).toInt(); }
    void sql(const QString& s, const QVariantList& p = {}) { exec(db(), s, p); }

    // Each call writes the same file again, so only the latest rows are on disk. The heading is
    // row 1 of the sheet, which makes the first data row number 2 in the refusals.
    xlsx::Sheet sheet(const QJsonArray& rows) {
        const QString f = dir.filePath("soldes.xlsx");
        const QString err = test::writeXlsx(f, "Soldes", rows);
        // qFatal stops the run, because QVERIFY returns without a value and cannot be used in a
        // function that returns a sheet.
        if (!err.isEmpty()) qFatal("%s", qPrintable(err));
        return xlsx::Workbook::open(f).sheet(0);
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        test::fixture::project(db(), 1);
        test::fixture::project(db(), 2);
        test::fixture::project(db(), 3);
        sql("UPDATE PROJET SET PROJET = 'RÉALISATION 120 LOGEMENTS' WHERE NUM_PROJET = 1");
        sql("UPDATE PROJET SET PROJET = 'ÉCOLE PRIMAIRE' WHERE NUM_PROJET = 2");
        // Projects 2 and 3 share a name on purpose: the name alone cannot choose between them, but
        // their numbers still can.
        sql("UPDATE PROJET SET PROJET = 'ÉCOLE PRIMAIRE' WHERE NUM_PROJET = 3");
        test::fixture::worker(db(), "BENALI MOHAMED");
        test::fixture::supplier(db(), "SARL MATÉRIAUX DU SUD");
    }

    void workers() {
        sql("DELETE FROM OUVRIER_SOLDE_INITIAL");
        // The stored balance that row 6 runs into. It is inserted without CREE_PAR, which is how
        // the check after the import tells it from the imported ones.
        sql("INSERT INTO OUVRIER_SOLDE_INITIAL (OUVRIER, NUM_PROJET, SOLDE_INITIAL) VALUES "
            "('BENALI MOHAMED', 2, 5)");
        const QJsonArray rows{
            QJsonArray{"OUVRIER", "N° Projet", "Solde initial"},
            QJsonArray{"Benali Mohamed", 1, 15000.5}, // 2: known, by number
            QJsonArray{"Haddad Salim", "Réalisation 120 logements",
                       "-2 500,00"},                           // 3: new, by name, text
            QJsonArray{},                                      // 4: empty
            QJsonArray{"HADDAD SALIM", 1, 100},                // 5: duplicate of 3
            QJsonArray{"Benali Mohamed", 2, 7},                // 6: already stored
            QJsonArray{"Benali Mohamed", 9, 7},                // 7: unknown project
            QJsonArray{"Benali Mohamed", "école primaire", 7}, // 8: ambiguous name
            QJsonArray{null, 1, 7},                            // 9: no worker
            QJsonArray{"Kaci Amine", 1, null},                 // 10: no amount
            QJsonArray{"Kaci Amine", 1, "12O"},                // 11: bad number
            QJsonArray{"Kaci Amine", 1, 9.9e99},               // 12: huge
            QJsonArray{"Kaci Amine", 3, 0},                    // 13: zero is a balance
        };
        const ob::Plan plan = ob::planBalances(db(), sheet(rows), ob::workers());
        QVERIFY2(plan.problem.isEmpty(), qPrintable(plan.problem));
        // Rows 2, 3, 4 and 13 must be absent here: three are accepted, and the empty one is passed
        // over without a reason. Row 11 ends in the letter O, not a zero.
        const QMap<int, QString> expected{
            {5, "en double : déjà à la ligne 3"},
            {6, "solde initial déjà saisi pour ce projet"},
            {7, "projet inconnu « 9 »"},
            {8, "plusieurs projets s'appellent « école primaire » : donnez son numéro"},
            {9, "ouvrier manquant"},
            {10, "solde initial manquant"},
            {11, "solde initial : nombre illisible « 12O »"},
            {12, "solde initial : nombre trop grand « 9.9e+99 »"},
        };
        QCOMPARE(reasons(plan), expected);
        // Of the twelve rows under the heading, one is empty and eight are refused, which leaves
        // 2, 3 and 13.
        QCOMPARE(plan.lines.size(), 3);
        // New names are put in capitals and listed once each. KACI AMINE is there thanks to row
        // 13, the only one of that worker's rows to be accepted.
        QCOMPARE(plan.newNames, QStringList({"HADDAD SALIM", "KACI AMINE"}));
        // Still only the balance inserted above: planning reads the database and stores nothing.
        QCOMPARE(count("SELECT COUNT(*) FROM OUVRIER_SOLDE_INITIAL"), 1);

        QString error;
        QVERIFY2(ob::importBalances(db(), "SAMIRA", plan, ob::workers(), &error),
                 qPrintable(error));
        const RowSet r =
            RowSet::fetch(db(), "SELECT OUVRIER, NUM_PROJET, SOLDE_INITIAL, CREE_PAR FROM "
                                "OUVRIER_SOLDE_INITIAL ORDER BY OUVRIER, NUM_PROJET");
        // In the order of the query. The text -2 500,00 has become -2500, the zero balance is
        // stored like any other, and the older row keeps its 5 and its empty CREE_PAR.
        const QList<QVariantList> want{{"BENALI MOHAMED", 1, 15000.5, "SAMIRA"},
                                       {"BENALI MOHAMED", 2, 5.0, QVariant()},
                                       {"HADDAD SALIM", 1, -2500.0, "SAMIRA"},
                                       {"KACI AMINE", 3, 0.0, "SAMIRA"}};
        // Checked before the loop, which then asks only for rows that exist.
        QCOMPARE(r.rowCount(), want.size());
        // Compared as text, so the number types the database returns need not be those written in
        // want; a NULL and an empty QVariant both give an empty string.
        for (int i = 0; i < want.size(); ++i)
            for (int c = 0; c < 4; ++c)
                QCOMPARE(r.value(i, c).toString(), want[i][c].toString());
        QCOMPARE(
            count("SELECT COUNT(*) FROM OUVRIER WHERE OUVRIER IN ('HADDAD SALIM', 'KACI AMINE')"),
            2);
    }

    // Suppliers, and a balance saved by another workstation between the
    // preview and the import: refused whole, the new supplier not added.
    void suppliersAndAnotherWorkstation() {
        sql("DELETE FROM FOURNISSEUR_SOLDE_INITIAL");
        const QJsonArray rows{
            QJsonArray{"Fournisseur", "Projet", "Solde"},
            QJsonArray{"sarl materiaux du sud", 1, 250000},
            QJsonArray{"EURL Béton Express", "ECOLE primaire", 1},
            QJsonArray{"EURL Béton Express", 3, 1000},
        };
        const ob::Plan plan = ob::planBalances(db(), sheet(rows), ob::suppliers());
        // Three rows give two lines: the one for ECOLE primaire is refused because two projects
        // bear that name, while the same supplier passes with project number 3.
        QCOMPARE(plan.lines.size(), 2);
        // The line takes the stored spelling, accents included, and not the one typed in the
        // sheet. The import below therefore adds to the known supplier instead of creating a
        // second one.
        QCOMPARE(plan.lines[0].name, QString("SARL MATÉRIAUX DU SUD"));
        QVERIFY(!plan.lines[0].newName);
        QCOMPARE(plan.newNames, QStringList({"EURL BÉTON EXPRESS"}));

        // Same supplier and project as the plan's first line, saved after the plan was made: the
        // plan still counts that line as free, so only the import can notice the clash.
        tdb.otherExec(
            "INSERT INTO FOURNISSEUR_SOLDE_INITIAL (FOURNISSEUR, NUM_PROJET, SOLDE_INITIAL) "
            "VALUES ('SARL MATÉRIAUX DU SUD', 1, 3)");
        QString error;
        QVERIFY(!ob::importBalances(db(), "SAMIRA", plan, ob::suppliers(), &error));
        QCOMPARE(
            error,
            QString("Le solde initial de « SARL MATÉRIAUX DU SUD » sur le projet "
                    "« RÉALISATION 120 LOGEMENTS » a été saisi par un autre poste pendant "
                    "l'aperçu. Rien n'a été importé : relancez l'import pour voir l'état actuel."));
        // The one balance is the other workstation's 3. The plan's second line had no clash, yet
        // it is not stored either.
        QCOMPARE(count("SELECT COUNT(*) FROM FOURNISSEUR_SOLDE_INITIAL"), 1);
        // The new supplier belongs to the same transaction as the balances, so it must be gone
        // too.
        QCOMPARE(count("SELECT COUNT(*) FROM FOURNISSEUR WHERE FOURNISSEUR = 'EURL BÉTON EXPRESS'"),
                 0);

        // Read again, the stored balance is refused and the rest goes in.
        const ob::Plan again = ob::planBalances(db(), sheet(rows), ob::suppliers());
        // Row 2 was a good line in the first plan. value() gives an empty string for a row that
        // was not refused, so the comparison would fail rather than crash.
        QCOMPARE(reasons(again).value(2), QString("solde initial déjà saisi pour ce projet"));
        QVERIFY2(ob::importBalances(db(), "SAMIRA", again, ob::suppliers(), &error),
                 qPrintable(error));
        // The other workstation's balance, plus the new supplier's 1000 on project 3.
        QCOMPARE(count("SELECT COUNT(*) FROM FOURNISSEUR_SOLDE_INITIAL"), 2);
    }
};

// No widget is used here, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TstOpeningBalances)
#include "tst_openingbalances.moc"
