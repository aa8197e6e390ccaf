// The upgrade of a site made before the stored figures were kept, on a
// seeded database (the site is taken back to that schema first, then left
// upgraded as before):
//   dalu_bench_upgrade --database /tmp/dalu-bench/site1.fdb [--batch 500]
//   [--save-every 100] [--only admin|window]
// Times the upgrade as `dalu_admin upgrade` runs it (each step), then as the
// first start runs it, beside its window, while another post saves measured
// work every --save-every ms: the longest the window did not answer (a 5 ms
// timer of the user-interface thread), the slowest of those saves and how
// many failed.

#include "app/UpgradeWindow.h"
#include "common/BenchTarget.h"
#include "common/Results.h"
#include "data/Record.h"
#include "data/RowSet.h"
#include "data/Schema.h"
#include "data/Upgrades.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace dalu;

namespace {

// Takes a database back to the older schema with makeOld, then upgrades it and times the work,
// once through upgrades::run on a single connection and once through UpgradeWindow::runPending.
// Both runs are made unless --only names one, and each calls makeOld first because the run before
// leaves the database upgraded. In the second run a timer on the main thread measures the gaps
// between its ticks while OtherPost saves rows from a thread and connection of its own. At the end
// the steps still pending are counted and printed.
bool run(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (q.exec(sql)) return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// Reads every name into a list before returning, so the callers drop objects after the system
// table has been read and not during it. The names can be padded with blanks, hence trimmed().
QStringList names(const QSqlDatabase& db, const char* sql) {
    QStringList out;
    const RowSet rs = RowSet::fetch(db, QString::fromLatin1(sql));
    for (int r = 0; r < rs.rowCount(); ++r)
        out << rs.value(r, 0).toString().trimmed();
    return out;
}

// The schema of the version before the stored figures: their triggers,
// procedures, tables, indexes and columns gone.
bool makeOld(const ConnectionSettings& s) {
    // In the lines below run() stands to the left of && ok, so every drop is tried even after one
    // has failed, and a single failure is enough to make the result false.
    bool ok = true;
    {
        QSqlDatabase db = s.connection(QStringLiteral("old"));
        if (!db.open()) {
            std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
            return false;
        }
        // The order of the drops follows their dependencies: Firebird refuses to drop an object
        // that another still uses. Triggers go first, then the procedures, then the tables.
        for (const QString& t : names(db, "SELECT RDB$TRIGGER_NAME FROM RDB$TRIGGERS WHERE "
                                          "RDB$TRIGGER_NAME STARTING WITH 'TS_'"))
            ok = run(db, QStringLiteral("DROP TRIGGER ") + t) && ok;
        for (const QString& p : names(db, "SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES WHERE "
                                          "RDB$PROCEDURE_NAME STARTING WITH 'TS_'"))
            ok = run(db, QStringLiteral("DROP PROCEDURE ") + p) && ok;
        for (const StoredTable& t : schema::storedTables())
            ok = run(db, QStringLiteral("DROP TABLE ") + t.name) && ok;
        for (const QString& i : names(db, "SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE "
                                          "RDB$INDEX_NAME STARTING WITH 'IX_TS_'"))
            ok = run(db, QStringLiteral("DROP INDEX ") + i) && ok;
        // Columns go last, once the triggers, procedures and indexes that could refer to them are
        // gone.
        for (const StoredFigure& f : schema::storedFigures())
            ok = run(db, QStringLiteral("ALTER TABLE %1 DROP %2").arg(f.table, f.column)) && ok;
        db.close();
    }
    // Called after the block above has destroyed db, since Qt warns when a connection is removed
    // while a handle to it is still alive.
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    return ok;
}

// Another post saving measured work on works rows drawn at random, on its
// own thread and connection, until stopped; what it saved is deleted after.
class OtherPost {
public:
    OtherPost(ConnectionSettings s, int everyMs) : s_(std::move(s)), every_(everyMs) {}
    void start() {
        // With --save-every 0, or text that is not a number, no thread is made; stop() then has
        // nothing to join and the counts stay 0.
        if (every_ <= 0) return;
        // Started before the thread exists and not touched afterwards, so loop() can read it
        // without a lock.
        clock_.start();
        thread_ = std::thread([this] { loop(); });
    }
    void stop() {
        // The loop looks at the flag only between saves, so the join waits for the current save,
        // its pause and the deletion of the saved rows.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int saved() const { return saved_; }
    int failed() const { return failed_; }
    // A plain double written by the thread, as is the failure text: read both only after stop(),
    // whose join makes the final values visible.
    double slowestMs() const { return slowest_; }
    QString firstFailure() const { return failure_; }
    // Saves of more than a second: when they began (ms from start()) and how long.
    std::vector<std::pair<double, double>> slow() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return slow_;
    }

private:
    void loop() {
        const QString name = QStringLiteral("other_post");
        {
            QSqlDatabase db = s_.connection(name);
            if (!db.open()) {
                failure_ = db.lastError().text();
                return;
            }
            const int top = scalar(db, QStringLiteral(
                                           "SELECT MAX(NUM_P_C_B_T) FROM PROJET_CONTRAT_BLOC_TRAVAUX"))
                                .toInt();
            const QString worker =
                scalar(db, QStringLiteral("SELECT FIRST 1 OUVRIER FROM OUVRIER")).toString();
            // Numbers of the rows saved so far, kept so that exactly these can be removed at the
            // end.
            QList<QVariant> made;
            while (!stop_) {
                Record r = Record::append(QStringLiteral("OUVRIER_MITRAGE"));
                r.numberOnPost(QStringLiteral("NUM_OPERATION"));
                r.setValue(QStringLiteral("OUVRIER"), worker);
                r.setValue(QStringLiteral("DATE_OP"), QDateTime::currentDateTime());
                r.setValue(QStringLiteral("QTE"), 1.0);
                r.setValue(QStringLiteral("PRIX"), 10.0);
                r.setValue(QStringLiteral("TOTAL"), 10.0);
                // bounded(top) yields 0 to top - 1, so adding 1 gives 1 to top: with top = 500 the
                // draw is 1 to 500. On an empty table top is 0, and qMax makes the draw always 1.
                r.setValue(QStringLiteral("NUM_P_C_B_T"),
                           1 + QRandomGenerator::global()->bounded(qMax(1, top)));
                QElapsedTimer t;
                t.start();
                // Measured from start(), unlike t, which measures this save alone.
                const double began = clock_.nsecsElapsed() / 1e6;
                QString error;
                if (r.post(db, QStringLiteral("bench"), &error)) {
                    ++saved_;
                    // The number is read back after the post because nothing sets it before;
                    // numberOnPost only named the column.
                    made << r.value(QStringLiteral("NUM_OPERATION"));
                } else {
                    ++failed_;
                    // Later failures are counted, but only the first text is kept.
                    if (failure_.isEmpty()) failure_ = error;
                }
                const double took = t.nsecsElapsed() / 1e6;
                slowest_ = qMax(slowest_, took);
                if (took > 1000) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    slow_.push_back({began, took});
                }
                // The pause follows the save, so the saves are further apart than every_: a 30 ms
                // save with a 100 ms pause starts the next one after about 130 ms.
                QThread::msleep(ulong(every_));
            }
            // Runs on the same connection once the loop has ended; main calls stop() after the
            // upgrade has returned, so these deletions do not compete with it.
            for (const QVariant& n : made)
                Record::remove(db, QStringLiteral("OUVRIER_MITRAGE"), {n});
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    ConnectionSettings s_;
    int every_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> saved_{0}, failed_{0};
    double slowest_ = 0;
    QString failure_;
    QElapsedTimer clock_;
    // Mutable so that slow(), which is const, can lock it.
    mutable std::mutex mutex_;
    std::vector<std::pair<double, double>> slow_;
};

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which chooses its platform when it is constructed. A value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    const QCommandLineOption database = bench::databaseOption(QStringLiteral("Seeded database"));
    const QCommandLineOption batch(QStringLiteral("batch"), QStringLiteral("Rows per transaction"),
                                   QStringLiteral("n"), QStringLiteral("500"));
    const QCommandLineOption every(QStringLiteral("save-every"),
                                   QStringLiteral("Another post saves every n ms (0: none)"),
                                   QStringLiteral("n"), QStringLiteral("100"));
    const QCommandLineOption only(QStringLiteral("only"), QStringLiteral("admin or window"),
                                  QStringLiteral("which"));
    p.addOptions({database, batch, every, only});
    p.process(app);
    const ConnectionSettings s =
        bench::settingsFor(QStringLiteral("127.0.0.1"), 3050, p.value(database));
    // Set once for both runs, and before either of them starts.
    upgrades::setBatchRows(p.value(batch).toInt());
    const QString which = p.value(only);

    if (which.isEmpty() || which == QLatin1String("admin")) {
        if (!makeOld(s)) return 1;
        // As `dalu_admin upgrade` runs it: one connection, the steps in order.
        QSqlDatabase db = s.connection(QStringLiteral("admin"));
        if (!db.open()) return 1;
        QElapsedTimer total, step;
        total.start();
        QString current;
        // Reports the step that has just ended. On the first call no step has begun yet, current
        // is empty and nothing is printed.
        const auto close = [&] {
            if (current.isEmpty()) return;
            std::printf("  %-60s %9.0f ms\n", qPrintable(current), step.nsecsElapsed() / 1e6);
            bench::record(QStringLiteral("upgrade (dalu_admin): ") + current,
                          step.nsecsElapsed() / 1e6);
        };
        std::printf("dalu_admin upgrade of %s (batches of %d rows)\n",
                    qPrintable(p.value(database)), upgrades::batchRows());
        // A step may report several times under one name, and only a new name ends it. For reports
        // A, A, B, step A is closed when B arrives; close() must run before current and step are
        // replaced, since it reads both.
        upgrades::run(db, [&](const upgrades::Progress& pr) {
            if (pr.name == current) return;
            close();
            current = pr.name;
            step.start();
        });
        // No new name follows the last step, so it is closed here.
        close();
        const double ms = total.nsecsElapsed() / 1e6;
        std::printf("  %-60s %9.0f ms\n", "total", ms);
        bench::record(QStringLiteral("upgrade (dalu_admin): total"), ms);
        db.close();
        // db is still in scope here, so its handle is emptied first to let the connection be
        // removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    }

    if (which.isEmpty() || which == QLatin1String("window")) {
        if (!makeOld(s)) return 1;
        // As the first start runs it: beside its window, the user-interface
        // thread watched by a 5 ms timer, another post saving meanwhile.
        OtherPost other(s, p.value(every).toInt());
        QElapsedTimer sinceTick, total;
        double longest = 0;
        QTimer probe;
        probe.setInterval(5);
        QString step;
        // Fires only while the main thread handles events, so the time since the last tick shows
        // how long it did not. Ticks normally come about 5 ms apart; if the thread is held for 300
        // ms, the next one reads about 300.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = qMax(longest, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.start();
            // The window may not exist at a given tick, hence the null test; a line is printed
            // only when its text has changed.
            if (UpgradeWindow* w = upgradeWindow(); w && w->stepText() != step) {
                step = w->stepText();
                std::printf("  [%8.0f ms] %s\n", total.nsecsElapsed() / 1e6, qPrintable(step));
            }
        });
        // Started before the probe, so that the first tick reads a running timer.
        sinceTick.start();
        probe.start();
        other.start();
        total.start();
        QString error;
        const bool ok = UpgradeWindow::runPending(s, &error);
        // Taken before other.stop(), which also waits for a last save and the deletions; these are
        // not part of the upgrade.
        const double ms = total.nsecsElapsed() / 1e6;
        probe.stop();
        // Has to come before the return below: destroying a std::thread that was never joined
        // terminates the program.
        other.stop();
        if (!ok) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        // These times count from other.start(), called just before total was started, so they can
        // be compared with the step times printed during the run.
        for (const auto& [began, took] : other.slow())
            std::printf("  a save began at %.0f ms took %.0f ms\n", began, took);
        std::printf("first start with its window\n");
        std::printf("  %-60s %9.0f ms\n", "total", ms);
        std::printf("  %-60s %9.1f ms\n", "longest the window did not answer", longest);
        std::printf("  %-60s %9.1f ms (%d saved, %d failed%s%s)\n",
                    "another post's measured-work save, slowest", other.slowestMs(),
                    other.saved(), other.failed(), other.failed() ? ": " : "",
                    qPrintable(other.firstFailure()));
        bench::record(QStringLiteral("upgrade (first start): total"), ms);
        bench::record(QStringLiteral("upgrade (first start): longest the window did not answer"),
                      longest);
        bench::record(QStringLiteral("upgrade (first start): another post's save, slowest"),
                      other.slowestMs());
        bench::record(QStringLiteral("upgrade (first start): another post's saves failed"),
                      other.failed(), "");
    }
    // Nothing left to do for the next connection.
    {
        QSqlDatabase db = s.connection(QStringLiteral("check"));
        if (db.open()) {
            // 0 means that the upgrade left no step behind. The number is only printed and does
            // not change the exit code.
            const size_t left = upgrades::pending(db).size();
            std::printf("steps left: %zu\n", left);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return 0;
}
