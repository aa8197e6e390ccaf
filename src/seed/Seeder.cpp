/*
 * Fills a database that holds no projects yet with a generated site. The site is built once in
 * memory and then only read, while each task writes its tables through a Session with its own
 * connection and transaction. The reference task runs alone, and the others are then shared out
 * among threads. Triggers that maintain stored figures are off during the load; afterwards they
 * are turned on, the figures are filled and the index statistics refreshed, in that order. A
 * failure turns the triggers back on and restores the write settings before the error goes to the
 * caller.
 */
#include "seed/Seeder.h"

#include "data/Schema.h"

#include "data/DbError.h"
#include "data/RowSet.h"
#include "seed/SeedTasks.h"
#include "seed/WriteSettings.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace dalu::seed {

namespace {

QSqlDatabase openConnection(const ConnectionSettings& s, const QString& name) {
    QSqlDatabase db = s.connection(name);
    if (!db.open()) {
        // The text is read while the handle still exists. The handle is then let go before
        // removeDatabase(), which expects no QSqlDatabase to be using the connection.
        const QString e = DbError::clientText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw DbError(e);
    }
    return db;
}

// The inner block ends the life of the handle before the connection is removed. The false argument
// looks the connection up without opening it again.
void closeConnection(const QString& name) {
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Qt keeps connections in one list for the whole process, so two sessions with the same name would
// collide. The counter is atomic because sessions are created on several threads; names look like
// "dalu_seed_session_1".
QString uniqueName(const QString& what) {
    static std::atomic<int> n{0};
    return QStringLiteral("dalu_seed_%1_%2").arg(what).arg(++n);
}

} // namespace

// Must run on the thread that will use the session, since a Qt connection belongs to the thread
// that made it. The options are kept by reference and have to outlive the session. A transaction
// is open from here on.
Session::Session(const ConnectionSettings& s, const QString& name, long long expectedRows,
                 const SeedOptions& o)
    : connection_(uniqueName(QStringLiteral("session"))), name_(name), expected_(expectedRows),
      options_(o) {
    QSqlDatabase db = openConnection(s, connection_);
    if (!db.transaction()) throw DbError(db.lastError());
    clock_.start();
}

// Inserters go first, because they were made on the connection that is about to close. When a task
// throws, the rollback drops only what came after the last commit in tick(); earlier commits stay
// in the database.
Session::~Session() {
    inserters_.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        db.rollback(); // nothing is pending after finish()
    }
    closeConnection(connection_);
}

// Looked up at each call instead of kept as a member, so that no stored handle stands in the way
// when the destructor removes the connection.
QSqlDatabase Session::db() const {
    return QSqlDatabase::database(connection_, false);
}

// Each inserter sits behind a unique_ptr, so the reference returned here stays valid when later
// calls make the vector grow. Create parents before children, as the flush loops follow this
// order.
BatchInserter& Session::table(const QString& table, const QStringList& columns) {
    inserters_.push_back(std::make_unique<BatchInserter>(db(), table, columns, options_.batchRows));
    return *inserters_.back();
}

// Call it only once a row and all that belongs to it have been added, because it may commit. The
// limit is a threshold, not an exact size: with commitRows at 10000, a count of 9990 followed by a
// tick of 41 commits at 10031, and counting restarts from 0.
void Session::tick(int n) {
    done_ += n;
    sinceCommit_ += n;
    if (sinceCommit_ >= options_.commitRows) {
        // Every inserter writes its pending rows before any gives up its statement, and both
        // passes are over before the commit ends the transaction. The next transaction starts at
        // once, so callers can go on adding rows.
        for (auto& i : inserters_)
            i->flush();
        for (auto& i : inserters_)
            i->releaseStatement();
        QSqlDatabase d = db();
        if (!d.commit()) throw DbError(d.lastError());
        if (!d.transaction()) throw DbError(d.lastError());
        sinceCommit_ = 0;
        // Progress is checked only at a commit, and logged if at least 5 seconds have passed since
        // the last report.
        if (clock_.elapsed() - lastReport_ >= 5000) report();
    }
}

