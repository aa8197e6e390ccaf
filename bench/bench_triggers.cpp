// dalu_bench_triggers: what the triggers that keep the stored figures cost a
// save (and, at the end, two connections saving on one day of 'CAISSE' at
// once). Each write below is made and committed one at a time, first with every
// TS_/TA_ trigger active, then with them inactive (the figures are computed
// again afterwards, and the triggers put back, whatever happens); the median
// of each is reported. The database is changed and put back: use a bench copy.
//
//   dalu_bench_triggers --database PATH [--runs N]

#include "common/BenchTarget.h"
#include "common/Results.h"
#include "common/Timing.h"
#include "data/DbError.h"
#include "data/Record.h"
#include "data/RowSet.h"
#include "data/Schema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

using namespace dalu;

namespace {

// Times a set of single-row updates twice, once with the triggers active and once with them
// inactive, and prints the two medians side by side. main picks the target rows, builds a list of
// Write entries from their keys, and sends each one n times through bench::measure under the state
// set by setTriggers. A second try block follows whether or not the first one threw: it activates
// the triggers, runs concurrentSaves if the measures succeeded, and then times the fill statements
// listed by the schema. Order matters, because the fills run last and so cover what was written
// while the triggers were inactive.
void setTriggers(const QSqlDatabase& db, bool active) {
    // RDB$ names can come back padded with blanks, hence the TRIM before they are put into a
    // statement. STARTING WITH takes the underscore literally, whereas LIKE would treat it as a
    // wildcard.
    const RowSet t = RowSet::fetch(
        db, QStringLiteral("SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE"
                           " RDB$TRIGGER_NAME STARTING WITH 'TS_' OR RDB$TRIGGER_NAME STARTING WITH 'TA_'"));
    // A trigger name cannot be a bound parameter in DDL, so each ALTER is built as text, one
    // statement per trigger.
    for (int r = 0; r < t.rowCount(); ++r)
        exec(db, QStringLiteral("ALTER TRIGGER %1 %2")
                     .arg(t.value(r, 0).toString(), active ? QStringLiteral("ACTIVE")
                                                           : QStringLiteral("INACTIVE")));
}

// One timed update. The first placeholder of sql must be the amount added, because main puts +1 or
// -1 in front of the keys when it binds.
struct Write {
    const char* label;
    QString sql; // one parameter: +1, then -1
    // Bound after the amount, in the order of the remaining placeholders. A key the statement uses
    // twice is listed twice, as in the purchase line's {achatLig, achatLig}.
    QVariantList keys;
};

// Two workstations saving worker payments of one day at once: every save
// writes the same stored day of 'CAISSE' (and the same worker's pair); the
// second waits for the first and Record saves it again. Each save is a
// Record posted as the screens post it; the rows are deleted afterwards.
void concurrentSaves(const ConnectionSettings& s, int n) {
    // Taken once, before the threads start, so both of them save on the same day even if the run
    // passes midnight.
    const QDateTime day = QDateTime::currentDateTime();
    // Both threads add to this count, so it is atomic. The ms vectors need no lock: each thread
    // appends only to its own ms[k], and they are read after the joins.
    std::atomic<int> failed{0};
    std::vector<double> ms[2];
    QElapsedTimer wall;
    wall.start();
    const auto saver = [&](int k) {
        // A Qt SQL connection belongs to the thread that opened it, so each saver opens its own
        // under its own name.
        const QString name = QStringLiteral("bench_saver%1").arg(k);
        {
            // The inner block ends the life of db before removeDatabase is called below; Qt warns
            // that a connection is still in use if a handle to it remains.
            QSqlDatabase db = s.connection(name);
            if (!db.open()) {
                // With no connection none of this thread's n saves can happen, so all n count as
                // failed and ms[k] stays empty.
                failed += n;
                return;
            }
            // MIN gives both threads the same worker, which is what makes them meet on the same
            // worker's rows as well as on the same day.
            const QString ouvrier =
                scalar(db, QStringLiteral("SELECT MIN(OUVRIER) FROM OUVRIER")).toString();
            for (int i = 0; i < n; ++i) {
                Record r = Record::append(QStringLiteral("OUVRIER_VERSEMENT"));
                r.numberOnPost(QStringLiteral("NUM_VERSEMENT"));
                r.setValue(QStringLiteral("OUVRIER"), ouvrier);
                r.setValue(QStringLiteral("VERSEMENT"), 1.0);
                r.setValue(QStringLiteral("DATE_VERSEMENT"), day);
                // This text is the mark the cleanup below deletes by; the two literals must stay
                // identical or the bench rows remain in the table.
                r.setValue(QStringLiteral("OBSERVATION"), QStringLiteral("bench concurrent save"));
                // Started after the record is filled, so only the post is timed, including any
                // wait for the other connection.
                QElapsedTimer t;
                t.start();
                QString error;
                // A failed save is counted and reported but does not end the loop, and its time
                // still goes into ms with the others.
                if (!r.post(db, QStringLiteral("bench"), &error)) {
                    ++failed;
                    std::fprintf(stderr, "failed: %s\n", qPrintable(error));
                }
                ms[k].push_back(t.nsecsElapsed() / 1e6);
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    };
    // Both threads borrow saver and the locals it captures by reference, so the joins must come
    // before anything reads those results or the function returns.
    std::thread a(saver, 0), b(saver, 1);
    a.join();
    b.join();
    // Covers starting the threads and opening their connections too, so it is more than the sum of
    // one thread's saves.
    const double total = wall.nsecsElapsed() / 1e6;
    std::vector<double> all = ms[0];
    all.insert(all.end(), ms[1].begin(), ms[1].end());
    std::sort(all.begin(), all.end());
    // The median is the element at size / 2 of the sorted times: with n = 40 there are 80 times
    // and index 40 is taken, the upper of the two middle ones. The vector is empty when neither
    // thread could connect, and 0 is then printed.
    std::printf("\ntwo connections, %d worker payments each on one day of CAISSE at once: "
                "%d failed; per save median %.1f ms, slowest %.1f ms; %.0f ms in all\n",
                n, failed.load(), all.empty() ? 0 : all[all.size() / 2],
                all.empty() ? 0 : all.back(), total);
    const QString name = QStringLiteral("bench_saver_cleanup");
    {
        QSqlDatabase db = s.connection(name);
        if (db.open()) {
            // Deletes by the text and not by number, so rows left by an earlier interrupted run go
            // as well.
            exec(db,
                 QStringLiteral(
                     "DELETE FROM OUVRIER_VERSEMENT WHERE OBSERVATION = 'bench concurrent save'"));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Cost of the stored-figure triggers per save."));
    p.addHelpOption();
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Seeded database."),
                                      QStringLiteral("path"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Writes per figure."),
                                  QStringLiteral("n"), QStringLiteral("40"));
    p.addOptions({database, runs});
    p.process(app);
    const ConnectionSettings s = bench::settingsFor(QStringLiteral("127.0.0.1"), 3050, p.value(database));
    // Even: every value ends where it started, triggers on or off.
    const int n = std::max(2, p.value(runs).toInt() / 2 * 2);
    QSqlDatabase db = s.connection(QStringLiteral("bench_triggers"));
    if (!db.open()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(s.database));
        return 1;
    }
    // Carries a failure of the measures past the second try block, which must run in both cases,
    // to the exit code.
    int status = 0;
    try {
        // Takes a line of the highest N_SITUATION. The five columns are selected in the order of
        // the placeholders in lineWhere, so the row can serve as the keys unchanged.
        const RowSet line = RowSet::fetch(
            db, QStringLiteral("SELECT FIRST 1 NUM_PROJET, NUM_CONTRAT, N_SITUATION, BLOC, TRAVAUX"
                               " FROM PROJET_CONTRAT_SITUATION_LIG ORDER BY 3 DESC"));
        const QVariant mitrage = scalar(db, QStringLiteral("SELECT MIN(NUM_OPERATION) FROM OUVRIER_MITRAGE"));
        // The block works billed by the most statements: its price revalues them all.
        const RowSet works = RowSet::fetch(
            db, QStringLiteral("SELECT FIRST 1 NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX, COUNT(*)"
                               " FROM PROJET_CONTRAT_SITUATION_LIG GROUP BY 1, 2, 3, 4 ORDER BY 5 DESC"));
        // Only the document is chosen here; the update itself finds the line, the one with the
        // lowest ID_LIG.
        const QVariant achatLig = scalar(
            db, QStringLiteral("SELECT FIRST 1 L.NUM_ACHAT FROM ACHAT_LIG L GROUP BY 1 ORDER BY COUNT(*) DESC"));
        // The contract with the most block works and the one with the most payments.
        const RowSet bigContract = RowSet::fetch(
            db, QStringLiteral("SELECT FIRST 1 NUM_PROJET, NUM_CONTRAT, MIN(NUM_P_C_B_T), COUNT(*)"
                               " FROM PROJET_CONTRAT_BLOC_TRAVAUX GROUP BY 1, 2 ORDER BY 4 DESC"));
        // MIN picks one payment of the chosen contract. The first three columns are the update's
        // keys and the fourth is only printed, which is why mid(0, 3) cuts it off further down.
        const RowSet paidContract = RowSet::fetch(
            db, QStringLiteral("SELECT FIRST 1 NUM_PROJET, NUM_CONTRAT, MIN(NUM_PAIEMENT), COUNT(*)"
                               " FROM PROJET_CONTRAT_PAIEMENT GROUP BY 1, 2 ORDER BY 4 DESC"));
        // An expense of the project with the most of them.
        const RowSet expense = RowSet::fetch(
            db, QStringLiteral("SELECT FIRST 1 MIN(NUM), COUNT(*) FROM ENCAISSEMENT_DECAISSEMENT"
                               " WHERE CATEGORIE = 'FRAIS' GROUP BY NUM_PROJET ORDER BY 2 DESC"));
        // A row of the busiest pair of each ledger source: the stored
        // balance recomputes the whole pair's sum for that source.
        const auto busiest = [&](const char* table, const char* id, const QStringList& pair) {
            // Builds the join condition from the pair: OUVRIER and NUM_PROJET become B.OUVRIER =
            // T.OUVRIER AND B.NUM_PROJET = T.NUM_PROJET. A single column gives one comparison and
            // no AND.
            QStringList on;
            for (const QString& c : pair)
                on << QStringLiteral("B.%1 = T.%1").arg(c);
            // The inner query finds the group with the most rows, the outer one returns the number
            // of one row in it. For ACHAT that is the supplier and project with the most
            // purchases, then one NUM_ACHAT among them. Table and column names cannot be bound, so
            // they are put in as text.
            return scalar(
                db, QStringLiteral("SELECT FIRST 1 T.%2 FROM %1 T JOIN (SELECT FIRST 1 %3 FROM %1"
                                   " GROUP BY %3 ORDER BY COUNT(*) DESC) B ON %4")
                        .arg(QLatin1String(table), QLatin1String(id),
                             pair.join(QStringLiteral(", ")), on.join(QStringLiteral(" AND "))));
        };
        const QVariant journee =
            busiest("OUVRIER_JOURNEE", "NUM_OPERATION", {"OUVRIER", "NUM_PROJET"});
        const QVariant versement =
            busiest("OUVRIER_VERSEMENT", "NUM_VERSEMENT", {"OUVRIER", "NUM_PROJET"});
        // Grouped by the worker alone, unlike the day work and payments above, which are grouped
        // by worker and project.
        const QVariant metrage = busiest("OUVRIER_MITRAGE", "NUM_OPERATION", {"OUVRIER"});
        const QVariant achat = busiest("ACHAT", "NUM_ACHAT", {"FOURNISSEUR", "NUM_PROJET"});
        // A row of the busiest day of each account source.
        const auto busiestDay = [&](const char* table, const char* id, const char* account,
                                    const char* date) {
            // The cast drops the time of day, so movements at 09:00 and 15:00 of one date fall in
            // one group. The join has to cast T's column as well, or only rows stamped exactly at
            // midnight would match.
            return scalar(
                db, QStringLiteral("SELECT FIRST 1 T.%2 FROM %1 T JOIN (SELECT FIRST 1 %3 AS C,"
                                   " CAST(%4 AS DATE) AS D FROM %1 GROUP BY 1, 2 ORDER BY COUNT(*)"
                                   " DESC) B ON B.C = T.%3 AND CAST(T.%4 AS DATE) = B.D")
                        .arg(QLatin1String(table), QLatin1String(id), QLatin1String(account),
                             QLatin1String(date)));
        };
        const QVariant mouvement =
            busiestDay("ENCAISSEMENT_DECAISSEMENT", "NUM", "COMPTE1", "DATE_OP");
        // Written out instead of using busiestDay because a payment is found by three columns,
        // while that helper returns a single value.
        const RowSet paiement = RowSet::fetch(
            db,
            QStringLiteral("SELECT FIRST 1 T.NUM_PROJET, T.NUM_CONTRAT, T.NUM_PAIEMENT FROM"
                           " PROJET_CONTRAT_PAIEMENT T JOIN (SELECT FIRST 1 COMPTE1, DATE_PAIEMENT"
                           " FROM PROJET_CONTRAT_PAIEMENT GROUP BY 1, 2 ORDER BY COUNT(*) DESC) B"
                           " ON B.COMPTE1 = T.COMPTE1 AND B.DATE_PAIEMENT = T.DATE_PAIEMENT"));
        const QString lineWhere = QStringLiteral(
            " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ? AND N_SITUATION = ? AND BLOC = ? AND TRAVAUX = ?");
        // Keys come from row 0 of the queries above, so the bench expects a seeded database in
        // which each of them finds a row. Every entry keeps the amount as its first placeholder,
        // in the SET clause.
        std::vector<Write> writes = {
            {"a statement line's quantity",
             QStringLiteral("UPDATE PROJET_CONTRAT_SITUATION_LIG SET QTE = COALESCE(QTE, 0) + ?") +
                 lineWhere,
             line.rowValues(0, line.columns())},
            {"measured work's quantity",
             QStringLiteral(
                 "UPDATE OUVRIER_MITRAGE SET QTE = COALESCE(QTE, 0) + ? WHERE NUM_OPERATION = ?"),
             {mitrage}},
            {"a price billed by the most statements",
             QStringLiteral("UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET PRIX_SOUS_TRAITANT ="
                            " COALESCE(PRIX_SOUS_TRAITANT, 0) + ? WHERE NUM_PROJET = ? AND"
                            " NUM_CONTRAT = ? AND BLOC = ? AND TRAVAUX = ?"),
             works.rowValues(0, works.columns().mid(0, 4))},
            {"a works quantity (largest contract's amount)",
             QStringLiteral("UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET QTE = COALESCE(QTE, 0) + ? "
                            "WHERE NUM_P_C_B_T = ?"),
             {bigContract.value(0, 2)}},
            {"a client payment (most paid contract)",
             QStringLiteral(
                 "UPDATE PROJET_CONTRAT_PAIEMENT SET MONTANT = MONTANT + ? WHERE NUM_PROJET = ?"
                 " AND NUM_CONTRAT = ? AND NUM_PAIEMENT = ?"),
             paidContract.rowValues(0, paidContract.columns().mid(0, 3))},
            {"an expense (busiest project's expenses)",
             QStringLiteral(
                 "UPDATE ENCAISSEMENT_DECAISSEMENT SET MONTANT = MONTANT + ? WHERE NUM = ?"),
             {expense.value(0, 0)}},
            {"a purchase line (largest document)",
             QStringLiteral(
                 "UPDATE ACHAT_LIG SET QTE = COALESCE(QTE, 0) + ? WHERE NUM_ACHAT = ?"
                 " AND ID_LIG = (SELECT MIN(ID_LIG) FROM ACHAT_LIG WHERE NUM_ACHAT = ?)"),
             {achatLig, achatLig}},
            {"day work's amount (busiest pair)",
             QStringLiteral("UPDATE OUVRIER_JOURNEE SET TOTAL = COALESCE(TOTAL, 0) + ? WHERE "
                            "NUM_OPERATION = ?"),
             {journee}},
            {"measured work's amount (busiest worker)",
             QStringLiteral("UPDATE OUVRIER_MITRAGE SET TOTAL = COALESCE(TOTAL, 0) + ? WHERE "
                            "NUM_OPERATION = ?"),
             {metrage}},
            {"a worker payment (busiest pair)",
             QStringLiteral("UPDATE OUVRIER_VERSEMENT SET VERSEMENT = COALESCE(VERSEMENT, 0) + ?"
                            " WHERE NUM_VERSEMENT = ?"),
             {versement}},
            {"a purchase's payment (busiest pair)",
             QStringLiteral(
                 "UPDATE ACHAT SET VERSEMENT = COALESCE(VERSEMENT, 0) + ? WHERE NUM_ACHAT = ?"),
             {achat}},
            {"a cash movement (busiest account day)",
             QStringLiteral(
                 "UPDATE ENCAISSEMENT_DECAISSEMENT SET MONTANT = COALESCE(MONTANT, 0) + ?"
                 " WHERE NUM = ?"),
             {mouvement}},
            {"a client payment (busiest account day)",
             QStringLiteral(
                 "UPDATE PROJET_CONTRAT_PAIEMENT SET MONTANT = MONTANT + ? WHERE NUM_PROJET = ?"
                 " AND NUM_CONTRAT = ? AND NUM_PAIEMENT = ?"),
             paiement.rowValues(0, paiement.columns())},
        };
        std::printf("%s: %d committed writes each; median ms per write\n", qPrintable(s.database),
                    n);
        std::printf(
            "largest contract: %d works rows; most paid contract: %d payments; busiest project: %d "
            "expenses\n\n",
            bigContract.value(0, 3).toInt(), paidContract.value(0, 3).toInt(),
            expense.value(0, 1).toInt());
        std::printf("%-42s %12s %12s\n", "", "triggers on", "off");
        // Runs parallel to writes: first holds the median with the triggers active, second the one
        // without.
        std::vector<std::pair<double, double>> results(writes.size());
        // The active pass comes first and the inactive one last, so the loop ends with the
        // triggers off and relies on the block after the catch to turn them on. As n is even, the
        // +1 and -1 of each pass cancel out before the next begins.
        for (bool active : {true, false}) {
            setTriggers(db, active);
            for (size_t w = 0; w < writes.size(); ++w) {
                // Made anew for each write and each pass, so that the times of one never enter the
                // median of another.
                bench::Timed t{writes[w].label, {}, {}};
                for (int i = 0; i < n; ++i) {
                    // An even i adds 1 and an odd i takes it away again: i = 0, 1, 2, 3 gives 1,
                    // -1, 1, -1.
                    QVariantList params{i % 2 ? -1 : 1};
                    params += writes[w].keys;
                    // The lambda holds params by reference, and params lives for one iteration
                    // only, so t.run must be called within it and set again in the next.
                    t.run = [&] { exec(db, writes[w].sql, params); };
                    bench::measure(t, true);
                }
                (active ? results[w].first : results[w].second) = t.median();
            }
        }
        for (size_t w = 0; w < writes.size(); ++w) {
            std::printf("%-42s %12.2f %12.2f\n", writes[w].label, results[w].first, results[w].second);
            // The label is part of the name each result is recorded under, so rewording a label
            // also changes that name.
            const QString label = QString::fromUtf8(writes[w].label);
            bench::record(QStringLiteral("write: %1, triggers on").arg(label), results[w].first);
            bench::record(QStringLiteral("write: %1, triggers off").arg(label), results[w].second);
        }
    } catch (const DbError& e) {
        // An error leaves out all the remaining writes, and the table too, since it is printed
        // inside the same try block.
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        status = 1;
    }
    // Put back: the triggers on and every figure computed again.
    try {
        setTriggers(db, true);
        // Comes after the triggers are active again, so the saves meet them, and is left out when
        // the measures failed.
        if (status == 0) concurrentSaves(s, n);
        // Also what filling each figure costs (as the connection's upgrade does).
        std::printf("\n%-42s %12s\n", "filled again, triggers on", "ms");
        // Each figure is filled by one statement, run with the triggers active, and is listed as
        // table.column.
        for (const StoredFigure& f : schema::storedFigures()) {
            QElapsedTimer t;
            t.start();
            exec(db, f.fill);
            std::printf("%-42s %12.1f\n", qPrintable(f.table + QLatin1Char('.') + f.column),
                        t.nsecsElapsed() / 1e6);
        }
        // A stored table may need several statements; they run in their listed order and are timed
        // together as one line.
        for (const StoredTable& st : schema::storedTables()) {
            QElapsedTimer t;
            t.start();
            for (const QString& sql : st.fill)
                exec(db, sql);
            std::printf("%-42s %12.1f\n", qPrintable(st.name), t.nsecsElapsed() / 1e6);
        }
    } catch (const DbError& e) {
        // An error in any step of this block leaves out the ones after it, and the exit code tells
        // the caller that the database was not fully put back.
        std::fprintf(stderr, "putting back: %s\n", qPrintable(e.text()));
        status = 1;
    }
    db.close();
    return status;
}
