// Creations and field edits of a professional vault against the organisation stand-in: where
// each event is queued, what the push stores, and the refusals with nothing changed.

#include "../pro_vault_controller/pro_controller_test_support.h"

#include "features/sync_notifier/sync_state.h"

namespace trelvane::pro_controller_test {
namespace {

using testing::OrgServerFault;

// An event's JSON without its date, which is the moment it was built.
Json withoutDate(const TrelvaneEvent &event) {
    // The date has to go before any comparison: the expected events carry a fixed kDate, while a
    // queued event carries the moment it was built, so the two would differ on that member alone.
    Json json = event.toJson();
    json.erase("date");
    return json;
}

// The type name of what `operation` raised; empty when it raised nothing.
QString raised(const std::function<void()> &operation) {
    // Handlers are tried in order, so a TrelvaneCoreException gives its type name. Other standard
    // exceptions are caught by the second handler and give their message instead. Anything not
    // derived from either type passes through to the caller.
    try {
        operation();
    } catch (const TrelvaneCoreException &e) {
        return QString::fromLatin1(e.typeName());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Each test gets its own enrolled and unlocked device, and the number of a shared vault already
// open on it. Tests can therefore compare what lands in the vault itself with what lands in the
// shared one.
class ProItemsTest : public OrganisationSuite {
  protected:
    // A vault with one shared vault open in it.
    void SetUp() override {
        OrganisationSuite::SetUp();
        ann = device();
        ann->enrol(kPassword);
        // The shared vault is created before the unlock, and the assertion below expects its
        // orchestrator to be there as soon as the unlock returns.
        team = createSharedVault(*ann->vault, "Team");
        ann->unlock(kPassword);
        // A fatal failure here keeps the test body from running. shared() relies on this, since it
        // dereferences the lookup without testing it.
        ASSERT_TRUE(ann->vault->sharedVaultOrchestrators().contains(team));
    }
    ProSharedVaultOrchestrator &shared() const {
        // The first dereference reads the map entry, the second the orchestrator it points to. The
        // shared vault must be open, otherwise find returns the end iterator, which must not be
        // dereferenced.
        return **ann->vault->sharedVaultOrchestrators().find(team);
    }
    // Builds the address of an element as seen from the whole vault: with team equal to 12,
    // sv("1") gives "sv12/1" and sv("0_0") names the root of that shared vault.
    QString sv(const char *local) const { return q("sv%1/%2").arg(team).arg(q(local)); }
    // The same address without its prefix, "12/1" for team 12. Tests use it to check that both
    // spellings reach the same shared vault.
    QString bare(const char *local) const { return q("%1/%2").arg(team).arg(q(local)); }
    SyncState::Kind indicator() const { return synchronizationState(*ann->context).value().kind(); }

    std::unique_ptr<Device> ann;
    std::int64_t team = 0;
};

// The rows run in order on the same vault and build on each other: the code goes into the folder
// made by the second row, the account into the folder made by the first. Reordering or inserting a
// row changes the ids expected further down.
TEST_F(ProItemsTest, CreationsRouteByParentPushAndRebuild) {
    RedEvoraOrchestrator &vault = *ann->vault;
    const QStringList urls{q("https://mail.example")};
    const struct {
        const char *name;
        std::function<void()> create;
        bool inShared;
        // The created element's id and parent in its vault, after the push.
        std::function<std::pair<QString, QString>()> created;
    } rows[] = {
        {"folder at the root", [&] { await(vault.createFolder(q("Work"), q("0_0"))); }, false,
         [&] {
             // Read only after the push, when the new element is the last of its list. The same
             // holds for the other rows, which is why this is a function and not a value.
             const auto &f = vault._rawRedEvoraContent().folderList.last();
             return std::pair{f.id(), f.parentID()};
         }},
        {"folder in a shared vault's root addressed with sv",
         [&] { await(vault.createFolder(q("Team folder"), sv("0_0"))); }, true,
         [&] {
             // The shared vault's own content uses local ids, so the parent comes back as "0_0"
             // and not in the sv form that was passed to the creation.
             const auto &f = shared().content().folderList.last();
             return std::pair{f.id(), f.parentID()};
         }},
        {"code in a shared folder addressed without sv",
         [&] { await(vault.createSecureCode(q("1234"), q("Door"), q("note"), bare("1"))); }, true,
         [&] {
             const auto &c = shared().content().secureCodeList.last();
             return std::pair{c.id(), c.parentID()};
         }},
        {"account in an own folder",
         [&] {
             // The fourth argument is the parent, here folder "1" made by the first row in the
             // vault itself, not the folder with the same local id in the shared vault.
             await(vault.createInternetAccount(q("ann"), q("Mail"), std::nullopt, q("1"), q("pw"),
                                               std::nullopt, urls));
         },
         false,
         [&] {
             const auto &a = vault._rawRedEvoraContent().internetAccountList.last();
             return std::pair{a.id(), a.parentID()};
         }},
        {"connector account, always at the vault's root",
         [&] {
             // This creation takes no parent, so the expected pair has the root "0_0".
             await(vault.createConnectorAccount({Json::object({{"k", "v"}})}, q("ann"), q("Bank"),
                                                q("pw"), q("https://bank.example")));
         },
         false,
         [&] {
             const auto &c = vault._rawRedEvoraContent().connectorAccountList.last();
             EXPECT_EQ(c.note(), std::nullopt);
             return std::pair{c.id(), c.parentID()};
         }},
        {"credit card, number kept with its spaces",
         [&] {
             await(vault.createCreditCard(q("4970 1012 3456 7890"), q("Visa"), q("123"), kDate,
                                          q("Ann"), q("75001")));
         },
         false,
         [&] {
             const auto &c = vault._rawRedEvoraContent().creditCardList.last();
             EXPECT_EQ(c.cardNumber(), q("4970 1012 3456 7890"));
             // Cards and IBANs are given no parent here; the dash only fills the second half of
             // the pair so that every row can be compared the same way.
             return std::pair{c.id(), q("-")};
         }},
        {"IBAN", [&] { await(vault.createIban(q("BIC"), q("Ann"), q("FR76 3000"), q("Main"))); },
         false,
         [&] {
             const auto &i = vault._rawRedEvoraContent().ibanList.last();
             return std::pair{i.id(), q("-")};
         }},
    };
    // Ids come from one counter per vault, shared by all kinds of element. The vault itself hands
    // out 1 to the folder, 2 to the account, 3 to the connector account, 4 to the card and 5 to
    // the IBAN. The shared vault separately hands out 1 to its folder and 2 to its code. Entries
    // must stay in the order of the rows.
    const std::pair<QString, QString> expected[] = {
        {q("1"), q("0_0")}, {q("1"), q("0_0")}, {q("2"), q("1")}, {q("2"), q("1")},
        {q("3"), q("0_0")}, {q("4"), q("-")},   {q("5"), q("-")},
    };
    int i = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Taken before the creation, so that the check below can tell which vault's counter moved.
        const auto ownCounter = vault._rawRedEvoraContent().lastElementIndex;
        const int refreshes = ann->refresher->count;
        row.create();
        EXPECT_EQ(indicator(), SyncState::Kind::success);
        // Both queues empty means that the creation's event did not stay behind, whichever vault
        // it was routed to.
        EXPECT_TRUE(vault.eventQueue().isEmpty());
        EXPECT_TRUE(shared().eventQueue().isEmpty());
        // The two sides must agree: a creation in the shared vault leaves the vault's own counter
        // as it was, and any other creation moves it.
        EXPECT_EQ(vault._rawRedEvoraContent().lastElementIndex == ownCounter, row.inShared);
        // The index advances once per row, because EXPECT_EQ evaluates each argument a single
        // time.
        EXPECT_EQ(row.created(), expected[i++]);
        EXPECT_EQ(ann->refresher->count, refreshes + 1);
    }
    // Both vaults were pushed: the server holds what the controller holds.
    EXPECT_EQ(vault._rawRedEvoraContent(), serverContent());
    EXPECT_EQ(server().sharedVault(static_cast<int>(team))->lastUpdatedAt,
              shared().lastUpdatedAt());
    const RedEvoraStateUnlocked *state = vault.value().unlocked();
    // Stops the test before the pointer is dereferenced if the vault has no unlocked state.
    ASSERT_TRUE(state);
    QStringList codeIds;
    for (const SecureCodeState &code : state->secureCodes()) {
        codeIds.append(code.id());
    }
    // The rebuilt state shows the shared code under its full address, although the shared content
    // stores it as plain "2".
    EXPECT_EQ(codeIds, QStringList{sv("2")});
}

// No row creates the element it edits, and ids such as 5, 6 and 7 do not exist in this fresh
// vault. The test therefore also shows that an edit is queued from its address alone, without
// looking the element up.
TEST_F(ProItemsTest, EditsQueueOnTheVaultHoldingTheElement) {
    RedEvoraOrchestrator &vault = *ann->vault;
    const struct {
        const char *name;
        std::function<void()> edit;
        bool inShared;
        TrelvaneEvent expected;
    } rows[] = {
        {"account name", [&] { await(vault.editInternetAccountName(q("5"), q("N"))); }, false,
         TrelvaneEvent::editInternetAccountName({.elId = q("5"), .name = q("N"), .date = kDate})},
        {"code in a shared vault", [&] { await(vault.editSecureCodeCode(sv("3"), q("c"))); }, true,
         TrelvaneEvent::editSecureCodeCode({.elId = q("3"), .code = q("c"), .date = kDate})},
        {"account note, address without sv",
         [&] { await(vault.editInternetAccountNote(bare("3"), q("n"))); }, true,
         TrelvaneEvent::editInternetAccountNote({.elId = q("3"), .note = q("n"), .date = kDate})},
        {"account URLs kept as given",
         [&] {
             // The same address twice must reach the event twice: the list is neither filtered nor
             // stripped of duplicates.
             await(vault.editInternetAccountUrls(q("5"), {q("https://"), q("https://")}));
         },
         false,
         TrelvaneEvent::editInternetAccountUrls(
             {.elId = q("5"), .urls = {q("https://"), q("https://")}, .date = kDate})},
        {"connector data",
         [&] {
             await(vault.editConnectorAccountData(q("6"), {Json::object({{"a", 1}})}));
         },
         false,
         TrelvaneEvent::editConnectorAccountData(
             {.elId = q("6"), .accountData = {Json::object({{"a", 1}})}, .date = kDate})},
        {"card CVV", [&] { await(vault.editCreditCardCVV(q("7"), q("321"))); }, false,
         TrelvaneEvent::editCreditCardCvv({.elId = q("7"), .date = kDate, .cvv = q("321")})},
        {"card title with a shared-looking id stays in the vault",
         [&] { await(vault.editCreditCardTitle(sv("3"), q("T"))); }, false,
         TrelvaneEvent::editCreditCardTitle({.elId = sv("3"), .cardTitle = q("T"), .date = kDate})},
        {"IBAN BIC with a shared-looking id stays in the vault",
         [&] { await(vault.editIbanBic(bare("4"), q("B"))); }, false,
         TrelvaneEvent::editIbanBic({.elId = bare("4"), .bic = q("B"), .date = kDate})},
    };
    // Drops the requests made by SetUp, so that the final checks on uploads concern the edits
    // alone.
    server().clearRequestLog();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype own = vault.eventQueue().size();
        const qsizetype inShared = shared().eventQueue().size();
        row.edit();
        // Exactly one queue grows, by one event. These are assertions because last() below needs a
        // queue that is not empty.
        ASSERT_EQ(vault.eventQueue().size(), own + (row.inShared ? 0 : 1));
        ASSERT_EQ(shared().eventQueue().size(), inShared + (row.inShared ? 1 : 0));
        const TrelvaneEvent &queued =
            row.inShared ? shared().eventQueue().last() : vault.eventQueue().last();
        EXPECT_EQ(withoutDate(queued), withoutDate(row.expected));
    }
    // The CVV edit writes its date before the value.
    QStringList members;
    // Index 3 is the CVV edit: the second and third rows went to the shared vault, so the vault's
    // own queue holds the account name, the URLs, the connector data and then the CVV.
    const Json cvvEdit = vault.eventQueue()[3].toJson();
    for (auto member = cvvEdit.begin(); member != cvvEdit.end(); ++member) {
        members.append(QString::fromStdString(member.key()));
    }
    // The comparison covers the order of the members as well as their names, which the event
    // comparisons above do not set out to show.
    EXPECT_EQ(members, (QStringList{q("elId"), q("date"), q("cvv"), q("T")}));
    // Nothing was pushed.
    EXPECT_TRUE(server().requestsFor(q("update-vault-data")).isEmpty());
    EXPECT_TRUE(server().requestsFor(q("update-shared-vault-data")).isEmpty());
}

TEST_F(ProItemsTest, FolderRenameRoutesAndAlwaysRebuilds) {
    RedEvoraOrchestrator &vault = *ann->vault;
    // Each vault numbers its own folders, so both of these get id 1: the first is addressed as
    // sv("1"), the second as "1".
    await(vault.createFolder(q("Team folder"), sv("0_0")));
    await(vault.createFolder(q("Own"), q("0_0")));
    const struct {
        const char *name;
        QString id;
        bool withSync;
    } rows[] = {
        {"root of a shared vault renames it on the server", sv("0_0"), true},
        {"folder in a shared vault", sv("1"), true},
        {"own folder", q("1"), true},
        {"own folder without push", q("1"), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const int refreshes = ann->refresher->count;
        await(vault.editFolderName(row.id, q(row.name), row.withSync));
        EXPECT_EQ(indicator(), SyncState::Kind::success);
        // A lower bound only, as a rename may rebuild more than once. It also applies to the row
        // without a push.
        EXPECT_GE(ann->refresher->count, refreshes + 1);
        EXPECT_TRUE(shared().eventQueue().isEmpty());
    }
    // Renaming the root "0_0" changes the shared vault's own name, on the server and in the open
    // orchestrator, and not the name of a folder in its content.
    EXPECT_EQ(server().sharedVault(static_cast<int>(team))->name, q(rows[0].name));
    EXPECT_EQ(shared().name(), q(rows[0].name));
    EXPECT_EQ(shared().content().folderList.last().name(), q(rows[1].name));
    // The server still has the third row's name, because the fourth rename was made without a
    // push.
    EXPECT_EQ(serverContent().folderList.last().name(), q(rows[2].name));
    // The last rename waits in the queue for the next push.
    ASSERT_EQ(vault.eventQueue().size(), 1);
    EXPECT_EQ(withoutDate(vault.eventQueue()[0]),
              withoutDate(TrelvaneEvent::editFolder(
                  {.elId = q("1"), .name = q(rows[3].name), .date = kDate})));
}

TEST_F(ProItemsTest, FailedPushIsRecordedKeepsTheEventAndRebuilds) {
    RedEvoraOrchestrator &vault = *ann->vault;
    // A scripted fault answers one request only, which is why it is scripted again before the
    // second push.
    server().script(q("update-vault-data"), OrgServerFault::error(500, q("boom")));
    const int refreshes = ann->refresher->count;
    // Must not throw: a creation whose push fails reports it through the indicator and returns
    // normally.
    await(vault.createFolder(q("Work"), q("0_0")));
    EXPECT_EQ(indicator(), SyncState::Kind::failure);
    EXPECT_EQ(vault.eventQueue().size(), 1);
    EXPECT_EQ(ann->refresher->count, refreshes + 1);

    // A push asked by an edit raises its failure and leaves the state as it was.
    server().script(q("update-vault-data"), OrgServerFault::error(500, q("boom")));
    // The last argument asks for the push. The edit's event joins the one left by the failed
    // creation, so the queue goes from 1 to 2, while the refresh count stays where the creation
    // left it.
    EXPECT_ANY_THROW(await(vault.editInternetAccountPassword(q("1"), q("new"), true)));
    EXPECT_EQ(vault.eventQueue().size(), 2);
    EXPECT_EQ(ann->refresher->count, refreshes + 1);

    // An unknown shared vault: recorded for a creation with nothing queued, raised by an edit.
    await(vault.createFolder(q("Lost"), q("sv999/0_0")));
    EXPECT_EQ(indicator(), SyncState::Kind::failure);
    // "sv999" is well formed but no such shared vault is open, whereas "svx" in the next check has
    // no number to read. The two cases raise different exceptions, and neither adds to the two
    // events already queued.
    EXPECT_THROW(await(vault.editInternetAccountName(q("sv999/1"), q("N"))), std::out_of_range);
    EXPECT_THROW(await(vault.editInternetAccountName(q("svx/1"), q("N"))), std::invalid_argument);
    EXPECT_EQ(vault.eventQueue().size(), 2);
    EXPECT_TRUE(shared().eventQueue().isEmpty());
}

TEST_F(ProItemsTest, AddingAnAddressAppendsItEvenTwiceAndPushes) {
    RedEvoraOrchestrator &vault = *ann->vault;
    await(vault.createInternetAccount(q("ann"), q("Mail"), std::nullopt, q("0_0"), q("pw"),
                                      std::nullopt, {q("https://mail.example")}));
    await(vault.addInternetAccountUrl(q("1"), q("")));
    await(vault.addInternetAccountUrl(q("1"), q("https://mail.example")));
    EXPECT_EQ(indicator(), SyncState::Kind::success);
    EXPECT_TRUE(vault.eventQueue().isEmpty());
    // The address given at creation and the same one added later are both stored, so adding does
    // not look for duplicates.
    EXPECT_EQ(serverContent().internetAccountList[0].urls(),
              (QStringList{q("https://mail.example"), q("https://mail.example")}));
    // An unknown account is a recorded failure with nothing queued.
    await(vault.addInternetAccountUrl(q("42"), q("https://x.example")));
    // The indicator showed success just before, so this failure comes from the unknown account.
    EXPECT_EQ(indicator(), SyncState::Kind::failure);
    EXPECT_TRUE(vault.eventQueue().isEmpty());
}

TEST_F(ProItemsTest, RefusalsComeInOrderAndChangeNothing) {
    RedEvoraOrchestrator &vault = *ann->vault;
    const struct {
        const char *name;
        std::function<void()> run;
        const char *whenLocked;
    } rows[] = {
        {"createFolder", [&] { await(vault.createFolder(q("F"), q("0_0"))); },
         "VaultLockedException"},
        {"createIban", [&] { await(vault.createIban(q("B"), q("H"), q("N"), q("T"))); },
         "VaultLockedException"},
        {"editFolderName", [&] { await(vault.editFolderName(q("1"), q("F"))); },
         "VaultLockedException"},
        {"editCreditCardNumber", [&] { await(vault.editCreditCardNumber(q("1"), q("4"))); },
         "VaultLockedException"},
        // Queued events of a locked vault would be dropped unseen: refused instead.
        {"editInternetAccountName", [&] { await(vault.editInternetAccountName(q("1"), q("N"))); },
         "VaultLockedException"},
        {"editIbanTitle", [&] { await(vault.editIbanTitle(q("1"), q("T"))); },
         "VaultLockedException"},
        {"addInternetAccountUrl",
         [&] { await(vault.addInternetAccountUrl(q("1"), q("https://x.example"))); }, ""},
    };
    // Creates account 1 while the vault is still open, so that the rows addressing account "1" are
    // refused because of the lock and not because the account is missing.
    await(vault.createInternetAccount(q("ann"), q("Mail"), std::nullopt, q("0_0"), q("pw"),
                                      std::nullopt, {}));
    await(vault.lock());
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(raised(row.run), q(row.whenLocked));
        EXPECT_TRUE(vault.eventQueue().isEmpty());
    }

    // The read-only view refuses before the lock is even looked at; adding an address records
    // the refusal instead.
    vault.loadReadOnlyContent(serverContent());
    vault.rebuildFullState();
    // The unlocked pass has to come first, since the second pass locks the vault and nothing
    // unlocks it again.
    for (const bool locked : {false, true}) {
        if (locked) {
            await(vault.lock());
        }
        for (const auto &row : rows) {
            SCOPED_TRACE(row.name);
            const bool recorded = q(row.name) == q("addInternetAccountUrl");
            // An empty name means that nothing was raised. The other operations give the same
            // exception on both passes, which shows that the read-only check wins over the lock.
            EXPECT_EQ(raised(row.run),
                      recorded ? QString() : q("V5CompatModeUnimplementedException"));
            // The recorded failure is looked at on the unlocked pass only.
            if (recorded && !locked) {
                EXPECT_EQ(indicator(), SyncState::Kind::failure);
            }
            EXPECT_TRUE(vault.eventQueue().isEmpty());
        }
    }
    // createFolder was attempted three times, once locked and twice on the read-only view, and
    // none of them reached the server.
    EXPECT_TRUE(serverContent().folderList.isEmpty());
}

} // namespace
} // namespace trelvane::pro_controller_test
