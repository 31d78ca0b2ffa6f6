#pragma once
// The client of the personal-sync server, through which the devices of a personal vault exchange
// its encrypted events, trusted contacts exchange messages and backups, and devices hand each
// other data by one-time codes. The server keeps no login: every operation carries the vault's
// sync id, sync auth code and device index. One client per engine (CoreContext), registered in
// its registry; callers fetch it with TrelvaneApi::of(context).
//
// Every request body is a JSON object whose first member is "appVersion". Error answers
// ({"error": code}) become core exceptions as each operation says; a result member that is
// missing or of the wrong type raises JsonReadError, a body that is not JSON FormatError (neither
// is a core exception). Transport failures, HTML answers and statuses of 500 or more arrive as
// the transport raises them, already reported.

#include "api/perso_sync_records.h"
#include "api/proxied_request.h"
#include "api/trelvane_api_answers.h"
#include "features/app_update/app_version_informations_dto.h"
#include "features/emergency_message/emergency_message_dto.h"
#include "features/physical_data_transfer/physical_data_transfer.h"
#include "model/event_list_serializer.h"
#include "utils/app_flavor.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace trelvane {

class CoreContext;
class TrelvaneApiTransport;

class TrelvaneApi {
  public:
    // The build's server (TRELVANE_SYNC_SERVER_URL).
    static QUrl defaultServerUrl();
    // An https address, or plain http to a loopback host (127.0.0.0/8, ::1, localhost) only.
    static bool isAcceptableServerUrl(const QUrl &address);

    // Requests go through the context's host. A server address that is not acceptable raises
    // std::invalid_argument.
    TrelvaneApi(CoreContext &context, AppFlavor flavor, QString appVersion,
                QUrl serverUrl = defaultServerUrl());
    TrelvaneApi(std::shared_ptr<TrelvaneApiTransport> transport, AppFlavor flavor,
                QString appVersion, QUrl serverUrl = defaultServerUrl());
    ~TrelvaneApi();
    TrelvaneApi(const TrelvaneApi &) = delete;
    TrelvaneApi &operator=(const TrelvaneApi &) = delete;

    // The context's client; ServiceNotRegistered before the engine's start registered it.
    static std::shared_ptr<TrelvaneApi> of(CoreContext &context);

    AppFlavor flavor() const { return m_flavor; }
    const QString &appVersion() const { return m_appVersion; }
    // Without a trailing "/".
    const QString &serverUrl() const { return m_serverUrl; }

    // The server's base address, "/api" or "/api2", "/" and the path.
    QUrl addressOf(const QString &path, ApiVersion version) const;

    // --- PersoVaultSyncAPI ---
    QCoro::Task<QString> getVaultSyncID(QString syncAuthCode);
    QCoro::Task<PersoVaultEventsResponse> getPersoVaultEvents(QString vaultSyncId,
                                                              QString syncAuthCode,
                                                              std::int64_t lastEventIndex,
                                                              std::int64_t deviceIndex);
    QCoro::Task<QList<ServerEventResponse>> getAllPersoVaultEvents(QString vaultSyncId,
                                                                   QString syncAuthCode);
    // Temporary id → the index the server gave that event. The caller checks its size.
    QCoro::Task<std::map<std::int64_t, std::int64_t>>
    updatePersoVaultEvents(QString vaultSyncId, QString syncAuthCode, std::int64_t deviceIndex,
                           QList<EncryptedEventQueueItem> queue,
                           QList<EncryptedEvent> missingEvents);
    QCoro::Task<void> updateDeviceSyncStatus(QString vaultSyncId, QString syncAuthCode,
                                             std::int64_t deviceIndex, std::int64_t lastEventIndex,
                                             QList<std::int64_t> missingEventIds);
    QCoro::Task<QList<DeviceSyncStatusResponse>>
    listDeviceSyncStatuses(QString vaultSyncId, QString syncAuthCode, std::int64_t deviceIndex);
    // deviceIndex equal to deviceToRevokeIndex: the device revokes itself.
    QCoro::Task<void> revokeDevice(std::int64_t deviceIndex, std::int64_t deviceToRevokeIndex,
                                   QString syncAuthCode, QString vaultSyncId);