void Session::report() {
    lastReport_ = clock_.elapsed();
    if (options_.log)
        options_.log(QStringLiteral("  %1: %2 / %3 rows").arg(name_).arg(done_).arg(expected_));
}

// The last call on a session: no new transaction is opened after the commit. The count comes from
// the inserters rather than from done_, which knows only what callers passed to tick().
long long Session::finish() {
    for (auto& i : inserters_)
        i->flush();
    QSqlDatabase d = db();
    if (!d.commit()) throw DbError(d.lastError());
    long long rows = 0;
    for (auto& i : inserters_)
        rows += i->rows();
    return rows;
}

// Finds the first running sum above a random point. Weights 0.5, 1.5 and 1 give sums 0.5, 2 and 3,
// so a point of 1.2 selects index 1. A point equal to the last sum would fall past the end, hence
// the min(). The list must not be empty.
int weighted(Rng& rng, const std::vector<double>& cum) {
    const double x = rng.uniform(0, cum.back());
    const auto it = std::upper_bound(cum.begin(), cum.end(), x);
    return int(std::min<std::ptrdiff_t>(it - cum.begin(), std::ptrdiff_t(cum.size()) - 1));
}

std::vector<double> cumulative(const std::vector<double>& weights) {
    std::vector<double> c(weights.size());
    double sum = 0;
    for (size_t i = 0; i < weights.size(); ++i)
        c[i] = (sum += weights[i]);
    return c;
}

// One row in PROJET is enough. Since the reference task commits by itself, a load that fails in a
// later task also leaves the database counted as seeded.
bool isSeeded(const ConnectionSettings& s) {
    const QString name = uniqueName(QStringLiteral("check"));
    bool seeded = false;
    {
        QSqlDatabase db = openConnection(s, name);
        seeded = scalar(db, QStringLiteral("SELECT COUNT(*) FROM PROJET")).toLongLong() > 0;
    }
    closeConnection(name);
    return seeded;
}

