// Professional vaults through the facade against the organisation server stand-in over loopback
// HTTP: enrolment, login challenges and what the server's answers do to the registry, revocation
// and deletion, and a restart that refreshes the device's metadata.
#include "vault_list_test_support.h"

#include "api/local_persistors/local_storage.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "exceptions/trelvane_core_exception.h"
#include "migrations/from_v5_to_v6/vault_description_v5.h"
#include "testing/org_server/org_server_http.h"
#include "utils/app_version.h"

#include <QRegularExpression>

#include <optional>

namespace trelvane::vault_list_test {
namespace {

using namespace trelvane::testing;

const QString kAnn = QStringLiteral("ann@example.org");
const QString kBob = QStringLiteral("bob@example.org");
const RedEvoraConfig kAcme({.bankName = "Acme"});

// Gives each test a running organisation server with two users and a started device without
// professional vaults. Tests choose the access policy themselves before enrolling. TearDown adds a
// check to all of them: the requests sent must have kept to the server's protocol.
class RedEvoraRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running against a server that never
        // started.
        ASSERT_TRUE(m_org.start());
        m_org.addPrefix("/org-b");
        server().setBankConfig("Acme");
        server().addUser(kAnn);
        server().addUser(kBob);
        m_device.start();
    }
    void TearDown() override { EXPECT_EQ(server().protocolViolations(), QStringList()); }

    OrgServerStandIn &server() { return m_org.standIn(); }
    VaultListOrchestrator &registry() { return m_device.registry(); }
    // Enrols and returns the new vault's index, dropping the access result. Exceptions pass
    // through, which the refusal tests rely on.
    std::int64_t enrol(const QString &email, const QString &serverUrl) {
        return await(registry().initNonValidatedRedEvora(email, serverUrl, kAcme)).second;
    }
    // Finds a vault's stored description, or null when it is not listed. The pointer leads into
    // the registry's own list, so look it up again after a call that changes that list.
    const RedEvoraPublicDescription *listed(std::int64_t index) {
        for (const auto &d : registry()._rawVaultList().redEvoraList()) {
            if (d.index() == index) {
                return &d;
            }
        }
        return nullptr;
    }
    // Counts requests that reached the server since its log was last cleared; this shows whether
    // the registry asked again or did not ask.
    int challengeRequests() {
        return static_cast<int>(server().requestsFor("get-authentication-challenges").size());
    }

    // Declared before the device so that it is destroyed after it: the server is still there while
    // the device shuts down.
    OrgServerHttp m_org;
    Device m_device;
};

TEST_F(RedEvoraRegistryTest, EnrolsWithTheMailedCodeThenTheAdministratorsApproval) {
    server().setAccessPolicy(OrgAccessPolicy::MailSent);
    server().setAdminApprovalAfterCode(true);
    const auto [result, index] =
        await(registry().initNonValidatedRedEvora(kAnn, m_org.baseUrl(), kAcme));
    EXPECT_EQ(result, DeviceAccessRequestResult::mailSent);
    EXPECT_EQ(index, 1);

    const RedEvoraPublicDescription *entry = listed(1);
    ASSERT_TRUE(entry);
    // The pattern is that of a random (version 4) UUID: the third group starts with 4 and the
    // fourth with 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                   "[0-9a-f]{12}$")
                    .match(entry->deviceId())
                    .hasMatch())
        << entry->deviceId().toStdString();
    EXPECT_EQ(entry->deviceMetadata()->appVersion(), await(getAppVersion()));
    // The counter is the first key of the file. Index 1 is taken, so it must already stand at 2 on
    // disk.
    EXPECT_TRUE(m_device.read("vaults.json").startsWith(R"({"nextVaultIndex":2,)"));
    const auto keys =
        await(LocalStorage::of(*m_device.context).deviceAuthenticationKeyPairs->get(1));
    ASSERT_TRUE(keys);
    // The server must hold the public half of the very pair stored locally, or later challenges
    // could not be answered.
    EXPECT_EQ(server().device(kAnn, entry->deviceId())->devicePublicKey, keys->publicKey);
    EXPECT_TRUE(await(LocalStorage::of(*m_device.context).devicePasswordBackupKeyPairs->get(1)));

    auto controller = m_device.core().redEvora(1);
    // The device is listed before it may log in. The exception type tells the caller which step is
    // still open: here the mailed code, further down the administrator.
    EXPECT_THROW(await(registry().getRedEvoraChallenges(1)), PendingAuthorizationException);
    await(registry().resendEmail(1));
    const auto code =
        server().lastMailedCode(kAnn, entry->deviceId(), OrgServerMail::Kind::DeviceValidationCode);
    ASSERT_TRUE(code);
    // The right code moves the device on to waiting for approval, because the policy above asks
    // for both.
    await(controller->proApi().checkDevice(*code));
    EXPECT_THROW(await(registry().getRedEvoraChallenges(1)), PendingAdminAuthorizationException);
    ASSERT_TRUE(server().approveDevice(kAnn, entry->deviceId()));
    const auto challenges = await(registry().getRedEvoraChallenges(1));
    ASSERT_TRUE(challenges);
    EXPECT_TRUE(std::holds_alternative<DeviceChallenge>(*challenges));
}

