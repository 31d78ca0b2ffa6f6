#pragma once
// The harness's window over an engine context with the desktop's host, so that settings are
// read and written as the application does; and a bounded wait that a GoogleTest check can use
// (the toolkit's QTRY_ macros only end a QtTest function).

#include "linux/linux_host.h"
#include "testing/app/app_harness.h"
#include "testing/app/try_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <functional>

namespace trelvane::app::test_support {

struct HostedApp : testing::AppHarness {
    // Requests still in flight (an opened vault's synchronisation) end before the engine goes:
    // a late reply would reach an engine that no longer exists.
    ~HostedApp() {
        // A fixture's own toast sink is declared after the harness and is gone already: a late
        // failure of the work drained below must not reach it.
        window->app().setToastSink(nullptr);
        // None for a while: what a reply started (the rest of a synchronisation) may ask again.
        QElapsedTimer quiet;
        quiet.start();
        testing::waitFor(
            [&] {
                if (host::NativeHttpClient::inFlight() != 0) {
                    quiet.restart();
                }
                return quiet.elapsed() >= 200;
            },
            20'000);
    }
    host::RegisteredLinuxHost linuxHost = host::registerLinuxHost(core);
};

// Lets the event loop run until `holds`, for at most `timeoutMs`; whether it held.
inline bool waitUntil(const std::function<bool()> &holds, int timeoutMs = 5000) {
    return testing::waitFor(holds, timeoutMs);
}

} // namespace trelvane::app::test_support
