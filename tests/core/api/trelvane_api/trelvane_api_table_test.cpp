// Every operation of the personal-sync client against a scripted transport: the exact request
// (address and body, member order included) and a table of (operation, answer) → outcome that
// covers each operation's answer rule and error codes.

#include "scripted_transport.h"
#include "testing/await.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace trelvane::api_test {
using trelvane::testing::await;

namespace {

using Run = std::function<QCoro::Task<void>(TrelvaneApi &)>;

// Checks the client without a server: a scripted transport records the request and hands back one
// fixed answer. One table ties each operation name to a call with fixed arguments and to the
// address and body it must produce; a second lists answers with the outcome each must lead to,
// written as short text. Both go through one helper, which looks the call up by name, runs it to
// its end on a new client and turns a normal finish or an exception into that text. The last test
// uses the same helper for JSON nested too deep.
struct Operation {
    // The task returns nothing: what the operation yields is dropped, and only finishing or
    // throwing counts.
    Run run;
    const char *address; // after "https://sync.example.org"
    // The body is compared as text, so member order and the absence of spaces are part of the
    // expectation.
    const char *body;
};

// Two items, so the expected body also shows that the array keeps the order of the queue.
QList<EncryptedEventQueueItem> queue() {
    return {EncryptedEventQueueItem(0, "q0"), EncryptedEventQueueItem(1, "q1")};
}
QList<EncryptedEvent> missing() {
    // Index 7 differs from the temporary ids 0 and 1, so mixing up the two lists would show in the
    // body.
    return {EncryptedEvent({.eventIndex = 7, .encryptedData = "e7"})};
}

// Arguments: vault id "V", auth code "A", device 2, shared vault "SV", relationship "R".
const std::map<std::string, Operation> &operations() {
    // Built on the first call and kept for the whole run. The lambdas are coroutines without
    // captures, so a suspended task depends only on the client reference it was given, which the
    // caller keeps alive until the task ends.
    static const std::map<std::string, Operation> all = {
        {"getVaultSyncID",
         {[](TrelvaneApi &api) -> QCoro::Task<void> { co_await api.getVaultSyncID("A"); },
          "/api2/create-perso-vault", R"({"appVersion":"7.1.0","syncAuthCode":"A"})"}},
        {"getPersoVaultEvents",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // The call takes the last event index before the device index, while the body has
              // them in the other order: 14 must arrive as lastEventIndex and 2 as deviceIndex.
              co_await api.getPersoVaultEvents("S", "A", 14, 2);
          },
          "/api2/get-perso-vault-events",
          R"({"appVersion":"7.1.0","vaultSyncId":"S","syncAuthCode":"A","deviceIndex":2,"lastEventIndex":14})"}},
        {"getAllPersoVaultEvents",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // No device index is passed or sent, unlike the incremental fetch above.
              co_await api.getAllPersoVaultEvents("S", "A");
          },
          "/api2/get-all-perso-vault-events",
          R"({"appVersion":"7.1.0","vaultSyncId":"S","syncAuthCode":"A"})"}},
        {"updatePersoVaultEvents",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              auto items = queue();
              auto events = missing();
              // New events go first and resent ones second. The body keeps them apart: queue items
              // carry tempId, resent events carry the eventIndex they already have.
              co_await api.updatePersoVaultEvents("S", "A", 2, std::move(items), std::move(events));
          },
          "/api2/update-perso-vault-events",
          R"({"appVersion":"7.1.0","vaultSyncId":"S","syncAuthCode":"A","deviceIndex":2,"encryptedEventsQueue":[{"tempId":0,"encryptedData":"q0"},{"tempId":1,"encryptedData":"q1"}],"encryptedMissingEvents":[{"eventIndex":7,"encryptedData":"e7"}]})"}},
        {"updateDeviceSyncStatus",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              QList<std::int64_t> ids{3, 5};
              // Device 2 stands at 9 and lacks events 3 and 5. The list travels as
              // missingEventIds, in the order given.
              co_await api.updateDeviceSyncStatus("S", "A", 2, 9, std::move(ids));
          },
          "/api2/update-device-sync-status",
          R"({"appVersion":"7.1.0","vaultSyncId":"S","syncAuthCode":"A","deviceIndex":2,"lastEventIndex":9,"missingEventIds":[3,5]})"}},
        {"listDeviceSyncStatuses",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // The address says "get" where the method says "list", so neither can be derived
              // from the other.
              co_await api.listDeviceSyncStatuses("S", "A", 2);
          },
          "/api2/get-device-sync-statuses",
          R"({"appVersion":"7.1.0","vaultSyncId":"S","syncAuthCode":"A","deviceIndex":2})"}},
        {"revokeDevice",
         {[](TrelvaneApi &api) -> QCoro::Task<void> { co_await api.revokeDevice(2, 3, "A", "S"); },
          "/api2/revoke-device",
          R"({"appVersion":"7.1.0","vaultId":"S","syncAuthCode":"A","deviceIndex":2,"deviceToRevokeIndex":3})"}},
        {"createSharedVault",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // From here on the shared vault and contact requests name the caller vaultId and
              // vaultAuthCode, where the personal vault requests use vaultSyncId and syncAuthCode.
              // The revokeDevice entry above mixes the two, with vaultId and syncAuthCode.
              co_await api.createSharedVault("V", "A", 2);
          },
          "/api2/create-shared-vault",
          R"({"appVersion":"7.1.0","vaultId":"V","vaultAuthCode":"A","deviceIndex":2})"}},
        {"getSharedVaultEvents",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // The start value -1 must go out as a plain negative number, and under its own name
              // lastSharedEventIndex, not the lastEventIndex of the personal fetch.
              co_await api.getSharedVaultEvents("V", "A", -1, 2, "SV");
          },
          "/api2/get-shared-vault-events",
          R"({"appVersion":"7.1.0","vaultId":"V","vaultAuthCode":"A","deviceIndex":2,"lastSharedEventIndex":-1,"sharedVaultId":"SV"})"}},
        {"updateSharedVaultEvents",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              auto items = queue();
              auto events = missing();
              // The two arrays have the same form as in the personal upload; only the shared vault
              // id and the names of the caller's members differ.
              co_await api.updateSharedVaultEvents("V", "A", 2, "SV", std::move(items),
                                                   std::move(events));
          },
          "/api2/update-shared-vault-events",
          R"({"appVersion":"7.1.0","vaultId":"V","vaultAuthCode":"A","deviceIndex":2,"sharedVaultId":"SV","encryptedEventsQueue":[{"tempId":0,"encryptedData":"q0"},{"tempId":1,"encryptedData":"q1"}],"encryptedMissingEvents":[{"eventIndex":7,"encryptedData":"e7"}]})"}},
        {"updateSharedVaultDeviceSyncStatus",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              QList<std::int64_t> ids{0};
              // The shared vault id stands before the device index here, while the other shared
              // vault calls take it after. The missing list holds 0, a valid event index that must
              // not be dropped as if it were empty.
              co_await api.updateSharedVaultDeviceSyncStatus("V", "A", "SV", 2, 4, std::move(ids));
          },
          "/api2/update-shared-vault-device-sync-status",
          R"({"appVersion":"7.1.0","vaultId":"V","vaultAuthCode":"A","deviceIndex":2,"sharedVaultId":"SV","lastEventIndex":4,"missingEventIds":[0]})"}},
        {"acknowledgeSharedVaultRevocation",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              co_await api.acknowledgeSharedVaultRevocation("V", "A", 2, "SV");
          },
          "/api2/acknowledge-shared-vault-revocation",
          R"({"appVersion":"7.1.0","vaultId":"V","vaultAuthCode":"A","deviceIndex":2,"sharedVaultId":"SV"})"}},
        {"removeRecipientFromSharedVault",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // "V" is the caller and "W" the vault to remove. Distinct values make a swap
              // visible, although a vault may also name itself in order to leave.
              co_await api.removeRecipientFromSharedVault("V", "A", 2, "SV", "W");
          },
          "/api2/remove-recipient-from-shared-vault",
          R"({"appVersion":"7.1.0","vaultId":"V","vaultAuthCode":"A","deviceIndex":2,"sharedVaultId":"SV","recipientVaultId":"W"})"}},
        {"inviteContactToSharedVault",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              auto events = missing();
              // The new contact has none of the events yet, so the list goes out as allVaultEvents
              // instead of encryptedMissingEvents, in the same element form.
              co_await api.inviteContactToSharedVault("V", "A", 2, "SV", "R", std::move(events));
          },
          "/api2/invite-contact-to-shared-vault",
          R"({"appVersion":"7.1.0","vaultId":"V","vaultAuthCode":"A","deviceIndex":2,"sharedVaultId":"SV","contactRelationshipId":"R","allVaultEvents":[{"eventIndex":7,"encryptedData":"e7"}]})"}},
        {"createTrustedContactRelationship",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // The body is identical to that of createSharedVault, so only the address tells the
              // two requests apart.
              co_await api.createTrustedContactRelationship("V", "A", 2);
          },
          "/api2/create-trusted-contact-relationship",
          R"({"appVersion":"7.1.0","vaultId":"V","vaultAuthCode":"A","deviceIndex":2})"}},
        {"cleanupContactRelationship",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // The relationship id leads both the arguments and the body here, directly after the
              // version. The address writes "clean-up" with a hyphen, unlike the method name.
              co_await api.cleanupContactRelationship("R", "V", "A", 2);
          },
          "/api2/clean-up-contact-relationship",
          R"({"appVersion":"7.1.0","contactRelationshipId":"R","vaultId":"V","vaultAuthCode":"A","deviceIndex":2})"}},
        {"revokeContactRelationship",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // Same arguments and same body as the clean-up above: a wrong address would do the
              // other action without any difference in the body.
              co_await api.revokeContactRelationship("R", "V", "A", 2);
          },
          "/api2/revoke-contact-relationship",
          R"({"appVersion":"7.1.0","contactRelationshipId":"R","vaultId":"V","vaultAuthCode":"A","deviceIndex":2})"}},
        {"generateContactInvitation",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // "HALF" is the only part of the invitation secret in this request; the contact data
              // goes out already encrypted. The relationship id comes last here, in the arguments
              // and in the body.
              co_await api.generateContactInvitation("V", "A", 2, "ENC", "HALF", "R");
          },
          "/api2/generate-contact-invitation",
          R"({"appVersion":"7.1.0","vaultId":"V","vaultAuthCode":"A","deviceIndex":2,"encryptedContactData":"ENC","invitationAuthCode":"HALF","contactRelationshipId":"R"})"}},
        {"getContactInvitationData",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // The invitation is named by its id and opened with the same half, sent under the
              // member name used when it was generated.
              co_await api.getContactInvitationData("V", "A", 2, "INV", "HALF");
          },
          "/api2/get-contact-invitation-data",
          R"({"appVersion":"7.1.0","vaultId":"V","vaultAuthCode":"A","deviceIndex":2,"invitationId":"INV","invitationAuthCode":"HALF"})"}},
        {"getContactVaultId",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              co_await api.getContactVaultId("R", "V", "A", 2);
          },
          "/api2/get-contact-vault-id",
          R"({"appVersion":"7.1.0","contactRelationshipId":"R","vaultId":"V","vaultAuthCode":"A","deviceIndex":2})"}},
        {"sendMessageToTrustedContact",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // Here the relationship id follows the device index, both in the call and in the
              // body, unlike in the calls that read or clean up messages.
              co_await api.sendMessageToTrustedContact("V", "A", 2, "R", "MSG");
          },
          "/api2/send-message-to-trusted-contact",
          R"({"appVersion":"7.1.0","vaultId":"V","vaultAuthCode":"A","deviceIndex":2,"contactRelationshipId":"R","encryptedMessage":"MSG"})"}},
        {"getContactMessages",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // Only the relationship and the caller are named; no position is sent, so the
              // request cannot ask for just the newer messages.
              co_await api.getContactMessages("R", "V", "A", 2);
          },
          "/api2/get-contact-messages",
          R"({"appVersion":"7.1.0","contactRelationshipId":"R","vaultId":"V","vaultAuthCode":"A","deviceIndex":2})"}},
        {"cleanUpContactMessages",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              co_await api.cleanUpContactMessages("R", "V", "A", 2);
          },
          "/api2/clean-up-contact-messages",
          R"({"appVersion":"7.1.0","contactRelationshipId":"R","vaultId":"V","vaultAuthCode":"A","deviceIndex":2})"}},
        {"entrustContactWithDataBackups",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // The member is called encryptedDeviceBackups although method and address speak of
              // data backups; the value is passed through as the text it was given.
              co_await api.entrustContactWithDataBackups("R", "V", "A", 2, "BACKUP");
          },
          "/api2/entrust-contact-with-data-backups",
          R"({"appVersion":"7.1.0","contactRelationshipId":"R","vaultId":"V","vaultAuthCode":"A","deviceIndex":2,"encryptedDeviceBackups":"BACKUP"})"}},
        {"getContactDataBackups",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // The caller asks for what the other side has entrusted to it, so no vault other
              // than its own is named.
              co_await api.getContactDataBackups("R", "V", "A", 2);
          },
          "/api2/get-contact-data-backups",
          R"({"appVersion":"7.1.0","contactRelationshipId":"R","vaultId":"V","vaultAuthCode":"A","deviceIndex":2})"}},
        {"stopTrustingContactWithDataBackups",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // No backup is named: withdrawing applies to the relationship as a whole.
              co_await api.stopTrustingContactWithDataBackups("R", "V", "A", 2);
          },
          "/api2/stop-trusting-contact-with-data-backups",
          R"({"appVersion":"7.1.0","contactRelationshipId":"R","vaultId":"V","vaultAuthCode":"A","deviceIndex":2})"}},
        {"fetchAppVersionInformations",
         {[](TrelvaneApi &api) -> QCoro::Task<void> { co_await api.fetchAppVersionInformations(); },
          "/api2/get-app-versions", R"({"appVersion":"7.1.0"})"}},
        {"getEmergencyMessage",
         {[](TrelvaneApi &api) -> QCoro::Task<void> { co_await api.getEmergencyMessage(); },
          "/api2/get-emergency-message", R"({"appVersion":"7.1.0"})"}},
        {"checkIsPro",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // This address begins with /api/ and not /api2/, as do those of the partner check,
              // the two migrations and three of the four transfer calls.
              co_await api.checkIsPro("https://org.example/config");
          },
          "/api/checkIsPro", R"({"appVersion":"7.1.0","proUrl":"https://org.example/config"})"}},
        {"checkIsPartner",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // The version goes out twice, as appVersion and as baseVersion, with the argument
              // between them. The address is the shorter checkPartner.
              co_await api.checkIsPartner("https://partner.example");
          },
          "/api/checkPartner",
          R"({"appVersion":"7.1.0","dataReceiverUrl":"https://partner.example","baseVersion":"7.1.0"})"}},
        {"v5MigratePersoVault",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // The second argument is the former auth code, sent as oldSyncAuthCode. No current
              // auth code is part of the request.
              co_await api.v5MigratePersoVault("S", "OLD");
          },
          "/api/migrate-perso-vault",
          R"({"appVersion":"7.1.0","vaultSyncId":"S","oldSyncAuthCode":"OLD"})"}},
        {"v5MigrateTrustedContactRelationship",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // The last two arguments are the id and code of the old relationship; "OC" and
              // "OCODE" differ so that a swap would be seen.
              co_await api.v5MigrateTrustedContactRelationship("S", "OC", "OCODE");
          },
          "/api/migrate-trusted-contact-relationship",
          R"({"appVersion":"7.1.0","vaultSyncId":"S","oldContactSyncId":"OC","oldContactSyncCode":"OCODE"})"}},
        {"sendPhysicalTransferEncryptedData",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // The enum value has to become the text PASSWORD_RECOVERY. This is the one transfer
              // call under /api2/ and the only one that sends a vault, an auth code and a device.
              co_await api.sendPhysicalTransferEncryptedData(
                  "ENC", "HALF", PhysicalDataTransferType::passwordRecovery, "S", "A", 2);
          },
          "/api2/sendEncryptedDataForOneTimeSync",
          R"({"appVersion":"7.1.0","encryptedData":"ENC","syncCode":"HALF","syncType":"PASSWORD_RECOVERY","vaultSyncId":"S","vaultAuthCode":"A","deviceIndex":2})"}},
        {"getPhysicalTransferEncryptedData",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // Neither vault nor device is sent, so a device that belongs to no vault yet can
              // fetch the data with id, code and type alone.
              co_await api.getPhysicalTransferEncryptedData("ID", "HALF",
                                                            PhysicalDataTransferType::dataRecovery);
          },
          "/api/getEncryptedDataForOneTimeSync",
          R"({"appVersion":"7.1.0","syncId":"ID","syncCode":"HALF","syncType":"DATA_RECOVERY"})"}},
        {"getPhysicalTransferStatus",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // The call has no type parameter; the body carries the fixed type NEW_DEVICE all the
              // same.
              co_await api.getPhysicalTransferStatus("ID", "HALF");
          },
          "/api/getOneTimeSyncStatus",
          R"({"appVersion":"7.1.0","syncId":"ID","syncCode":"HALF","syncType":"NEW_DEVICE"})"}},
        {"cancelPhysicalTransfer",
         {[](TrelvaneApi &api) -> QCoro::Task<void> {
              // As with the status request, the type is always NEW_DEVICE, so this call has no way
              // to name a transfer of another type.
              co_await api.cancelPhysicalTransfer("ID", "HALF");
          },
          "/api/cancelOneTimeSync",
          R"({"appVersion":"7.1.0","syncId":"ID","syncCode":"HALF","syncType":"NEW_DEVICE"})"}},
    };
    return all;
}

