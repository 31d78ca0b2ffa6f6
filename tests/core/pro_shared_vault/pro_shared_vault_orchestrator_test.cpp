// Organisation shared vaults against the organisation server stand-in, over loopback HTTP
// through the real client and transport: opening, fetch-first synchronisation under the
// server's token, replay on newer data, failed uploads and the per-vault lock.
#include "features/pro_shared_vault/pro_shared_vault_orchestrator.h"

#include "api/trelvane_pro_api.h"
#include "cryptography/crypto_errors.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "exceptions/trelvane_core_exception.h"
#include "linux/linux_host.h"
#include "testing/await.h"
#include "testing/org_server/org_server_http.h"
#include "testing/recording_reporter.h"
#include "utils/core_context.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace trelvane {
namespace {

using trelvane::testing::await;
using trelvane::testing::OrgServerFault;
using trelvane::testing::OrgServerHttp;
using trelvane::testing::OrgServerStandIn;

const QString kAnn = QStringLiteral("ann@example.org");
const QString kDevice = QStringLiteral("device-1");

QString q(const char *text) {
    return QString::fromUtf8(text);
}

const DateTime kDate = *DateTime::local(2024, 2, 3, 4, 5, 6);

// One enrolled device of one user, shared by the tests of this file: enrolment derives a
// password key once, which is the slow part.
struct Organisation {
    // Members are destroyed in reverse order, so the order of declaration counts: the client goes
    // before the context it was built with, the context before its data folder, and the server
    // last.
    OrgServerHttp org;
    QTemporaryDir root;
    std::unique_ptr<CoreContext> context;
    std::shared_ptr<trelvane::testing::RecordingReporter> reporter =
        std::make_shared<trelvane::testing::RecordingReporter>();
    // Both key pairs are generated while the object is constructed, so the cryptography library
    // has to be initialised before an Organisation is created.
    Base64KeyPair signingKeys = TrelvaneCryptographyV2::generateSigningKeyPair();
    // The public half goes to the server at enrolment and seals the shared vaults' keys; opening a
    // shared vault needs the whole pair.
    Base64KeyPair sharingKeys = TrelvaneCryptographyV2::generateEncryptionKeyPair();
    std::unique_ptr<TrelvaneProApi> api;

