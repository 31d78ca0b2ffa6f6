// Password reuse and history, the browser channel's look-ups and the vault's devices.
#include "features/perso_vault/utils/state_error.h"
#include "items_test_support.h"

#include <gtest/gtest.h>

// Both helper sets, overloads of one another: opened together in a namespace of the file's own.
namespace trelvane::items_lookups_test {
using namespace trelvane::items_test;
using namespace trelvane::perso_vault_test;
using trelvane::testing::await;

namespace {

// An account edit that carries a new password and nothing else, dated by minute so that a history
// can be told apart entry by entry. An empty pwd is passed on as it is, which the history test
// relies on.
TrelvaneEvent newPassword(const QString &id, const QString &pwd, int minute) {
    return E::editInternetAccountPassword({.elId = id, .pwd = pwd, .date = at(minute)});
}

// Each entry becomes "id=password@date", so that one list comparison checks ids, values, dates and
// order together.
QStringList passwords(const QList<PasswordHistoryEntry> &history) {
    QStringList out;
    for (const auto &entry : history) {
        out << entry.elementID() + "=" + entry.password() + "@" + entry.date().toString();
    }
    return out;
}

} // namespace

TEST(PersoVaultLookupsTest, PasswordReuseAndHistoryFollowTheEvents) {
    ItemsVault v;
    RawPersoVaultContent &content = v.vault->content();
    // The events are queued before initWithEvents(), so the first state is already built from
    // them. Account 1_23 goes from p1 to p2, to an empty password and then to p3, while 1_22
    // starts empty and ends on "unrelated".
    content.eventQueue.append({
        account("1_20", "A", "0_0", {"https://a.example"}, "a"),
        account("1_21", "B", "0_0", {"https://b.example"}, "a"),
        account("1_22", "C", "0_0", {"https://c.example"}, ""),
        account("1_23", "D", "0_0", {"https://d.example"}, "p1"),
        newPassword("1_23", "p2", 1),
        newPassword("1_22", "unrelated", 2),
        newPassword("1_23", "", 3),
        newPassword("1_23", "p3", 4),
        E::editInternetAccountName({.elId = "1_23", .name = "D2", .date = at(5)}),
    });
    // The shared vault has its own account "1_1_1" ("wifi-pw"); a personal id alike is not it.
    content.eventQueue.append(newPassword("1_1_1", "personal", 6));
    (*v.vault->sharedVaultOrchestrators().find("1_4"))->addEvent(newPassword("1_1_1", "w2", 7));
    v.vault->initWithEvents();

    // Only the current password of an account counts: 1_20 and 1_21 both hold "a", which gives 2.
    // Account 1_23 has ended on p3, so p3 gives 1 and the earlier p1 gives 0.
    EXPECT_EQ(v.vault->getPasswordOccurencesCount("a"), 2);
    EXPECT_EQ(v.vault->getPasswordOccurencesCount(""), 0);
    EXPECT_EQ(v.vault->getPasswordOccurencesCount("p1"), 0); // replaced
    EXPECT_EQ(v.vault->getPasswordOccurencesCount("p3"), 1);
    // No event above sets "pw1"; the match comes from an account that the fixture brings along.
    EXPECT_EQ(v.vault->getPasswordOccurencesCount("pw1"), 1);
    EXPECT_EQ(v.vault->getPasswordOccurencesCount("unknown"), 0);

    const QString created = at(0).toString();
    // The creation gives the first entry. The empty password of minute 3 and the rename of minute
    // 5 leave none, so p3 of minute 4 follows directly on p2 of minute 1.
    EXPECT_EQ(passwords(v.vault->getPasswordEditionHistory("1_23")),
              (QStringList{"1_23=p1@" + created, "1_23=p2@" + at(1).toString(),
                           "1_23=p3@" + at(4).toString()}));
    // The part before the slash picks the shared vault, the rest the element in it, and the
    // entries carry the short id. The "personal" edit of minute 6 went to the personal log under
    // the same short id and must not show up here.
    EXPECT_EQ(passwords(v.vault->getPasswordEditionHistory("1_4/1_1_1")),
              (QStringList{"1_1_1=wifi-pw@" + created, "1_1_1=w2@" + at(7).toString()}));
    // An unknown shared vault is an error, not an empty history.
    EXPECT_THROW((void)v.vault->getPasswordEditionHistory("9_9/1_1_1"), StateError);

    v.vault->lock();
    // A locked vault answers 0 here instead of throwing, unlike hasExistingSameAccount() in the
    // next test.
    EXPECT_EQ(v.vault->getPasswordOccurencesCount("a"), 0);
}

TEST(PersoVaultLookupsTest, SameAccountLookUpsMatchByOrigin) {
    ItemsVault v;
    // Each account stores one awkward form of address: capitals with an explicit default port, a
    // scheme without a host, a host without a scheme, two addresses at once, plain http, and a
    // host with a non-ASCII letter.
    v.vault->content().eventQueue.append({
        account("1_30", "Port", "0_0", {"HTTPS://Example.COM:443/login"}, "s1"),
        account("1_31", "Placeholder", "0_0", {"https://"}, "s2"),
        account("1_32", "No scheme", "0_0", {"example.org"}, "s3"),
        account("1_33", "Several", "0_0", {"ftp://files.example", "https://b.example:8443/x"},
                "s4"),
        account("1_34", "Plain", "0_0", {"http://example.net"}, "s5"),
        account("1_35", "Idn", "0_0", {"https://bücher.example/"}, "s6"),
    });
    v.vault->initWithEvents();
    struct Case {
        // A login or password left empty is not compared at all; one that is given must match the
        // same account as the page.
        const char *page;
        std::optional<QString> login;
        std::optional<QString> password;
        bool expected;
    };
    const Case cases[] = {
        {"https://example.com/other?q=1", {}, {}, true},
        {"https://EXAMPLE.com", QStringLiteral("login"), {}, true},
        {"https://example.com", QStringLiteral("x"), {}, false},
        {"https://example.com", QStringLiteral("login"), QStringLiteral("s1"), true},
        {"https://example.com", {}, QStringLiteral("s2"), false},
        {"https://example.com:443", {}, {}, true},
        {"http://example.com", {}, {}, false},
        {"https://example.com:8443", {}, {}, false},
        {"https://example.com.", {}, {}, false},
        {"https://sub.example.com", {}, {}, false},
        {"https://b.example:8443/", {}, QStringLiteral("s4"), true},
        {"https://b.example", {}, {}, false},
        {"ftp://files.example", {}, {}, false},
        {"http://example.net:80/", {}, {}, true},
        {"https://example.net", {}, {}, false},
        {"https://example.org", {}, {}, false},
        {"example.org", {}, {}, false},
        {"https://", {}, {}, false},
        {"", {}, {}, false},
        {"https://xn--bcher-kva.example/page", {}, {}, true},
        {"https://mail.example", {}, QStringLiteral("pw1"), true},
    };
    for (const Case &c : cases) {
        // All cases share this one assertion, so the page, login and password are printed to tell
        // which one failed.
        EXPECT_EQ(v.vault->hasExistingSameAccount(c.page, c.login, c.password), c.expected)
            << c.page << " " << c.login.value_or("-").toStdString() << " "
            << c.password.value_or("-").toStdString();
    }
    // A new state is looked up anew.
    await(v.vault->editInternetAccountUrls("1_30", {"https://moved.example"}, true));
    EXPECT_FALSE(v.vault->hasExistingSameAccount("https://example.com"));
    EXPECT_TRUE(v.vault->hasExistingSameAccount("https://moved.example/a"));

    v.vault->lock();
    // Once locked, the look-up throws, so that a caller cannot mistake the lock for "no such
    // account".
    EXPECT_THROW((void)v.vault->hasExistingSameAccount("https://example.com"), StateError);
}

TEST(PersoVaultLookupsTest, OwnedSharedVaultsAndCurrentDevice) {
    ItemsVault v;
    EXPECT_EQ(v.vault->getOwnedSharedVaultIds(), (QStringList{"1_4", "1_8"}));
    (*v.vault->sharedVaultOrchestrators().find("1_8"))
        ->addEvent(E::removeSharedVaultOwnership({.idx = 1}));
    (*v.vault->sharedVaultOrchestrators().find("1_8"))->_refreshVaultRecipientList();
    // The ownership was given up in the log of 1_8 itself, and its recipient list was refreshed by
    // a direct call before asking again.
    EXPECT_EQ(v.vault->getOwnedSharedVaultIds(), QStringList{"1_4"});

    EXPECT_TRUE(v.vault->isCurrentDevice(1));
    EXPECT_FALSE(v.vault->isCurrentDevice(2));
    v.vault->lock();
    // Locked, the vault does not even recognise its own device 1, and it lists no owned vaults;
    // neither call throws.
    EXPECT_FALSE(v.vault->isCurrentDevice(1));
    EXPECT_TRUE(v.vault->getOwnedSharedVaultIds().isEmpty());
}

TEST(PersoVaultLookupsTest, RevokingADeviceThroughTheListEndToEnd) {
    ItemsVault v;
    // Device 2 of the same vault makes itself known to the server.
    await(v.api->updateDeviceSyncStatus(v.syncId, ItemsVault::authCode, 2, -1, {}));
    QList<std::int64_t> listed;
    for (const auto &status : await(v.vault->getDeviceSyncStatuses())) {
        listed << status.deviceIndex();
    }
    // Without this check, the absence of device 2 at the end would also hold for a device that was
    // never listed.
    EXPECT_TRUE(listed.contains(2));

    await(v.vault->revokeDevice(2));
    const auto events = v.vault->_allVaultEvents();
    // The expected event is built without a date, so both sides are compared through undated().
    EXPECT_EQ(undated(events.last()), undated(E::removeDevice({.index = 2})));
    // The revocation must hold on the server too: a request in the name of device 2 is refused
    // there.
    EXPECT_THROW(await(v.api->listDeviceSyncStatuses(v.syncId, ItemsVault::authCode, 2)),
                 PersoDeviceRevokedException);
    // The list is reused; the 2 from the first round would otherwise make the last check fail.
    listed.clear();
    for (const auto &status : await(v.vault->getDeviceSyncStatuses())) {
        listed << status.deviceIndex();
    }
    EXPECT_FALSE(listed.contains(2));
}

TEST(PersoVaultLookupsTest, DevicesNeedARegisteredVault) {
    Device device;
    RawPersoVaultContent content = Device::registeredContent();
    // The sync id is set to none while the rest of the registered content stays, so a missing
    // registration is the only cause for the errors below.
    content.metadata = content.metadata.copyWith({.syncID = OptionalText()});
    auto vault = device.loadedVault(std::move(content));
    vault->initWithEvents();
    EXPECT_THROW(await(vault->getDeviceSyncStatuses()), StateError);
    EXPECT_THROW(await(vault->revokeDevice(2)), StateError);
    // The refused revocation must not leave a removeDevice event behind in the log.
    EXPECT_TRUE(vault->_allVaultEvents().isEmpty());
}

} // namespace trelvane::items_lookups_test
