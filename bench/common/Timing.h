#pragma once
// Timing of the benchmarks' rounds: each measure runs once per round (the
// warm-up rounds unrecorded), and its best and median are reported.

#include <QCoreApplication>
#include <QElapsedTimer>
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

// Runs `t` once, events included; records the time when `record`.
inline void measure(Timed& t, bool record) {
    QElapsedTimer clock;
    clock.start();
    t.run();
    QCoreApplication::processEvents();
    if (record) t.ms.push_back(double(clock.nsecsElapsed()) / 1e6);
}

} // namespace dalu::bench
