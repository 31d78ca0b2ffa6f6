// Item operations of a personal vault: what each queues, where, and how its refusals surface.
#include "items_test_support.h"

#include <gtest/gtest.h>

namespace trelvane::items_test {
using trelvane::testing::await;

namespace {

using Op = std::function<QCoro::Task<void>(ItemsVault &)>;

// Both table tests first plant a known failure in the indicator, which is what tells these apart:
// success replaces it, failure puts another error in its place, and the last two must leave that
// same exception there, differing only in whether the caller sees an exception.
enum class Outcome {
    success,   // recorded as success in the indicator
    failure,   // recorded as failure in the indicator, not raised
    untouched, // returns, indicator untouched
    raises,    // raised to the caller, indicator untouched
};

// Rows are filled by position, so the order of the fields matters, and a row that sets a late
// field has to spell out the ones before it, hence the runs of empty lists. A list left out is
// still checked: it means that the vault must gain no event at all.
struct Row {
    const char *name;
    // Takes the vault as a parameter because the rows are built before any vault exists; each row
    // later gets its own.
    Op op;
    // Events are listed in the order they must be queued, and hold ids as that vault writes them:
    // the account addressed as 1_4/1_1_1 appears in the events of 1_4 as plain 1_1_1.
    QList<TrelvaneEvent> personal = {}; // new events of the personal vault
    QList<TrelvaneEvent> inS = {};      // of shared vault 1_4
    QList<TrelvaneEvent> inT = {};      // of shared vault 1_8
    Outcome outcome = Outcome::success;
    const char *error = ""; // the failure's class name or message, for failures and raises
    // Handed to the fixture before the operation starts. The rows that answer DENIED show two
    // effects: deleting a connector account by itself fails, while deleting a folder skips that
    // account and goes on.
    const char *partnerAnswer = "DONE";
    // The default of 0 is a check too: an operation that contacts the partner without its row
    // saying so fails. The move of connector account 1_3 into a shared vault relies on it.
    int partnerCalls = 0;
};

// Serves both as input and as expected value: the card creation row passes it as the expiry date
// and looks for it in the event.
const DateTime d = someDate();

// Returns what was appended since the snapshot, and checks on the way that the log only grew: with
// 10 events before and 12 now, the first 10 must be equal and the last 2 are returned. A log that
// shrank fails the check and gives an empty list. The check does not stop the test, so the row's
// other comparisons still run.
QList<TrelvaneEvent> after(const QList<TrelvaneEvent> &events, const QList<TrelvaneEvent> &before) {
    EXPECT_EQ(events.mid(0, before.size()), before) << "events before the operation changed";
    return events.mid(before.size());
}

// The event expected when a move across vaults makes an account again at its destination: the
// content stays and only the id and parent are new. Login and note are fixed here because the
// accounts copied in these rows share them.
E copied(const QString &name, const QString &url, const QString &pwd, const QString &id,
         const QString &parent) {
    return E::createInternetAccount({.elId = id,
                                     .name = name,
                                     .urls = {url},
                                     .login = "login",
                                     .pwd = pwd,
                                     .note = QStringLiteral("note"),
                                     .totp = std::nullopt,
                                     .parentID = parent,
                                     .date = d});
}

// The copy of personal account 1_1, expected when its folder 1_0 moves into a shared vault.
E mail(const QString &id, const QString &parent) {
    return copied("Mail", "https://mail.example", "pw1", id, parent);
}

// The copy of account 1_4/1_1_1, expected when it leaves shared vault 1_4, alone or with its
// folder.
E wifi(const QString &id, const QString &parent) {
    return copied("Wifi", "https://wifi.example", "wifi-pw", id, parent);
}

// The copy of secure code 1_2, which keeps its code and note when it changes vault.
E door(const QString &id, const QString &parent) {
    return E::createSecureCode({.elId = id,
                                .name = "Door",
                                .code = "1234",
                                .parentID = parent,
                                .note = QStringLiteral("n")});
}

// The copy of connector account 1_3. The url is a parameter because it is the partner's address,
// which differs from one vault to the next; the rows pass a placeholder that the loop replaces.
E bank(const QString &id, const QString &parent, const QString &url) {
    return E::createConnectorAccount({.elId = id,
                                      .name = "Bank",
                                      .url = url,
                                      .login = "user",
                                      .pwd = "secret",
                                      .note = std::nullopt,
                                      .parentID = parent,
                                      .date = d,
                                      .accountData = {}});
}

// Deleting a connector account takes its whole state where the other deletions take an id. It is
// read when the row runs, from the vault of that row, and needs the vault to be unlocked and to
// list at least one connector account.
ConnectorAccountState bankState(ItemsVault &v) {
    return v.state().connectorAccounts().at(0);
}

} // namespace

// Ids drive the expectations. In "1_4/1_1_0" the part before the slash is the shared vault and the
// rest the element inside it; "0_0" is a root. New elements take the next number of the vault they
// land in: 1_10 in the personal vault, 1_1_2 in shared vault 1_4 and 1_1_0 in 1_8, where no
// element was created before.
TEST(PersoVaultItemsTest, EachOperationQueuesWhereItsElementLives) {
    // The partner's address is only known once a vault runs: rows naming it fill it in.
    const QString partner = "<partner>";
    // Order within a folder move matters. Copies go parent first, since each child names its new
    // parent: Work becomes 1_1_2, then its account, connector account, code and sub-folder take
    // 1_1_3 to 1_1_6 with 1_1_2 as parent. Deletions go the other way, contents first, then
    // sub-folder 1_5, and 1_0 last.
    const Row rows[] = {
        {"folder at the root",
         [](ItemsVault &v) { return v.vault->createFolder("New", "0_0"); },
         {E::createFolder({.elId = "1_10", .name = "New", .parentID = "0_0"})}},
        {"folder in a shared folder",
         [](ItemsVault &v) { return v.vault->createFolder("New", "1_4/1_1_0"); },
         {},
         {E::createFolder({.elId = "1_1_2", .name = "New", .parentID = "1_1_0"})}},
        {"account keeps its urls as given",
         [](ItemsVault &v) {
             return v.vault->createInternetAccount("l", "N", std::nullopt, "1_0", "p", std::nullopt,
                                                   {"https://a.example", "https://"});
         },
         {E::createInternetAccount({.elId = "1_10",
                                    .name = "N",
                                    .urls = {"https://a.example", "https://"},
                                    .login = "l",
                                    .pwd = "p",
                                    .note = std::nullopt,
                                    .totp = std::nullopt,
                                    .parentID = "1_0",
                                    .date = d})}},
        {"code at a shared vault's root",
         [](ItemsVault &v) {
             // The parent id chooses the log: 1_4/0_0 sends the event to shared vault 1_4 with 0_0
             // as parent, and the personal vault gains nothing.
             return v.vault->createSecureCode("0000", "C", QStringLiteral("n"), "1_4/0_0");
         },
         {},
         {E::createSecureCode(
             {.elId = "1_1_2", .name = "C", .code = "0000", .parentID = "0_0", .note = "n"})}},
        {"connector account at the personal root without note",
         [](ItemsVault &v) {
             // No folder is given, so the account must land at the personal root, and the
             // partner's data must reach the event unchanged.
             return v.vault->createConnectorAccount({Json{{"k", 1}}}, "u", "Partner", "pw",
                                                    "https://p.example");
         },
         {E::createConnectorAccount({.elId = "1_10",
                                     .name = "Partner",
                                     .url = "https://p.example",
                                     .login = "u",
                                     .pwd = "pw",
                                     .note = std::nullopt,
                                     .parentID = "0_0",
                                     .date = d,
                                     .accountData = {Json{{"k", 1}}}})}},
        {"card number keeps its digits",
         [](ItemsVault &v) {
             // Creation strips spaces and hyphens, so "4111 1111-1111 1111" is stored as sixteen
             // digits in a row. The edit of a card number does not: there "4111 1111" keeps its
             // space.
             return v.vault->createCreditCard("4111 1111-1111 1111", "Visa", std::nullopt, d, "Me",
                                              "75001");
         },
         {E::createCreditCard({.elId = "1_10",
                               .cardTitle = "Visa",
                               .cardNumber = "4111111111111111",
                               .nameOnCard = "Me",
                               .expiryDate = d,
                               .postalCode = "75001",
                               .cvv = std::nullopt})}},
        {"iban",
         [](ItemsVault &v) { return v.vault->createIban("B", "H", "N", "T"); },
         {E::createIban({.elId = "1_10",
                         .ibanTitle = "T",
                         .ibanNumber = "N",
                         .bic = "B",
                         .holderName = "H"})}},
        {"creation under a shared vault the vault does not hold",
         [](ItemsVault &v) { return v.vault->createFolder("New", "9_9/0_0"); },
         {},
         {},
         {},
         Outcome::failure,
         "No shared vault 9_9 in this vault"},
        {"edit in a shared vault",
         [](ItemsVault &v) { return v.vault->editInternetAccountName("1_4/1_1_1", "X"); },
         {},
         {E::editInternetAccountName({.elId = "1_1_1", .name = "X", .date = d})},
         {},
         Outcome::untouched},
        {"url edit drops the https:// placeholders",
         [](ItemsVault &v) {
             // Placeholders go wherever they stand in the list, here first and last, so three urls
             // become one. What remains is not checked for being a url: "b" is kept.
             return v.vault->editInternetAccountUrls("1_1", {"https://", "b", "https://"});
         },
         {E::editInternetAccountUrls({.elId = "1_1", .urls = {"b"}, .date = d})},
         {},
         {},
         Outcome::untouched},
        {"cvv edit",
         [](ItemsVault &v) { return v.vault->editCreditCardCVV("1_6", QStringLiteral("123")); },
         {E::editCreditCardCvv({.elId = "1_6", .date = d, .cvv = "123"})},
         {},
         {},
         Outcome::untouched},
        {"card number edit stored as typed",
         [](ItemsVault &v) { return v.vault->editCreditCardNumber("1_6", "4111 1111"); },
         {E::editCreditCardNumber({.elId = "1_6", .cardNumber = "4111 1111", .date = d})},
         {},
         {},
         Outcome::untouched},
        {"edit in a shared vault the vault does not hold",
         [](ItemsVault &v) { return v.vault->editSecureCodeName("9_9/1_1_0", "x"); },
         {},
         {},
         {},
         Outcome::raises,
         "No shared vault 9_9 in this vault"},
        {"renaming a shared vault's root renames the shared vault",
         [](ItemsVault &v) { return v.vault->editFolderName("1_4/0_0", "Fam"); },
         {},
         {E::sharedVaultEditName({.name = "Fam"})}},
        {"renaming a shared folder",
         [](ItemsVault &v) { return v.vault->editFolderName("1_4/1_1_0", "D2"); },
         {},
         {E::editFolder({.elId = "1_1_0", .name = "D2", .date = d})}},
        {"renaming a personal folder",
         [](ItemsVault &v) { return v.vault->editFolderName("1_0", "W2"); },
         {E::editFolder({.elId = "1_0", .name = "W2", .date = d})}},
        {"an added url may repeat one",
         [](ItemsVault &v) {
             // The event carries the whole new list and not just the added url. Account 1_1
             // already holds this address, so the list ends up with it twice.
             return v.vault->addInternetAccountUrl("1_1", "https://mail.example");
         },
         {E::editInternetAccountUrls({.elId = "1_1",
                                      .urls = {"https://mail.example", "https://mail.example"},
                                      .date = d})}},
        {"an empty url adds nothing, even to no account",
         [](ItemsVault &v) { return v.vault->addInternetAccountUrl("nope", ""); },
         {},
         {},
         {},
         Outcome::untouched},
        {"a url for no account",
         [](ItemsVault &v) { return v.vault->addInternetAccountUrl("nope", "x"); },
         {},
         {},
         {},
         Outcome::failure,
         "No element"},
        {"move inside a shared vault",
         [](ItemsVault &v) { return v.vault->moveInternetAccount("1_4/1_1_1", "1_4/0_0", true); },
         {},
         {E::moveInternetAccount({.elId = "1_1_1", .parentID = "0_0", .date = d})}},
        {"move inside the personal vault",
         [](ItemsVault &v) { return v.vault->moveInternetAccount("1_1", "1_5", true); },
         {E::moveInternetAccount({.elId = "1_1", .parentID = "1_5", .date = d})}},
        {"code into a shared vault: copy there, deletion here",
         [](ItemsVault &v) { return v.vault->moveSecureCode("1_2", "1_4/1_1_0", true); },
         {E::deleteSecureCode({.elId = "1_2"})},
         {door("1_1_2", "1_1_0")}},
        {"account from one shared vault to another",
         [](ItemsVault &v) { return v.vault->moveInternetAccount("1_4/1_1_1", "1_8/0_0", true); },
         {},
         {E::deleteInternetAccount({.elId = "1_1_1"})},
         {wifi("1_1_0", "0_0")}},
        {"account out of a shared vault",
         [](ItemsVault &v) { return v.vault->moveInternetAccount("1_4/1_1_1", "1_0", true); },
         {wifi("1_10", "1_0")},
         {E::deleteInternetAccount({.elId = "1_1_1"})}},
        {"connector account into a shared vault, partner not asked",
         [](ItemsVault &v) { return v.vault->moveConnectorAccount("1_3", "1_4/0_0", true); },
         {E::deleteConnectorAccount({.elId = "1_3"})},
         {bank("1_1_2", "0_0", partner)}},
        {"personal folder into a shared vault: the tree copied, then deleted here",
         [](ItemsVault &v) { return v.vault->moveFolder("1_0", "1_4/0_0", true, true); },
         {E::deleteInternetAccount({.elId = "1_1"}), E::deleteConnectorAccount({.elId = "1_3"}),
          E::deleteSecureCode({.elId = "1_2"}), E::deleteFolder({.elId = "1_5"}),
          E::deleteFolder({.elId = "1_0"})},
         {E::createFolder({.elId = "1_1_2", .name = "Work", .parentID = "0_0"}),
          mail("1_1_3", "1_1_2"), bank("1_1_4", "1_1_2", partner), door("1_1_5", "1_1_2"),
          E::createFolder({.elId = "1_1_6", .name = "Sub", .parentID = "1_1_2"})}},
        {"shared folder out into the personal vault",
         [](ItemsVault &v) { return v.vault->moveFolder("1_4/1_1_0", "0_0", true, true); },
         {E::createFolder({.elId = "1_10", .name = "Docs", .parentID = "0_0"}),
          wifi("1_11", "1_10")},
         {E::deleteInternetAccount({.elId = "1_1_1"}), E::deleteFolder({.elId = "1_1_0"})}},
        {"personal folder inside the personal vault",
         [](ItemsVault &v) { return v.vault->moveFolder("1_5", "0_0", true, true); },
         {E::moveFolder({.elId = "1_5", .parentID = "0_0", .date = d})}},
        {"a folder holding a shared vault stays out of other shared vaults",
         [](ItemsVault &v) { return v.vault->moveFolder("1_9", "1_4/0_0", true, true); },
         {},
         {},
         {},
         Outcome::raises,
         "CannotShareAFolderAlreadyContainingASharedFolder"},
        {"an account the vault does not list, into a shared vault",
         [](ItemsVault &v) { return v.vault->moveInternetAccount("1_77", "1_4/0_0", true); },
         {},
         {},
         {},
         Outcome::raises,
         "No element"},
        {"a code into a shared vault the vault does not hold",
         [](ItemsVault &v) { return v.vault->moveSecureCode("1_2", "9_9/0_0", true); },
         {},
         {},
         {},
         Outcome::raises,
         "No shared vault 9_9 in this vault"},
        {"a shared vault is never placed inside another",
         [](ItemsVault &v) { return v.vault->moveSharedVaultIntoFolder("1_4/0_0", "1_8/0_0"); },
         {},
         {},
         {},
         Outcome::raises,
         "MoveSharedVaultInsideSharedVaultException"},
        {"placing a shared vault in a folder",
         [](ItemsVault &v) { return v.vault->moveSharedVaultIntoFolder("1_4/1_1_0", "1_0"); },
         {E::moveSharedVaultIntoFolder({.sharedVaultId = "1_4", .elId = "1_0"})}},
        {"deletion in a shared vault",
         [](ItemsVault &v) { return v.vault->deleteInternetAccount("1_4/1_1_1", true); },
         {},
         {E::deleteInternetAccount({.elId = "1_1_1"})}},
        {"card deletion",
         [](ItemsVault &v) { return v.vault->deleteCreditCard("1_6"); },
         {E::deleteCreditCard({.elId = "1_6"})}},
        {"iban deletion",
         [](ItemsVault &v) { return v.vault->deleteIban("1_7"); },
         {E::deleteIban({.elId = "1_7"})}},
        {"connector account deleted once its partner deleted it",
         [](ItemsVault &v) { return v.vault->deleteConnectorAccount(bankState(v), true); },
         {E::deleteConnectorAccount({.elId = "1_3"})},
         {},
         {},
         Outcome::success,
         "",
         "DONE",
         1},
        {"a partner refusing keeps the connector account",
         [](ItemsVault &v) { return v.vault->deleteConnectorAccount(bankState(v), true); },
         {},
         {},
         {},
         Outcome::failure,
         "CannotDeleteConnectorAccountException",
         "DENIED",
         1},
        {"folder deletion goes on past a refusing partner",
         [](ItemsVault &v) { return v.vault->deleteFolder("1_0", true, true); },
         {E::deleteInternetAccount({.elId = "1_1"}), E::deleteSecureCode({.elId = "1_2"}),
          E::deleteFolder({.elId = "1_5"}), E::deleteFolder({.elId = "1_0"})},
         {},
         {},
         Outcome::success,
         "",
         "DENIED",
         1},
        {"deleting the folder where a shared vault is placed deletes its root",
         [](ItemsVault &v) { return v.vault->deleteFolder("1_9", true, true); },
         {E::deleteFolder({.elId = "1_9"})},
         {},
         {E::deleteFolder({.elId = "0_0"})}},
        {"sharing a folder of a shared vault",
         [](ItemsVault &v) { return v.vault->makeFolderShared("1_4/1_1_0", "D", "Me", "1_4/0_0"); },
         {},
         {},
         {},
         Outcome::raises,
         "Cannot share a folder that is already in a shared vault"},
        {"sharing a folder that holds a shared vault",
         [](ItemsVault &v) { return v.vault->makeFolderShared("1_9", "H", "Me", "0_0"); },
         {},
         {},
         {},
         Outcome::raises,
         "CannotShareAFolderAlreadyContainingASharedFolder"},
    };

    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new vault for each row keeps the expected ids constant: were one vault shared, the
        // second creation would get 1_11 and not 1_10.
        ItemsVault v;
        v.partnerAnswer = row.partnerAnswer;
        // Replaces the placeholder once the events are text, in whichever field it stands. Rows
        // that do not name the partner come out unchanged.
        const auto withPartner = [&](QList<TrelvaneEvent> events) {
            QStringList out = undated(events);
            out.replaceInStrings(partner, v.partnerUrl());
            return out;
        };
        // The three logs are copied before the operation, because the vault already holds the
        // events that built its elements.
        const auto personal = v.vault->_allVaultEvents();
        const auto inS = v.vault->_allSharedVaultEvents("1_4");
        const auto inT = v.vault->_allSharedVaultEvents("1_8");
        // Exception pointers compare equal only when they refer to the same exception object, so
        // finding this one again later proves that nothing wrote another error to the indicator,
        // even one with the same text.
        const auto before = std::make_exception_ptr(std::runtime_error("before"));
        v.setIndicator(SyncState::failure(before, {}));

        QString raised;
        try {
            // The operation is called inside the try block, so a refusal is caught whether it
            // comes from the call itself or from awaiting the task.
            await(row.op(v));
        } catch (...) {
            raised = describe(std::current_exception());
        }

        // All three logs are compared in each row, so an event queued in the wrong vault fails
        // twice: once where it is missing and once where it turned up.
        EXPECT_EQ(undated(after(v.vault->_allVaultEvents(), personal)), withPartner(row.personal));
        EXPECT_EQ(undated(after(v.vault->_allSharedVaultEvents("1_4"), inS)), withPartner(row.inS));
        EXPECT_EQ(undated(after(v.vault->_allSharedVaultEvents("1_8"), inT)), withPartner(row.inT));
        EXPECT_EQ(v.partnerCalls, row.partnerCalls);
        const SyncState indicator = v.indicator();
        switch (row.outcome) {
        case Outcome::success:
            EXPECT_EQ(raised, "");
            EXPECT_EQ(indicator.kind(), SyncState::Kind::success)
                << describe(indicator.error()).toStdString();
            break;
        case Outcome::failure:
            EXPECT_EQ(raised, "");
            // Fatal, unlike the other checks of this loop: without a failure there is no error to
            // describe below. It ends the whole test, so the rows after it do not run.
            ASSERT_EQ(indicator.kind(), SyncState::Kind::failure);
            EXPECT_EQ(describe(indicator.error()), row.error);
            break;
        case Outcome::untouched:
            EXPECT_EQ(raised, "");
            EXPECT_EQ(indicator.error(), before);
            break;
        case Outcome::raises:
            EXPECT_EQ(raised, row.error);
            EXPECT_EQ(indicator.error(), before);
            break;
        }
    }
}

