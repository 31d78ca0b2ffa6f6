// The device holders over the real engine and the personal-sync stand-in: a new personal vault
// holds this device alone, the server's statuses reach the tiles' holders, and the version check
// of the share and move menus waits for a list still loading.

#include "app/features/devices/all_devices_up_to_version.h"
#include "app/features/devices/device_records.h"
#include "app/features/trusted_contacts/contact.h"
#include "app/shell/app_context.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "testing/await.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "testing/silent_connectivity.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "trelvane_core.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <stdexcept>

namespace trelvane::app::engine_devices_test {
namespace {

using test_support::waitUntil;

using testing::SilentConnectivity;

ProAuthorizedDevice proDevice(const char *version) {
    ProAuthorizedDevice device;
    device.deviceName = QStringLiteral("Desk");
    device.appVersion = QString::fromLatin1(version);
    return device;
}

QCoro::Task<QList<ProAuthorizedDevice>>
devicesLater(std::optional<QList<ProAuthorizedDevice>> answer) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(30));
    if (!answer) {
        throw std::runtime_error("the organisation's server did not answer");
    }
    co_return *answer;
}

// Two personal vaults, "Family" and "Work", unlocked, registered on the stand-in.
struct EngineDevicesTest : ::testing::Test {
    void SetUp() override {
        app.core.useMinimumDerivationLimitsForTests();
        testing::await(TrelvaneCryptographyV2::init());
        ASSERT_TRUE(sync.start());
        TrelvaneCore::Options engine;
        engine.syncServerUrl = sync.baseUrl();
        engine.connectivitySource = [] { return std::make_unique<SilentConnectivity>(); };
        testing::await(TrelvaneCore::initialize(app.core, engine));
        auto &registry = TrelvaneCore::instance(app.core).vaultList();
        family = testing::await(registry.createPersoVault(QStringLiteral("Family"))).index();
        work = testing::await(registry.createPersoVault(QStringLiteral("Work"))).index();
        testing::await(vault(family)->authWithoutPassword());
        testing::await(vault(work)->authWithoutPassword());
        // Made on this device alone: registered as their first synchronisation would.
        testing::await(vault(family)->_ensureVaultServerRegistration());
        testing::await(vault(work)->_ensureVaultServerRegistration());
    }

    AppContext &context() { return app.window->app(); }
    std::shared_ptr<PersoVaultOrchestrator> vault(std::int64_t index) {
        return TrelvaneCore::instance(app.core).personalVault(index);
    }

    testing::PersonalSyncStandIn sync;
    test_support::HostedApp app;
    std::int64_t family = -1;
    std::int64_t work = -1;
};

TEST_F(EngineDevicesTest, ANewVaultHoldsThisDeviceAloneAndNeedsAnother) {
    context().setCurrentVault({false, family});
    const QList<Device> devices = persoDeviceList(context());
    ASSERT_EQ(devices.size(), 1);
    EXPECT_TRUE(needsMoreDevice(context()));
    EXPECT_TRUE(contactList(context()).isEmpty());

    // Locked: no device known, so one is still needed.
    vault(family)->lock();
    EXPECT_TRUE(persoDeviceList(context()).isEmpty());
    EXPECT_TRUE(needsMoreDevice(context()));

    // Computed while locked: false until the current vault changes.
    EXPECT_FALSE(isCurrentDevice(context(), devices.first().index));
    testing::await(vault(family)->authWithoutPassword());
    EXPECT_FALSE(isCurrentDevice(context(), devices.first().index));
    context().setCurrentVault({false, work});
    (void)isCurrentDevice(context(), devices.first().index);
    context().setCurrentVault({false, family});
    EXPECT_TRUE(isCurrentDevice(context(), devices.first().index));
    EXPECT_FALSE(isCurrentDevice(context(), devices.first().index + 1));
}

