/*
 * Builds what a vault test needs to run on its own: a Device that sets up context, host, reporter
 * and refresher in its constructor, then hands out vaults tied to that context. A test usually
 * creates a Device, asks it for an empty or loaded vault, feeds that vault events made by the free
 * functions at the end, and reads the recording objects afterwards. Those functions share no state
 * and fill in fixed values, so equal arguments describe equal content.
 */
#pragma once
// A simulated device for the personal vault tests: its own engine context and data folder, the
// Linux host as platform (per-user protection included), a recording error reporter and fast
// password derivations; plus short builders of events.

#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_vault/browser_extension_refresher.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "linux/linux_host.h"
#include "model/trelvane_event.h"
#include "testing/await.h"
#include "testing/recording_reporter.h"
#include "utils/core_context.h"
#include "utils/trelvane_files.h"

#include <QTemporaryDir>

#include <memory>

namespace trelvane::perso_vault_test {

// Counts refresh requests instead of performing them. Nothing here resets the count, so a test
// interested in one step compares the value before and after it. The counter is a plain int, so
// calls and reads belong on one thread.
struct CountingRefresher : BrowserExtensionRefresher {
    int count = 0;
    void refreshAllVaultsInBrowserExtensions() override { ++count; }
};

// Member order matters: members are built from top to bottom and destroyed in reverse. The host is
// registered on a context that must already exist, and the temporary folder, removed by its
// destructor, outlives the context that was given its path.
struct Device {
    QTemporaryDir root;
    std::unique_ptr<CoreContext> context;
    host::RegisteredLinuxHost host;
    std::shared_ptr<testing::RecordingReporter> reporter;
    std::shared_ptr<CountingRefresher> refresher;

    // `fastDerivations` false: the application's derivation limits, for the few tests that need
    // a derivation long enough to act while it runs.
    explicit Device(bool fastDerivations = true)
        : context(std::make_unique<CoreContext>(AppFlavor::prod, root.path())),
          host(host::registerLinuxHost(*context)),
          reporter(std::make_shared<testing::RecordingReporter>()),
          refresher(std::make_shared<CountingRefresher>()) {
        // Lowered before the constructor returns, so vaults obtained from this device start out
        // under the short limits.
        if (fastDerivations) {
            context->useMinimumDerivationLimitsForTests();
        }
        // Registered under the interface types, while the members keep the same objects under
        // their concrete types so that tests can inspect them.
        context->registry().registerSingleton<ErrorReporter>(reporter);
        context->registry().registerSingleton<BrowserExtensionRefresher>(refresher);
        // Waits for initialisation to finish, so tests need no setup call of their own before
        // using cryptography.
        testing::await(TrelvaneCryptographyV2::init());
    }

    QString file(const QString &name) {
        return testing::await(TrelvaneFiles::getV6File(*context, name));
    }

    // A new object on each call, owned by the caller. Two calls with the same index give two
    // separate orchestrators over one context; the name stays the same whatever the index.
    std::unique_ptr<PersoVaultOrchestrator> vault(std::int64_t index = 1) {
        return std::make_unique<PersoVaultOrchestrator>(
            *context,
            PersoVaultPublicDescription({.index = index, .name = QStringLiteral("Perso")}));
    }

    // An unlocked-able vault: content loaded with the given password, device 1, registered
    // under "sync-1" unless told otherwise.
    std::unique_ptr<PersoVaultOrchestrator>
    loadedVault(RawPersoVaultContent content = registeredContent(), QString password = "pa55word",
                std::int64_t index = 1) {
        // The default content is produced afresh for each call, so changing one vault's content
        // leaves the next one's starting point intact.
        auto v = vault(index);
        v->_loadContent(std::move(content), std::move(password),
                        QStringLiteral("formatK002-backup"));
        return v;
    }

    // Static, so it can serve as a default argument above and be called without a device. A test
    // can take the result, change a field such as the device index, and pass it to loadedVault.
    static RawPersoVaultContent registeredContent() {
        RawPersoVaultContent content;
        content.metadata = PersoVaultMetadata({.currentDeviceIndex = 1,
                                               .syncID = QStringLiteral("sync-1"),
                                               .syncAuthCode = QStringLiteral("auth-code"),
                                               .syncKey = QStringLiteral("c3luYy1rZXk="),
                                               .lastElementIndex = -1});
        return content;
    }
};

// The minute must be from 0 to 59, because the result is dereferenced directly. For example, at(7)
// is 14:07:09 local time, and a larger minute gives a later moment.
inline DateTime at(int minute) {
    return *DateTime::local(2024, 3, 5, 14, minute, 9, 120458);
}

// The parent is named only by its id, and nothing here checks that it exists: folder("b", "B",
// "a") relies on the test to have created "a".
inline TrelvaneEvent folder(const QString &id, const QString &name, const QString &parent = "0_0") {
    return TrelvaneEvent::createFolder({.elId = id, .name = name, .parentID = parent});
}

// Dated at(0), so a test needing a later change can use at(1) or above.
inline TrelvaneEvent account(const QString &id, const QString &name, const QString &parent = "0_0",
                             QStringList urls = {"https://site.example"},
                             const QString &pwd = "pw") {
    return TrelvaneEvent::createInternetAccount({.elId = id,
                                                 .name = name,
                                                 .urls = std::move(urls),
                                                 .login = "login",
                                                 .pwd = pwd,
                                                 .note = QStringLiteral("note"),
                                                 .totp = std::nullopt,
                                                 .parentID = parent,
                                                 .date = at(0)});
}

inline TrelvaneEvent code(const QString &id, const QString &name, const QString &parent = "0_0") {
    return TrelvaneEvent::createSecureCode({.elId = id,
                                            .name = name,
                                            .code = "1234",
                                            .parentID = parent,
                                            .note = QStringLiteral("n")});
}

inline TrelvaneEvent connector(const QString &id, const QString &name,
                               const QString &parent = "0_0") {
    return TrelvaneEvent::createConnectorAccount({.elId = id,
                                                  .name = name,
                                                  .url = "https://partner.example",
                                                  .login = "user",
                                                  .pwd = "secret",
                                                  .note = QStringLiteral("old"),
                                                  .parentID = parent,
                                                  .date = at(0),
                                                  .accountData = {}});
}

// Changing only the id gives two events with the same server id and key; pass a different serverId
// to describe distinct shared vaults.
inline TrelvaneEvent sharedVault(const QString &id, const QString &serverId = "server-sv",
                                 const QString &key = "c2hhcmVkLWtleQ==") {
    return TrelvaneEvent::createSharedVault({.elId = id, .serverId = serverId, .secretKey = key});
}

} // namespace trelvane::perso_vault_test
