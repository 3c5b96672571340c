#pragma once

// Small helpers the benchmark programs share.

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <type_traits>
#include <vector>

namespace bench {

// Runs a task to its end in a real event loop (no polling sleeps, which would
// show up in the figures); false when it failed.
template <typename T>
bool run(QCoro::Task<T> task) {
    bool done = false;
    bool failed = false;
    auto onError = [&](const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        failed = true;
        done = true;
    };
    if constexpr (std::is_void_v<T>) {
        task.then([&] { done = true; }, onError);
    } else {
        task.then([&](const T &) { done = true; }, onError);
    }
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return !failed;
}

// Lets the event loop run for `ms`, blocked in its wait between events as in
// the program (QTest::qWait wakes up every 10 ms, which shows in CPU figures).
inline void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline double median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace bench
