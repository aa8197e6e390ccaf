// The statement workspace's printouts, rendered to PDF and read back with
// pdftotext: the statement by block (a page group per block headed with its
// name and type), the plain statement, a statement without lines, the summary
// page's rate captions and the net amount in words, the page footers, and the
// journals' totals against the sums of their rows.

#include "ReportFixtures.h"

#include "data/Data1.h"
#include "data/RowSet.h"
#include "reports/ReportSheet.h"
#include "reports/Sources.h"
#include "statements/StatementPrintouts.h"
#include "statements/SituationQueries.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"
#include "ui/Modal.h"

#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>

using namespace dalu;
using namespace dalu::report;
using namespace fixtures;
namespace sit = dalu::situation;

namespace {
// Collapses every run of spaces and line breaks to one space, so an expected text matches even
// where pdftotext leaves column gaps or a cell wraps.
QString simplified(const QString& page) {
    return page.simplified();
}

// Words up to `length` characters, the longest a column allows.
QString longName(const QString& words, int length) {
    // Repeats the words in turn until the next one would pass the limit, so the result ends on a
    // whole word and never exceeds length. longName("AB CD", 8) grows through "AB" and "AB CD" to
    // "AB CD AB", then stops because 11 characters are too many. The input needs at least one
    // non-empty word, since otherwise nothing grows and the loop has no end.
    const QStringList parts = words.split(' ');
    QString out;
    for (int i = 0;; ++i) {
        const QString next =
            out.isEmpty() ? parts[i % parts.size()] : out + ' ' + parts[i % parts.size()];
        if (next.size() > length) return out;
        out = next;
    }
}

constexpr double kPt = 72.0 / 25.4; // points per mm

// Each word of `text` printed whole on `page` inside [left, right] (mm from
// the sheet's left edge), and below `below` (points). The bottom of the
// lowest word, in points.
double wordsInside(const QList<Word>& words, int page, const QString& text, double left,
                   double right, double below = 0) {
    // Returns -1 as soon as one word is missing, so callers test for a result above 0 and then
    // pass it as `below` of the next call, which proves that one text stands under the other.
    // Words are looked up one by one; their order within the text is not compared.
    double bottom = 0;
    QMultiHash<QString, const Word*> onPage;
    // A multi-hash, because the same word may be printed several times on a page, for instance in
    // a repeated name or in two different cells. Words above `below` are dropped here, with half a
    // point of tolerance for rounding.
    for (const Word& w : words)
        if (w.page == page && w.yMin >= below - 0.5) onPage.insert(w.text, &w);
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        const Word* found = nullptr;
        // The limits are converted from mm to points: a left edge of 10 mm is 28.35 points, so a
        // word may start from 27.85. A word that crosses either edge does not count, even if most
        // of it lies inside.
        for (const Word* w : onPage.values(word))
            if (w->xMin >= left * kPt - 0.5 && w->xMax <= right * kPt + 0.5) found = w;
        if (!found) {
            qWarning("word %s not whole inside [%g, %g] mm on page %d", qPrintable(word), left,
                     right, page);
            return -1;
        }
        bottom = std::max(bottom, found->yMax);
    }
    return bottom;
}
} // namespace

// Fills one database in initTestCase and lets all the tests share it. A test reads row sets, wraps
// them in a source, builds a report, writes it to the temporary directory and reads the file back.
// Tests that change the data restore it themselves, so that the others still find the quantities,
// the empty statement and the validated payments they count on.
class TestStatementPrintouts : public QObject {
    Q_OBJECT
    const QString kClient = longName(
        QString::fromUtf8(
            "ENTREPRISE NATIONALE DES GRANDS TRAVAUX HYDRAULIQUES ET D'INFRASTRUCTURES DE L'OUEST"),
        255);
    const QString kProjet =
        longName(QString::fromUtf8("REALISATION D'UN GROUPE SCOLAIRE DE DOUZE CLASSES AVEC CANTINE "
                                   "ET LOGEMENTS D'ASTREINTE"),
                 255);
    const QString kContrat =
        longName(QString::fromUtf8(
                     "MARCHE DE GROS OEUVRE CORPS D'ETAT SECONDAIRES ET AMENAGEMENTS EXTERIEURS"),
                 255);
    // Block and works names are filled up to 150 characters, the client, project and contract
    // names above up to 255.
    const QString kBloc =
        longName(QString::fromUtf8("BÂTIMENT ADMINISTRATIF ET PEDAGOGIQUE AVEC AMPHITHEATRE"), 150);
    const QString kTravaux = longName(
        QString::fromUtf8("FOURNITURE ET POSE DE CARRELAGE GRANITO POLI Y COMPRIS CHAPE DE POSE"),
        150);
    // data1 connects with the settings of tdb. Members are destroyed in reverse order, so the
    // connection's owner goes before the database it uses.
    test::TestDatabase tdb;
    Data1 data1;
    QTemporaryDir dir{QDir::tempPath() + "/tst_statementprintouts-XXXXXX"};

    // Usable only once initTestCase has connected data1.
    QSqlDatabase db() { return data1.C1(); }

    // Adds a works name and then its contracted quantity and price in a block. The project is
    // always 1, so the rows of project 2 are inserted by hand. Callers pass a fresh id each time.
    void works(int contrat, const QString& bloc, const QString& travaux, double qte, double prix,
               int id) {
        test::fixture::works(db(), travaux);
        exec(db(),
             "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX, QTE,"
             " PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES (1, ?, ?, ?, ?, ?, ?)",
             {contrat, bloc, travaux, qte, prix, id});
    }
    // Adds a statement line for project 1. It holds only a quantity; the amount comes from the
    // price given to works() for the same block and name, so 2 of "A-01 BETON ARME" at 1 000 makes
    // 2 000.
    void line(int contrat, int n, const QString& bloc, const QString& travaux, double qte) {
        exec(db(),
             "INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, N_SITUATION, "
             "BLOC, TRAVAUX, QTE)"
             " VALUES (1, ?, ?, ?, ?, ?)",
             {contrat, n, bloc, travaux, qte});
    }