// A locked vault does not refuse in one single way. Most operations raise VaultLockedException,
// placing a shared vault records it in the indicator, and adding a url returns without a word.
// Changing how an operation reports its errors can therefore break its row here.
TEST(PersoVaultItemsTest, ALockedVaultRefusesAsEachOperationSays) {
    struct LockedRow {
        const char *name;
        Op op;
        // Only raises, failure and untouched have a meaning here; a row with success would be
        // checked as if it were untouched.
        Outcome outcome;
    };
    const LockedRow rows[] = {
        {"creation", [](ItemsVault &v) { return v.vault->createFolder("F", "0_0"); },
         Outcome::raises},
        {"card edit", [](ItemsVault &v) { return v.vault->editCreditCardTitle("1_6", "T"); },
         Outcome::raises},
        {"account edit", [](ItemsVault &v) { return v.vault->editInternetAccountName("1_1", "N"); },
         Outcome::raises},
        {"shared account edit",
         [](ItemsVault &v) { return v.vault->editInternetAccountName("1_4/1_1_1", "N"); },
         Outcome::raises},
        {"iban edit", [](ItemsVault &v) { return v.vault->editIbanBic("1_7", "B"); },
         Outcome::raises},
        {"move", [](ItemsVault &v) { return v.vault->moveFolder("1_5", "0_0", true, true); },
         Outcome::raises},
        {"deletion", [](ItemsVault &v) { return v.vault->deleteIban("1_7"); }, Outcome::raises},
        {"folder sharing",
         [](ItemsVault &v) { return v.vault->makeFolderShared("1_0", "W", "Me", "0_0"); },
         Outcome::raises},
        {"placing a shared vault",
         [](ItemsVault &v) { return v.vault->moveSharedVaultIntoFolder("1_4/0_0", "1_0"); },
         Outcome::failure},
        {"adding a url", [](ItemsVault &v) { return v.vault->addInternetAccountUrl("1_1", "u"); },
         Outcome::untouched},
    };
    for (const LockedRow &row : rows) {
        SCOPED_TRACE(row.name);
        ItemsVault v;
        v.vault->lock();
        const auto before = std::make_exception_ptr(std::runtime_error("before"));
        // Set after lock(), so that whatever locking does to the indicator is not mistaken for the
        // operation's doing.
        v.setIndicator(SyncState::failure(before, {}));
        QString raised;
        try {
            await(row.op(v));
        } catch (...) {
            raised = describe(std::current_exception());
        }
        // An empty string stands for a plain return, which is expected for failure as much as for
        // untouched.
        EXPECT_EQ(raised, row.outcome == Outcome::raises ? "VaultLockedException" : "");
        if (row.outcome == Outcome::failure) {
            EXPECT_EQ(describe(v.indicator().error()), "VaultLockedException");
        } else {
            EXPECT_EQ(v.indicator().error(), before);
        }
        // A refused operation must not leave the vault unlocked behind it.
        EXPECT_TRUE(v.vault->value().isLocked());
    }
}

