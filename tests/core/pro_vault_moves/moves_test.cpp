// Moves, deletions and folder sharing of a professional vault against the organisation
// stand-in: what each operation queues on which vault, what it pushes, and the refusals with
// nothing queued.

#include "../pro_vault_controller/pro_controller_test_support.h"

#include "features/sync_notifier/sync_state.h"
#include "trelvane_core.h"

#include <QSet>

#include <stdexcept>

namespace trelvane::pro_controller_test {
namespace {

using testing::OrgServerFault;

// Reports what the test tells it to; online from the start.
class ScriptedNetwork : public ConnectivitySource {
  public:
    void start() override { emit connectivityChanged(ConnectivityResult::wifi); }
    void report(ConnectivityResult result) { emit connectivityChanged(result); }
};

// An event's JSON without its date, which is the moment it was built.
Json withoutDate(const TrelvaneEvent &event) {
    Json json = event.toJson();
    json.erase("date");
    return json;
}

QList<Json> withoutDates(const QList<TrelvaneEvent> &events) {
    QList<Json> out;
    for (const TrelvaneEvent &event : events) {
        out.append(withoutDate(event));
    }
    return out;
}

// The type name (or message) of what `operation` raised; empty when it raised nothing.
QString raised(const std::function<void()> &operation) {
    try {
        operation();
    } catch (const TrelvaneCoreException &e) {
        return QString::fromLatin1(e.typeName());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

QString nameOf(const std::exception_ptr &error) {
    return raised([&] { std::rethrow_exception(error); });
}

const QStringList kUrls{QStringLiteral("https://mail.example")};

// The partner's answers, by the account's login; every call is counted.
struct Partner {
    int calls = 0;
    QSet<QString> refusedLogins;
};

class ProMovesTest : public OrganisationSuite {
  protected:
    static void SetUpTestSuite() {
        OrganisationSuite::SetUpTestSuite();
        s_partner = new Partner();
        s_org->listener().addRoute(q("/partner"), [](const testing::HttpRequest &request) {
            ++s_partner->calls;
            const Json body = Json::parse(request.body.toStdString());
            const QString login = QString::fromStdString(body.at("userId").get<std::string>());
            const char *status = s_partner->refusedLogins.contains(login) ? "DENIED" : "DONE";
            return testing::HttpResponse::json(200, Json{{"deletionStatus", status}});
        });
    }
    static void TearDownTestSuite() {
        OrganisationSuite::TearDownTestSuite();
        delete s_partner;
        s_partner = nullptr;
    }

    // The vault itself: folder 1 "Work" holding account 2 (password changed once), code 4,
    // connector accounts 5 and 8 (the partner refuses the login of 8) and folder 6 holding
    // account 7; account 3 at the root. Shared vault `team`: folder 1 holding account 2,
    // connector account 3 and code 4 at its root. Shared vault `other`: folder 1.
    void SetUp() override {
        OrganisationSuite::SetUp();
        s_partner->calls = 0;
        s_partner->refusedLogins = {q("refuse")};
        ann = device();
        ann->enrol(kPassword);
        team = createSharedVault(*ann->vault, "Team");
        other = createSharedVault(*ann->vault, "Other");
        TrelvaneCore::Options options;
        options.connectivitySource = [this] {
            auto source = std::make_unique<ScriptedNetwork>();
            network = source.get();
            return source;
        };
        TrelvaneCore::instance(*ann->context, std::move(options));
        ann->unlock(kPassword);

        ann->queue([this](RawRedEvoraContent &content) {
            for (int i = 0; i < 8; ++i) {
                content.nextElementID();
            }
            return QList<TrelvaneEvent>{
                createFolder(q("1"), q("Work"), q("0_0")),
                createAccount(q("2"), q("Mail"), q("1"), q("old")),
                TrelvaneEvent::editInternetAccountPassword(
                    {.elId = q("2"), .pwd = q("current"), .date = kDate}),
                createAccount(q("3"), q("Root mail"), q("0_0")),
                createCode(q("4"), q("Door"), q("1")),
                createConnector(q("5"), q("Bank"), q("user"), q("1")),
                createFolder(q("6"), q("Sub"), q("1")),
                createAccount(q("7"), q("Deep"), q("6")),
                createConnector(q("8"), q("Stubborn bank"), q("refuse"), q("1")),
            };
        });
        await(ann->vault->_launchRedEvoraSynchro());
        await(shared(team).queueEvents([this](RawProSharedVaultContent &content) {
            for (int i = 0; i < 4; ++i) {
                content.nextElementID();
            }
            return QList<TrelvaneEvent>{
                createFolder(q("1"), q("Team folder"), q("0_0")),
                createAccount(q("2"), q("Team mail"), q("1")),
                createConnector(q("3"), q("Team bank"), q("user"), q("0_0")),
                createCode(q("4"), q("Team door"), q("0_0")),
            };
        }));
        await(ann->vault->_launchProSharedVaultSynchro(team));
        await(shared(other).queueEvents([](RawProSharedVaultContent &content) {
            content.nextElementID();
            return QList<TrelvaneEvent>{createFolder(q("1"), q("Other folder"), q("0_0"))};
        }));
        await(ann->vault->_launchProSharedVaultSynchro(other));
        ann->vault->rebuildFullState();
        ASSERT_TRUE(network);
    }

    QString partnerUrl() const { return s_org->listener().baseUrl().toString() + q("/partner"); }
    static TrelvaneEvent createCode(const QString &id, const QString &name, const QString &parent) {
        return TrelvaneEvent::createSecureCode(
            {.elId = id, .name = name, .code = q("1234"), .parentID = parent, .note = q("n")});
    }
    TrelvaneEvent createConnector(const QString &id, const QString &name, const QString &login,
                                  const QString &parent) const {
        return TrelvaneEvent::createConnectorAccount({.elId = id,
                                                      .name = name,
                                                      .url = partnerUrl(),
                                                      .login = login,
                                                      .pwd = q("secret"),
                                                      .note = std::nullopt,
                                                      .parentID = parent,
                                                      .date = kDate,
                                                      .accountData = {}});
    }

    ProSharedVaultOrchestrator &shared(std::int64_t id) const {
        return **ann->vault->sharedVaultOrchestrators().find(id);
    }
    static QString sv(std::int64_t vault, const char *local) {
        return q("sv%1/%2").arg(vault).arg(q(local));
    }
    const RedEvoraStateUnlocked &state() const { return *ann->vault->value().unlocked(); }
    SyncState indicator() const { return synchronizationState(*ann->context).value(); }
    void goOffline() { network->report(ConnectivityResult::none); }

    std::unique_ptr<Device> ann;
    std::int64_t team = 0;
    std::int64_t other = 0;
    ScriptedNetwork *network = nullptr;
    static inline Partner *s_partner = nullptr;
};

TEST_F(ProMovesTest, EachOperationQueuesOnTheVaultsItWrites) {
    RedEvoraOrchestrator &vault = *ann->vault;
    using E = TrelvaneEvent;
    auto copyOfAccount = [](const char *id, const char *name, const char *password,
                            const char *parent) {
        return E::createInternetAccount({.elId = q(id),
                                         .name = q(name),
                                         .urls = kUrls,
                                         .login = q("ann"),
                                         .pwd = q(password),
                                         .note = std::nullopt,
                                         .totp = std::nullopt,
                                         .parentID = q(parent),
                                         .date = kDate});
    };
    const struct {
        const char *name;
        std::function<void()> run;
        QList<TrelvaneEvent> own, inTeam, inOther;
    } rows[] = {
        {"account into a shared folder: copy there (current password only); its removal here "
         "waits for the copy's upload",
         [&] { await(vault.moveInternetAccount(q("2"), sv(team, "1"), false)); },
         {},
         {copyOfAccount("5", "Mail", "current", "1")},
         {}},
        {"inside one shared vault: one move there",
         [&] { await(vault.moveInternetAccount(sv(team, "2"), sv(team, "0_0"), false)); },
         {},
         {E::moveInternetAccount({.elId = q("2"), .parentID = q("0_0"), .date = kDate})},
         {}},
        {"an address without sv routes the same",
         [&] { await(vault.moveSecureCode(q("%1/4").arg(team), sv(team, "1"), false)); },
         {},
         {E::moveSecureCode({.elId = q("4"), .parentID = q("1"), .date = kDate})},
         {}},
        {"between two shared vaults",
         [&] { await(vault.moveInternetAccount(sv(team, "2"), sv(other, "1"), false)); },
         {},
         {},
         {copyOfAccount("2", "Team mail", "pw", "1")}},
        {"connector account out of a shared vault",
         [&] { await(vault.moveConnectorAccount(sv(team, "3"), q("0_0"), false)); },
         {E::createConnectorAccount({.elId = q("9"),
                                     .name = q("Team bank"),
                                     .url = partnerUrl(),
                                     .login = q("user"),
                                     .pwd = q("secret"),
                                     .note = std::nullopt,
                                     .parentID = q("0_0"),
                                     .date = kDate,
                                     .accountData = {}})},
         {},
         {}},
        {"code out of a shared vault",
         [&] { await(vault.moveSecureCode(sv(team, "4"), q("1"), false)); },
         {createCode(q("10"), q("Team door"), q("1"))},
         {},
         {}},
        {"folder inside the vault itself",
         [&] { await(vault.moveFolder(q("6"), q("0_0"), false, false)); },
         {E::moveFolder({.elId = q("6"), .parentID = q("0_0"), .date = kDate})},
         {},
         {}},
        {"shared vault shown in a folder",
         [&] { await(vault.moveSharedVaultIntoFolder(sv(team, "0_0"), q("1"), false)); },
         {E::moveSharedVaultIntoFolder({.sharedVaultId = QString::number(team), .elId = q("1")})},
         {},
         {}},
        {"folder into a shared folder: copies there",
         [&] { await(vault.moveFolder(q("6"), sv(team, "1"), false, false)); },
         {},
         {createFolder(q("6"), q("Sub"), q("1")), copyOfAccount("7", "Deep", "pw", "6")},
         {}},
        {"folder out of a shared vault",
         [&] { await(vault.moveFolder(sv(team, "1"), q("0_0"), false, false)); },
         {createFolder(q("11"), q("Team folder"), q("0_0")),
          copyOfAccount("12", "Team mail", "pw", "11")},
         {},
         {}},
        {"folder of a shared vault deleted",
         [&] { await(vault.deleteFolder(sv(other, "1"), false, false)); },
         {},
         {},
         {E::deleteFolder({.elId = q("1")})}},
        {"code deleted",
         [&] { await(vault.deleteSecureCode(q("4"), false)); },
         {E::deleteSecureCode({.elId = q("4")})},
         {},
         {}},
    };
    server().clearRequestLog();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype own = vault.eventQueue().size();
        const qsizetype inTeam = shared(team).eventQueue().size();
        const qsizetype inOther = shared(other).eventQueue().size();
        row.run();
        EXPECT_EQ(indicator().kind(), SyncState::Kind::success);
        EXPECT_EQ(withoutDates(vault.eventQueue().mid(own)), withoutDates(row.own));
        EXPECT_EQ(withoutDates(shared(team).eventQueue().mid(inTeam)), withoutDates(row.inTeam));
        EXPECT_EQ(withoutDates(shared(other).eventQueue().mid(inOther)), withoutDates(row.inOther));
    }
    // Nothing was sent anywhere without withSync.
    EXPECT_TRUE(server().requestsFor(q("update-vault-data")).isEmpty());
    EXPECT_TRUE(server().requestsFor(q("update-shared-vault-data")).isEmpty());
    EXPECT_EQ(s_partner->calls, 0);

    // The full synchronisation that ends a bulk move uploads the copies, then the removals of
    // exactly what was copied.
    const int reports = ann->reporter->count();
    await(vault.launchFullSynchro());
    EXPECT_EQ(indicator().kind(), SyncState::Kind::success);
    EXPECT_EQ(ann->reporter->count(), reports);
    EXPECT_TRUE(vault.eventQueue().isEmpty());
    EXPECT_TRUE(shared(team).eventQueue().isEmpty());
    EXPECT_TRUE(shared(other).eventQueue().isEmpty());
    const auto namesOf = [](const auto &list) {
        QStringList names;
        for (const auto &element : list) {
            names.append(element.name());
        }
        names.sort();
        return names;
    };
    const RawRedEvoraContent own = serverContent();
    EXPECT_EQ(namesOf(own.internetAccountList), (QStringList{q("Root mail"), q("Team mail")}));
    EXPECT_EQ(namesOf(own.secureCodeList), (QStringList{q("Team door")}));
    EXPECT_EQ(namesOf(own.connectorAccountList),
              (QStringList{q("Bank"), q("Stubborn bank"), q("Team bank")}));
    EXPECT_EQ(namesOf(own.folderList), (QStringList{q("Team folder"), q("Work")}));
    const RawProSharedVaultContent &inTeam = shared(team).content();
    EXPECT_EQ(namesOf(inTeam.internetAccountList), (QStringList{q("Deep"), q("Mail")}));
    EXPECT_TRUE(inTeam.secureCodeList.isEmpty());
    EXPECT_TRUE(inTeam.connectorAccountList.isEmpty());
    EXPECT_EQ(namesOf(inTeam.folderList), (QStringList{q("Sub")}));
    EXPECT_EQ(namesOf(shared(other).content().internetAccountList), (QStringList{q("Team mail")}));
}

TEST_F(ProMovesTest, RefusalsAreRaisedInOrderWithNothingQueued) {
    RedEvoraOrchestrator &vault = *ann->vault;
    const struct {
        const char *name;
        std::function<void()> run;
        bool needsNetwork;
    } rows[] = {
        {"moveInternetAccount", [&] { await(vault.moveInternetAccount(q("3"), q("1"), true)); },
         true},
        {"moveSecureCode", [&] { await(vault.moveSecureCode(q("4"), sv(team, "1"), true)); }, true},
        {"moveConnectorAccount",
         [&] { await(vault.moveConnectorAccount(q("5"), sv(team, "1"), true)); }, true},
        {"moveFolder", [&] { await(vault.moveFolder(q("6"), sv(team, "1"), true, true)); }, true},
        {"makeFolderShared", [&] { await(vault.makeFolderShared(q("6"), q("S"), q("1"))); }, true},
        {"deleteInternetAccount", [&] { await(vault.deleteInternetAccount(q("3"), true)); }, false},
        {"deleteSecureCode", [&] { await(vault.deleteSecureCode(q("4"), true)); }, false},
        {"deleteConnectorAccount",
         [&] { await(vault.deleteConnectorAccount(state().connectorAccounts()[0], true)); }, false},
        {"deleteCreditCard", [&] { await(vault.deleteCreditCard(q("9"))); }, false},
        {"deleteIban", [&] { await(vault.deleteIban(q("9"))); }, false},
        {"deleteFolder", [&] { await(vault.deleteFolder(q("6"), true, true)); }, false},
    };
    auto nothingQueued = [&] {
        EXPECT_TRUE(vault.eventQueue().isEmpty());
        EXPECT_TRUE(shared(team).eventQueue().isEmpty());
    };
    const int refreshes = ann->refresher->count;

    // Offline: the moves and the sharing refuse before anything else, also when locked; placing
    // a shared vault does not look at the network.
    goOffline();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needsNetwork) {
            EXPECT_EQ(raised(row.run), q("ForbiddenOperationWhenOffline"));
            nothingQueued();
        }
    }
    await(vault.moveSharedVaultIntoFolder(sv(team, "0_0"), q("0_0"), false));
    ASSERT_EQ(vault.eventQueue().size(), 1);
    EXPECT_EQ(withoutDate(vault.eventQueue()[0]),
              withoutDate(TrelvaneEvent::moveSharedVaultIntoFolder(
                  {.sharedVaultId = QString::number(team), .elId = q("0_0")})));
    EXPECT_EQ(
        raised([&] { await(vault.moveSharedVaultIntoFolder(sv(team, "0_0"), sv(other, "2"))); }),
        q("MoveSharedVaultInsideSharedVaultException"));
    EXPECT_EQ(ann->refresher->count, refreshes);
    network->report(ConnectivityResult::ethernet);

