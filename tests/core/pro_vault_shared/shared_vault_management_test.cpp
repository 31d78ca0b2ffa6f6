// Management of the organisation's shared vaults against the organisation stand-in, with one or
// two users each on their own engine: creation, invitations and rights, renaming, leaving and
// deleting, and the sharing of one item alone.

#include "../pro_vault_controller/pro_controller_test_support.h"

#include "features/sync_notifier/sync_state.h"
#include "linux/legacy_cipher.h"
#include "model/element_id.h"
#include "trelvane_core.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace trelvane::pro_controller_test {
namespace {

using testing::OrgJson;
using testing::OrgServerFault;

// The type name of an error (its text for errors outside the engine's own).
QString nameOf(const std::exception_ptr &error) {
    // Reads with value(0), so an empty list of names gives an empty string rather than an
    // out-of-range access.
    return errorNames({error}).value(0);
}

// The name of what `operation` raised; empty when it raised nothing.
QString raised(const std::function<void()> &operation) {
    // Operations here wait for their task inside the callable, so an error carried by the task is
    // rethrown within this try. An empty result is how the tests tell a failure that was only
    // recorded in the indicator from one that reached the caller.
    try {
        operation();
    } catch (...) {
        return nameOf(std::current_exception());
    }
    return {};
}

// Every value the indicator takes while it lives: nested steps record failures that the outer
// sequence's success then replaces.
class IndicatorLog {
  public:
    explicit IndicatorLog(CoreContext &context) {
        // The connection has no receiver object, so Qt would keep it as long as the sender lives.
        // The lambda holds `this`, hence the handle kept for the destructor.
        m_connection =
            QObject::connect(&synchronizationState(context), &SynchronizationState::changed,
                             [this](const SyncState &state) { m_states.append(state); });
    }
    // The destructor body runs before the members go, so no change can be appended to a list
    // already destroyed.
    ~IndicatorLog() { QObject::disconnect(m_connection); }
    // The lambda is bound to this one object and a copy would share its connection: destroying the
    // copy would end the recording of the original.
    IndicatorLog(const IndicatorLog &) = delete;
    IndicatorLog &operator=(const IndicatorLog &) = delete;

    // Gives the failures in the order they were recorded, with repeats kept and the other kinds
    // left out. An empty list means that no step failed since the log was made, which the
    // indicator's latest value alone cannot show.
    QStringList failures() const {
        QStringList names;
        for (const SyncState &state : m_states) {
            if (state.kind() == SyncState::Kind::failure) {
                names.append(nameOf(state.error()));
            }
        }
        return names;
    }

  private:
    QMetaObject::Connection m_connection;
    QList<SyncState> m_states;
};

// An RSA key pair of `bits` as the legacy cipher takes it: SubjectPublicKeyInfo and private key
// DER.
std::pair<QByteArray, QByteArray> rsaKeyPair(unsigned bits) {
    EVP_PKEY *key = EVP_RSA_gen(bits);
    unsigned char *der = nullptr;
    // Given a pointer to null, the OpenSSL encoder allocates the buffer itself and returns its
    // length. The byte array then copies it, so the buffer can be freed straight after.
    const int publicLength = i2d_PUBKEY(key, &der);
    const QByteArray publicKey(reinterpret_cast<const char *>(der), publicLength);
    OPENSSL_free(der);
    // Has to be null again before the second encoding: a pointer that is set makes OpenSSL write
    // into the memory it points at, here a buffer already freed, instead of allocating one.
    der = nullptr;
    const int privateLength = i2d_PrivateKey(key, &der);
    const QByteArray privateKey(reinterpret_cast<const char *>(der), privateLength);
    OPENSSL_free(der);
    EVP_PKEY_free(key);
    return {publicKey, privateKey};
}

// A network that is there from the start: moving an item between vaults needs one.
class AlwaysOnline : public ConnectivitySource {
  public:
    // Reports the connection from within start(), with no event loop turn between, so whoever
    // listens before starting the source knows the network at once.
    void start() override { emit connectivityChanged(ConnectivityResult::ethernet); }
};

// Gives each test one user, `ann`, already enrolled and unlocked, and helpers that look at a
// shared vault from four sides: the open orchestrator, the server's record, the offline cache and
// the displayed state. The tests compare these sides, since an operation may change some and leave
// others for later.
class ProSharedVaultsTest : public OrganisationSuite {
  protected:
    void SetUp() override {
        OrganisationSuite::SetUp();
        ann = device();
        ann->enrol(kPassword);
        TrelvaneCore::Options options;
        // The options go to the core of ann's context before she unlocks, so the online source is
        // in place before a test moves its first item.
        options.connectivitySource = [] { return std::make_unique<AlwaysOnline>(); };
        TrelvaneCore::instance(*ann->context, std::move(options));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // vault that did not open.
        ASSERT_TRUE(ann->unlock(kPassword).isEmpty());
    }

    // Another user of the organisation, enrolled on an engine of their own.
    std::unique_ptr<Device> colleague(const char *name, QString *email) {
        *email = q(name) + q(".") + m_email;
        // The server has to know the address before the device enrols with it. The device comes
        // back enrolled but not unlocked: the test unlocks it after the invitation, so that the
        // shared vault arrives with that first load.
        server().addUser(*email);
        auto other = std::make_unique<Device>(s_org->baseUrl(), *email, q("device-") + q(name));
        other->enrol(kPassword);
        return other;
    }