    // Takes the device through the steps in the order they depend on each other: a configured
    // server, the context and its services, the client, the access request, the signed challenge
    // and finally the user's data. It returns void because the ASSERT macros need that.
    void enrol() {
        ASSERT_TRUE(org.start());
        OrgServerStandIn &server = org.standIn();
        server.setBankConfig(q("Acme"));
        // Lets the access request below be answered with `authorized` at once, without an approval
        // step in between.
        server.setAccessPolicy(trelvane::testing::OrgAccessPolicy::Authorized);
        server.setSharedVaultIdStart(12);
        server.addUser(kAnn);

        context = std::make_unique<CoreContext>(AppFlavor::prod, root.path());
        host::registerLinuxHost(*context);
        context->registry().registerValue(q("APP_VERSION"), q("6.1.0"));
        context->registry().registerSingleton<ErrorReporter>(reporter);
        RedEvoraPublicDescription::Fields fields;
        fields.index = 3;
        fields.deviceId = kDevice;
        fields.email = kAnn;
        fields.config = RedEvoraConfig(RedEvoraConfig::Fields{q("Acme")});
        fields.serverUrl = org.baseUrl();
        fields.deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>();
        // Hands out the same pair whatever index is asked for, as there is a single enrolled
        // device. It captures `this`, so the client must not outlive the Organisation, which owns
        // it.
        TrelvaneProApi::DeviceSigningKeyReader keys =
            [this](std::int64_t) -> QCoro::Task<std::optional<Base64KeyPair>> {
            co_return std::optional<Base64KeyPair>(signingKeys);
        };
        api = std::make_unique<TrelvaneProApi>(
            *context, RedEvoraPublicDescription(std::move(fields)), std::move(keys));

        // The server receives the public half of the pair that the reader above returns, so the
        // challenge signed further down can be verified.
        EXPECT_EQ(await(api->requestDeviceAccess(q("Laptop"), signingKeys.publicKey(), q("desktop"),
                                                 InstallType::msi, q("Debian 12"))),
                  DeviceAccessRequestResult::authorized);
        const AuthenticationChallenges challenges = await(api->getAuthenticationChallenges(false));
        // Leaves before the std::get below, which would throw if the server had answered with
        // another kind of challenge.
        ASSERT_TRUE(std::holds_alternative<DeviceChallenge>(challenges));
        const QString signedChallenge =
            await(api->signDeviceChallenge(std::get<DeviceChallenge>(challenges).deviceChallenge));
        const QString content =
            await(TrelvaneCryptographyV2::encryptWithPassword(q("{}"), q("master password"), true));
        // Completes the enrolment with the signed challenge, the encrypted user data and the
        // public key that shared vault keys are sealed for.
        await(api->addRedEvoraData(signedChallenge, content, sharingKeys.publicKey()));
    }
};

// Fixture around the one enrolled Organisation. Its server keeps the shared vaults of earlier
// tests, so each test creates its own and none relies on an exact id.
class ProSharedVaultTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        await(TrelvaneCryptographyV2::init());
        s_org = new Organisation();
        s_org->enrol();
    }
    static void TearDownTestSuite() {
        delete s_org;
        s_org = nullptr;
    }
    void SetUp() override {
        // A failed assertion in enrol() ends that function alone. Checking here stops the test
        // before its body uses a client that was never built or has no session.
        ASSERT_TRUE(s_org->api && s_org->api->deviceSession());
        // The log is shared by the tests too; clearing it lets each one count its own requests
        // from zero.
        server().clearRequestLog();
    }
    // Runs after each test, so a request that breaks the server's protocol fails the test that
    // sent it even when its own expectations hold.
    void TearDown() override { EXPECT_EQ(server().protocolViolations(), QStringList()); }

    static OrgServerStandIn &server() { return s_org->org.standIn(); }
    static TrelvaneProApi &api() { return *s_org->api; }
    static CoreContext &context() { return *s_org->context; }

    // A shared vault created on the server with `content`, as the server then sends it.
    static ProSharedVaultRemoteData createOnServer(const QString &name,
                                                   const RawProSharedVaultContent &content) {
        // Each shared vault has its own secret key. It travels as Base64 text sealed for the
        // sharing key, while the content is encrypted with the raw key.
        const QByteArray key = TrelvaneCryptographyV2::generateSecretKeyForEncryption();
        const QString sealed = TrelvaneCryptographyV2::encryptWithPublicKey(
            QString::fromLatin1(key.toBase64()), s_org->sharingKeys.publicKey());
        const CreatedProSharedVault created =
            await(api().createProSharedVault(encrypt(content, key), sealed, name));
        // Fetched back instead of assembled here, so that the id, the token and the rights are the
        // server's own. This also leaves one get-shared-vault-data request in the log.
        return await(api().getSharedVaultData(created.sharedVaultId));
    }
    static QString encrypt(const RawProSharedVaultContent &content, const QByteArray &key) {
        return TrelvaneCryptographyV2::encryptWithSecretKey(
            QString::fromStdString(content.toJson().dump()), key);
    }
    // Each call builds a separate orchestrator. Two of them opened from the same data act as two
    // writers who start from the same token.
    static std::shared_ptr<ProSharedVaultOrchestrator> open(const ProSharedVaultRemoteData &data) {
        return ProSharedVaultOrchestrator::fromRemoteData(context(), data, s_org->sharingKeys);
    }
    // The content the server holds now, opened with the shared vault's key.
    static RawProSharedVaultContent serverContent(const ProSharedVaultOrchestrator &vault) {
        const auto stored = server().sharedVault(static_cast<int>(vault.id()));
        const DecryptionResult opened = TrelvaneCryptographyV2::decryptWithSecretKey(
            stored->encryptedData, QByteArray::fromBase64(vault.secretKey().toLatin1()));
        EXPECT_TRUE(opened.authenticationSuccess());
        return RawProSharedVaultContent::fromJson(Json::parse(opened.value()->toStdString()));
    }
    // Counts the attempts since the log was last cleared, refused ones included.
    static int uploads() {
        return static_cast<int>(server().requestsFor(q("update-shared-vault-data")).size());
    }

    // `counter` is the last id given out, so with 7 the next element gets "8". The folder "3" is
    // there for tests that edit or fill something the server already has.
    static RawProSharedVaultContent contentAt(std::int64_t counter) {
        RawProSharedVaultContent content = RawProSharedVaultContent::empty();
        content.lastElementID = counter;
        content.folderList.append(
            FolderDTO({.id = q("3"), .name = q("Work"), .parentID = q("0_0")}));
        return content;
    }

    static Organisation *s_org;
};