    // The two refusals of sharing a folder, raised after the checks.
    await(vault.moveSharedVaultIntoFolder(sv(other, "0_0"), q("6"), true));
    EXPECT_EQ(indicator().kind(), SyncState::Kind::success);
    nothingQueued();
    EXPECT_EQ(raised([&] { await(vault.makeFolderShared(sv(team, "1"), q("S"), q("0_0"))); }),
              q("Cannot share a folder that is already in a shared vault"));
    EXPECT_EQ(raised([&] { await(vault.makeFolderShared(q("1"), q("S"), q("0_0"))); }),
              q("CannotShareAFolderAlreadyContainingASharedFolder"));
    // The refusals of a move are raised after the checks, nothing queued, the indicator (which
    // shows work under way) untouched. Moved into a shared vault, a folder showing another one
    // would empty it for all its members.
    const SyncState shown = indicator();
    EXPECT_EQ(raised([&] { await(vault.moveFolder(q("1"), sv(team, "1"), true, true)); }),
              q("CannotShareAFolderAlreadyContainingASharedFolder"));
    nothingQueued();
    // An element or folder the state does not list, a shared vault not open, an address naming
    // no shared vault.
    const struct {
        const char *id;
        QString parent;
        const char *error;
        bool folder;
    } refusals[] = {
        {"42", sv(team, "1"), "the vault lists no such element", false},
        {"3", q("sv999/1"), "the destination shared vault is not open", false},
        {"3", q("svx/1"), "the address does not name a shared vault", false},
        {"42", sv(team, "1"), "the vault lists no such element", true},
        {"6", q("sv999/1"), "the destination shared vault is not open", true},
    };
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.parent.toStdString());
        EXPECT_EQ(raised([&] {
                      if (refusal.folder) {
                          await(vault.moveFolder(q(refusal.id), refusal.parent, true, true));
                      } else {
                          await(vault.moveInternetAccount(q(refusal.id), refusal.parent, true));
                      }
                  }),
                  q(refusal.error));
        nothingQueued();
    }
    EXPECT_EQ(indicator(), shown);
    EXPECT_EQ(s_partner->calls, 0);

    // The read-only view refuses every operation, placing a shared vault excepted, whose
    // refusal is recorded; then locked.
    vault.loadReadOnlyContent(serverContent());
    vault.rebuildFullState();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(raised(row.run), q("V5CompatModeUnimplementedException"));
        EXPECT_TRUE(vault.eventQueue().isEmpty());
    }
    await(vault.moveSharedVaultIntoFolder(sv(team, "0_0"), q("7")));
    EXPECT_EQ(nameOf(indicator().error()), q("V5CompatModeUnimplementedException"));
    EXPECT_TRUE(vault.eventQueue().isEmpty());
}

