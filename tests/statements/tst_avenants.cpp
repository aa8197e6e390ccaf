// Amendments on the real server: an amendment made from another workstation
// (a price, a quantity, a works row added) leaves an issued statement's
// figures, printout and spreadsheet as they were, while drafts follow it and
// the contract reads "Marché initial + avenants = Marché actualisé"; the
// database refuses what would break a change (billed since, built upon,
// outside the contract) with a French message, and enforces the right.

#include "../reports/ReportFixtures.h"
#include "data/Data1.h"
#include "data/RowSet.h"
#include "data/Security.h"
#include "projects/Avenants.h"
#include "projects/ProjetQueries.h"
#include "reports/Prepared.h"
#include "reports/ReportSheet.h"
#include "reports/Sources.h"
#include "statements/Decompte.h"
#include "statements/SituationQueries.h"
#include "statements/StatementPrintouts.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"

#include <QJsonDocument>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace dalu;
namespace sit = dalu::situation;
namespace dec = dalu::decompte;

namespace {
// Columns of a statement's own row that snapshot() records. Besides the amounts of the period they
// cover the previous (P_) and cumulative (C_) ones, the rates and the contract total, so a rate or
// a total that moved under an issued statement shows up as well.
const QStringList kFigures{"MONTANT_HT",    "MONTANT_TVA",    "MONTANT_TTC",   "RETENUE_GARANTIE",
                           "PENALITE",      "AUTRES_RETENUE", "REMB_AVANCE",   "NET_A_PAYER",
                           "P_MONTANT_HT",  "P_MONTANT_TVA",  "P_MONTANT_TTC", "C_MONTANT_HT",
                           "C_MONTANT_TVA", "C_MONTANT_TTC",  "TAXE_TVA",      "RETENUE",
                           "MARCHE_TTC",    "SOMME_LETTRES"};
// The same for each works row of a statement. Price and contract quantity are included because
// those are what an amendment alters on the works row.
const QStringList kLineFigures{
    "PRIX_SOUS_TRAITANT", "QTE_MARCHE",        "QTE_PRECEDENT",    "QTE",           "QTE_CUMULE",
    "Montant_MARCHE",     "Montant_PRECEDENT", "Montant_ACTUELLE", "Montant_CUMULE"};
} // namespace