Organisation *ProSharedVaultTest::s_org = nullptr;

// Checks what opening takes from the server's data, that the cached form opens to the same
// content, and that three kinds of damaged input fail with three different exceptions.
TEST_F(ProSharedVaultTest, OpensFromRemoteData) {
    const ProSharedVaultRemoteData data = createOnServer(q("Team"), contentAt(7));
    const auto vault = open(data);
    EXPECT_EQ(vault->id(), data.id);
    // 12 is where the server starts numbering. Other tests create shared vaults on the same
    // server, so the exact id depends on which of them ran before.
    EXPECT_GE(vault->id(), 12);
    EXPECT_EQ(vault->name(), q("Team"));
    EXPECT_TRUE(vault->isManager());
    EXPECT_EQ(vault->lastUpdatedAt(), data.lastUpdatedAt);
    EXPECT_EQ(vault->encryptedKey(), data.encryptedKey);
    EXPECT_EQ(vault->content(), contentAt(7));
    EXPECT_TRUE(vault->eventQueue().isEmpty());
    // The root folder is not among the listed folders; it is named after the shared vault.
    EXPECT_EQ(vault->state().rootFolder().name(), q("Team"));

    // What the offline cache keeps: a fresh encryption each time, that opens the same way.
    const ProSharedVaultRemoteData cached = vault->getCachableSharedVaultData();
    const ProSharedVaultRemoteData cachedAgain = vault->getCachableSharedVaultData();
    EXPECT_NE(cached.encryptedData, cachedAgain.encryptedData);
    EXPECT_EQ(cached.encryptedKey, data.encryptedKey);
    EXPECT_EQ(cached.lastUpdatedAt, data.lastUpdatedAt);
    // Two encryptions of one content differ, so they are compared by opening one and looking at
    // what comes out.
    EXPECT_EQ(open(cachedAgain)->content(), vault->content());

    // A key box sealed for someone else does not open.
    EXPECT_THROW((void)ProSharedVaultOrchestrator::fromRemoteData(
                     context(), data, TrelvaneCryptographyV2::generateEncryptionKeyPair()),
                 SodiumError);
    // A content encrypted under another key names the shared vault.
    ProSharedVaultRemoteData otherKey = data;
    // The sealed key still opens here and it is the content that fails, which is reported with the
    // shared vault's name so that the user can be told which one is affected.
    otherKey.encryptedData =
        encrypt(contentAt(7), TrelvaneCryptographyV2::generateSecretKeyForEncryption());
    try {
        (void)open(otherKey);
        ADD_FAILURE() << "opened";
    } catch (const UnableToDecryptProSharedVaultException &error) {
        EXPECT_EQ(error.name(), q("Team"));
    }
    ProSharedVaultRemoteData otherFormat = data;
    // Content in a format that is not recognised raises its own exception, distinct from the one
    // for a wrong key.
    otherFormat.encryptedData = q("formatK003-AAAA-BBBB");
    EXPECT_THROW((void)open(otherFormat), BadCryptoFormatException);
}

// Covers both outcomes of a synchronisation with nothing queued: an unchanged token leaves the
// content alone, and a newer one replaces it. Neither may upload.
TEST_F(ProSharedVaultTest, SameTokenAndEmptyQueueUploadsNothing) {
    const auto vault = open(createOnServer(q("Team"), contentAt(7)));
    const RawProSharedVaultContent before = vault->content();
    await(vault->synchroniseSharedVault(api(), {}));
    EXPECT_EQ(server().requestsFor(q("get-shared-vault-data")).size(), 2); // creation + sync
    EXPECT_EQ(uploads(), 0);
    EXPECT_EQ(vault->content(), before);

    // A newer server copy with an empty queue is taken whole, name and rights included.
    const auto second = open(await(api().getSharedVaultData(vault->id())));
    await(second->queueEvents([](RawProSharedVaultContent &content) {
        return QList<TrelvaneEvent>{TrelvaneEvent::createFolder(
            {.elId = content.nextElementID(), .name = q("New"), .parentID = q("0_0")})};
    }));
    await(second->synchroniseSharedVault(api(), {}));
    // The rename comes after `second` has synchronised, so the new name can reach `vault` through
    // its own fetch alone.
    await(api().renameSharedVaultData(q("Team B"), vault->id()));
    // Drops the upload made by `second`, so that the count below concerns `vault` alone.
    server().clearRequestLog();
    await(vault->synchroniseSharedVault(api(), {}));
    EXPECT_EQ(uploads(), 0);
    EXPECT_EQ(vault->name(), q("Team B"));
    // The tokens still match although the rename came later, so renaming does not change the token
    // of the content.
    EXPECT_EQ(vault->lastUpdatedAt(), second->lastUpdatedAt());
    EXPECT_EQ(vault->content(), second->content());
}