TEST_F(ProMovesTest, LockedVaultRefusesDeletionsAndMoves) {
    RedEvoraOrchestrator &vault = *ann->vault;
    const ConnectorAccountState connector = state().connectorAccounts()[0];
    await(vault.lock());
    const std::function<void()> operations[] = {
        [&] { await(vault.moveInternetAccount(q("3"), q("1"), true)); },
        [&] { await(vault.moveFolder(q("6"), sv(team, "1"), true, true)); },
        [&] { await(vault.makeFolderShared(q("6"), q("S"), q("1"))); },
        [&] { await(vault.deleteInternetAccount(q("3"), true)); },
        [&] { await(vault.deleteConnectorAccount(connector, true)); },
        [&] { await(vault.deleteCreditCard(q("9"))); },
        [&] { await(vault.deleteFolder(q("6"), true, true)); },
    };
    for (const auto &operation : operations) {
        EXPECT_EQ(raised(operation), q("VaultLockedException"));
    }
    // Offline comes first, even on a locked vault.
    goOffline();
    EXPECT_EQ(raised(operations[0]), q("ForbiddenOperationWhenOffline"));
    EXPECT_EQ(raised(operations[3]), q("VaultLockedException"));
    EXPECT_TRUE(vault.eventQueue().isEmpty());
    EXPECT_EQ(s_partner->calls, 0);
}

