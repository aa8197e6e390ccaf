#include "data/ConnectProbe.h"

#include "data/FbClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace dalu {

namespace {

using Clock = std::chrono::steady_clock;

// The library's own timeout runs this much longer than the caller's wait, so
// the caller always gives up first with its clear message, and an abandoned
// attempt still ends by itself soon after.
constexpr int kLibraryGraceSeconds = 2;

// One attempt, shared by the thread that runs it and the one that waits.
struct Attempt {
    ConnectionSettings settings;
    int libraryTimeout = 0;

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool ok = false;
    QString error;

    // True once the attempt has ended (waiting at most `wait`).
    bool waitDone(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex);
        return finished.wait_for(lock, wait, [this] { return done; });
    }
};

// Attempts still running, across the program. Never destroyed: a thread
// that ends during the program's exit may still report to it.
struct Running {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    Clock::time_point latestEnd; // by then the library has ended every attempt

    void begin(Clock::time_point end) {
        std::lock_guard lock(mutex);
        ++count;
        if (end > latestEnd) latestEnd = end;
    }
    void end() {
        std::lock_guard lock(mutex);
        --count;
        changed.notify_all();
    }
    bool waitNone(Clock::time_point until) {
        std::unique_lock lock(mutex);
        return changed.wait_until(lock, until, [this] { return count == 0; });
    }
};

Running& running() {
    static Running* r = new Running;
    return *r;
}

// At the program's end, before the client library tears itself down: an
// attempt still inside the library then would make the teardown crash, so
// wait for it, and if the library did not keep its own timeout, end the
// process without the teardown.
struct ExitGuard {
    ~ExitGuard() {
        Running& r = running();
        Clock::time_point until;
        {
            std::lock_guard lock(r.mutex);
            if (r.count == 0) return;
            until = r.latestEnd + std::chrono::seconds(2);
        }
        if (!r.waitNone(until)) std::_Exit(EXIT_FAILURE);
    }
} g_exitGuard;

} // namespace

QString ConnectProbe::timeoutMessage(const ConnectionSettings& s, int timeoutSeconds) {
    QString server = s.server;
    if (s.port != 3050) server += QLatin1Char('/') + QString::number(s.port);
    return QStringLiteral("Le serveur %1 ne répond pas (délai de %2 s dépassé).")
        .arg(server)
        .arg(timeoutSeconds);
}

ConnectProbe::Result ConnectProbe::run(const ConnectionSettings& s, int timeoutSeconds) {
    timeoutSeconds = qMax(1, timeoutSeconds);
    auto attempt = std::make_shared<Attempt>();
    attempt->settings = s;
    attempt->libraryTimeout = timeoutSeconds + kLibraryGraceSeconds;

    running().begin(Clock::now() + std::chrono::seconds(attempt->libraryTimeout));
    try {
        std::thread([attempt]() mutable {
            QString error;
            const bool ok = fb::canAttach(attempt->settings, attempt->libraryTimeout, &error);
            {
                std::lock_guard lock(attempt->mutex);
                attempt->ok = ok;
                attempt->error = error;
                attempt->done = true;
                attempt->finished.notify_all();
            }
            attempt.reset(); // nothing of it outlives the report below
            running().end();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: no probe; the connection itself will tell.
        running().end();
        return {true, false, {}};
    }

    QElapsedTimer clock;
    clock.start();
    const qint64 limit = qint64(timeoutSeconds) * 1000;
    const bool events = QCoreApplication::instance() != nullptr;
    while (!attempt->waitDone(std::chrono::milliseconds(10))) {
        if (clock.hasExpired(limit)) return {false, true, timeoutMessage(s, timeoutSeconds)};
        if (events) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    std::lock_guard lock(attempt->mutex);
    return {attempt->ok, false, attempt->error};
}

int ConnectProbe::pending() {
    Running& r = running();
    std::lock_guard lock(r.mutex);
    return r.count;
}

bool ConnectProbe::waitForPending(int msecs) {
    return running().waitNone(Clock::now() + std::chrono::milliseconds(msecs));
}

bool ConnectProbe::loginRefused(const QString& error) {
    return error.contains(QLatin1String("Your user name and password are not defined"));
}

} // namespace dalu