// Two writers start from counter 7 and the other one uploads first. The local events then have to
// be applied to the newer content with new ids, because their own were drawn from a counter that
// is out of date.
TEST_F(ProSharedVaultTest, NewerDataReplacesTheContentAndTheQueueIsReplayed) {
    const ProSharedVaultRemoteData data = createOnServer(q("Team"), contentAt(7));
    const auto mine = open(data);
    const auto theirs = open(data);

    // Another writer takes the server's counter to 12.
    await(theirs->queueEvents([](RawProSharedVaultContent &content) {
        // Setting the counter to 11 makes the next id 12, which leaves a gap between the server's
        // ids and those drawn locally.
        content.lastElementID = 11;
        return QList<TrelvaneEvent>{TrelvaneEvent::createFolder(
            {.elId = content.nextElementID(), .name = q("Theirs"), .parentID = q("0_0")})};
    }));
    await(theirs->synchroniseSharedVault(api(), {}));
    const QString serverToken = theirs->lastUpdatedAt();

    // Meanwhile: folder 8, account 9 inside it, and an edit of the server's folder 3.
    await(mine->queueEvents([](RawProSharedVaultContent &content) {
        // Drawn from the local counter at 7, so the folder gets 8 and the account 9. The account
        // names the folder as its parent, a link that the replay has to preserve.
        const QString folder = content.nextElementID();
        const QString account = content.nextElementID();
        return QList<TrelvaneEvent>{
            TrelvaneEvent::createFolder({.elId = folder, .name = q("Mine"), .parentID = q("0_0")}),
            TrelvaneEvent::createInternetAccount({.elId = account,
                                                  .name = q("Mail"),
                                                  .urls = {q("https://mail.example/inbox")},
                                                  .login = q("ann"),
                                                  .pwd = q("kitchen-Lamp7"),
                                                  .note = std::nullopt,
                                                  .totp = std::nullopt,
                                                  .parentID = folder,
                                                  .date = kDate}),
            TrelvaneEvent::editFolder({.elId = q("3"), .name = q("Office"), .date = kDate})};
    }));
    ASSERT_EQ(mine->eventQueue().size(), 3);
    EXPECT_EQ(CreationEvent::of(mine->eventQueue()[0])->elId(), q("8"));

    server().clearRequestLog();
    // The second argument says how often a password is in use; 2 makes the account count as a
    // duplicate although this shared vault holds the password once.
    await(mine->synchroniseSharedVault(api(), {{q("kitchen-Lamp7"), 2}}));
    EXPECT_TRUE(mine->eventQueue().isEmpty());
    const RawProSharedVaultContent &content = mine->content();
    // The server's counter stood at 12 and the two creations took 13 and 14. The edit draws no id.
    EXPECT_EQ(content.lastElementID, 14);
    ASSERT_EQ(content.folderList.size(), 3);
    // Folder 3 came from the server, so the queued edit keeps its id and is applied to the newer
    // content.
    EXPECT_EQ(content.folderList[0].name(), q("Office"));
    EXPECT_EQ(content.folderList[1].id(), q("12"));
    EXPECT_EQ(content.folderList[2].id(), q("13"));
    ASSERT_EQ(content.internetAccountList.size(), 1);
    EXPECT_EQ(content.internetAccountList[0].id(), q("14"));
    // The parent follows the folder from 8 to 13. Left at 8 it would point to a folder that does
    // not exist in the uploaded content.
    EXPECT_EQ(content.internetAccountList[0].parentID(), q("13"));

    // Uploaded under the token it fetched; the server holds exactly that content.
    const auto sent = server().requestsFor(q("update-shared-vault-data"));
    ASSERT_EQ(sent.size(), 1);
    // The local copy started with an older token; sending the other writer's token shows that the
    // fetch came before the upload.
    EXPECT_EQ(QString::fromStdString(sent[0].body["lastUpdatedAt"].get<std::string>()),
              serverToken);
    EXPECT_EQ(serverContent(*mine), content);
    // A successful upload yields a new token, which the orchestrator keeps for its next comparison
    // with the server.
    EXPECT_NE(mine->lastUpdatedAt(), serverToken);
    EXPECT_EQ(mine->lastUpdatedAt(),
              server().sharedVault(static_cast<int>(mine->id()))->lastUpdatedAt);
    const auto stored = server().sharedVault(static_cast<int>(mine->id()));
    // The details sent beside the encrypted content are readable by the server. They hold the
    // login but no password, and the address is cut to its origin: "/inbox" is gone.
    EXPECT_EQ(stored->contentDetails.dump(),
              R"({"accounts":[{"id":"14","urls":["https://mail.example"],"name":"Mail",)"
              R"("login":"ann"}],"codes":[]})");
    EXPECT_EQ(stored->vaultStats["nbAccounts"], 1);
    EXPECT_EQ(stored->vaultStats["nbAccountsMedium"], 1);
    EXPECT_EQ(stored->vaultStats["nbAccountsWithDuplicatedPassword"], 1);
}

