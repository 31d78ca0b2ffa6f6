#pragma once
// A simulated device for the professional vault controller tests: its own engine context and
// data folder, the Linux host as platform, a recording error reporter and a counting
// browser-extension refresher; enrolment and unlock against the organisation stand-in through
// the controller's own client, as the vault registry does them.

#include "../perso_vault/perso_vault_test_support.h"
#include "api/local_persistors/local_storage.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_vault/browser_extension_refresher.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "linux/linux_host.h"
#include "model/trelvane_event.h"
#include "testing/await.h"
#include "testing/org_server/org_server_http.h"
#include "testing/recording_reporter.h"
#include "utils/core_context.h"
#include "utils/trelvane_files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <variant>

namespace trelvane::pro_controller_test {

using trelvane::testing::await;

inline QString q(const char *text) {
    return QString::fromUtf8(text);
}

inline const DateTime kDate = *DateTime::local(2024, 2, 3, 4, 5, 6);

using perso_vault_test::CountingRefresher;

inline RedEvoraPublicDescription proDescription(const QString &serverUrl, const QString &email,
                                                const QString &deviceId, std::int64_t index) {
    RedEvoraPublicDescription::Fields fields;
    fields.index = index;
    fields.deviceId = deviceId;
    fields.email = email;
    fields.config = RedEvoraConfig(RedEvoraConfig::Fields{q("Acme")});
    fields.serverUrl = serverUrl;
    fields.deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>();
    return RedEvoraPublicDescription(std::move(fields));
}

// Devices made while this is on write their vault's texts at the library's minimum derivation
// limits: the suites derive keys hundreds of times. A test whose step must still be under way
// when the next one comes turns it off for its devices.
inline bool &minimumDerivationLimitsForDevices() {
    static bool minimum = true;
    return minimum;
}

struct Device {
    QTemporaryDir root;
    std::unique_ptr<CoreContext> context;
    host::RegisteredLinuxHost host;
    std::shared_ptr<testing::RecordingReporter> reporter;
    std::shared_ptr<CountingRefresher> refresher;
    std::unique_ptr<RedEvoraOrchestrator> vault;

    explicit Device(const QString &serverUrl = q("http://127.0.0.1:9"),
                    const QString &email = q("ann@example.org"),
                    const QString &deviceId = q("device-1"), std::int64_t index = 1)
        : context(std::make_unique<CoreContext>(AppFlavor::prod, root.path())),
          host(host::registerLinuxHost(*context)),
          reporter(std::make_shared<testing::RecordingReporter>()),
          refresher(std::make_shared<CountingRefresher>()) {
        if (minimumDerivationLimitsForDevices()) {
            context->useMinimumDerivationLimitsForTests();
        }
        context->registry().registerValue(q("APP_VERSION"), q("6.1.0"));
        context->registry().registerSingleton<ErrorReporter>(reporter);
        context->registry().registerSingleton<BrowserExtensionRefresher>(refresher);
        await(TrelvaneCryptographyV2::init());
        vault = std::make_unique<RedEvoraOrchestrator>(
            *context, proDescription(serverUrl, email, deviceId, index));
    }

    QString file(const QString &name) { return await(TrelvaneFiles::getV6File(*context, name)); }
    QString offlineCacheFile() {
        return file(QStringLiteral("vault%1.OFFLINE_CACHE.json").arg(vault->vaultIndex()));
    }
    int index() const { return static_cast<int>(vault->vaultIndex()); }

    // Enrolment as the registry runs it: both device key pairs stored, access granted, then the
    // first data.
    void enrol(const QString &password) {
        LocalStorage &storage = LocalStorage::of(*context);
        const Base64KeyPair signing = TrelvaneCryptographyV2::generateSigningKeyPair();
        const Base64KeyPair backup = TrelvaneCryptographyV2::generateEncryptionKeyPair();
        await(storage.deviceAuthenticationKeyPairs->set(
            index(), StoredKeyPair{signing.publicKey(), signing.privateKey()}));
        await(storage.devicePasswordBackupKeyPairs->set(
            index(), StoredKeyPair{backup.publicKey(), backup.privateKey()}));
        TrelvaneProApi &api = vault->proApi();
        ASSERT_EQ(await(api.requestDeviceAccess(q("Laptop"), signing.publicKey(), q("desktop"),
                                                InstallType::msi, q("Debian 12"))),
                  DeviceAccessRequestResult::authorized);
        const AuthenticationChallenges challenges = await(api.getAuthenticationChallenges(false));
        ASSERT_TRUE(std::holds_alternative<DeviceChallenge>(challenges));
        await(vault->setupVirginData(std::get<DeviceChallenge>(challenges), password));
    }

