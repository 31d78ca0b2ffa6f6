// PhysicalDataTransfer: one-time transfers by code. The server receives the transfer's sync code
// (the code's first half) and never its extra part. The common error codes are not mapped here.

#include "api/perso_json.h"
#include "api/trelvane_api.h"
#include "api/trelvane_api_bodies.h"
#include "exceptions/trelvane_core_exception.h"

namespace trelvane {

using namespace bodies;

namespace {

// Status and cancel requests name the pairing type whatever the transfer's type.
QString statusSyncType() {
    return syncTypeText(PhysicalDataTransferType::devicePairing);
}

// The fetch reports a refused transfer under the names the interface knows.
QString fetchErrorText(const QString &code) {
    // Used by the fetch alone: the status and cancel operations let "bad_sync_id" and
    // "bad_sync_code" through unchanged, so callers meet two spellings of the same refusal.
    if (code == QLatin1String("bad_sync_id")) {
        return QStringLiteral("bad_physical_transfer_id");
    }
    if (code == QLatin1String("bad_sync_code")) {
        return QStringLiteral("bad_physical_transfer_code");
    }
    return code; // "expired", "already_consumed" and any other code as they came
}

} // namespace

QCoro::Task<PhysicalDataTransferServerMetadata>
TrelvaneApi::sendPhysicalTransferEncryptedData(QString encryptedData, QString syncCode,
                                               PhysicalDataTransferType type, QString vaultSyncId,
                                               QString vaultAuthCode, std::int64_t deviceIndex) {
    Json request = body({{"encryptedData", text(encryptedData)},
                         {"syncCode", text(syncCode)},
                         {"syncType", text(syncTypeText(type))},
                         {"vaultSyncId", text(vaultSyncId)},
                         {"vaultAuthCode", text(vaultAuthCode)},
                         {"deviceIndex", deviceIndex}});
    QString operation = QStringLiteral("sendEncryptedDataForOneTimeSync");
    // Posted directly rather than through call(), because success here is one exact status that no
    // AnswerRule expresses.
    const TrelvaneApiResponse answer =
        co_await _post(std::move(operation), std::move(request), ApiVersion::v2);
    // Even a 200 is a failure. The exception text is built from the status line, for example "409:
    // Conflict", and the body of a refused request is not decoded, so its error code does not
    // reach the caller.
    if (answer.statusCode != 201) {
        throw OtherAPIException(QString::number(answer.statusCode) + QStringLiteral(": ") +
                                answer.reasonPhrase);
    }
    co_return PhysicalDataTransferServerMetadata::fromJson(decodeJsonObject(answer.body));
}

// The type is sent as the caller gives it, unlike the status and cancel requests, which use
// statusSyncType().
QCoro::Task<QString> TrelvaneApi::getPhysicalTransferEncryptedData(QString syncId, QString syncCode,
                                                                   PhysicalDataTransferType type) {
    Json request = body({{"syncId", text(syncId)},
                         {"syncCode", text(syncCode)},
                         {"syncType", text(syncTypeText(type))}});
    const TrelvaneApiResponse answer =
        co_await postV1("getEncryptedDataForOneTimeSync", std::move(request));
    const Json object = decodeJsonObject(answer.body);
    // The status is not consulted: the presence of "error" decides. It is looked up by hand
    // because the code must go through fetchErrorText before it is thrown; raiseForErrorMember
    // would carry it as it came. A "bad_sync_code" thus arrives as "bad_physical_transfer_code".
    if (const Json *error = json::find(object, "error")) {
        throw OtherAPIException(fetchErrorText(json::textValue(*error, "error")));
    }
    co_return json::requireText(object, "data");
}

QCoro::Task<PhysicalDataTransferStatus> TrelvaneApi::getPhysicalTransferStatus(QString syncId,
                                                                               QString syncCode) {
    Json request = body({{"syncId", text(syncId)},
                         {"syncCode", text(syncCode)},
                         {"syncType", text(statusSyncType())}});
    const TrelvaneApiResponse answer = co_await postV1("getOneTimeSyncStatus", std::move(request));
    const Json object = decodeJsonObject(answer.body);
    // Must come before "syncStatus" is read: an error answer without that member would otherwise
    // raise JsonReadError and hide the server's code. With no own table and the common codes off,
    // whatever the code is, it becomes OtherAPIException.
    raiseForErrorMember(object, {}, false);
    co_return physicalDataTransferStatusFromText(json::requireText(object, "syncStatus"));
}

QCoro::Task<void> TrelvaneApi::cancelPhysicalTransfer(QString syncId, QString syncCode) {
    Json request = body({{"syncId", text(syncId)},
                         {"syncCode", text(syncCode)},
                         {"syncType", text(statusSyncType())}});
    const TrelvaneApiResponse answer = co_await postV1("cancelOneTimeSync", std::move(request));
    // An empty body means the cancellation went through, whatever status came with it. The test
    // has to precede the decoding, which would raise FormatError on an empty text. It does by hand
    // what bodyNotEmpty does for call(), which serves the second generation only.
    if (answer.body.isEmpty()) {
        co_return;
    }
    // A body that is an object without "error" also counts as success; nothing else in it is read.
    raiseForErrorMember(decodeJsonObject(answer.body), {}, false);
}

} // namespace trelvane