// Nobody else writes here, so the token stays the same and no replay takes place: the queue has to
// come through the failure exactly as it was.
TEST_F(ProSharedVaultTest, AFailedUploadKeepsTheQueue) {
    const auto vault = open(createOnServer(q("Team"), contentAt(7)));
    await(vault->queueEvents([](RawProSharedVaultContent &content) {
        return QList<TrelvaneEvent>{
            TrelvaneEvent::createSecureCode({.elId = content.nextElementID(),
                                             .name = q("Door"),
                                             .code = q("1234"),
                                             .parentID = q("3"),
                                             .note = std::nullopt})};
    }));
    const QList<TrelvaneEvent> queued = vault->eventQueue();
    const QString token = vault->lastUpdatedAt();
    // The fault answers one upload; the retry below gets the server's normal reply.
    server().script(q("update-shared-vault-data"), OrgServerFault::raw(500, "down"));
    EXPECT_THROW(await(vault->synchroniseSharedVault(api(), {})), ServerBigProblemException);
    // The queue is emptied after the server has accepted the upload, not before. Otherwise the
    // secure code would be lost with the failed request.
    EXPECT_EQ(vault->eventQueue(), queued);
    EXPECT_EQ(vault->lastUpdatedAt(), token);

    await(vault->synchroniseSharedVault(api(), {}));
    EXPECT_TRUE(vault->eventQueue().isEmpty());
    // The refused attempt and the successful one.
    EXPECT_EQ(uploads(), 2);
    const RawProSharedVaultContent stored = serverContent(*vault);
    ASSERT_EQ(stored.secureCodeList.size(), 1);
    // The retry sends the queued event again under its first id, so the counter also ends at 8 and
    // not at 9.
    EXPECT_EQ(stored.secureCodeList[0].id(), q("8"));
    EXPECT_EQ(stored.lastElementID, 8);
}