// Runs one operation against one scripted answer.
std::string outcome(const std::string &name, int status, const char *body,
                    ScriptedTransport::Sent *sent = nullptr) {
    // A new transport and client for each run, so neither the scripted answer nor the recorded
    // requests carry over from one table row to the next.
    auto transport = std::make_shared<ScriptedTransport>();
    transport->answer = TrelvaneApiResponse{QString::fromUtf8(body), status, {}};
    // The transport is shared with the client, so what was sent can still be read here after the
    // call has ended.
    auto api = clientOver(transport);
    // Stays null when the operation finishes normally, and that is the case the tables write as
    // "ok".
    std::exception_ptr failure;
    try {
        // The name is looked up inside the try block, so a misspelt row does not abort the run:
        // the lookup throws, nothing is sent, and the count below fails with that name.
        await(operations().at(name).run(*api));
    } catch (...) {
        // Catches whatever is thrown, because library errors such as a JSON parse failure are
        // outcomes here as much as the client's own exceptions.
        failure = std::current_exception();
    }
    // Exactly one request, whatever the answer was: an error or a timeout status must not make the
    // client try again.
    EXPECT_EQ(transport->sent.size(), 1u) << name;
    // The check above does not stop the function, so an empty list has to be ruled out before its
    // first element is read.
    if (sent != nullptr && !transport->sent.empty()) {
        *sent = transport->sent.front();
    }
    return outcomeOf(failure);
}