    // --- PersoSharedVaultAPI (vault id and auth code of the caller's personal vault) ---
    QCoro::Task<QString> createSharedVault(QString vaultId, QString vaultAuthCode,
                                           std::int64_t deviceIndex);
    QCoro::Task<PersoVaultEventsResponse>
    getSharedVaultEvents(QString vaultId, QString vaultAuthCode, std::int64_t lastSharedEventIndex,
                         std::int64_t deviceIndex, QString sharedVaultId);
    QCoro::Task<std::map<std::int64_t, std::int64_t>>
    updateSharedVaultEvents(QString vaultId, QString vaultAuthCode, std::int64_t deviceIndex,
                            QString sharedVaultId, QList<EncryptedEventQueueItem> queue,
                            QList<EncryptedEvent> missingEvents);
    QCoro::Task<void> updateSharedVaultDeviceSyncStatus(QString vaultId, QString vaultAuthCode,
                                                        QString sharedVaultId,
                                                        std::int64_t deviceIndex,
                                                        std::int64_t lastEventIndex,
                                                        QList<std::int64_t> missingEventIds);
    QCoro::Task<void> acknowledgeSharedVaultRevocation(QString vaultId, QString vaultAuthCode,
                                                       std::int64_t deviceIndex,
                                                       QString sharedVaultId);
    QCoro::Task<void> removeRecipientFromSharedVault(QString vaultId, QString vaultAuthCode,
                                                     std::int64_t deviceIndex,
                                                     QString sharedVaultId,
                                                     QString recipientVaultId);
    QCoro::Task<void> inviteContactToSharedVault(QString vaultId, QString vaultAuthCode,
                                                 std::int64_t deviceIndex, QString sharedVaultId,
                                                 QString contactRelationshipId,
                                                 QList<EncryptedEvent> allVaultEvents);

    // --- TrustedContactRelationshipAPI ---
    QCoro::Task<QString> createTrustedContactRelationship(QString vaultId, QString vaultAuthCode,
                                                          std::int64_t deviceIndex);
    QCoro::Task<void> cleanupContactRelationship(QString contactRelationshipId, QString vaultId,
                                                 QString vaultAuthCode, std::int64_t deviceIndex);
    QCoro::Task<void> revokeContactRelationship(QString contactRelationshipId, QString vaultId,
                                                QString vaultAuthCode, std::int64_t deviceIndex);

    // --- TrustedContactInvitationAPI ---
    // invitationAuthCode: the first half of the invitation code only.
    QCoro::Task<TrustedContactInvitationResponse>
    generateContactInvitation(QString vaultId, QString vaultAuthCode, std::int64_t deviceIndex,
                              QString encryptedContactData, QString invitationAuthCode,
                              QString contactRelationshipId);
    QCoro::Task<QString> getContactInvitationData(QString vaultId, QString vaultAuthCode,
                                                  std::int64_t deviceIndex, QString invitationId,
                                                  QString invitationAuthCode);
    // The sync id of the contact's personal vault.
    QCoro::Task<QString> getContactVaultId(QString contactRelationshipId, QString vaultId,
                                           QString vaultAuthCode, std::int64_t deviceIndex);

    // --- TrustedContactSyncAPI ---
    QCoro::Task<void> sendMessageToTrustedContact(QString vaultId, QString vaultAuthCode,
                                                  std::int64_t deviceIndex,
                                                  QString contactRelationshipId,
                                                  QString encryptedMessage);
    // The encrypted messages waiting for this vault, in server order. Every element must be a
    // text; one that is not fails the whole answer (JsonReadError) before any is used.
    QCoro::Task<QStringList> getContactMessages(QString contactRelationshipId, QString vaultId,
                                                QString vaultAuthCode, std::int64_t deviceIndex);
    QCoro::Task<void> cleanUpContactMessages(QString contactRelationshipId, QString vaultId,
                                             QString vaultAuthCode, std::int64_t deviceIndex);

