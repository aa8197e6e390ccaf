#pragma once
// The upgrade of a database made by an earlier version of the program: one
// ordered list of steps, each with its name, its check "already there?" and
// its work. The owner's connection runs the steps not there yet (Data1's
// after-connect step, `dalu_admin upgrade`, the window of the first start);
// the next schema change is one more entry at the end of the list.
//
// Long fills write in batches, each committed on its own, so that the other
// workstations keep saving meanwhile; a fill that is under way is marked in
// the database (a sequence UPG_...), so one interrupted (the program killed,
// the server gone) goes on at the next start and never counts as done.

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <vector>

namespace dalu::upgrades {

// How far the step is: `done` of `total` (rows, or parts); total 0: unknown.
using Tick = std::function<void(qint64 done, qint64 total)>;

struct Step {
    // False when the work is still to do. Without a check, the step runs at
    // every connection of the owner: it must be quick when nothing is to do.
    using Check = std::function<bool(const QSqlDatabase&)>;
    // False when the database refused a part now (another workstation's use):
    // the rest of the step is tried again at the next connection.
    using Work = std::function<bool(const QSqlDatabase&, const Tick&)>;
    using SimpleWork = std::function<void(const QSqlDatabase&)>;

    Step(QString name, Check present, Work work);
    // A work that checks its own parts and says nothing of its progress.
    Step(QString name, Check present, SimpleWork work);

    QString name; // French: the window and the terminal show it
    Check present;
    Work work;
};

// Every step, in the order they run.
const std::vector<Step>& steps();

// The steps with a check whose work is still to do, in order.
std::vector<const Step*> pending(const QSqlDatabase& owner);

struct Progress {
    int step = 0;  // 1-based position among the steps run
    int steps = 0; // how many steps run
    QString name;
    qint64 done = 0;
    qint64 total = 0;
};
using Report = std::function<void(const Progress&)>;

// Runs every step whose check fails (and those without a check), in order.
// A step refused now does not stop the next ones. Throws DbError when a step
// does (the security step: rights and journal of the users).
void run(const QSqlDatabase& owner, const Report& report = {});

// Rows written per transaction by the long fills (default 500).
int batchRows();
void setBatchRows(int rows);

} // namespace dalu::upgrades
