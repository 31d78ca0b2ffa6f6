#pragma once
// The records the personal-sync server answers or receives for vault synchronisation, shared
// vaults and trusted contacts. Readers are strict: a missing member or one of the wrong JSON type
// raises JsonReadError; a date-time text that does not parse fails the whole answer.

#include "model/event_list_serializer.h"
#include "utils/date_time.h"
#include "utils/strict_json.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace trelvane {

// One stored event. Its "createdAt" is checked when read and not kept.
class ServerEventResponse {
  public:
    ServerEventResponse(std::int64_t eventIndex, QString encryptedData)
        : m_eventIndex(eventIndex), m_encryptedData(std::move(encryptedData)) {}

    std::int64_t eventIndex() const { return m_eventIndex; }
    const QString &encryptedData() const { return m_encryptedData; }

    [[nodiscard]] static ServerEventResponse fromJson(const Json &object);
    QString toString() const;
    bool operator==(const ServerEventResponse &) const = default;

  private:
    std::int64_t m_eventIndex;
    QString m_encryptedData;
};

// The answer of get-perso-vault-events and get-shared-vault-events.
class PersoVaultEventsResponse {
  public:
    PersoVaultEventsResponse(QList<ServerEventResponse> events,
                             QList<std::int64_t> otherDevicesMissingEventIndices)
        : m_events(std::move(events)),
          m_otherDevicesMissingEventIndices(std::move(otherDevicesMissingEventIndices)) {}

    // In the order received.
    const QList<ServerEventResponse> &events() const { return m_events; }
    // Indexes other devices of the vault lack and this device should send again.
    const QList<std::int64_t> &otherDevicesMissingEventIndices() const {
        return m_otherDevicesMissingEventIndices;
    }

    // "events": array of event objects; "otherDevicesMissingEventIds": array of integers.
    [[nodiscard]] static PersoVaultEventsResponse fromJson(const Json &object);
    QString toString() const;
    bool operator==(const PersoVaultEventsResponse &) const = default;

  private:
    QList<ServerEventResponse> m_events;
    QList<std::int64_t> m_otherDevicesMissingEventIndices;
};

// One local event sent for insertion under a temporary id, unique within one request.
class EncryptedEventQueueItem {
  public:
    EncryptedEventQueueItem(std::int64_t tempId, QString encryptedData)
        : m_tempId(tempId), m_encryptedData(std::move(encryptedData)) {}

    std::int64_t tempId() const { return m_tempId; }
    const QString &encryptedData() const { return m_encryptedData; }

    // {"tempId", "encryptedData"}.
    [[nodiscard]] Json toJson() const;
    bool operator==(const EncryptedEventQueueItem &) const = default;

  private:
    std::int64_t m_tempId;
    QString m_encryptedData;
};

// The server's view of one device of a vault.
class DeviceSyncStatusResponse {
  public:
    DeviceSyncStatusResponse(std::int64_t deviceIndex, QString appVersion,
                             std::int64_t lastEventIndex, QList<std::int64_t> missingEventIndices,
                             DateTime createdAt, DateTime activeAt)
        : m_deviceIndex(deviceIndex), m_appVersion(std::move(appVersion)),
          m_lastEventIndex(lastEventIndex), m_missingEventIndices(std::move(missingEventIndices)),
          m_createdAt(createdAt), m_activeAt(activeAt) {}

    std::int64_t deviceIndex() const { return m_deviceIndex; }
    const QString &appVersion() const { return m_appVersion; }
    std::int64_t lastEventIndex() const { return m_lastEventIndex; }
    const QList<std::int64_t> &missingEventIndices() const { return m_missingEventIndices; }
    const DateTime &createdAt() const { return m_createdAt; }
    const DateTime &activeAt() const { return m_activeAt; }

    [[nodiscard]] static DeviceSyncStatusResponse fromJson(const Json &object);
    QString toString() const;
    bool operator==(const DeviceSyncStatusResponse &) const = default;

  private:
    std::int64_t m_deviceIndex;
    QString m_appVersion;
    std::int64_t m_lastEventIndex;
    QList<std::int64_t> m_missingEventIndices;
    DateTime m_createdAt;
    DateTime m_activeAt;
};

// The answer of generate-contact-invitation.
class TrustedContactInvitationResponse {
  public:
    TrustedContactInvitationResponse(QString invitationId, DateTime expirationDate)
        : m_invitationId(std::move(invitationId)), m_expirationDate(expirationDate) {}

    const QString &invitationId() const { return m_invitationId; }
    const DateTime &expirationDate() const { return m_expirationDate; }

    [[nodiscard]] static TrustedContactInvitationResponse fromJson(const Json &object);
    bool operator==(const TrustedContactInvitationResponse &) const = default;

  private:
    QString m_invitationId;
    DateTime m_expirationDate;
};

// The answer of migrate-trusted-contact-relationship.
class V5MigrateTrustedContactRelationshipResult {
  public:
    V5MigrateTrustedContactRelationshipResult(QString contactRelationShipId,
                                              std::optional<QString> contactVaultId)
        : m_contactRelationShipId(std::move(contactRelationShipId)),
          m_contactVaultId(std::move(contactVaultId)) {}

    const QString &contactRelationShipId() const { return m_contactRelationShipId; }
    const std::optional<QString> &contactVaultId() const { return m_contactVaultId; }

    // "contactRelationShipId" (capital S) required, "contactVaultId" optional.
    [[nodiscard]] static V5MigrateTrustedContactRelationshipResult fromJson(const Json &object);
    bool operator==(const V5MigrateTrustedContactRelationshipResult &) const = default;

  private:
    QString m_contactRelationShipId;
    std::optional<QString> m_contactVaultId;
};

} // namespace trelvane