// Qt runs the slots in the order they are declared, and they share one database, so each starts
// from what the previous ones left. Contract 1 serves the slots down to refusals(), contract 3 the
// worked contract and the test of rights, contract 5 the last slot. Moving a slot, or running one
// alone, can change its outcome.
class TstAvenants : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // Declared after tdb, so it is destroyed first: its connection goes before the test database
    // does.
    Data1 data1;
    QTemporaryDir dir;

    QSqlDatabase db() { return data1.C1(); }

    // Held as text, so two snapshots taken at different times can be compared after the files
    // behind them were overwritten. Problems of both printouts gather in one list, which must be
    // empty for a good print.
    struct Snapshot {
        QStringList figures, lines;
        QString pdf, pdfBloc, sheet;
        QStringList problems;
    };
    // Everything a statement shows, prints and exports, as text.
    Snapshot snapshot(int contrat, int n, const QSqlDatabase& conn) {
        Snapshot s;
        const RowSet all = sit::situations(conn, 1, contrat);
        const int row = all.findRow({"N_SITUATION"}, {n});
        // Each entry carries its column name, so a failed comparison of two lists names the figure
        // that moved.
        for (const QString& c : kFigures)
            s.figures << c + "=" + all.value(row, c).toString();
        // Read through the given connection, like the statement row and the contract. Only the
        // company identity comes from data1, whichever connection is passed.
        const RowSet lines = sit::lignes(conn, 1, contrat, n);
        for (int r = 0; r < lines.rowCount(); ++r)
            for (const QString& c : kLineFigures)
                s.lines << lines.value(r, "TRAVAUX").toString() + "." + c + "=" +
                               lines.value(r, c).toString();
        const report::RowSetSource source(lines);
        const auto id = report::statementIdentity(data1.IDENTITE());
        const auto k = report::statementContract(conn, 1, contrat);
        // Two printouts are made from the same rows, one plain and one by block.
        for (bool byBlock : {false, true}) {
            const report::Report r = report::situationReport(id, k, all, row, source, byBlock);
            // Contract, number and layout make the name, for example s5_1.pdf and s5_1b.pdf. A
            // second snapshot of the same statement overwrites the files; the last test opens
            // s5_1.pdf by this name.
            const QString name =
                QString("s%1_%2%3.pdf").arg(contrat).arg(n).arg(byBlock ? "b" : "");
            // Pages are joined with a form feed, so a caller can split the text back into pages.
            const QString pdf = fixtures::writeTemp(dir, r, name);
            (byBlock ? s.pdfBloc : s.pdf) = fixtures::pdfPages(pdf).join("\f");
            s.problems += fixtures::paperProblems(prepare(r, fixtures::kPrinted), pdf);
            // The spreadsheet is made once, from the plain report. Its file is reused by each
            // snapshot, which is why its content is read back at once.
            if (!byBlock) {
                const QString xlsx = dir.filePath("s.xlsx");
                QString error;
                // QVERIFY returns without a value, so it cannot stand in a function that returns a
                // Snapshot; a failed export stops the whole run instead.
                if (!report::writeReportXlsx(r, xlsx, &error)) qFatal("%s", qPrintable(error));
                s.sheet = QString::fromUtf8(
                    QJsonDocument(fixtures::readXlsx(xlsx)).toJson(QJsonDocument::Compact));
            }
        }
        return s;
    }
    Snapshot snapshot(int contrat, int n) { return snapshot(contrat, n, db()); }
    // Asks for the statements again at each call, so the same expression can be used before and
    // after a write from the other connection.
    QVariant figure(int contrat, int n, const QString& column) {
        const RowSet all = sit::situations(db(), 1, contrat);
        return all.value(all.findRow({"N_SITUATION"}, {n}), column);
    }
    // For figures that may carry more decimals than the page: a draft's 13 580.237 is compared as
    // 13 580.24.
    double shown(int contrat, int n, const char* column) {
        return sit::asShown(figure(contrat, n, column));
    }
    // The other workstation's write; its refusal's French text, empty when done.
    QString otherWrites(const QString& sql, const QVariantList& params = {}) {
        // This goes through a second connection and not db(), so what the tests then read through
        // data1 was written by somebody else.
        QSqlQuery q(tdb.other());
        q.prepare(sql);
        for (const QVariant& p : params)
            q.addBindValue(p);
        if (q.exec()) return {};
        // The raw database text is the fallback when no French message is found. Without it an
        // unexpected error would come back empty and pass for a successful write.
        const QString french = security::frenchText(q.lastError().databaseText());
        return french.isEmpty() ? q.lastError().databaseText() : french;
    }
    // Date and object are pasted between quotes, so an apostrophe in the object would end the SQL
    // literal. A text that has one must be set afterwards with a bound parameter, as the last test
    // does. The project is 1 throughout.
    static QString avenant(int contrat, int n, const char* date, const char* objet) {
        return QString("INSERT INTO AVENANT (NUM_PROJET, NUM_CONTRAT, N_AVENANT, DATE_AVENANT,"
                       " OBJET) VALUES (1, %1, %2, '%3', '%4')")
            .arg(contrat)
            .arg(n)
            .arg(date, objet);
    }
    // A change of amendment `n`: NULL figures leave the works row's own.
    static QString change(int contrat, int n, const char* travaux, int ajout, const char* qte,
                          const char* prix, const char* bloc = "BLOC A") {
        // Quantity and price are pasted without quotes, so "NULL" becomes an SQL null. For BETON
        // at 50 x 100, the figures "NULL" and "120" give 50 x 120. `ajout` is 1 when the change
        // adds the works row and 0 when it alters an existing one.
        return QString(
                   "INSERT INTO AVENANT_LIG (NUM_PROJET, NUM_CONTRAT, N_AVENANT, BLOC, TRAVAUX,"
                   " AJOUT, NOUVEAU_QTE, NOUVEAU_PRIX) VALUES (1, %1, %2, '%3', '%4', %5, %6, %7)")
            .arg(contrat)
            .arg(n)
            .arg(bloc, travaux)
            .arg(ajout)
            .arg(qte, prix);
    }
    // Quantity, then price, as they now stand in the contract; an empty list means the row does
    // not exist. The block is not part of the search, which is enough while a contract here has a
    // single block.
    QVariantList worksRow(int contrat, const char* travaux) {
        const RowSet r =
            RowSet::fetch(db(),
                          "SELECT QTE, PRIX_SOUS_TRAITANT FROM PROJET_CONTRAT_BLOC_TRAVAUX"
                          " WHERE NUM_PROJET = 1 AND NUM_CONTRAT = ? AND TRAVAUX = ?",
                          {contrat, QString::fromLatin1(travaux)});
        return r.isEmpty() ? QVariantList{} : QVariantList{r.value(0, 0), r.value(0, 1)};
    }
    // Creates a draft; it becomes an issued statement only through sit::emettre. The number is
    // also the month of its date, so it must lie between 1 and 12, and later statements get later
    // dates.
    void statement(int contrat, int n, const QList<std::pair<const char*, double>>& lines,
                   double autres = 0) {
        exec(db(),
             "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION,"
             " DATE_SUTUATION, PENALITE, AUTRES_RETENUE) VALUES (1, ?, ?, ?, 0, ?)",
             {contrat, n, QDate(2026, n, 28), autres});
        // The block is copied from the contract's works row. A works name the contract lacks
        // selects nothing and inserts no line, without an error, so the names given here must
        // match.
        for (const auto& [t, q] : lines)
            exec(db(),
                 "INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, N_SITUATION,"
                 " BLOC, TRAVAUX, QTE) SELECT 1, ?, ?, BLOC, TRAVAUX, ? FROM"
                 " PROJET_CONTRAT_BLOC_TRAVAUX WHERE NUM_PROJET = 1 AND NUM_CONTRAT = ?"
                 " AND TRAVAUX = ?",
                 {contrat, n, q, contrat, QString::fromLatin1(t)});
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        exec(db(), "INSERT INTO IDENTITE (ENTREPRISE) VALUES ('DALU BTP')");
        // The identity row was inserted after the connection was made, so it is loaded again here
        // for the printouts, which take it from data1.
        data1.reloadIDENTITE();
        test::fixture::client(db());
        test::fixture::project(db(), 1);
        exec(db(), "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION, TAXE_TVA,"
                   " RETENUE) VALUES (1, 1, 'GROS OEUVRE', 9, 5)");
        // ENDUIT is known as works but not put in the contract, which leaves it free for an
        // amendment to add.
        for (const char* t : {"BETON", "FER", "ENDUIT"})
            test::fixture::works(db(), t);
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC, TYPE1)"
                   " VALUES (1, 1, 'BLOC A', 'R+2')");
        // With the FER row below, the initial contract is 50 x 100 + 200 x 10 = 7 000 HT, or 7 630
        // TTC at 9 %.
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC,"
                   " TRAVAUX, QTE, PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES"
                   " (1, 1, 'BLOC A', 'BETON', 50, 100, 1)");
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC,"
                   " TRAVAUX, QTE, PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES"
                   " (1, 1, 'BLOC A', 'FER', 200, 10, 2)");
        // Both are drafts at this point. Statement 1 is worth 10 x 100 + 7 x 10 = 1 070 HT, the
        // amount statement 2 must later carry as its previous one.
        statement(1, 1, {{"BETON", 10}, {"FER", 7}});
        statement(1, 2, {{"BETON", 5}, {"FER", 3}});
    }

    // Statement 1 issued; an amendment from another workstation changes a
    // price and a quantity and adds a works row: statement 1 shows, prints
    // and exports exactly what it did; the draft follows the new price and
    // starts from the issued cumulative; the contract is initial +
    // amendment = updated; issued afterwards, statement 2 keeps that contract.
    void issuedStatementKeepsItsContract() {
        // An empty string means the issue succeeded; on failure the comparison prints the reason.
        QCOMPARE(sit::emettre(db(), 1, 1, 1), QString());
        // Must be taken after the issue and before the amendment, as it is the reference for the
        // comparisons below.
        const Snapshot issued = snapshot(1, 1);
        QVERIFY2(issued.problems.isEmpty(), qPrintable(issued.problems.join('\n')));
        QCOMPARE(figure(1, 2, "MONTANT_HT").toDouble(), 530.0); // 5 x 100 + 3 x 10

        // The amendment row goes in first, then its changes. Each change reaches the contract's
        // works row as it is inserted, with no further call.
        QCOMPARE(otherWrites(avenant(1, 1, "2026-02-10", "Travaux supplémentaires")), QString());
        QCOMPARE(otherWrites(change(1, 1, "BETON", 0, "NULL", "120")), QString());
        QCOMPARE(otherWrites(change(1, 1, "FER", 0, "250", "NULL")), QString());
        QCOMPARE(otherWrites(change(1, 1, "ENDUIT", 1, "30", "50")), QString());
        // Price changed, quantity kept from the row because the change gave NULL for it. FER is
        // the reverse case, and ENDUIT is a new row with both figures.
        QCOMPARE(worksRow(1, "BETON"), (QVariantList{50.0, 120.0}));
        QCOMPARE(worksRow(1, "FER"), (QVariantList{250.0, 10.0}));
        QCOMPARE(worksRow(1, "ENDUIT"), (QVariantList{30.0, 50.0}));

        const Snapshot after = snapshot(1, 1);
        QCOMPARE(after.figures, issued.figures);
        QCOMPARE(after.lines, issued.lines);
        QCOMPARE(after.pdf, issued.pdf);
        QCOMPARE(after.pdfBloc, issued.pdfBloc);
        QCOMPARE(after.sheet, issued.sheet);
        // The same read from the other workstation.
        QCOMPARE(snapshot(1, 1, tdb.other()).figures, issued.figures);

        // The draft at the amended price: 5 x 120 + 3 x 10.
        QCOMPARE(figure(1, 2, "MONTANT_HT").toDouble(), 630.0);
        // Amount by amount, what the draft calls previous must equal the cumulative of statement
        // 1, 1 070 HT, although BETON now costs 120.
        for (const char* c : {"MONTANT_HT", "MONTANT_TVA", "MONTANT_TTC"})
            QCOMPARE(figure(1, 2, QString("P_") + c).toDouble(),
                     figure(1, 1, QString("C_") + c).toDouble());
        // Line by line too: what statement 1 billed stays at its price, the
        // draft's own quantity takes the new one; its previous column adds up
        // to its previous amount.
        const RowSet draft = sit::lignes(db(), 1, 1, 2);
        const int beton = draft.findRow({"TRAVAUX"}, {"BETON"});
        QCOMPARE(draft.value(beton, "Montant_PRECEDENT").toDouble(), 1000.0); // 10 x 100
        QCOMPARE(draft.value(beton, "Montant_ACTUELLE").toDouble(), 600.0);   // 5 x 120
        QCOMPARE(draft.value(beton, "Montant_CUMULE").toDouble(), 1600.0);
        double previous = 0;
        for (int r = 0; r < draft.rowCount(); ++r)
            previous += draft.value(r, "Montant_PRECEDENT").toDouble();
        // 10 x 100 + 7 x 10 = 1 070. Pricing the earlier quantities at the amended price would
        // give 1 270 and break this sum.
        QCOMPARE(sit::asShown(previous), figure(1, 2, "P_MONTANT_HT").toDouble());

        // 7 000 + (50 x 20 + 50 x 10 + 30 x 50 = 3 000) = 10 000 HT; 9 %.
        const avenant::Marche m = avenant::marche(db(), 1, 1);
        QCOMPARE(m.initialHt, 7000.0);
        QCOMPARE(m.avenants.size(), 1);
        QCOMPARE(m.avenants[0].ht, 3000.0);
        QCOMPARE(m.avenants[0].ttc, 3270.0);
        QCOMPARE(m.actualiseHt, 10000.0);
        // 7 630 + 3 270 = 10 900: the amounts with tax must add up too, not just those without.
        QCOMPARE(m.initialTtc + m.avenants[0].ttc, m.actualiseTtc);
        // The list of contracts must agree with avenant::marche. Its row 0 is contract 1, the only
        // contract at this stage, and its MONTANT is the updated amount.
        const RowSet k = projet::contrats(db(), 1);
        QCOMPARE(k.value(0, "MARCHE_INITIAL_HT").toDouble(), 7000.0);
        QCOMPARE(k.value(0, "AVENANTS_HT").toDouble(), 3000.0);
        QCOMPARE(k.value(0, "MONTANT").toDouble(), 10000.0);
        const RowSet changes = avenant::changements(db(), 1, 1, 1);
        QCOMPARE(changes.rowCount(), 3);
        const int fer = changes.findRow({"TRAVAUX"}, {"FER"});
        // The old quantity is still known although the works row already holds 250. The difference
        // is (250 - 200) x 10 = 500.
        QCOMPARE(changes.value(fer, "ANCIEN_QTE").toDouble(), 200.0);
        QCOMPARE(changes.value(fer, "NOUVEAU_QTE").toDouble(), 250.0);
        QCOMPARE(changes.value(fer, "ECART").toDouble(), 500.0);

        // Statement 2 issued now prints the contract in force.
        QCOMPARE(sit::emettre(db(), 1, 1, 2), QString());
        const Snapshot second = snapshot(1, 1 + 1);
        QVERIFY2(second.problems.isEmpty(), qPrintable(second.problems.join('\n')));
        // Runs of spaces and line breaks become one space, so a label and its amount in separate
        // cells can be matched as one string.
        const QString summary = second.pdf.simplified();
        for (const char* text : {"MARCHÉ INITIAL TTC : 7 630.00",
                                 "Avenant N° 1 du 10/02/2026 : Travaux supplémentaires 3 270.00",
                                 "MONTANT DU MARCHÉ ACTUALISÉ TTC : 10 900.00"})
            QVERIFY2(summary.contains(QString::fromUtf8(text)), qPrintable(summary));
        // This text was taken before the amendment and was found equal to the one printed after
        // it, so the check holds for both: no amendment is named, and the contract keeps its
        // initial total.
        QVERIFY(!issued.pdf.contains("Avenant"));
        QVERIFY(issued.pdf.contains(QString::fromUtf8("MONTANT DU MARCHÉ TTC : 7 630.00")));
    }

    // Billed by statement 2 (issued after it): the amendment can neither
    // change nor go; its issue cancelled, it goes and the works rows are as
    // before it, the added row gone.
    void billedAmendmentStays() {
        // Relies on the previous slot, which left amendment 1 in force and statement 2 issued. No
        // contract is named because no other contract has amendments yet.
        const QString refused = otherWrites("DELETE FROM AVENANT WHERE N_AVENANT = 1");
        QVERIFY2(refused.contains(QString::fromUtf8("facturé par la situation émise N° 2")),
                 qPrintable(refused));
        const QString changed =
            otherWrites("UPDATE AVENANT_LIG SET NOUVEAU_PRIX = 130 WHERE TRAVAUX = 'BETON'");
        QVERIFY2(changed.contains(QString::fromUtf8("ne peut plus être modifié")),
                 qPrintable(changed));
        // Its date and object are not figures: they may still be corrected.
        QCOMPARE(otherWrites("UPDATE AVENANT SET OBJET = 'Travaux en plus' WHERE N_AVENANT = 1"),
                 QString());
        // Kept from while statement 2 was still issued, to be compared at the end with its
        // printout as a draft without the amendment.
        const Snapshot second = snapshot(1, 2);
        // The order matters: the same DELETE refused above succeeds once the issue is cancelled.
        QCOMPARE(sit::annulerEmission(db(), 1, 1, 2), QString());
        // Counts the whole table. Statement 2 was the only one issued with an amendment in force,
        // so its cancellation must leave no row.
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM AVENANT_EMIS").toInt(), 0);
        QCOMPARE(otherWrites("DELETE FROM AVENANT WHERE N_AVENANT = 1"), QString());
        // The figures from before the amendment come back, 50 x 100 and 200 x 10, and the draft
        // returns to 5 x 100 + 3 x 10 = 530.
        QCOMPARE(worksRow(1, "BETON"), (QVariantList{50.0, 100.0}));
        QCOMPARE(worksRow(1, "FER"), (QVariantList{200.0, 10.0}));
        QVERIFY(worksRow(1, "ENDUIT").isEmpty());
        QCOMPARE(figure(1, 2, "MONTANT_HT").toDouble(), 530.0);
        QVERIFY(second.pdf != snapshot(1, 2).pdf);
    }

    // What the database refuses, said in French.
    void refusals_data() {
        // The rows depend on their order. What `before` writes stays in the database for the rows
        // that follow, while the refused statement must change nothing. Amendment 2 comes from the
        // first row and amendment 3 from the fourth, and later rows add changes to them.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("says");
        const QString a2 = avenant(1, 2, "2026-03-01", "Deuxième");
        const QString a3 = avenant(1, 3, "2026-03-02", "Troisième");
        QTest::newRow("a change outside the contract")
            << QStringList{a2} << change(1, 2, "PLATRE", 0, "1", "1")
            << QString::fromUtf8("n'existent pas dans le bloc BLOC A");
        QTest::newRow("adding works that exist")
            << QStringList{} << change(1, 2, "FER", 1, "1", "1")
            << QString::fromUtf8("existent déjà");
        QTest::newRow("adding to a block of another contract")
            << QStringList{} << change(1, 2, "ENDUIT", 1, "1", "1", "BLOC Z")
            << QString::fromUtf8("Le bloc BLOC Z n'existe pas");
        // Amendment 3 is given a change of FER first; amendment 2 may then no longer touch FER, as
        // the later change was built on the earlier figures.
        QTest::newRow("an earlier amendment under a later one")
            << QStringList{a3, change(1, 3, "FER", 0, "300", "NULL")}
            << change(1, 2, "FER", 0, "280", "NULL")
            << QString::fromUtf8("L'avenant N° 3 change aussi FER");
        // Deleting amendment 2 would have to undo its BETON quantity of 60, on which amendment 3
        // has already set 70.
        QTest::newRow("a change under a later one")
            << QStringList{change(1, 2, "BETON", 0, "60", "NULL"),
                           change(1, 3, "BETON", 0, "70", "NULL")}
            << "DELETE FROM AVENANT WHERE N_AVENANT = 2"
            << QString::fromUtf8("L'avenant N° 3 change aussi BETON");
        QTest::newRow("added works deleted by hand")
            << QStringList{change(1, 3, "ENDUIT", 1, "5", "40")}
            << "DELETE FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE TRAVAUX = 'ENDUIT'"
            << QString::fromUtf8("relèvent de l'avenant N° 3");
        // Amendment 3 changed only the quantity of FER, yet its price is locked against direct
        // edits as well.
        QTest::newRow("changed works edited by hand")
            << QStringList{}
            << "UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET PRIX_SOUS_TRAITANT = 1 WHERE NUM_CONTRAT = 1"
               " AND TRAVAUX = 'FER'"
            << QString::fromUtf8(
                   "relèvent de l'avenant N° 3 : leur quantité et leur prix changent");
        QTest::newRow("the number")
            << QStringList{} << "UPDATE AVENANT SET N_AVENANT = 9 WHERE N_AVENANT = 3"
            << QString::fromUtf8("ne peut pas être changé");
        QTest::newRow("the works of a change")
            << QStringList{} << "UPDATE AVENANT_LIG SET TRAVAUX = 'FER' WHERE TRAVAUX = 'ENDUIT'"
            << QString::fromUtf8("ne changent pas");
        // A line of quantity 0 in the draft statement 2 is enough to keep the amendment that added
        // ENDUIT from being deleted.
        QTest::newRow("added works in a statement")
            << QStringList{"INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT,"
                           " N_SITUATION, BLOC, TRAVAUX, QTE) VALUES (1, 1, 2, 'BLOC A', 'ENDUIT', "
                           "0)"}
            << "DELETE FROM AVENANT WHERE N_AVENANT = 3"
            << QString::fromUtf8("figurent dans une situation");
    }
    void refusals() {
        QFETCH(QStringList, before);
        QFETCH(QString, sql);
        QFETCH(QString, says);
        // The preparation must succeed; otherwise the refusal tested next could come from a
        // different cause.
        for (const QString& b : before)
            QCOMPARE(otherWrites(b), QString());
        const QString said = otherWrites(sql);
        QVERIFY2(said.contains(says), qPrintable(said));
    }

    // The worked contract: 100 000 HT at 19 %, retention 5 %, an advance of
    // 10 % (11 900) repaid at 20 % of each statement; two statements issued,
    // then an amendment (price 1 000 -> 1 100, quantity 100 -> 120), then a
    // third statement with other deductions.
    void workedContractWithAmendment() {
        // The advance is 10 % of the contract with tax: 100 x 1 000 x 1.19 = 119 000, hence 11
        // 900.
        exec(db(), "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, TAXE_TVA, RETENUE, AVANCE,"
                   " DATE_AVANCE, TAUX_AVANCE) VALUES (1, 3, 19, 5, 11900, '2026-01-10', 20)");
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC)"
                   " VALUES (1, 3, 'BLOC A')");
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC,"
                   " TRAVAUX, QTE, PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES"
                   " (1, 3, 'BLOC A', 'BETON', 100, 1000, 31)");
        statement(3, 1, {{"BETON", 20}});
        statement(3, 2, {{"BETON", 40}});
        QCOMPARE(sit::emettre(db(), 1, 3, 1), QString());
        QCOMPARE(sit::emettre(db(), 1, 3, 2), QString());
        // Both snapshots are taken before the amendment, for the comparison with the reprints
        // further down.
        const Snapshot first = snapshot(3, 1), second = snapshot(3, 2);

        QCOMPARE(otherWrites(avenant(3, 1, "2026-03-05", "Extension")), QString());
        QCOMPARE(otherWrites(change(3, 1, "BETON", 0, "120", "1100")), QString());
        statement(3, 3, {{"BETON", 12.34567}}, 150.35);

        // Net = TTC - retention - repayment - other deductions. For statement 2, 20 % of 47 600
        // would be 9 520, but only 11 900 - 4 760 = 7 140 of the advance remains, so the net is 47
        // 600 - 2 380 - 7 140 = 38 080. For statement 3 it is 16 160.48 - 808.02 - 150.35 = 15
        // 202.11.
        const struct {
            int n;
            double ht, ttc, rg, remb, other, net;
        } expected[] = {
            {1, 20000, 23800, 1190, 4760, 0, 17850},
            {2, 40000, 47600, 2380, 7140, 0, 38080},
            // 12.34567 x 1 100 = 13 580.237 HT; 16 160.48 TTC; nothing left to repay.
            {3, 13580.24, 16160.48, 808.02, 0, 150.35, 15202.11},
        };
        for (const auto& e : expected) {
            QCOMPARE(shown(3, e.n, "MONTANT_HT"), e.ht);
            QCOMPARE(shown(3, e.n, "MONTANT_TTC"), e.ttc);
            QCOMPARE(shown(3, e.n, "RETENUE_GARANTIE"), e.rg);
            QCOMPARE(shown(3, e.n, "REMB_AVANCE"), e.remb);
            QCOMPARE(shown(3, e.n, "AUTRES_RETENUE"), e.other);
            QCOMPARE(shown(3, e.n, "NET_A_PAYER"), e.net);
        }
        QCOMPARE(shown(3, 3, "P_MONTANT_TTC"), shown(3, 2, "C_MONTANT_TTC"));
        // 20 000 + 40 000 + 13 580.24: each statement counts at the price it was billed at, so the
        // cumulative is not the total quantity times 1 100.
        QCOMPARE(shown(3, 3, "C_MONTANT_HT"), 73580.24);
        QCOMPARE(snapshot(3, 1).pdf, first.pdf);
        QCOMPARE(snapshot(3, 2).sheet, second.sheet);

        QCOMPARE(sit::emettre(db(), 1, 3, 3), QString());
        // Compared without rounding, unlike the draft above: once issued, the figure itself is the
        // rounded amount.
        QCOMPARE(figure(3, 3, "NET_A_PAYER").toDouble(), 15202.11);
        QCOMPARE(figure(3, 3, "MARCHE_TTC").toDouble(), 157080.0); // 132 000 x 1.19
        // The contract as statement 3 was issued with it, given that statement's own total: 119
        // 000 + 38 080 = 157 080. The amendment is worth 120 x 1 100 - 100 x 1 000 = 32 000 HT.
        const avenant::Marche m =
            avenant::marcheEmis(db(), 1, 3, 3, figure(3, 3, "MARCHE_TTC").toDouble());
        QCOMPARE(m.initialTtc, 119000.0);
        QCOMPARE(m.avenants.size(), 1);
        QCOMPARE(m.avenants[0].ttc, 38080.0);
        QCOMPARE(m.actualiseHt, 132000.0);
        const Snapshot third = snapshot(3, 3);
        QVERIFY2(third.problems.isEmpty(), qPrintable(third.problems.join('\n')));
        QVERIFY(third.pdf.simplified().contains("MONTANT A PAYER 15 202.11"));

        // The final account lists the amendment (its stored contract is the
        // updated one) and closes the contract to any other.
        QCOMPARE(dec::etablir(db(), 1, 3, QDate(2027, 1, 15), {}, "admin"), QString());
        const RowSet lines = dec::avenantLines(db(), 1, 3);
        QCOMPARE(lines.rowCount(), 1);
        QCOMPARE(lines.value(0, "MONTANT_TTC").toDouble(), 38080.0);
        QCOMPARE(dec::decompte(db(), 1, 3).value(0, "MARCHE_TTC").toDouble(), 157080.0);
        QVERIFY(otherWrites(avenant(3, 2, "2027-02-01", "Après le décompte"))
                    .startsWith("Le contrat est clos par son décompte définitif"));
        // The next slot adds amendment 2 to this contract. With the final account still in place,
        // that insert would be refused for being closed, whatever the user's rights.
        QCOMPARE(dec::annuler(db(), 1, 3), QString()); // the contract goes on below
    }

    // The right is the server's: without "B_Avenant" an amendment is refused;
    // with it alone, its triggers still carry the change to the works row.
    void rightIsTheServers() {
        ConnectionSettings s = tdb.settings();
        // Creates a database user holding just the given tasks and returns a named connection for
        // it, not yet opened. The settings are shared by both calls, so user and password are set
        // each time.
        const auto connectAs = [&](const QStringList& tasks, const QString& name) {
            const QString user = test::fixture::databaseUser(db(), name, tasks, "Secret-1");
            s.user = security::quoted(user);
            s.password = "Secret-1";
            return s.connection(name);
        };
        // Declared before the two blocks, so it runs after their connection objects are gone, as
        // removeDatabase requires. It also runs when a failed check leaves the function early.
        const auto forget = qScopeGuard([] {
            QSqlDatabase::removeDatabase("sansdroit");
            QSqlDatabase::removeDatabase("avenants");
        });
        {
            QSqlDatabase c = connectAs({"B_PROJET"}, "sansdroit");
            QVERIFY2(c.open(), qPrintable(c.lastError().text()));
            QSqlQuery q(c);
            // The refusal must name the missing task, so that a failure for some other reason does
            // not count as the right being enforced.
            QVERIFY(!q.exec(avenant(3, 2, "2026-04-01", "Refusé")));
            QVERIFY2(security::frenchText(q.lastError().databaseText()).contains("B_Avenant"),
                     qPrintable(q.lastError().databaseText()));
            q.finish();
            c.close();
        }
        {
            QSqlDatabase c = connectAs({"B_Avenant"}, "avenants");
            QVERIFY2(c.open(), qPrintable(c.lastError().text()));
            QSqlQuery q(c);
            QVERIFY2(q.exec(avenant(3, 2, "2026-04-01", "Prix revu")),
                     qPrintable(q.lastError().text()));
            // This user has no right but B_Avenant, and the price must still move from 1 100 to 1
            // 150 on the works row, with the quantity of 120 left by amendment 1.
            QVERIFY2(q.exec(change(3, 2, "BETON", 0, "NULL", "1150")),
                     qPrintable(q.lastError().text()));
            q.finish();
            c.close();
        }
        QCOMPARE(worksRow(3, "BETON"), (QVariantList{120.0, 1150.0}));
        const RowSet j =
            RowSet::fetch(db(), "SELECT COUNT(*) FROM JOURNAL WHERE TABLE_NOM = 'AVENANT_LIG'");
        QVERIFY(j.value(0, 0).toInt() > 0);
    }

    // A database made before amendments gains them at its owner's connection.
    void anOlderDatabaseGainsThem() {
        test::TestDatabase older;
        // Dependents go before what they depend on: triggers first, then AVENANT_EMIS and
        // AVENANT_LIG before AVENANT, and the exception last. Firebird refuses to drop an object
        // that another still uses.
        for (const char* sql :
             {"DROP TRIGGER AV_TRAVAUX_AVENANT", "DROP TRIGGER AV_LIG_APRES",
              "DROP TRIGGER AV_LIG_AVANT", "DROP TRIGGER AV_AVENANT_CLE",
              "DROP TRIGGER AV_EMIS_ECRIT", "DROP TRIGGER JR_AVENANT_LIG",
              "DROP TRIGGER JR_AVENANT", "DROP TABLE AVENANT_EMIS", "DROP TABLE AVENANT_LIG",
              "DROP TABLE AVENANT", "DROP EXCEPTION E_AVENANT"}) {
            older.otherExec(sql);
            // Closed after each drop, so the next one runs on a new connection and none is left
            // open when the upgrade begins.
            older.other().close();
        }
        auto upgraded = std::make_unique<Data1>(nullptr, "upgraded");
        QString error;
        // Nothing else runs between the drops and the checks, so connecting alone has to put the
        // tables and triggers back.
        QVERIFY2(upgraded->connectC1(older.settings(), &error), qPrintable(error));
        {
            // The copy of the connection lives only inside this block, so it is gone before the
            // Data1 that owns the connection is destroyed.
            const QSqlDatabase u = upgraded->C1();
            // STARTING WITH takes the underscore literally, where LIKE would read it as any
            // character. A trigger added to or removed from these names changes the expected 12.
            QCOMPARE(scalar(u, "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME STARTING"
                               " WITH 'AV_' OR RDB$TRIGGER_NAME IN ('JR_AVENANT', 'JR_AVENANT_LIG',"
                               " 'EV_AVENANT', 'EV_AVENANT_LIG', 'EV_AVENANT_EMIS')")
                         .toInt(),
                     12);
            test::fixture::client(u);
            test::fixture::project(u, 1);
            test::fixture::blockWorks(u, 1, 1, "BLOC A", "BETON", 1);
            exec(u, avenant(1, 1, "2026-01-01", "Premier"));
            // Being present is not enough, the triggers must work: the change sets 12 x 3, and 36
            // is read back from the works row.
            exec(u, change(1, 1, "BETON", 0, "12", "3"));
            QCOMPARE(scalar(u, "SELECT QTE * PRIX_SOUS_TRAITANT FROM PROJET_CONTRAT_BLOC_TRAVAUX")
                         .toDouble(),
                     36.0);
        }
        older.other().close();
        upgraded.reset();
        // No event loop runs between here and the end of the test, so objects left to deleteLater
        // are deleted now, before the database they may still use goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Twelve amendments with long objects on a statement that also prints
    // an advance and other deductions: the summary stays on its page, the
    // earliest amendments summed on one line, the lines adding up, every
    // word inside its cell, the words of the net above the signatures.
    void manyAmendmentsKeepTheSummaryOnItsPage() {
        const QString longObject = QString::fromUtf8(
            "RÉHABILITATION ET EXTENSION DU GROUPE SCOLAIRE AVEC CANTINE, LOGEMENTS D'ASTREINTE "
            "ET AMÉNAGEMENTS EXTÉRIEURS DE LA CITÉ DES 500 LOGEMENTS, LOT VOIRIE ET RÉSEAUX "
            "DIVERS");
        exec(db(),
             "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION, TAXE_TVA,"
             " RETENUE, AVANCE, TAUX_AVANCE) VALUES (1, 5, ?, 19, 5, 1000000, 10)",
             {longObject});
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC) VALUES (1, 5, "
                   "'BLOC A')");
        // A high price gives wide amounts, which test the cells along with the long texts.
        exec(db(),
             "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX,"
             " QTE, PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES (1, 5, 'BLOC A', 'BETON', 1000,"
             " 987654.32, 55)");
        // Entered in ascending order, since an earlier amendment cannot change works that a later
        // one has changed. The quantity goes from 1 037 to 1 444.
        for (int a = 1; a <= 12; ++a) {
            exec(db(), avenant(5, a, "2026-02-10", "X"));
            // Bound as a parameter because the long object contains an apostrophe. Odd numbers get
            // the long text and even ones the short, so amendment 12 reads "Prix revus" in the
            // summary.
            exec(db(), "UPDATE AVENANT SET OBJET = ? WHERE NUM_CONTRAT = 5 AND N_AVENANT = ?",
                 {a % 2 ? longObject : QString("Prix revus"), a});
            // The temporary byte array lives until the whole call ends, so its pointer stays valid
            // while change() builds the SQL.
            exec(db(),
                 change(5, a, "BETON", 0, QByteArray::number(1000 + 37 * a).constData(), "NULL"));
        }
        statement(5, 1, {{"BETON", 12.5}}, 1234.56);
        QCOMPARE(sit::emettre(db(), 1, 5, 1), QString());
        const Snapshot s = snapshot(5, 1);
        QVERIFY2(s.problems.isEmpty(), qPrintable(s.problems.join('\n')));
        // The first page holds the works and the second the summary; a third would mean that the
        // summary had spilled over.
        const QStringList pages = s.pdf.split('\f');
        QCOMPARE(pages.size(), 2);
        const QString summary = pages[1].simplified();
        for (const char* text : {"Avenants N° 1 à", "Avenant N° 12 du 10/02/2026 : Prix revus",
                                 "AUTRES RETENUES", "REMBOURSEMENT AVANCE"})
            QVERIFY2(summary.contains(QString::fromUtf8(text)), qPrintable(summary));
        // The result is looked up by statement number, here 1. Each line is rounded to be shown,
        // so the sum checks that the printed lines, the grouped one included, still reach the
        // stored total.
        const avenant::Marche m = avenant::marchesEmis(db(), 1, 5).value(1);
        double sum = m.initialTtc;
        for (const avenant::LigneMarche& a : m.avenants)
            sum += a.ttc;
        QCOMPARE(sit::asShown(sum), figure(5, 1, "MARCHE_TTC").toDouble());
        // The plain printout that snapshot(5, 1) has just written.
        const QString pdf = dir.filePath("s5_1.pdf");
        // Zero stands for "not found" and is ruled out below; otherwise a missing word could let
        // the comparison pass.
        double words = 0, signature = 0;
        for (const fixtures::Word& w : fixtures::pdfWords(pdf)) {
            if (w.page != 2) continue;
            // Bottom edge of the amount in words against the top edge of the signature block, with
            // y growing down the page. If a word occurs more than once on page 2, the last one
            // found counts.
            if (w.text == "Dinars,") words = w.yMax;
            if (w.text == "L'ENTREPRISE") signature = w.yMin;
        }
        QVERIFY(words > 0 && signature > 0);
        QVERIFY2(words < signature, qPrintable(QString("%1 >= %2").arg(words).arg(signature)));
    }
};

// The class is declared in a source file with Q_OBJECT, so its generated moc code has to be
// included below it for the test to link.
QTEST_MAIN(TstAvenants)
#include "tst_avenants.moc"