TEST_F(ProMovesTest, CrossVaultMoveWritesTheDestinationBeforeTheSource) {
    RedEvoraOrchestrator &vault = *ann->vault;
    server().clearRequestLog();
    await(vault.moveInternetAccount(q("2"), sv(team, "1"), true));
    EXPECT_EQ(indicator().kind(), SyncState::Kind::success);
    EXPECT_TRUE(vault.eventQueue().isEmpty());
    EXPECT_TRUE(shared(team).eventQueue().isEmpty());
    // The shared vault was synchronised before the vault itself was pushed.
    QStringList uploads;
    for (const auto &entry : server().requestLog()) {
        if (entry.operation == q("update-shared-vault-data") ||
            entry.operation == q("update-vault-data")) {
            uploads.append(entry.operation);
        }
    }
    EXPECT_EQ(uploads, (QStringList{q("update-shared-vault-data"), q("update-vault-data")}));
    // The copy, with the current password alone, is in the shared vault; the vault itself no
    // longer holds the account; the state shows the copy.
    const InternetAccountDTO &copy = shared(team).content().internetAccountList.last();
    EXPECT_EQ(copy.id(), q("5"));
    EXPECT_EQ(copy.parentID(), q("1"));
    EXPECT_EQ(copy.password(), q("current"));
    for (const InternetAccountDTO &account : serverContent().internetAccountList) {
        EXPECT_NE(account.id(), q("2"));
    }
    QStringList shown;
    for (const InternetAccountState &account :
         state().listInternetAccountsWithParentID(sv(team, "1"))) {
        shown.append(account.id());
    }
    EXPECT_EQ(shown, (QStringList{sv(team, "2"), sv(team, "5")}));

    // A destination that cannot be synchronised stops the move before the source is touched:
    // the copy waits there, the account stays here.
    server().script(q("update-shared-vault-data"), OrgServerFault::error(500, q("boom")));
    await(vault.moveInternetAccount(q("3"), sv(team, "1"), true));
    EXPECT_EQ(indicator().kind(), SyncState::Kind::failure);
    EXPECT_TRUE(vault.eventQueue().isEmpty());
    ASSERT_EQ(shared(team).eventQueue().size(), 1);
    EXPECT_EQ(shared(team).eventQueue()[0].kind(), EventKind::createInternetAccount);
    QStringList stored;
    for (const InternetAccountDTO &account : serverContent().internetAccountList) {
        stored.append(account.id());
    }
    EXPECT_TRUE(stored.contains(q("3")));
}