// Combines the two cases above: the replay gives the queued events new ids and the upload fails
// afterwards. The queue must keep the new ids, since the old one now belongs to another folder on
// the server.
TEST_F(ProSharedVaultTest, AFailedUploadAfterAReplayKeepsTheReplayedIds) {
    const ProSharedVaultRemoteData data = createOnServer(q("Team"), contentAt(7));
    const auto mine = open(data);
    const auto theirs = open(data);
    // The other writer's folder takes the id 8 on the server, whose counter ends at 12.
    await(theirs->queueEvents([](RawProSharedVaultContent &content) {
        // The id is drawn before the counter is raised, so this folder takes 8 while the next free
        // id on the server becomes 13.
        const QString id = content.nextElementID();
        content.lastElementID = 12;
        return QList<TrelvaneEvent>{
            TrelvaneEvent::createFolder({.elId = id, .name = q("Theirs"), .parentID = q("0_0")})};
    }));
    await(theirs->synchroniseSharedVault(api(), {}));
    // Mine took 8 too, and renamed it.
    await(mine->queueEvents([](RawProSharedVaultContent &content) {
        // Both writers started from counter 7, so this folder is 8 as well. The edit that follows
        // refers to it by that id and has to be renumbered along with the creation.
        const QString id = content.nextElementID();
        return QList<TrelvaneEvent>{
            TrelvaneEvent::createFolder({.elId = id, .name = q("Mine"), .parentID = q("0_0")}),
            TrelvaneEvent::editFolder({.elId = id, .name = q("Mine renamed"), .date = kDate})};
    }));

    server().script(q("update-shared-vault-data"), OrgServerFault::raw(500, "down"));
    EXPECT_THROW(await(mine->synchroniseSharedVault(api(), {})), ServerBigProblemException);
    ASSERT_EQ(mine->eventQueue().size(), 2);
    // 13 follows the server's counter of 12. Had the queue gone back to 8, it would name the other
    // writer's folder.
    EXPECT_EQ(CreationEvent::of(mine->eventQueue()[0])->elId(), q("13"));

    await(mine->synchroniseSharedVault(api(), {}));
    QStringList folders;
    for (const FolderDTO &f : serverContent(*mine).folderList) {
        folders.append(f.id() + u'=' + f.name());
    }
    // The rename reached folder 13 and left "Theirs" untouched, so the creation and its edit moved
    // to the new id together.
    EXPECT_EQ(folders, QStringList({q("3=Work"), q("8=Theirs"), q("13=Mine renamed")}));
    // The retry draws no further id: a second renumbering would have ended at 14.
    EXPECT_EQ(serverContent(*mine).lastElementID, 13);
}

TEST_F(ProSharedVaultTest, SynchronisationsAndQueueingOfOneVaultTakeTurns) {
    const auto vault = open(createOnServer(q("Team"), contentAt(7)));
    // Returns a callback that draws its id when the orchestrator runs it, not when the callback is
    // made. That is what lets the test see which content the id came from.
    const auto folder = [](const char *name) {
        return [name](RawProSharedVaultContent &content) {
            return QList<TrelvaneEvent>{TrelvaneEvent::createFolder(
                {.elId = content.nextElementID(), .name = q(name), .parentID = q("0_0")})};
        };
    };
    await(vault->queueEvents(folder("First")));
    // Two synchronisations and a creation started together: the creation waits for the first
    // synchronisation, whose replacement of the content it must not draw an id from, and the
    // second synchronisation uploads only what the first did not.
    QCoro::Task<void> first = vault->synchroniseSharedVault(api(), {});
    // QCoro tasks start running when they are created, so the order of these three calls is the
    // order in which they reach the vault; the awaits below merely wait for them to finish.
    QCoro::Task<void> queued = vault->queueEvents(folder("Second"));
    QCoro::Task<void> second = vault->synchroniseSharedVault(api(), {});
    await(std::move(first));
    await(std::move(queued));
    await(std::move(second));

    EXPECT_TRUE(vault->eventQueue().isEmpty());
    // The first upload carries "First" and the second carries "Second". A third would mean that
    // something was sent twice.
    EXPECT_EQ(uploads(), 2);
    for (const auto &upload : server().requestsFor(q("update-shared-vault-data"))) {
        // Had the two synchronisations overlapped, the later upload could have gone out under an
        // outdated token and been refused.
        EXPECT_EQ(upload.status, 200);
    }
    const RawProSharedVaultContent stored = serverContent(*vault);
    QStringList folders;
    for (const FolderDTO &f : stored.folderList) {
        folders.append(f.id() + u'=' + f.name());
    }
    // "Second" has the id 9, drawn after "First" had taken 8, and both folders are on the server
    // once.
    EXPECT_EQ(folders, QStringList({q("3=Work"), q("8=First"), q("9=Second")}));

    // A kind a shared vault cannot hold is never queued.
    EXPECT_THROW(await(vault->queueEvents([](RawProSharedVaultContent &) {
                     // The event is refused when it is queued, before a synchronisation could
                     // carry it to the server, and the queue stays empty.
                     return QList<TrelvaneEvent>{TrelvaneEvent::deleteIban({.elId = q("1")})};
                 })),
                 ForbiddenContentEventError);
    EXPECT_TRUE(vault->eventQueue().isEmpty());
}

} // namespace
} // namespace trelvane
