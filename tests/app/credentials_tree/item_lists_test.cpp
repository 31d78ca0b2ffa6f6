// The item lists over the real engine: they follow what the current vault publishes, rate each
// password once until it changes, count reuse, and the credentials tab state keeps the folded
// folders of each vault across visits.
#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "app/features/credentials/credentials_tab_state.h"
#include "app/features/credentials/item_lists.h"
#include "tests/app/credentials_tree/tree_fixtures.h"
#include "tests/app/vault/vault_test_support.h"
#include "tests/core/storage/marker_protection.h"

#include <QTemporaryDir>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <map>

namespace trelvane::app::tree_test {
namespace {

using test_support::waitUntil;
using testing::await;
using vault_test::EngineApp;

// A rating that records what it was asked: weak when reused, else strong.
struct CountingRater {
    std::map<QString, int> calls;
    std::map<QString, int> duplicates;
    AccountRater rater() {
        return [this](const InternetAccountState &account, int duplicateCount) {
            ++calls[account.password()];
            duplicates[account.name()] = duplicateCount;
            return duplicateCount > 0 ? Strength::weak : Strength::strong;
        };
    }
};

QCoro::Task<void> addAccount(std::shared_ptr<PersoVaultOrchestrator> vault, QString name,
                             QString password, QString parent = QStringLiteral("0_0")) {
    co_await vault->createInternetAccount(QStringLiteral("login"), name, std::nullopt, parent,
                                          password, std::nullopt, QStringList());
}

// The synchronisation each change starts fails at once (no server): let it end.
void settle(EngineApp &app) {
    EXPECT_TRUE(waitUntil(
        [&] { return synchronizationState(app.core).value().kind() != SyncState::Kind::syncing; }));
    QTest::qWait(20);
}

QString idOf(const ItemLists &lists, const QString &name) {
    for (const auto &account : lists.internetAccounts()) {
        if (account.name() == name) {
            return account.id();
        }
    }
    return {};
}

TEST(ItemLists, FollowThePublishedStateAndRateEachPasswordOnce) {
    EngineApp app;
    auto vault = app.addPersonalVault(QStringLiteral("Family"));
    ItemLists lists(app.core, {false, vault->description().index()});
    CountingRater counting;
    lists.setRater(counting.rater());
    int changes = 0;
    QObject::connect(&lists, &ItemLists::changed, [&] { ++changes; });

    await(addAccount(vault, "one", "shared-pw"));
    await(addAccount(vault, "two", "shared-pw"));
    await(addAccount(vault, "empty", ""));
    await(vault->createSecureCode("1234", "door", std::nullopt, "0_0"));
    await(vault->createFolder("Work", "0_0"));
    settle(app);
    EXPECT_GT(changes, 0);
    ASSERT_EQ(lists.internetAccounts().size(), 3);
    EXPECT_EQ(lists.secureCodes().size(), 1);
    EXPECT_EQ(lists.folders().size(), 1);
    // Both reuse the password once; the empty password has no strength.
    EXPECT_EQ(counting.duplicates["one"], 1);
    EXPECT_EQ(counting.duplicates["two"], 1);
    EXPECT_FALSE(counting.duplicates.contains("empty"));
    EXPECT_FALSE(lists.internetAccount(idOf(lists, "empty")).strength().has_value());
    EXPECT_EQ(lists.internetAccount(idOf(lists, "one")).strength(), Strength::weak);

    // A third account with the password raises the count to 2 for all three.
    await(addAccount(vault, "three", "shared-pw"));
    settle(app);
    EXPECT_EQ(counting.duplicates["one"], 2);
    EXPECT_EQ(counting.duplicates["three"], 2);
    EXPECT_EQ(lists.internetAccountStrength(account("x", "probe", "0_0", "shared-pw")),
              Strength::weak);
    EXPECT_EQ(counting.duplicates["probe"], 2);

    // A change elsewhere rates nothing again; a changed password is rated again, once.
    const int before = counting.calls["shared-pw"];
    await(vault->createSecureCode("5678", "gate", std::nullopt, "0_0"));
    settle(app);
    EXPECT_EQ(counting.calls["shared-pw"], before);
    // A field edit is published with the vault's next rebuild (here, a creation).
    await(vault->editInternetAccountPassword(idOf(lists, "three"), "new-pw"));
    await(vault->createSecureCode("9", "bell", std::nullopt, "0_0"));
    settle(app);
    EXPECT_EQ(counting.calls["new-pw"], 1);
    EXPECT_EQ(lists.internetAccount(idOf(lists, "three")).strength(), Strength::strong);
    // "one" and "two" now reuse the password once: a new input, rated again.
    EXPECT_EQ(counting.duplicates["one"], 1);
    const int afterEdit = counting.calls["shared-pw"];
    await(vault->createFolder("Home", "0_0"));
    settle(app);
    EXPECT_EQ(counting.calls["shared-pw"], afterEdit);
    EXPECT_EQ(counting.calls["new-pw"], 1);

    // Locking empties every list.
    vault->lock();
    EXPECT_TRUE(lists.internetAccounts().isEmpty());
    EXPECT_TRUE(lists.secureCodes().isEmpty());
    EXPECT_TRUE(lists.connectorAccounts().isEmpty());
    EXPECT_TRUE(lists.folders().isEmpty());
    EXPECT_THROW((void)lists.internetAccount("anything"), std::runtime_error);
}

TEST(StrengthMemo, RatesBeyondItsBudgetLaterAndNeverTwice) {
    CountingRater counting;
    const auto once = [](const QString &) { return 1; };
    QList<InternetAccountState> accounts;
    for (const char *id : {"a", "b", "c", "d", "e"}) {
        accounts.append(account(id, id, "0_0", QStringLiteral("pw-") + id, std::nullopt));
    }
    accounts.insert(2, account("blank", "blank", "0_0", "", std::nullopt));
    StrengthMemo memo;
    QList<InternetAccountState> rated = memo.rate(accounts, once, counting.rater(), 2);
    const auto strengths = [](const QList<InternetAccountState> &list) {
        QList<bool> known;
        for (const auto &item : list) {
            known.append(item.strength().has_value());
        }
        return known;
    };
    // Two rated now; the others wait, without a strength, and the blank one needs none.
    EXPECT_EQ(strengths(rated), QList<bool>({true, true, false, false, false, false}));
    EXPECT_EQ(memo.unrated(), QList<qsizetype>({3, 4, 5}));
    EXPECT_TRUE(memo.ratePending(rated, 2, once, counting.rater()));
    EXPECT_FALSE(memo.ratePending(rated, 2, once, counting.rater()));
    rated = memo.rate(accounts, once, counting.rater(), 2);
    EXPECT_EQ(strengths(rated), QList<bool>({true, true, false, true, true, true}));
    EXPECT_EQ(rated[5].strength(), Strength::strong);
    EXPECT_TRUE(memo.unrated().isEmpty());
    EXPECT_EQ(memo.lastRatedCount(), 0);
    // Each password was rated once, whatever the slices.
    EXPECT_EQ(counting.calls.size(), 5u);
    for (const auto &[password, calls] : counting.calls) {
        EXPECT_EQ(calls, 1) << password.toStdString();
    }
    // A password changed while its rating waited is rated as it is now.
    accounts[4] = accounts[4].copyWith({.password = QStringLiteral("changed")});
    rated = memo.rate(accounts, once, counting.rater(), 0);
    EXPECT_EQ(memo.unrated(), QList<qsizetype>({4}));
    EXPECT_FALSE(memo.ratePending(rated, 10, once, counting.rater()));
    EXPECT_EQ(memo.rate(accounts, once, counting.rater(), 0)[4].strength(), Strength::strong);
    EXPECT_EQ(counting.calls["changed"], 1);
}

// A new state while ratings wait (a large vault just opened) rates what changed in it now and
// leaves the backlog to its slices: each state must not rate another budget's worth of it.
TEST(StrengthMemo, ANewStateRatesWhatChangedNotTheWaitingAccounts) {
    CountingRater counting;
    const auto once = [](const QString &) { return 1; };
    QList<InternetAccountState> accounts;
    for (const char *id : {"a", "b", "c", "d", "e"}) {
        accounts.append(account(id, id, "0_0", QStringLiteral("pw-") + id, std::nullopt));
    }
    StrengthMemo memo;
    (void)memo.rate(accounts, once, counting.rater(), 2);
    ASSERT_EQ(memo.unrated(), QList<qsizetype>({2, 3, 4}));
    // One rated account renamed and one added, at the end.
    accounts[1] = accounts[1].copyWith({.name = QStringLiteral("b renamed")});
    accounts.append(account("f", "f", "0_0", "pw-f", std::nullopt));
    QList<InternetAccountState> rated = memo.rate(accounts, once, counting.rater(), 2);
    EXPECT_EQ(memo.lastRatedCount(), 2);
    EXPECT_EQ(rated[1].strength(), Strength::strong);
    EXPECT_EQ(rated[5].strength(), Strength::strong);
    EXPECT_EQ(memo.unrated(), QList<qsizetype>({2, 3, 4}));
    EXPECT_EQ(counting.calls["pw-c"] + counting.calls["pw-d"] + counting.calls["pw-e"], 0);
    // The backlog still ends rated, each once.
    EXPECT_FALSE(memo.ratePending(rated, 10, once, counting.rater()));
    rated = memo.rate(accounts, once, counting.rater(), 0);
    EXPECT_TRUE(memo.unrated().isEmpty());
    for (const char *password : {"pw-c", "pw-d", "pw-e", "pw-f"}) {
        EXPECT_EQ(counting.calls[QString::fromLatin1(password)], 1) << password;
    }
}

// A large vault just opened rates nothing before its screen shows, nor counts reuse: every
// account waits, and a state arriving meanwhile keeps them waiting while it rates its changes.
TEST(StrengthMemo, AFirstCallWithoutBudgetLeavesEveryAccountWaiting) {
    CountingRater counting;
    int counted = 0;
    const auto occurrences = [&counted](const QString &password) {
        ++counted;
        return password == "shared" ? 2 : 1;
    };
    QList<InternetAccountState> accounts;
    for (const auto &[id, password] :
         {std::pair{"a", "pw-a"}, {"blank", ""}, {"b", "shared"}, {"c", "shared"}, {"d", "pw-d"}}) {
        accounts.append(account(id, id, "0_0", password, std::nullopt));
    }
    StrengthMemo memo;
    QList<InternetAccountState> rated = memo.rate(accounts, occurrences, counting.rater(), 0);
    EXPECT_EQ(rated, accounts);
    EXPECT_EQ(memo.unrated(), QList<qsizetype>({0, 2, 3, 4}));
    EXPECT_TRUE(counting.calls.empty());
    EXPECT_EQ(counted, 0);

    // "a" rated by itself (an edit followed item by item), then a new state: "a" renamed, an
    // account added. The renamed one is rated again; the added one and the backlog wait.
    (void)memo.rateOne(accounts[0], 0, counting.rater());
    accounts[0] = accounts[0].copyWith({.name = QStringLiteral("a renamed")});
    accounts.append(account("e", "e", "0_0", "pw-e", std::nullopt));
    rated = memo.rate(accounts, occurrences, counting.rater(), 10);
    EXPECT_EQ(counting.calls["pw-a"], 2);
    EXPECT_EQ(rated[0].strength(), Strength::strong);
    EXPECT_EQ(memo.unrated(), QList<qsizetype>({2, 3, 4, 5}));
    EXPECT_EQ(counting.calls.count("shared") + counting.calls.count("pw-e"), 0u);

    // The backlog ends rated, each once, the reuse counted.
    EXPECT_TRUE(memo.ratePending(rated, 3, occurrences, counting.rater()));
    EXPECT_FALSE(memo.ratePending(rated, 3, occurrences, counting.rater()));
    rated = memo.rate(accounts, occurrences, counting.rater(), 0);
    EXPECT_TRUE(memo.unrated().isEmpty());
    EXPECT_EQ(memo.lastRatedCount(), 0);
    EXPECT_EQ(rated[2].strength(), Strength::weak);
    EXPECT_EQ(rated[4].strength(), Strength::strong);
    EXPECT_FALSE(rated[1].strength().has_value());
    // "pw-a" twice (before and after its rename), "shared" once for each of its two accounts.
    const std::map<QString, int> calls{{"pw-a", 2}, {"shared", 2}, {"pw-d", 1}, {"pw-e", 1}};
    EXPECT_EQ(counting.calls, calls);
    // A deleted account's rating goes with it; an account added now is rated at once again.
    accounts.removeAt(4);
    accounts.append(account("f", "f", "0_0", "pw-f", std::nullopt));
    rated = memo.rate(accounts, occurrences, counting.rater(), 10);
    EXPECT_EQ(rated.last().strength(), Strength::strong);
    EXPECT_TRUE(memo.unrated().isEmpty());
}

TEST(ItemLists, FollowAnotherVaultWhenTheCurrentOneChanges) {
    EngineApp app;
    auto vault = app.addPersonalVault(QStringLiteral("Family"));
    await(addAccount(vault, "mine", "pw"));
    settle(app);
    app.addProfessionalVault(42, /*readOnly=*/true);
    ItemLists lists(app.core, {false, vault->description().index()});
    EXPECT_EQ(lists.internetAccounts().size(), 1);
    int vaultChanges = 0;
    QObject::connect(&lists, &ItemLists::vaultChanged, [&] { ++vaultChanges; });
    lists.setCurrentVault({true, 42});
    EXPECT_EQ(vaultChanges, 1);
    EXPECT_TRUE(lists.internetAccounts().isEmpty());
    lists.setCurrentVault({false, 999}); // a vault that no longer exists
    EXPECT_TRUE(lists.internetAccounts().isEmpty());
}

TEST(ItemLookups, FirstMatchWinsDuplicatesAreReportedMissingIdsFail) {
    QStringList reports;
    const ItemProblemReport report = [&](const QString &message) { reports << message; };
    const QList<InternetAccountState> accounts = {account("a", "first"), account("b", "other"),
                                                  account("a", "second")};
    EXPECT_EQ(findInternetAccount(accounts, "a", report).name(), "first");
    EXPECT_EQ(reports, QStringList({"Several accounts with same ID a"}));
    EXPECT_EQ(findInternetAccount(accounts, "b", report).name(), "other");
    EXPECT_EQ(reports.size(), 1);
    const QList<SecureCodeState> codes = {code("c", "one"), code("c", "two")};
    EXPECT_EQ(findSecureCode(codes, "c", report).name(), "one");
    EXPECT_EQ(reports.last(), "Several codes with same ID c");
    try {
        (void)findSecureCode(codes, "zz", report);
        FAIL() << "a missing id must fail";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "No secure code with id zz");
    }
    try {
        (void)findInternetAccount(accounts, "zz", report);
        FAIL() << "a missing id must fail";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith("zz"));
    }
}

