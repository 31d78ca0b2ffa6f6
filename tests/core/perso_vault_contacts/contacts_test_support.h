#pragma once
// Personal vaults of different users talking through the personal-sync stand-in over loopback
// HTTP: each user is a device of its own (engine context, data folder, client), holding one vault
// registered on the stand-in and unlocked.

#include "../perso_vault/perso_vault_test_support.h"
#include "api/trelvane_api.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/sync_notifier/sync_state.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "utils/trelvane_password_generator.h"

#include <gtest/gtest.h>

namespace trelvane::contacts_test {

using perso_vault_test::Device;
using trelvane::testing::await;
using trelvane::testing::HttpFault;

struct User : Device {
    std::shared_ptr<TrelvaneApi> api;
    std::unique_ptr<PersoVaultOrchestrator> vault;
    QString syncId;
    QString authCode;

    // Registers a vault of its own on the stand-in and unlocks it (device 1).
    explicit User(const QUrl &server)
        : api(std::make_shared<TrelvaneApi>(*context, AppFlavor::prod, QStringLiteral("7.1.0"),
                                            server)) {
        context->registry().registerSingleton(api);
        authCode = TrelvanePasswordGenerator::generateSecureRandomString(22);
        syncId = await(api->getVaultSyncID(authCode));
        RawPersoVaultContent content;
        content.metadata = PersoVaultMetadata(
            {.currentDeviceIndex = 1,
             .syncID = syncId,
             .syncAuthCode = authCode,
             .syncKey = QString::fromLatin1(
                 TrelvaneCryptographyV2::generateSecretKeyForEncryption().toBase64()),
             .lastElementIndex = -1});
        vault = loadedVault(std::move(content));
        vault->_refreshTrustedContactList();
        vault->initWithEvents();
    }

    QList<TrelvaneEvent> events() const { return vault->_allVaultEvents(); }
    const SyncState &indicator() { return synchronizationState(*context).value(); }
    const TrustedContactCache *contact(const QString &relationshipId) const {
        for (const auto &c : *vault->_trustedContacts()) {
            if (c.contactRelationshipID == relationshipId) {
                return &c;
            }
        }
        return nullptr;
    }
};

template <class E> QList<E> eventsOf(const QList<TrelvaneEvent> &events) {
    QList<E> out;
    for (const auto &event : events) {
        if (const auto *e = event.template as<E>()) {
            out.append(*e);
        }
    }
    return out;
}

// One contact's pull as the full synchronisation runs it: under the vault's operation lock.
inline PersoVaultOrchestrator::TrustedContactPullResult pull(User &user,
                                                             const QString &relationshipId) {
    auto locked = [](PersoVaultOrchestrator *vault,
                     QString id) -> QCoro::Task<PersoVaultOrchestrator::TrustedContactPullResult> {
        const auto operation = co_await vault->acquireOperationLock();
        co_return co_await vault->_pullTrustedContactEvents(id);
    };
    return await(locked(user.vault.get(), relationshipId));
}

// The relationship both vaults know, confirmed on both sides, with its key.
struct Relationship {
    QString id;
    QString secretKey;
};

// `inviter` invites `invitee`, who accepts; the inviter's pull confirms it. Each knows the other
// under the other's first name.
inline Relationship befriend(User &inviter, const QString &inviterName, User &invitee,
                             const QString &inviteeName) {
    const PhysicalDataTransferDTO code =
        await(inviter.vault->generateTrustedContactInvitation(inviterName, inviteeName, false));
    const TrustedContactData data =
        await(invitee.vault->retrieveContactDataFromPairingCode(code.physicalTransferCodes()));
    await(invitee.vault->acceptTrustedContactRelationship(data, inviterName));
    inviter.vault->_refreshTrustedContactList();
    invitee.vault->_refreshTrustedContactList();
    const auto pulled =
        await(inviter.vault->_pullTrustedContactEvents(data.contactRelationshipID()));
    EXPECT_TRUE(pulled.changed);
    EXPECT_FALSE(pulled.error);
    inviter.vault->_refreshTrustedContactList();
    return Relationship{data.contactRelationshipID(), data.secretKey()};
}

// One stand-in per test, which must have seen no protocol violation at the end.
class StandInTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sync.start()); }
    void TearDown() override { EXPECT_EQ(sync.protocolViolations(), QStringList()); }

    trelvane::testing::PersonalSyncStandIn sync;
};

// The text of an exception_ptr's error, empty for none.
inline QString errorText(const std::exception_ptr &error) {
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const TrelvaneCoreException &e) {
        return QString::fromLatin1(e.typeName());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("unknown error");
}

} // namespace trelvane::contacts_test