// A bulk move into a shared vault whose upload fails: the elements stay where they were, however
// the vault is pushed or locked meanwhile, and move once the shared vault takes the copies.
TEST_F(ProMovesTest, BulkMoveWhoseCopiesAreNotUploadedLosesNothing) {
    RedEvoraOrchestrator &vault = *ann->vault;
    const auto ownIds = [this] {
        QStringList ids;
        for (const InternetAccountDTO &account : serverContent().internetAccountList) {
            ids.append(account.id());
        }
        for (const SecureCodeDTO &code : serverContent().secureCodeList) {
            ids.append(code.id());
        }
        return ids;
    };
    await(vault.moveInternetAccount(q("3"), sv(team, "1"), false));
    await(vault.moveSecureCode(q("4"), sv(team, "1"), false));
    server().script(q("update-shared-vault-data"), OrgServerFault::error(500, q("boom")));
    await(vault.launchFullSynchro());
    // Another change pushed later does not carry the removals either.
    await(vault.createFolder(q("Later"), q("0_0")));
    EXPECT_EQ(indicator().kind(), SyncState::Kind::success);
    EXPECT_TRUE(vault.eventQueue().isEmpty());
    EXPECT_TRUE(ownIds().contains(q("3")));
    EXPECT_TRUE(ownIds().contains(q("4")));

    // Locked before the shared vault ever took the copies: both are still in the vault.
    await(vault.lock());
    ann->unlock(kPassword);
    EXPECT_TRUE(ownIds().contains(q("3")));
    EXPECT_TRUE(ownIds().contains(q("4")));
    EXPECT_EQ(shared(team).content().internetAccountList.size(), 1);

    // Moved again and uploaded: in the shared vault, and no longer here.
    await(vault.moveInternetAccount(q("3"), sv(team, "1"), false));
    server().script(q("update-shared-vault-data"), OrgServerFault::error(500, q("boom")));
    await(vault.launchFullSynchro());
    EXPECT_TRUE(ownIds().contains(q("3")));
    await(vault.launchFullSynchro());
    EXPECT_FALSE(ownIds().contains(q("3")));
    EXPECT_TRUE(vault.eventQueue().isEmpty());
    EXPECT_TRUE(shared(team).eventQueue().isEmpty());
    QStringList inTeam;
    for (const InternetAccountDTO &account : shared(team).content().internetAccountList) {
        inTeam.append(account.name());
    }
    EXPECT_EQ(inTeam, (QStringList{q("Team mail"), q("Root mail")}));
}