    static ProSharedVaultOrchestrator &shared(Device &device, std::int64_t id) {
        const auto *found = device.vault->sharedVaultOrchestrators().find(id);
        // Throws instead of using an expectation because the result is a reference and there is
        // nothing to return when the vault is missing. GoogleTest reports the exception as a
        // failure of the test.
        if (!found) {
            throw std::out_of_range("the shared vault is not open");
        }
        return **found;
    }
    // Only the latest value: a failure that a later success replaced is no longer seen here, which
    // is what IndicatorLog is for.
    static SyncState indicator(Device &device) {
        return synchronizationState(*device.context).value();
    }
    // The id under which the shared vault's root appears in the displayed state. The same form
    // serves as parent when an item is created inside the shared vault.
    static QString root(std::int64_t id) { return stateID(id, ElementIDX::rootId); }
    static std::optional<testing::OrgServerRecipient> recipient(std::int64_t id, int userId) {
        const auto vault = server().sharedVault(static_cast<int>(id));
        // A shared vault the server no longer has counts as one without recipients. An empty
        // answer therefore means either that the user is not in it or that the whole vault is
        // gone; a test that must tell them apart also checks another recipient.
        for (const auto &entry : vault ? vault->recipients : decltype(vault->recipients){}) {
            if (entry.userId == userId) {
                return entry;
            }
        }
        return std::nullopt;
    }
    std::optional<ProSharedVaultRemoteData> cached(std::int64_t id) const {
        // Reads the cache anew on each call, so the answer is what is stored offline at that
        // moment and not what the orchestrators hold in memory. A cache that is absent is treated
        // like one without shared vaults.
        const auto cache = await(RedEvoraOfflineCache::readOfflineCache(*ann->context, 1));
        for (const ProSharedVaultRemoteData &entry :
             cache ? cache->sharedVaults : QList<ProSharedVaultRemoteData>{}) {
            if (entry.id == id) {
                return entry;
            }
        }
        return std::nullopt;
    }
    bool stateShowsFolder(const QString &id, const QString &name = {}) const {
        // Call it only while ann's vault is unlocked, as the folders belong to the unlocked state.
        // It sees the state as last rebuilt, so after an operation without a rebuild it still
        // answers from the older one.
        for (const FolderState &folder : ann->vault->value().unlocked()->folders()) {
            if (folder.id() == id && (name.isEmpty() || folder.name() == name)) {
                return true;
            }
        }
        return false;
    }
    int annId() const { return *server().userId(m_email); }

    std::unique_ptr<Device> ann;
};

// Runs each creation through the request sent, the server's record, the open orchestrator, the
// offline cache and the state. A missing name makes a one-element vault, called "-" wherever a
// name is needed; leaving out the rebuild must change nothing but the display.
TEST_F(ProSharedVaultsTest, CreatesSharedVaultsSealedForTheUserOnly) {
    RedEvoraOrchestrator &vault = *ann->vault;
    const struct {
        std::optional<QString> name;
        bool withStateRebuild;
    } rows[] = {{q("Team"), true}, {std::nullopt, true}, {q("Quiet"), false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name.value_or(q("(no name)")).toStdString());
        // Cleared for each row, so the last creation request found below can only be the one of
        // this row.
        server().clearRequestLog();
        const int refreshes = ann->refresher->count;
        const std::int64_t id = await(vault.createSharedFolder(row.name, row.withStateRebuild));
        EXPECT_EQ(indicator(*ann).kind(), SyncState::Kind::success);
        const QString expectedName = row.name.value_or(q("-"));
        EXPECT_EQ(server()
                      .requestsFor(q("create-shared-vault"))
                      .last()
                      .body["sharedVaultName"]
                      .get<std::string>(),
                  expectedName.toStdString());

        const auto remote = server().sharedVault(static_cast<int>(id));
        ASSERT_TRUE(remote);
        EXPECT_EQ(remote->name, expectedName);
        ASSERT_EQ(remote->recipients.size(), 1u);
        EXPECT_TRUE(remote->recipients[0].isManager);
        const ProSharedVaultOrchestrator &local = shared(*ann, id);
        EXPECT_EQ(local.name(), expectedName);
        EXPECT_TRUE(local.isManager());
        // Equal update tokens and an empty queue mean that the new vault starts level with the
        // server, with no change of its own still to send.
        EXPECT_EQ(local.lastUpdatedAt(), remote->lastUpdatedAt);
        EXPECT_TRUE(local.eventQueue().isEmpty());
        // The flag is optional and an absent one counts as false. "Team" and "Quiet" must give
        // false, the row without a name true.
        EXPECT_EQ(local.content().isOneElementVault.value_or(false), !row.name.has_value());

        // What the server keeps opens with the user's own sharing key alone.
        const ProSharedVaultRemoteData stored{id,
                                              remote->name,
                                              true,
                                              remote->encryptedData,
                                              remote->recipients[0].encryptedKey,
                                              remote->lastUpdatedAt};
        // Rebuilds the vault from the server's fields and the user's key pair, taking nothing from
        // the local orchestrator. Equal secret key and content then prove that the sealed key and
        // the encrypted data belong together.
        const auto opened = ProSharedVaultOrchestrator::fromRemoteData(
            *ann->context, stored, vault._rawRedEvoraContent().sharingKeyPair);
        EXPECT_EQ(opened->secretKey(), local.secretKey());
        EXPECT_EQ(opened->content(), local.content());

        const auto entry = cached(id);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, expectedName);
        EXPECT_EQ(entry->encryptedKey, local.encryptedKey());

        // The count is compared with the one taken before the creation: one more for the first two
        // rows, unchanged for "Quiet".
        EXPECT_EQ(ann->refresher->count, refreshes + (row.withStateRebuild ? 1 : 0));
        // Only a named shared vault shows a root folder.
        EXPECT_EQ(stateShowsFolder(root(id)), row.name.has_value() && row.withStateRebuild);
    }
}

