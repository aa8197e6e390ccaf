// A statement's amount before tax is kept with the statement by the
// database, each block works row keeps the quantities its statement lines
// bill and its measured work reaches, each contract its amount before tax
// and its confirmed client payments, and each project its expenses. Whatever
// another workstation changes — a line, a price, a works row, a rate, a whole
// statement, measured work, a payment, a cash movement — every stored figure
// stays the one its rows give; and a database made before the figures were
// kept gains them.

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
// Every contract's amount and confirmed payments from its rows, beside the stored ones.
const char* kCompareContracts =
    "SELECT C.NUM_CONTRAT, C.HT_MARCHE,"
    " (SELECT SUM(B.QTE * B.PRIX_SOUS_TRAITANT) FROM PROJET_CONTRAT_BLOC_TRAVAUX B"
    "  WHERE B.NUM_PROJET = C.NUM_PROJET AND B.NUM_CONTRAT = C.NUM_CONTRAT),"
    " C.PAIEMENT_VALIDE, (SELECT SUM(P.MONTANT) FROM PROJET_CONTRAT_PAIEMENT P"
    "  WHERE P.NUM_PROJET = C.NUM_PROJET AND P.NUM_CONTRAT = C.NUM_CONTRAT AND P.VALIDE = 1)"
    " FROM PROJET_CONTRAT C ORDER BY 1";
// Every project's expenses from its movements, beside the stored ones.
const char* kCompareProjects =
    "SELECT P.NUM_PROJET, P.MONTANT_FRAIS, (SELECT SUM(M.MONTANT) FROM ENCAISSEMENT_DECAISSEMENT M"
    "  WHERE M.NUM_PROJET = P.NUM_PROJET AND M.CATEGORIE = 'FRAIS') FROM PROJET P ORDER BY 1";

// The triggers a new database has to keep its stored figures.
int storedFigureTriggers() {
    int n = 0;
    // Only statements that begin with exactly this text are counted, so a trigger for a stored
    // figure has to be written in the schema script as CREATE TRIGGER with a name starting with
    // TS_.
    for (const QString& s : DatabaseCreator::splitStatements(DatabaseCreator::schemaScript()))
        n += s.startsWith("CREATE TRIGGER TS_") ? 1 : 0;
    return n;
}

// Null equals only null: a stored 0 where the rows give no sum is a mismatch, and so is the
// reverse. Two numbers may differ by less than 1e-6, which takes up rounding between the stored
// value and the fresh sum.
bool same(const QVariant& stored, const QVariant& rows) {
    return stored.isNull() ? rows.isNull()
                           : !rows.isNull() && qAbs(stored.toDouble() - rows.toDouble()) < 1e-6;
}
} // namespace

