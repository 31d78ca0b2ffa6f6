// Repair of what the faulty migration left in the organisation's shared vaults: the prefix test
// and the duplicate listing on hand-made states, then the renaming and the cleaning against the
// organisation stand-in.

#include "../pro_vault_controller/pro_controller_test_support.h"

#include "features/sync_notifier/sync_state.h"

#include <QSet>

namespace trelvane::pro_controller_test {
namespace {

using testing::OrgServerFault;
using testing::RequestMatch;

// Shared vaults 3, 7 and 12 are managed, 5 is not, 9 is not open.
bool manages(std::int64_t sharedVaultId) {
    // An unmanaged vault and one that is not open get the same answer, false. That is why the rows
    // below can put elements of 5 and 9 side by side and expect neither to take part.
    return sharedVaultId == 3 || sharedVaultId == 7 || sharedVaultId == 12;
}

// Two rows that set nothing but the id are copies of each other by default. A test row therefore
// overrides just the field it is about, and the outcome can be put down to that field.
struct AccountRow {
    const char *id;
    const char *name = "Mail";
    QStringList urls{q("https://mail.example")};
    const char *login = "ann";
    const char *password = "pw";
    // No note and an empty note are different values: the row that sets q("") expects no match
    // with an account left at this default.
    OptionalText note = std::nullopt;
    OptionalTotp totp = std::nullopt;
    const char *parent = "0_0";
};

// The id carries the place of the element: "sv7/1" is element 1 of shared vault 7, while a plain
// "1" belongs to the user's own vault.
InternetAccountState account(const AccountRow &row) {
    InternetAccountState::Fields fields;
    fields.id = q(row.id);
    fields.parentID = q(row.parent);
    fields.name = q(row.name);
    fields.urls = row.urls;
    fields.login = q(row.login);
    fields.password = q(row.password);
    fields.note = row.note;
    fields.totp = row.totp;
    return InternetAccountState(std::move(fields));
}

// Value and note have defaults so that the name alone decides, unless a row overrides them. In the
// listing test the value "9999" and the added note each keep a code named Door from being a copy
// of sv3/5.
SecureCodeState code(const char *id, const char *name, const char *value = "1234",
                     OptionalText note = std::nullopt) {
    return SecureCodeState(
        {.id = q(id), .parentID = q("0_0"), .name = q(name), .code = q(value), .note = note});
}

RedEvoraStateUnlocked state(QList<InternetAccountState> accounts, QList<SecureCodeState> codes = {},
                            QList<FolderState> folders = {}) {
    RedEvoraStateUnlocked::Fields fields;
    fields.folders = std::move(folders);
    fields.secureCodes = std::move(codes);
    fields.internetAccounts = std::move(accounts);
    return RedEvoraStateUnlocked(std::move(fields));
}

// The expected lists hold the ids to delete, not the groups of copies. With sv7/1, sv3/1 and sv3/2
// alike and in that order, sv3/1 is the one kept, being the first in the lowest shared vault, and
// the result is sv3/2, then sv7/1.
TEST(ProRepairListing, ListsLaterCopiesOfManagedSharedItems) {
    const TotpUrlDescriptor totp({.secret = "S", .algorithm = "SHA1", .digits = 6, .period = 30});
    // {a, b} against {b, a} is a match. {a, a, b} against {a, b, b} has the same length and the
    // same distinct addresses, but a stands twice against once, so a comparison by set or by
    // length would wrongly call them copies.
    const QString a = q("https://a.example"), b = q("https://b.example");
    const struct {
        const char *name;
        RedEvoraStateUnlocked state;
        QStringList accounts;
        QStringList codes;
    } rows[] = {
        {"the copy in the higher shared vault is listed, prefix or not",
         state({account({.id = "sv7/1", .name = "[Remigration] Mail"}), account({.id = "sv3/1"})}),
         {q("sv7/1")},
         {}},
        {"shared vaults in numeric order, not text order",
         state({account({.id = "sv12/1"}), account({.id = "sv3/2"})}),
         {q("sv12/1")},
         {}},
        {"three copies: two listed, list order within one shared vault",
         state({account({.id = "sv7/1"}), account({.id = "sv3/1"}), account({.id = "sv3/2"})}),
         {q("sv3/2"), q("sv7/1")},
         {}},
        {"addresses compared in any order",
         state(
             {account({.id = "sv3/1", .urls = {a, b}}), account({.id = "sv7/1", .urls = {b, a}})}),
         {q("sv7/1")},
         {}},
        {"each address as often in both",
         state({account({.id = "sv3/1", .urls = {a, a, b}}),
                account({.id = "sv7/1", .urls = {a, b, b}})}),
         {},
         {}},
        {"one-time password and folder not compared",
         state({account({.id = "sv3/1"}), account({.id = "sv7/1", .totp = totp, .parent = "4"})}),
         {q("sv7/1")},
         {}},
        {"login, password, note and name compared",
         state({account({.id = "sv3/1"}), account({.id = "sv7/1", .login = "bob"}),
                account({.id = "sv7/2", .password = "other"}),
                account({.id = "sv7/3", .note = q("")}), account({.id = "sv7/4", .name = "Post"})}),
         {},
         {}},
        {"only the marker with its blank is dropped, wherever it stands",
         state({account({.id = "sv3/1", .name = "Work Mail"}),
                account({.id = "sv7/1", .name = "Work [Remigration] Mail"}),
                account({.id = "sv7/2", .name = "[Remigration]Work Mail"})}),
         {q("sv7/1")},
         {}},
        {"unmanaged, unopened and own elements never take part",
         state({account({.id = "sv5/1"}), account({.id = "sv9/1"}), account({.id = "1"}),
                account({.id = "sv7/1"})}),
         {},
         {}},
        {"secure codes on their own",
         state({account({.id = "sv3/1", .name = "Door"})},
               {code("sv7/2", "[Remigration] Door"), code("sv3/5", "Door"),
                code("sv7/3", "Door", "9999"), code("sv7/4", "Door", "1234", q("note"))}),
         {},
         {q("sv7/2")}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto [accounts, codes] =
            RedEvoraOrchestrator::findDuplicateSharedItems(row.state, manages);
        // List equality includes the order, so these checks also pin the sequence by shared vault
        // number: sv3/2 before sv7/1 even when the state holds them the other way round.
        EXPECT_EQ(accounts, row.accounts);
        EXPECT_EQ(codes, row.codes);
    }
}

// One matching name is enough for true, so the last row can gather the cases that must not match
// in a single state: one wrong match would flip it. The marker counts here even without its blank,
// whereas the duplicate listing does not treat "[Remigration]Work Mail" as "Work Mail".
TEST(ProRepairListing, FindsPrefixedNamesInManagedSharedVaultsOnly) {
    const struct {
        const char *name;
        RedEvoraStateUnlocked state;
        bool prefixed;
    } rows[] = {
        {"shared folder",
         state({}, {}, {FolderState(q("sv3/4"), q("[Remigration] Docs"), q("sv3/0_0"), false)}),
         true},
        {"shared vault root",
         state({}, {}, {FolderState(q("sv12/0_0"), q("[Remigration] Team"), q("0_0"), true)}),
         true},
        {"account, marker without blank",
         state({account({.id = "sv7/1", .name = "[Remigration]Mail"})}), true},
        {"code", state({}, {code("sv3/2", "[Remigration] Door")}), true},
        {"unmanaged, unopened, own, or the marker later in the name",
         state({account({.id = "sv5/1", .name = "[Remigration] Mail"}),
                account({.id = "sv9/1", .name = "[Remigration] Mail"}),
                account({.id = "1", .name = "[Remigration] Mail"}),
                account({.id = "sv3/1", .name = "Mail [Remigration] old"})},
               {code("sv5/2", "[Remigration] Door")},
               {FolderState(q("4"), q("[Remigration] Docs"), q("0_0"), false)}),
         false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RedEvoraOrchestrator::hasRemigrationPrefixedName(row.state, manages),
                  row.prefixed);
    }
}

// The four calls do not agree on a locked vault: the prefix test and the renaming throw, the
// listing gives two empty lists and the cleaning returns quietly. With read-only content the two
// queries answer normally and the two writing calls throw.
TEST(ProRepairListing, LockedAndReadOnlyVaults) {
    Device device;
    RedEvoraOrchestrator &vault = *device.vault;
    const auto none = std::pair<QStringList, QStringList>{};
    EXPECT_THROW((void)vault.hasSharedCredentialsPrefixedWithRemigratedDueToMigrationBadLogic(),
                 VaultLockedException);
    EXPECT_EQ(vault.listDuplicateSharedItemsFollowingMigrationBadLogic(), none);
    // Nothing happens: the indicator is not even touched.
    const SyncState before = synchronizationState(*device.context).value();
    // An id is passed on purpose: with empty lists, doing nothing would prove nothing about the
    // lock.
    await(vault.cleanDuplicatesFollowingMigrationBadLogic({q("sv3/1")}, {}));
    EXPECT_EQ(synchronizationState(*device.context).value(), before);
    EXPECT_EQ(device.reporter->count(), 0);
    EXPECT_THROW(await(vault.renameSharedCredentialsPrefixedWithRemigratedDueToMigrationBadLogic()),
                 VaultLockedException);

    // Empty content is enough to leave the locked state, as the prefix test that threw above now
    // answers false.
    vault.loadReadOnlyContent(RawRedEvoraContent());
    vault.rebuildFullState();
    EXPECT_FALSE(vault.hasSharedCredentialsPrefixedWithRemigratedDueToMigrationBadLogic());
    EXPECT_EQ(vault.listDuplicateSharedItemsFollowingMigrationBadLogic(), none);
    // Both lists are empty and the call still throws, so the refusal does not depend on there
    // being something to delete.
    EXPECT_THROW(await(vault.cleanDuplicatesFollowingMigrationBadLogic({}, {})),
                 V5CompatModeUnimplementedException);
    EXPECT_THROW(await(vault.renameSharedCredentialsPrefixedWithRemigratedDueToMigrationBadLogic()),
                 V5CompatModeUnimplementedException);
}

// --- against the organisation stand-in ---------------------------------------------------------

TrelvaneEvent folder(const char *id, const char *name, const char *parent = "0_0") {
    return createFolder(q(id), q(name), q(parent));
}

// Makes the event that creates a code, where code() above makes the finished state. Ids here are
// local to the shared vault: "3" written by fill() is published as "sv<id>/3".
TrelvaneEvent secureCode(const char *id, const char *name, const char *parent = "0_0") {
    return TrelvaneEvent::createSecureCode(
        {.elId = q(id), .name = q(name), .code = q("1234"), .parentID = q(parent)});
}

// Calls have an order: sharedVault() for each vault, then unlock(), then fill() and shared(),
// which need the opened controllers. SetUp() only enrols the device, so that a test can create its
// shared vaults first.
class ProRepairTest : public OrganisationSuite {
  protected:
    void SetUp() override {
        OrganisationSuite::SetUp();
        ann = device();
        ann->enrol(kPassword);
    }
    // Opens the vault with the shared vaults created so far.
    void unlock() {
        ann->unlock(kPassword);
        ASSERT_EQ(ann->vault->sharedVaultOrchestrators().size(), static_cast<qsizetype>(created));
    }
    std::int64_t sharedVault(const char *name) {
        ++created;
        return createSharedVault(*ann->vault, name);
    }
    // The id must belong to a shared vault that unlock() has opened, since what find() returns is
    // dereferenced directly.
    ProSharedVaultOrchestrator &shared(std::int64_t id) const {
        return **ann->vault->sharedVaultOrchestrators().find(id);
    }
    // Writes the elements into the shared vault on the server.
    void fill(std::int64_t id, QList<TrelvaneEvent> events) {
        // The callback ignores the content it is handed because the events already carry fixed
        // ids. It holds its own copy of the list, so it does not depend on the argument's
        // lifetime.
        await(shared(id).queueEvents([events](RawProSharedVaultContent &) { return events; }));
    }
    // Name of every element of the published state by id.
    QMap<QString, QString> names() const {
        // Keyed by id, so that comparing two maps ignores the order of the lists but still fails
        // on a missing, surplus or wrongly named element. The vault must be unlocked, as the state
        // is read through the pointer below.
        QMap<QString, QString> out;
        const RedEvoraStateUnlocked *state = ann->vault->value().unlocked();
        for (const FolderState &f : state->folders()) {
            out[f.id()] = f.name();
        }
        for (const InternetAccountState &a : state->internetAccounts()) {
            out[a.id()] = a.name();
        }
        for (const SecureCodeState &c : state->secureCodes()) {
            out[c.id()] = c.name();
        }
        return out;
    }
    // sv(7, "1") gives "sv7/1", and the local id "0_0" gives the root folder, whose name is that
    // of the shared vault.
    QString sv(std::int64_t id, const char *local) const {
        return q("sv%1/%2").arg(id).arg(q(local));
    }

    std::unique_ptr<Device> ann;
    int created = 0;
};

TEST_F(ProRepairTest, RenamingDropsThePrefixInManagedSharedVaults) {
    const std::int64_t team = sharedVault("[Remigration] Team");
    const std::int64_t theirs = sharedVault("Theirs");
    unlock();
    RedEvoraOrchestrator &vault = *ann->vault;
    // Together with the vault's own name this puts the marker on a root folder, a folder, a nested
    // account and a code. The code's marker has no blank after it, which decides its fate below.
    fill(team,
         {folder("1", "[Remigration] Docs"), createAccount(q("2"), q("[Remigration] Mail"), q("1")),
          secureCode("3", "[Remigration]Door")});
    fill(theirs, {createAccount(q("1"), q("[Remigration] Mail"), q("0_0"))});
    ann->queue([](RawRedEvoraContent &content) {
        return QList<TrelvaneEvent>{
            createAccount(content.nextElementID(), q("[Remigration] Own"), q("0_0"))};
    });
    await(vault.launchFullSynchro());
    // The right is withdrawn after fill() has written there, so the prefixed account exists and
    // the renaming has something it must leave alone.
    shared(theirs).setIsManager(false);
    ASSERT_TRUE(vault.hasSharedCredentialsPrefixedWithRemigratedDueToMigrationBadLogic());

    await(vault.renameSharedCredentialsPrefixedWithRemigratedDueToMigrationBadLogic());

    // Three names stay prefixed: the code whose marker lacks the blank, the account in the shared
    // vault no longer managed, and the one in the user's own vault.
    QMap<QString, QString> expected{
        {sv(team, "0_0"), q("Team")},     {sv(team, "1"), q("Docs")},
        {sv(team, "2"), q("Mail")},       {sv(team, "3"), q("[Remigration]Door")},
        {sv(theirs, "0_0"), q("Theirs")}, {sv(theirs, "1"), q("[Remigration] Mail")},
        {q("1"), q("[Remigration] Own")},
    };
    EXPECT_EQ(names(), expected);
    // The root folder's new name must also reach the server's record of the shared vault, not just
    // the published state.
    EXPECT_EQ(server().sharedVault(static_cast<int>(team))->name, q("Team"));
    // Everything went up: nothing left queued, the server holds what the controllers hold.
    EXPECT_TRUE(vault.eventQueue().isEmpty());
    EXPECT_TRUE(shared(team).eventQueue().isEmpty());
    EXPECT_EQ(server().sharedVault(static_cast<int>(team))->lastUpdatedAt,
              shared(team).lastUpdatedAt());
    EXPECT_EQ(ann->reporter->count(), 0);
    // The code's marker has no blank: still there, and still found.
    EXPECT_TRUE(vault.hasSharedCredentialsPrefixedWithRemigratedDueToMigrationBadLogic());
}

// Each shared vault stands for one outcome: broken is empty but its deletion is refused, team
// holds the originals, copies is emptied and deleted, keep still has an item, solo loses its item
// but stays, and theirs is empty but not managed.
TEST_F(ProRepairTest, CleaningDeletesCopiesThenEmptiedSharedVaultsThenPrefixes) {
    const std::int64_t broken = sharedVault("Broken");
    const std::int64_t team = sharedVault("Team");
    // Created after team on purpose: the copy in the higher shared vault is the one listed, so
    // team's items survive and these go.
    const std::int64_t copies = sharedVault("[Remigration] Team");
    const std::int64_t keep = sharedVault("Keep");
    const std::int64_t solo = sharedVault("Solo");
    const std::int64_t theirs = sharedVault("Theirs");
    unlock();
    RedEvoraOrchestrator &vault = *ann->vault;
    // The empty folder Docs is still expected at the end: cleaning removes emptied shared vaults,
    // not empty folders.
    fill(team, {createAccount(q("1"), q("Mail"), q("0_0")), secureCode("2", "Door"),
                folder("3", "Docs")});
    fill(copies, {createAccount(q("1"), q("[Remigration] Mail"), q("0_0")),
                  secureCode("2", "[Remigration] Door")});
    // An empty folder, but an item at the root.
    fill(keep,
         {folder("1", "Sub"), createAccount(q("2"), q("[Remigration] Unique"), q("0_0"), q("x"))});
    // A one-element shared vault whose element is a copy: it shows no root folder, so it stays.
    shared(solo).content().isOneElementVault = true;
    fill(solo, {createAccount(q("1"), q("Mail"), q("0_0"))});
    await(vault.launchFullSynchro());
    shared(theirs).setIsManager(false);

    const auto [accounts, codes] = vault.listDuplicateSharedItemsFollowingMigrationBadLogic();
    // A wrong listing stops the test here, because the same lists are what the cleaning is told to
    // delete.
    ASSERT_EQ(accounts, (QStringList{sv(copies, "1"), sv(solo, "1")}));
    ASSERT_EQ(codes, QStringList{sv(copies, "2")});
    // The first deletion fails; the others still run.
    server().script(q("delete-shared-vault"), OrgServerFault::error(403, q("forbidden")), 1,
                    RequestMatch().sharedVault(broken));

    await(vault.cleanDuplicatesFollowingMigrationBadLogic(accounts, codes));

    EXPECT_EQ(ann->reporter->count(), 1) << ann->reporter->reports.join(u'\n').toStdString();
    EXPECT_TRUE(server().sharedVault(static_cast<int>(broken)));
    EXPECT_FALSE(server().sharedVault(static_cast<int>(copies)));
    EXPECT_TRUE(server().sharedVault(static_cast<int>(solo)));
    EXPECT_TRUE(server().sharedVault(static_cast<int>(theirs)));
    // The two requests are the refused one for broken and the one for copies. Neither solo nor
    // theirs may cause a third, even one that the server would turn down.
    EXPECT_EQ(server().requestsFor(q("delete-shared-vault")).size(), 2);
    // Broken is still shown because its deletion failed. Nothing of copies or solo remains,
    // although solo itself is still on the server.
    QMap<QString, QString> expected{
        {sv(broken, "0_0"), q("Broken")}, {sv(team, "0_0"), q("Team")},
        {sv(team, "1"), q("Mail")},       {sv(team, "2"), q("Door")},
        {sv(team, "3"), q("Docs")},       {sv(keep, "0_0"), q("Keep")},
        {sv(keep, "1"), q("Sub")},        {sv(keep, "2"), q("Unique")},
        {sv(theirs, "0_0"), q("Theirs")},
    };
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(server().sharedVault(static_cast<int>(keep))->lastUpdatedAt,
              shared(keep).lastUpdatedAt());
    EXPECT_TRUE(shared(keep).eventQueue().isEmpty());
    // The refused deletion goes to the reporter, counted above, and does not turn the indicator to
    // failure.
    EXPECT_EQ(synchronizationState(*ann->context).value().kind(), SyncState::Kind::success);
}

} // namespace
} // namespace trelvane::pro_controller_test
