/*
 * Tests settings, error reporting, biometry setup and the clipboard as wired through a
 * CoreContext. Two tests use the Linux host, give the context a temporary data folder and then
 * read the files written there. The others script a fake host: an answer is set per method name,
 * the operation runs under await, and the test checks its result or the calls the fake recorded.
 * Every test builds its own context on its own temporary folder, so stored settings do not pass
 * from one test to another.
 */
#include "api/local_persistors/biometry_persistor.h"
#include "api/local_persistors/data_protection.h"
#include "api/local_persistors/file_io.h"
#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "errors/platform_error_reporter_client.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/secure_clipboard/trelvane_core_secure_clipboard.h"
#include "linux/linux_host.h"
#include "linux/system_clipboard.h"
#include "testing/await.h"
#include "testing/fake_host_channel.h"
#include "utils/core_context.h"
#include "utils/trelvane_files.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace trelvane;
using trelvane::testing::await;
using trelvane::testing::FakeHostChannel;

namespace {

// The folder is declared before the context because members are destroyed in reverse order: the
// context goes first, while its data folder still exists.
struct Device {
    QTemporaryDir root;
    std::unique_ptr<CoreContext> context;
    Device() {
        context = std::make_unique<CoreContext>(AppFlavor::prod, root.path());
        host::registerLinuxHost(*context);
    }
    // Asks the product's own resolver for the path, so the tests need not know how a short name
    // such as "uuid" maps to a file in the data folder.
    QString file(const QString &name) { return await(TrelvaneFiles::getV6File(*context, name)); }
};

} // namespace

TEST(LocalStorageTest, SettingsAreProtectedForTheUserAndSurviveARestart) {
    Device device;
    auto &storage = LocalStorage::of(*device.context);
    // Of the nested braces, the outer pair is the list, the next one object and the inner one its
    // key and value. That is why the check after the restart reads element 0 and then the key.
    await(
        storage.settings->set("AUTHORIZED_SOCKET_CLIENTS",
                              nlohmann::ordered_json::array({{{"secretKeyBase64", "c2VjcmV0"}}})));
    // Reading the bytes directly goes around the store, which would hand back the value already
    // unprotected.
    const QByteArray raw = readWholeFile(device.file("settings.json"));
    EXPECT_TRUE(raw.startsWith("TRELVANE-PROTECTED-1:"));
    EXPECT_FALSE(raw.contains("c2VjcmV0"));

    // The same user, a new run of the engine on the same data folder.
    CoreContext again(AppFlavor::prod, device.root.path());
    // The second context has its own registry, so the host must be registered on it too before its
    // storage is used.
    host::registerLinuxHost(again);
    const auto clients =
        await(LocalStorage::of(again).settings->getJson("AUTHORIZED_SOCKET_CLIENTS"));
    ASSERT_TRUE(clients);
    EXPECT_EQ((*clients)[0]["secretKeyBase64"], "c2VjcmV0");
}

TEST(LocalStorageTest, LogAndDeviceIdentifierLiveInTheDataFolder) {
    Device device;
    await(initializeErrorReporter(*device.context));
    const QString id = await(LocalStorage::of(*device.context).deviceUuid->get());
    // The file holds the bare identifier, with no newline and no protection marker.
    EXPECT_EQ(readWholeFile(device.file("uuid")), id.toUtf8());
    const QString log =
        device.file("local-" + QDate::currentDate().toString("yyyy-MM-dd") + ".log");
    EXPECT_EQ(readWholeFile(log), "initializing ErrorReporter\n");
    // Compares addresses: the registry and the storage must share one reporter object, not two
    // that each know half of the state.
    EXPECT_EQ(device.context->registry().get<ErrorReporter>().get(),
              LocalStorage::of(*device.context).errorReporter.get());
}