    // The online unlock as the registry runs it.
    QList<std::exception_ptr> unlock(const QString &password) {
        vault->proApi().setMasterPassword(password);
        await(vault->proApi().fullReauth());
        return await(vault->initVaultData(true));
    }

    QList<std::exception_ptr> unlockOffline(const QString &password) {
        vault->proApi().setMasterPassword(password);
        const auto cache = await(RedEvoraOfflineCache::readOfflineCache(*context, index()));
        if (!cache) {
            throw std::runtime_error("no offline cache");
        }
        return await(vault->initVaultDataOffline(*cache));
    }

    // Queues events built from the content (ids drawn there), as item operations do.
    void queue(const std::function<QList<TrelvaneEvent>(RawRedEvoraContent &)> &build) {
        await(vault->queueEvents(build));
    }
};

// The type name of each error of a load, in order.
inline QStringList errorNames(const QList<std::exception_ptr> &errors) {
    QStringList names;
    for (const std::exception_ptr &error : errors) {
        try {
            std::rethrow_exception(error);
        } catch (const TrelvaneCoreException &e) {
            names.append(QString::fromLatin1(e.typeName()));
        } catch (const std::exception &e) {
            names.append(QString::fromUtf8(e.what()));
        }
    }
    return names;
}

inline TrelvaneEvent createFolder(const QString &id, const QString &name, const QString &parent) {
    return TrelvaneEvent::createFolder({.elId = id, .name = name, .parentID = parent});
}

inline TrelvaneEvent createAccount(const QString &id, const QString &name, const QString &parent,
                                   const QString &password = q("pw")) {
    return TrelvaneEvent::createInternetAccount({.elId = id,
                                                 .name = name,
                                                 .urls = {q("https://mail.example")},
                                                 .login = q("ann"),
                                                 .pwd = password,
                                                 .note = std::nullopt,
                                                 .totp = std::nullopt,
                                                 .parentID = parent,
                                                 .date = kDate});
}

inline const QString kPassword = QStringLiteral("correct horse battery");

// One organisation stand-in over loopback HTTP for a whole suite, and a user of its own for
// every test (named after the test).
class OrganisationSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_org = new testing::OrgServerHttp();
        ASSERT_TRUE(s_org->start());
        s_org->standIn().setBankConfig(q("Acme"));
        s_org->standIn().setAccessPolicy(testing::OrgAccessPolicy::Authorized);
        s_org->standIn().setSharedVaultIdStart(12);
    }
    static void TearDownTestSuite() {
        delete s_org;
        s_org = nullptr;
    }
    void SetUp() override {
        m_email =
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                .toLower() +
            q("@example.org");
        server().addUser(m_email);
        // The server serves the whole suite: each test counts only its own requests.
        server().clearRequestLog();
    }
    void TearDown() override { EXPECT_EQ(server().protocolViolations(), QStringList()); }

    static testing::OrgServerStandIn &server() { return s_org->standIn(); }
    std::unique_ptr<Device> device(const char *deviceId = "device-1") {
        return std::make_unique<Device>(s_org->baseUrl(), m_email, q(deviceId));
    }
    // A shared vault created on the server for the vault's user; `readable` false seals a key
    // that does not open its content.
    static std::int64_t createSharedVault(RedEvoraOrchestrator &vault, const char *name,
                                          bool readable = true) {
        const QByteArray key = TrelvaneCryptographyV2::generateSecretKeyForEncryption();
        const QByteArray sealedKey =
            readable ? key : TrelvaneCryptographyV2::generateSecretKeyForEncryption();
        const std::string content = RawProSharedVaultContent::empty().toJson().dump();
        const QString encrypted =
            TrelvaneCryptographyV2::encryptWithSecretKey(QString::fromStdString(content), key);
        const QString sealed = TrelvaneCryptographyV2::encryptWithPublicKey(
            QString::fromLatin1(sealedKey.toBase64()),
            vault._rawRedEvoraContent().sharingKeyPair.publicKey());
        return await(vault.proApi().createProSharedVault(encrypted, sealed, q(name))).sharedVaultId;
    }
    // The content the server holds for the user, under `password`.
    RawRedEvoraContent serverContent(const QString &password = kPassword) const {
        const DecryptionResult opened = await(TrelvaneCryptographyV2::decryptWithPassword(
            server().vault(m_email)->encryptedData, password));
        EXPECT_TRUE(opened.authenticationSuccess());
        return RawRedEvoraContent::fromJson(Json::parse(opened.value()->toStdString()));
    }

    QString m_email;
    static inline testing::OrgServerHttp *s_org = nullptr;
};

} // namespace trelvane::pro_controller_test
