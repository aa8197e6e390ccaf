// dalu_bench_startup: the start-up against a database server that accepts the
// connection and never answers (a listener on the server's port of a loopback
// address). Times, per run, from the start of the start-up sequence:
//   loading   until the loading window is shown
//   message   until the start-up gives up with its message
//   ended     until the abandoned attempt has ended by itself
//
//   dalu_bench_startup [--timeout SECONDS] [--runs N]
// The timeout (default 15, the setting's default) is written to a settings
// file of the benchmark's own; this post's settings are not touched.

#include "app/ConfigFile.h"
#include "ui/LoadingWindow.h"
#include "app/Startup.h"
#include "data/ConnectProbe.h"
#include "data/Data1.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace dalu;

namespace {

// Notes when the loading window is first shown.
class ShowWatch : public QObject {
public:
    explicit ShowWatch(const QElapsedTimer& clock) : clock_(clock) {}
    qint64 shownAt = -1;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && shownAt < 0 && qobject_cast<LoadingWindow*>(o))
            shownAt = clock_.elapsed();
        return false;
    }

private:
    const QElapsedTimer& clock_;
};

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceMain; // the application object included
    sinceMain.start();
    QApplication app(argc, argv);
    const qint64 appReady = sinceMain.elapsed();
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption(
        {"timeout", "Seconds the start-up waits (the ConnectTimeout setting).", "s", "15"});
    cli.addOption({"runs", "Number of runs.", "n", "3"});
    cli.process(app);
    const int timeout = qMax(1, cli.value("timeout").toInt());
    const int runs = qMax(1, cli.value("runs").toInt());

    // Settings of the benchmark's own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QDir().mkpath(config.filePath("DALU_TP"));
    if (!writeFile(config.filePath("DALU_TP/DALU_TP.conf"),
                   "ConnectTimeout=" + QByteArray::number(timeout) + "\n")) {
        std::fprintf(stderr, "cannot write the settings file\n");
        return 1;
    }

    // The server's port on a loopback address where Firebird does not listen.
    QTcpServer silent;
    QString address;
    for (int i = 0; i < 20 && !silent.isListening(); ++i) {
        address = QString("127.0.%1.%2")
                      .arg(QRandomGenerator::global()->bounded(1, 255))
                      .arg(QRandomGenerator::global()->bounded(2, 255));
        silent.listen(QHostAddress(address), 3050);
    }
    if (!silent.isListening()) {
        std::fprintf(stderr, "no listener: %s\n", qPrintable(silent.errorString()));
        return 1;
    }
    std::vector<std::unique_ptr<QTcpSocket>> accepted; // held open, never written to
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* c = silent.nextPendingConnection())
            accepted.emplace_back(c);
    });

    std::printf("server %s:3050 accepts and never answers; timeout %d s; %d runs\n"
                "application object made in %lld ms after main() began\n",
                qPrintable(address), timeout, runs, static_cast<long long>(appReady));
    std::printf("%4s %12s %12s %12s  message\n", "run", "loading ms", "message ms", "ended ms");
    std::vector<double> loading, message, ended;
    for (int run = 1; run <= runs; ++run) {
        QTemporaryDir folder;
        writeFile(ConfigFile::pathIn(folder.path()), "[SERVEUR_DALU_FB]\nIP=" + address.toLatin1() +
                                                         "\nBASE=/tmp/dalu-bench/none.fdb\n");
        StartupInputs in;
        in.executablePath = folder.filePath("DALU_TP");
        in.programFolder = folder.path();
        in.lockPath = folder.filePath("DALU_TP.lock");

        Data1 data(nullptr, QString("C1_bench_%1").arg(run));
        MessageScript script; // the message is recorded, not shown
        QElapsedTimer clock;
        ShowWatch watch(clock);
        app.installEventFilter(&watch);
        StartupOutcome outcome;
        qint64 givenUp = 0;
        {
            Startup startup(in, data);
            clock.start();
            outcome = startup.run();
            givenUp = clock.elapsed();
        }
        app.removeEventFilter(&watch);
        ConnectProbe::waitForPending((timeout + 30) * 1000);
        const qint64 end = clock.elapsed();

        const QString said = script.texts().value(0);
        std::printf("%4d %12lld %12lld %12lld  %s%s\n", run, static_cast<long long>(watch.shownAt),
                    static_cast<long long>(givenUp), static_cast<long long>(end), qPrintable(said),
                    outcome == StartupOutcome::ConnectionFailed ? "" : "  (unexpected outcome)");
        loading.push_back(double(watch.shownAt));
        message.push_back(double(givenUp));
        ended.push_back(double(end));
    }
    std::printf("median %10.0f %12.0f %12.0f\n", median(loading), median(message), median(ended));
    return 0;
}