    // --- TrustedContactDataBackupAPI ---
    QCoro::Task<void> entrustContactWithDataBackups(QString contactRelationshipId, QString vaultId,
                                                    QString vaultAuthCode, std::int64_t deviceIndex,
                                                    QString encryptedDeviceBackups);
    // The backup the contact entrusted to this vault, or none.
    QCoro::Task<std::optional<QString>> getContactDataBackups(QString contactRelationshipId,
                                                              QString vaultId,
                                                              QString vaultAuthCode,
                                                              std::int64_t deviceIndex);
    QCoro::Task<void> stopTrustingContactWithDataBackups(QString contactRelationshipId,
                                                         QString vaultId, QString vaultAuthCode,
                                                         std::int64_t deviceIndex);

    // --- checks, polling and legacy operations ---
    // Background posts: a failed request fails here with FormatError, never reported.
    QCoro::Task<AppVersionInformationsDto> fetchAppVersionInformations();
    QCoro::Task<EmergencyMessageResponseDto> getEmergencyMessage();
    // Raises when the organisation address is not accepted.
    QCoro::Task<void> checkIsPro(QString proUrl);
    QCoro::Task<bool> checkIsPartner(QString dataReceiverUrl);
    QCoro::Task<void> v5MigratePersoVault(QString vaultSyncId, QString oldSyncAuthCode);
    // None for any status other than 200.
    QCoro::Task<std::optional<V5MigrateTrustedContactRelationshipResult>>
    v5MigrateTrustedContactRelationship(QString vaultSyncId, QString oldContactSyncId,
                                        QString oldContactSyncCode);

    // --- PhysicalDataTransfer ---
    // syncCode: the first half of the transfer code only; the second never reaches the server.
    QCoro::Task<PhysicalDataTransferServerMetadata>
    sendPhysicalTransferEncryptedData(QString encryptedData, QString syncCode,
                                      PhysicalDataTransferType type, QString vaultSyncId,
                                      QString vaultAuthCode, std::int64_t deviceIndex);
    QCoro::Task<QString> getPhysicalTransferEncryptedData(QString syncId, QString syncCode,
                                                          PhysicalDataTransferType type);
    QCoro::Task<PhysicalDataTransferStatus> getPhysicalTransferStatus(QString syncId,
                                                                      QString syncCode);
    QCoro::Task<void> cancelPhysicalTransfer(QString syncId, QString syncCode);

  private:
    // A new body: "appVersion" first, then the members in the order given.
    Json body(std::initializer_list<std::pair<const char *, Json>> members) const;

    QCoro::Task<TrelvaneApiResponse> _post(QString path, Json body, ApiVersion version);
    // Second generation; never raises: a failed request gives an empty body, status 200, "OK".
    QCoro::Task<TrelvaneApiResponse> _maybePostInBackgroundOrThrow(QString path, Json body);

    // An operation of the second generation whose answer is examined under `rule`.
    QCoro::Task<std::optional<Json>> call(const char *path, Json body, AnswerRule rule,
                                          std::span<const ErrorCodeMapping> ownCodes = {});
    // Rule "always": the answer object.
    QCoro::Task<Json> callAlways(const char *path, Json body,
                                 std::span<const ErrorCodeMapping> ownCodes = {});
    QCoro::Task<TrelvaneApiResponse> postV1(const char *path, Json body);
    Json contactBody(const QString &contactRelationshipId, const QString &vaultId,
                     const QString &vaultAuthCode, std::int64_t deviceIndex) const;

    std::shared_ptr<TrelvaneApiTransport> m_transport;
    AppFlavor m_flavor;
    QString m_appVersion;
    QString m_serverUrl;
};

} // namespace trelvane