TEST_F(EngineDevicesTest, TheServerStatusesReachTheDeviceHolders) {
    context().setCurrentVault({false, family});
    const std::int64_t mine = persoDeviceList(context()).first().index;
    std::shared_ptr<DeviceStatusList> list = DeviceStatusList::of(context());
    // One list per vault, however many tiles read it.
    EXPECT_EQ(DeviceStatusList::of(context()), list);
    const auto tile = DeviceStatusHolder::deviceStatus(context(), mine);
    const auto stranger = DeviceStatusHolder::deviceStatus(context(), mine + 5);
    ASSERT_TRUE(waitUntil([&] { return !list->value().isLoading(); }));
    ASSERT_TRUE(list->value().hasData());
    ASSERT_EQ(list->value().data->size(), 1);
    ASSERT_TRUE(tile->value().hasData());
    EXPECT_EQ(tile->value().data->deviceIndex, mine);
    EXPECT_FALSE(tile->value().data->outOfSync);
    EXPECT_TRUE(stranger->value().hasError());

    // Every new state of the vault asks again: the server failing now shows as an error.
    sync.injectFault(QStringLiteral("/api2/get-device-sync-statuses"),
                     testing::HttpFault::serverError(), 1000);
    vault(family)->initWithEvents();
    ASSERT_TRUE(waitUntil([&] { return list->value().hasError(); }));
    EXPECT_TRUE(tile->value().hasError());

    // A professional vault has no such statuses.
    context().setCurrentVault({true, 500});
    const auto pro = DeviceStatusList::of(context());
    ASSERT_TRUE(waitUntil([&] { return !pro->value().isLoading(); }));
    EXPECT_TRUE(pro->value().hasError());
}

TEST_F(EngineDevicesTest, TheVersionCheckWaitsForAListStillLoading) {
    context().setCurrentVault({false, work});
    // Read at once, before anything asked the list: it is still on its way.
    EXPECT_FALSE(allDevicesUpToVersionNow(context(), QStringLiteral("0.0.1")));
    EXPECT_TRUE(testing::await(allDevicesUpToVersion(context(), QStringLiteral("0.0.1"))));
    EXPECT_TRUE(allDevicesUpToVersionNow(context(), QStringLiteral("0.0.1")));
    EXPECT_FALSE(testing::await(allDevicesUpToVersion(context(), QStringLiteral("999.0.0"))));

    // Asked when the vault screen opens: there for the menus' first read.
    context().setCurrentVault({false, family});
    prefetchDeviceLists(context());
    EXPECT_TRUE(
        waitUntil([&] { return allDevicesUpToVersionNow(context(), QStringLiteral("0.0.1")); }));
}

TEST_F(EngineDevicesTest, AProfessionalVaultIsJudgedByItsAuthorisedDevices) {
    DeviceLists &lists = DeviceLists::of(app.core);
    QList<std::optional<QList<ProAuthorizedDevice>>> answers = {
        QList{proDevice("7.1.0"), proDevice("8.0.0")},
        QList{proDevice("7.1.0"), proDevice("7.0.9")},
        QList<ProAuthorizedDevice>(),
        std::nullopt,
        QList{proDevice("7.2.0")},
    };
    int requests = 0;
    lists.setProFetch([&](std::int64_t) { return devicesLater(answers.value(requests++)); });
    context().setCurrentVault({true, 500});
    const QString minimum = QStringLiteral("7.1.0");

    EXPECT_FALSE(needsMoreDevice(context())); // loading
    EXPECT_FALSE(allDevicesUpToVersionNow(context(), minimum));
    const struct {
        const char *name;
        bool upToVersion;
        bool needsMore;
    } steps[] = {
        {"all recent", true, false},
        {"one old device", false, false},
        {"no device", true, true},
        {"failed", false, false},
        {"a single recent device", true, true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(testing::await(allDevicesUpToVersion(context(), minimum)), step.upToVersion);
        EXPECT_EQ(allDevicesUpToVersionNow(context(), minimum), step.upToVersion);
        EXPECT_EQ(needsMoreDevice(context()), step.needsMore);
        lists.invalidate(500);
    }
    EXPECT_EQ(requests, 5);
}

} // namespace
} // namespace trelvane::app::engine_devices_test
