// dalu_bench_freeze: how long another workstation's save holds up each open
// screen.
//
// Each screen is opened on the seeded site and shows its list; a second
// connection, on a thread of its own, changes a row the list adds up and
// commits. From just before that commit until the screen is calm again
// (1.5 s after it), a 2 ms timer ticks on the user-interface thread: the
// longest gap between two ticks is the freeze a user typing would feel.
// Each save is undone by the next round (the value goes up, then down), so
// the rows really change every time. "idle" is the same window with no save:
// the machine's own noise. Target: under 100 ms.

#include "common/BenchTarget.h"
#include "common/Results.h"
#include "common/Timing.h"
#include "data/Data1.h"
#include "data/DbError.h"
#include "data/LiveRead.h"
#include "data/RowSet.h"
#include "projects/ProjetScreen.h"
#include "statements/SituationScreen.h"
#include "treasury/ComptesScreen.h"
#include "treasury/MouvementScreen.h"
#include "ui/DataGrid.h"
#include "ui/PeriodBox.h"
#include "workers/TravauxOuvrierScreen.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace dalu;
using bench::Timed;

namespace {

// One save made by "another workstation": its own connection, on its own
// thread, committed.
bool saveElsewhere(const ConnectionSettings& s, const QString& sql, const QVariantList& params,
                   QString* error) {
    bool ok = false;
    std::thread t([&] {
        const QString name = QStringLiteral("freeze_other");
        {
            QSqlDatabase db = s.connection(name);
            if (!db.open()) {
                *error = db.lastError().text();
            } else {
                QSqlQuery q(db);
                q.prepare(sql);
                for (const QVariant& p : params)
                    q.addBindValue(p);
                ok = q.exec();
                if (!ok) *error = q.lastError().text();
                q.finish();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
    });
    t.join();
    return ok;
}

struct Scenario {
    const char* label;
    std::function<void()> open; // makes and shows the screen, lists read
    QString sql;                // the other post's save
    std::function<QVariantList(int sign)> params; // the sign: +1, then -1
};

// Lists still being read beside the screen (under `root`, or Data1's).
bool reading(const QObject* root) {
    if (root)
        for (const LiveRead* l : root->findChildren<LiveRead*>())
            if (l->isPending()) return true;
    if (Data1* d = Data1::instance())
        for (const LiveRead* l : d->findChildren<LiveRead*>())
            if (l->isPending()) return true;
    return false;
}

const QObject* g_screen = nullptr;
double g_settledMs = 0; // from the start of the last window until every read ended

// Runs the event loop for `ms` after `start()` (the save), and on until the
// lists it changed are read and shown (at most 30 s), returning the longest
// gap between two ticks of a 2 ms timer.
double longestGap(const std::function<void()>& start, int ms) {
    QElapsedTimer clock;
    QTimer tick;
    tick.setInterval(2);
    tick.setTimerType(Qt::PreciseTimer);
    double worst = 0;
    qint64 last = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, (now - last) / 1e6);
        last = now;
    });
    clock.start();
    tick.start();
    // The save runs on its own thread; the loop turns meanwhile.
    std::atomic<bool> done{false};
    std::thread saver([&] {
        start();
        done = true;
    });
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    while (!done || (reading(g_screen) && clock.elapsed() < 30000)) {
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    g_settledMs = clock.nsecsElapsed() / 1e6;
    saver.join();
    tick.stop();
    const qint64 now = clock.nsecsElapsed();
    return std::max(worst, (now - last) / 1e6);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Measures the freeze another workstation's save causes on open screens."));
    p.addHelpOption();
    const QCommandLineOption database =
        bench::databaseOption(QStringLiteral("Seeded database (env DALU_BENCH_DB)."));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Firebird server."),
                                    QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Saves per screen."),
                                  QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption only(QStringLiteral("only"),
                                  QStringLiteral("Only the screens whose label contains this."),
                                  QStringLiteral("text"));
    const QCommandLineOption onTheSpot(
        QStringLiteral("on-the-spot"),
        QStringLiteral("Read every list on the user-interface thread, as before (to compare)."));
    p.addOptions({database, server, runs, only, onTheSpot});
    p.process(app);
    const ConnectionSettings s = bench::settingsFor(p.value(server), 3050, p.value(database));
    const int nRuns = std::max(1, p.value(runs).toInt());

    Data1 data;
    QString error;
    if (!data.connectC1(s, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QSqlDatabase db = data.C1();
    // Without the reading thread every list falls back to a read on the spot.
    if (p.isSet(onTheSpot)) data.reads().clear();
    data.openCOMPTES();

    try {
        // The rows the other post changes.
        const RowSet line = RowSet::fetch(
            db, QStringLiteral("SELECT FIRST 1 L.NUM_PROJET, L.NUM_CONTRAT, L.N_SITUATION, L.BLOC,"
                               " L.TRAVAUX FROM PROJET_CONTRAT_SITUATION_LIG L"
                               " ORDER BY L.NUM_PROJET, L.NUM_CONTRAT, L.N_SITUATION"));
        const QVariant projet = scalar(db, QStringLiteral("SELECT MIN(NUM_PROJET) FROM PROJET"));
        const QVariant mouvement =
            scalar(db, QStringLiteral("SELECT MIN(NUM) FROM ENCAISSEMENT_DECAISSEMENT"
                                      " WHERE NUM_TRANSFERT IS NULL"));
        const QVariant mitrage =
            scalar(db, QStringLiteral("SELECT MIN(NUM_OPERATION) FROM OUVRIER_MITRAGE"));
        if (line.isEmpty() || projet.isNull() || mouvement.isNull() || mitrage.isNull())
            throw DbError(QStringLiteral("the database is not seeded"));
        const QString lineSql = QStringLiteral(
            "UPDATE PROJET_CONTRAT_SITUATION_LIG SET QTE = COALESCE(QTE, 0) + ?"
            " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ? AND N_SITUATION = ? AND BLOC = ?"
            " AND TRAVAUX = ?");
        const auto lineParams = [&](int sign) {
            return QVariantList{sign} + line.rowValues(0, line.columns());
        };
        const QString mouvementSql = QStringLiteral(
            "UPDATE ENCAISSEMENT_DECAISSEMENT SET MONTANT = MONTANT + ? WHERE NUM = ?");
        const auto mouvementParams = [&](int sign) { return QVariantList{sign, mouvement}; };

        std::unique_ptr<QWidget> screen;
        TF_Situation_Projet* situation = nullptr;
        std::vector<Scenario> all = {
            {"statement journal shown, a line saved",
             [&] {
                 situation = new TF_Situation_Projet(data);
                 screen.reset(situation);
                 situation->show();
                 situation->tabs()->setCurrentIndex(TF_Situation_Projet::TabJournalSituation);
             },
             lineSql, lineParams},
            {"statement of that line shown, a line saved",
             [&] {
                 situation = new TF_Situation_Projet(data);
                 screen.reset(situation);
                 situation->show();
                 situation->chooseProjet(line.value(0, 0));
                 situation->chooseContrat(line.value(0, 1));
             },
             lineSql, lineParams},
            {"project workspace, a project saved",
             [&] {
                 auto* w = new TF_PROJET(data);
                 screen.reset(w);
                 w->show();
             },
             // The place gains a letter, then loses it.
             QStringLiteral("UPDATE PROJET SET LIEU = CASE WHEN ? > 0 THEN COALESCE(LIEU, '') || 'x'"
                            " ELSE SUBSTRING(LIEU FROM 1 FOR CHAR_LENGTH(LIEU) - 1) END"
                            " WHERE NUM_PROJET = ?"),
             [&](int sign) { return QVariantList{sign, projet}; }},
            {"accounts, a cash movement saved",
             [&] {
                 auto* w = new TF_Comptes(data);
                 screen.reset(w);
                 w->show();
             },
             mouvementSql, mouvementParams},
            {"cash movements (every date), one saved",
             [&] {
                 auto* w = new TF_Encaissement_decaissement(data);
                 screen.reset(w);
                 w->show();
                 w->findChild<PeriodBox*>()->setPeriod({});
             },
             mouvementSql, mouvementParams},
            {"cash movements searched (\"e\"), one saved",
             [&] {
                 auto* w = new TF_Encaissement_decaissement(data);
                 screen.reset(w);
                 w->show();
                 w->findChild<PeriodBox*>()->setPeriod({});
                 w->findChild<DataGrid*>()->setFindText(QStringLiteral("e"));
             },
             mouvementSql, mouvementParams},
            {"worker balances, measured work saved",
             [&] {
                 auto* w = new TF_TRAVAUX_OUVRIER(data);
                 screen.reset(w);
                 w->show();
                 w->tabs()->setCurrentIndex(TF_TRAVAUX_OUVRIER::Creances);
             },
             QStringLiteral("UPDATE OUVRIER_MITRAGE SET QTE = COALESCE(QTE, 0) + ?,"
                            " TOTAL = COALESCE(TOTAL, 0) + ? * COALESCE(PRIX, 0)"
                            " WHERE NUM_OPERATION = ?"),
             [&](int sign) { return QVariantList{sign, sign, mitrage}; }},
        };

        std::printf("%s: %d saves per screen; longest gap of the user-interface thread, ms\n\n",
                    qPrintable(s.database), nRuns);
        std::printf("%-46s %8s %8s %8s\n", "", "idle", "median", "worst");
        for (Scenario& sc : all) {
            if (p.isSet(only) && !QString::fromLatin1(sc.label).contains(p.value(only)))
                continue;
            QElapsedTimer opening;
            opening.start();
            sc.open();
            QCoreApplication::processEvents();
            g_screen = screen.get();
            const double openMs = opening.nsecsElapsed() / 1e6;
            // Let what the opening started settle.
            longestGap([] {}, 1500);
            Timed idle{"idle", {}, {}}, save{"save", {}, {}};
            for (int i = 0; i < nRuns; ++i) {
                idle.ms.push_back(longestGap([] {}, 1500));
                const int sign = i % 2 ? -1 : 1;
                QString failure;
                save.ms.push_back(longestGap(
                    [&] {
                        if (!saveElsewhere(s, sc.sql, sc.params(sign), &failure))
                            std::fprintf(stderr, "save failed: %s\n", qPrintable(failure));
                    },
                    1500));
            }
            if (nRuns % 2) { // put the row back
                QString failure;
                saveElsewhere(s, sc.sql, sc.params(-1), &failure);
                longestGap([] {}, 1500);
            }
            std::printf("%-46s %8.1f %8.1f %8.1f   %s (opened in %.0f ms)\n", sc.label,
                        idle.median(), save.median(), *std::max_element(save.ms.begin(), save.ms.end()),
                        save.median() < 100 ? "met" : "MISSED", openMs);
            std::fflush(stdout);
            bench::record(QStringLiteral("freeze: %1").arg(QString::fromUtf8(sc.label)), save.median());
            bench::record(QStringLiteral("freeze: %1, idle").arg(QString::fromUtf8(sc.label)), idle.median());
            bench::record(QStringLiteral("freeze: %1, screen opened").arg(QString::fromUtf8(sc.label)), openMs);
            g_screen = nullptr;
            screen.reset();
            situation = nullptr;
            QCoreApplication::processEvents();
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
