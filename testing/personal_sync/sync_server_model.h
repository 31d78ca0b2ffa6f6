#pragma once
// The logic of the personal-sync server stand-in, without sockets: feed it an operation path and
// a JSON body, get a status and a JSON answer. PersonalSyncStandIn mounts it on a loopback
// listener; a fake transport may call handle() directly.
//
// Like the real server it never decrypts anything: event data, messages, backups and transfer
// payloads are opaque texts. The state is held in plain structs that tests read through
// snapshot() and may change through mutate() (for example to store a garbage ciphertext).
//
// Every operation runs under one lock, so an upload is atomic and indexes never interleave.
// Errors are {"error": code} with status 400, 403 for credentials and access, 404 for an unknown
// operation; an error is never sent with a 2xx status.
//
// It is as strict as the real server with what a client sends: a malformed request (a member out
// of order or of the wrong type, an encrypted text of the wrong format, a code half that is not
// eight characters, an index the log does not hold, a missing-index list out of order, a re-sent
// event nobody asked for, the revocation of a device never seen) is refused with
// {"error": "bad_request"} and recorded; a few faults the server cannot refuse without harming a
// correct client (a call from a device index that never synchronised, a device whose reported
// position goes backwards, the removal of a vault that is not a member) are served and recorded.
// End-to-end tests assert at teardown that protocolViolations() is empty.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace trelvane::testing {

struct SyncStoredEvent {
    qint64 index = 0;
    QString encryptedData;
    QDateTime createdAt;
};

// What the server knows of one reader of a log: a device of a personal vault, or a device of a
// member vault for a shared vault.
struct SyncLogCursor {
    qint64 lastEventIndex = -1;
    std::set<qint64> missingEventIndices;
    // Indexes of the missing set already handed back once; an index leaves this set when another
    // device sends that event again, so an event that never authenticates is not sent on every run.
    std::set<qint64> missingAlreadyReturned;
    // Handed back by the last fetch, counted as delivered once the device reports its status: the
    // fetch's answer may have been lost, and the device must then get them again.
    std::set<qint64> pendingReturn;
    // What the last fetch asked this device to send again ("otherDevicesMissingEventIds"); it may
    // re-send those even when the device that lacked them got them in between.
    std::set<qint64> offeredForResend;
};

// A reader of a log: (sync id of the personal vault, device index in that vault).
using SyncReaderKey = std::pair<QString, qint64>;

// An event log: indexes from 0, contiguous, never renumbered, never deleted.
struct SyncEventLog {
    std::vector<SyncStoredEvent> events; // events[i].index == i
    std::map<SyncReaderKey, SyncLogCursor> cursors;
};

struct SyncDevice {
    qint64 deviceIndex = 0;
    QString appVersion;
    QDateTime createdAt;
    QDateTime activeAt;
    bool revoked = false;
};

struct SyncVault {
    QString syncId;
    QString authCode;
    SyncEventLog log;
    // Registered devices: the creator (index 1) at creation, any other on its first call to the
    // vault's own log (fetch, upload or status), the first thing a paired or restored device does.
    std::map<qint64, SyncDevice> devices;
    // False for a vault migrated from the previous server generation without its device list:
    // then any index registers on its first call.
    bool devicesKnown = true;
};

struct SyncSharedVault {
    QString id;
    SyncEventLog log;
    std::set<QString> members; // sync ids of member vaults
    std::set<QString> removed; // access withdrawn, not yet acknowledged
    bool deleted = false;
};

struct SyncContactMessage {
    QString text;
    bool delivered = false;
};

struct SyncRelationship {
    QString id;
    QString inviterVaultId;
    std::set<QString> candidateVaultIds; // vaults that opened an invitation, before binding
    QString inviteeVaultId;              // empty while no invitee is bound
    QString revokedBy;                   // empty while not revoked
    std::set<QString> forgottenBy;       // parties that cleaned the relationship up
    std::map<QString, std::vector<SyncContactMessage>> inboxes; // by receiving vault
    std::map<QString, QString> backups; // by entrusting vault: its backup held for the other party

    [[nodiscard]] bool isBound() const { return !inviteeVaultId.isEmpty(); }
    [[nodiscard]] bool isRevoked() const { return !revokedBy.isEmpty(); }
};

