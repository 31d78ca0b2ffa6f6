/*
 * Carries out one-time transfers between the cryptography and the personal-sync client. A deposit
 * draws the two halves of a password, encrypts the payload, sends it with the first half and
 * returns the full code. Opening a code reverses this: fetch with the id and the first half, then
 * decrypt with both halves. Status and cancellation need only the id and the first half.
 */
#include "features/physical_data_transfer/physical_transfer_methods.h"

#include "api/trelvane_api.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "utils/core_context.h"
#include "utils/trelvane_password_generator.h"

#include <QStringList>

#include <stdexcept>
#include <utility>

namespace trelvane {

namespace {

// The length of each half, so the password has 16 characters.
constexpr int kHalfLength = 8;

// The id and the sync code: the two parts the server may see.
std::pair<QString, QString> idAndSyncCode(const QString &code) {
    // Unlike PhysicalTransferCode::parse, this accepts a code without its extra part: "12-ab"
    // gives "12" and "ab".
    const QStringList parts = code.split(QLatin1Char('-'));
    if (parts.size() < 2) {
        throw std::out_of_range("a transfer code has parts separated by \"-\"");
    }
    return {parts[0], parts[1]};
}

} // namespace

QCoro::Task<PhysicalDataTransferDTO> PhysicalTransferMethods::makePhysicalDataTransfer(
    CoreContext &context, QString payload, PhysicalDataTransferType type, QString vaultSyncId,
    QString vaultAuthCode, std::int64_t deviceIndex) {
    const std::shared_ptr<TrelvaneApi> api = TrelvaneApi::of(context);
    const QString syncCode = TrelvanePasswordGenerator::generateSecureRandomString(kHalfLength);
    const QString extraPart = TrelvanePasswordGenerator::generateSecureRandomString(kHalfLength);
    // The order matters: PhysicalTransferCode::password() joins the halves the same way when the
    // code is opened.
    QString password = syncCode + extraPart;
    QString encrypted = co_await TrelvaneCryptographyV2::encryptWithPassword(
        std::move(payload), std::move(password), false, derivationLimitsOf(context));
    // A copy is handed to the request, because syncCode itself is still needed for the code
    // returned at the end.
    QString sentSyncCode = syncCode;
    const PhysicalDataTransferServerMetadata metadata =
        co_await api->sendPhysicalTransferEncryptedData(
            std::move(encrypted), std::move(sentSyncCode), type, std::move(vaultSyncId),
            std::move(vaultAuthCode), deviceIndex);
    // The code can only be put together now, since its first part is the id the server gave in its
    // answer. If encryption or the deposit raises, no code is returned.
    co_return PhysicalDataTransferDTO::fromParts(metadata.syncId(), syncCode, extraPart,
                                                 metadata.expirationDate());
}

QCoro::Task<QString>
PhysicalTransferMethods::checkPhysicalDataTransferCode(CoreContext &context, QString code,
                                                       PhysicalDataTransferType type) {
    // Parsed before the client is looked up, so that a malformed code fails without a request.
    const PhysicalTransferCode parts = PhysicalTransferCode::parse(code);
    const std::shared_ptr<TrelvaneApi> api = TrelvaneApi::of(context);
    QString transferId = parts.transferId();
    QString syncCode = parts.syncCode();
    QString encrypted = co_await api->getPhysicalTransferEncryptedData(std::move(transferId),
                                                                       std::move(syncCode), type);
    // The extra part is used from here on only, after the request, and stays on this device.
    QString password = parts.password();
    const DecryptionResult result = co_await TrelvaneCryptographyV2::decryptWithPassword(
        std::move(encrypted), std::move(password));
    // A wrong extra part shows only here, after the server has already handed over the encrypted
    // data, because the server was never given that part to check.
    if (!result.authenticationSuccess() || !result.value()) {
        throw DecryptionException(traceHere());
    }
    co_return *result.value();
}

QCoro::Task<PhysicalDataTransferStatus>
PhysicalTransferMethods::getPhysicalDataTransferStatus(CoreContext &context, QString code) {
    // Splitting comes first, so a code with fewer than two parts raises before the server is
    // asked. The full code may be passed too; its extra part is dropped here and not sent.
    auto idAndCode = idAndSyncCode(code);
    QString transferId = std::move(idAndCode.first);
    QString syncCode = std::move(idAndCode.second);
    const std::shared_ptr<TrelvaneApi> api = TrelvaneApi::of(context);
    co_return co_await api->getPhysicalTransferStatus(std::move(transferId), std::move(syncCode));
}

QCoro::Task<void> PhysicalTransferMethods::cancelPhysicalDataTransfer(CoreContext &context,
                                                                      QString code) {
    // The same split as for the status: the extra part of a full code is not sent.
    auto idAndCode = idAndSyncCode(code);
    QString transferId = std::move(idAndCode.first);
    QString syncCode = std::move(idAndCode.second);
    const std::shared_ptr<TrelvaneApi> api = TrelvaneApi::of(context);
    co_await api->cancelPhysicalTransfer(std::move(transferId), std::move(syncCode));
}

} // namespace trelvane