// The failure shows twice, in different words: the indicator keeps the cause met on the way, while
// the caller, who needs an id, gets an error saying that none was set. The two names must differ,
// or the cause would have been overwritten.
TEST_F(ProSharedVaultsTest, CreationRefusedByTheServerRaisesAfterRecording) {
    RedEvoraOrchestrator &vault = *ann->vault;
    server().script(q("create-shared-vault"), OrgServerFault::error(500, q("boom")));
    EXPECT_EQ(raised([&] { await(vault.createSharedFolder(q("Team"))); }),
              q("the new shared vault's id was never set"));
    EXPECT_EQ(indicator(*ann).kind(), SyncState::Kind::failure);
    EXPECT_NE(nameOf(indicator(*ann).error()), q("the new shared vault's id was never set"));
    // The refused vault must not stay behind as an open one that the server does not have.
    EXPECT_EQ(vault.sharedVaultOrchestrators().size(), 0);
}

// Follows one shared vault through its life with two users. Each step relies on the rights left by
// the one before: bob reads, then manages beside ann, then is the only manager once ann has given
// up her right, which lets her leave. Reordering the steps changes what the later checks mean.
TEST_F(ProSharedVaultsTest, ColleagueIsInvitedAsReaderThenManagesAndTheLastManagerStays) {
    RedEvoraOrchestrator &vault = *ann->vault;
    const std::int64_t id = await(vault.createSharedFolder(q("Team")));
    await(vault.createInternetAccount(q("ann"), q("Mail"), std::nullopt, root(id), q("pw"),
                                      std::nullopt, {q("https://mail.example")}));
    QString bobEmail;
    std::unique_ptr<Device> bob = colleague("bob", &bobEmail);
    const int bobId = *server().userId(bobEmail);

    await(vault.inviteRecipientToSharedVault(id, bobEmail));
    // An invitation alone never asks for the manager's right; it takes the separate call further
    // down.
    EXPECT_FALSE(server()
                     .requestsFor(q("add-recipient-to-shared-vault"))
                     .last()
                     .body["isManager"]
                     .get<bool>());
    const auto invited = recipient(id, bobId);
    ASSERT_TRUE(invited);
    EXPECT_FALSE(invited->isManager);
    // Sealed for the colleague's own sharing key.
    EXPECT_EQ(TrelvaneCryptographyV2::decryptWithPrivateKey(
                  invited->encryptedKey, bob->vault->_rawRedEvoraContent().sharingKeyPair),
              shared(*ann, id).secretKey());

    // The colleague loads the shared vault as a reader.
    ASSERT_TRUE(bob->unlock(kPassword).isEmpty());
    EXPECT_FALSE(shared(*bob, id).isManager());
    // The mail account is the first item made in this shared vault, so its element id there is 1.
    // A reader sees it without owning it.
    EXPECT_FALSE(bob->vault->amIOwner(stateID(id, u"1")));
    EXPECT_EQ(shared(*bob, id).content(), shared(*ann, id).content());

    // Made manager; the one who gave the right keeps hers.
    await(vault.updateRecipientRightsOnSharedVault(bobId, id, true));
    EXPECT_EQ(indicator(*ann).kind(), SyncState::Kind::success);
    EXPECT_TRUE(recipient(id, bobId)->isManager);
    EXPECT_TRUE(shared(*ann, id).isManager());

    // Both write, both converge; the colleague's copy learns the right with the newer data.
    await(bob->vault->createSecureCode(q("1234"), q("Door"), std::nullopt, root(id)));
    // Ann fetches bob's secure code before she adds her folder, and bob then fetches the folder.
    // Each side so has one change from the other, and the two contents can be compared as a whole.
    await(vault._launchProSharedVaultSynchro(id));
    await(vault.createFolder(q("Docs"), root(id)));
    await(bob->vault->_launchProSharedVaultSynchro(id));
    EXPECT_EQ(shared(*bob, id).content(), shared(*ann, id).content());
    EXPECT_EQ(shared(*ann, id).content().secureCodeList.size(), 1);
    EXPECT_EQ(shared(*ann, id).content().folderList.size(), 1);
    EXPECT_TRUE(shared(*bob, id).isManager());

    // Taking the right of another changes nothing here; giving up one's own is seen at once.
    await(bob->vault->updateRecipientRightsOnSharedVault(annId(), id, false));
    EXPECT_EQ(indicator(*bob).kind(), SyncState::Kind::success);
    EXPECT_FALSE(recipient(id, annId())->isManager);
    // Bob's own right must survive the call: the update names a user, and only a change to the
    // caller's own right may touch the caller's copy.
    EXPECT_TRUE(shared(*bob, id).isManager());
    // Ann gets the right back first, so that the next line has her giving up a right she really
    // holds.
    await(bob->vault->updateRecipientRightsOnSharedVault(annId(), id, true));
    await(vault.updateRecipientRightsOnSharedVault(annId(), id, false));
    EXPECT_EQ(indicator(*ann).kind(), SyncState::Kind::success);
    EXPECT_FALSE(shared(*ann, id).isManager());
    EXPECT_FALSE(recipient(id, annId())->isManager);

    // The last manager cannot give up the right: recorded, and nothing changes.
    await(bob->vault->updateRecipientRightsOnSharedVault(bobId, id, false));
    // The call raises nothing although it fails; the indicator is the only place where the refusal
    // shows, so the test must look there.
    EXPECT_EQ(indicator(*bob).kind(), SyncState::Kind::failure);
    EXPECT_EQ(nameOf(indicator(*bob).error()), q("LastManagerException"));
    EXPECT_TRUE(shared(*bob, id).isManager());
    EXPECT_TRUE(recipient(id, bobId)->isManager);

    // The former manager leaves, found among the recipients by her address.
    await(vault.leaveSharedVault(id));
    // No recipient id is passed, so the call has to find hers first. The test of leaving below
    // covers the other way, with the id given.
    EXPECT_EQ(indicator(*ann).kind(), SyncState::Kind::success);
    EXPECT_FALSE(vault.sharedVaultOrchestrators().contains(id));
    EXPECT_FALSE(recipient(id, annId()));
    // Bob still being a recipient shows that the vault exists, so the missing entry for ann means
    // that she left and not that the vault was deleted.
    EXPECT_TRUE(recipient(id, bobId));
    EXPECT_FALSE(stateShowsFolder(root(id)));
}

