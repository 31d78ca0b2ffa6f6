// PersoVaultSyncAPI: registration of a personal vault, its events, the devices' positions and
// device revocation. No operation of this group has error codes of its own.

#include "api/trelvane_api.h"
#include "api/trelvane_api_bodies.h"

namespace trelvane {

using namespace bodies;

// Sends no sync id or device index, since this call is what obtains the vault's sync id. The
// caller chooses the auth code and the server answers with the id that later calls pass along with
// it.
QCoro::Task<QString> TrelvaneApi::getVaultSyncID(QString syncAuthCode) {
    Json request = body({{"syncAuthCode", text(syncAuthCode)}});
    const Json answer = co_await callAlways("create-perso-vault", std::move(request));
    co_return json::requireText(answer, "vaultSyncId");
}

QCoro::Task<PersoVaultEventsResponse> TrelvaneApi::getPersoVaultEvents(QString vaultSyncId,
                                                                       QString syncAuthCode,
                                                                       std::int64_t lastEventIndex,
                                                                       std::int64_t deviceIndex) {
    Json request = body({{"vaultSyncId", text(vaultSyncId)},
                         {"syncAuthCode", text(syncAuthCode)},
                         {"deviceIndex", deviceIndex},
                         {"lastEventIndex", lastEventIndex}});
    // Under the rule "always" the body is examined whatever the status, so an error code raises
    // even in a 200 answer, and fromJson sees only an object without "error".
    const Json answer = co_await callAlways("get-perso-vault-events", std::move(request));
    co_return PersoVaultEventsResponse::fromJson(answer);
}

// Takes neither a device index nor a last event index, so the request names no position to start
// from, unlike getPersoVaultEvents.
QCoro::Task<QList<ServerEventResponse>> TrelvaneApi::getAllPersoVaultEvents(QString vaultSyncId,
                                                                            QString syncAuthCode) {
    Json request = body({{"vaultSyncId", text(vaultSyncId)}, {"syncAuthCode", text(syncAuthCode)}});
    const Json answer = co_await callAlways("get-all-perso-vault-events", std::move(request));
    co_return readServerEvents(answer, "allEvents");
}

// The two lists are not interchangeable: queue items carry temporary ids, while missing events
// carry the index they already have. The returned map concerns the temporary ids: a member "3"
// with value 120 says that the event queued as 3 is now stored at index 120.
QCoro::Task<std::map<std::int64_t, std::int64_t>>
TrelvaneApi::updatePersoVaultEvents(QString vaultSyncId, QString syncAuthCode,
                                    std::int64_t deviceIndex, QList<EncryptedEventQueueItem> queue,
                                    QList<EncryptedEvent> missingEvents) {
    Json request = body({{"vaultSyncId", text(vaultSyncId)},
                         {"syncAuthCode", text(syncAuthCode)},
                         {"deviceIndex", deviceIndex},
                         {"encryptedEventsQueue", queueItems(queue)},
                         {"encryptedMissingEvents", encryptedEvents(missingEvents)}});
    const Json answer = co_await callAlways("update-perso-vault-events", std::move(request));
    co_return readInsertedEventIdsMap(answer);
}

// Reports how far this device has come: the last event index it holds and the ids of events it
// lacks. An empty list is sent as [], so the member is present in every request.
QCoro::Task<void> TrelvaneApi::updateDeviceSyncStatus(QString vaultSyncId, QString syncAuthCode,
                                                      std::int64_t deviceIndex,
                                                      std::int64_t lastEventIndex,
                                                      QList<std::int64_t> missingEventIds) {
    Json request = body({{"vaultSyncId", text(vaultSyncId)},
                         {"syncAuthCode", text(syncAuthCode)},
                         {"deviceIndex", deviceIndex},
                         {"lastEventIndex", lastEventIndex},
                         {"missingEventIds", integers(missingEventIds)}});
    // An empty body counts as success and is not decoded; under "always" it would raise
    // FormatError. When there is a body, only its "error" member matters, so the returned object
    // is dropped.
    co_await call("update-device-sync-status", std::move(request), AnswerRule::bodyNotEmpty);
}

QCoro::Task<QList<DeviceSyncStatusResponse>>
TrelvaneApi::listDeviceSyncStatuses(QString vaultSyncId, QString syncAuthCode,
                                    std::int64_t deviceIndex) {
    Json request = body({{"vaultSyncId", text(vaultSyncId)},
                         {"syncAuthCode", text(syncAuthCode)},
                         {"deviceIndex", deviceIndex}});
    const Json answer = co_await callAlways("get-device-sync-statuses", std::move(request));
    QList<DeviceSyncStatusResponse> devices;
    // The answer is a named local, so the array walked here lives as long as the loop. Each
    // element is checked before it is read, and one that is not an object fails the whole list. An
    // empty array gives an empty list.
    for (const Json &element : json::requireArray(answer, "devices")) {
        json::requireObject(element, "devices");
        devices.append(DeviceSyncStatusResponse::fromJson(element));
    }
    co_return devices;
}

// The two indexes come first and the auth code stands before the vault id, the reverse of the
// other operations here. Swapped arguments of the same type would still compile, and swapped
// indexes would name the wrong device to revoke.
QCoro::Task<void> TrelvaneApi::revokeDevice(std::int64_t deviceIndex,
                                            std::int64_t deviceToRevokeIndex, QString syncAuthCode,
                                            QString vaultSyncId) {
    // This operation sends the sync id as "vaultId", not as the "vaultSyncId" used by the others
    // in this group.
    Json request = body({{"vaultId", text(vaultSyncId)},
                         {"syncAuthCode", text(syncAuthCode)},
                         {"deviceIndex", deviceIndex},
                         {"deviceToRevokeIndex", deviceToRevokeIndex}});
    // Below 300 the body is left alone, so an empty or non-JSON success answer is fine. From 300
    // on it is decoded: a 403 with {"error": "device_revoked"} raises PersoDeviceRevokedException.
    co_await call("revoke-device", std::move(request), AnswerRule::status300OrMore);
}

} // namespace trelvane