    // The statement `n` of `contrat`, printed, as its pages' texts.
    QStringList statementPages(int contrat, int n, bool byBlock, const QString& file) {
        // situationReport takes the statement's position in the row set, not its number, hence the
        // lookup. The rows and the source built over them stay alive until the PDF is written.
        const RowSet situations = sit::situations(db(), 1, contrat);
        const int row = situations.findRow({"N_SITUATION"}, {n});
        const RowSet lines = sit::lignes(db(), 1, contrat, n);
        const RowSetSource source(lines);
        const Report r =
            situationReport(statementIdentity(data1.IDENTITE()),
                            statementContract(db(), 1, contrat), situations, row, source, byBlock);
        return pdfPages(writeTemp(dir, r, file));
    }

    // The summary page is checked like the others, so the page count covers it too. A QVERIFY that
    // fails here returns from this helper only; the test is marked as failed, but its caller goes
    // on.
    static void checkFooters(const QStringList& pages, int n) {
        for (int i = 0; i < pages.size(); ++i) {
            QVERIFY2(pages[i].contains(QString("Page %1/%2").arg(i + 1).arg(pages.size())),
                     qPrintable(pages[i]));
            QVERIFY(simplified(pages[i]).contains(QString("Situation N°: %1").arg(n)));
            QVERIFY(pages[i].contains("LE SOUS-TRAITANT") && pages[i].contains("L'ENTREPRISE"));
        }
    }

private slots:
    void initTestCase() {
        // DALU_KEEP_TEST_FILES=1 keeps the printouts to look at them.
        if (qEnvironmentVariableIsSet("DALU_KEEP_TEST_FILES")) {
            dir.setAutoRemove(false);
            qInfo("printouts kept in %s", qPrintable(dir.path()));
        }
        QString error;
        // Everything below goes through this connection. If it fails, the QVERIFY leaves
        // initTestCase and Qt Test runs none of the tests.
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        if (qEnvironmentVariableIsSet("DALU_KEEP_REPORTS")) { // to look at the pages
            dir.setAutoRemove(false);
            qInfo("PDFs in %s", qPrintable(dir.path()));
        }
        exec(db(),
             "INSERT INTO IDENTITE (ENTREPRISE, ADRESSE, ACTIVITE, TEL1, MOBILE1, N_RC, NIF,"
             " ARTICLE_A_IMPOSITION, COMPTE, N_COMPTE, LOGO) VALUES"
             " ('SARL BATIR OUEST', '12 RUE DES FRERES, ORAN', 'TRAVAUX PUBLICS', '041 22 33 44',"
             " '0550 11 22 33', '31/00-1234567B', '000131012345678', '31015678901', 'BNA ORAN',"
             " '00100123456789012345', ?)",
             {logoPng()});
        // The identity row was inserted by SQL after data1 had connected, so it is read again
        // here; the reports take their heading from data1.IDENTITE().
        data1.reloadIDENTITE();
        exec(db(), "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (1, 'SONATRACH')");
        exec(db(), "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (1, 1, 'ECOLE "
                   "PRIMAIRE')");
        // Contract 1: TVA 9 %, retention 5 %, three blocks; block B is long enough
        // for two pages.
        exec(db(), "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION, TAXE_TVA, "
                   "RETENUE, LOT)"
                   " VALUES (1, 1, 'GROS OEUVRE', 9, 5, 'LOT 2')");
        const QList<QStringList> blocks = {{"BLOC A", "R+2"}, {"BLOC B", "R+1"}, {"BLOC C", "R+4"}};
        for (const QStringList& b : blocks)
            exec(db(),
                 "INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC, TYPE1) VALUES "
                 "(1, 1, ?, ?)",
                 {b[0], b[1]});
        // One running number for all contracted works: 1 to 34 for contract 1, 35 for contract 2
        // and 36 for project 2.
        int id = 0;
        // The codes are padded to two digits, "A-01", because the tests count lines with a pattern
        // of one letter and two digits. Contracted amounts: A is 3 x 100 x 1 000 = 300 000, B is
        // 30 x 40 x 250.50 = 300 600 and C is 3 x 12 000 = 36 000.
        for (int i = 1; i <= 3; ++i)
            works(1, "BLOC A", QString("A-%1 BETON ARME").arg(i, 2, 10, QChar('0')), 100, 1000,
                  ++id);
        for (int i = 1; i <= 30; ++i)
            works(1, "BLOC B", QString("B-%1 MACONNERIE").arg(i, 2, 10, QChar('0')), 40, 250.5,
                  ++id);
        works(1, "BLOC C",
              "C-01 ETANCHEITE MULTICOUCHE DE LA TERRASSE INACCESSIBLE Y COMPRIS RELEVES ET "
              "PROTECTION LOURDE",
              3, 12000, ++id);
        exec(db(), "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION, "
                   "DATE_SUTUATION,"
                   " PENALITE, AUTRES_RETENUE) VALUES (1, 1, 1, '2026-11-30', 0, 0)");
        // Statement 2 gets no lines here, and statementWithoutLines depends on that.
        exec(db(), "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION, "
                   "DATE_SUTUATION,"
                   " PENALITE, AUTRES_RETENUE) VALUES (1, 1, 2, '2026-12-31', 0, 0)");
        // Statement 1 comes to 6 000 for A, 7 515 for B and 12 000 for C, 25 515 before tax, the
        // figure the summary and sheet tests start from.
        for (int i = 1; i <= 3; ++i)
            line(1, 1, "BLOC A", QString("A-%1 BETON ARME").arg(i, 2, 10, QChar('0')), 2);
        for (int i = 1; i <= 30; ++i)
            line(1, 1, "BLOC B", QString("B-%1 MACONNERIE").arg(i, 2, 10, QChar('0')), 1);
        line(1, 1, "BLOC C",
             "C-01 ETANCHEITE MULTICOUCHE DE LA TERRASSE INACCESSIBLE Y COMPRIS RELEVES ET "
             "PROTECTION LOURDE",
             1);
        // Contract 2: no tax, no retention; one statement of 1 015.50.
        exec(db(),
             "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION, TAXE_TVA, RETENUE)"
             " VALUES (1, 2, 'VRD', 0, 0)");
        exec(db(), "INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC, TYPE1) VALUES "
                   "(1, 2, 'VOIRIE', 'EXT')");
        // One of the ten contracted units is billed below, so the statement equals the unit price,
        // 1 015.50, and has cents to spell out.
        works(2, "VOIRIE", "BORDURES", 10, 1015.5, ++id);
        exec(db(), "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION, "
                   "DATE_SUTUATION,"
                   " PENALITE, AUTRES_RETENUE) VALUES (1, 2, 1, '2026-12-01', 0, 0)");
        line(2, 1, "VOIRIE", "BORDURES", 1);
        // Project 2: every name as long as its column allows.
        exec(db(), "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (2, ?)", {kClient});
        exec(db(), "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (2, 2, ?)",
             {kProjet});
        exec(db(),
             "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION, TAXE_TVA, RETENUE, "
             "LOT)"
             " VALUES (2, 1, ?, 19, 5, 'LOT UNIQUE')",
             {kContrat});
        exec(db(),
             "INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC, TYPE1) VALUES (2, 1, "
             "?, ?)",
             {kBloc, QString::fromUtf8("EXTÉRIEUR")});
        test::fixture::works(db(), kTravaux);
        // The contracted amount is 1 000 x 987 654.32 = 987 654 320, chosen wide as well, so that
        // the amount columns are tested together with the long names.
        exec(db(),
             "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX, QTE,"
             " PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES (2, 1, ?, ?, 1000, 987654.32, ?)",
             {kBloc, kTravaux, ++id});
        exec(db(),
             "INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION, "
             "DATE_SUTUATION, PENALITE, AUTRES_RETENUE) VALUES (2, 1, 1, '2026-12-31', 0, 0)");
        // 999 of the 1 000 contracted: a large amount that still stays within the contract.
        exec(db(),
             "INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, N_SITUATION, "
             "BLOC, TRAVAUX, QTE) VALUES (2, 1, 1, ?, ?, 999)",
             {kBloc, kTravaux});
        // Payments on both contracts, with cents so that a wrong total shows.
        test::fixture::account(db(), "BNA ORAN");
        // Even numbers go to contract 1 (payments 2, 4 and 6), odd ones to contract 2 (1, 3, 5 and
        // 7). The seven amounts add up to 12 345.67 x 28 + 0.77 = 345 679.53.
        for (int i = 1; i <= 7; ++i)
            exec(db(),
                 "INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, "
                 "DATE_PAIEMENT,"
                 " MODE_REGLEMENT, N_CHEQUE, COMPTE1, VALIDE, OBSERVATION, MONTANT) VALUES (1, ?, "
                 "?, ?, 'Cheque',"
                 " ?, 'BNA ORAN', 1, ?, ?)",
                 {i % 2 + 1, i, QDate(2026, 10, i), QString("CHQ-%1").arg(i),
                  QString("Acompte %1").arg(i), 12345.67 * i + 0.11});
    }