// Each row is a user whose stored key decides the outcome. Unlike the changes of rights, a failed
// invitation reaches the caller, and it must fail before the request that adds the recipient, so
// no one is listed without a key they can open.
TEST_F(ProSharedVaultsTest, InvitationSealsByKeyKindAndRaisesEveryFailure) {
    RedEvoraOrchestrator &vault = *ann->vault;
    const std::int64_t id = await(vault.createSharedFolder(q("Team")));
    const auto [rsaPublic, rsaPrivate] = rsaKeyPair(2048);
    // The same kind of key at half the length: well formed, so only its strength can be the reason
    // for the refusal.
    const auto weakRsa = rsaKeyPair(1024);
    const struct {
        const char *name;
        std::optional<QString> legacyKey; // none: a user the server does not know
        bool added;
    } rows[] = {
        {"legacy RSA key", QString::fromLatin1(rsaPublic.toBase64()), true},
        {"RSA key too weak for the host", QString::fromLatin1(weakRsa.first.toBase64()), false},
        {"44 characters that are no key", q("!").repeated(44), false},
        {"unknown address", std::nullopt, false},
    };
    server().clearRequestLog();
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString email = q("legacy%1.").arg(n++) + m_email;
        // The row without a key registers no one, which makes its address unknown to the server.
        // The "!" row does register a user, but that character is outside the base64 alphabet, so
        // no key can be read from it.
        if (row.legacyKey) {
            server().addUser(email, row.legacyKey);
        }
        const QString failure =
            raised([&] { await(vault.inviteRecipientToSharedVault(id, email)); });
        EXPECT_EQ(failure.isEmpty(), row.added) << failure.toStdString();
        const auto userId = server().userId(email);
        // The id is tested before it is dereferenced, as the unknown address has none.
        EXPECT_EQ(userId && recipient(id, *userId).has_value(), row.added);
        if (row.added) {
            // Only the private half of the pair opens the sealed key. Getting the vault's secret
            // key back shows that the invited user could read the content, not just that something
            // was stored.
            const QString opened = host::LegacyCipher::rsaDecrypt(
                QByteArray::fromBase64(recipient(id, *userId)->encryptedKey.toLatin1()),
                rsaPrivate);
            EXPECT_EQ(opened, shared(*ann, id).secretKey());
        }
    }
    // A shared vault that is not open here is refused after the look-up.
    server().addUser(q("late.") + m_email, QString::fromLatin1(rsaPublic.toBase64()));
    EXPECT_EQ(
        raised([&] { await(vault.inviteRecipientToSharedVault(id + 100, q("late.") + m_email)); }),
        q("the shared vault is not open"));
    // Counted since the log was cleared before the rows: one accepted invitation, and none of the
    // three refused rows nor the vault that is not open came as far as this request.
    EXPECT_EQ(server().requestsFor(q("add-recipient-to-shared-vault")).size(), 1);
}