// A folder moved into a shared vault leaves its vault only once the copies are uploaded, and
// only with what was copied: an account saved into it while the upload ran stays.
TEST_F(ProMovesTest, FolderMoveRemovesExactlyWhatItCopiedOnceUploaded) {
    RedEvoraOrchestrator &vault = *ann->vault;
    const auto stored = [this] {
        QStringList names;
        for (const InternetAccountDTO &account : serverContent().internetAccountList) {
            names.append(account.name() + u'<' + account.parentID());
        }
        for (const FolderDTO &folder : serverContent().folderList) {
            names.append(folder.name());
        }
        return names;
    };
    // The shared vault refuses the copies: the source deletion never reaches the server, even
    // with the next push of the vault.
    server().script(q("update-shared-vault-data"), OrgServerFault::error(500, q("boom")));
    await(vault.moveFolder(q("6"), sv(team, "1"), true, true));
    EXPECT_EQ(indicator().kind(), SyncState::Kind::failure);
    await(vault.launchRedEvoraSynchroThenRefreshState());
    EXPECT_TRUE(stored().contains(q("Deep<6")));
    EXPECT_TRUE(stored().contains(q("Sub")));

    // The upload is slow this time, and an account is saved into the folder meanwhile.
    s_org->listener().injectFault(
        testing::OrgServerHttp::operationPath(q("update-shared-vault-data")),
        testing::HttpFault::delayed(std::chrono::milliseconds(300)));
    await(vault.lock());
    ann->unlock(kPassword);
    QCoro::Task<void> moving = vault.moveFolder(q("6"), sv(team, "1"), true, true);
    await(vault.createInternetAccount(q("ann"), q("Arrived"), std::nullopt, q("6"), q("pw"),
                                      std::nullopt, kUrls));
    await(std::move(moving));
    EXPECT_EQ(indicator().kind(), SyncState::Kind::success);
    EXPECT_FALSE(stored().contains(q("Deep<6")));
    EXPECT_FALSE(stored().contains(q("Sub")));
    EXPECT_TRUE(stored().contains(q("Arrived<6")));
    QStringList inTeam;
    for (const InternetAccountDTO &account : shared(team).content().internetAccountList) {
        inTeam.append(account.name());
    }
    EXPECT_EQ(inTeam, (QStringList{q("Team mail"), q("Deep")}));
}

TEST_F(ProMovesTest, FolderMovedBelowItselfIsRefused) {
    RedEvoraOrchestrator &vault = *ann->vault;
    // Raised to the caller, who says so; the indicator is left as it was.
    const SyncState shown = indicator();
    for (const char *destination : {"1", "6"}) {
        SCOPED_TRACE(destination);
        EXPECT_EQ(raised([&] { await(vault.moveFolder(q("1"), q(destination), true, true)); }),
                  q("Cannot move a folder into itself or one of its sub-folders"));
        EXPECT_TRUE(vault.eventQueue().isEmpty());
    }
    EXPECT_EQ(indicator(), shown);
    // Below a shared vault shown inside it too.
    await(vault.moveSharedVaultIntoFolder(sv(other, "0_0"), q("6"), true));
    EXPECT_EQ(raised([&] { await(vault.moveFolder(q("1"), sv(other, "1"), true, true)); }),
              q("Cannot move a folder into itself or one of its sub-folders"));
    EXPECT_TRUE(shared(other).eventQueue().isEmpty());
}