TEST(TrelvaneApiRequests, EveryOperationSendsItsMembersInOrderAfterTheAppVersion) {
    // A new operation needs an entry in the table and a higher count here. The check also catches
    // a name entered twice, since the map would silently keep only one of the two.
    ASSERT_EQ(operations().size(), 36u); // every operation of the client
    for (const auto &[name, operation] : operations()) {
        SCOPED_TRACE(name);
        // Starts empty for each operation, so a request that was never recorded cannot pass on the
        // values of the one before.
        ScriptedTransport::Sent sent;
        (void)outcome(name, 200, "{}", &sent);
        EXPECT_EQ(sent.address.toStdString(),
                  std::string("https://sync.example.org") + operation.address);
        // One text comparison covers names, values, order and the leading appVersion. The outcome
        // was dropped above because {} is no valid answer for many operations, yet by then the
        // request has gone out.
        EXPECT_EQ(sent.body, operation.body);
        // Only the two polled documents go through the background post.
        const bool polled = name == "fetchAppVersionInformations" || name == "getEmergencyMessage";
        // Checked in both directions: the two polled calls must be silent and all the others must
        // not be, or their transport failures would go unreported.
        EXPECT_EQ(sent.silent, polled);
    }
}

// One answer and what must come of it. The operation is a key of the table above, and its fixed
// arguments are used for the call.
struct Row {
    const char *operation;
    int status;
    const char *body;
    // The text is "ok", an exception name with the server's code in brackets where it keeps one,
    // or a general "format error" for a body that is not JSON and "type error" for JSON of the
    // wrong shape.
    const char *outcome;
};