// The name is kept beside the encrypted data, not in it. A rename must therefore leave data,
// update token and event queue alone, while the new name appears on the server, in the
// orchestrator, in the offline cache and in the state.
TEST_F(ProSharedVaultsTest, RenameKeepsContentAndToken) {
    RedEvoraOrchestrator &vault = *ann->vault;
    const std::int64_t id = await(vault.createSharedFolder(q("Team")));
    await(vault.createFolder(q("Docs"), root(id)));
    // Both snapshots are taken after the folder was added, so the comparison runs over a vault
    // that has content and a token from a real change.
    const auto before = server().sharedVault(static_cast<int>(id));
    const RawProSharedVaultContent content = shared(*ann, id).content();

    await(vault.renameSharedVault(id, q("Renamed")));
    EXPECT_EQ(indicator(*ann).kind(), SyncState::Kind::success);
    const auto after = server().sharedVault(static_cast<int>(id));
    EXPECT_EQ(after->name, q("Renamed"));
    // An unchanged token means that other devices are not told of newer data when only the name
    // differs.
    EXPECT_EQ(after->lastUpdatedAt, before->lastUpdatedAt);
    EXPECT_EQ(after->encryptedData, before->encryptedData);
    EXPECT_EQ(shared(*ann, id).name(), q("Renamed"));
    EXPECT_EQ(shared(*ann, id).lastUpdatedAt(), before->lastUpdatedAt);
    EXPECT_EQ(shared(*ann, id).content(), content);
    EXPECT_TRUE(shared(*ann, id).eventQueue().isEmpty());
    EXPECT_EQ(cached(id)->name, q("Renamed"));
    EXPECT_TRUE(stateShowsFolder(root(id), q("Renamed")));

    // A refusal is recorded and the old name stays everywhere.
    server().script(q("rename-shared-vault"), OrgServerFault::error(403, q("forbidden")));
    await(vault.renameSharedVault(id, q("Refused")));
    EXPECT_EQ(indicator(*ann).kind(), SyncState::Kind::failure);
    // The old name both here and in the offline cache shows that neither is renamed ahead of the
    // server's answer.
    EXPECT_EQ(shared(*ann, id).name(), q("Renamed"));
    EXPECT_EQ(cached(id)->name, q("Renamed"));
}

// Uses three vaults, so that each ending can be checked without the others: `kept` survives two
// failed attempts, `left` is left and `gone` is deleted. No failure is raised; each is read from
// the indicator.
TEST_F(ProSharedVaultsTest, LeaveAndDeleteRecordTheirFailuresAndKeepTheVault) {
    RedEvoraOrchestrator &vault = *ann->vault;
    const std::int64_t kept = await(vault.createSharedFolder(q("Kept")));
    const std::int64_t left = await(vault.createSharedFolder(q("Left")));
    const std::int64_t gone = await(vault.createSharedFolder(q("Gone")));

    // The user's address is not among the recipients: nothing is removed.
    server().script(
        q("get-recipients-for-shared-vault"),
        OrgServerFault::json(
            200, {{"recipients",
                   OrgJson::array({OrgJson{
                       {"id", 999}, {"email", "someone@example.org"}, {"isManager", true}}})}}));
    server().clearRequestLog();
    await(vault.leaveSharedVault(kept));
    EXPECT_EQ(indicator(*ann).kind(), SyncState::Kind::failure);
    // The look-up answered, but with someone else only. The call must stop there and not send a
    // removal for a recipient it did not find.
    EXPECT_TRUE(server().requestsFor(q("remove-recipient-from-shared-vault")).isEmpty());
    EXPECT_TRUE(vault.sharedVaultOrchestrators().contains(kept));

    // A deletion the server refuses.
    server().script(q("delete-shared-vault"), OrgServerFault::error(403, q("forbidden")));
    // The refusal scripted above is spent on this request: the deletion of `gone` further down
    // uses the same endpoint and succeeds.
    await(vault.deleteSharedVault(kept));
    EXPECT_EQ(indicator(*ann).kind(), SyncState::Kind::failure);
    EXPECT_TRUE(vault.sharedVaultOrchestrators().contains(kept));
    EXPECT_TRUE(cached(kept));

    // Leaving with the own recipient id given: no look-up; the offline copy waits for the next
    // load.
    server().clearRequestLog();
    await(vault.leaveSharedVault(left, annId()));
    EXPECT_EQ(indicator(*ann).kind(), SyncState::Kind::success);
    EXPECT_TRUE(server().requestsFor(q("get-recipients-for-shared-vault")).isEmpty());
    EXPECT_FALSE(vault.sharedVaultOrchestrators().contains(left));
    EXPECT_FALSE(recipient(left, annId()));
    // Leaving and deleting differ here: the vault that was left is still in the offline cache,
    // while the deleted one is gone from it at once.
    EXPECT_TRUE(cached(left));
    EXPECT_FALSE(stateShowsFolder(root(left)));

    // Deleting without a rebuild: gone on the server, here and offline; the state waits.
    const int refreshes = ann->refresher->count;
    await(vault.deleteSharedVault(gone, false));
    EXPECT_EQ(indicator(*ann).kind(), SyncState::Kind::success);
    EXPECT_FALSE(server().sharedVault(static_cast<int>(gone)));
    EXPECT_FALSE(vault.sharedVaultOrchestrators().contains(gone));
    EXPECT_FALSE(cached(gone));
    EXPECT_EQ(ann->refresher->count, refreshes);
    // The folder is still shown because the rebuild was turned off, although the vault behind it
    // no longer exists. Whoever passes false has to rebuild the state later.
    EXPECT_TRUE(stateShowsFolder(root(gone)));
}