// Changes rows through tdb.otherExec, as another workstation would, and reads the stored figures
// back through the connection of data1. After a change, mismatches() recomputes the figures from
// their rows and lists those that differ from the stored ones. The slots run in declaration order
// on one database, and each starts from the rows the one before left: the two-writer test needs
// the price of 99.99 set by the first slot, and the upgrade test needs its payments and expenses.
class TstStoredAmounts : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // Opened in initTestCase, then closed and opened again by the upgrade test for each of its
    // data rows.
    Data1 data1;
    QSqlDatabase db() { return data1.C1(); }

    // Empty when every stored figure is the one its rows give.
    QString mismatches() {
        // Columns are read by position, so a change in the order of a SELECT list above has to be
        // followed here. In kCompare, 0 and 1 name the statement, 2 is the stored amount and 3 the
        // one from its lines.
        const RowSet rs = RowSet::fetch(db(), kCompare);
        QStringList out;
        for (int r = 0; r < rs.rowCount(); ++r) {
            const QVariant stored = rs.value(r, 2), lines = rs.value(r, 3);
            if (!same(stored, lines))
                out << QString("%1/%2: %3 stored, %4 from lines")
                           .arg(rs.value(r, 0).toString(), rs.value(r, 1).toString(), stored.toString(),
                                lines.toString());
        }
        // Two pairs per works row: columns 1 and 2 are the measured quantity, stored and summed,
        // and columns 3 and 4 the billed one. The inner loop therefore takes c = 1 and 3 and
        // compares c with c + 1.
        const RowSet w = RowSet::fetch(db(), kCompareWorks);
        for (int r = 0; r < w.rowCount(); ++r)
            for (int c : {1, 3})
                if (!same(w.value(r, c), w.value(r, c + 1)))
                    out << QString("%1 %2: %3 stored, %4 from rows")
                               .arg(w.value(r, 0).toString(), c == 1 ? "measured" : "billed",
                                    w.value(r, c).toString(), w.value(r, c + 1).toString());
        // The same layout per contract: columns 1 and 2 hold the amount before tax, columns 3 and
        // 4 the confirmed payments.
        const RowSet k = RowSet::fetch(db(), kCompareContracts);
        for (int r = 0; r < k.rowCount(); ++r)
            for (int c : {1, 3})
                if (!same(k.value(r, c), k.value(r, c + 1)))
                    out << QString("contract %1 %2: %3 stored, %4 from rows")
                               .arg(k.value(r, 0).toString(), c == 1 ? "amount" : "payments",
                                    k.value(r, c).toString(), k.value(r, c + 1).toString());
        // One pair per project. A project without expenses has a null on both sides, which same()
        // accepts.
        const RowSet p = RowSet::fetch(db(), kCompareProjects);
        for (int r = 0; r < p.rowCount(); ++r)
            if (!same(p.value(r, 1), p.value(r, 2)))
                out << QString("project %1 expenses: %2 stored, %3 from movements")
                           .arg(p.value(r, 0).toString(), p.value(r, 1).toString(),
                                p.value(r, 2).toString());
        return out.join("; ");
    }
    // The column name is put into the text because SQL takes no parameter for an identifier;
    // callers pass fixed literals. The result stays a QVariant so that a test can tell an empty
    // figure from 0.
    QVariant contractFigure(int contrat, const char* column) {
        return scalar(
            db(),
            QString("SELECT %1 FROM PROJET_CONTRAT WHERE NUM_PROJET = 1 AND NUM_CONTRAT = ?")
                .arg(column),
            {contrat});
    }
    QVariant expenses(int projet) {
        return scalar(db(), "SELECT MONTANT_FRAIS FROM PROJET WHERE NUM_PROJET = ?", {projet});
    }
    // A NULL amount becomes 0 here, so the check for a statement without lines reads the column
    // with scalar and isNull instead.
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
        // Prices are set but quantities are not, so the contracts have no amount until the step
        // "quantities of the works". No filter on the contract: both get the same prices.
        exec(db(), "UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET PRIX_SOUS_TRAITANT = 100.25 WHERE TRAVAUX = 'BETON'");
        exec(db(), "UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET PRIX_SOUS_TRAITANT = 10 WHERE TRAVAUX = 'FER'");
        exec(db(), "UPDATE PROJET_CONTRAT SET TAXE_TVA = 19");
        // Six statements, three per contract, all without lines at first.
        for (int c : {1, 2})
            for (int n : {1, 2, 3})
                exec(db(), "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION) "
                           "VALUES (1, ?, ?)", {c, n});
        // Names that later inserts refer to: ALI for measured work, CAISSE for payments and
        // movements. FRAIS is the category that counts as an expense and Location one that does
        // not; project 2 later receives a moved expense.
        test::fixture::worker(db(), "ALI");
        test::fixture::account(db(), "CAISSE");
        test::fixture::category(db(), "FRAIS");
        test::fixture::category(db(), "Location");
        test::fixture::project(db(), 2);
    }

    void everyChangeElsewhereKeepsTheStoredAmounts() {
        // Parameters are contract, statement, works and quantity; project and block are fixed.
        const QString line = "INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, "
                             "N_SITUATION, BLOC, TRAVAUX, QTE) VALUES (1, ?, ?, 'BLOC A', ?, ?)";
        const QString payment =
            "INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, "
            "DATE_PAIEMENT, MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT) "
            "VALUES (1, ?, ?, '2025-03-01', 'Espèces', 'CAISSE', ?, ?)";
        // Restricted to BLOC B of contract 1, so the BETON and FER rows of BLOC A cannot be
        // touched by it.
        const QString works =
            "UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET QTE = ?, PRIX_SOUS_TRAITANT = ? "
            "WHERE NUM_CONTRAT = 1 AND BLOC = 'BLOC B' AND TRAVAUX = ?";
        const QString movement =
            "INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, CATEGORIE, COMPTE1, MONTANT, "
            "ENCAISSEMENT_DECAISSEMENT, NUM_PROJET) VALUES (?, ?, 'CAISSE', ?, 'Decaissement', ?)";
        // A null with a type, bound as the NUM_PROJET of a movement that belongs to no project.
        const QVariant noProject(QMetaType::fromType<int>());
        // No movement exists yet, so the sum has no rows and the figure is NULL, not 0.
        QVERIFY(expenses(1).isNull());
        // A contract without works or payments has neither figure.
        QVERIFY(contractFigure(1, "HT_MARCHE").isNull());
        QVERIFY(contractFigure(1, "PAIEMENT_VALIDE").isNull());
        // A statement without lines has no amount, as the lines give none.
        QVERIFY(scalar(db(), "SELECT HT_SITUATION FROM PROJET_CONTRAT_SITUATION WHERE NUM_CONTRAT = 1 "
                             "AND N_SITUATION = 1").isNull());
        // what names the step in the failure message, and change makes the edit.
        struct Step {
            const char* what;
            std::function<void()> change;
        };
        // Steps run in this order on the rows the earlier ones left, and the amounts after the
        // loop depend on all of them. A step added or moved can change those expected values.
        const Step steps[] = {
            {"lines",
             [&] {
                 // BETON is billed 2.5, 5 and 7.5 in statements 1 to 3, and FER 7 in each.
                 // Statement 1 thus amounts to 2.5 x 100.25 + 7 x 10 = 320.625.
                 for (int c : {1, 2})
                     for (int n : {1, 2, 3}) {
                         tdb.otherExec(line, {c, n, "BETON", 2.5 * n});
                         tdb.otherExec(line, {c, n, "FER", 7.0});
                     }
             }},
            {"quantities of the works",
             [&] {
                 // Both contracts change in one statement. With the second update each comes to
                 // 100 x 100.25 + 40.5 x 10 = 10 430.
                 tdb.otherExec(
                     "UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET QTE = 100 WHERE TRAVAUX = 'BETON'");
                 tdb.otherExec(
                     "UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET QTE = 40.5 WHERE TRAVAUX = 'FER'");
             }},
            {"works rows added to another block",
             [&] {
                 // Each row is first inserted and then given quantity and price, so the contract
                 // amount has to follow both the insert and the update: 3 x 1000.5 = 3 001.5 more
                 // per row.
                 for (const char* t : {"SABLE", "GRAVIER"}) {
                     test::fixture::blockWorks(tdb.other(), 1, 1, "BLOC B", t);
                     tdb.otherExec(works, {3.0, 1000.5, t});
                 }
             }},
            {"a works row moved to the other contract",
             [&] {
                 // Contract 2 gets BLOC B first, so that the moved row names a block that is
                 // there. The move must correct two contracts: 3 001.5 leaves contract 1 and joins
                 // contract 2.
                 test::fixture::block(tdb.other(), 1, 2, "BLOC B");
                 tdb.otherExec("UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET NUM_CONTRAT = 2 "
                               "WHERE NUM_CONTRAT = 1 AND TRAVAUX = 'SABLE'");
             }},
            {"a block's works in both contracts deleted at once",
             [&] {
                 // SABLE is now in contract 2 and GRAVIER still in contract 1, so one DELETE has
                 // to bring both contract amounts back to 10 430.
                 tdb.otherExec("DELETE FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE BLOC = 'BLOC B'");
             }},
            {"payments, confirmed or not",
             [&] {
                 // Parameters are contract, payment number, VALIDE and amount. Contract 1 has 1
                 // 000.10 + 250 = 1 250.10 confirmed; the 5 000 with VALIDE 0 stays out.
                 tdb.otherExec(payment, {1, 1, 1, 1000.10});
                 tdb.otherExec(payment, {1, 2, 1, 250.0});
                 tdb.otherExec(payment, {1, 3, 0, 5000.0});
                 tdb.otherExec(payment, {2, 1, 1, 700.0});
             }},
            {"a payment's amount",
             [&] {
                 tdb.otherExec(
                     "UPDATE PROJET_CONTRAT_PAIEMENT SET MONTANT = 1200.40 WHERE NUM_CONTRAT = 1 "
                     "AND NUM_PAIEMENT = 1");
             }},
            {"a payment made invalid, another confirmed",
             [&] {
                 // 250 leaves the sum and 5 000 enters it: contract 1 goes from 1 450.40 to 6
                 // 200.40.
                 tdb.otherExec(
                     "UPDATE PROJET_CONTRAT_PAIEMENT SET VALIDE = 0 WHERE NUM_CONTRAT = 1 "
                     "AND NUM_PAIEMENT = 2");
                 tdb.otherExec(
                     "UPDATE PROJET_CONTRAT_PAIEMENT SET VALIDE = 1 WHERE NUM_CONTRAT = 1 "
                     "AND NUM_PAIEMENT = 3");
             }},
            {"a payment moved to the other contract",
             [&] {
                 // The payment takes number 2 because contract 2 already has a payment 1. Contract
                 // 1 keeps 5 000 and contract 2 rises to 700 + 1 200.40.
                 tdb.otherExec(
                     "UPDATE PROJET_CONTRAT_PAIEMENT SET NUM_CONTRAT = 2, NUM_PAIEMENT = 2 "
                     "WHERE NUM_CONTRAT = 1 AND NUM_PAIEMENT = 1");
             }},
            {"a payment deleted",
             [&] {
                 tdb.otherExec("DELETE FROM PROJET_CONTRAT_PAIEMENT WHERE NUM_CONTRAT = 2 AND "
                               "NUM_PAIEMENT = 1");
             }},
            {"expenses and other movements",
             [&] {
                 // Project 1 has 1 000 + 250.5 + 300 = 1 550.5 of expenses. Movement 3 has another
                 // category and movement 4 no project, so neither counts.
                 tdb.otherExec(movement, {1, "FRAIS", 1000.0, 1});
                 tdb.otherExec(movement, {2, "FRAIS", 250.5, 1});
                 tdb.otherExec(movement, {3, "Location", 80.0, 1});
                 tdb.otherExec(movement, {4, "FRAIS", 60.0, noProject});
                 tdb.otherExec(movement, {5, "FRAIS", 300.0, 1});
             }},
            {"an expense's amount",
             [&] {
                 tdb.otherExec("UPDATE ENCAISSEMENT_DECAISSEMENT SET MONTANT = 1200 WHERE NUM = 1");
             }},
            {"a movement becomes an expense, another stops being one",
             [&] {
                 // The 80 of movement 3 comes in and the 250.5 of movement 2 goes out, which gives
                 // 1 200 + 80 + 300 = 1 580.
                 tdb.otherExec(
                     "UPDATE ENCAISSEMENT_DECAISSEMENT SET CATEGORIE = 'FRAIS' WHERE NUM = 3");
                 tdb.otherExec(
                     "UPDATE ENCAISSEMENT_DECAISSEMENT SET CATEGORIE = 'Location' WHERE NUM = 2");
             }},
            {"expenses moved to another project and to none",
             [&] {
                 // Movement 1 has to leave project 1 and enter project 2, while movement 3 only
                 // leaves. Project 1 is down to the 300 of movement 5.
                 tdb.otherExec("UPDATE ENCAISSEMENT_DECAISSEMENT SET NUM_PROJET = 2 WHERE NUM = 1");
                 tdb.otherExec(
                     "UPDATE ENCAISSEMENT_DECAISSEMENT SET NUM_PROJET = NULL WHERE NUM = 3");
             }},
            {"an expense given a project",
             [&] {
                 // From no project to project 1: 300 + 60 = 360, until the next step deletes the
                 // movement.
                 tdb.otherExec("UPDATE ENCAISSEMENT_DECAISSEMENT SET NUM_PROJET = 1 WHERE NUM = 4");
             }},
            {"an expense deleted",
             [&] { tdb.otherExec("DELETE FROM ENCAISSEMENT_DECAISSEMENT WHERE NUM = 4"); }},
            {"a quantity",
             [&] {
                 tdb.otherExec("UPDATE PROJET_CONTRAT_SITUATION_LIG SET QTE = 12.75 WHERE NUM_CONTRAT = 1 "
                               "AND N_SITUATION = 2 AND TRAVAUX = 'BETON'");
             }},
            {"a price used by every statement",
             [&] {
                 // One price change has to reach each statement of contract 1 that bills BETON,
                 // and the contract amount too. Statement 2 becomes 12.75 x 99.99 + 70.
                 tdb.otherExec("UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET PRIX_SOUS_TRAITANT = 99.99 "
                               "WHERE NUM_CONTRAT = 1 AND TRAVAUX = 'BETON'");
             }},
            {"a rate (not stored, nothing to follow)",
             [&] {
                 // Tax is computed when the list is read, so no stored figure may move. The 9 %
                 // set here is the rate the list checks at the end expect for contract 2.
                 tdb.otherExec("UPDATE PROJET_CONTRAT SET TAXE_TVA = 9 WHERE NUM_CONTRAT = 2");
             }},
            {"a line deleted",
             [&] {
                 tdb.otherExec("DELETE FROM PROJET_CONTRAT_SITUATION_LIG WHERE NUM_CONTRAT = 2 "
                               "AND N_SITUATION = 3 AND TRAVAUX = 'FER'");
             }},
            {"a works row deleted (its lines lose their price)",
             [&] {
                 // Lines that bill FER no longer find a price; their product is NULL and SUM skips
                 // it, so these statements keep the BETON part alone.
                 tdb.otherExec("DELETE FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE NUM_CONTRAT = 2 AND TRAVAUX = 'FER'");
             }},
            {"the works row back",
             [&] { test::fixture::blockWorks(tdb.other(), 1, 2, "BLOC A", "FER"); }},
            {"a statement deleted with its lines",
             [&] {
                 tdb.otherExec("DELETE FROM PROJET_CONTRAT_SITUATION WHERE NUM_CONTRAT = 1 AND N_SITUATION = 3");
             }},
            {"measured work",
             [&] {
                 // Quantities 1.5, 3 and 4.5 give BETON 9 measured. The INSERT takes NUM_P_C_B_T
                 // from the works row itself, as the test does not choose that number.
                 for (int i = 1; i <= 3; ++i)
                     tdb.otherExec("INSERT INTO OUVRIER_MITRAGE (NUM_OPERATION, OUVRIER, QTE, NUM_P_C_B_T)"
                                   " SELECT ?, 'ALI', ?, NUM_P_C_B_T FROM PROJET_CONTRAT_BLOC_TRAVAUX"
                                   " WHERE NUM_CONTRAT = 1 AND TRAVAUX = 'BETON'", {i, 1.5 * i});
             }},
            {"a measured quantity",
             [&] { tdb.otherExec("UPDATE OUVRIER_MITRAGE SET QTE = 10 WHERE NUM_OPERATION = 2"); }},
            {"measured work moved to other works",
             [&] {
                 // The 4.5 of operation 3 must leave BETON and arrive at FER. With operation 2 at
                 // 10, BETON falls from 16 to 11.5, and to 10 once operation 1 is deleted.
                 tdb.otherExec("UPDATE OUVRIER_MITRAGE SET NUM_P_C_B_T = (SELECT NUM_P_C_B_T FROM"
                               " PROJET_CONTRAT_BLOC_TRAVAUX WHERE NUM_CONTRAT = 1 AND TRAVAUX = 'FER')"
                               " WHERE NUM_OPERATION = 3");
             }},
            {"measured work deleted",
             [&] { tdb.otherExec("DELETE FROM OUVRIER_MITRAGE WHERE NUM_OPERATION = 1"); }},
            {"a figure written by hand is put right",
             [&] {
                 // Wrong values go straight into the stored columns of every row; the figures must
                 // still equal the sums afterwards.
                 tdb.otherExec("UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET REALISER = 5000, QTE_SITUATION = 1");
                 tdb.otherExec("UPDATE PROJET_CONTRAT SET HT_MARCHE = 1, PAIEMENT_VALIDE = 2");
                 tdb.otherExec("UPDATE PROJET SET MONTANT_FRAIS = 7");
             }},
        };
        // Checked after each step and not once at the end, because a later change could recompute
        // a figure and hide a step that left it wrong.
        for (const Step& s : steps) {
            s.change();
            QVERIFY2(mismatches().isEmpty(), qPrintable(QString(s.what) + ": " + mismatches()));
        }
        QCOMPARE(ht(1, 2), 12.75 * 99.99 + 7 * 10);
        // The FER line of this statement was deleted, so only 7.5 of BETON remains.
        QVERIFY(qAbs(ht(2, 3) - 7.5 * 100.25) < 1e-9);
        // Six statements less the one deleted from contract 1.
        QCOMPARE(count(), 5);
        QCOMPARE(scalar(db(), "SELECT REALISER FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE NUM_CONTRAT = 1"
                              " AND TRAVAUX = 'BETON'").toDouble(), 10.0);
        QCOMPARE(scalar(db(), "SELECT REALISER FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE NUM_CONTRAT = 1"
                              " AND TRAVAUX = 'FER'").toDouble(), 4.5);
        // Contract 2's FER came back without quantity or price.
        QCOMPARE(contractFigure(1, "HT_MARCHE").toDouble(), 100 * 99.99 + 40.5 * 10);
        // Only BETON counts in contract 2.
        QCOMPARE(contractFigure(2, "HT_MARCHE").toDouble(), 100 * 100.25);
        // Payment 3 alone: payment 1 was moved away and payment 2 is no longer confirmed.
        QCOMPARE(contractFigure(1, "PAIEMENT_VALIDE").toDouble(), 5000.0);
        QCOMPARE(contractFigure(2, "PAIEMENT_VALIDE").toDouble(), 1200.40);
        QCOMPARE(expenses(1).toDouble(), 300.0);
        QCOMPARE(expenses(2).toDouble(), 1200.0);
        // With its last payment gone the contract figure must return to NULL and not to 0.
        tdb.otherExec("DELETE FROM PROJET_CONTRAT_PAIEMENT WHERE NUM_CONTRAT = 2");
        QVERIFY(contractFigure(2, "PAIEMENT_VALIDE").isNull());
        QVERIFY2(mismatches().isEmpty(), qPrintable(mismatches()));

        // The lists read the stored amount and apply today's rates.
        const RowSet rs = sit::situations(db(), 1, 2);
        QCOMPARE(rs.rowCount(), 3);
        // FER came back without a price: its lines count for nothing.
        QVERIFY(qAbs(rs.value(1, "MONTANT_HT").toDouble() - 5 * 100.25) < 1e-9);
        // 9 % is the rate set by the rate step above, not the 19 % of initTestCase, although the
        // amounts were stored before that change.
        QVERIFY(qAbs(rs.value(1, "MONTANT_TVA").toDouble() - rs.value(1, "MONTANT_HT").toDouble() * 0.09) < 1e-9);
        QVERIFY(qAbs(rs.value(1, "P_MONTANT_HT").toDouble() - rs.value(0, "MONTANT_HT").toDouble()) < 1e-9);
    }

    // Two workstations saving lines of one statement at the same moment both
    // write its stored amount: the second waits for the first, then saves.
    void twoLinesOfOneStatementAtOnce() {
        // The FER line is removed so that the main thread can insert it again while the other
        // thread changes the BETON line of the same statement.
        exec(db(), "DELETE FROM PROJET_CONTRAT_SITUATION_LIG WHERE NUM_CONTRAT = 1 AND N_SITUATION = 1 "
                   "AND TRAVAUX = 'FER'");
        // Atomic because one thread writes it while the other polls it.
        std::atomic<bool> holding{false};
        std::thread other([&] {
            {
                // A connection of its own, opened inside the thread: Qt allows a connection to be
                // used only in the thread that created it.
                QSqlDatabase o = tdb.settings().connection("holder");
                QVERIFY(o.open());
                QVERIFY(o.transaction());
                exec(o, "UPDATE PROJET_CONTRAT_SITUATION_LIG SET QTE = 3 WHERE NUM_CONTRAT = 1 "
                        "AND N_SITUATION = 1 AND TRAVAUX = 'BETON'");
                // Set only after the update has run in the open transaction, so the main thread
                // starts its insert while that change is still uncommitted.
                holding = true;
                // Leaves the main thread time to reach its insert before the commit.
                QThread::msleep(300);
                QVERIFY(o.commit());
                o.close();
            }
            // The inner block has ended, so the handle o is gone; removeDatabase warns about a
            // connection still in use while a handle to it exists.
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
        // The result is kept and checked only after join: a failed QVERIFY2 returns at once, and
        // destroying a thread that is still joinable ends the program.
        const bool saved = mine.post(db(), "u", &error);
        other.join();
        QVERIFY2(saved, qPrintable(error));
        QVERIFY2(mismatches().isEmpty(), qPrintable(mismatches()));
        // Both changes have to be in the amount: 3 x 99.99 from the other thread and 4 x 10 from
        // this one make 339.97.
        QCOMPARE(ht(1, 1), 3 * 99.99 + 4 * 10.0);
    }

    // A database of the earlier forms: no stored figures, no triggers; one
    // that has the statement amounts only; one that lacks the contracts' and
    // projects' only.
    void anOlderDatabaseGainsTheStoredAmounts_data() {
        QTest::addColumn<QStringList>("dropped");
        // Within each group the triggers go before the columns, since Firebird refuses to drop a
        // column that a trigger still uses.
        const QStringList contracts{"DROP TRIGGER TS_CONTRAT_FIGURES",
                                    "DROP TRIGGER TS_BLOC_TRAVAUX_MARCHE",
                                    "DROP TRIGGER TS_PAIEMENT_CONTRAT",
                                    "ALTER TABLE PROJET_CONTRAT DROP HT_MARCHE",
                                    "ALTER TABLE PROJET_CONTRAT DROP PAIEMENT_VALIDE",
                                    "DROP TRIGGER TS_PROJET_FRAIS",
                                    "DROP TRIGGER TS_MOUVEMENT_FRAIS",
                                    "ALTER TABLE PROJET DROP MONTANT_FRAIS"};
        const QStringList works{"DROP TRIGGER TS_BLOC_TRAVAUX_QTE", "DROP TRIGGER TS_MITRAGE_REALISER",
                                "DROP TRIGGER TS_SITUATION_LIG_QTE",
                                "ALTER TABLE PROJET_CONTRAT_BLOC_TRAVAUX DROP REALISER",
                                "ALTER TABLE PROJET_CONTRAT_BLOC_TRAVAUX DROP QTE_SITUATION"};
        // The three rows run on the same database. Each can drop its triggers and columns only
        // because the reconnection in the row before has brought them back.
        QTest::newRow("no figure")
            << QStringList{"DROP TRIGGER TS_SITUATION_LIG_HT", "DROP TRIGGER TS_BLOC_TRAVAUX_HT",
                           "ALTER TABLE PROJET_CONTRAT_SITUATION DROP HT_SITUATION"} +
                   works + contracts;
        // HT_SITUATION and its two triggers stay, so the upgrade meets a database that is only
        // partly old.
        QTest::newRow("statement amounts only") << works + contracts;
        QTest::newRow("all but the contracts' and projects' figures") << contracts;
    }
    void anOlderDatabaseGainsTheStoredAmounts() {
        QFETCH(QStringList, dropped);
        // The connection is closed before the schema is cut down, so that connectC1 below is a
        // real new connection, the moment at which the missing figures have to appear.
        data1.disconnectC1();
        for (const QString& sql : dropped)
            tdb.otherExec(sql);
        tdb.other().close();
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        // Compared with the count from the schema script, so a trigger added there is expected
        // here without a change to the test.
        QCOMPARE(
            scalar(db(),
                   "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME STARTING WITH 'TS_'")
                .toInt(),
            storedFigureTriggers());
        // The figures of rows that were there before the upgrade must be filled in, not only those
        // of rows changed later.
        QVERIFY2(mismatches().isEmpty(), qPrintable(mismatches()));
        QVERIFY(ht(1, 2) > 0);
        // From here on the changes show that the new triggers work. Both lines of the statement
        // get quantity 1, hence 99.99 + 10 in the check below.
        tdb.otherExec("UPDATE PROJET_CONTRAT_SITUATION_LIG SET QTE = 1 WHERE NUM_CONTRAT = 1 AND N_SITUATION = 2");
        tdb.otherExec("UPDATE OUVRIER_MITRAGE SET QTE = QTE + 1");
        // Read before the change because each data row adds 1 more: 5 000 in the first run, 5 001
        // in the second.
        const double paid = contractFigure(1, "PAIEMENT_VALIDE").toDouble();
        QVERIFY(paid >= 5000);
        const double spent = expenses(2).toDouble();
        QVERIFY(spent >= 1200);
        // Raises every payment by 1, but contract 1 has a single confirmed one, so its figure must
        // grow by exactly 1. The same holds for the one expense of project 2.
        tdb.otherExec("UPDATE PROJET_CONTRAT_PAIEMENT SET MONTANT = MONTANT + 1");
        tdb.otherExec(
            "UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET QTE = QTE + 1 WHERE TRAVAUX = 'BETON'");
        tdb.otherExec("UPDATE ENCAISSEMENT_DECAISSEMENT SET MONTANT = MONTANT + 1");
        QVERIFY2(mismatches().isEmpty(), qPrintable(mismatches()));
        QCOMPARE(contractFigure(1, "PAIEMENT_VALIDE").toDouble(), paid + 1);
        QCOMPARE(expenses(2).toDouble(), spent + 1);
        QCOMPARE(ht(1, 2), 99.99 + 10.0);
        QVERIFY(scalar(db(), "SELECT SUM(REALISER) FROM PROJET_CONTRAT_BLOC_TRAVAUX").toDouble() > 0);
    }

private:
    // Counts the statements of both contracts together.
    int count() { return scalar(db(), "SELECT COUNT(*) FROM PROJET_CONTRAT_SITUATION").toInt(); }
};

QTEST_MAIN(TstStoredAmounts)
#include "tst_storedamounts.moc"