TEST(CredentialsTabState, FollowsTheItemsSearchAndFilter) {
    EngineApp app;
    auto vault = app.addPersonalVault(QStringLiteral("Family"));
    await(vault->createFolder("Mails", "0_0"));
    settle(app);
    ItemLists lists(app.core, {false, vault->description().index()});
    auto settings = LocalStorage::of(app.core).settings;
    CredentialsTabState tab(lists, "Root folder", app.core, settings);
    const QString mails = lists.folders().first().id();
    await(addAccount(vault, "inbox", "pw", mails));
    await(addAccount(vault, "bank", "pw"));
    settle(app);
    EXPECT_EQ(dump(tab.filteredCredentials()), "bank Mails(inbox)");
    tab.setSearchQuery("mail");
    EXPECT_EQ(dump(tab.filteredCredentials()), "Mails(inbox)");
    EXPECT_EQ(dump(tab.rootFolderTree()), "bank Mails(inbox)");
    tab.setFilter({.hideRootElements = true});
    tab.setSearchQuery("");
    EXPECT_EQ(dump(tab.filteredCredentials()), "Mails(inbox)");
    EXPECT_FALSE(tab.resetFilter().hasFilters());
    EXPECT_EQ(dump(tab.filteredCredentials()), "bank Mails(inbox)");
    EXPECT_EQ(tab.flatFolderList().size(), 2);
    vault->lock();
    EXPECT_EQ(tab.filteredCredentials().listItemCount(), 0);
}

