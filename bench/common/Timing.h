#pragma once
// What the benchmarks share to time a step: its runs, their best and median,
// and the process's memory as the kernel counts it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <functional>
#include <vector>

namespace dalu::bench {

struct Timed {
    const char* label;
    std::function<void()> run;
    std::vector<double> ms;
    double best() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double median() const {
        if (ms.empty()) return 0;
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
};

// Runs `t` once (and the events it posted); records the time when `record`.
inline void measure(Timed& t, bool record) {
    QElapsedTimer clock;
    clock.start();
    t.run();
    QCoreApplication::processEvents();
    if (record) t.ms.push_back(clock.nsecsElapsed() / 1e6);
}

// kB from /proc/self/status ("VmRSS:", "VmHWM:"); -1 when unreadable.
inline long memoryKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // A /proc file has no size: read it whole, not up to its "end".
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

// Starts the peak ("VmHWM:") again from the current size.
inline void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

} // namespace dalu::bench