// An edit without the final true queues its event but leaves the published state alone. The next
// edit that asks for synchronisation rebuilds the state from all queued events, so earlier edits
// show up with it.
TEST(PersoVaultItemsTest, EditsWithoutSyncWaitForTheNextRebuild) {
    ItemsVault v;
    const auto published = v.vault->value().unlockedState();
    await(v.vault->editInternetAccountName("1_1", "Renamed"));
    await(v.vault->editCreditCardTitle("1_6", "Gold"));
    // Two edits are queued by now, yet readers still see the state taken before them.
    EXPECT_EQ(v.vault->value().unlockedState(), published);

    await(v.vault->editInternetAccountLogin("1_1", "new-login", true));
    // Fatal, because the values read below mean nothing if no new state was published.
    ASSERT_NE(v.vault->value().unlockedState(), published);
    // Relies on account 1_1 being the first one listed.
    const InternetAccountState &mail = v.state().internetAccounts().at(0);
    EXPECT_EQ(mail.name(), "Renamed");
    EXPECT_EQ(mail.login(), "new-login");
    // The edit that caused the rebuild was to an account; the card title shows that the rebuild
    // took in the other elements' queued edits as well.
    EXPECT_EQ(v.state().creditCards().at(0).cardTitle(), "Gold");

    // The same in a shared vault: the edit is shown once that shared vault is rebuilt with it.
    await(v.vault->editInternetAccountPassword("1_4/1_1_1", "fresh", true));
    const auto &accounts = v.state().internetAccounts();
    // Looked up by its full id, so the test does not depend on where accounts of shared vaults
    // come in the combined list.
    const auto wifi = std::find_if(accounts.begin(), accounts.end(),
                                   [](const auto &a) { return a.id() == "1_4/1_1_1"; });
    // Stops here if the account is not listed, since the next line dereferences the iterator.
    ASSERT_NE(wifi, accounts.end());
    EXPECT_EQ(wifi->password(), "fresh");
}