// Typing narrows the previous result instead of searching every item again: after each query
// of the table, the tree and rows are those a fresh build gives for it.
TEST(CredentialsTabState, SearchGivesWhatAFreshBuildGivesWhateverWasTypedBefore) {
    EngineApp app;
    auto vault = app.addPersonalVault(QStringLiteral("Family"));
    await(vault->createFolder("Mails", "0_0"));
    settle(app);
    ItemLists lists(app.core, {false, vault->description().index()});
    const QString mails = lists.folders().first().id();
    await(vault->createFolder("Bank papers", mails));
    settle(app);
    const QString papers = lists.folders()[1].id();
    const auto add = [&](const char *login, const char *name, const QString &parent,
                         QStringList urls) {
        await(vault->createInternetAccount(QString::fromUtf8(login), QString::fromUtf8(name),
                                           std::nullopt, parent, QStringLiteral("pw"), std::nullopt,
                                           std::move(urls)));
    };
    add("me", "Café Noir", "0_0", {});
    add("banker", "Inbox", mails, {QStringLiteral("https://mail.example.org/inbox")});
    add("me", "Statements", papers, {});
    add("Élise", "Bank", "0_0", {QStringLiteral("https://bank.example.com")});
    add("me", "BANANA", papers, {});
    settle(app);
    auto settings = LocalStorage::of(app.core).settings;
    CredentialsTabState tab(lists, "Root folder", app.core, settings);
    ASSERT_TRUE(waitUntil([&] { return tab.foldingState().value().has_value(); }));
    const auto expectFresh = [&](const QString &step) {
        SCOPED_TRACE(step.toStdString());
        const FolderTree fresh = buildRawFolderTree(
            "Root folder", lists.folders(), lists.internetAccounts(), lists.connectorAccounts(),
            lists.secureCodes(), tab.filter(), tab.searchQuery());
        EXPECT_EQ(dump(tab.filteredCredentials()), dump(fresh));
        EXPECT_EQ(tab.rows(), getFlatListOfFoldersAndItems(fresh, QStringList()));
    };
    // Longer queries, a deletion, case, accents, a folder's name, an address, a login, nothing.
    for (const char *query : {"b",       "ba",
                              "ban",     "bank",
                              "bankp",   "bank",
                              "ban",     "BAN",
                              "BaNa",    "e",
                              "é",       "ca",
                              "caf",     "cafe",
                              "café n",  "M",
                              "mail",    "mails",
                              "mailsx",  "mail",
                              "mail.ex", "mail.example.org",
                              "eli",     "élise",
                              "ÉLISE",   "",
                              "s",       "st"}) {
        tab.setSearchQuery(QString::fromUtf8(query));
        expectFresh(QString::fromUtf8(query));
    }
    // A filter, then new items, while a query is typed: neither is missed by the next letter.
    tab.setSearchQuery("ba");
    tab.setFilter({.hideRootElements = true});
    expectFresh("ba, without the root's items");
    tab.setSearchQuery("ban");
    expectFresh("ban, without the root's items");
    tab.resetFilter();
    tab.setSearchQuery("ban");
    expectFresh("ban");
    add("me", "Bandcamp", "0_0", {});
    settle(app);
    expectFresh("ban, an item added");
    tab.setSearchQuery("band");
    expectFresh("band, an item added");
    EXPECT_EQ(dump(tab.filteredCredentials()), "Bandcamp");
}

