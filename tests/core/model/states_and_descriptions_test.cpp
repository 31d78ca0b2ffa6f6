/*
 * Checks the value types that describe vault content: element states built from DTOs, vault
 * descriptions read from JSON, a password history entry and the vault counters. The tests derive
 * new states with copyWith, then compare copy and source by value, by hash or by address. JSON
 * results are compared as dump() text, so member order is part of what is expected. No state
 * passes from one test to another; the two helpers at the top build a fresh input on each call.
 */
#include "model/password_history_entry.h"
#include "model/raw_vault_list.h"
#include "model/states/element_states.h"
#include "model/vault_stats.h"

#include <gtest/gtest.h>

#include <variant>

using namespace trelvane;

namespace {

Json parseJson(const char *text) {
    return Json::parse(text);
}

// Only the addresses vary between callers. The other values are fixed and the tests below rely on
// them: id, name and parent match the folder in the equality test, and the text-form test searches
// for the password and the TOTP secret.
InternetAccountDTO account(QStringList urls) {
    return InternetAccountDTO({.id = "1_1",
                               .parentID = "0_0",
                               .name = "Bank",
                               .urls = std::move(urls),
                               .login = "me",
                               .password = "hunter2",
                               .note = "n",
                               .totpV2 = TotpUrlDescriptor::fromSecret("JBSW")});
}

TEST(ElementStates, PlaceholderAddressesAreDroppedOnlyOnExactMatch) {
    // In the first row one of three addresses is left; in the second, a list of placeholders alone
    // becomes empty. The entries of the last row differ from the placeholder by case, by a space
    // before or after, or by scheme, and all four stay in order, so the filter must neither trim
    // nor fold case.
    const struct {
        QStringList stored;
        QStringList shown;
    } cases[] = {
        {{"https://", "https://site.example/x", "https://"}, {"https://site.example/x"}},
        {{"https://"}, {}},
        {{"HTTPS://", " https://", "https:// ", "http://"},
         {"HTTPS://", " https://", "https:// ", "http://"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(InternetAccountState::fromDTO(account(c.stored)).urls(), c.shown);
    }
    // The second argument of fromDTO comes back as isOneElementSharedVault(). The DTO from
    // account() gives no strength, so a new state has none until copyWith sets one.
    const auto state = InternetAccountState::fromDTO(account({}), true);
    EXPECT_TRUE(state.isOneElementSharedVault());
    EXPECT_EQ(state.totp(), TotpUrlDescriptor::fromSecret("JBSW"));
    EXPECT_FALSE(state.strength().has_value());
}

TEST(ElementStates, EqualityIsOnIdNameParentAndSharingOnly) {
    // This folder has the id, name and parent that account() uses. Its isSharedVault flag has no
    // counterpart in the account and must not affect the comparison.
    const auto folder = FolderState::fromDTO(
        FolderDTO({.id = "1_1", .name = "Bank", .parentID = "0_0", .isSharedVault = true}));
    const auto state = InternetAccountState::fromDTO(account({"a"}));
    // The casts pick the comparison of the common base, since the two sides are of different
    // concrete types.
    EXPECT_EQ(static_cast<const CredentialElementState &>(folder),
              static_cast<const CredentialElementState &>(state));
    // Password and addresses both change here, yet the copy stays equal. The hash has to ignore
    // the same fields, otherwise equal states would land in different buckets of a hash container.
    const auto otherPassword = state.copyWith({.password = "other", .urls = QStringList{}});
    EXPECT_EQ(otherPassword, state);
    EXPECT_EQ(otherPassword.hash(), state.hash());
    EXPECT_NE(state.copyWith({.name = "Other"}), state);
    EXPECT_NE(state.copyWith({.id = "sv1/1_1"}), state);
}

TEST(ElementStates, CopyWithRules) {
    const auto folder = FolderState::fromDTO(
        FolderDTO({.id = "1", .name = "f", .parentID = "0_0", .isSharedVault = true}));
    // A field left out of copyWith keeps its value: only the name is given, so the shared vault
    // flag stays true.
    const auto renamed = folder.copyWith({.name = "g"});
    EXPECT_EQ(renamed.name(), "g");
    EXPECT_TRUE(renamed.isSharedVault());
    EXPECT_FALSE(renamed.isOneElementSharedVault());

    const auto rated =
        InternetAccountState::fromDTO(account({})).copyWith({.strength = static_cast<Strength>(2)});
    EXPECT_EQ(rated.copyWith().totp(), rated.totp());
    EXPECT_EQ(rated.copyWith().strength(), rated.strength());
    // A field that may be empty is passed as a callable, which separates two cases: leaving it out
    // keeps the old value, while a callable that returns an empty optional clears it.
    EXPECT_FALSE(rated.copyWith({.totp = [] { return OptionalTotp(); }}).totp().has_value());
    EXPECT_FALSE(rated.copyWith({.note = [] { return OptionalText(); }}).note().has_value());

    const auto code = SecureCodeState::fromDTO(
        SecureCodeDTO({.id = "2", .parentID = "0_0", .name = "n", .code = "1234", .note = "x"}));
    EXPECT_FALSE(code.copyWith({.note = [] { return OptionalText(); }}).note().has_value());
    EXPECT_EQ(code.copyWith({.code = "9"}).code(), "9");

    const auto connector = ConnectorAccountState::fromDTO(ConnectorAccountDTO::fromJson(
        parseJson(R"({"id":"3","parentID":"0_0","name":"n","url":"u","login":"l","password":"p",
                  "note":"keep","accountData":[{"a":1}]})")));
    // Here note is a plain optional, so std::nullopt means "not given" and the old text "keep"
    // survives. This differs from the account and secure code states above, where a callable can
    // clear the note.
    const auto copy = connector.copyWith({.note = std::nullopt, .parentID = "1_1"});
    EXPECT_EQ(copy.note(), QString("keep"));
    EXPECT_EQ(copy.parentID(), "1_1");
    EXPECT_EQ(copy.password(), "p");
    EXPECT_EQ(copy.accountData().size(), 1);
}

// The screens hold every item of a vault several times over: copies must not copy the values.
TEST(ElementStates, CopiesShareTheirValuesAndAChangeStaysInItsCopy) {
    // The getters compared by address return references, so equal addresses prove that both states
    // read the same stored object. Equal text alone would not show whether the value had been
    // copied.
    const auto state = InternetAccountState::fromDTO(account({"a"}));
    const QList<InternetAccountState> held{state, state};
    // The state has now been copied twice, into the list and from there into the variant, and must
    // still refer to the original password.
    std::variant<InternetAccountState, SecureCodeState> row = held[1];
    EXPECT_EQ(&std::get<InternetAccountState>(row).password(), &state.password());
    EXPECT_EQ(&held[0].urls(), &state.urls());
    // Setting only the strength must not duplicate the other values: the password address stays
    // the same although the strength differs. Later copies, with or without a changed login, must
    // carry the strength along.
    const auto rated = state.copyWith({.strength = static_cast<Strength>(2)});
    EXPECT_EQ(&rated.password(), &state.password());
    EXPECT_EQ(rated.strength(), static_cast<Strength>(2));
    EXPECT_EQ(rated.copyWith().strength(), rated.strength());
    EXPECT_EQ(rated.copyWith({.login = "you"}).strength(), rated.strength());

    auto changed = state;
    // The copy is assigned back to the object it was made from. Had the change been written into
    // the shared values, state would also show "other"; it must keep "hunter2" and have no
    // strength.
    changed = changed.copyWith({.password = "other", .strength = static_cast<Strength>(3)});
    EXPECT_EQ(changed.password(), "other");
    EXPECT_EQ(state.password(), "hunter2");
    EXPECT_FALSE(state.strength().has_value());

    // A moved-from state still reads as it was.
    auto source = state;
    // The move has to leave the values reachable from source. A move that emptied an internal
    // pointer would break the read on the next line.
    const auto taken = std::move(source);
    EXPECT_EQ(source.password(), "hunter2");
    EXPECT_EQ(taken.name(), "Bank");

    const auto code = SecureCodeState::fromDTO(
        SecureCodeDTO({.id = "2", .parentID = "0_0", .name = "n", .code = "1234", .note = {}}));
    const auto folder =
        FolderState::fromDTO(FolderDTO({.id = "3", .name = "f", .parentID = "0_0"}));
    // The temporary copy lives until the end of the comparison, so taking an address inside it is
    // valid here. Secure code and folder states must share their values just as account states do.
    EXPECT_EQ(&SecureCodeState(code).code(), &code.code());
    EXPECT_EQ(&FolderState(folder).name(), &folder.name());
}

TEST(ElementStates, TextFormsHideSecrets) {
    // No flag in the DTO marks this folder as shared; the sv1/ prefix of its ids is the only sign
    // of it, and the text must still say isShared: true.
    const auto folder =
        FolderState::fromDTO(FolderDTO({.id = "sv1/2", .name = "f", .parentID = "sv1/0_0"}));
    EXPECT_EQ(folder.toString(), "CredentialElement{name: f, id: sv1/2, parentID: sv1/0_0, "
                                 "isShared: true}");
    const auto code = SecureCodeState::fromDTO(
        SecureCodeDTO({.id = "2", .parentID = "0_0", .name = "n", .code = "1234", .note = {}}));
    EXPECT_EQ(code.toString(), "SecureCodeState(code: ***, note: null, isOneElementSharedVault: "
                               "false, parentID: 0_0, id: 2)");
    // The expected prefix stops just before the TOTP value, whose form is not fixed here; the
    // search for its secret covers that part. Login and note are printed in clear, the password as
    // ***.
    const QString text = InternetAccountState::fromDTO(account({"a"})).toString();
    EXPECT_TRUE(text.startsWith("InternetAccountState(id: 1_1, parentID: 0_0, name: Bank, "
                                "urls: [a], login: me, password: ***, note: n, totp: "));
    EXPECT_FALSE(text.contains("hunter2"));
    EXPECT_FALSE(text.contains("JBSW"));
}

TEST(VaultDescriptions, DeviceMetadataIsReadTolerantly) {
    // With no osNameAndVersion, osVersion fills both members, as "Linux 6" does in the first row.
    // When osNameAndVersion is present it wins, so the number 5 in the second row does no harm.
    // With neither, both become empty strings. A missing or null installType reads as "store", and
    // the unlisted text "anything" reads as "msi".
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {R"({"deviceName":"pc","osVersion":"Linux 6","appVersion":"6.0"})",
         R"({"deviceName":"pc","osNameAndVersion":"Linux 6","osVersion":"Linux 6",)"
         R"("appVersion":"6.0","installType":"store"})"},
        {R"({"deviceName":"pc","osNameAndVersion":"A","osVersion":5,"appVersion":"6.0",)"
         R"("installType":"msi"})",
         R"({"deviceName":"pc","osNameAndVersion":"A","osVersion":"A","appVersion":"6.0",)"
         R"("installType":"msi"})"},
        {R"({"deviceName":"pc","appVersion":"6.0","installType":"anything","osVersion":null})",
         R"({"deviceName":"pc","osNameAndVersion":"","osVersion":"","appVersion":"6.0",)"
         R"("installType":"msi"})"},
        {R"({"deviceName":"pc","appVersion":"6.0","installType":null})",
         R"({"deviceName":"pc","osNameAndVersion":"","osVersion":"","appVersion":"6.0",)"
         R"("installType":"store"})"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RedEvoraDeviceMetadata::fromJson(parseJson(c.in)).toJson().dump(),
                  parseJson(c.out).dump())
            << c.in;
    }
    // Tolerance has limits. The number 5 is refused once osVersion is needed as the fallback,
    // installType must be text when it is not null, and deviceName is required.
    for (const char *bad : {R"({"deviceName":"pc","osVersion":5,"appVersion":"6.0"})",
                            R"({"deviceName":"pc","appVersion":"6.0","installType":1})",
                            R"({"osVersion":"x","appVersion":"6.0"})"}) {
        EXPECT_THROW((void)RedEvoraDeviceMetadata::fromJson(parseJson(bad)), JsonReadError) << bad;
    }
}

TEST(VaultDescriptions, VaultListRoundTripAndEquality) {
    const char *text =
        R"({"nextVaultIndex":4,"persoVaultList":[{"index":1,"name":"Perso"}],"redEvoraList":[)"
        R"({"index":2,"deviceId":"d","email":"e@x.example","config":{"bankName":"B"},)"
        R"("serverUrl":"https://org.example","deviceMetadata":{"deviceName":"pc",)"
        R"("osNameAndVersion":"L","osVersion":"L","appVersion":"6","installType":"msi"}}]})";
    const RawVaultList list = RawVaultList::fromJson(parseJson(text));
    EXPECT_EQ(list.toJson().dump(), parseJson(text).dump());
    EXPECT_EQ(list.redEvoraList()[0].deviceMetadata()->installType(), InstallType::msi);

    // Same content, another metadata object: not equal; a copy shares it: equal.
    const RedEvoraPublicDescription &pro = list.redEvoraList()[0];
    EXPECT_NE(RawVaultList::fromJson(parseJson(text)), list);
    EXPECT_EQ(RawVaultList(list.fields()), list);
    const auto moved = pro.copyWith({.email = "new@x.example"});
    EXPECT_EQ(moved.email(), "new@x.example");
    // Changing the email and then restoring it gives an equal description, because both copies
    // still refer to the same metadata object.
    EXPECT_EQ(moved.copyWith({.email = pro.email()}), pro);
    EXPECT_EQ(pro.config().copyWith({.bankName = "C"}).bankName(), "C");
    EXPECT_EQ(PersoVaultPublicDescription::fromJson(parseJson(R"({"index":1,"name":"P"})")).index(),
              1);
    const VaultPublicDescription &base = pro;
    EXPECT_EQ(base.index(), 2);

    // An index must be a JSON integer: neither the text "1" nor the floating-point 1.0 is
    // converted.
    for (const char *bad : {R"({"index":"1","name":"P"})", R"({"index":1.0,"name":"P"})"}) {
        EXPECT_THROW((void)PersoVaultPublicDescription::fromJson(parseJson(bad)), JsonReadError);
    }
    // In order: an object in place of a list, a list entry that is not an object, a missing
    // nextVaultIndex, and an entry that has only its index. One bad entry makes the whole list
    // unreadable.
    for (const char *bad :
         {R"({"nextVaultIndex":1,"persoVaultList":{},"redEvoraList":[]})",
          R"({"nextVaultIndex":1,"persoVaultList":[],"redEvoraList":[1]})",
          R"({"persoVaultList":[],"redEvoraList":[]})",
          R"({"nextVaultIndex":1,"persoVaultList":[],"redEvoraList":[{"index":2}]})"}) {
        EXPECT_THROW((void)RawVaultList::fromJson(parseJson(bad)), JsonReadError) << bad;
    }
}

TEST(VaultDescriptions, PasswordHistoryAndStats) {
    const DateTime when = *DateTime::local(2024, 3, 5, 14, 7, 9, 120458);
    const auto event = TrelvaneEvent::editInternetAccountPassword(
        {.elId = "1_2", .pwd = "old-secret", .date = when});
    // The result of of() can be dereferenced without a test because a password edit is one of the
    // kinds that count as account history.
    const auto entry = PasswordHistoryEntry::fromEvent(*InternetAccountHistoryEvent::of(event));
    EXPECT_EQ(entry.toJson().dump(),
              R"({"elementID":"1_2","password":"old-secret","date":"2024-03-05T14:07:09.120458"})");
    EXPECT_EQ(PasswordHistoryEntry::fromJson(entry.toJson()), entry);
    EXPECT_FALSE(entry.toString().contains("old-secret"));

    // Each counter gets a different number, so two swapped members would show in the dump.
    const VaultStats stats({.nbAccounts = 1,
                            .nbCodes = 2,
                            .nbAccountsStrong = 3,
                            .nbAccountsMedium = 4,
                            .nbAccountsWeak = 5,
                            .nbAccountsWithDuplicatedPassword = 6,
                            .nbAccountsWithNoPassword = 7,
                            .nbAccountsRed = 8,
                            .nbAccountsOrange = 9,
                            .nbAccountsGreen = 10});
    EXPECT_EQ(stats.toMap().dump(),
              R"({"nbAccounts":1,"nbCodes":2,"nbAccountsStrong":3,"nbAccountsMedium":4,)"
              R"("nbAccountsWeak":5,"nbAccountsWithDuplicatedPassword":6,)"
              R"("nbAccountsWithNoPassword":7,"nbAccountsRed":8,"nbAccountsOrange":9,)"
              R"("nbAccountsGreen":10})");
}

} // namespace