// Takes the same operations through two refusals. While locked, all but the creation record the
// error and return, as only the creation owes its caller a result. In read-only mode each of them
// raises. The request log is cleared once and must stay empty to the end.
TEST_F(ProSharedVaultsTest, LockedAndReadOnlyVaultsRefuseBeforeAnyRequest) {
    RedEvoraOrchestrator &vault = *ann->vault;
    const std::int64_t id = await(vault.createSharedFolder(q("Team")));
    // Copied while the vault is still open, because the read-only part below loads this content
    // after the lock.
    const RawRedEvoraContent content = vault._rawRedEvoraContent();
    const struct {
        const char *name;
        std::function<void()> run;
        // Raised while locked (the others are recorded).
        const char *raisedWhenLocked;
    } rows[] = {
        {"createSharedFolder", [&] { await(vault.createSharedFolder(q("New"))); },
         "the new shared vault's id was never set"},
        {"leaveSharedVault", [&] { await(vault.leaveSharedVault(id)); }, ""},
        {"updateRecipientRightsOnSharedVault",
         [&] { await(vault.updateRecipientRightsOnSharedVault(annId(), id, false)); }, ""},
        {"renameSharedVault", [&] { await(vault.renameSharedVault(id, q("New"))); }, ""},
        {"deleteSharedVault", [&] { await(vault.deleteSharedVault(id)); }, ""},
    };
    await(vault.lock());
    server().clearRequestLog();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A row whose text is empty expects nothing raised: Qt compares a null string and an empty
        // one as equal.
        EXPECT_EQ(raised(row.run), q(row.raisedWhenLocked));
        EXPECT_EQ(indicator(*ann).kind(), SyncState::Kind::failure);
        EXPECT_EQ(nameOf(indicator(*ann).error()), q("VaultLockedException"));
    }
    EXPECT_TRUE(server().requestLog().isEmpty());

    // The content is put in without unlocking, then the state is rebuilt from it, which takes the
    // vault from locked to read-only.
    vault.loadReadOnlyContent(content);
    vault.rebuildFullState();
    const std::function<void()> invite = [&] {
        await(vault.inviteRecipientToSharedVault(id, q("bob@example.org")));
    };
    // The invitation is kept out of the table because the table also states what happens while
    // locked, and that is not checked for it.
    for (const auto &run :
         {rows[0].run, rows[1].run, rows[2].run, rows[3].run, rows[4].run, invite}) {
        EXPECT_EQ(raised(run), q("V5CompatModeUnimplementedException"));
    }
    // Sharing one item leaves the refusal to its steps, which record it.
    EXPECT_EQ(
        raised([&] { await(vault.setupSharedVaultWithUniqueInternetAccount(q("1"), q("0_0"))); }),
        QString());
    // Nothing was raised, so the name in the indicator is what proves that the read-only mode was
    // the reason.
    EXPECT_EQ(nameOf(indicator(*ann).error()), q("V5CompatModeUnimplementedException"));
    EXPECT_EQ(raised([&] { await(vault.unshareSharedSecureCode(stateID(id, u"1"), q("0_0"))); }),
              QString());
    EXPECT_EQ(indicator(*ann).kind(), SyncState::Kind::failure);
    EXPECT_TRUE(server().requestLog().isEmpty());
}

// --- one item shared alone -----------------------------------------------------------------------

class SharingOneItemTest : public ProSharedVaultsTest {
  protected:
    using Operation = QCoro::Task<void> (RedEvoraOrchestrator::*)(QString, QString);
    // Holds what differs between the kinds of item: the two operations as member pointers and the
    // way to list names in each content. The tests can then run one body for each kind. Share and
    // unshare have the same signature, the item's id and a parent.
    struct Kind {
        const char *name;
        Operation share;
        Operation unshare;
        // The names of the items of this kind in a content's lists.
        std::function<QStringList(const RawRedEvoraContent &)> own;
        std::function<QStringList(const RawProSharedVaultContent &)> inShared;
    };

    // Names stand for the items in the comparisons because an item gets another id when it moves
    // between vaults, while its name stays.
    template <typename List> static QStringList names(const List &list) {
        QStringList result;
        for (const auto &element : list) {
            result.append(element.name());
        }
        return result;
    }
    static std::vector<Kind> kinds() {
        return {
            {"internet account", &RedEvoraOrchestrator::setupSharedVaultWithUniqueInternetAccount,
             &RedEvoraOrchestrator::unshareSharedInternetAccount,
             [](const RawRedEvoraContent &c) { return names(c.internetAccountList); },
             [](const RawProSharedVaultContent &c) { return names(c.internetAccountList); }},
            {"secure code", &RedEvoraOrchestrator::setupSharedVaultWithUniqueSecureCode,
             &RedEvoraOrchestrator::unshareSharedSecureCode,
             [](const RawRedEvoraContent &c) { return names(c.secureCodeList); },
             [](const RawProSharedVaultContent &c) { return names(c.secureCodeList); }},
            {"connector account", &RedEvoraOrchestrator::setupSharedVaultWithUniqueConnectorAccount,
             &RedEvoraOrchestrator::unshareSharedConnectorAccount,
             [](const RawRedEvoraContent &c) { return names(c.connectorAccountList); },
             [](const RawProSharedVaultContent &c) { return names(c.connectorAccountList); }},
        };
    }

