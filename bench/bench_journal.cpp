// dalu_bench_journal: what the journal of changes costs a save. Saves as the
// screens make them (a Record posted in its own transaction): cash movements
// added, changed and deleted, and worker payments added, timed one by one
// with the JR_ triggers active, then inactive, in alternating blocks so that
// the machine's load falls on both alike. The triggers are put back active
// whatever happens; the rows saved stay (and, triggers on, their journal):
// use a bench copy. A missing database is made empty first.
//
//   dalu_bench_journal [--database PATH] [--saves 500] [--blocks 5]

#include "common/BenchTarget.h"
#include "common/Results.h"
#include "common/Timing.h"
#include "data/DatabaseCreator.h"
#include "data/DbError.h"
#include "data/FbClient.h"
#include "data/Record.h"
#include "data/RowSet.h"
#include "data/Security.h"
#include "shell/JournalQueries.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace dalu;

namespace {

// Written to OBSERVATION on each row a block adds, and the key by which block() finds its cash
// movements again. Cash movements already carrying this text, such as those left by an interrupted
// run, are changed and deleted along with the new ones.
const QString kTag = QStringLiteral("bench journal");

// Runs one ALTER TRIGGER per journaled table. The state belongs to the database, not to this
// connection, so while the triggers are inactive the saves of other users go unjournaled too. An
// exception partway leaves the tables already handled in their new state.
void setJournal(const QSqlDatabase& db, bool active) {
    for (const QString& table : security::journaledTables())
        exec(db, QStringLiteral("ALTER TRIGGER JR_%1 %2")
                     .arg(table, active ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE")));
}

// One row of the final table. block() reaches the kinds by position: 0 added, 1 changed, 2
// deleted, 3 worker payment.
struct Kind {
    const char* label;
    std::vector<double> ms[2]; // [0] journal on, [1] off
};

// Sorts its own copy, so the samples of the caller keep their order. An even count averages the
// two middle values: {9, 1, 4, 2} sorts to {1, 2, 4, 9} and gives 3.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
double mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? 0 : s / double(v.size());
}

// Milliseconds taken by `f`: 2 500 000 ns gives 2.5. An exception from `f` passes straight
// through, so a failed save adds no sample.
double timed(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

// Turns a false return into a DbError, so the first failed save ends the measurement instead of
// being counted as a fast one.
void post(Record& r, const QSqlDatabase& db) {
    QString error;
    if (!r.post(db, QStringLiteral("bench"), &error)) throw DbError(error);
}

// One block of `n` saves of each kind, journal on (`slot` 0) or off.
void block(const QSqlDatabase& db, int n, int slot, std::vector<Kind>& kinds,
           const QString& ouvrier) {
    for (int i = 0; i < n; ++i) {
        Record r = Record::append(QStringLiteral("ENCAISSEMENT_DECAISSEMENT"));
        r.numberOnPost(QStringLiteral("NUM"));
        r.setValue(QStringLiteral("DATE_OP"), QDateTime::currentDateTime());
        r.setValue(QStringLiteral("CATEGORIE"), QStringLiteral("Decaissement"));
        r.setValue(QStringLiteral("MOTIF"), QStringLiteral("Gasoil des engins"));
        r.setValue(QStringLiteral("COMPTE1"), QStringLiteral("CAISSE"));
        r.setValue(QStringLiteral("MONTANT"), 100.0 + i);
        r.setValue(QStringLiteral("UTILISATEUR"), QStringLiteral("bench"));
        r.setValue(QStringLiteral("OBSERVATION"), kTag);
        // The record is filled before the clock starts, so the sample covers the posting alone.
        kinds[0].ms[slot].push_back(timed([&] { post(r, db); }));
    }
    // NUM is not set when the rows are added, so they are read back to get their keys and current
    // values. The read stays outside the timed part.
    const RowSet rows = RowSet::fetch(
        db, QStringLiteral("SELECT * FROM ENCAISSEMENT_DECAISSEMENT WHERE OBSERVATION = ? ORDER BY NUM"),
        {kTag});
    for (int i = 0; i < rows.rowCount(); ++i) {
        Record r = Record::edit(QStringLiteral("ENCAISSEMENT_DECAISSEMENT"), rows, i);
        // The amount moves by 1, say from 100 to 101, so that each edit carries a real change.
        r.setValue(QStringLiteral("MONTANT"), rows.value(i, QStringLiteral("MONTANT")).toDouble() + 1);
        kinds[1].ms[slot].push_back(timed([&] { post(r, db); }));
    }
    // The rows were read before the edits, but NUM was not touched, so their keys still hold.
    // Deleting them all means the next block finds only the movements it adds itself.
    for (int i = 0; i < rows.rowCount(); ++i) {
        const QVariantList key{rows.value(i, QStringLiteral("NUM"))};
        kinds[2].ms[slot].push_back(timed([&] {
            QString error;
            if (!Record::remove(db, QStringLiteral("ENCAISSEMENT_DECAISSEMENT"), key, &error))
                throw DbError(error);
        }));
    }
    // Payments are not deleted: with the default options a run leaves 1020 of them, 20 from the
    // warm-up and 1000 measured.
    for (int i = 0; i < n; ++i) {
        Record r = Record::append(QStringLiteral("OUVRIER_VERSEMENT"));
        r.numberOnPost(QStringLiteral("NUM_VERSEMENT"));
        r.setValue(QStringLiteral("OUVRIER"), ouvrier);
        r.setValue(QStringLiteral("VERSEMENT"), 1000.0 + i);
        r.setValue(QStringLiteral("DATE_VERSEMENT"), QDateTime::currentDateTime());
        r.setValue(QStringLiteral("OBSERVATION"), kTag);
        kinds[3].ms[slot].push_back(timed([&] { post(r, db); }));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Cost of the journal of changes per save."));
    p.addHelpOption();
    const QCommandLineOption database =
        bench::databaseOption(QStringLiteral("Database (made empty when missing)."),
                              QStringLiteral("dalu_bench_journal.fdb"));
    const QCommandLineOption saves(QStringLiteral("saves"), QStringLiteral("Saves of each kind, journal on and off."),
                                   QStringLiteral("n"), QStringLiteral("500"));
    const QCommandLineOption blocks(QStringLiteral("blocks"), QStringLiteral("Alternating blocks."),
                                    QStringLiteral("n"), QStringLiteral("5"));
    p.addOptions({database, saves, blocks});
    p.process(app);
    const ConnectionSettings s =
        bench::settingsFor(QStringLiteral("127.0.0.1"), 3050, p.value(database));
    // Text that is not a number reads as 0; the minimum of 1 keeps the division below valid.
    const int nBlocks = std::max(1, p.value(blocks).toInt());
    // The remainder is dropped: 503 saves in 5 blocks makes 100 per block, 500 in all. Fewer saves
    // than blocks still gives one per block, so the report prints the product, not the number
    // asked for.
    const int perBlock = std::max(1, p.value(saves).toInt() / nBlocks);

    try {
        if (!bench::localFileExists(s)) {
            std::printf("%s is missing: made empty\n", qPrintable(s.database));
            if (!bench::prepareFolder(s)) throw DbError(QStringLiteral("cannot prepare the folder"));
            DatabaseCreator::create(s);
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    QSqlDatabase db = s.connection(QStringLiteral("bench_journal"));
    if (!db.open()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(s.database));
        return 1;
    }
    // The order must match the indexes used in block().
    std::vector<Kind> kinds{{"cash movement added", {}},
                            {"cash movement changed", {}},
                            {"cash movement deleted", {}},
                            {"worker payment added", {}}};
    int status = 0;
    qint64 journalBefore = 0;
    try {
        const QString ouvrier = QStringLiteral("OUVRIER DU BANC D'ESSAI");
        // The payments are all booked on this worker; a later run finds the row and adds no second
        // one.
        if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM OUVRIER WHERE OUVRIER = ?"), {ouvrier})
                .toInt() == 0)
            exec(db, QStringLiteral("INSERT INTO OUVRIER (OUVRIER) VALUES (?)"), {ouvrier});
        // Counted before the warm-up, so the growth printed at the end includes the rows the
        // warm-up journals.
        journalBefore = scalar(db, QStringLiteral("SELECT COUNT(*) FROM JOURNAL")).toLongLong();
        // A warm-up block of each, not counted.
        std::vector<Kind> warm = kinds;
        // Sets the state explicitly, since a run killed midway can leave the triggers inactive.
        setJournal(db, true);
        block(db, 20, 0, warm, ouvrier);
        for (int b = 0; b < nBlocks; ++b) {
            for (int slot : {0, 1}) {
                // `slot` picks both the trigger state and the half of `ms` that receives the
                // samples, so the two must stay in step.
                setJournal(db, slot == 0);
                block(db, perBlock, slot, kinds, ouvrier);
            }
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        // The failure is noted rather than returned at once, so that control still reaches the
        // step that reactivates the triggers.
        status = 1;
    }
    try {
        setJournal(db, true);
    } catch (const DbError& e) {
        std::fprintf(stderr, "putting the journal back: %s\n", qPrintable(e.text()));
        status = 1;
    }
    // After a failure the samples may be incomplete, so nothing is printed or recorded from them.
    if (status != 0) return status;
    const qint64 journalAfter = scalar(db, QStringLiteral("SELECT COUNT(*) FROM JOURNAL")).toLongLong();
    std::printf("%s: %d saves of each kind with the journal, %d without (%d alternating blocks);"
                " journal %lld -> %lld rows\n\n",
                qPrintable(s.database), perBlock * nBlocks, perBlock * nBlocks, nBlocks,
                journalBefore, journalAfter);
    std::printf("%-24s %14s %14s %14s %14s %10s\n", "ms per save", "median on", "median off",
                "mean on", "mean off", "cost");
    for (const Kind& k : kinds) {
        // The cost compares medians, which a few very slow saves barely move; the means are shown
        // beside them. With 6 ms on and 5 ms off it is +20%, and a zero median off prints 0
        // instead of dividing by it.
        const double on = median(k.ms[0]), off = median(k.ms[1]);
        std::printf("%-24s %14.2f %14.2f %14.2f %14.2f %+9.0f%%\n", k.label, on, off, mean(k.ms[0]),
                    mean(k.ms[1]), off > 0 ? (on / off - 1) * 100 : 0.0);
        const QString label = QString::fromUtf8(k.label);
        bench::record(QStringLiteral("journal: %1, on").arg(label), on);
        bench::record(QStringLiteral("journal: %1, off").arg(label), off);
    }
    // How the journal screen reads it: the server's plans.
    QVariantList params;
    // Going back 29 days makes 30 with today counted: 1 June to 30 June.
    const journal::Filter last30{{QDate::currentDate().addDays(-29), QDate::currentDate()}, {}, {}, {}};
    const journal::Filter all{last30.period, QStringLiteral("SYSDBA"), QStringLiteral("COMPTES"),
                              QStringLiteral("NUM")};
    try {
        // Only the SQL text goes to the plan; `params` is there because rowsSql() takes it, and
        // its values are not used.
        std::printf("\nplan, list of 30 days: %s\n",
                    qPrintable(fb::plan(s, journal::rowsSql(last30, &params))));
        std::printf("plan, every filter:    %s\n", qPrintable(fb::plan(s, journal::rowsSql(all, &params))));
        std::printf("plan, a row's history: %s\n", qPrintable(fb::plan(s, journal::historySql())));
    } catch (const DbError& e) {
        // The figures are already out by now, so a plan that fails is reported without changing
        // the exit code.
        std::fprintf(stderr, "plans: %s\n", qPrintable(e.text()));
    }
    db.close();
    return 0;
}