TEST_F(RedEvoraRegistryTest, EnrolmentRulesOnAddressesAndDeviceIds) {
    server().setAccessPolicy(OrgAccessPolicy::Authorized);
    const QString here = m_org.baseUrl();
    const QString other = m_org.baseUrl("/org-b");
    EXPECT_EQ(enrol(kAnn, here), 1);
    const QByteArray before = m_device.read("vaults.json");
    // Addresses are compared without regard to case, both the email and the server's, so neither
    // variant counts as a new vault.
    EXPECT_THROW(enrol("ANN@Example.org", here), AlreadyRegisteredEmailException);
    EXPECT_THROW(enrol(kAnn, here.toUpper()), AlreadyRegisteredEmailException);
    // A refused access request stores nothing.
    EXPECT_THROW(enrol("nobody@example.org", here), UnauthorizedEmailAddressException);
    EXPECT_EQ(m_device.read("vaults.json"), before);
    EXPECT_FALSE(m_device.exists("vault2.deviceAuthenticationKeyPair.txt"));
    EXPECT_FALSE(registry().redEvoraOrchestrators().contains(2));

    // The refused attempt used up no index: the next vault gets 2.
    EXPECT_EQ(enrol(kBob, here), 2);
    server().addUser("Ann@example.org");
    // The same address in another spelling is accepted here because the server differs. The
    // spelling is kept as typed.
    EXPECT_EQ(enrol("Ann@example.org", other), 3);
    // Vaults on one server address share a device id, and another address gets a new one.
    EXPECT_EQ(listed(2)->deviceId(), listed(1)->deviceId());
    EXPECT_NE(listed(3)->deviceId(), listed(1)->deviceId());
    EXPECT_EQ(listed(3)->email(), "Ann@example.org");
}

TEST_F(RedEvoraRegistryTest, OverlappingEnrolmentsTakeDifferentIndexes) {
    server().setAccessPolicy(OrgAccessPolicy::Authorized);
    // Both tasks are under way before either is awaited. If the index were read early and not
    // reserved, both could end up with 1.
    auto first = registry().initNonValidatedRedEvora(kAnn, m_org.baseUrl(), kAcme);
    auto second = registry().initNonValidatedRedEvora(kBob, m_org.baseUrl(), kAcme);
    EXPECT_EQ(await(std::move(first)).second, 1);
    EXPECT_EQ(await(std::move(second)).second, 2);
    EXPECT_EQ(indexesOf(registry().value()), QStringList({"r1", "r2"}));
}

