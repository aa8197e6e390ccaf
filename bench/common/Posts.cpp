/*
 * Plays several posts by running the benchmark's own executable once per post. The parent's run()
 * passes each child its number, the connection and one common start time as options, and the other
 * functions read them back in the child. A child holds at waitForStart() until that time, which
 * works because parent and children read the same machine's clock.
 */
#include "common/Posts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QThread>
#include <memory>
#include <vector>

namespace dalu::bench::posts {

QList<QCommandLineOption> options() {
    return {{"server", "Database server.", "host", "127.0.0.1"},
            {"port", "Server port.", "n", "3050"},
            {"database", "(for the posts) the database.", "path"},
            {"post", "(for the posts) this post's number.", "n"},
            {"start-at", "(for the posts) when to start, ms since the epoch.", "ms"}};
}

bool isPost(const QCommandLineParser& args) {
    return args.isSet(QStringLiteral("post"));
}

ConnectionSettings settings(const QCommandLineParser& args) {
    return settingsFor(args.value(QStringLiteral("server")),
                       args.value(QStringLiteral("port")).toInt(),
                       args.value(QStringLiteral("database")));
}

int post(const QCommandLineParser& args) {
    return args.value(QStringLiteral("post")).toInt();
}

qint64 startAt(const QCommandLineParser& args) {
    return args.value(QStringLiteral("start-at")).toLongLong();
}

void waitForStart(qint64 startAt) {
    // A time already past, or the 0 read from a missing option, returns at once.
    while (QDateTime::currentMSecsSinceEpoch() < startAt)
        QThread::msleep(1);
}

int run(const QCommandLineParser& args, int count, const QString& database,
        const QStringList& extra, int delayMs) {
    // Fixed once, before the first child starts: the time spent starting later children comes out
    // of delayMs and does not shift their start.
    const qint64 at = QDateTime::currentMSecsSinceEpoch() + delayMs; // all connected by then
    std::vector<std::unique_ptr<QProcess>> children;
    for (int p = 1; p <= count; ++p) {
        auto proc = std::make_unique<QProcess>();
        // Children write straight to the parent's output, so no pipe has to be read while waiting.
        proc->setProcessChannelMode(QProcess::ForwardedChannels);
        proc->start(QCoreApplication::applicationFilePath(),
                    QStringList{"--post", QString::number(p), "--database", database, "--server",
                                args.value(QStringLiteral("server")), "--port",
                                args.value(QStringLiteral("port")), "--start-at",
                                QString::number(at)} +
                        extra);
        children.push_back(std::move(proc));
    }
    int failed = 0;
    for (auto& proc : children) {
        proc->waitForFinished(-1);
        // The exit status is tested as well because an exit code means nothing after a crash.
        if (proc->exitStatus() != QProcess::NormalExit || proc->exitCode() != 0) ++failed;
    }
    return failed;
}

} // namespace dalu::bench::posts