    // The plain statement: the block once as a heading over its lines, the
    // pages filled to the foot, each with the totals of its lines, a line
    // over the contract's quantity in red; no word cut or out of its cell.
    void statementPagesAreFull() {
        // Statement 1 already billed 2 of this work, so the cumulated quantity becomes 152, over
        // the 100 of the contract.
        line(1, 2, "BLOC A", "A-01 BETON ARME", 150); // 152 of 100 contracted
        // A failed check returns from the test at once; the guard removes the line even then. Left
        // behind, it would give statementWithoutLines a statement that has a line.
        const auto removeLine = qScopeGuard([this] {
            exec(db(), "DELETE FROM PROJET_CONTRAT_SITUATION_LIG WHERE NUM_CONTRAT = 1 AND N_SITUATION = 2");
        });
        const RowSet situations = sit::situations(db(), 1, 1);
        for (int n : {1, 2}) {
            const RowSet lines = sit::lignes(db(), 1, 1, n);
            const RowSetSource source(lines);
            const Report r = situationReport(statementIdentity(data1.IDENTITE()),
                                             statementContract(db(), 1, 1), situations,
                                             situations.findRow({"N_SITUATION"}, {n}), source, false);
            QString path;
            // writeAndCheck returns the layout problems it finds and passes the file's path back
            // through the last argument; ten problems at most go into the failure message.
            const QStringList problems = writeAndCheck(dir, r, QString("full-%1.pdf").arg(n), &path);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.mid(0, 10).join('\n')));
            const QStringList pages = pdfPages(path);
            if (n == 2) {
                // The line over its contract is red on paper, as on screen.
                run("pdftoppm", {"-png", "-r", "100", "-f", "1", "-l", "1", path, dir.filePath("over")});
                // pdftoppm adds the page number to the name, and pads it when the document has ten
                // pages or more, so this name holds for a short statement. If the picture is
                // missing, the image is empty, no pixel is counted and the check below fails.
                QImage img(dir.filePath("over-1.png"));
                int red = 0;
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x) {
                        const QColor c = img.pixelColor(x, y);
                        // Adds 1 for each clearly red pixel. Black fails the red limit and white
                        // fails the other two, so ordinary text and paper are not counted.
                        red += c.red() > 150 && c.green() < 120 && c.blue() < 120;
                    }
                // More than 20 pixels are asked for, so that a few stray ones cannot pass for a
                // red line.
                QVERIFY2(red > 20, qPrintable(QString::number(red)));
                // The page count and the totals below are those of statement 1.
                continue;
            }
            // 34 lines: the first detail page takes most of them.
            QCOMPARE(pages.size(), 3); // two detail pages and the summary
            // Each printed line has exactly one works code, so counting codes counts lines, even
            // where a long name wraps.
            const int onFirst = int(pages[0].count(QRegularExpression("\\b[ABC]-\\d\\d\\b")));
            QVERIFY2(onFirst >= 15, qPrintable(QString::number(onFirst)));
            for (int p = 0; p < 2; ++p) {
                QVERIFY(pages[p].contains("BLOC : BLOC"));
                // The page's total: 2 000 per line of A, 250.50 of B, 12 000 of C.
                double sum = 0;
                // The expected total is rebuilt from the lines found on this very page: 3 of A and
                // 20 of B would make 6 000 + 5 010 = 11 010. A total carried over from the page
                // before, or taken from the whole statement, would not match.
                sum += 2000 * pages[p].count(QRegularExpression("\\bA-\\d\\d\\b"));
                sum += 250.5 * pages[p].count(QRegularExpression("\\bB-\\d\\d\\b"));
                sum += 12000 * pages[p].count(QRegularExpression("\\bC-\\d\\d\\b"));
                QString total;
                for (const QString& l : pages[p].split('\n'))
                    if (l.contains("TOTAL DE LA PAGE")) total = l.simplified();
                QVERIFY2(total.contains(formatNumber(sum, kAmount).trimmed()), qPrintable(total));
            }
            checkFooters(pages, 1);
        }
    }

    void statementByBlock() {
        const QStringList pages = statementPages(1, 1, true, "bloc.pdf");
        QVERIFY2(pages.size() >= 5,
                 qPrintable(QString::number(pages.size()))); // A, B (two), C, summary
        // Captures the block and its type from the title. The match runs on the simplified page,
        // so it does not matter where the title wraps.
        static const QRegularExpression head(
            "DECOMPTE GENERAL PROVISOIRE DE LA SITUATION N°: 1, BLOC: (BLOC [ABC]), TYPE:(\\S+)");
        const QHash<QString, QString> types = {
            {"BLOC A", "R+2"}, {"BLOC B", "R+1"}, {"BLOC C", "R+4"}};
        QStringList seen;
        // Stops before the last page, the summary, which has no block title.
        for (int i = 0; i < pages.size() - 1; ++i) {
            const QString page = simplified(pages[i]);
            const auto m = head.match(page);
            QVERIFY2(m.hasMatch(), qPrintable(page));
            const QString bloc = m.captured(1);
            QCOMPARE(m.captured(2), types[bloc]);
            // Gathered page by page, so the list shows the order of the blocks as well as how many
            // pages each takes.
            seen << bloc;
            // Only that block's works on the page, under the headings.
            const QChar letter = bloc.back();
            static const QRegularExpression work("\\b([ABC])-\\d\\d\\b");
            int works = 0;
            // Each code must begin with the last letter of the block's name, A for "BLOC A". The
            // loop also counts the codes, because a page without any would pass the comparison
            // unseen.
            for (auto it = work.globalMatch(page); it.hasNext(); ++works)
                QCOMPARE(it.next().captured(1).at(0), letter);
            QVERIFY(works > 0);
            QVERIFY(page.contains("MARCHÉ") && page.contains("PRÉCÉDENT") &&
                    page.contains("ACTUELLE") && page.contains("CUMULE") &&
                    page.contains("Montant (HT)"));
            QVERIFY(page.contains("ENTREPRISE : SONATRACH"));
            QVERIFY(page.contains("LE SOUS-TRAITANT : SARL BATIR OUEST"));
            QVERIFY(page.contains("CONTRAT N° : GROS OEUVRE (1)"));
            QVERIFY(page.contains("PROJET : ECOLE PRIMAIRE"));
            QVERIFY(page.contains("Lot : LOT 2"));
            QVERIFY(page.contains("Date : 30/11/2026"));
        }
        QCOMPARE(seen.first(), QString("BLOC A"));
        QCOMPARE(seen.count("BLOC B"),
                 2); // the long block goes on over its second page, headed again
        QCOMPARE(seen.last(), QString("BLOC C"));
        // The long name wraps inside its cell, whole.
        QVERIFY(pages.join("").contains("C-01 ETANCHEITE MULTICOUCHE"));
        // The last word of the long works name: it is lost if the row is not tall enough for the
        // wrapped text.
        QVERIFY(pages.join("").contains("LOURDE"));
        // Every line printed once, each block starting its own page.
        int lines = 0;
        for (const QString& p : pages.mid(0, pages.size() - 1))
            lines += int(p.count(QRegularExpression("\\b[ABC]-\\d\\d\\b")));
        // 3 + 30 + 1 lines. A line repeated after a page break, or dropped at one, changes the
        // sum.
        QCOMPARE(lines, 34);
        checkFooters(pages, 1);
    }

    // The longest names: wrapped at their spaces inside their boxes, the lines
    // under them moved down, every word whole, nothing over the logo column.
    void longNamesWrapInsideTheirBoxes() {
        const RowSet situations = sit::situations(db(), 2, 1);
        const RowSet lines = sit::lignes(db(), 2, 1, 1);
        const RowSetSource source(lines);
        const StatementContract k = statementContract(db(), 2, 1);
        // Both layouts share the client, contract and project lines, but only the one by block
        // puts the block and its type into the title, which makes the title much longer.
        for (bool byBlock : {false, true}) {
            const Report r = situationReport(statementIdentity(data1.IDENTITE()), k, situations, 0,
                                             source, byBlock);
            const QString path = writeTemp(dir, r, byBlock ? "long-bloc.pdf" : "long.pdf");
            const QList<Word> words = pdfWords(path);
            // Detail page (Letter landscape, 10 mm margins): the left column
            // ends where the logo column begins.
            const double left = 10, right = 279.4 - 10 - 95;
            // The start of a chain: the bottom of each text is the upper limit of the next, from
            // client to contract, project, title and date. A text that wraps over the one below it
            // breaks the chain.
            const double client = wordsInside(words, 1, "ENTREPRISE : " + kClient, left, right);
            QVERIFY(client > 0);
            const double contract =
                wordsInside(words, 1, "CONTRAT N° : " + kContrat + " (1)", left, right, client);
            QVERIFY(contract > 0);
            const double projet =
                wordsInside(words, 1, "PROJET : " + kProjet, left, right, contract);
            QVERIFY(projet > 0);
            const QString title = "DECOMPTE GENERAL PROVISOIRE DE LA SITUATION N°: 1" +
                                  (byBlock ? ", BLOC: " + kBloc + ", TYPE:EXTÉRIEUR" : QString());
            // From the title down the whole width is allowed, up to 279.4 - 10 = 269.4 mm, because
            // the title stands below the logo.
            const double titleBottom = wordsInside(words, 1, title, 10, 269.4, projet);
            QVERIFY(titleBottom > 0);
            QVERIFY(wordsInside(words, 1, "Date : 31/12/2026", 10, 269.4, titleBottom) > 0);
            // The row: the works name in its column, the block and its type
            // in theirs (plain printout), the amounts whole.
            if (!byBlock) // the block as a heading across the page
                QVERIFY(wordsInside(words, 1, "BLOC : " + kBloc + " TYPE : EXTÉRIEUR", 10, 269.4,
                                    titleBottom) > 0);
            // The works column is much narrower than the page and ends at 95.4 mm, so the 150
            // characters must wrap within the cell.
            QVERIFY(wordsInside(words, 1, kTravaux, 10, 95.4, titleBottom) > 0);
            QVERIFY2(paperProblems(prepare(r, kPrinted), path).isEmpty(),
                     qPrintable(paperProblems(prepare(r, kPrinted), path).mid(0, 10).join('\n')));
            // The contracted amount, 1 000 x 987 654.32, must be printed in full although its
            // column is narrow.
            QVERIFY(wordsInside(words, 1, formatNumber(987654320, kAmount).trimmed(), 10, 269.4) >
                    0);
            // Summary page (A4 portrait): the whole width, over the tables.
            const int last = words.last().page;
            const double sClient = wordsInside(words, last, "ENTREPRISE : " + kClient, 10, 200);
            QVERIFY(sClient > 0);
            QVERIFY(wordsInside(words, last, "CONTRAT N° : " + kContrat + " (1)", 10, 200,
                                sClient) > 0);
            QVERIFY(wordsInside(words, last, "SITUATION CUMULE", 10, 200, sClient) > 0);
        }
    }

    // "Exporter Excel" of the preview: the title block, both heading rows, the
    // lines (by block: under each block's title) and the summary page.
    void statementAsSheet() {
        const RowSet situations = sit::situations(db(), 1, 1);
        const RowSet lines = sit::lignes(db(), 1, 1, 1);
        const RowSetSource source(lines);
        // In figures: tax 2 296.35, total with tax 27 811.35 and retention 1 390.5675, which has
        // to be rounded further down.
        const double ht = 25515, tva = ht * 0.09, ttc = ht + tva, rg = ttc * 0.05;
        for (bool byBlock : {false, true}) {
            const Report r =
                situationReport(statementIdentity(data1.IDENTITE()), statementContract(db(), 1, 1),
                                situations, 0, source, byBlock);
            const QString path = dir.filePath(byBlock ? "situation-bloc.xlsx" : "situation.xlsx");
            QString error;
            QVERIFY2(writeReportXlsx(r, path, &error), qPrintable(error));
            const QJsonArray rows = readXlsx(path)["rows"].toArray();
            QList<QVariantList> sheet;
            for (const QJsonValue& row : rows) {
                QVariantList cells;
                for (const QJsonValue& c : row.toArray())
                    cells << c.toArray()[0].toVariant();
                // Empty cells at the end of a row are dropped, so that a row can be compared with
                // a short list such as {"RETENUES", "TOTAL"} however wide the sheet is. Empty
                // cells in between stay and keep the columns in place.
                while (!cells.isEmpty() && cells.last().isNull())
                    cells.removeLast();
                sheet << cells;
            }
            // Gives the first row whose first cell equals the value exactly, or -1. Since -1 is
            // lower than any row, the comparisons of positions below also fail when the later text
            // is missing.
            auto find = [&](const QVariant& first, int from = 0) {
                for (int i = from; i < sheet.size(); ++i)
                    if (!sheet[i].isEmpty() && sheet[i][0] == first) return i;
                return -1;
            };
            // Compares a whole row, so an extra value in a further column makes it fail.
            auto line = [&](const QVariantList& cells) {
                for (const QVariantList& l : sheet)
                    if (l == cells) return true;
                return false;
            };
            // Saved under a name that says what it is.
            QCOMPARE(r.fileName, byBlock ? QString("Situation 1 par bloc - ECOLE PRIMAIRE - contrat 1")
                                         : QString("Situation 1 - ECOLE PRIMAIRE - contrat 1"));
            // Title block first.
            QVERIFY(find("ENTREPRISE : SONATRACH") >= 0);
            // Two spaces before the number: the sheet keeps the text as built, while the PDF tests
            // read it simplified, with one.
            QVERIFY(find("CONTRAT N° : GROS OEUVRE  (1)") >= 0);
            // Both heading rows, the band over its captions.
            // (The block is a heading over its lines, not a column.)
            const int captions = find("TRAVAUX");
            // Above 0 and not just found, because the row of bands is read at captions - 1.
            QVERIFY(captions > 0);
            const int b = 0;
            QCOMPARE(sheet[captions].mid(b, 4),
                     QVariantList({"TRAVAUX", "Prix (HT)", "Qte", "Montant (HT)"}));
            // One column for the works, three under the contract's band and two under each of the
            // other three: 1 + 3 + 2 + 2 + 2 = 10. That is why the bands below begin at columns 1,
            // 4, 6 and 8.
            QCOMPARE(sheet[captions].size(), 10);
            const QVariantList bands = sheet[captions - 1];
            QCOMPARE(bands.value(b + 1), QVariant("MARCHÉ"));
            QCOMPARE(bands.value(b + 4), QVariant("PRÉCÉDENT"));
            QCOMPARE(bands.value(b + 6), QVariant("ACTUELLE"));
            QCOMPARE(bands.value(b + 8), QVariant("CUMULE"));
            // The lines, by block under their block's title.
            if (byBlock) {
                const int a = find(
                    "DECOMPTE GENERAL PROVISOIRE DE LA SITUATION N°: 1, BLOC: BLOC A, TYPE:R+2");
                const int bb = find(
                    "DECOMPTE GENERAL PROVISOIRE DE LA SITUATION N°: 1, BLOC: BLOC B, TYPE:R+1");
                QVERIFY(a > captions && bb > a);
                // By block, the first line follows its block's title directly; the column captions
                // are not repeated in between.
                QCOMPARE(sheet[a + 1].value(0), QVariant("A-01 BETON ARME"));
                QCOMPARE(sheet[bb + 1].value(0), QVariant("B-01 MACONNERIE"));
            } else {
                // Each block's heading, then its lines.
                QCOMPARE(sheet[captions + 1].value(0), QVariant("BLOC : BLOC A      TYPE : R+2"));
                QCOMPARE(sheet[captions + 2].value(0), QVariant("A-01 BETON ARME"));
                // Counting down from the captions: the heading of A at 1, its three lines at 2 to
                // 4, the heading of B at 5 and B's first line at 6. A subtotal row after each
                // block would shift this.
                QCOMPARE(sheet[captions + 6].value(0), QVariant("B-01 MACONNERIE"));
            }
            // The summary page, its amounts as numbers.
            const int summary = find("SITUATION");
            // Only a cell that is exactly "SITUATION" matches, so the title, which contains the
            // word, is not taken for the table's heading.
            QVERIFY(summary > captions);
            QCOMPARE(sheet[summary],
                     QVariantList({"SITUATION", "CUMULE", "PRÉCÉDENT", "ACTUELLE"}));
            QCOMPARE(sheet[summary + 1].value(0), QVariant("TOTAL (HT)"));
            // Column 1 is the cumulated amount and column 3 the current one; they are equal
            // because no statement comes before the first.
            QCOMPARE(sheet[summary + 1].value(1).toDouble(), ht);
            QCOMPARE(sheet[summary + 1].value(3).toDouble(), ht);
            QCOMPARE(sheet[summary + 2].value(0), QVariant("MONTANT TOTAL (TVA) (9%)"));
            QVERIFY(qFuzzyCompare(sheet[summary + 2].value(3).toDouble(), tva));
            QVERIFY(qFuzzyCompare(sheet[summary + 3].value(3).toDouble(), ttc));
            QVERIFY(line({"RETENUES", "TOTAL"}));
            QVERIFY(line({"PENALITE", 0.0}));
            const int rgRow = find("RETENUE DE GARANTIE (5%)");
            // Amounts to the cent, as the page shows them; the net from those.
            const auto cents = [](double v) { return std::round(v * 100) / 100; };
            QVERIFY(rgRow > summary &&
                    qFuzzyCompare(sheet[rgRow].value(1).toDouble(), cents(rg)));
            const int net = find("MONTANT A PAYER");
            QVERIFY(net > rgRow &&
                    qFuzzyCompare(sheet[net].value(1).toDouble(), cents(ttc) - cents(rg)));
            // The sentence with the amount in words must come after the net amount it spells out.
            QVERIFY(find("La présente décompte est arrêté à la somme de :") > net);
        }
    }

    void summaryPage() {
        const QStringList pages = statementPages(1, 1, false, "situation.pdf");
        const QString summary = simplified(pages.last());
        // HT 3 x 2 x 1 000 + 30 x 250.50 + 12 000 = 25 515; TVA 9 %; retention 5 % of TTC.
        const double ht = 25515, tva = ht * 0.09, ttc = ht + tva, rg = ttc * 0.05;
        // Formats amounts as the page does, so the expected texts compare digits and grouping, not
        // just values.
        auto g = [](double v) { return formatNumber(v, kAmount).trimmed(); };
        // The contract's amount is (300 000 + 300 600 + 36 000) x 1.09 = 693 894. On the line
        // before tax the same amount stands twice in a row, cumulated and current, since the
        // column for earlier statements is empty. The failure message carries the whole page.
        for (const QString& expected :
             {QString("LE SOUS-TRAITANT : SARL BATIR OUEST"),
              QString("ADRESSE : 12 RUE DES FRERES, ORAN"),
              QString("R.C.N : 31/00-1234567B"),
              QString("N.I.F : 000131012345678"),
              QString("A.I : 31015678901"),
              QString("COMPTE : BNA ORAN RIB : 00100123456789012345"),
              QString("ENTREPRISE : SONATRACH"),
              QString("CONTRAT N° : GROS OEUVRE (1)"),
              QString("MONTANT DU MARCHÉ TTC : ") + g((300000 + 30 * 40 * 250.5 + 36000) * 1.09),
              QString("DECOMPTE GENERAL PROVISOIRE DE LA SITUATION N°: 1"),
              QString("Date : 30/11/2026"),
              QString("SITUATION CUMULE PRÉCÉDENT ACTUELLE"),
              QString("TOTAL (HT) ") + g(ht) + " " + g(ht),
              QString("MONTANT TOTAL (TVA) (9%) ") + g(tva),
              QString("TOTAL (TTC) ") + g(ttc),
              QString("RETENUES TOTAL"),
              QString("PENALITE 0.00"),
              QString("RETENUE DE GARANTIE (5%) ") + g(rg),
              QString("MONTANT A PAYER ") + g(ttc - rg),
              QString("La présente décompte est arrêté à la somme de :"),
              QString("Dinars")})
            QVERIFY2(summary.contains(expected), qPrintable(expected + "\n---\n" + summary));
        // The statement has 0 for both the penalty and the other retentions: the penalty is still
        // printed as 0.00, but the other line is left out.
        QVERIFY(!summary.contains("AUTRES"));
        // Plain statement: the title block once, each block as a heading
        // over its lines.
        QVERIFY(pages.first().contains("DECOMPTE GENERAL PROVISOIRE DE LA SITUATION N°: 1"));
        // "BLOC: " with no space before the colon is how the title by block writes it; the
        // headings of the plain layout have "BLOC : ". The two spellings tell the layouts apart.
        QVERIFY(!pages.first().contains("BLOC: "));
        QVERIFY(simplified(pages.first()).contains("BLOC : BLOC A TYPE : R+2 A-01 BETON ARME"));
        // The colon matters: the footer has "LE SOUS-TRAITANT" on every page, and only the title
        // block follows it with a colon and the name.
        QVERIFY(!pages[1].contains("LE SOUS-TRAITANT : ")); // printed once, not on every page
        checkFooters(pages, 1);
    }

    void statementWithoutLines() {
        for (bool byBlock : {false, true}) {
            const QStringList pages =
                statementPages(1, 2, byBlock, byBlock ? "vide-bloc.pdf" : "vide.pdf");
            // A title page and the summary in both layouts: even by block, where no line names a
            // block, the first page must not disappear.
            QCOMPARE(pages.size(), 2);
            const QString first = simplified(pages[0]);
            QVERIFY2(first.contains("DECOMPTE GENERAL PROVISOIRE DE LA SITUATION N°: 2"),
                     qPrintable(first));
            QVERIFY(first.contains("ENTREPRISE : SONATRACH") &&
                    first.contains("Date : 31/12/2026"));
            QVERIFY(!first.contains("Montant (HT)")); // no headings over no lines
            QVERIFY(simplified(pages[1]).contains("MONTANT A PAYER"));
            // The footers must name statement 2 and count both pages, though there is nothing to
            // list.
            checkFooters(pages, 2);
        }
    }

    void summaryTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // A whole rate is written without decimals and 17.5 keeps its one; an empty rate reads as
        // 0 %. The two leading spaces belong to the text. They do not show in the PDF tests, which
        // simplify the page first.
        QTest::newRow("t = 9") << M_T_TVA(9.0) << "  MONTANT TOTAL (TVA) (9%)";
        QTest::newRow("t = 17.5") << M_T_TVA(17.5) << "  MONTANT TOTAL (TVA) (17.5%)";
        QTest::newRow("t empty") << M_T_TVA(QVariant()) << "  MONTANT TOTAL (TVA) (0%)";
        QTest::newRow("r = 5") << RETENUE_GARANTIE(5.0) << "RETENUE DE GARANTIE (5%)";
        // The whole part, 1015, is written in words and the fraction of 0.5 as 50 cts.
        QTest::newRow("net 1 015.50") << Somme(1015.5) << "Mille quinze Dinars, et 50 cts.";
    }
    void summaryTexts() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void netAmountInWordsOnThePage() {
        const QStringList pages = statementPages(2, 1, false, "vrd.pdf");
        const QString summary = simplified(pages.last());
        // Contract 2 has neither tax nor retention, so the net is simply its one line, 1 x 1
        // 015.50. Both rates are still printed, as 0 %.
        QVERIFY2(summary.contains("MONTANT A PAYER 1 015.50"), qPrintable(summary));
        QVERIFY(summary.contains("MONTANT TOTAL (TVA) (0%)") &&
                summary.contains("RETENUE DE GARANTIE (0%)"));
        QVERIFY(summary.contains(
            "La présente décompte est arrêté à la somme de : Mille quinze Dinars, et 50 cts."));
    }

    void journalTotals() {
        // Each list: its rows, the amount columns, and the report.
        const RowSet payments = sit::journalPaiements(db());
        const RowSet statements = sit::situationsAll(db());
        // The reports in the cases below read from these sources, which is why the row sets and
        // sources are locals that live until the end of the test.
        const RowSetSource paySource(payments), sitSource(statements);
        const Identity id = statementIdentity(data1.IDENTITE()).list;
        struct Case {
            Report report;
            const RowSet* rows;
            QStringList amounts;
            QString title;
            QString label;
        };
        // The amount columns are listed in the order in which they are printed, because the totals
        // are compared as one joined text. The first label speaks of validated payments only; its
        // total equals the sum of all rows as long as every payment is validated, which is how
        // initTestCase inserts them.
        const QList<Case> cases = {
            {journalPaiementReport(id, paySource), &payments, {"MONTANT"}, "JOURNAL_PAIEMENT",
             "TOTAL DES PAIEMENTS VALIDÉS"},
            {journalSituationReport(id, sitSource),
             &statements,
             {"MONTANT_HT", "MONTANT_TVA", "MONTANT_TTC", "PENALITE", "RETENUE_GARANTIE",
              "NET_A_PAYER"},
             "JOURNAL CONTRAT SITUATION ALL", "T OT A L"}};
        for (const Case& c : cases) {
            QString path;
            const QStringList problems = writeAndCheck(dir, c.report, c.title + ".pdf", &path);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.mid(0, 10).join('\n')));
            const QStringList pages = pdfPages(path);
            QVERIFY(pages.first().contains(c.title));
            QVERIFY(simplified(pages.first())
                        .contains("SARL BATIR OUEST ADRESSE : 12 RUE DES FRERES, ORAN"));
            QVERIFY(simplified(pages.first()).contains("TEL : 0550 11 22 33 - 041 22 33 44"));
            // The expected date is a constant, not the current day.
            QVERIFY(pages.first().contains("Imprimé le : 15/12/2026"));
            QString totalLine;
            // The total is looked for on the last page only, where the list ends.
            for (const QString& l : pages.last().split('\n'))
                if (l.contains(c.label)) totalLine = l.simplified();
            QVERIFY2(!totalLine.isEmpty(), qPrintable(pages.last()));
            QStringList expected;
            for (const QString& col : c.amounts) {
                double sum = 0;
                // The sum is taken from the rows of the query, independently of the report's own
                // adding up. For the payments it comes to 345 679.53.
                for (int r = 0; r < c.rows->rowCount(); ++r)
                    sum += c.rows->value(r, col).toDouble();
                expected << formatNumber(sum, kAmountLong).trimmed();
            }
            // The label and all totals must stand side by side on one line, so a missing, extra or
            // swapped total fails.
            QVERIFY2(totalLine.contains(c.label + " " + expected.join(" ")),
                     qPrintable(totalLine + " / " + expected.join(" ")));
            for (int i = 0; i < pages.size(); ++i)
                QVERIFY(pages[i].contains(QString("Page %1/%2").arg(i + 1).arg(pages.size())));
        }
    }

    void paymentsOfAContractThroughTheButton() {
        // One cheque not validated yet: printed as such, out of the total.
        exec(db(), "UPDATE PROJET_CONTRAT_PAIEMENT SET VALIDE = 0 WHERE NUM_PAIEMENT = 4");
        const RowSet rows = sit::paiements(db(), 1, 1);
        exec(db(), "UPDATE PROJET_CONTRAT_PAIEMENT SET VALIDE = 1 WHERE NUM_PAIEMENT = 4");
        // Payments 2, 4 and 6, the even ones.
        QCOMPARE(rows.rowCount(), 3);
        // The script closes the preview at once; here it only matters that exactly one dialog
        // opened. The content is checked below on a report built the same way and written to a
        // file.
        ModalScript script({ModalScript::reject()});
        QVERIFY(printPaiements(data1, 1, rows));
        QCOMPARE(script.runs().size(), 1);
        // What it shows: the project on each row, the contract's payments only.
        const RowSetSource base(rows);
        // The query's rows are for a single contract, so the project's name is added as a column
        // with the same value on each row.
        const ConstantColumnSource source(base, "PROJET", "ECOLE PRIMAIRE");
        const QStringList pages = pdfPages(
            writeTemp(dir, paiementsReport(statementIdentity(data1.IDENTITE()).list, source),
                      "paiements.pdf"));
        const QString page = simplified(pages.join(""));
        QVERIFY(page.contains("CONTRAT_PAIEMENT"));
        QVERIFY(page.contains("CHEQUE") && !page.contains("N° REF")); // (the caption wraps)
        QCOMPARE(int(page.count("ECOLE PRIMAIRE")), 3);
        QVERIFY(page.contains("CHQ-2") && page.contains("CHQ-6") && !page.contains("CHQ-1"));
        // Finds only the mark on payment 4: the closing line says "NON VALIDÉS", whose accented
        // letter does not match.
        QCOMPARE(int(page.count("NON VALIDE")), 1);
        // The search respects case, so the capitals of the column's caption are not counted, only
        // the payment mode of the three rows.
        QCOMPARE(int(page.count("Cheque")), 3);
        // Payments 2 and 6 make 12 345.67 x 8 + 2 x 0.11 = 98 765.58. Payment 4, 49 382.79,
        // appears only in the line for those not counted.
        QVERIFY2(page.contains("TOTAL DES PAIEMENTS VALIDÉS " +
                               formatNumber(12345.67 * (2 + 6) + 0.22, kAmountLong).trimmed()),
                 qPrintable(page));
        QVERIFY(page.contains("NON VALIDÉS (non comptés) " +
                              formatNumber(12345.67 * 4 + 0.11, kAmountLong).trimmed()));
    }

    void statementThroughTheButtons() {
        const RowSet situations = sit::situations(db(), 1, 1);
        const RowSet lines = sit::lignes(db(), 1, 1, 1);
        // One rejection for each of the two buttons; each opens a preview that is closed straight
        // away, and closing it still counts as success.
        ModalScript script({ModalScript::reject(), ModalScript::reject()});
        QVERIFY(printSituation(data1, 1, 1, situations, 0, lines));
        QVERIFY(printSituationBloc(data1, 1, 1, situations, 0, lines));
        QCOMPARE(script.runs().size(), 2);
        // A row of -1 means that no statement is selected; the function reports false.
        QVERIFY(!printSituation(data1, 1, 1, situations, -1, lines)); // no statement: nothing opens
        // The keys as a combo box may hold them, as text.
        const StatementContract k = statementContract(db(), QString("1"), QString("1"));
        QCOMPARE(k.lot.toString(), QString("LOT 2"));
        QCOMPARE(k.client, QString("SONATRACH"));
    }
};

// Supplies main() and runs the private slots. The moc file is included below because the class
// with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestStatementPrintouts)
#include "tst_statementprintouts.moc"