// All four tasks exist before the first is awaited. If an operation read the next free id and only
// later reserved it, two of them could draw the same one; ids must be distinct and follow the
// order of the calls.
TEST(PersoVaultItemsTest, OperationsStartedTogetherDrawDistinctIdsInCallOrder) {
    ItemsVault v;
    const auto before = v.vault->_allVaultEvents().size();
    auto first = v.vault->createFolder("A", "0_0");
    auto second = v.vault->createSecureCode("1", "B", std::nullopt, "0_0");
    auto third = v.vault->createFolder("C", "1_4/0_0");
    auto fourth = v.vault->createFolder("D", "1_4/0_0");
    // Tasks can be moved but not copied, so each is handed over to await and must not be used
    // afterwards.
    await(std::move(first));
    await(std::move(second));
    await(std::move(third));
    await(std::move(fourth));
    QStringList ids;
    for (const auto &event : v.vault->_allVaultEvents().mid(before)) {
        // Dereferenced without a test because creations are the only events these calls should
        // add; another kind of event here would have no creation to read.
        ids << CreationEvent::of(event)->elId();
    }
    // The folder and the secure code draw from one sequence: numbering goes by vault and not by
    // kind of element.
    EXPECT_EQ(ids, (QStringList{"1_10", "1_11"}));
    ids.clear();
    // Skips the four events that shared vault 1_4 starts with. The number has to follow if the
    // fixture gives that vault more or fewer.
    for (const auto &event : v.vault->_allSharedVaultEvents("1_4").mid(4)) {
        ids << CreationEvent::of(event)->elId();
    }
    // The shared vault counts on its own, so the two personal creations before these leave no gap
    // in its numbers.
    EXPECT_EQ(ids, (QStringList{"1_1_2", "1_1_3"}));
    // The new elements are shown.
    QStringList folders;
    // The state lists folders of every vault together, those of a shared vault under their
    // prefixed id: folder 1_1_3 of vault 1_4 shows as 1_4/1_1_3.
    for (const auto &folder : v.state().folders()) {
        folders << folder.id();
    }
    EXPECT_TRUE(folders.contains("1_10"));
    EXPECT_TRUE(folders.contains("1_4/1_1_3"));
}

