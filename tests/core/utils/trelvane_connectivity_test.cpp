/*
 * Drives the connectivity watcher with scripted network reports and counts how often it runs its
 * reconnect callback and changes its value. ScriptedSource gives its first report from start,
 * which has run by the time the watcher is constructed, and later ones when the test calls report.
 * A second test uses the platform's own source, whose answer depends on the machine, so it works
 * out the expected value from QNetworkInformation first.
 */
#include "utils/trelvane_connectivity.h"

#include <gtest/gtest.h>

#include <QNetworkInformation>
#include <QSignalSpy>

#include <vector>

using trelvane::ConnectivityResult;
using trelvane::ConnectivitySource;
using trelvane::TrelvaneConnectivity;

namespace {

// Reports what the test tells it to; the first report is the state at start.
class ScriptedSource : public ConnectivitySource {
  public:
    // An empty initial value means that start reports nothing, as on a platform that has not
    // answered yet.
    explicit ScriptedSource(std::optional<ConnectivityResult> initial) : m_initial(initial) {}
    void start() override {
        if (m_initial) {
            emit connectivityChanged(*m_initial);
        }
    }
    void report(ConnectivityResult result) { emit connectivityChanged(result); }

  private:
    std::optional<ConnectivityResult> m_initial;
};

using R = ConnectivityResult;

} // namespace

TEST(TrelvaneConnectivity, ReconnectCallbackRunsOnlyWhenTheNetworkComesBack) {
    struct Case {
        const char *name;
        std::vector<R> reports;
        int reconnects;
        bool finalValue;
        int valueChanges;
    };
    // A reconnect needs an earlier "none": wifi as the first report changes the value but is no
    // reconnect. Repeated "none" and the move from wifi to mobile change nothing, so the long
    // sequence has three changes and two reconnects.
    const Case cases[] = {
        {"none, wifi", {R::none, R::wifi}, 1, true, 1},
        {"wifi", {R::wifi}, 0, true, 1},
        {"wifi, none, ethernet", {R::wifi, R::none, R::ethernet}, 1, true, 3},
        {"none", {R::none}, 0, false, 0},
        {"none, none, wifi, mobile, none, other",
         {R::none, R::none, R::wifi, R::mobile, R::none, R::other},
         2,
         true,
         3},
        {"nothing yet", {}, 0, false, 0},
    };
    for (const Case &c : cases) {
        std::optional<R> first;
        if (!c.reports.empty()) {
            first = c.reports.front();
        }
        auto source = std::make_unique<ScriptedSource>(first);
        // Ownership moves into the watcher below, so this plain pointer is used only while the
        // watcher is alive.
        ScriptedSource *script = source.get();
        int reconnects = 0;
        TrelvaneConnectivity connectivity([&] { ++reconnects; }, std::move(source));
        QSignalSpy changes(&connectivity, &TrelvaneConnectivity::valueChanged);
        // The spy can be attached only after construction and misses the first report. For "wifi,
        // none, ethernet" this adds 1 to the 2 changes the spy sees.
        int changeCount = first && *first != R::none ? 1 : 0; // the first report, already seen
        for (std::size_t i = 1; i < c.reports.size(); ++i) {
            script->report(c.reports[i]);
        }
        changeCount += static_cast<int>(changes.count());
        EXPECT_EQ(reconnects, c.reconnects) << c.name;
        EXPECT_EQ(connectivity.value(), c.finalValue) << c.name;
        EXPECT_EQ(changeCount, c.valueChanges) << c.name;
    }
}

TEST(TrelvaneConnectivity, PlatformWatcherNeverReportsOfflineWithoutProof) {
    int reconnects = 0;
    TrelvaneConnectivity connectivity([&] { ++reconnects; });
    QNetworkInformation *info = QNetworkInformation::instance();
    // instance() is null when no backend is loaded. Offline needs all three: a backend, its
    // support for reachability and a clear "disconnected".
    const bool provablyOffline =
        info && info->supports(QNetworkInformation::Feature::Reachability) &&
        info->reachability() == QNetworkInformation::Reachability::Disconnected;
    // Without a backend, or with one that cannot tell, the network counts as available at once.
    EXPECT_EQ(connectivity.value(), !provablyOffline);
    // Becoming available at start is not a return of the network.
    EXPECT_EQ(reconnects, 0);
}
