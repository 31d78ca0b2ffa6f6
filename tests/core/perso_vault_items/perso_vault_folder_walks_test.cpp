// Folder operations of a personal vault against what can change under them: elements arriving
// while a folder is moved or shared, folder moves that would lose or loop, and shared vaults
// shown in a folder that is deleted.
#include "items_test_support.h"

#include <gtest/gtest.h>

namespace trelvane::items_test {
using trelvane::testing::await;
using trelvane::testing::HttpFault;
using trelvane::testing::HttpResponse;

namespace folder_walks_test {

// Every event of the vault and of each of its shared vaults, by vault ("" the vault itself).
QMap<QString, QStringList> allEvents(ItemsVault &v) {
    QMap<QString, QStringList> out{{QString(), undated(v.vault->_allVaultEvents())}};
    for (const auto &[localId, shared] : v.vault->sharedVaultOrchestrators()) {
        out.insert(localId, undated(shared->allSharedVaultEvents()));
    }
    return out;
}

bool shows(ItemsVault &v, const QString &id) {
    for (const auto &a : v.state().internetAccounts()) {
        if (a.id() == id) {
            return true;
        }
    }
    for (const auto &c : v.state().secureCodes()) {
        if (c.id() == id) {
            return true;
        }
    }
    return false;
}

TEST(PersoVaultFolderWalksTest, MovingOrSharingAFolderDeletesOnlyWhatItCopied) {
    // While the operation waits for the server, elements arrive in the folder and in its
    // sub-folder (saved by an extension, synchronised from another device) and are shown.
    const auto personalArrivals = [](ItemsVault &v) {
        v.vault->_queueEvent(perso_vault_test::account("1_20", "Late", "1_0"));
        v.vault->_queueEvent(perso_vault_test::code("1_21", "Late code", "1_5"));
        v.vault->_rebuildFullState();
    };
    const auto sharedArrival = [](ItemsVault &v) {
        v.sharedVault("1_4").addEvent(perso_vault_test::account("1_1_9", "Late", "1_1_0"));
        v.vault->_rebuildFullState();
    };
    const struct {
        const char *name;
        std::function<QCoro::Task<void>(ItemsVault &)> op;
        const char *waitsOn;
        std::function<void(ItemsVault &)> arrive;
        QStringList arrived;
    } rows[] = {
        {"sharing a folder",
         [](ItemsVault &v) { return v.vault->makeFolderShared("1_0", "Work", "Me", "0_0"); },
         "/api2/update-shared-vault-events",
         personalArrivals,
         {"1_20", "1_21"}},
        {"moving a folder into a shared vault",
         [](ItemsVault &v) { return v.vault->moveFolder("1_0", "1_4/0_0", true, true); },
         "/api2/update-shared-vault-events",
         personalArrivals,
         {"1_20", "1_21"}},
        {"moving a folder out of a shared vault",
         [](ItemsVault &v) { return v.vault->moveFolder("1_4/1_1_0", "0_0", true, true); },
         "/api2/update-perso-vault-events",
         sharedArrival,
         {"1_4/1_1_9"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ItemsVault v;
        ItemsVault *vault = &v;
        auto arrive = row.arrive;
        v.sync.injectFault(
            row.waitsOn, HttpFault::rewriting([vault, arrive](HttpResponse &) { arrive(*vault); }));
        await(row.op(v));
        ASSERT_EQ(v.indicator().kind(), SyncState::Kind::success)
            << describe(v.indicator().error()).toStdString();
        const auto requests = v.sync.requestLog(row.waitsOn);
        ASSERT_FALSE(requests.isEmpty());
        ASSERT_TRUE(requests.first().faulted);
        for (const QString &id : row.arrived) {
            EXPECT_TRUE(shows(v, id)) << id.toStdString();
            for (const auto &[vaultId, events] : allEvents(v).asKeyValueRange()) {
                const QString local = ElementIDX::elementIDInSharedVault(id).toString();
                for (const QString &event : events) {
                    EXPECT_FALSE(event.contains("\"delete") && event.contains("\"" + local + "\""))
                        << vaultId.toStdString() << ": " << event.toStdString();
                }
            }
        }
    }
}

TEST(PersoVaultFolderWalksTest, FolderMovesThatWouldLoseOrLoopAreRefused) {
    const QString loop = "Cannot move a folder into itself or one of its sub-folders";
    const QString holdsShared = "CannotShareAFolderAlreadyContainingASharedFolder";
    const struct {
        const char *name;
        QString folder;
        QString destination;
        QString error;
    } rows[] = {
        {"into its own sub-folder", "1_0", "1_5", loop},
        {"into itself", "1_0", "1_0", loop},
        {"into a folder of a shared vault shown below it", "1_9", "1_8/0_0", loop},
        {"a shared folder into itself", "1_4/1_1_0", "1_4/1_1_0", loop},
        // A shared vault is placed in a folder, never moved as one: copied out and deleted, it
        // would be emptied for all its members.
        {"a shared vault's root into a personal folder", "1_4/0_0", "1_0", holdsShared},
        {"a shared vault's root into its own folder", "1_4/0_0", "1_4/1_1_0", holdsShared},
        {"a shared vault's root into another shared vault", "1_4/0_0", "1_8/0_0", holdsShared},
        // The item of a one-element shared vault, two levels down, would be deleted for every
        // member.
        {"a folder holding a one-element shared vault into a shared vault", "1_0", "1_4/0_0",
         holdsShared},
        {"a folder the vault does not list, out of a shared vault", "1_4/1_1_77", "0_0",
         "No element"},
        {"into a shared vault the vault does not hold", "1_4/1_1_0", "9_9/0_0",
         "No shared vault 9_9 in this vault"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ItemsVault v;
        v.addSharedVault("1_50", std::nullopt, {perso_vault_test::account("1_1_0", "Alone")},
                         "1_5");
        const auto before = allEvents(v);
        // Refused to the caller, who says so: the indicator, which shows work under way and
        // its failures, is left alone.
        const SyncState shown = SyncState::failure(std::make_exception_ptr(1), {});
        v.setIndicator(shown);
        QString raised;
        try {
            await(v.vault->moveFolder(row.folder, row.destination, true, true));
        } catch (...) {
            raised = describe(std::current_exception());
        }
        EXPECT_EQ(raised, row.error);
        EXPECT_EQ(allEvents(v), before);
        EXPECT_EQ(v.indicator(), shown);
    }
}

TEST(PersoVaultFolderWalksTest, DeletingAFolderEmptiesOnlyTheSharedVaultsThisVaultOwns) {
    for (const bool owner : {true, false}) {
        SCOPED_TRACE(owner ? "owner" : "member");
        ItemsVault v;
        // Shown in the folder Holder (1_9): the shared vault T, given an account, and a
        // one-element shared vault.
        v.sharedVault("1_8").addEvent(perso_vault_test::account("1_1_0", "Club mail"));
        v.addSharedVault("1_50", std::nullopt, {perso_vault_test::account("1_1_0", "Alone")},
                         "1_9");
        if (!owner) {
            for (const QString localId : {"1_8", "1_50"}) {
                v.sharedVault(localId).addEvent(E::removeSharedVaultOwnership({.idx = 1}));
                v.sharedVault(localId)._refreshVaultRecipientList();
            }
        }
        const auto before = allEvents(v);
        await(v.vault->deleteFolder("1_9", true, true));
        const auto after = allEvents(v);
        EXPECT_EQ(after[""].mid(before[""].size()),
                  undated(QList<TrelvaneEvent>{E::deleteFolder({.elId = "1_9"})}));
        const QStringList inT = after["1_8"].mid(before["1_8"].size());
        const QStringList inAlone = after["1_50"].mid(before["1_50"].size());
        if (owner) {
            EXPECT_EQ(inT, undated(QList<TrelvaneEvent>{E::deleteInternetAccount({.elId = "1_1_0"}),
                                                        E::deleteFolder({.elId = "0_0"})}));
            EXPECT_EQ(inAlone,
                      undated(QList<TrelvaneEvent>{E::deleteInternetAccount({.elId = "1_1_0"})}));
        } else {
            EXPECT_EQ(inT, QStringList());
            EXPECT_EQ(inAlone, QStringList());
            EXPECT_TRUE(shows(v, "1_8/1_1_0"));
            EXPECT_TRUE(shows(v, "1_50/1_1_0"));
        }
        EXPECT_EQ(v.indicator().kind(), SyncState::Kind::success);
    }
}

} // namespace folder_walks_test

} // namespace trelvane::items_test
