/*
 * Turns transfer types, statuses, server answers and transfer codes into values and back. A code
 * is built by PhysicalDataTransferDTO::fromParts for display and taken apart again by
 * PhysicalTransferCode::parse, so the two must agree on the separator and the order of the parts.
 */
#include "features/physical_data_transfer/physical_data_transfer.h"

#include "cryptography/crypto_errors.h"

#include <stdexcept>

namespace trelvane {

QString syncTypeText(PhysicalDataTransferType type) {
    switch (type) {
    case PhysicalDataTransferType::dataRecovery:
        return QStringLiteral("DATA_RECOVERY");
    case PhysicalDataTransferType::passwordRecovery:
        return QStringLiteral("PASSWORD_RECOVERY");
    case PhysicalDataTransferType::devicePairing:
        // Leaves the switch for the shared return below, which also gives a value outside the enum
        // a text.
        break;
    }
    return QStringLiteral("NEW_DEVICE");
}

PhysicalDataTransferStatus physicalDataTransferStatusFromText(const QString &text) {
    if (text == QLatin1String("EXPIRED")) {
        return PhysicalDataTransferStatus::expired;
    }
    if (text == QLatin1String("COMPLETE")) {
        return PhysicalDataTransferStatus::complete;
    }
    if (text == QLatin1String("PENDING")) {
        return PhysicalDataTransferStatus::pending;
    }
    // The comparisons are exact, so "expired" in lower case ends here too.
    throw UnimplementedFormatError("Unknown TransferStatus " + text.toStdString());
}

PhysicalDataTransferServerMetadata
PhysicalDataTransferServerMetadata::fromJson(const Json &object) {
    json::requireObject(object);
    // Read before the date, so when both members are wrong the error is about "syncId".
    QString syncId = json::requireText(object, "syncId");
    return PhysicalDataTransferServerMetadata(std::move(syncId),
                                              json::requireDateTime(object, "expirationDate"));
}

PhysicalTransferCode PhysicalTransferCode::parse(const QString &code) {
    const QStringList parts = code.split(QLatin1Char('-'));
    // "12-ab-cd-x" passes with four parts, of which "12", "ab" and "cd" are used. Empty parts
    // count as well: "--" gives three empty texts and raises nothing.
    if (parts.size() < 3) {
        throw std::out_of_range("a transfer code has three parts separated by \"-\"");
    }
    return PhysicalTransferCode(parts[0], parts[1], parts[2]);
}

// The parts are joined without escaping, so none of them may contain "-": parse would split there
// and shift the parts after it.
PhysicalDataTransferDTO PhysicalDataTransferDTO::fromParts(const QString &transferId,
                                                           const QString &syncCode,
                                                           const QString &extraPart,
                                                           DateTime expirationDate) {
    return PhysicalDataTransferDTO(
        transferId + QLatin1Char('-') + syncCode + QLatin1Char('-') + extraPart, expirationDate);
}

} // namespace trelvane
