#pragma once
// What the benchmarks that run the engine or the window share: a network that never changes, and
// the event loop run until what is awaited has happened.

#include "utils/trelvane_connectivity.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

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

} // namespace trelvane::bench