    // Creates an item of the kind named `name` in the vault itself and gives its id and parent.
    std::pair<QString, QString> createItem(const Kind &kind, const QString &name) {
        RedEvoraOrchestrator &vault = *ann->vault;
        // The names are turned into strings first, since comparing the plain character pointers
        // would compare addresses and not text.
        if (q(kind.name) == q("internet account")) {
            await(vault.createInternetAccount(q("ann"), name, std::nullopt, folder(), q("pw"),
                                              std::nullopt, {q("https://mail.example")}));
        } else if (q(kind.name) == q("secure code")) {
            await(vault.createSecureCode(q("1234"), name, std::nullopt, folder()));
        } else {
            await(vault.createConnectorAccount({Json::object({{"k", "v"}})}, q("ann"), name,
                                               q("pw"), q("https://bank.example")));
            // A connector account is created without a parent folder, so "0_0" is returned as its
            // place instead of the folder used for the other kinds. The id is the last index given
            // out, which is why it is read directly after the creation.
            return {QString::number(vault._rawRedEvoraContent().lastElementIndex), q("0_0")};
        }
        // folder() was already called for the arguments of the creation, so here it only returns
        // the remembered id. If it made the folder at this point, the last index would no longer
        // be a reliable way to the item.
        return {QString::number(vault._rawRedEvoraContent().lastElementIndex), folder()};
    }
    QString folder() {
        // Made on first use and kept for the rest of the test, so that items of several rows share
        // one parent. GoogleTest builds a new fixture for each test, so the id never crosses from
        // one test to another.
        if (m_folder.isEmpty()) {
            await(ann->vault->createFolder(q("Work"), q("0_0")));
            m_folder = QString::number(ann->vault->_rawRedEvoraContent().lastElementIndex);
        }
        return m_folder;
    }

    // Shares the item alone; gives the new shared vault's id.
    std::int64_t share(const Kind &kind, const QString &id, const QString &parent) {
        RedEvoraOrchestrator &vault = *ann->vault;
        const QList<std::int64_t> before = vault.sharedVaultOrchestrators().keys();
        server().clearRequestLog();
        // The parentheses are needed: the call binds tighter than the member pointer operator.
        await((vault.*kind.share)(id, parent));
        const QList<std::int64_t> after = vault.sharedVaultOrchestrators().keys();
        EXPECT_EQ(after.size(), before.size() + 1);
        // Takes the last key as the new vault, which relies on its id sorting after those already
        // open. The size check above ensures that exactly one was added.
        const std::int64_t created = after.last();
        // A one-element vault, named "-" on the server, synchronised once.
        EXPECT_EQ(server().sharedVault(static_cast<int>(created))->name, q("-"));
        EXPECT_TRUE(shared(*ann, created).content().isOneElementVault.value_or(false));
        // The log was cleared just before the operation, so this request belongs to the sharing
        // itself.
        EXPECT_FALSE(server().requestsFor(q("get-shared-vault-data")).isEmpty());
        return created;
    }

    QString m_folder;
};

// The way there must leave one copy, in the shared vault, and a note of where to show it; the way
// back must leave one copy in the own vault and no shared vault at all.
TEST_F(SharingOneItemTest, ShareThenUnshareMovesTheItemThereAndBack) {
    RedEvoraOrchestrator &vault = *ann->vault;
    for (const Kind &kind : kinds()) {
        SCOPED_TRACE(kind.name);
        const QString name = q("Alone ") + q(kind.name);
        const auto [id, parent] = createItem(kind, name);
        const std::int64_t sharedId = share(kind, id, parent);
        EXPECT_EQ(indicator(*ann).kind(), SyncState::Kind::success);
        // The item lives in the shared vault, shown where it was.
        const RawRedEvoraContent stored = serverContent();
        // Checked in the server's content and not the local one, so the removal is known to have
        // been pushed.
        EXPECT_FALSE(kind.own(stored).contains(name));
        // The map is keyed by the shared vault's id as text and gives the parent under which it is
        // shown, here the folder the item came from.
        EXPECT_EQ(stored.sharedVaultParentMap->value(QString::number(sharedId)), parent);
        EXPECT_EQ(kind.inShared(shared(*ann, sharedId).content()), QStringList{name});
        EXPECT_TRUE(shared(*ann, sharedId).eventQueue().isEmpty());

        // The item is the only one in its new vault, so its element id there is 1, whatever id it
        // had before.
        await((vault.*kind.unshare)(stateID(sharedId, u"1"), parent));
        EXPECT_EQ(indicator(*ann).kind(), SyncState::Kind::success);
        EXPECT_TRUE(kind.own(serverContent()).contains(name));
        EXPECT_FALSE(server().sharedVault(static_cast<int>(sharedId)));
        EXPECT_FALSE(vault.sharedVaultOrchestrators().contains(sharedId));
        EXPECT_TRUE(vault.eventQueue().isEmpty());
    }
}