// Sharing makes a new shared vault, places it where the caller asked, copies the contents of the
// folder into it and deletes the originals. The folder itself is not copied, since the root of the
// new shared vault takes its place.
TEST(PersoVaultItemsTest, SharingAFolderMovesItsTreeIntoANewSharedVault) {
    ItemsVault v;
    const auto personal = v.vault->_allVaultEvents();
    await(v.vault->makeFolderShared("1_0", "Work", "Me", "0_0"));
    const SyncState indicator = v.indicator();
    ASSERT_EQ(indicator.kind(), SyncState::Kind::success)
        << describe(indicator.error()).toStdString();
    const QList<TrelvaneEvent> added = after(v.vault->_allVaultEvents(), personal);
    // Seven is one creation, one placement and five deletions. This check guards the access to the
    // first event; the comparison below settles the exact number.
    ASSERT_GE(added.size(), 7);
    // The id of the new shared vault is not known beforehand, so it is read from its creation
    // event, which has to come first in the log.
    const auto *created = added[0].as<SharedVaultCreationEvent>();
    ASSERT_NE(created, nullptr);
    const QString localId = created->elId();
    // The placement follows the creation at once, before any deletion, and the folder goes last,
    // after everything it held.
    EXPECT_EQ(undated(added.mid(1)),
              undated(QList<TrelvaneEvent>{
                  E::moveSharedVaultIntoFolder({.sharedVaultId = localId, .elId = "0_0"}),
                  E::deleteInternetAccount({.elId = "1_1"}),
                  E::deleteConnectorAccount({.elId = "1_3"}), E::deleteSecureCode({.elId = "1_2"}),
                  E::deleteFolder({.elId = "1_5"}), E::deleteFolder({.elId = "1_0"})}));
    QStringList copies;
    for (const auto &event : v.vault->_allSharedVaultEvents(localId)) {
        // Events that create no element are passed over, so the check does not depend on what else
        // the log of a new shared vault holds.
        if (const auto creation = CreationEvent::of(event)) {
            copies << QString(event.kindName()) + " " + creation->elId();
        }
    }
    // Four copies stand against five deletions because Work has none of its own. Numbering starts
    // at 1_1_0, where moving the same folder into an existing shared vault gave Work an id first.
    EXPECT_EQ(copies, (QStringList{"createInternetAccount 1_1_0", "createConnectorAccount 1_1_1",
                                   "createSecureCode 1_1_2", "createFolder 1_1_3"}));
    // The connector account is deleted from the personal vault but lives on as a copy, so the
    // partner must not be asked to delete it.
    EXPECT_EQ(v.partnerCalls, 0);
}

} // namespace trelvane::items_test
