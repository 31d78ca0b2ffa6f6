// The professional vault controller without a server: the published state and its rebuild, the
// queries on it, password counts, locking, and the read-only compatibility view.
#include "pro_controller_test_support.h"

#include "features/pro_shared_vault/pro_shared_vault_state.h"
#include "features/sync_notifier/sync_state.h"

#include <QSignalSpy>

namespace trelvane::pro_controller_test {
namespace {

// The arguments run id, parent, name, while the record lists the name before the parent.
FolderDTO folder(const char *id, const char *parent, const char *name = "F") {
    return FolderDTO({.id = q(id), .name = q(name), .parentID = q(parent)});
}
SecureCodeDTO code(const char *id, const char *parent) {
    return SecureCodeDTO({.id = q(id), .parentID = q(parent), .name = q("Code"), .code = q("1")});
}
InternetAccountDTO account(const char *id, const char *parent, const char *password,
                           QStringList urls = {q("https://mail.example/inbox")},
                           const char *login = "ann") {
    return InternetAccountDTO({.id = q(id),
                               .parentID = q(parent),
                               .name = q("Mail"),
                               .urls = std::move(urls),
                               .login = q(login),
                               .password = q(password)});
}

// Each item becomes "id<parent", with " one" added when it comes from a one-element shared vault.
// List order is kept, so comparing the result checks the order of the items too. It works for any
// type that offers these three getters.
template <class T> QStringList idsAndParents(const QList<T> &items) {
    QStringList out;
    for (const T &item : items) {
        out.append(item.id() + u'<' + item.parentID() +
                   (item.isOneElementSharedVault() ? q(" one") : QString()));
    }
    return out;
}

TEST(ProControllerState, RebuildPlacesSharedVaultsByTheParentMap) {
    RawRedEvoraContent content;
    content.folderList = {folder("3", "0_0"), folder("5", "3")};
    content.secureCodeList = {code("4", "3")};
    // The map is optional and starts without a value, so it has to be created before anything is
    // inserted.
    content.sharedVaultParentMap.emplace();
    content.sharedVaultParentMap->insert(q("12"), q("5"));
    content.sharedVaultParentMap->insert(q("15"), q("3"));

    // Ids inside a shared vault are local to it. Vaults 12 and 13 are given this same content, and
    // only the "sv12/" and "sv13/" prefixes keep their folder 2 and code 7 apart after the
    // rebuild.
    RawProSharedVaultContent regular = RawProSharedVaultContent::empty();
    regular.folderList = {folder("2", "0_0")};
    regular.secureCodeList = {code("7", "2")};
    RawProSharedVaultContent oneElement = RawProSharedVaultContent::empty(true);
    oneElement.secureCodeList = {code("1", "0_0")};

    // Each kind of vault appears once with a place in the map and once without: 12 and 15 are
    // mapped, 13 and 14 are not.
    const QList<ProSharedVaultState> shared = {
        ProSharedVaultState::fromRawContent(12, regular, q("Mapped")),
        ProSharedVaultState::fromRawContent(13, regular, q("Unmapped")),
        ProSharedVaultState::fromRawContent(14, oneElement, q("Single")),
        ProSharedVaultState::fromRawContent(15, oneElement, q("Placed single"))};
    const RedEvoraStateUnlocked state = RedEvoraStateUnlocked::rebuild(content, shared);

    // Own folders, then every regular shared vault's root, then their folders; a one-element
    // vault has no folder.
    EXPECT_EQ(idsAndParents(state.folders()),
              QStringList({q("3<0_0"), q("5<3"), q("sv12/0_0<5"), q("sv13/0_0<0_0"),
                           q("sv12/2<sv12/0_0"), q("sv13/2<sv13/0_0")}));
    // Index 2 is the first entry after the two own folders, the root of vault 12. It takes the
    // name of the vault, since its content has no folder record for the root.
    EXPECT_TRUE(state.folders()[2].isSharedVault());
    EXPECT_EQ(state.folders()[2].name(), q("Mapped"));
    // A one-element vault's element sits where the vault is placed, "0_0" when unmapped.
    EXPECT_EQ(idsAndParents(state.secureCodes()),
              QStringList({q("4<3"), q("sv12/7<sv12/2"), q("sv13/7<sv13/2"), q("sv14/1<0_0 one"),
                           q("sv15/1<3 one")}));

    // Without a map a regular vault keeps its root's own parent.
    content.sharedVaultParentMap.reset();
    EXPECT_EQ(idsAndParents(RedEvoraStateUnlocked::rebuild(content, shared).folders())[2],
              q("sv12/0_0<0_0"));
}

TEST(ProControllerState, FolderQueries) {
    RawRedEvoraContent content;
    // 1 > 2 > 3 > code; 4 > 5 (empty); 6 > "sv9/0_0" placed under 7 > 6 ... and a cycle 10 <-> 11.
    content.folderList = {folder("1", "0_0"), folder("2", "1"),   folder("3", "2"),
                          folder("4", "0_0"), folder("5", "4"),   folder("6", "0_0"),
                          folder("7", "6"),   folder("10", "11"), folder("11", "10")};
    // This is the only secret in the tree. Vault 9 is empty, so folders 6 and 7 lead to a shared
    // vault but hold no secrets, which keeps the two queries distinguishable.
    content.secureCodeList = {code("8", "3")};
    content.sharedVaultParentMap.emplace();
    content.sharedVaultParentMap->insert(q("9"), q("7"));
    const RedEvoraStateUnlocked state = RedEvoraStateUnlocked::rebuild(
        content,
        {ProSharedVaultState::fromRawContent(9, RawProSharedVaultContent::empty(), q("Team"))});

    // Only direct children are listed. Folder 2, below 1, and the shared root placed under 7 are
    // left out.
    EXPECT_EQ(idsAndParents(state.listFoldersWithParentID(q("0_0"))),
              QStringList({q("1<0_0"), q("4<0_0"), q("6<0_0")}));
    EXPECT_EQ(idsAndParents(state.listCodesWithParentID(q("3"))), QStringList({q("8<3")}));
    EXPECT_TRUE(state.listInternetAccountsWithParentID(q("3")).isEmpty());

    // Folder 1 finds the code two levels down, through 2 and 3. For 10 the walk has to stop after
    // going round the cycle with 11 and answer false. The root "0_0" has no folder record yet is
    // walked like a folder, and the unknown id 42 answers false instead of throwing.
    const struct {
        const char *folder;
        bool secrets;
        bool sharedChild;
    } rows[] = {{"1", true, false},  {"3", true, false},  {"4", false, false},
                {"6", false, true},  {"7", false, true},  {"10", false, false},
                {"0_0", true, true}, {"42", false, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.folder);
        EXPECT_EQ(state.doesFolderContainSecrets(q(row.folder)), row.secrets);
        EXPECT_EQ(state.hasSharedVaultChild(q(row.folder)), row.sharedChild);
    }
}

// A chain of folders tens of thousands deep (a content another member's client could write)
// overflowed the stack of the recursive walk; the walks are iterative and linear.
TEST(ProControllerState, FolderQueriesWalkDeepChains) {
    constexpr int kDepth = 60'000;
    RawRedEvoraContent content;
    content.folderList.reserve(kDepth);
    // Folder 1 hangs from the root and each later one from its predecessor, so the tree is a
    // single line without branches.
    for (int i = 1; i <= kDepth; ++i) {
        content.folderList.append(
            FolderDTO({.id = QString::number(i),
                       .name = q("F"),
                       .parentID = i == 1 ? q("0_0") : QString::number(i - 1)}));
    }
    const QString deepest = QString::number(kDepth);
    // The only code sits in the last folder, so the query from folder 1 cannot answer early and
    // has to walk the whole chain. The shared vault is placed there for the same reason.
    content.secureCodeList = {
        SecureCodeDTO({.id = q("0"), .parentID = deepest, .name = q("Code"), .code = q("1")})};
    content.sharedVaultParentMap.emplace();
    content.sharedVaultParentMap->insert(q("9"), deepest);
    const RedEvoraStateUnlocked state = RedEvoraStateUnlocked::rebuild(
        content,
        {ProSharedVaultState::fromRawContent(9, RawProSharedVaultContent::empty(), q("Team"))});
    EXPECT_TRUE(state.doesFolderContainSecrets(q("1")));
    EXPECT_TRUE(state.hasSharedVaultChild(q("1")));
    QSet<QString> checked;
    // The folders examined are those below the one asked about, and it.
    EXPECT_TRUE(state.hasSharedVaultChild(q("2"), &checked));
    // Folders 2 to 60000 make 59,999. The root of the shared vault, found below the last of them,
    // is not counted.
    EXPECT_EQ(checked.size(), kDepth - 1);
}

TEST(ProControllerState, CountsPasswordsAndLocks) {
    Device device;
    RedEvoraOrchestrator &vault = *device.vault;
    // A new vault is locked. In that state the password count answers 0 and the password check
    // answers false, while access to the raw content or to the offline permission throws.
    EXPECT_TRUE(vault.value().isLocked());
    EXPECT_EQ(vault.getPasswordOccurencesCount(q("pw")), 0);
    EXPECT_FALSE(vault.checkPassword(q("")));
    EXPECT_THROW((void)vault._rawRedEvoraContent(), VaultLockedException);
    EXPECT_THROW((void)vault.allowedOffline(), std::logic_error);

    RawRedEvoraContent content;
    // Two accounts share a password and the third has none. The empty password must not appear in
    // the counts, so one entry with the value 2 is expected.
    content.internetAccountList = {account("1", "0_0", "shared"), account("2", "0_0", "shared"),
                                   account("3", "0_0", "")};
    vault.loadReadOnlyContent(content);
    // The spy is attached after the load, so it counts only what the rebuild and the later locks
    // publish.
    QSignalSpy published(&vault, &RedEvoraOrchestrator::valueChanged);
    vault.rebuildFullState();
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(vault.passwordCounts(), (PasswordCounts{{q("shared"), 2}}));
    EXPECT_EQ(vault.getPasswordOccurencesCount(q("shared")), 2);
    // Unlike the spy, this counter has been running since the device was built, so the load and
    // the rebuild together caused one refresh.
    EXPECT_EQ(device.refresher->count, 1);

    // The second round locks a vault that is already locked. It still publishes and refreshes once
    // more, so the totals go from 1 to 2 and then 3; a shortcut for the locked case would break
    // this.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        await(vault.lock());
        EXPECT_TRUE(vault.value().isLocked());
        EXPECT_TRUE(vault.passwordCounts().isEmpty());
        EXPECT_FALSE(vault.hasContent());
        EXPECT_EQ(published.count(), 1 + round);
        EXPECT_EQ(device.refresher->count, 1 + round);
    }
    // After a lock the search throws instead of answering false, which a caller could take for "no
    // such account".
    EXPECT_THROW((void)vault.hasExistingSameAccount(q("https://a.example"), {}, {}),
                 VaultLockedException);
}

TEST(ProControllerState, FindsAccountsOfTheSameOrigin) {
    Device device;
    RawRedEvoraContent content;
    // Account 1 lists an address without a host before a usable one, so the search has to go on
    // past the first. Account 3 spells out port 443, which has to match an https address that
    // names no port.
    content.internetAccountList = {
        account("1", "0_0", "pw", {q("https://"), q("http://x.example")}),
        account("2", "0_0", "pw", {q("https://")}),
        account("3", "0_0", "secret", {q("https://mail.example:443/inbox")}, "bob")};
    device.vault->loadReadOnlyContent(content);
    device.vault->rebuildFullState();
    const struct {
        const char *address;
        // No value means that any login will do, and the same holds for the password below. When
        // given, they must fit the very account whose address matches: "ann" and "pw" belong to
        // accounts 1 and 2, so neither is found for mail.example, which only "bob" has.
        std::optional<QString> login;
        std::optional<QString> password;
        bool found;
    } rows[] = {
        {"https://mail.example/other/path", std::nullopt, std::nullopt, true},
        {"https://mail.example", q("bob"), q("secret"), true},
        {"https://mail.example", q("ann"), std::nullopt, false},
        {"https://mail.example", std::nullopt, q("pw"), false},
        {"http://mail.example", std::nullopt, std::nullopt, false},
        {"https://mail.example:8443", std::nullopt, std::nullopt, false},
        {"http://x.example:80/a", q("ann"), q("pw"), true},
        {"https://", std::nullopt, std::nullopt, false},
        {"mailto:ann@mail.example", std::nullopt, std::nullopt, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(device.vault->hasExistingSameAccount(q(row.address), row.login, row.password),
                  row.found);
    }
}

TEST(ProControllerState, ReadOnlyViewRefusesChangesAndServerCalls) {
    Device device;
    RedEvoraOrchestrator &vault = *device.vault;
    RawRedEvoraContent content;
    content.internetAccountList = {account("1", "0_0", "pw")};
    // Element 1 does have a history entry, so the refusal of getPasswordEditionHistory below comes
    // from the mode and not from missing data.
    content.passwordHistory = {
        PasswordHistoryEntry({.elementID = q("1"), .password = q("old"), .date = kDate})};
    vault.loadReadOnlyContent(content);
    vault.rebuildFullState();
    // Export stays possible but offline use does not. With content loaded allowedOffline answers
    // false, where the locked vault throws.
    EXPECT_TRUE(vault.isReadOnly());
    EXPECT_TRUE(vault.allowedToExport());
    EXPECT_FALSE(vault.allowedOffline());

    // The calls are wrapped so that each one starts inside EXPECT_THROW. Awaiting them there
    // catches the exception whether it comes from the call itself or from its asynchronous result.
    const std::vector<std::function<void()>> refused = {
        [&] { (void)await(vault.getUrlList()); },
        [&] { await(vault.checkDevice(q("123456"))); },
        [&] { await(vault.renameDevice(q("d"), q("n"))); },
        [&] { (void)await(vault.getRecipientsForSharedVaults(12)); },
        [&] { (void)await(vault.getMatchingEmailAddressesForSharing(q("a"))); },
        [&] { await(vault.removeRecipientFromSharedVault(1, 12)); },
        [&] { (void)vault.getPasswordEditionHistory(q("1")); },
        [&] { await(vault._launchRedEvoraSynchro()); },
        [&] { await(vault._launchProSharedVaultSynchro(12)); },
        [&] {
            // The builder returns no events, so queueing is refused even when there would be
            // nothing to send.
            await(vault.queueEvents([](RawRedEvoraContent &) { return QList<TrelvaneEvent>(); }));
        },
    };
    for (std::size_t i = 0; i < refused.size(); ++i) {
        // A failure names the position in the list, counted from 0; 6 is
        // getPasswordEditionHistory.
        SCOPED_TRACE(i);
        EXPECT_THROW(refused[i](), V5CompatModeUnimplementedException);
    }
    // What only reads still answers; loads and synchronisations do nothing at all.
    EXPECT_TRUE(vault.amIOwner(q("1")));
    // "pw" is the password of the stored account, and it is not accepted here.
    EXPECT_FALSE(vault.checkPassword(q("pw")));
    // The state pointer is dereferenced directly, which needs the rebuild above to have left the
    // vault unlocked. Folder 5 does not exist, so the answer is false.
    EXPECT_FALSE(vault.value().unlocked()->doesFolderContainSecrets(q("5")));
    EXPECT_TRUE(await(vault.initVaultData(true)).isEmpty());
    EXPECT_TRUE(await(vault.initVaultDataOffline({})).isEmpty());
    // The state is copied before the launches, so the comparison below is against a snapshot and
    // shows that neither launch left a trace in it.
    const SyncState before = synchronizationState(*device.context).value();
    // These two finish quietly, in contrast to _launchRedEvoraSynchro, which throws in the same
    // mode.
    await(vault.launchFullSynchro());
    await(vault.launchRedEvoraSynchroThenRefreshState());
    EXPECT_EQ(synchronizationState(*device.context).value(), before);
    EXPECT_EQ(device.reporter->count(), 0);
}

} // namespace
} // namespace trelvane::pro_controller_test
