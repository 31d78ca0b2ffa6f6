#pragma once
// A registered personal vault on the personal-sync stand-in, holding a small tree and two shared
// vaults known to the server, with a loopback partner for connector accounts; and short ways to
// compare events without their dates.
//
// Personal vault (device 1, next id 1_10):
//   1_0 folder "Work": 1_1 account "Mail", 1_2 code "Door", 1_3 connector "Bank", 1_5 folder "Sub"
//   1_4 shared vault S "Family" (root 1_4/0_0): 1_1_0 folder "Docs" holding 1_1_1 account "Wifi"
//   1_6 card, 1_7 IBAN
//   1_9 folder "Holder", where the empty shared vault T (1_8, "Club") is placed
// Every event waits in a queue, so that a synchronisation sends them all to the server.

#include "../perso_vault/perso_vault_test_support.h"
#include "api/trelvane_api.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/sync_notifier/sync_state.h"
#include "testing/personal_sync/personal_sync_stand_in.h"

#include <ostream>

// Readable failures: texts as text.
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

namespace trelvane::items_test {

using perso_vault_test::Device;
using E = TrelvaneEvent;

inline QString newKey() {
    return QString::fromLatin1(TrelvaneCryptographyV2::generateSecretKeyForEncryption().toBase64());
}

// The event's JSON without its "date", which is the time it was built.
inline QString undated(const TrelvaneEvent &event) {
    Json json = event.toJson();
    json.erase("date");
    return QString::fromStdString(json.dump());
}

inline QStringList undated(const QList<TrelvaneEvent> &events) {
    QStringList out;
    for (const auto &event : events) {
        out << undated(event);
    }
    return out;
}

// The error's class name for engine errors, else its message.
inline QString describe(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const TrelvaneCoreException &e) {
        return QString::fromLatin1(e.typeName());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

inline DateTime someDate() {
    return *DateTime::local(2027, 1, 31);
}

struct ItemsVault {
    static constexpr const char *authCode = "auth-code";

    testing::PersonalSyncStandIn sync;
    Device device;
    std::shared_ptr<TrelvaneApi> api;
    QString syncId;
    std::unique_ptr<PersoVaultOrchestrator> vault;
    // What the loopback partner answers to a deletion, and how often it was asked.
    QString partnerAnswer = QStringLiteral("DONE");
    int partnerCalls = 0;

    QString partnerUrl() const { return sync.baseUrl().toString() + QStringLiteral("/partner"); }

    ItemsVault() {
        if (!sync.start()) {
            throw std::runtime_error("the personal-sync stand-in cannot listen");
        }
        api = std::make_shared<TrelvaneApi>(*device.context, AppFlavor::prod, "7.1.0",
                                            sync.baseUrl());
        device.context->registry().registerSingleton(api);
        syncId = testing::await(api->getVaultSyncID(authCode));

        auto [s, createS] = makeShared("1_4", "Family");
        s->addEvent(perso_vault_test::folder(s->nextSharedElementID(), "Docs"));
        s->addEvent(perso_vault_test::account(s->nextSharedElementID(), "Wifi", "1_1_0",
                                              {"https://wifi.example"}, "wifi-pw"));
        testing::await(s->_persistSharedVault());
        auto [t, createT] = makeShared("1_8", "Club");
        testing::await(t->_persistSharedVault());

        RawPersoVaultContent content;
        // A real key: a synchronisation encrypts the events with it.
        content.metadata = PersoVaultMetadata({.currentDeviceIndex = 1,
                                               .syncID = syncId,
                                               .syncAuthCode = authCode,
                                               .syncKey = newKey(),
                                               .lastElementIndex = 9});
        content.eventQueue = {
            perso_vault_test::folder("1_0", "Work"),
            perso_vault_test::account("1_1", "Mail", "1_0", {"https://mail.example"}, "pw1"),
            perso_vault_test::code("1_2", "Door", "1_0"),
            E::createConnectorAccount({.elId = "1_3",
                                       .name = "Bank",
                                       .url = partnerUrl(),
                                       .login = "user",
                                       .pwd = "secret",
                                       .note = std::nullopt,
                                       .parentID = "1_0",
                                       .date = perso_vault_test::at(0),
                                       .accountData = {}}),
            createS,
            perso_vault_test::folder("1_5", "Sub", "1_0"),
            E::createCreditCard({.elId = "1_6",
                                 .cardTitle = "Visa",
                                 .cardNumber = "4111111111111111",
                                 .nameOnCard = "Me",
                                 .expiryDate = someDate(),
                                 .postalCode = "75001",
                                 .cvv = std::nullopt}),
            E::createIban({.elId = "1_7",
                           .ibanTitle = "Main",
                           .ibanNumber = "FR76",
                           .bic = "BIC",
                           .holderName = "Me"}),
            createT,
            perso_vault_test::folder("1_9", "Holder"),
            E::moveSharedVaultIntoFolder({.sharedVaultId = "1_8", .elId = "1_9"}),
        };
        vault = device.loadedVault(std::move(content));
        testing::await(vault->_refreshSharedVaultList());
        vault->initWithEvents();

        sync.server().addRoute("/partner", [this](const testing::HttpRequest &request) {
            if (request.routePath == QLatin1String("/delete-account-and-data")) {
                ++partnerCalls;
            }
            return testing::HttpResponse::json(
                200, Json{{"deletionStatus", partnerAnswer.toStdString()}});
        });
    }

    // A shared vault known to the server, created by this vault (its owner) under `localId`;
    // no name: a one-element shared vault. Returns it with its "createSharedVault" event.
    std::pair<std::shared_ptr<PersoSharedVaultOrchestrator>, TrelvaneEvent>
    makeShared(const QString &localId, const std::optional<QString> &name) {
        const QString serverId = testing::await(api->createSharedVault(syncId, authCode, 1));
        const QString key = newKey();
        auto shared = PersoSharedVaultOrchestrator::create(*device.context, 1, syncId, authCode,
                                                           localId, serverId, key, name, "Me", 1);
        return std::make_pair(shared, perso_vault_test::sharedVault(localId, serverId, key));
    }

    // makeShared, holding `events`, shown in `folder` of the unlocked vault; the state is folded
    // anew.
    void addSharedVault(const QString &localId, const std::optional<QString> &name,
                        const QList<TrelvaneEvent> &events, const QString &folder) {
        auto [shared, creation] = makeShared(localId, name);
        for (const TrelvaneEvent &event : events) {
            shared->addEvent(event);
        }
        testing::await(shared->_persistSharedVault());
        vault->_queueEvent(creation);
        vault->_queueEvent(
            E::moveSharedVaultIntoFolder({.sharedVaultId = localId, .elId = folder}));
        testing::await(vault->_refreshSharedVaultList());
        vault->initWithEvents();
    }

    PersoSharedVaultOrchestrator &sharedVault(const QString &localId) {
        return **vault->sharedVaultOrchestrators().find(localId);
    }

    const PersoVaultStateUnlocked &state() const { return *vault->value().unlocked(); }

    SyncState indicator() const { return synchronizationState(*device.context).value(); }
    void setIndicator(const SyncState &value) {
        synchronizationState(*device.context).setValue(value);
    }
};

} // namespace trelvane::items_test
