// Three devices of one vault making concurrent changes while the server drops answers, fails and
// lags: after a final round without faults every device holds the same log and state, and every
// change made is in it once (unless a newer edition of the same field replaced it).
#include "sync_test_support.h"

#include <QHash>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace trelvane::perso_sync_test {
using trelvane::testing::HttpFault;
using trelvane::testing::PersonalSyncStandIn;
using trelvane::testing::RequestMatch;

namespace {

class Convergence {
  public:
    explicit Convergence(quint64 seed) : m_random(seed), m_server(seed) {}

    void run() {
        ASSERT_TRUE(m_server.start());
        for (int i = 0; i < 3; ++i) {
            m_devices.push_back(std::make_unique<SyncDevice>(m_server.baseUrl()));
        }
        createVault(*m_devices[0]);
        sync(*m_devices[0]);
        for (int i = 1; i < 3; ++i) {
            joinVault(*m_devices[i], *m_devices[0], i + 1);
            sync(*m_devices[i]);
        }
        for (int round = 0; round < 12; ++round) {
            for (auto &device : m_devices) {
                const int changes = pick(0, 3);
                for (int i = 0; i < changes; ++i) {
                    change(*device);
                }
            }
            synchroniseSomeTogether();
        }
        m_server.clearFaults();
        for (int pass = 0; pass < 2; ++pass) {
            for (auto &device : m_devices) {
                sync(*device);
            }
        }
        check();
    }

  private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    // A new date for each edition, so that the newest edition is well defined.
    DateTime nextDate() {
        return DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000 + ++m_clock * 1000,
                                                    false);
    }

    void make(SyncDevice &device, TrelvaneEvent event) {
        m_made.append(event);
        device.vault->_queueEvent(std::move(event));
    }

    void change(SyncDevice &device) {
        const auto state = device.vault->initWithEvents();
        const auto &accounts = state->internetAccounts();
        const auto &folders = state->folders();
        const QString tag = QString::number(++m_counter);
        switch (pick(0, 5)) {
        case 0:
            make(device, perso_vault_test::folder(device.vault->_nextElementID(), "F" + tag));
            return;
        case 1:
            make(device, perso_vault_test::account(device.vault->_nextElementID(), "A" + tag));
            return;
        default:
            break;
        }
        if (accounts.isEmpty()) {
            return;
        }
        const QString id = accounts[pick(0, static_cast<int>(accounts.size()) - 1)].id();
        switch (pick(2, 5)) {
        case 2:
            make(device, TrelvaneEvent::editInternetAccountLogin(
                             {.elId = id, .login = "L" + tag, .date = nextDate()}));
            return;
        case 3:
            make(device, TrelvaneEvent::editInternetAccountName(
                             {.elId = id, .name = "N" + tag, .date = nextDate()}));
            return;
        case 4:
            if (!folders.isEmpty()) {
                const QString to = folders[pick(0, static_cast<int>(folders.size()) - 1)].id();
                make(device, TrelvaneEvent::moveInternetAccount(
                                 {.elId = id, .parentID = to, .date = nextDate()}));
            }
            return;
        default:
            make(device, TrelvaneEvent::deleteInternetAccount({.elId = id}));
            return;
        }
    }

    void injectSomeFault(std::int64_t deviceIndex) {
        static const QString paths[] = {"/api2/get-perso-vault-events",
                                        "/api2/update-perso-vault-events",
                                        "/api2/update-device-sync-status"};
        const QString &path = paths[pick(0, 2)];
        const RequestMatch match =
            RequestMatch().vault(*m_devices[0]->metadata().syncID()).device(deviceIndex);
        switch (pick(0, 5)) {
        case 0:
            m_server.injectFault(path, HttpFault::dropMidAnswer(), 1, match);
            break;
        case 1:
            m_server.injectFault(path, HttpFault::serverError(), 1, match);
            break;
        case 2:
            m_server.injectFault(path, HttpFault::html(), 1, match);
            break;
        case 3:
            m_server.injectFault(path, HttpFault::delayed(std::chrono::milliseconds(pick(1, 30))),
                                 1, match);
            break;
        default:
            break; // this run goes through
        }
    }

    // Some devices start a synchronisation at the same time; a run that meets a fault fails.
    void synchroniseSomeTogether() {
        m_server.clearFaults();
        std::vector<QCoro::Task<void>> running;
        for (auto &device : m_devices) {
            if (pick(0, 3) == 0) {
                continue;
            }
            injectSomeFault(device->metadata().currentDeviceIndex());
            running.push_back(synchronise(*device->vault));
        }
        for (auto &task : running) {
            try {
                await(std::move(task));
            } catch (const std::exception &) {
                // Failed runs are what this test is about; the next one catches up.
            }
        }
    }

    void check() {
        const QList<TrelvaneEvent> log = m_devices[0]->vault->_allVaultEvents();
        for (auto &device : m_devices) {
            EXPECT_TRUE(device->content().eventQueue.isEmpty());
            EXPECT_EQ(texts(device->vault->_allVaultEvents()), texts(log));
            EXPECT_EQ(stateSummary(*device), stateSummary(*m_devices[0]));
        }
        const auto snapshot = m_server.model().snapshot();
        EXPECT_EQ(static_cast<qsizetype>(
                      snapshot.vaults.at(*m_devices[0]->metadata().syncID()).log.events.size()),
                  log.size());

        // Every change made is in the log, as many times as it was made at most: a change made
        // alike on two devices (a deletion of the same account) may be there once. Only an
        // edition that a newer edition of the same field replaced may be missing.
        QHash<QString, int> madeTimes;
        for (const TrelvaneEvent &event : m_made) {
            ++madeTimes[event.toString()];
        }
        for (const TrelvaneEvent &event : m_made) {
            const auto held = log.count(event);
            EXPECT_LE(held, madeTimes[event.toString()]) << event.toString().toStdString();
            if (held > 0) {
                continue;
            }
            const auto edition = EditionEvent::of(event);
            const bool replaced =
                edition && std::any_of(log.begin(), log.end(), [&](const TrelvaneEvent &other) {
                    const auto newer = EditionEvent::of(other);
                    return other.kind() == event.kind() && newer &&
                           newer->elId() == edition->elId() &&
                           newer->date().isAfter(edition->date());
                });
            EXPECT_TRUE(replaced) << "lost: " << event.toString().toStdString();
        }
        EXPECT_EQ(m_server.protocolViolations(), QStringList());
    }

    std::mt19937_64 m_random;
    PersonalSyncStandIn m_server;
    std::vector<std::unique_ptr<SyncDevice>> m_devices;
    QList<TrelvaneEvent> m_made;
    int m_counter = 0;
    std::int64_t m_clock = 0;
};

TEST(PersoVaultConvergenceTest, ThreeDevicesConvergeUnderServerFaults) {
    // TRELVANE_SYNC_SEED replays one seed.
    std::vector<quint64> seeds = {1, 2, 3};
    if (const char *given = std::getenv("TRELVANE_SYNC_SEED")) {
        seeds = {std::strtoull(given, nullptr, 10)};
    }
    for (const quint64 seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Convergence(seed).run();
    }
}

} // namespace

} // namespace trelvane::perso_sync_test