TEST(CredentialsTabState, KeepsFoldedFoldersPerVaultAcrossVisits) {
    EngineApp app;
    auto vault = app.addPersonalVault(QStringLiteral("Family"));
    await(vault->createFolder("A", "0_0"));
    await(vault->createFolder("B", "0_0"));
    await(vault->createFolder("C", "0_0"));
    settle(app);
    const auto index = vault->description().index();
    ItemLists lists(app.core, {false, index});
    await(addAccount(vault, "in a", "pw", lists.folders()[0].id()));
    await(addAccount(vault, "in b", "pw", lists.folders()[1].id()));
    await(addAccount(vault, "in c", "pw", lists.folders()[2].id()));
    settle(app);
    const QString a = lists.folders()[0].id();
    const QString b = lists.folders()[1].id();
    const QString c = lists.folders()[2].id();
    auto settings = LocalStorage::of(app.core).settings;
    await(FoldingStatePersistor::setFoldingState(*settings, static_cast<int>(index), {c}));
    {
        CredentialsTabState tab(lists, "Root folder", app.core, settings);
        // Until the stored set arrives (the store may answer at once): no rows, no bulk
        // button, toggles ignored.
        if (!tab.foldingState().value()) {
            EXPECT_TRUE(tab.rows().isEmpty());
            EXPECT_FALSE(tab.bulkFoldingExpands().has_value());
            tab.foldingState().switchFolderState(a);
        }
        ASSERT_TRUE(waitUntil([&] { return tab.foldingState().value().has_value(); }));
        EXPECT_EQ(*tab.foldingState().value(), QStringList({c}));

        tab.foldingState().switchFolderState(a);
        tab.foldingState().switchFolderState(b);
        EXPECT_EQ(dump(tab.filteredCredentials()), "A(in a) B(in b) C(in c)");
        EXPECT_EQ(tab.rows().size(), 3); // all three folded
        EXPECT_EQ(tab.bulkFoldingExpands(), true);
        // A search shows every folder unfolded; clearing it folds them again.
        tab.setSearchQuery("in");
        EXPECT_EQ(tab.rows().size(), 6);
        tab.setSearchQuery("in a");
        EXPECT_EQ(tab.bulkFoldingExpands(), false); // three folded, one shown
        tab.applyBulkFolding();
        EXPECT_EQ(*tab.foldingState().value(), QStringList({a}));
        tab.setSearchQuery("");
        EXPECT_EQ(tab.rows().size(), 5); // C is unfolded now
        tab.applyBulkFolding();
        EXPECT_EQ(*tab.foldingState().value(), QStringList({a, b, c}));
        tab.applyBulkFolding();
        EXPECT_TRUE(tab.foldingState().value()->isEmpty());
        tab.foldingState().switchFolderState(b);
        tab.foldingState().switchFolderState(a);
    }
    // Leaving the tab stored the set; the next visit finds it.
    ASSERT_TRUE(waitUntil([&] {
        return await(FoldingStatePersistor::getFoldingState(*settings, static_cast<int>(index))) ==
               QStringList({b, a});
    }));
    CredentialsTabState again(lists, "Root folder", app.core, settings);
    ASSERT_TRUE(waitUntil([&] { return again.foldingState().value().has_value(); }));
    EXPECT_EQ(*again.foldingState().value(), QStringList({b, a}));
    // Following another vault stores this one's set under its own index and loads the other's.
    again.foldingState().switchFolderState(c);
    app.addProfessionalVault(77, /*readOnly=*/true);
    lists.setCurrentVault({true, 77});
    EXPECT_EQ(again.foldingState().vaultIndex(), 77);
    ASSERT_TRUE(waitUntil([&] {
        return await(FoldingStatePersistor::getFoldingState(*settings, static_cast<int>(index))) ==
               QStringList({b, a, c});
    }));
    ASSERT_TRUE(waitUntil([&] { return again.foldingState().value().has_value(); }));
    EXPECT_TRUE(again.foldingState().value()->isEmpty());
}

