// dalu_bench_comptes: how long the accounts list with its balances takes to
// open on a large site (read from the per-day balances the database keeps),
// against the bare read of those, and against the same balances summed from
// every source row as before they were kept, with that query's floor (each
// source's sums alone); and whether every balance is right to the cent.

#include "common/BenchTarget.h"
#include "common/Results.h"
#include "data/Data1.h"
#include "data/DatabaseCreator.h"
#include "data/DbError.h"
#include "data/RowSet.h"
#include "seed/Seeder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace dalu;

namespace {

// One query, its recorded times in ms, and the rows of its latest run, kept so that verify() can
// check what was timed.
struct Timed {
    QString label;
    QString sql;
    std::vector<double> ms;
    RowSet last;

    // Needs at least one recorded time, as median() does; main() sees to that by measuring one run
    // or more.
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const {
        // Sorts a copy, so ms stays in run order. Times 3, 1, 2 give 2; times 4, 1, 3, 2 give (2 +
        // 3) / 2 = 2.5.
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
};

void runOnce(const QSqlDatabase& db, Timed& t, bool record) {
    QElapsedTimer clock;
    clock.start();
    // The rows are replaced in warm-up runs too; only the time is held back. Reading the rows into
    // the RowSet is part of the measure.
    t.last = RowSet::fetch(db, t.sql);
    const double ms = clock.nsecsElapsed() / 1e6;
    if (record) t.ms.push_back(ms);
}

// Gives sums without an account a key of their own, so they do not land on an account whose name
// is empty.
QString key(const QVariant& v) {
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

// Each balance recomputed from the separate sums; returns the mismatches.
int verify(const Timed& comptes, const std::vector<Timed>& floor) {
    // The results are found by position, so the order of the list in main() must match these five
    // lines.
    const RowSet& paiement = floor[0].last;   // COMPTE1, SUM
    const RowSet& mouvements = floor[1].last; // COMPTE1, CATEGORIE, SUM
    const RowSet& ouvriers = floor[2].last;   // SUM
    const RowSet& achats = floor[3].last;     // COMPTE1, SUM
    const RowSet& accounts = floor[4].last;   // every column of COMPTES
    QHash<QString, double> in, out;
    for (int r = 0; r < paiement.rowCount(); ++r)
        in[key(paiement.value(r, 0))] += paiement.value(r, 1).toDouble();
    for (int r = 0; r < mouvements.rowCount(); ++r) {
        const QString cat = mouvements.value(r, 1).toString();
        const double v = mouvements.value(r, 2).toDouble();
        if (cat == QLatin1String("Encaissement"))
            in[key(mouvements.value(r, 0))] += v;
        else if (cat == QLatin1String("Decaissement") || cat == QLatin1String("FRAIS"))
            out[key(mouvements.value(r, 0))] += v;
    }
    // Workers' payments are summed without an account and all charged to CAISSE. With no payment
    // the sum is null and counts as 0.
    out[QStringLiteral("CAISSE")] += ouvriers.value(0, 0).toDouble();
    for (int r = 0; r < achats.rowCount(); ++r)
        out[key(achats.value(r, 0))] += achats.value(r, 1).toDouble();

    int bad = 0;
    std::printf("\n%-26s %20s %20s  %s\n", "account", "SOLDE", "recomputed", "check");
    const int solde = comptes.last.column(QStringLiteral("SOLDE"));
    for (int a = 0; a < accounts.rowCount(); ++a) {
        const QString name = accounts.value(a, QStringLiteral("COMPTE1")).toString();
        // An account absent from a hash counts as 0 there. An opening balance of 1000 with 500 in
        // and 200 out must show 1300.
        const double expected = accounts.value(a, QStringLiteral("SOLDE_INITIAL")).toDouble() +
                                in.value(name) - out.value(name);
        int found = 0;
        // Stays NaN when the account has no balance row, so the printed table shows the gap
        // instead of a believable 0.
        double shown = qQNaN();
        for (int r = 0; r < comptes.last.rowCount(); ++r)
            if (comptes.last.value(r, QStringLiteral("COMPTE1")).toString() == name) {
                ++found;
                shown = comptes.last.value(r, solde).toDouble();
            }
        // Sums of doubles carry tiny rounding errors, so half a cent is allowed: 1300.004 passes
        // for 1300, 1300.01 does not. An account listed twice fails even when its amount is right.
        const bool ok = found == 1 && std::abs(shown - expected) < 0.005;
        bad += ok ? 0 : 1;
        std::printf("%-26s %20.2f %20.2f  %s\n", qPrintable(name), shown, expected,
                    ok           ? "OK"
                    : found == 1 ? "MISMATCH"
                                 : "MISMATCH (row count)");
    }
    // The loop above goes through the accounts only, so a balance row under an unknown name would
    // pass it unseen; the row counts reveal it.
    if (comptes.last.rowCount() != accounts.rowCount()) {
        std::printf("MISMATCH: %d balance rows for %d accounts\n", comptes.last.rowCount(),
                    accounts.rowCount());
        ++bad;
    }
    return bad;
}

} // namespace

// Prepares the site, times every query on one plain connection, then checks the rows of the last
// round. Returns 0 when all balances agree, 1 on a database error and 3 on a mismatch.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Times the accounts list with balances against its floor."));
    p.addHelpOption();
    const QCommandLineOption database = bench::databaseOption(
        QStringLiteral("Seeded database (env DALU_BENCH_DB); seeded at scale 1 if missing."));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Firebird server."),
                                    QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Measured runs."),
                                  QStringLiteral("n"), QStringLiteral("15"));
    const QCommandLineOption warmup(QStringLiteral("warmup"),
                                    QStringLiteral("Runs before measuring."), QStringLiteral("n"),
                                    QStringLiteral("3"));
    p.addOptions({database, server, runs, warmup});
    p.process(app);
    const ConnectionSettings s = bench::settingsFor(p.value(server), 3050, p.value(database));
    // Text that is not a number reads as 0, which gives one measured run here and no warm-up
    // below.
    const int nRuns = std::max(1, p.value(runs).toInt());
    const int nWarmup = std::max(0, p.value(warmup).toInt());