TEST_F(RedEvoraRegistryTest, AnAnnouncedAddressIsRecordedAndFollowedOnce) {
    server().setAccessPolicy(OrgAccessPolicy::Authorized);
    enrol(kAnn, m_org.baseUrl());
    const auto before = m_device.core().redEvora(1);
    // From here on the server answers requests for the old address by announcing the new one.
    ASSERT_TRUE(server().renameUser(kAnn, "ann.new@example.org"));

    const auto challenges = await(registry().getRedEvoraChallenges(1));
    ASSERT_TRUE(challenges);
    EXPECT_TRUE(std::holds_alternative<DeviceChallenge>(*challenges));
    // The first request brings the announcement and the second is made with the new address, whose
    // challenge is what the caller receives.
    EXPECT_EQ(challengeRequests(), 2);
    EXPECT_EQ(listed(1)->email(), "ann.new@example.org");
    const auto after = m_device.core().redEvora(1);
    // The controller is replaced and not changed in place, so code that needs the new address must
    // fetch it again from the registry.
    EXPECT_NE(after, before);
    EXPECT_EQ(after->description().email(), "ann.new@example.org");
    EXPECT_TRUE(after->value().isLocked());
    // Whoever still holds the replaced controller keeps a working object.
    EXPECT_EQ(before->description().email(), kAnn);
}

TEST_F(RedEvoraRegistryTest, AnnouncementsNeverMakeTheRegistryLoop) {
    server().setAccessPolicy(OrgAccessPolicy::Authorized);
    enrol(kAnn, m_org.baseUrl());
    const struct {
        QString announced;
        int requests;
        QString recorded;
    } cases[] = {
        {kAnn, 1, kAnn},                       // the current address: not followed
        {"x@example.org", 2, "x@example.org"}, // followed once, then passed on
        {"y@example.org", 2, "y@example.org"},
    };
    // Rounds build on each other: the address recorded in one is the starting point of the next,
    // so y is announced to a vault that is known as x.
    for (const auto &c : cases) {
        server().clearRequestLog();
        // Five scripted answers are more than the two requests allowed, so a registry that kept
        // following would show a higher count.
        server().script(
            "get-authentication-challenges",
            OrgServerFault::json(403, OrgJson{{"newEmailAddress", c.announced.toStdString()}}), 5);
        EXPECT_THROW(await(registry().getRedEvoraChallenges(1)), NewEmailAddressException);
        EXPECT_EQ(challengeRequests(), c.requests) << c.announced.toStdString();
        EXPECT_EQ(listed(1)->email(), c.recorded);
        // Removes the scripted answers left over from this round. The reset also drops the users,
        // so Ann is added again.
        server().reset();
        server().addUser(kAnn);
    }
}

TEST_F(RedEvoraRegistryTest, RevocationAnswersEraseTheVaultOrItsOfflineCopy) {
    server().setAccessPolicy(OrgAccessPolicy::Authorized);
    auto &storage = LocalStorage::of(*m_device.context);
    // A revocation by the device erases the vault with its keys. One by the administrator removes
    // just the offline copy and leaves the vault listed with its keys.
    const struct {
        const char *name;
        std::function<void(OrgServerStandIn &, const QString &deviceId)> revoke;
        bool stillListed;
    } cases[] = {
        {"by the device", [](auto &s, const auto &id) { s.revokeDevice(kAnn, id, false); }, false},
        {"by the administrator", [](auto &s, const auto &id) { s.revokeDevice(kAnn, id, true); },
         true},
    };
    for (const auto &c : cases) {
        const std::int64_t index = enrol(kAnn, m_org.baseUrl());
        // An offline copy is put in place first; otherwise finding none afterwards would prove
        // nothing.
        await(storage.offlineCaches->write(static_cast<int>(index), "{}"));
        c.revoke(server(), listed(index)->deviceId());
        // The exception type is part of the check: each handler accepts only the case it belongs
        // to, and no exception at all is a failure.
        try {
            await(registry().getRedEvoraChallenges(index));
            ADD_FAILURE() << c.name;
        } catch (const ProDeviceRevokedException &) {
            EXPECT_FALSE(c.stillListed) << c.name;
        } catch (const RevokedByAdminException &) {
            EXPECT_TRUE(c.stillListed) << c.name;
        }
        EXPECT_EQ(listed(index) != nullptr, c.stillListed) << c.name;
        EXPECT_FALSE(await(storage.offlineCaches->read(static_cast<int>(index)))) << c.name;
        EXPECT_EQ(
            await(storage.deviceAuthenticationKeyPairs->get(static_cast<int>(index))).has_value(),
            c.stillListed)
            << c.name;
        if (c.stillListed) {
            // Takes the listed vault away locally, since a second enrolment of the same address
            // would be refused.
            await(registry().deleteRedEvoraWithoutRevocation(index));
        }
    }
}