TEST(FoldingState, IgnoresTogglesUntilLoadedThenStoresUnderItsOwnVault) {
    testing::AppHarness harness;
    QTemporaryDir dir;
    const QString file = dir.filePath("v6-settings.json");
    bool gateOpen = true;
    // Each storage reads the file once, when the test has opened the gate.
    const auto open = [&] {
        return std::make_shared<SimpleStorage>(
            [file, &gateOpen]() -> QCoro::Task<QString> {
                while (!gateOpen) {
                    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                }
                co_return file;
            },
            std::make_shared<testing::MarkerProtection>(), [] { return nullptr; });
    };
    const auto stored = [&](int vaultIndex) {
        return await(FoldingStatePersistor::getFoldingState(*open(), vaultIndex));
    };
    await(FoldingStatePersistor::setFoldingState(*open(), 3, {"x", "y"}));
    gateOpen = false;
    {
        FoldingState state(harness.core, open(), 3);
        EXPECT_FALSE(state.value().has_value());
        state.switchFolderState("z");
        state.setFolded({"w"});
        EXPECT_FALSE(state.value().has_value());
        gateOpen = true;
        ASSERT_TRUE(waitUntil([&] { return state.value().has_value(); }));
        EXPECT_EQ(*state.value(), QStringList({"x", "y"}));
        state.switchFolderState("x");
        state.switchFolderState("z");
        EXPECT_EQ(*state.value(), QStringList({"y", "z"}));
    }
    ASSERT_TRUE(waitUntil([&] { return stored(3) == QStringList({"y", "z"}); }));
    EXPECT_TRUE(stored(4).isEmpty());
    // Deleted while still loading: nothing is stored over the saved set.
    gateOpen = false;
    { FoldingState loading(harness.core, open(), 3); }
    gateOpen = true;
    QTest::qWait(30);
    EXPECT_EQ(stored(3), QStringList({"y", "z"}));
}

} // namespace
} // namespace trelvane::app::tree_test
