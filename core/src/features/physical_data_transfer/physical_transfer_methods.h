#pragma once
// The one-time transfer operations the screens and the vault engine call: depositing a payload
// under a code, and, given a code typed by the user, fetching and opening it, asking its status
// or cancelling it. They use the context's personal-sync client.

#include "cryptography/trelvane_cryptography_v2.h"
#include "features/physical_data_transfer/physical_data_transfer.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>

namespace trelvane {

class CoreContext;

class PhysicalTransferMethods {
  public:
    PhysicalTransferMethods() = delete;

    // Makes a transfer of the payload: draws the sync code, then the extra part (eight
    // characters each, secure random source), encrypts the payload with the sync code followed by
    // the extra part ("formatP003", no challenge, on a worker), deposits it with the sync code,
    // the type and the sending vault's credentials, and returns the code and its expiry. Only the
    // sync code reaches the server. Server refusals arrive unchanged.
    [[nodiscard]] static QCoro::Task<PhysicalDataTransferDTO>
    makePhysicalDataTransfer(CoreContext &context, QString payload, PhysicalDataTransferType type,
                             QString vaultSyncId, QString vaultAuthCode, std::int64_t deviceIndex);

    // Fetches the transfer named by the code's id and sync code and opens it with the code's
    // password. A code of fewer than three parts raises std::out_of_range before any request; a
    // wrong extra part raises DecryptionException; the server's refusals OtherAPIException
    // ("bad_physical_transfer_id", "bad_physical_transfer_code", "expired", "already_consumed").
    [[nodiscard]] static QCoro::Task<QString>
    checkPhysicalDataTransferCode(CoreContext &context, QString code,
                                  PhysicalDataTransferType type);
    // Both use the code's id and sync code only (std::out_of_range with fewer than two parts).
    [[nodiscard]] static QCoro::Task<PhysicalDataTransferStatus>
    getPhysicalDataTransferStatus(CoreContext &context, QString code);
    static QCoro::Task<void> cancelPhysicalDataTransfer(CoreContext &context, QString code);
};

} // namespace trelvane
