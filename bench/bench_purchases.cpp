// dalu_bench_purchases: the purchases screen on a seeded site.
//
//   open       TF_Achat made with its default periods (the month of --today):
//              the month's operations, the suppliers with their four sums,
//              the first supplier's statement, the per-project balances;
//              against the same queries bare (target < 1 s and 2x);
//   statement  the busiest supplier's running statement, every date, read
//              into its grid (target 200 ms);
//   all        the operations with both dates cleared, against the bare
//              fetch (target 1.2x);
//   line       a line added to a 200-line document: the line saved (the
//              database recomputes the header), the document's lines and
//              header read again (target 150 ms);
//   balances   the per-project balances and the suppliers' sums, read from
//              the balances the database keeps, against the same summed
//              from the rows (as before they were kept).
// The document of the last measure is made for it and deleted afterwards;
// nothing else is written (a missing database is seeded first).

#include "common/BenchTarget.h"
#include "common/Results.h"
#include "common/Timing.h"
#include "data/Data1.h"
#include "data/DatabaseCreator.h"
#include "data/DbError.h"
#include "data/Ledger.h"
#include "data/Record.h"
#include "data/RowSet.h"
#include "purchases/AchatScreen.h"
#include "purchases/FormeAchat.h"
#include "purchases/PurchaseQueries.h"
#include "seed/Seeder.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/PeriodBox.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTabWidget>
#include <cstdio>
#include <memory>

using namespace dalu;
using bench::Timed;
using List = TF_Achat::List;