namespace {

// Indexes made on empty tables carry no statistics; a restored database has
// fresh ones, so the optimizer of a real site sees real selectivities.
void refreshStatistics(const ConnectionSettings& s) {
    const QString name = uniqueName(QStringLiteral("stats"));
    {
        QSqlDatabase db = openConnection(s, name);
        // Names in the system tables are padded with blanks, so they are trimmed before being put
        // between quotes in the statement below.
        const RowSet idx =
            RowSet::fetch(db, QStringLiteral("SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES "
                                             "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
        for (int i = 0; i < idx.rowCount(); ++i)
            exec(db, QStringLiteral("SET STATISTICS INDEX \"%1\"").arg(idx.value(i, 0).toString()));
    }
    closeConnection(name);
}

// The triggers that keep the stored figures (statement amounts, billed and
// measured quantities, contract amounts and payments, balances) recompute one at every
// row: a bulk load turns them off and fills every figure once at the end.
void setStatementAmountTriggers(const ConnectionSettings& s, bool active) {
    // Picks the triggers by the prefix TS_, so a new one named that way is covered without a
    // change here. Turning them on also recomputes everything they maintain, which makes a call
    // with true far more than a switch.
    const QString name = uniqueName(QStringLiteral("amounts"));
    {
        QSqlDatabase db = openConnection(s, name);
        const QString state = active ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE");
        const RowSet triggers = RowSet::fetch(
            db, QStringLiteral("SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS"
                               " WHERE RDB$TRIGGER_NAME STARTING WITH 'TS_'"));
        for (int r = 0; r < triggers.rowCount(); ++r)
            exec(db, QStringLiteral("ALTER TRIGGER %1 %2").arg(triggers.value(r, 0).toString(), state));
        if (active) {
            for (const StoredFigure& f : schema::storedFigures())
                exec(db, f.fill);
            for (const StoredTable& t : schema::storedTables())
                for (const QString& sql : t.fill)
                    exec(db, sql);
        }
    }
    closeConnection(name);
}

// The triggers that keep each purchase's totals equal to its lines save the
// purchase again at every line: a bulk load turns them off, and the totals
// are computed once at the end by the header's own trigger.
void setPurchaseTotalTriggers(const ConnectionSettings& s, bool active) {
    // Unlike the function above, this works from a fixed list: a further trigger that recomputes
    // purchase totals has to be added to it by hand.
    const QString name = uniqueName(QStringLiteral("purchases"));
    {
        QSqlDatabase db = openConnection(s, name);
        const QString state = active ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE");
        for (const char* t : {"TA_ACHAT_TOTAUX", "TA_ACHAT_LIG_MONTANT", "TA_ACHAT_LIG_TOTAUX"})
            exec(db, QStringLiteral("ALTER TRIGGER %1 %2").arg(QLatin1String(t), state));
        // The assignment changes no value itself; it is there to fire the update trigger on every
        // purchase. It must therefore come after the triggers are active again.
        if (active) exec(db, QStringLiteral("UPDATE ACHAT SET TOTAL = TOTAL"));
    }
    closeConnection(name);
}

// One unit of work for the threads. The expected count serves only the progress lines and does not
// limit what run() writes.
struct Task {
    QString tables;
    long long expected;
    void (*run)(const SiteModel&, Session&);
};

} // namespace

// Throws DbError, before changing anything, when the driver is absent or the database already
// holds projects. Later failures are thrown only after the triggers and settings have been dealt
// with.
SeedReport seedDatabase(const ConnectionSettings& s, const SeedOptions& options) {
    QElapsedTimer total;
    total.start();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")))
        throw DbError(QStringLiteral("the QIBASE driver of Qt is not installed"));
    if (isSeeded(s)) throw DbError(QStringLiteral("%1 already holds projects").arg(s.database));

    // Sessions log from several threads; lines stay whole and carry the time.
    std::mutex logMutex;
    // A copy whose log function adds the elapsed time and takes the lock. Sessions hold a
    // reference to this copy, so it has to live until every thread has been joined.
    SeedOptions o = options;
    o.log = [&](const QString& line) {
        if (!options.log) return;
        std::lock_guard<std::mutex> lock(logMutex);
        options.log(QStringLiteral("[%1 s] ").arg(total.elapsed() / 1000.0, 6, 'f', 1) + line);
    };

    SeedReport report;
    QElapsedTimer step;
    step.start();
    const SiteModel m = SiteModel::build(o.scale, o.seed);
    report.modelSeconds = step.elapsed() / 1000.0;
    const Counts& c = m.counts;
    o.log(QStringLiteral(
              "site built in memory: %1 projects, %2 contracts, %3 block works, %4 workers")
              .arg(c.projects)
              .arg(c.contracts)
              .arg(c.blockWorks)
              .arg(c.workers));

    // The reference tables first, alone: every other table names their rows.
    // Then the largest first, so that the last task to start is a short one.
    std::vector<Task> tasks = {
        {QStringLiteral("reference tables and block works"), c.blockWorks + c.blocks + c.contracts,
         seedReference},
        {QStringLiteral("PROJET_CONTRAT_SITUATION + _LIG"), c.statements + c.statementLines,
         seedStatements},
        {QStringLiteral("ACHAT + ACHAT_LIG"), c.purchases + c.purchaseLines, seedPurchases},
        {QStringLiteral("OUVRIER_JOURNEE"), c.dayRows, seedDayWork},
        {QStringLiteral("OUVRIER_MITRAGE"), c.measuredRows, seedMeasuredWork},
        {QStringLiteral("OUVRIER_VERSEMENT"), c.workerPayments, seedWorkerPayments},
        {QStringLiteral("PROJET_CONTRAT_PAIEMENT"), c.clientPayments, seedClientPayments},
        {QStringLiteral("ENCAISSEMENT_DECAISSEMENT"), c.cashMovements, seedCashMovements},
    };
    // Sized before any thread starts, and each task writes only its own entry, so the entries need
    // no lock.
    report.tasks.resize(tasks.size());
    std::atomic<size_t> next{0};
    std::mutex errorMutex;
    QString error;
    // Takes tasks until none is left or an error is recorded. With first set it returns after one
    // task; as the shared counter keeps its value, the later calls go on from the second task.
    auto worker = [&](bool first) {
        for (size_t i; (i = next++) < tasks.size();) {
            {
                std::lock_guard<std::mutex> lock(errorMutex);
                // An error keeps further tasks from starting, but those already running on other
                // threads go on to their end.
                if (!error.isEmpty()) return;
            }
            try {
                QElapsedTimer t;
                t.start();
                o.log(QStringLiteral("%1: started").arg(tasks[i].tables));
                long long rows = 0;
                {
                    // The inner block closes the session, connection included, before the time is
                    // taken.
                    Session session(s, tasks[i].tables, tasks[i].expected, o);
                    tasks[i].run(m, session);
                    rows = session.finish();
                }
                report.tasks[i] = {tasks[i].tables, rows, t.elapsed() / 1000.0};
                o.log(QStringLiteral("%1: %2 rows in %3 s (%4 rows/s)")
                          .arg(tasks[i].tables)
                          .arg(rows)
                          .arg(t.elapsed() / 1000.0, 0, 'f', 1)
                          .arg(qRound64(rows * 1000.0 / std::max<qint64>(1, t.elapsed()))));
            } catch (const std::exception& e) {
                // An exception that leaves a std::thread ends the whole program, so the message is
                // stored for the calling thread instead. Only the first failure is kept.
                std::lock_guard<std::mutex> lock(errorMutex);
                if (error.isEmpty())
                    error =
                        tasks[i].tables + QStringLiteral(": ") + QString::fromStdString(e.what());
                return;
            }
            if (first) return;
        }
    };
    const WriteSettings saved = readWriteSettings(s);
    if (o.fastWrites) applyWriteSettings(s, {false, o.loadPageBuffers});
    try {
        // The calling thread works too, so 4 jobs mean 3 extra threads. The clamp keeps at least
        // one job and never more than there are tasks.
        const int jobs = std::clamp(o.jobs, 1, int(tasks.size()));
        setStatementAmountTriggers(s, false);
        setPurchaseTotalTriggers(s, false);
        // Runs the reference tables to the end and commits them before any other task starts. The
        // other connections can only see, and refer to, rows that are committed.
        worker(true);
        if (!error.isEmpty()) throw DbError(error);
        std::vector<std::thread> threads;
        for (int j = 1; j < jobs; ++j)
            threads.emplace_back(worker, false);
        worker(false);
        for (std::thread& t : threads)
            t.join();
        // Read without the lock, which is fine here because all other threads have been joined.
        if (!error.isEmpty()) throw DbError(error);

        step.restart();
        o.log(QStringLiteral("statement amounts"));
        setStatementAmountTriggers(s, true);
        o.log(QStringLiteral("statement amounts: %1 s").arg(step.elapsed() / 1000.0, 0, 'f', 1));

        step.restart();
        o.log(QStringLiteral("purchase totals"));
        setPurchaseTotalTriggers(s, true);
        o.log(QStringLiteral("purchase totals: %1 s").arg(step.elapsed() / 1000.0, 0, 'f', 1));

        // Kept for last because filling the stored figures changes column values, and statistics
        // taken earlier would not reflect them.
        step.restart();
        o.log(QStringLiteral("index statistics"));
        refreshStatistics(s);
        report.statisticsSeconds = step.elapsed() / 1000.0;
    } catch (...) {
        try {
            setStatementAmountTriggers(s, true);
            setPurchaseTotalTriggers(s, true);
        } catch (const DbError&) {
            // the load's own failure is the one to report
        }
        // Has its own try, so the write settings are restored even if turning the triggers on has
        // just failed. The bare throw below then passes on the original error.
        try {
            if (o.fastWrites) applyWriteSettings(s, saved);
        } catch (const DbError&) {
            // the load's own failure is the one to report
        }
        throw;
    }
    // Outside the try block: after a successful load, a failure to restore the settings is an
    // error of its own and reaches the caller.
    if (o.fastWrites) applyWriteSettings(s, saved);
    for (const TaskTiming& t : report.tasks)
        report.rows += t.rows;
    report.totalSeconds = total.elapsed() / 1000.0;
    return report;
}

} // namespace dalu::seed
