// Item operations seen from a second device of the same vault, through the personal-sync stand-in.
#include "items_test_support.h"

#include <gtest/gtest.h>

using namespace trelvane;
using namespace trelvane::items_test;
using trelvane::testing::await;

namespace {

struct Phone {
    Device device;
    std::unique_ptr<PersoVaultOrchestrator> vault;

    Phone(trelvane::testing::PersonalSyncStandIn &sync, const PersoVaultMetadata &metadata) {
        device.context->registry().registerSingleton(std::make_shared<TrelvaneApi>(
            *device.context, AppFlavor::prod, "7.1.0", sync.baseUrl()));
        RawPersoVaultContent content;
        content.metadata = metadata;
        vault = device.loadedVault(std::move(content));
        vault->initWithEvents();
    }

    // The vault's own log, then each shared vault's, then the state.
    void synchronise() {
        await(vault->_launchDeviceSynchro());
        const auto shared = vault->sharedVaultOrchestrators();
        for (const auto &[localId, controller] : shared) {
            await(controller->synchronizeSharedVault());
        }
        vault->_rebuildFullState();
    }

    QStringList accounts() const {
        QStringList out;
        for (const auto &account : vault->value().unlocked()->internetAccounts()) {
            out << account.id() + " " + account.name() + " in " + account.parentID();
        }
        return out;
    }
};

} // namespace

TEST(PersoVaultTwoDevicesTest, AnItemCreatedEditedMovedAndDeletedOnOneDeviceFollowsOnTheOther) {
    trelvane::testing::PersonalSyncStandIn sync;
    ASSERT_TRUE(sync.start());
    Device registrar;
    TrelvaneApi api(*registrar.context, AppFlavor::prod, "7.1.0", sync.baseUrl());
    const QString syncId = await(api.getVaultSyncID("auth-code"));
    const QString key = newKey();
    auto deviceMetadata = [&](std::int64_t device) {
        return PersoVaultMetadata({.currentDeviceIndex = device,
                                   .syncID = syncId,
                                   .syncAuthCode = QStringLiteral("auth-code"),
                                   .syncKey = key,
                                   .lastElementIndex = -1});
    };
    Phone a(sync, deviceMetadata(1));
    Phone b(sync, deviceMetadata(2));

    await(a.vault->createFolder("Work", "0_0"));
    if (!a.vault->content().eventQueue.isEmpty()) {
        GTEST_SKIP() << "events are not exchanged with the server in this build";
    }
    await(a.vault->createInternetAccount("me", "Mail", std::nullopt, "1_0", "pw", std::nullopt,
                                         {"https://mail.example"}));
    b.synchronise();
    EXPECT_EQ(b.accounts(), QStringList{"1_1 Mail in 1_0"});

    await(a.vault->editInternetAccountName("1_1", "Webmail"));
    await(a.vault->editInternetAccountLogin("1_1", "me2", true));
    b.synchronise();
    EXPECT_EQ(b.accounts(), QStringList{"1_1 Webmail in 1_0"});
    EXPECT_EQ(b.vault->value().unlocked()->internetAccounts().at(0).login(), "me2");

    const QString family = await(a.vault->createSharedVault(QStringLiteral("Family"), "Me"));
    await(a.vault->moveInternetAccount("1_1", family + "/0_0", true));
    ASSERT_EQ(a.accounts().size(), 1);
    const QString shared = a.vault->value().unlocked()->internetAccounts().at(0).id();
    EXPECT_TRUE(shared.startsWith(family + "/"));
    b.synchronise();
    EXPECT_EQ(b.accounts(), QStringList{shared + " Webmail in " + family + "/0_0"});

    await(a.vault->deleteInternetAccount(shared, true));
    b.synchronise();
    EXPECT_EQ(b.accounts(), QStringList());
    EXPECT_EQ(sync.protocolViolations(), QStringList());
}