struct SyncInvitation {
    QString id;
    QString relationshipId;
    QString authCode;
    QString encryptedContactData;
    QDateTime expiresAt;
};

struct SyncTransfer {
    enum class State { Pending, Consumed, Cancelled };
    QString syncId;
    QString syncCode;
    QString syncType;
    QString encryptedData; // emptied once fetched or cancelled
    QString vaultSyncId;
    qint64 deviceIndex = 0;
    QDateTime createdAt;
    QDateTime expiresAt;
    State state = State::Pending;
};

// A vault of the previous server generation, waiting to be migrated.
struct SyncLegacyVault {
    QString oldSyncAuthCode;
    std::optional<std::set<qint64>> deviceIndexes; // its devices, when the test names them
};

// A trust relationship of the previous server generation, waiting to be migrated by both sides.
struct SyncLegacyContact {
    QString syncCode;
    QString relationshipId; // empty until the first side migrated it
};

struct PersonalSyncState {
    std::map<QString, SyncVault> vaults;
    std::map<QString, SyncSharedVault> sharedVaults;
    std::map<QString, SyncRelationship> relationships;
    std::map<QString, SyncInvitation> invitations;
    std::map<QString, SyncTransfer> transfers;
    std::map<QString, SyncLegacyVault> legacyVaults;     // by sync id
    std::map<QString, SyncLegacyContact> legacyContacts; // old contact sync id → contact
};

// A request that broke the protocol: refused (answered "bad_request"), or served and recorded.
struct SyncViolation {
    QString path;                // "/api2/<operation>" or "/api/<operation>"
    nlohmann::ordered_json body; // as received; null when not JSON
    QString fault;
    int status = 0;    // what was answered
    QByteArray answer; // the answer's body
    bool refused = true;
};

class SyncServerModel {
  public:
    enum class Generation { V1, V2 }; // paths under "/api" and "/api2"

    struct Answer {
        int status = 200;
        QByteArray body; // JSON text, or empty

        [[nodiscard]] nlohmann::ordered_json json() const; // null when empty or not JSON
    };

    explicit SyncServerModel(quint64 seed = 1);

    // path: "/api2/<operation>" or "/api/<operation>"; anything else answers 404.
    [[nodiscard]] Answer handle(const QString &path, const QByteArray &body);
    [[nodiscard]] Answer handle(Generation generation, const QString &operation,
                                const QByteArray &body);
    [[nodiscard]] Answer handle(const QString &path, const nlohmann::ordered_json &body) {
        return handle(path, QByteArray::fromStdString(body.dump()));
    }

    // Time: the clock (UTC now by default) plus the advances made by tests.
    void setClock(std::function<QDateTime()> clock);
    void advanceClock(std::chrono::milliseconds by);
    [[nodiscard]] QDateTime now() const;

    // An "appVersion" below this answers "deprecated_app"; empty (the default) accepts all.
    void setMinimumAppVersion(const QString &version);
    void setInvitationLifetime(std::chrono::milliseconds lifetime);
    void setTransferLifetime(std::chrono::milliseconds lifetime);
    // Bodies of "get-app-versions" and "get-emergency-message", sent as given.
    void setAppVersionsAnswer(nlohmann::ordered_json answer);
    void setEmergencyMessageAnswer(nlohmann::ordered_json answer);
    // Addresses that "checkIsPro" and "checkPartner" accept.
    void allowProUrl(const QString &url);
    void allowPartnerUrl(const QString &url);
    // Without device indexes, any index of the migrated vault registers on its first call.
    void seedLegacyVault(const QString &syncId, const QString &oldSyncAuthCode,
                         std::optional<std::set<qint64>> deviceIndexes = std::nullopt);
    void seedLegacyContact(const QString &oldContactSyncId, const QString &oldContactSyncCode);

    [[nodiscard]] PersonalSyncState snapshot() const;
    // Requests that broke the protocol, in order of arrival.
    [[nodiscard]] QList<SyncViolation> violations() const;
    // The same as "<path>: <fault>" lines, for a test to assert empty at teardown.
    [[nodiscard]] QStringList protocolViolations() const;
    void clearViolations();
    void mutate(const std::function<void(PersonalSyncState &)> &change);

    // Every operation served, as "/api2/<name>" or "/api/<name>".
    [[nodiscard]] static QStringList operationPaths();

    static QString dateText(const QDateTime &value);

  private:
    class Request;
    struct Operation;

