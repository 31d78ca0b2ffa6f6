#pragma once
// What the benchmarks that run the engine or the window share: a network that never changes, and
// the event loop run until what is awaited has happened.

#include "utils/trelvane_connectivity.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace trelvane::bench {

// The network as the engine hears of it: never a change, so no synchronisation starts by itself.
struct SilentConnectivity : ConnectivitySource {
    void start() override {}
};

// Runs the event loop until `holds`; false after `timeoutMs`.
inline bool spinUntil(const std::function<bool()> &holds, qint64 timeoutMs = 120'000) {
    QElapsedTimer waited;
    waited.start();
    while (!holds()) {
        if (waited.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The same, sleeping between events as the application's own loop does instead of spinning: for a
// time compared with a wait in QEventLoop::exec (testing::await), where a spinning thread would
// take a processor from the work being timed. `holds` must turn true on an event of this thread;
// it is also checked every 20 ms.
inline bool waitUntil(const std::function<bool()> &holds, qint64 timeoutMs = 120'000) {
    QElapsedTimer waited;
    waited.start();
    QTimer tick;
    tick.start(20);
    while (!holds()) {
        if (waited.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace trelvane::bench