// The common codes, the four answer rules and every operation's own codes and special reading.
const Row kRows[] = {
    // Common codes under the rule "always"; any other code as it came, even a number.
    {"getPersoVaultEvents", 403, R"({"error":"device_revoked"})", "PersoDeviceRevokedException"},
    {"getPersoVaultEvents", 400, R"({"error":"deprecated_app"})", "DeprecatedAppException"},
    {"getPersoVaultEvents", 400, R"({"error":"bad_vault_auth"})",
     "OtherAPIException(bad_vault_auth)"},
    {"getPersoVaultEvents", 400, R"({"error":3})", "OtherAPIException(3)"},
    {"getPersoVaultEvents", 200,
     R"({"error":"device_revoked","events":[],"otherDevicesMissingEventIds":[]})",
     "PersoDeviceRevokedException"},
    {"getPersoVaultEvents", 400, "<html>", "format error"},
    // A null code is a code: never a success.
    {"getPersoVaultEvents", 200, R"({"error":null,"events":[],"otherDevicesMissingEventIds":[]})",
     "OtherAPIException(null)"},
    {"getContactDataBackups", 200, R"({"error":null,"backups":"B"})", "OtherAPIException(null)"},
    {"updateDeviceSyncStatus", 200, R"({"error":null})", "OtherAPIException(null)"},
    {"revokeDevice", 404, R"({"error":null})", "OtherAPIException(null)"},
    {"inviteContactToSharedVault", 403, R"({"error":null})", "OtherAPIException(null)"},
    {"checkIsPro", 400, R"({"error":null})", "OtherAPIException(null)"},
    {"getPhysicalTransferEncryptedData", 200, R"({"error":null,"data":"ENC"})", "type error"},
    {"getPhysicalTransferStatus", 200, R"({"error":null,"syncStatus":"PENDING"})",
     "OtherAPIException(null)"},
    {"cancelPhysicalTransfer", 200, R"({"error":null})", "OtherAPIException(null)"},
    {"getPersoVaultEvents", 200, "[]", "type error"},
    {"getPersoVaultEvents", 200, "{}", "type error"},
    {"getVaultSyncID", 200, R"({"vaultSyncId":"S"})", "ok"},
    {"getVaultSyncID", 200, "{}", "type error"},
    {"getVaultSyncID", 400, R"({"error":"revoked"})", "OtherAPIException(revoked)"},
    {"getAllPersoVaultEvents", 400, R"({"error":"device_revoked"})", "PersoDeviceRevokedException"},
    {"updatePersoVaultEvents", 400, R"({"error":"shared_vault_access_revoked"})",
     "OtherAPIException(shared_vault_access_revoked)"},
    {"listDeviceSyncStatuses", 403, R"({"error":"device_revoked"})", "PersoDeviceRevokedException"},
    // "body not empty".
    {"updateDeviceSyncStatus", 200, "", "ok"},
    {"updateDeviceSyncStatus", 404, "", "ok"},
    {"updateDeviceSyncStatus", 200, R"({"error":"device_revoked"})", "PersoDeviceRevokedException"},
    {"updateDeviceSyncStatus", 400, R"({"other":1})", "ok"},
    {"updateDeviceSyncStatus", 200, "not json", "format error"},
    // "status 300 or more".
    {"revokeDevice", 204, R"({"error":"device_revoked"})", "ok"},
    {"revokeDevice", 200, "not json", "ok"},
    {"revokeDevice", 300, R"({"error":"device_revoked"})", "PersoDeviceRevokedException"},
    {"revokeDevice", 404, R"({"error":"unknown_device"})", "OtherAPIException(unknown_device)"},
    {"revokeDevice", 404, "not json", "format error"},
    {"revokeDevice", 404, "{}", "ok"},
    // Shared vaults.
    {"createSharedVault", 408, R"({"sharedVaultId":"SV"})", "TimeOutAPIException"},
    {"createSharedVault", 200, R"({"sharedVaultId":"SV"})", "ok"},
    {"createSharedVault", 400, R"({"error":"device_revoked"})", "PersoDeviceRevokedException"},
    {"createSharedVault", 400, R"({"error":"revoked"})", "OtherAPIException(revoked)"},
    {"getSharedVaultEvents", 403, R"({"error":"revoked"})", "RevokedContactException"},
    {"getSharedVaultEvents", 403, R"({"error":"shared_vault_access_revoked"})",
     "SharedVaultAccessRevokedException"},
    {"getSharedVaultEvents", 400, R"({"error":"shared_vault_missing_error"})",
     "SharedVaultMissingException"},
    {"getSharedVaultEvents", 400, R"({"error":"pending_invitation"})",
     "OtherAPIException(pending_invitation)"},
    {"updateSharedVaultEvents", 403, R"({"error":"shared_vault_access_revoked"})",
     "SharedVaultAccessRevokedException"},
    {"updateSharedVaultEvents", 400, R"({"error":"shared_vault_missing_error"})",
     "OtherAPIException(shared_vault_missing_error)"},
    {"updateSharedVaultEvents", 200, R"({"insertedEventIdsMap":{"0":1,"1":2}})", "ok"},
    // "status not 2xx".
    {"updateSharedVaultDeviceSyncStatus", 403, R"({"error":"shared_vault_access_revoked"})",
     "SharedVaultAccessRevokedException"},
    {"updateSharedVaultDeviceSyncStatus", 200, R"({"error":"shared_vault_access_revoked"})", "ok"},
    {"updateSharedVaultDeviceSyncStatus", 199, R"({"error":"device_revoked"})",
     "PersoDeviceRevokedException"},
    {"updateSharedVaultDeviceSyncStatus", 400, "{}", "ok"},
    {"updateSharedVaultDeviceSyncStatus", 400, "", "format error"},
    {"acknowledgeSharedVaultRevocation", 400, R"({"error":"shared_vault_access_revoked"})",
     "OtherAPIException(shared_vault_access_revoked)"},
    {"acknowledgeSharedVaultRevocation", 299, "not json", "ok"},
    {"removeRecipientFromSharedVault", 400, R"({"error":"revoked"})", "OtherAPIException(revoked)"},
    {"removeRecipientFromSharedVault", 403, R"({"error":"device_revoked"})",
     "PersoDeviceRevokedException"},
    {"inviteContactToSharedVault", 403, R"({"error":"contact_relationship_revoked"})",
     "RevokedContactException"},
    {"inviteContactToSharedVault", 200, R"({"error":"contact_relationship_revoked"})", "ok"},
    {"inviteContactToSharedVault", 400, R"({"error":"pending_invitation"})",
     "PendingInvitationException"},
    {"inviteContactToSharedVault", 403, R"({"error":"shared_vault_access_revoked"})",
     "SharedVaultAccessRevokedException"},
    {"inviteContactToSharedVault", 403, R"({"error":"revoked"})", "OtherAPIException(revoked)"},
    // Trusted contacts.
    {"createTrustedContactRelationship", 200, R"({"contactRelationshipId":5})", "type error"},
    {"createTrustedContactRelationship", 400, R"({"error":"revoked"})",
     "OtherAPIException(revoked)"},
    {"cleanupContactRelationship", 400, R"({"error":"revoked"})", "OtherAPIException(revoked)"},
    {"cleanupContactRelationship", 200, R"({"error":"revoked"})", "ok"},
    {"revokeContactRelationship", 400, R"({"error":"pending_invitation"})",
     "OtherAPIException(pending_invitation)"},
    {"revokeContactRelationship", 403, R"({"error":"deprecated_app"})", "DeprecatedAppException"},
    {"generateContactInvitation", 400, R"({"error":"cannot_self_accept_invitation"})",
     "OtherAPIException(cannot_self_accept_invitation)"},
    {"generateContactInvitation", 200, R"({"invitationId":"I","expirationDate":"later"})",
     "type error"},
    {"getContactInvitationData", 400, R"({"error":"cannot_self_accept_invitation"})",
     "SelfInvitationException"},
    {"getContactInvitationData", 400, R"({"error":"expired"})", "OtherAPIException(expired)"},
    {"getContactVaultId", 403, R"({"error":"revoked"})", "RevokedContactException"},
    {"getContactVaultId", 400, R"({"error":"pending_invitation"})", "PendingInvitationException"},
    {"getContactVaultId", 200, R"({"contactVaultId":"W"})", "ok"},
    {"sendMessageToTrustedContact", 403, R"({"error":"revoked"})", "RevokedContactException"},
    {"sendMessageToTrustedContact", 400, R"({"error":"pending_invitation"})",
     "OtherAPIException(pending_invitation)"},
    {"sendMessageToTrustedContact", 201, R"({"error":"revoked"})", "ok"},
    {"getContactMessages", 403, R"({"error":"revoked"})", "RevokedContactException"},
    {"getContactMessages", 400, R"({"error":"pending_invitation"})",
     "OtherAPIException(pending_invitation)"},
    {"getContactMessages", 200, R"({"messages":["a",1]})", "type error"},
    {"cleanUpContactMessages", 403, R"({"error":"revoked"})", "RevokedContactException"},
    {"cleanUpContactMessages", 204, "", "ok"},
    {"entrustContactWithDataBackups", 403, R"({"error":"revoked"})", "RevokedContactException"},
    {"entrustContactWithDataBackups", 400, R"({"error":"pending_invitation"})",
     "PendingInvitationException"},
    {"getContactDataBackups", 403, R"({"error":"revoked"})", "RevokedContactException"},
    {"getContactDataBackups", 400, R"({"error":"pending_invitation"})",
     "PendingInvitationException"},
    {"getContactDataBackups", 200, R"({"backups":3})", "type error"},
    {"stopTrustingContactWithDataBackups", 403, R"({"error":"revoked"})",
     "RevokedContactException"},
    {"stopTrustingContactWithDataBackups", 400, R"({"error":"pending_invitation"})",
     "PendingInvitationException"},
    {"stopTrustingContactWithDataBackups", 400, R"({"error":"shared_vault_access_revoked"})",
     "OtherAPIException(shared_vault_access_revoked)"},
    // The polled documents: no error mapping; a failed background post has an empty body.
    {"fetchAppVersionInformations", 200, "", "format error"},
    {"fetchAppVersionInformations", 400, R"({"error":"deprecated_app"})", "type error"},
    {"getEmergencyMessage", 200, "", "format error"},
    {"getEmergencyMessage", 200, R"({"emergencyMessageCheckFrequencyMinutes":30})", "ok"},
    // Organisation check: 408, 404, 204, then the body, without the common codes.
    {"checkIsPro", 408, "", "TimeOutAPIException"},
    {"checkIsPro", 404, "", "ProServerNotFoundException"},
    {"checkIsPro", 204, "", "ok"},
    {"checkIsPro", 200, "{}", "ok"},
    {"checkIsPro", 400, R"({"error":"unregistered_pro"})", "UnregisterRedEvoraException"},
    {"checkIsPro", 400, R"({"error":"deprecated_app"})", "OtherAPIException(deprecated_app)"},
    {"checkIsPro", 400, R"({"error":"device_revoked"})", "OtherAPIException(device_revoked)"},
    {"checkIsPro", 400, "", "format error"},
    // Partner check: only the status counts.
    {"checkIsPartner", 400, R"({"error":"device_revoked"})", "ok"},
    {"checkIsPartner", 200, "not json", "ok"},
    // Legacy operations.
    {"v5MigratePersoVault", 200, "not json", "ok"},
    {"v5MigratePersoVault", 201, "{}", "OtherAPIException()"},
    {"v5MigratePersoVault", 403, R"({"error":"device_revoked"})", "OtherAPIException()"},
    {"v5MigrateTrustedContactRelationship", 404, "not json", "ok"},
    {"v5MigrateTrustedContactRelationship", 200, "{}", "type error"},
    {"v5MigrateTrustedContactRelationship", 200, R"({"contactRelationShipId":"R"})", "ok"},
    // One-time transfers.
    {"sendPhysicalTransferEncryptedData", 201,
     R"({"syncId":"ID","expirationDate":"2030-01-01T00:00:00.000Z"})", "ok"},
    {"sendPhysicalTransferEncryptedData", 200,
     R"({"syncId":"ID","expirationDate":"2030-01-01T00:00:00.000Z"})", "OtherAPIException(200: )"},
    {"sendPhysicalTransferEncryptedData", 400, R"({"error":"device_revoked"})",
     "OtherAPIException(400: )"},
    {"sendPhysicalTransferEncryptedData", 201, "{}", "type error"},
    {"getPhysicalTransferEncryptedData", 400, R"({"error":"bad_sync_id"})",
     "OtherAPIException(bad_physical_transfer_id)"},
    {"getPhysicalTransferEncryptedData", 400, R"({"error":"bad_sync_code"})",
     "OtherAPIException(bad_physical_transfer_code)"},
    {"getPhysicalTransferEncryptedData", 400, R"({"error":"expired"})",
     "OtherAPIException(expired)"},
    {"getPhysicalTransferEncryptedData", 400, R"({"error":"already_consumed"})",
     "OtherAPIException(already_consumed)"},
    {"getPhysicalTransferEncryptedData", 403, R"({"error":"device_revoked"})",
     "OtherAPIException(device_revoked)"},
    {"getPhysicalTransferEncryptedData", 400, R"({"error":"deprecated_app"})",
     "OtherAPIException(deprecated_app)"},
    {"getPhysicalTransferEncryptedData", 400, R"({"error":3})", "type error"},
    {"getPhysicalTransferEncryptedData", 200, R"({"data":"ENC"})", "ok"},
    {"getPhysicalTransferEncryptedData", 200, "", "format error"},
    {"getPhysicalTransferStatus", 400, R"({"error":"bad_sync_id"})",
     "OtherAPIException(bad_sync_id)"},
    {"getPhysicalTransferStatus", 400, R"({"error":"device_revoked"})",
     "OtherAPIException(device_revoked)"},
    {"getPhysicalTransferStatus", 200, R"({"syncStatus":"PENDING"})", "ok"},
    {"getPhysicalTransferStatus", 200, R"({"syncStatus":"SOON"})",
     "unimplemented: Unknown TransferStatus SOON"},
    {"cancelPhysicalTransfer", 200, "", "ok"},
    {"cancelPhysicalTransfer", 404, "", "ok"},
    {"cancelPhysicalTransfer", 200, "{}", "ok"},
    {"cancelPhysicalTransfer", 400, R"({"error":"bad_sync_id"})", "OtherAPIException(bad_sync_id)"},
    {"cancelPhysicalTransfer", 200, R"({"error":"deprecated_app"})",
     "OtherAPIException(deprecated_app)"},
};