    static const std::vector<Operation> &operations();

    QString randomId(int length);
    QString uniqueId(int length, const std::function<bool(const QString &)> &taken);
    QDateTime nowLocked() const;

    SyncVault &authenticatedVault(const Request &request);
    SyncDevice *touchDevice(SyncVault &vault, const Request &request, bool registers);
    // Records a fault of the request being served; it is answered normally.
    void note(const QString &fault);
    SyncSharedVault &accessibleSharedVault(const QString &id, const QString &vaultId,
                                           const char *notMemberCode);
    SyncRelationship &relationshipOfParty(const QString &id, const QString &vaultId);
    QString otherParty(const SyncRelationship &relationship, const QString &vaultId) const;
    void requireUsable(const SyncRelationship &relationship) const;

    using ActiveReader = std::function<bool(const SyncReaderKey &)>;
    nlohmann::ordered_json fetchEvents(SyncEventLog &log, const SyncReaderKey &reader,
                                       const Request &request, const char *lastIndexMember,
                                       const ActiveReader &active);
    nlohmann::ordered_json uploadEvents(SyncEventLog &log, const SyncReaderKey &reader,
                                        const Request &request, const ActiveReader &active);
    void storeStatus(SyncEventLog &log, const SyncReaderKey &reader, const Request &request);
    bool isActiveDevice(const SyncReaderKey &reader) const;
    ActiveReader activeMemberDevice(const SyncSharedVault &shared);

    Answer createPersoVault(const Request &request);
    Answer getPersoVaultEvents(const Request &request);
    Answer getAllPersoVaultEvents(const Request &request);
    Answer updatePersoVaultEvents(const Request &request);
    Answer updateDeviceSyncStatus(const Request &request);
    Answer getDeviceSyncStatuses(const Request &request);
    Answer revokeDevice(const Request &request);

    Answer createSharedVault(const Request &request);
    Answer getSharedVaultEvents(const Request &request);
    Answer updateSharedVaultEvents(const Request &request);
    Answer updateSharedVaultDeviceSyncStatus(const Request &request);
    Answer acknowledgeSharedVaultRevocation(const Request &request);
    Answer removeRecipientFromSharedVault(const Request &request);
    Answer inviteContactToSharedVault(const Request &request);

    Answer createTrustedContactRelationship(const Request &request);
    Answer generateContactInvitation(const Request &request);
    Answer getContactInvitationData(const Request &request);
    Answer getContactVaultId(const Request &request);
    Answer revokeContactRelationship(const Request &request);
    Answer cleanUpContactRelationship(const Request &request);
    Answer sendMessageToTrustedContact(const Request &request);
    Answer getContactMessages(const Request &request);
    Answer cleanUpContactMessages(const Request &request);
    Answer entrustContactWithDataBackups(const Request &request);
    Answer getContactDataBackups(const Request &request);
    Answer stopTrustingContactWithDataBackups(const Request &request);

    Answer sendEncryptedDataForOneTimeSync(const Request &request);
    Answer getEncryptedDataForOneTimeSync(const Request &request);
    Answer getOneTimeSyncStatus(const Request &request);
    Answer cancelOneTimeSync(const Request &request);
    SyncTransfer &transferFor(const Request &request);

    Answer migratePersoVault(const Request &request);
    Answer migrateTrustedContactRelationship(const Request &request);
    Answer getAppVersions(const Request &request);
    Answer getEmergencyMessage(const Request &request);
    Answer checkIsPro(const Request &request);
    Answer checkPartner(const Request &request);

    mutable std::mutex m_mutex;
    PersonalSyncState m_state;
    std::mt19937_64 m_random;
    std::function<QDateTime()> m_clock;
    std::chrono::milliseconds m_clockAdvance{0};
    QString m_minimumAppVersion;
    std::chrono::milliseconds m_invitationLifetime = std::chrono::hours(24 * 7);
    std::chrono::milliseconds m_transferLifetime = std::chrono::minutes(10);
    nlohmann::ordered_json m_appVersionsAnswer;
    nlohmann::ordered_json m_emergencyMessageAnswer;
    std::set<QString> m_proUrls;
    std::set<QString> m_partnerUrls;
    QStringList m_notes; // faults noted while serving the current request
    QList<SyncViolation> m_violations;
};

} // namespace trelvane::testing
