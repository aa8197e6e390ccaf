// dalu_bench_stress_contrats: several workstations adding contracts to one
// project at the same moment, each through the real editor path (the project
// workspace's "Ajouter CONTRAT", whose editor shows the number it proposes).
//
// The parent makes an empty database with one project, starts --posts
// processes of itself that each add --adds contracts as fast as a script can
// press OK, then counts what the database holds. Every add must be saved once,
// or refused with a message: none lost without a word, none saved twice.
// A number taken meanwhile by another post is refused with a message naming
// it and the next is proposed; the script presses OK again, as a person would.
//
//   dalu_bench_stress_contrats [--posts 3] [--adds 150] [--server HOST] [--port N]
// Prints per post: saved, refused (gave up), "number taken" messages, lost,
// median and 95th-percentile time per add (editor open to saved). Then the
// totals checked in the database: rows, distinct designations, duplicates.

#include "common/BenchTarget.h"
#include "common/Posts.h"
#include "data/Data1.h"
#include "data/DatabaseCreator.h"
#include "data/DbError.h"
#include "data/RowSet.h"
#include "projects/ProjetEditors.h"
#include "projects/ProjetScreen.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/RecordCommands.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace dalu;

namespace {

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// One post: `adds` contracts through the workspace's editor, started at
// `startAt` (ms since the epoch) so that every post begins together.
int runPost(const ConnectionSettings& s, int post, int adds, qint64 startAt) {
    Data1 data;
    QString error;
    if (!data.connectC1(s, &error)) {
        std::fprintf(stderr, "post %d: %s\n", post, qPrintable(error));
        return 1;
    }
    TF_PROJET screen(data);
    if (!screen.grid(TF_PROJET::PROJET)->setCurrentKey({1})) {
        std::fprintf(stderr, "post %d: no project 1\n", post);
        return 1;
    }
    RecordCommands* contrats = screen.commands(TF_PROJET::CONTRAT);
    bench::posts::waitForStart(startAt);

    int saved = 0, gaveUp = 0, taken = 0, lost = 0;
    std::vector<double> ms;
    for (int i = 0; i < adds; ++i) {
        MessageScript messages;
        ModalScript script;
        const QString name = QStringLiteral("P%1-%2").arg(post).arg(i);
        script.then([&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_CONTRAT&>(d);
            e.designationBox()->setText(name);
            // OK again after each "number taken", as a person would, up to a point.
            for (int attempt = 0; attempt < 50 && d.isVisible(); ++attempt)
                e.okButton()->click();
            if (d.isVisible()) d.reject();
        });
        QElapsedTimer t;
        t.start();
        const bool ok = contrats->add();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        int takenHere = 0;
        for (const QString& m : messages.texts())
            if (m.contains(QStringLiteral("a été pris par un autre poste"))) ++takenHere;
        taken += takenHere;
        if (ok)
            ++saved;
        else if (!messages.texts().isEmpty())
            ++gaveUp;
        else
            ++lost;
    }
    std::printf("post %d: saved %d, refused %d, number taken %d, lost %d, "
                "per add median %.1f ms, p95 %.1f ms\n",
                post, saved, gaveUp, taken, lost, percentile(ms, 0.5), percentile(ms, 0.95));
    std::fflush(stdout);
    return lost == 0 ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser args;
    args.addHelpOption();
    args.addOptions(
        {{"posts", "Workstations at once.", "n", "3"}, {"adds", "Contracts each.", "n", "150"}});
    args.addOptions(bench::posts::options());
    args.process(app);
    const int adds = args.value("adds").toInt();

    if (bench::posts::isPost(args))
        return runPost(bench::posts::settings(args), bench::posts::post(args), adds,
                       bench::posts::startAt(args));

    const int posts = args.value("posts").toInt();
    const QString path = bench::defaultFolder() + QStringLiteral("/stress_") +
                         QUuid::createUuid().toString(QUuid::Id128).left(12) +
                         QStringLiteral(".fdb");
    const ConnectionSettings s =
        bench::settingsFor(args.value("server"), args.value("port").toInt(), path);
    try {
        bench::prepareFolder(s);
        DatabaseCreator::create(s);
        QSqlDatabase db = s.connection(QStringLiteral("stress_parent"));
        if (!db.open()) throw DbError(db.lastError());
        exec(db, "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (1, 'SONATRO')");
        exec(db, "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (1, 1, 'STRESS')");

        QElapsedTimer wall;
        wall.start();
        const int failed =
            bench::posts::run(args, posts, path, {"--adds", QString::number(adds)}, 3000);
        const double seconds = double(wall.elapsed() - 3000) / 1000.0;

        const int rows =
            scalar(db, "SELECT COUNT(*) FROM PROJET_CONTRAT WHERE NUM_PROJET = 1").toInt();
        const int names =
            scalar(db,
                   "SELECT COUNT(DISTINCT OBSERVATION) FROM PROJET_CONTRAT WHERE NUM_PROJET = 1")
                .toInt();
        const int numbers =
            scalar(db,
                   "SELECT COUNT(DISTINCT NUM_CONTRAT) FROM PROJET_CONTRAT WHERE NUM_PROJET = 1")
                .toInt();
        std::printf("database: %d contracts, %d distinct designations, %d distinct numbers "
                    "(%d adds asked; duplicated %d), about %.1f s for all posts\n",
                    rows, names, numbers, posts * adds, rows - names, seconds);
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("stress_parent"));
        DatabaseCreator::drop(s);
        return failed == 0 && rows == names ? 0 : 1;
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
}