// Unsharing has two steps that may fail, the push of the recreated item and the deletion of the
// shared vault. Each row breaks one of them and checks that the item is still on the server in at
// least one place.
TEST_F(SharingOneItemTest, UnsharingNeverLosesTheItem) {
    RedEvoraOrchestrator &vault = *ann->vault;
    const Kind kind = kinds()[0];
    const struct {
        const char *name;
        const char *refused;
    } rows[] = {
        // The recreated item is pushed first, so the deletion's refusal loses nothing; the full
        // synchronisation then empties the shared vault.
        {"the server refuses the deletion", "delete-shared-vault"},
        // Without that push the shared vault stays the item's home.
        {"the push of the vault fails", "update-vault-data"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = q("Kept ") + q(row.name);
        const auto [id, parent] = createItem(kind, name);
        const std::int64_t sharedId = share(kind, id, parent);
        // Scripted only after the sharing succeeded, as the sharing goes through the server too
        // and could otherwise use up the fault.
        server().script(q(row.refused), OrgServerFault::error(500, q("boom")));
        server().clearRequestLog();
        // Starts after the sharing, so the failures it lists come from the unsharing alone. The
        // log is needed because a later step that succeeds may replace the failure in the
        // indicator.
        IndicatorLog log(*ann->context);
        await((vault.*kind.unshare)(stateID(sharedId, u"1"), parent));
        EXPECT_FALSE(log.failures().isEmpty());
        EXPECT_TRUE(server().sharedVault(static_cast<int>(sharedId)).has_value());
        // Fatal, because the next line reads the orchestrator of this very vault.
        ASSERT_TRUE(vault.sharedVaultOrchestrators().contains(sharedId));
        const QStringList inShared = kind.inShared(shared(*ann, sharedId).content());
        if (q(row.refused) == q("delete-shared-vault")) {
            EXPECT_TRUE(kind.own(serverContent()).contains(name));
            // The item is already back in the own vault, so the surviving shared vault must be
            // empty; otherwise the item would exist twice.
            EXPECT_TRUE(inShared.isEmpty());
            EXPECT_TRUE(shared(*ann, sharedId).eventQueue().isEmpty());
        } else {
            // The deletion may not even be asked for when the push failed, as the shared vault
            // then holds the only copy on the server.
            EXPECT_TRUE(server().requestsFor(q("delete-shared-vault")).isEmpty());
            EXPECT_FALSE(kind.own(serverContent()).contains(name));
            // The recreated item waits in the own vault's queue, and that is what the
            // synchronisation below sends.
            EXPECT_FALSE(vault.eventQueue().isEmpty());
            // Still on the server in the shared vault, which lets it go only once the copy is
            // on the server.
            EXPECT_EQ(kind.inShared(shared(*ann, sharedId).content()), QStringList{name});
            // Nothing may be queued here: a removal waiting in this queue could reach the server
            // before the copy does.
            EXPECT_TRUE(shared(*ann, sharedId).eventQueue().isEmpty());
            // The next synchronisation carries both.
            await(vault.launchFullSynchro());
            EXPECT_TRUE(kind.own(serverContent()).contains(name));
            EXPECT_TRUE(vault.eventQueue().isEmpty());
        }
    }
}

// A sharing whose copy does not reach the new shared vault is a failure, and leaves the item
// where it was, once, then and after the next synchronisation.
TEST_F(SharingOneItemTest, SharingWhoseCopyIsNotUploadedFailsAndKeepsTheItemOnce) {
    RedEvoraOrchestrator &vault = *ann->vault;
    const Kind kind = kinds()[0];
    const QString name = q("Not shared");
    const auto [id, parent] = createItem(kind, name);
    const QList<std::int64_t> before = vault.sharedVaultOrchestrators().keys();
    server().clearRequestLog();
    // Only the upload of the shared content fails. The vault itself is created, so there is
    // something to clean up afterwards.
    server().script(q("update-shared-vault-data"), OrgServerFault::error(500, q("boom")));
    await((vault.*kind.share)(id, parent));
    EXPECT_EQ(indicator(*ann).kind(), SyncState::Kind::failure);
    // The one-element vault made for it is given up, here and on the server.
    EXPECT_EQ(vault.sharedVaultOrchestrators().keys(), before);
    EXPECT_EQ(server().requestsFor(q("delete-shared-vault")).size(), 1);
    // Counts instead of searching, since both outcomes to rule out matter: zero means the item was
    // lost, two that the copy stayed beside the original. The state is read afresh on each call,
    // so the check also works after the vault was locked and opened again.
    const auto shownOnce = [&] {
        int shown = 0;
        for (const InternetAccountState &account : vault.value().unlocked()->internetAccounts()) {
            shown += account.name() == name ? 1 : 0;
        }
        return shown == 1;
    };
    EXPECT_TRUE(shownOnce());
    EXPECT_TRUE(kind.own(serverContent()).contains(name));

    // A change left in a queue by the failed sharing would be sent now, and the item would vanish
    // or appear twice.
    await(vault.launchFullSynchro());
    EXPECT_TRUE(shownOnce());
    EXPECT_TRUE(kind.own(serverContent()).contains(name));
    await(vault.lock());
    // Opening the vault again builds the state from what was stored, so the last check does not
    // lean on what was in memory before the lock.
    ASSERT_TRUE(ann->unlock(kPassword).isEmpty());
    EXPECT_TRUE(shownOnce());
}

TEST_F(SharingOneItemTest, UnsharingAnItemOutsideASharedVaultChangesNothing) {
    RedEvoraOrchestrator &vault = *ann->vault;
    const auto [id, parent] = createItem(kinds()[1], q("Door"));
    server().clearRequestLog();
    // The size is noted instead of expecting an empty queue, so the check is only that the refused
    // call adds nothing, whatever the creation left there.
    const qsizetype queued = vault.eventQueue().size();
    await(vault.unshareSharedSecureCode(id, parent));
    EXPECT_EQ(indicator(*ann).kind(), SyncState::Kind::failure);
    // This error is not one of the engine's own types, so its text is compared and not a type
    // name.
    EXPECT_EQ(nameOf(indicator(*ann).error()),
              q("the item's address does not name a shared vault"));
    EXPECT_TRUE(server().requestLog().isEmpty());
    EXPECT_EQ(vault.eventQueue().size(), queued);
}

} // namespace
} // namespace trelvane::pro_controller_test
