#pragma once
// One-time transfers: data encrypted with a one-time password and placed on the personal-sync
// server, fetched once by the device that was given the transfer code. The code is the server's
// transfer id, the sync code and the extra part joined by "-"; the password is the sync code
// followed by the extra part. The server receives the sync code, never the extra part.

#include "utils/date_time.h"
#include "utils/strict_json.h"

#include <QString>

namespace trelvane {

enum class PhysicalDataTransferType { dataRecovery, passwordRecovery, devicePairing };

// "DATA_RECOVERY", "PASSWORD_RECOVERY", "NEW_DEVICE".
QString syncTypeText(PhysicalDataTransferType type);

enum class PhysicalDataTransferStatus { expired, complete, pending };

// "EXPIRED", "COMPLETE", "PENDING"; any other text raises UnimplementedFormatError
// "Unknown TransferStatus <text>".
[[nodiscard]] PhysicalDataTransferStatus physicalDataTransferStatusFromText(const QString &text);

// The server's answer to a deposit.
class PhysicalDataTransferServerMetadata {
  public:
    PhysicalDataTransferServerMetadata(QString syncId, DateTime expirationDate)
        : m_syncId(std::move(syncId)), m_expirationDate(expirationDate) {}

    const QString &syncId() const { return m_syncId; } // the transfer's id
    const DateTime &expirationDate() const { return m_expirationDate; }

    // "syncId" text and "expirationDate" date-time text, both required.
    [[nodiscard]] static PhysicalDataTransferServerMetadata fromJson(const Json &object);
    bool operator==(const PhysicalDataTransferServerMetadata &) const = default;

  private:
    QString m_syncId;
    DateTime m_expirationDate;
};

// A transfer code as typed by the user: split at every "-", the first three parts are the id,
// the sync code and the extra part; further parts are ignored.
class PhysicalTransferCode {
  public:
    // Fewer than three parts raises std::out_of_range.
    [[nodiscard]] static PhysicalTransferCode parse(const QString &code);

    const QString &transferId() const { return m_transferId; }
    const QString &syncCode() const { return m_syncCode; }
    const QString &extraPart() const { return m_extraPart; }
    // The sync code followed by the extra part.
    QString password() const { return m_syncCode + m_extraPart; }

  private:
    PhysicalTransferCode(QString id, QString syncCode, QString extra)
        : m_transferId(std::move(id)), m_syncCode(std::move(syncCode)),
          m_extraPart(std::move(extra)) {}

    QString m_transferId;
    QString m_syncCode;
    QString m_extraPart;
};

// A transfer as shown to the user: its whole code and the date it expires.
class PhysicalDataTransferDTO {
  public:
    PhysicalDataTransferDTO(QString physicalTransferCodes, DateTime expirationDate)
        : m_physicalTransferCodes(std::move(physicalTransferCodes)),
          m_expirationDate(expirationDate) {}
    // id, "-", sync code, "-", extra part.
    [[nodiscard]] static PhysicalDataTransferDTO fromParts(const QString &transferId,
                                                           const QString &syncCode,
                                                           const QString &extraPart,
                                                           DateTime expirationDate);

    // Holds the extra part: show it to the user, never log it.
    const QString &physicalTransferCodes() const { return m_physicalTransferCodes; }
    const DateTime &expirationDate() const { return m_expirationDate; }
    bool operator==(const PhysicalDataTransferDTO &) const = default;

  private:
    QString m_physicalTransferCodes;
    DateTime m_expirationDate;
};

} // namespace trelvane