// Deleting a folder that shows a shared vault the user does not manage leaves that shared vault
// as its members have it.
TEST_F(ProMovesTest, FolderDeletionLeavesOutSharedVaultsTheUserDoesNotManage) {
    RedEvoraOrchestrator &vault = *ann->vault;
    await(vault.moveSharedVaultIntoFolder(sv(other, "0_0"), q("6"), true));
    shared(other).setIsManager(false);
    await(vault.deleteFolder(q("6"), true, true));
    EXPECT_TRUE(shared(other).eventQueue().isEmpty());
    for (const FolderDTO &folder : serverContent().folderList) {
        EXPECT_NE(folder.id(), q("6"));
    }
    // Still shown, under the root since its folder is gone.
    QStringList roots;
    for (const FolderState &folder : state().folders()) {
        roots.append(folder.id());
    }
    EXPECT_TRUE(roots.contains(sv(other, "0_0")));
    EXPECT_TRUE(roots.contains(sv(other, "1")));
}

TEST_F(ProMovesTest, FolderDeletionKeepsOnlyTheAccountItsPartnerRefuses) {
    RedEvoraOrchestrator &vault = *ann->vault;
    // Shared vault `other` shown in folder 6, inside folder 1.
    await(vault.moveSharedVaultIntoFolder(sv(other, "0_0"), q("6"), true));
    QList<SyncState> seen;
    QObject listening;
    QObject::connect(&synchronizationState(*ann->context), &SynchronizationState::changed,
                     &listening, [&](const SyncState &value) { seen.append(value); });
    const int refreshes = ann->refresher->count;

    await(vault.deleteFolder(q("1"), true, true));

    EXPECT_EQ(indicator().kind(), SyncState::Kind::success);
    QStringList failures;
    for (const SyncState &value : seen) {
        if (value.kind() == SyncState::Kind::failure) {
            failures.append(nameOf(value.error()));
        }
    }
    EXPECT_EQ(failures, QStringList{q("CannotDeleteConnectorAccountException")});
    EXPECT_EQ(s_partner->calls, 2);
    EXPECT_EQ(ann->refresher->count, refreshes + 1);
    // Pushed: only the refused account is left, under the id of its deleted folder.
    const RawRedEvoraContent stored = serverContent();
    EXPECT_TRUE(stored.folderList.isEmpty());
    EXPECT_TRUE(stored.secureCodeList.isEmpty());
    ASSERT_EQ(stored.internetAccountList.size(), 1);
    EXPECT_EQ(stored.internetAccountList[0].id(), q("3"));
    ASSERT_EQ(stored.connectorAccountList.size(), 1);
    EXPECT_EQ(stored.connectorAccountList[0].id(), q("8"));
    EXPECT_EQ(stored.connectorAccountList[0].parentID(), q("1"));
    // The shared vault shown inside loses its content and root, queued until its next
    // synchronisation.
    EXPECT_EQ(withoutDates(shared(other).eventQueue()),
              (QList<Json>{withoutDate(TrelvaneEvent::deleteFolder({.elId = q("1")})),
                           withoutDate(TrelvaneEvent::deleteFolder({.elId = q("0_0")}))}));
}

TEST_F(ProMovesTest, CardAndIbanDeletionsAlwaysPushAndRebuild) {
    RedEvoraOrchestrator &vault = *ann->vault;
    const struct {
        const char *name;
        std::function<void()> run;
        bool pushFails;
        TrelvaneEvent queued;
    } rows[] = {
        {"card, push refused", [&] { await(vault.deleteCreditCard(sv(team, "9"))); }, true,
         TrelvaneEvent::deleteCreditCard({.elId = sv(team, "9")})},
        {"IBAN", [&] { await(vault.deleteIban(q("9"))); }, false,
         TrelvaneEvent::deleteIban({.elId = q("9")})},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.pushFails) {
            server().script(q("update-vault-data"), OrgServerFault::error(500, q("boom")));
        }
        const int refreshes = ann->refresher->count;
        const qsizetype pushes = server().requestsFor(q("update-vault-data")).size();
        row.run();
        EXPECT_EQ(indicator().kind(),
                  row.pushFails ? SyncState::Kind::failure : SyncState::Kind::success);
        EXPECT_EQ(ann->refresher->count, refreshes + 1);
        EXPECT_EQ(server().requestsFor(q("update-vault-data")).size(), pushes + 1);
        if (row.pushFails) {
            ASSERT_EQ(vault.eventQueue().size(), 1);
            EXPECT_EQ(withoutDate(vault.eventQueue()[0]), withoutDate(row.queued));
        }
    }
    // The second push carried the first deletion too.
    EXPECT_TRUE(vault.eventQueue().isEmpty());
    EXPECT_TRUE(shared(team).eventQueue().isEmpty());
}