// Takes the run in three stages: make sure a seeded database exists, connect and prepare the
// screens and a test document, then run the table of timed rounds and print it. The rounds are
// lambdas that capture the connection, the screens and the document by reference, so whatever is
// set up before the loop (periods, tab, chosen supplier) is what they measure. Each screen round
// is followed by its bare query, and the closing lines pick rounds by position. A DbError from any
// stage ends the run with exit code 1, and the test document is deleted on both the normal and the
// error path.
int main(int argc, char** argv) {
    // Both variables must be in place before QApplication is built, because Qt picks its platform
    // plugin there. Offscreen lets the run work without a display, and a value already set in the
    // environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // With glibc, an unset TZ makes local time conversions look at /etc/localtime again and again;
    // naming the file avoids that cost in the timings. An empty TZ is replaced as well.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Times the purchases screen against bare reads."));
    p.addHelpOption();
    const QCommandLineOption database = bench::databaseOption(
        QStringLiteral("Seeded database (env DALU_BENCH_DB); seeded at --scale if missing."),
        QStringLiteral("purchases_s1.fdb"));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Firebird server."),
                                    QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption scale(QStringLiteral("scale"), QStringLiteral("Scale of a new seed."),
                                   QStringLiteral("x"), QStringLiteral("1"));
    const QCommandLineOption today(QStringLiteral("today"),
                                   QStringLiteral("The day the screen opens on (yyyy-MM-dd)."),
                                   QStringLiteral("date"), QStringLiteral("2024-06-20"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Measured runs."),
                                  QStringLiteral("n"), QStringLiteral("7"));
    const QCommandLineOption warmup(QStringLiteral("warmup"),
                                    QStringLiteral("Runs before measuring."), QStringLiteral("n"),
                                    QStringLiteral("2"));
    p.addOptions({database, server, scale, today, runs, warmup});
    p.process(app);
    const ConnectionSettings s = bench::settingsFor(p.value(server), 3050, p.value(database));
    // toInt gives 0 for text that is not a number, so the lower bound also covers bad input. At
    // least one measured run is needed for a best and a median to exist.
    const int nRuns = std::max(1, p.value(runs).toInt());
    const int nWarmup = std::max(0, p.value(warmup).toInt());
    const QDate day = QDate::fromString(p.value(today), Qt::ISODate);
    if (!day.isValid()) {
        std::fprintf(stderr, "--today: not a date\n");
        return 1;
    }
    // Fixed before any screen is made, so the periods follow --today and not the real date. With
    // the default the clock stays at 2024-06-20 12:00 for the whole run.
    DateEdit::setClock([day] { return QDateTime(day, QTime(12, 0)); });

    try {
        if (!bench::localFileExists(s)) {
            std::printf("%s is missing: seeding it at scale %s\n", qPrintable(s.database),
                        qPrintable(p.value(scale)));
            if (!bench::prepareFolder(s))
                throw DbError(QStringLiteral("cannot prepare the folder"));
            DatabaseCreator::create(s);
        }
        // Checked apart from the file's existence: a file that is there but not seeded is filled
        // without being created again. --scale matters only on this path.
        if (!seed::isSeeded(s)) {
            seed::SeedOptions o;
            o.scale = p.value(scale).toDouble();
            o.log = [](const QString& line) {
                std::printf("%s\n", qPrintable(line));
                // Flushed line by line so that progress shows at once even when the output goes to
                // a pipe or a file.
                std::fflush(stdout);
            };
            const seed::SeedReport r = seed::seedDatabase(s, o);
            std::printf("seeded %lld rows in %.1f s\n", r.rows, r.totalSeconds);
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }

    // Declared ahead of the screens and the document that take it by reference, so it is destroyed
    // after them.
    Data1 data;
    QString error;
    if (!data.connectC1(s, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QSqlDatabase db = data.C1();
    // Lives outside the try block so that the handler can see it. 0 means that no number has been
    // taken yet and there is nothing to delete.
    int docNum = 0;
    try {
        // The busiest supplier is the one with the most ACHAT rows; the 1 and 2 in the clauses are
        // column positions, the supplier and its count.
        const RowSet busiest = RowSet::fetch(
            db, QStringLiteral("SELECT FIRST 1 FOURNISSEUR, COUNT(*) FROM ACHAT GROUP BY 1 "
                               "ORDER BY 2 DESC"));
        if (busiest.isEmpty()) throw DbError(QStringLiteral("the database holds no purchase"));
        const QString supplier = busiest.value(0, 0).toString();
        const Period month = PeriodBox::currentMonth();
        // Left without dates, this period stands for every date, both on the screen and in the
        // bare queries.
        const Period all;
        std::printf("%s: today %s; busiest supplier %s with %s operations; %d warm-up and %d "
                    "measured runs\n",
                    qPrintable(s.database), qPrintable(day.toString(Qt::ISODate)),
                    qPrintable(supplier), qPrintable(busiest.value(0, 1).toString()), nWarmup,
                    nRuns);

        // A document of 200 lines for the last measure.
        docNum = nextNumber(db, QStringLiteral("ACHAT"), QStringLiteral("NUM_ACHAT"));
        const QString product =
            scalar(db, QStringLiteral("SELECT FIRST 1 PRODUIT FROM PRODUIT")).toString();
        // MIN without GROUP BY makes the SELECT return exactly one row, so one header is inserted,
        // on the project with the lowest number.
        exec(db,
             QStringLiteral("INSERT INTO ACHAT (NUM_ACHAT, OPERATION, FOURNISSEUR, NUM_PROJET, "
                            "DATE_ACHAT, REMISE, TAXE_TVA, HT, TVA, VERSEMENT, MODE_REGLEMENT) "
                            "SELECT ?, 'Achat', ?, MIN(NUM_PROJET), ?, 10, 19, 0, 0, 0, "
                            "'Espèces' FROM PROJET"),
             {docNum, supplier, QDateTime(day, QTime(9, 0))});
        // Quantities cycle from 1 to 7. The 200 lines hold 28 full cycles of 28 units plus
        // 1+2+3+4, so 794 units, which at 10.5 comes to 8337.
        for (int i = 0; i < 200; ++i)
            exec(db,
                 QStringLiteral("INSERT INTO ACHAT_LIG (NUM_ACHAT, PRODUIT, QTE, PRIX_ACHAT) "
                                "VALUES (?, ?, ?, 10.5)"),
                 {docNum, product, 1 + i % 7});
        // Loaded after the lines are in, so the form starts from the header as it stands with all
        // 200 of them.
        std::optional<Record> header = Record::load(db, QStringLiteral("ACHAT"), {docNum});
        TF_Forme_Achat document(data, *header, false);

        // Held outside the round so that the new screen outlives the timed call; it is destroyed
        // between rounds, and closing it is not counted as opening it. The other screen stays open
        // for all the remaining rounds.
        std::unique_ptr<TF_Achat> opened;
        TF_Achat screen(data);
        screen.show();
        QCoreApplication::processEvents();
        const auto bareOpen = [&] {
            RowSet::fetch(db, purchases::achatsSql(month), month.params());
            RowSet::fetch(db, purchases::fournisseursSql());
            purchases::situation(db, screen.currentSupplier(), month);
            purchases::fournisseurProjet(db);
        };
        ledger::Ledger summed = purchases::projectLedger();
        // Dropping the stored balances from this copy of the ledger is what makes the query built
        // from it sum the rows.
        summed.stored.reset();
        const ledger::Query fromRows = ledger::balances(summed);
        // Done only after fromRows is built, because the same ledger is reused: the key is
        // narrowed from supplier and project to the supplier alone. Each source keeps just the
        // last column of its pair, which therefore has to be the supplier's.
        summed.pair = {QStringLiteral("FOURNISSEUR")};
        for (ledger::Source& src : summed.sources)
            src.pair = {src.pair.last()};
        const ledger::Query suppliersFromRows = ledger::balances(summed);
        // The order is relied on below: a floor must come right after the round it belongs to, and
        // the closing lines use fixed indexes from 0 to 10. A round inserted in the middle shifts
        // them.
        std::vector<Timed> rounds = {
            {"open the screen",
             [&] {
                 opened = std::make_unique<TF_Achat>(data);
                 opened->show();
             },
             {}},
            {"  floor: the four queries bare", bareOpen, {}},
            {"statement of the busiest supplier",
             [&] {
                 screen.chooseSupplier(supplier);
                 screen.read(List::Statement);
             },
             {}},
            {"  same query, no grid", [&] { purchases::situation(db, supplier, all); }, {}},
            {"operations, every date", [&] { screen.read(List::Achats); }, {}},
            {"  floor: bare fetch",
             [&] { RowSet::fetch(db, purchases::achatsSql(all), all.params()); },
             {}},
            {"a line added to a 200-line document",
             [&] {
                 Record line = Record::append(QStringLiteral("ACHAT_LIG"));
                 line.setValue(QStringLiteral("NUM_ACHAT"), docNum);
                 line.setValue(QStringLiteral("PRODUIT"), product);
                 line.setValue(QStringLiteral("QTE"), 3.0);
                 line.setValue(QStringLiteral("PRIX_ACHAT"), 12.25);
                 // The amount is given by hand and must match the line: 3 x 12.25 = 36.75.
                 line.setValue(QStringLiteral("MONTANT"), 36.75);
                 QString why;
                 // A refused line is thrown rather than skipped, so a failed save cannot be timed
                 // as a fast one; the handler then deletes the document.
                 if (!line.post(&why)) throw DbError(why);
                 document.reread();
             },
             {}},
            // The supplier per-project balances (and the supplier list's
            // sums) read from the balances the database keeps, and summed
            // from the rows as before they were kept.
            {"per-project balances", [&] { purchases::fournisseurProjet(db); }, {}},
            {"  before: summed from the rows",
             [&] { RowSet::fetch(db, fromRows.sql, fromRows.params); },
             {}},
            {"suppliers with their sums",
             [&] { RowSet::fetch(db, purchases::fournisseursSql()); },
             {}},
            {"  before: summed from the rows",
             [&] { RowSet::fetch(db, suppliersFromRows.sql, suppliersFromRows.params); },
             {}},
        };
        screen.tabs()->setCurrentIndex(TF_Achat::Situations);
        // Set once, before the loop, and seen by the rounds through their reference to the screen.
        // The operations round and its floor then both cover every date, which the ratio between
        // them needs.
        screen.statementPeriod()->setPeriod(all);
        screen.operationsPeriod()->setPeriod(all);
        const auto settle = [&] {
            DataGrid* g = screen.grid(List::Achats);
            g->setFindText(QStringLiteral("\u00A4\u00A4"));
            g->setFindText(QString());
        };
        // Each pass runs every round once, so a slow moment of the machine is spread over the
        // rounds instead of falling on one. With 2 warm-ups and 7 runs, passes 0 and 1 are
        // discarded and 2 to 8 are kept.
        for (int i = 0; i < nWarmup + nRuns; ++i)
            for (Timed& t : rounds) {
                bench::measure(t, i >= nWarmup);
                // This and the settling of the grid come after the measure call, so neither is
                // timed.
                opened.reset();
                settle();
            }

        // Every pass, warm-ups included, posts one line, so the defaults end at 200 + 9 = 209
        // lines.
        const int lines = scalar(db,
                                 QStringLiteral("SELECT COUNT(*) FROM ACHAT_LIG WHERE "
                                                "NUM_ACHAT = ?"),
                                 {docNum})
                              .toInt();
        // Compares the stored header total with the sum of its lines, within 0.001 to allow for
        // rounding. With the defaults both should be 8337 + 9 x 36.75 = 8667.75. A mismatch prints
        // NO but does not change the exit code.
        const bool equal =
            scalar(db,
                   QStringLiteral("SELECT COUNT(*) FROM ACHAT A WHERE A.NUM_ACHAT = ? AND "
                                  "ABS(A.TOTAL - (SELECT SUM(L.QTE * L.PRIX_ACHAT) FROM ACHAT_LIG "
                                  "L WHERE L.NUM_ACHAT = A.NUM_ACHAT)) < 0.001"),
                   {docNum})
                .toInt() == 1;
        std::printf("\noperations: %d rows; statement rows: %d; document lines at the end: %d, "
                    "header equal to them: %s\n",
                    screen.grid(List::Achats)->rows().rowCount(),
                    screen.grid(List::Statement)->rows().rowCount(), lines, equal ? "yes" : "NO");
        std::printf("\n%-42s %10s %10s\n", "", "best ms", "median ms");
        bench::TableRecorder recordRow(QStringLiteral("purchases"));
        for (const Timed& t : rounds) {
            std::printf("%-42s %10.1f %10.1f\n", t.label, t.best(), t.median());
            recordRow(QString::fromUtf8(t.label), t.median());
        }
        // Divides a round's median by that of the round after it: ratio(0) is the opening over its
        // four bare queries, ratio(4) the operations over their fetch.
        const auto ratio = [&](int i) {
            return rounds[size_t(i)].median() / rounds[size_t(i) + 1].median();
        };
        std::printf("\nopen: %.1f ms, %.2fx the bare queries (target < 1000 ms and 2x)\n",
                    rounds[0].median(), ratio(0));
        std::printf("statement of the busiest supplier: %.1f ms (target 200 ms)\n",
                    rounds[2].median());
        std::printf("operations, every date: %.2fx its fetch (target 1.2x)\n", ratio(4));
        std::printf("line added to a 200-line document: %.1f ms (target 150 ms)\n",
                    rounds[6].median());
        std::printf("per-project balances: %.1f ms (target < 1000 ms), summed from the rows "
                    "(before) %.1f ms; suppliers' sums: %.1f ms, before %.1f ms\n",
                    rounds[7].median(), rounds[8].median(), rounds[9].median(),
                    rounds[10].median());
        exec(db, QStringLiteral("DELETE FROM ACHAT WHERE NUM_ACHAT = ?"), {docNum});
    } catch (const DbError& e) {
        // The screens and the form are already destroyed here, as they belong to the try block. A
        // second failure while deleting is swallowed so that the first error is the one reported.
        if (docNum > 0) {
            try {
                exec(db, QStringLiteral("DELETE FROM ACHAT WHERE NUM_ACHAT = ?"), {docNum});
            } catch (const DbError&) {
            }
        }
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
