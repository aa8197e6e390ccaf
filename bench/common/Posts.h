#pragma once
// Benchmarks that play several workstations at once: the parent starts one
// process of itself per post, all told to begin at the same moment, each
// with its own connection to the same database.

#include "common/BenchTarget.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QStringList>

namespace dalu::bench::posts {

// --server, --port, and the options the parent gives its posts (--database,
// --post, --start-at).
QList<QCommandLineOption> options();
// This process is a post (started with --post).
bool isPost(const QCommandLineParser& args);
// A post's database, from its options.
ConnectionSettings settings(const QCommandLineParser& args);
int post(const QCommandLineParser& args);
qint64 startAt(const QCommandLineParser& args);
// Waits until the moment every post begins.
void waitForStart(qint64 startAt);

// Starts posts 1 to `count` on `database` with `extra` arguments, `delayMs`
// from now, and waits for them; how many failed (exit code not 0).
int run(const QCommandLineParser& args, int count, const QString& database,
        const QStringList& extra, int delayMs);

} // namespace dalu::bench::posts