// The rules differ in when the body is read for an error code. "Always" finds device_revoked even
// at status 200. "Body not empty" accepts an empty 404. "Status 300 or more" ignores a code at 204
// but raises it at 300. "Status not 2xx" differs from that below 200: at 199 the code is raised,
// at 299 even a body that is not JSON passes. Codes also depend on the operation: "revoked"
// becomes RevokedContactException for getContactVaultId but stays OtherAPIException for
// createSharedVault.
TEST(TrelvaneApiAnswers, EachOperationReadsItsAnswerByItsOwnRule) {
    for (const Row &row : kRows) {
        // The rows share one expectation line, so without operation, status and body in the trace
        // a failure could not be matched to its row.
        SCOPED_TRACE(std::string(row.operation) + " " + std::to_string(row.status) + " " +
                     row.body);
        // A mismatch does not end the loop, so one run shows all the rows that a change to a rule
        // affects.
        EXPECT_EQ(outcome(row.operation, row.status, row.body), row.outcome);
    }
}

TEST(TrelvaneApiAnswers, AnswersNestedTooDeepAreFormatErrors) {
    // 60,000 opening brackets and as many closing ones: well-formed JSON of 120,000 characters, so
    // depth is the only ground for refusing it.
    const std::string bomb = std::string(60'000, '[') + std::string(60'000, ']');
    // Puts the nesting where the error code is expected, one level deeper than the bare form.
    const std::string inError = R"({"error":)" + bomb + "}";
    // Each operation where its rule reads the body; the others never look at it.
    const std::pair<const char *, int> reading[] = {
        {"getPersoVaultEvents", 400},
        {"updateDeviceSyncStatus", 200},
        {"revokeDevice", 404},
        {"updateSharedVaultDeviceSyncStatus", 400},
        {"getContactMessages", 200},
        {"checkIsPro", 400},
        {"fetchAppVersionInformations", 200},
        {"v5MigrateTrustedContactRelationship", 200},
        {"sendPhysicalTransferEncryptedData", 201},
        {"getPhysicalTransferEncryptedData", 400},
        {"getPhysicalTransferStatus", 200},
        {"cancelPhysicalTransfer", 200},
    };
    // The statuses follow from the rules above: revokeDevice at 200 would accept the body unread,
    // v5MigrateTrustedContactRelationship succeeds at 404 whatever it holds, and
    // sendPhysicalTransferEncryptedData reports any status but 201 without looking inside.
    for (const auto &[operation, status] : reading) {
        // Both forms are needed: the first is an object with an error member, the second a bare
        // array. A short array such as [] gives getPersoVaultEvents a type error, so "format
        // error" for the long one shows that it is refused while parsing, before its shape is
        // looked at.
        for (const std::string &body : {inError, bomb}) {
            // Twelve characters are enough to tell the forms apart, {"error":[[[ against a row of
            // brackets, and keep the huge body out of the message.
            SCOPED_TRACE(std::string(operation) + " " + body.substr(0, 12));
            EXPECT_EQ(outcome(operation, status, body.c_str()), "format error");
        }
    }
}

} // namespace

} // namespace trelvane::api_test
