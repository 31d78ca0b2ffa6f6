#pragma once
// A device for the unlock tests: its own engine context and data folder, a client of the
// personal-sync stand-in, and a host whose biometric prompt is scripted. The prompt answers the
// scripted statuses in turn; "ok" (or nothing scripted) lets the real Linux host release the
// protected item, as a user passing the prompt would.

#include "../perso_vault/perso_vault_test_support.h"
#include "api/local_persistors/biometry_persistor.h"
#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "api/trelvane_api.h"
#include "features/sync_notifier/sync_state.h"
#include "testing/fake_host_channel.h"
#include "utils/text_conversions.h"

#include <QQueue>

namespace trelvane::perso_vault_auth_test {

using perso_vault_test::CountingRefresher;
using testing::await;

inline const QString kBackupKey = QByteArray(32, 'k').toBase64();

struct AuthDevice {
    QTemporaryDir root;
    std::unique_ptr<CoreContext> context;
    testing::FakeHostChannel::Registered host;
    std::shared_ptr<host::LinuxHost> linuxHost;
    std::shared_ptr<testing::RecordingReporter> reporter;
    std::shared_ptr<CountingRefresher> refresher;
    std::shared_ptr<TrelvaneApi> api;
    // Host answers of the coming prompts, as {"status": …, "error": …}.
    QQueue<ChannelValue> prompts;

    // `fastDerivations` false: the application's derivation limits for what the vault writes,
    // for the tests that act while an encryption runs.
    explicit AuthDevice(const QUrl &server, bool fastDerivations = true)
        : context(std::make_unique<CoreContext>(AppFlavor::prod, root.path())),
          host(testing::FakeHostChannel::registerWith(*context)),
          reporter(std::make_shared<testing::RecordingReporter>()),
          refresher(std::make_shared<CountingRefresher>()),
          api(std::make_shared<TrelvaneApi>(*context, AppFlavor::prod, "7.1.0", server)) {
        host::LinuxHostOptions options = host::LinuxHostOptions::forContext(*context);
        options.keyStore.useSecretService = false;
        linuxHost = std::make_shared<host::LinuxHost>(std::move(options));
        host.fake->setFallback(linuxHost);
        host.fake->respondAsync("getBiometricSecureItem", [this](ChannelValue arguments) {
            return prompt(std::move(arguments));
        });
        if (fastDerivations) {
            context->useMinimumDerivationLimitsForTests();
        }
        context->registry().registerSingleton<ErrorReporter>(reporter);
        context->registry().registerSingleton<BrowserExtensionRefresher>(refresher);
        context->registry().registerSingleton(api);
        await(TrelvaneCryptographyV2::init());
    }

    QCoro::Task<ChannelValue> prompt(ChannelValue arguments) {
        if (!prompts.isEmpty()) {
            ChannelValue answer = prompts.dequeue();
            if (answer["status"] != "ok") {
                co_return answer;
            }
        }
        // Built apart: a temporary inside a co_await expression is miscompiled by g++ 12.
        MethodCall call{QStringLiteral("getBiometricSecureItem"), std::move(arguments)};
        ChannelValue released = co_await linuxHost->handleMethodCall(std::move(call));
        co_return released;
    }
    int promptsShown() const {
        return static_cast<int>(host.fake->callsOf("getBiometricSecureItem").size());
    }

    std::unique_ptr<PersoVaultOrchestrator> vault(std::int64_t index = 1) {
        return std::make_unique<PersoVaultOrchestrator>(
            *context,
            PersoVaultPublicDescription({.index = index, .name = QStringLiteral("Perso")}));
    }

    // A vault of device 1 not yet registered on the server, with its password backup key, a
    // folder and an account.
    static RawPersoVaultContent content() {
        RawPersoVaultContent c;
        c.metadata = PersoVaultMetadata({.currentDeviceIndex = 1,
                                         .syncID = std::nullopt,
                                         .syncAuthCode = QStringLiteral("auth-code-1"),
                                         .syncKey = QByteArray(32, 's').toBase64(),
                                         .lastElementIndex = 1});
        c.eventQueue = {TrelvaneEvent::generatePasswordBackupKey({.passwordBackupKey = kBackupKey}),
                        perso_vault_test::folder("1_0", "Mail"),
                        perso_vault_test::account("1_1", "Mailbox", "1_0")};
        return c;
    }

    static QString backupLineFor(const QString &password) {
        return TrelvaneCryptographyV2::encryptWithSecretKey(password, safeBase64Decode(kBackupKey));
    }
    static QString passwordInBackupLine(const QString &line) {
        return TrelvaneCryptographyV2::decryptWithSecretKey(line, safeBase64Decode(kBackupKey))
            .value()
            .value_or(QString());
    }

    // Writes the vault file as the vault itself does.
    void writeVault(RawPersoVaultContent c, const QString &password, std::int64_t index = 1) {
        auto writer = vault(index);
        writer->_loadContent(std::move(c), password, backupLineFor(password));
        await(writer->_persist());
    }

    QString dataFile(std::int64_t index = 1) {
        return await(
            TrelvaneFiles::getV6File(*context, QStringLiteral("vault%1.DATA.txt").arg(index)));
    }
    bool hasPasswordSetting(int index = 1) {
        return await(
            HasPasswordPersistor::hasPassword(*LocalStorage::of(*context).settings, index));
    }
    bool usesBiometry(int index = 1) {
        return await(BiometryPersistor::hasBiometrySetup(*context, index));
    }
    const SyncState &indicator() { return synchronizationState(*context).value(); }
};

// The error held by a failed indicator, rethrown; nothing when it shows no failure.
inline void rethrowIndicatorFailure(const SyncState &state) {
    if (state.kind() == SyncState::Kind::failure && state.error()) {
        std::rethrow_exception(state.error());
    }
}

} // namespace trelvane::perso_vault_auth_test