    try {
        if (!bench::localFileExists(s)) {
            std::printf("%s is missing: seeding it at scale 1\n", qPrintable(s.database));
            if (!bench::prepareFolder(s))
                throw DbError(QStringLiteral("cannot prepare the folder"));
            DatabaseCreator::create(s);
        }
        // Asked apart from the file's existence: a database just created, or one left without its
        // seed, is filled here as well.
        if (!seed::isSeeded(s)) {
            seed::SeedOptions o;
            o.log = [](const QString& line) {
                std::printf("%s\n", qPrintable(line));
                // Shows the progress line by line even when the output goes to a pipe or a file.
                std::fflush(stdout);
            };
            const seed::SeedReport r = seed::seedDatabase(s, o);
            std::printf("seeded %lld rows in %.1f s\n", r.rows, r.totalSeconds);
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }

    {
        // The after-connect step brings an older database's stored balances.
        Data1 data;
        QString error;
        if (!data.connectC1(s, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        // This connection is closed before the timed one opens, so the queries are measured with
        // only the latter in use by this process.
        data.disconnectC1();
    }

    // Declared outside the block below because the exit code needs it after the connection is
    // gone.
    int bad = 0;
    {
        QSqlDatabase db = s.connection(QStringLiteral("bench"));
        if (!db.open()) {
            std::fprintf(stderr, "%s\n", qPrintable(DbError::clientText(db.lastError())));
            return 1;
        }
        // The SQL comes from Data1 itself, so a change to the query there is what gets timed and
        // checked here.
        Timed comptes{QStringLiteral("COMPTES with SOLDE"), Data1::comptesSql(), {}, {}};
        // Has no SOLDE_INITIAL term, so its rows are not full balances; it is timed but not given
        // to verify(). The label's leading spaces only indent the table.
        Timed storedBare{
            QStringLiteral("  floor: the stored days summed bare"),
            QStringLiteral("SELECT COMPTE1, SUM(PAIEMENT + MOUVEMENT - VERSEMENT_OUVRIER"
                           " - VERSEMENT_ACHAT) FROM SOLDE_COMPTE_JOUR GROUP BY COMPTE1"),
            {},
            {}};
        // Each branch reduces one source to signed sums, which the outer query adds per account:
        // 1000 opening, 500 paid in and 200 of purchases give 1000 + 500 - 200 = 1300. The
        // SOLDE_INITIAL branch gives each account a line, 0 if null, so the inner join keeps
        // accounts without movements. The null test drops the sum of an empty OUVRIER_VERSEMENT.
        Timed before{QStringLiteral("before: summed from every row"),
                     QStringLiteral(
                         "SELECT C.COMPTE1, C.TYPE1, C.DATE_CREATION, C.SOLDE_INITIAL, C.CREE_PAR, "
                         "C.MODIFIER_PAR, B.SOLDE FROM COMPTES C JOIN ("
                         " SELECT U.COMPTE1, SUM(U.M) AS SOLDE FROM ("
                         "  SELECT COMPTE1, COALESCE(SOLDE_INITIAL, 0) AS M FROM COMPTES"
                         "  UNION ALL SELECT COMPTE1, SUM(MONTANT) FROM PROJET_CONTRAT_PAIEMENT "
                         "GROUP BY COMPTE1"
                         "  UNION ALL SELECT COMPTE1, SUM(CASE WHEN CATEGORIE = 'Encaissement' OR"
                         "   (CATEGORIE = 'Transfert entre comptes' AND ENCAISSEMENT_DECAISSEMENT "
                         "= 'Encaissement')"
                         "   THEN MONTANT ELSE -MONTANT END) FROM ENCAISSEMENT_DECAISSEMENT"
                         "   WHERE CATEGORIE IN ('Encaissement', 'Decaissement', 'FRAIS', "
                         "'Transfert entre comptes')"
                         "   GROUP BY COMPTE1"
                         "  UNION ALL SELECT CAST('CAISSE' AS VARCHAR(50)), -SUM(VERSEMENT) FROM "
                         "OUVRIER_VERSEMENT"
                         "  UNION ALL SELECT COMPTE1, -SUM(VERSEMENT) FROM ACHAT GROUP BY COMPTE1"
                         " ) U WHERE U.M IS NOT NULL GROUP BY U.COMPTE1"
                         ") B ON B.COMPTE1 = C.COMPTE1 ORDER BY C.COMPTE1"),
                     {},
                     {}};
        // The source sums serve twice: their times add up to the floor of the old query, and their
        // rows are what verify() recomputes from. Keep the order, since it reads them by index.
        std::vector<Timed> floor = {
            {QStringLiteral("PROJET_CONTRAT_PAIEMENT sums"),
             QStringLiteral(
                 "SELECT COMPTE1, SUM(MONTANT) FROM PROJET_CONTRAT_PAIEMENT GROUP BY COMPTE1"),
             {},
             {}},
            {QStringLiteral("ENCAISSEMENT_DECAISSEMENT sums"),
             QStringLiteral(
                 "SELECT COMPTE1, CATEGORIE, SUM(MONTANT) FROM ENCAISSEMENT_DECAISSEMENT "
                 "GROUP BY COMPTE1, CATEGORIE"),
             {},
             {}},
            {QStringLiteral("OUVRIER_VERSEMENT sum"),
             QStringLiteral("SELECT SUM(VERSEMENT) FROM OUVRIER_VERSEMENT"),
             {},
             {}},
            {QStringLiteral("ACHAT sums"),
             QStringLiteral("SELECT COMPTE1, SUM(VERSEMENT) FROM ACHAT GROUP BY COMPTE1"),
             {},
             {}},
            {QStringLiteral("COMPTES read"),
             QStringLiteral("SELECT COMPTE1, TYPE1, DATE_CREATION, SOLDE_INITIAL, CREE_PAR, "
                            "MODIFIER_PAR FROM COMPTES"),
             {},
             {}},
        };
        try {
            // RDB$DATABASE holds a single row, so the four counts come back added up as one value.
            const long long rows =
                scalar(db, QStringLiteral("SELECT (SELECT COUNT(*) FROM PROJET_CONTRAT_PAIEMENT) + "
                                          "(SELECT COUNT(*) FROM ENCAISSEMENT_DECAISSEMENT) "
                                          "+ (SELECT COUNT(*) FROM OUVRIER_VERSEMENT) + (SELECT "
                                          "COUNT(*) FROM ACHAT) FROM RDB$DATABASE"))
                    .toLongLong();
            std::printf("%s: %lld source rows; %d warm-up and %d measured runs, interleaved\n",
                        qPrintable(s.database), rows, nWarmup, nRuns);
            // One query after the other in every round, so that a busy moment
            // of the machine weighs on all of them alike.
            for (int i = 0; i < nWarmup + nRuns; ++i) {
                // With 3 warm-up and 15 measured runs, rounds 0 to 2 leave no time and rounds 3 to
                // 17 are recorded.
                runOnce(db, comptes, i >= nWarmup);
                runOnce(db, storedBare, i >= nWarmup);
                runOnce(db, before, i >= nWarmup);
                for (Timed& t : floor)
                    runOnce(db, t, i >= nWarmup);
            }
        } catch (const DbError& e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.text()));
            return 1;
        }
        double floorBest = 0, floorMedian = 0;
        std::printf("\n%-34s %10s %10s\n", "query", "best ms", "median ms");
        // Pointers, so that the fetched rows held in each Timed are not copied for printing.
        for (const Timed* t : {&comptes, &storedBare, &before}) {
            std::printf("%-34s %10.1f %10.1f\n", qPrintable(t->label), t->best(), t->median());
            bench::record(QStringLiteral("COMPTES: %1").arg(t->label.trimmed()), t->median());
        }
        for (const Timed& t : floor) {
            std::printf("  %-32s %10.1f %10.1f\n", qPrintable(t.label), t.best(), t.median());
            // The floor is the sum of five separate bests and of five separate medians, not the
            // figures of any one round.
            floorBest += t.best();
            floorMedian += t.median();
        }
        std::printf("%-34s %10.1f %10.1f\n", "  floor before (sum of the five)", floorBest,
                    floorMedian);
        // The ratios compare medians: 120 ms against a floor of 100 ms prints 1.20x.
        std::printf("COMPTES: %.1f ms median (target < 1000 ms), %.2fx the stored days bare; "
                    "before: %.1f ms, %.2fx its floor\n",
                    comptes.median(), comptes.median() / storedBare.median(), before.median(),
                    before.median() / floorMedian);
        // Both forms are held against the same source sums, and both tables are printed even if
        // the first has mismatches. The sums come from separate queries, so the check counts on
        // nothing writing to the database meanwhile.
        bad = verify(comptes, floor) + verify(before, floor);
        std::printf("balances: %s\n", bad ? "MISMATCH" : "OK");
        db.close();
    }
    // Qt wants no QSqlDatabase object left on a connection when it is removed, so db lives in the
    // block that has just ended.
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    // The number of mismatches is not returned itself: an exit status keeps only 8 bits on Unix,
    // and 256 would read as 0.
    return bad ? 3 : 0;
}