// Needs the organisation's shared-vault creation; until it is available the sharing stops at
// its first step, which must leave everything as it was.
TEST_F(ProMovesTest, SharingAFolderCopiesItsContentThenDeletesIt) {
    RedEvoraOrchestrator &vault = *ann->vault;
    // Folder 6 holds account 7, and (added here) a code and sub-folder 10 holding account 11.
    ann->queue([](RawRedEvoraContent &content) {
        content.nextElementID();
        content.nextElementID();
        content.nextElementID();
        return QList<TrelvaneEvent>{createCode(q("9"), q("Safe"), q("6")),
                                    createFolder(q("10"), q("Inner"), q("6")),
                                    createAccount(q("11"), q("Inner mail"), q("10"))};
    });
    await(vault._launchRedEvoraSynchro());
    vault.rebuildFullState();
    const qsizetype sharedVaults = vault.sharedVaultOrchestrators().size();
    const int refreshes = ann->refresher->count;
    // The final push fails, so that the queue shows what it carried.
    server().script(q("update-vault-data"), OrgServerFault::error(500, q("boom")));

    await(vault.makeFolderShared(q("6"), q("Shared sub"), q("1")));

    ASSERT_EQ(vault.sharedVaultOrchestrators().size(), sharedVaults + 1);
    const std::int64_t created = vault.sharedVaultOrchestrators().keys().last();
    // Copies in the order A (7), code (9), folder (10), then its account (11), with the new
    // vault's own ids, uploaded.
    const ProSharedVaultOrchestrator &copy = shared(created);
    EXPECT_TRUE(copy.eventQueue().isEmpty());
    ASSERT_EQ(copy.content().internetAccountList.size(), 2);
    EXPECT_EQ(copy.content().internetAccountList[0].id(), q("1"));
    EXPECT_EQ(copy.content().internetAccountList[0].parentID(), q("0_0"));
    EXPECT_EQ(copy.content().secureCodeList.at(0).id(), q("2"));
    EXPECT_EQ(copy.content().folderList.at(0).id(), q("3"));
    EXPECT_EQ(copy.content().folderList.at(0).parentID(), q("0_0"));
    EXPECT_EQ(copy.content().internetAccountList[1].id(), q("4"));
    EXPECT_EQ(copy.content().internetAccountList[1].parentID(), q("3"));
    // Then the placement where the folder was and the deletions, depth first.
    using E = TrelvaneEvent;
    EXPECT_EQ(
        withoutDates(vault.eventQueue()),
        withoutDates({E::moveSharedVaultIntoFolder(
                          {.sharedVaultId = QString::number(created), .elId = q("1")}),
                      E::deleteInternetAccount({.elId = q("7")}),
                      E::deleteSecureCode({.elId = q("9")}),
                      E::deleteInternetAccount({.elId = q("11")}),
                      E::deleteFolder({.elId = q("10")}), E::deleteFolder({.elId = q("6")})}));
    EXPECT_EQ(ann->refresher->count, refreshes + 1);
}

// Folder parents that form a cycle (a corrupt or concurrently edited content) end the walks of
// a folder deletion and of a folder copy instead of recursing for ever.
TEST_F(ProMovesTest, FolderParentsFormingACycleAreWalkedOnce) {
    RedEvoraOrchestrator &vault = *ann->vault;
    ann->queue([](RawRedEvoraContent &content) {
        content.nextElementID();
        content.nextElementID();
        return QList<TrelvaneEvent>{createFolder(q("9"), q("Loop A"), q("10")),
                                    createFolder(q("10"), q("Loop B"), q("9"))};
    });
    await(vault._launchRedEvoraSynchro());
    vault.rebuildFullState();

    await(vault.deleteFolder(q("9"), false, false));
    EXPECT_EQ(withoutDates(vault.eventQueue()),
              withoutDates({TrelvaneEvent::deleteFolder({.elId = q("10")}),
                            TrelvaneEvent::deleteFolder({.elId = q("9")})}));

    await(vault.moveFolder(q("10"), sv(team, "1"), false, false));
    EXPECT_EQ(indicator().kind(), SyncState::Kind::success);
    EXPECT_EQ(withoutDates(shared(team).eventQueue()),
              withoutDates({createFolder(q("5"), q("Loop B"), q("1")),
                            createFolder(q("6"), q("Loop A"), q("5"))}));
}

} // namespace
} // namespace trelvane::pro_controller_test