TEST_F(RedEvoraRegistryTest, AMissingDeviceKeyCountsAsRevoked) {
    server().setAccessPolicy(OrgAccessPolicy::Authorized);
    enrol(kAnn, m_org.baseUrl());
    ASSERT_TRUE(QFile::remove(m_device.file("vault1.deviceAuthenticationKeyPair.txt")));
    // Without its signing key the device can no longer prove who it is, so the vault is erased in
    // the same way as after a revocation.
    EXPECT_THROW(await(registry().getRedEvoraChallenges(1)), ProDeviceRevokedException);
    EXPECT_EQ(listed(1), nullptr);
    EXPECT_FALSE(m_device.exists("vault1.devicePasswordBackupKeyPair.txt"));
    // The decision is made from local data, before the server is asked.
    EXPECT_EQ(challengeRequests(), 0);
}

TEST_F(RedEvoraRegistryTest, RevokesThenDeletesAndNothingWhenTheRevocationFails) {
    server().setAccessPolicy(OrgAccessPolicy::Authorized);
    enrol(kAnn, m_org.baseUrl());
    // Ten failures, so that repeated attempts would fail too.
    server().script("revoke-device", OrgServerFault::error(500, "boom"), 10);
    EXPECT_ANY_THROW(await(registry().revokeAndDeleteRedEvora(1, true)));
    // The entry and its keys must survive a failed revocation, or the device could not ask for it
    // again.
    EXPECT_TRUE(listed(1));
    EXPECT_TRUE(m_device.exists("vault1.deviceAuthenticationKeyPair.txt"));
    server().reset();
    server().addUser(kBob);
    enrol(kBob, m_org.baseUrl()); // the server forgot every device: enrol one again
    const QString bobDevice = listed(2)->deviceId();

    await(registry().revokeAndDeleteRedEvora(2, true));
    // The server still knows the device, now as revoked, so the request arrived before the local
    // data went.
    EXPECT_EQ(server().device(kBob, bobDevice)->status, OrgDeviceStatus::Revoked);
    EXPECT_EQ(listed(2), nullptr);
    EXPECT_FALSE(m_device.exists("vault2.deviceAuthenticationKeyPair.txt"));
    // The controller stays in the map after its vault has left the list, so the map does not tell
    // which vaults exist.
    EXPECT_TRUE(registry().redEvoraOrchestrators().contains(2));
    // The index of a deleted vault is not handed out again: after 2 comes 3, although the list has
    // room.
    EXPECT_EQ(enrol(kBob, m_org.baseUrl()), 3);
}

TEST_F(RedEvoraRegistryTest, ARestartAnnouncesAndRecordsTheDevicesMetadata) {
    server().setAccessPolicy(OrgAccessPolicy::Authorized);
    enrol(kAnn, m_org.baseUrl());
    const QString deviceId = listed(1)->deviceId();
    // Stale metadata on record, as left by an older version.
    await(registry().updateLocalMetadata(1, "5.0.0", "Old PC", "Old OS", InstallType::store));

    // A second device over the same folder acts as the restarted program: what it knows comes from
    // the files the first one wrote.
    Device restarted(m_device.root.path());
    TrelvaneCore &core = restarted.start();
    EXPECT_TRUE(core.redEvora(1)->value().isLocked());
    // The metadata is refreshed in the background, so the checks below have to wait for it. The
    // vault itself is there at once.
    restarted.waitForBackgroundTasks();
    const DeviceMetadata here = await(readDeviceMetadata(*restarted.context));
    const auto &entry = core.vaultList()._rawVaultList().redEvoraList().at(0);
    EXPECT_EQ(entry.deviceMetadata()->appVersion(), await(getAppVersion()));
    EXPECT_EQ(entry.deviceMetadata()->deviceName(), here.deviceName);
    // The new data must reach the server as well as the local record.
    EXPECT_EQ(server().device(kAnn, deviceId)->osNameAndVersion, here.osNameAndVersion);
}