TEST(LocalStorageTest, ReporterUploadsThroughTheHostOnlyWhenEnabled) {
    QTemporaryDir root;
    CoreContext context(AppFlavor::prod, root.path());
    auto host = FakeHostChannel::registerWith(context);
    host.fake->answer("makeProxiedNativeRequest",
                      ChannelValue{{"success", true},
                                   {"responseStatusCode", 200},
                                   {"responseContentAsBytes", ChannelValue::binary({})}});
    auto logger = std::make_shared<LocalLogger>(
        [path = root.path()]() -> QCoro::Task<QString> { co_return path; });
    SentryErrorReporter reporter(logger, "https://reports.example/api/1?k=v");
    auto uploader =
        getPlatformErrorReporterClient(context, QUrl("https://reports.example/api/1?k=v"));
    bool started = false;
    auto onStarted = [&]() -> QCoro::Task<void> {
        started = true;
        co_return;
    };
    auto userId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device-1"); };
    await(reporter.initialize(AppFlavor::prod, onStarted, "6.0.0", "windows", userId, uploader));
    EXPECT_TRUE(started);
    EXPECT_TRUE(reporter.enabled());
    // make_exception_ptr supplies the exception without a throw and catch here. Besides the
    // returned id, the recorded host call below proves that the report was really sent.
    const QString id = await(reporter.reportException(
        "at test", std::make_exception_ptr(WrongMasterPasswordException())));
    EXPECT_NE(id, "debug_log");
    const auto calls = host.fake->callsOf("makeProxiedNativeRequest");
    ASSERT_EQ(calls.size(), 1);
    // The query belongs to the path that the host receives. The report itself travels as binary
    // data, so it has to be unwrapped with get_binary before it can be parsed.
    EXPECT_EQ(calls[0].arguments["path"], "/api/1?k=v");
    EXPECT_EQ(calls[0].arguments["timeoutSeconds"], 3);
    const auto body = nlohmann::json::parse(calls[0].arguments["dataBytes"].get_binary());
    // The platform name given to initialize and the flavor are joined: "windows" and prod give
    // "windows-prod".
    EXPECT_EQ(body["environment"], "windows-prod");
    EXPECT_EQ(body["user"]["id"], "device-1");

    SentryErrorReporter devReporter(logger, "https://reports.example/api/1");
    // The callback sets the same captured flag for both reporters, so it is cleared here.
    // Otherwise the first run would satisfy the check for the second.
    started = false;
    await(devReporter.initialize(AppFlavor::dev, onStarted, "6.0.0", "windows", userId, uploader));
    EXPECT_TRUE(started);
    // The dev flavor turns reporting off although an address and an uploader are supplied, yet the
    // start callback still runs.
    EXPECT_FALSE(devReporter.enabled());
}

TEST(LocalStorageTest, BiometrySetupRefusedLeavesTheSettingOn) {
    QTemporaryDir root;
    CoreContext context(AppFlavor::prod, root.path());
    auto host = FakeHostChannel::registerWith(context);
    // Settings stay writable here whatever the scripted host refuses.
    struct Identity : DataProtection {
        // Leaves the bytes as they are, and isProtected answers false to match, so the settings
        // file stays plain.
        QCoro::Task<QByteArray> protect(QByteArray plain) override { co_return plain; }
        QCoro::Task<QByteArray> unprotect(QByteArray stored) override { co_return stored; }
        bool isProtected(const QByteArray &) const override { return false; }
    };
    context.registry().registerSingleton<DataProtection>(std::make_shared<Identity>());
    // The host has no application key and refuses to store one.
    host.fake->answer("getKeychainItem", ChannelValue{{"success", true}, {"itemValue", nullptr}});
    host.fake->answer("upsertBiometricSecureItem",
                      ChannelValue{{"status", "error"}, {"error", "refused"}});
    // The refusal reaches the caller as an exception, but the setting for vault 3 is already on
    // and is not rolled back. Vault 4 shows that the setting is kept per vault index.
    EXPECT_THROW(await(BiometryPersistor::setupBiometry(context, 3, "master")),
                 BiometrySetupException);
    EXPECT_TRUE(await(BiometryPersistor::hasBiometrySetup(context, 3)));
    EXPECT_FALSE(await(BiometryPersistor::hasBiometrySetup(context, 4)));

    host.fake->answer("getBiometryAvailability", "available_and_enrolled");
    EXPECT_TRUE(await(BiometryPersistor::isBiometryAvailable(context)));
    // A new answer replaces the old one. The check after it fails if the first availability result
    // is cached instead of asking the host again.
    host.fake->answer("getBiometryAvailability", "not_available");
    EXPECT_FALSE(await(BiometryPersistor::isBiometryAvailable(context)));
}

TEST(LocalStorageTest, ClipboardCopiesBySensitivity) {
    QTemporaryDir root;
    CoreContext context(AppFlavor::prod, root.path());
    auto host = FakeHostChannel::registerWith(context);
    host::SystemClipboard::registerWith(context);
    host.fake->answer("copySensitiveDataToClipboard", nullptr);
    // The first flag sends the text to the host and the second picks its lifetime: true gives 45
    // seconds, false gives 0. With the first flag false the text goes to the Qt clipboard instead,
    // so three copies make two host calls.
    await(TrelvaneCoreSecureClipboard::setClipboard(context, "p1", true, true));
    await(TrelvaneCoreSecureClipboard::setClipboard(context, "p2", true, false));
    await(TrelvaneCoreSecureClipboard::setClipboard(context, "plain", false, true));
    const auto calls = host.fake->callsOf("copySensitiveDataToClipboard");
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].arguments["secondsToLive"], 45);
    EXPECT_EQ(calls[1].arguments["secondsToLive"], 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "plain");
}