TEST_F(RedEvoraRegistryTest, AMigratedDeviceBecomesALockedVaultWithItsKeysUnderTheNextIndex) {
    server().setAccessPolicy(OrgAccessPolicy::Authorized);
    enrol(kAnn, m_org.baseUrl());
    auto metadata = std::make_shared<const RedEvoraDeviceMetadata>(RedEvoraDeviceMetadata::Fields{
        .deviceName = "Old PC", .osNameAndVersion = "Debian 12", .appVersion = "5.9.0"});
    // The old id is 7 on purpose. The vault gets the registry's next index, 2, and the old number
    // is not carried over.
    const RedEvoraPublicDescriptionV5 legacy(
        {.id = 7,
         .deviceId = "legacy-device",
         .email = kBob,
         .config = std::make_shared<const RedEvoraConfigV5>("Acme Legacy", true),
         .serverUrl = m_org.baseUrl(),
         .deviceMetadata = metadata,
         .oidcConfig = std::nullopt,
         .flags = {}});
    // Fresh pairs stand for the device's existing keys. They have to be stored unchanged, because
    // the server knows the device by them.
    const Base64KeyPair authentication = TrelvaneCryptographyV2::generateSigningKeyPair();
    const Base64KeyPair backup = TrelvaneCryptographyV2::generateEncryptionKeyPair();

    EXPECT_EQ(await(registry().addRedEvoraFromV5(legacy, authentication, backup)), 2);

    const RedEvoraPublicDescription *added = listed(2);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->deviceId(), "legacy-device");
    EXPECT_EQ(added->email(), kBob);
    EXPECT_EQ(added->config().bankName(), QString("Acme Legacy"));
    EXPECT_EQ(added->serverUrl(), m_org.baseUrl());
    EXPECT_EQ(added->deviceMetadata()->deviceName(), "Old PC");
    EXPECT_TRUE((*registry().redEvoraOrchestrators().find(2))->value().isLocked());
    auto &storage = LocalStorage::of(*m_device.context);
    // The keys are stored under the new index. Comparing a private half of one pair and a public
    // half of the other also shows that the two pairs were not swapped.
    const auto storedAuthentication = await(storage.deviceAuthenticationKeyPairs->get(2));
    const auto storedBackup = await(storage.devicePasswordBackupKeyPairs->get(2));
    ASSERT_TRUE(storedAuthentication && storedBackup);
    EXPECT_EQ(storedAuthentication->privateKey, authentication.privateKey());
    EXPECT_EQ(storedBackup->publicKey, backup.publicKey());
    // Exactly one line, so the migration is logged once and with the index that was really given.
    EXPECT_EQ(
        m_device.reporter->logs.filter("addRedEvoraFromV5 for pro vault which will have index: 2")
            .size(),
        1);
    EXPECT_EQ(await(registry().getNextVaultIndex()), 3);
}

// A lock asked of the registry while a professional unlock is under way wins, whenever it comes:
// at each request of the online unlock, and while the offline unlock reads and opens its copy.
// The vault shows locked all along, so the registry must not go by what it shows. The unlock
// fails as locked and leaves neither password nor login.
TEST_F(RedEvoraRegistryTest, LockAllWinsOverAnUnlockUnderWay) {
    const QString password = QStringLiteral("c0rrect Horse battery");
    server().setAccessPolicy(OrgAccessPolicy::Authorized);
    // Needed for the last part: the offline unlock reads a copy that the online unlock writes.
    server().setAllowedOffline(true);
    const std::int64_t index = enrol(kAnn, m_org.baseUrl());
    const QString deviceId = listed(index)->deviceId();
    const auto challenges = await(registry().getRedEvoraChallenges(index));
    ASSERT_TRUE(challenges && std::holds_alternative<DeviceChallenge>(*challenges));
    // Creates the vault's data on the server with this password, so that the unlocks below have
    // something to open.
    await(registry().createRedEvoraData(index, password, std::get<DeviceChallenge>(*challenges)));
    const auto vault = m_device.core().redEvora(index);
    await(vault->lock());
    // Checks both sides. The device must hold no content, password or session, and the server no
    // valid session either, so a login that succeeded before the lock has to be logged out.
    const auto expectLockedWithoutLogin = [&] {
        EXPECT_TRUE(vault->value().isLocked());
        EXPECT_FALSE(vault->hasContent());
        EXPECT_FALSE(vault->proApi().hasMasterPassword());
        EXPECT_FALSE(vault->proApi().deviceSession());
        EXPECT_EQ(server().validSessionCount(kAnn, deviceId), 0);
    };

    // The requests of an online unlock, in order (this one also writes the offline copy).
    server().clearRequestLog();
    EXPECT_TRUE(await(registry().unlockRedEvoraWithPassword(index, password)).isEmpty());
    QStringList requests;
    for (const OrgServerLogEntry &entry : server().requestLog()) {
        requests << entry.operation;
    }
    // The loop below places a lock at each of these requests. Fixing the list here makes a new
    // request in the unlock noticeable.
    ASSERT_EQ(requests,
              QStringList({"get-authentication-challenges", "authenticate", "get-vault-data"}));

    for (const QString &operation : requests) {
        SCOPED_TRACE(operation.toStdString());
        // The vault must start locked in each round; before the first one it is still open from
        // the unlock above.
        await(vault->lock());
        // Holds the task started inside the callback so that it can be awaited after the unlock
        // has failed. It is optional because nothing is started yet.
        std::optional<QCoro::Task<void>> locking;
        m_org.listener().injectFault(
            OrgServerHttp::operationPath(operation),
            HttpFault::rewriting([&](HttpResponse &) { locking.emplace(registry().lockAll()); }));
        EXPECT_THROW(await(registry().unlockRedEvoraWithPassword(index, password)),
                     VaultLockedException);
        // Proves that the callback ran and the lock really fell within the unlock.
        ASSERT_TRUE(locking);
        // The logout is part of the lock, so the session count on the server is checked only when
        // the lock has ended.
        await(std::move(*locking));
        expectLockedWithoutLogin();
    }
    {
        // Offline, the lock comes while the unlock reads the vault's offline copy.
        SCOPED_TRACE("offline");
        await(vault->lock());
        std::optional<QCoro::Task<void>> locking;
        CoreContext *context = m_device.context.get();
        const auto caches = LocalStorage::of(*context).offlineCaches;
        // The persistor asks this function for the path of its file, which makes it a way into the
        // middle of the offline unlock. It returns the real path, so the copy is still found.
        LocalStorage::of(*context).offlineCaches = std::make_shared<RedEvoraOfflineCachePersistor>(
            [this, context, &locking](QString name) -> QCoro::Task<QString> {
                // Only the first path request starts a lock; later ones would otherwise replace a
                // task that is still running.
                if (!locking) {
                    locking.emplace(registry().lockAll());
                }
                QString path = co_await TrelvaneFiles::getV6File(*context, std::move(name));
                co_return path;
            });
        EXPECT_THROW(await(registry().unlockRedEvoraWithPasswordOffline(index, password)),
                     VaultLockedException);
        // Put back before the block ends, because the replacement refers to the local variable
        // holding the lock task.
        LocalStorage::of(*context).offlineCaches = caches;
        ASSERT_TRUE(locking);
        await(std::move(*locking));
        expectLockedWithoutLogin();
    }

    // Nothing is left half done: the next unlock opens the vault.
    EXPECT_TRUE(await(registry().unlockRedEvoraWithPassword(index, password)).isEmpty());
    // A lock that was kept as a lasting request would stop this unlock too; it must affect just
    // the unlock it met.
    EXPECT_FALSE(vault->value().isLocked());
    await(vault->lock());
}

} // namespace
} // namespace trelvane::vault_list_test
