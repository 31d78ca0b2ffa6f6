// Version information, emergency message, organisation and partner checks, and the two
// operations that carry version-5 registrations over. Each reads its answer in its own way.

#include "api/perso_json.h"
#include "api/trelvane_api.h"
#include "api/trelvane_api_bodies.h"
#include "exceptions/trelvane_core_exception.h"

namespace trelvane {

using namespace bodies;

namespace {

// Consulted by checkIsPro alone, which turns the common codes off, so any code but this one
// becomes OtherAPIException.
constexpr ErrorCodeMapping kCheckIsProCodes[] = {
    {"unregistered_pro", &raiseException<UnregisterRedEvoraException>},
};

} // namespace

// The body holds nothing but "appVersion". The status is not consulted, because the background
// post reports a failed request as 200; only the decoding tells failure from success.
QCoro::Task<AppVersionInformationsDto> TrelvaneApi::fetchAppVersionInformations() {
    Json request = body({});
    QString operation = QStringLiteral("get-app-versions");
    const TrelvaneApiResponse answer =
        co_await _maybePostInBackgroundOrThrow(std::move(operation), std::move(request));
    // A failed request comes back with an empty body and fails here, unreported.
    co_return AppVersionInformationsDto::fromJson(decodeJsonObject(answer.body));
}

QCoro::Task<EmergencyMessageResponseDto> TrelvaneApi::getEmergencyMessage() {
    Json request = body({});
    QString operation = QStringLiteral("get-emergency-message");
    const TrelvaneApiResponse answer =
        co_await _maybePostInBackgroundOrThrow(std::move(operation), std::move(request));
    // A failed request's empty body is not JSON, so decoding raises before fromJson runs. The
    // caller cannot tell that case from a server that answered with something other than JSON.
    co_return EmergencyMessageResponseDto::fromJson(decodeJsonObject(answer.body));
}

// The statuses with a meaning of their own are handled first, and the body is decoded only for the
// rest.
QCoro::Task<void> TrelvaneApi::checkIsPro(QString proUrl) {
    Json request = body({{"proUrl", text(proUrl)}});
    const TrelvaneApiResponse answer = co_await postV1("checkIsPro", std::move(request));
    if (answer.statusCode == 408) {
        throw TimeOutAPIException();
    }
    if (answer.statusCode == 404) {
        throw ProServerNotFoundException();
    }
    // Must come before the decoding below: a 204 answer has no body, and an empty text would raise
    // FormatError although the address was accepted.
    if (answer.statusCode == 204) {
        co_return;
    }
    // Any other status is judged by the body alone: {"error": "unregistered_pro"} raises
    // UnregisterRedEvoraException, while an object without "error" lets the check pass. With the
    // common codes off, "device_revoked" arrives as OtherAPIException.
    raiseForErrorMember(decodeJsonObject(answer.body), kCheckIsProCodes, false);
}

QCoro::Task<bool> TrelvaneApi::checkIsPartner(QString dataReceiverUrl) {
    // "baseVersion" carries the same value as the "appVersion" that body() puts first.
    Json request =
        body({{"dataReceiverUrl", text(dataReceiverUrl)}, {"baseVersion", text(m_appVersion)}});
    const TrelvaneApiResponse answer = co_await postV1("checkPartner", std::move(request));
    // Only 204 means yes. A 200 or a 404 gives false, and the body is never decoded, so an error
    // code in it raises nothing.
    co_return answer.statusCode == 204;
}

QCoro::Task<void> TrelvaneApi::v5MigratePersoVault(QString vaultSyncId, QString oldSyncAuthCode) {
    Json request =
        body({{"vaultSyncId", text(vaultSyncId)}, {"oldSyncAuthCode", text(oldSyncAuthCode)}});
    const TrelvaneApiResponse answer = co_await postV1("migrate-perso-vault", std::move(request));
    // Stricter than a 2xx test: 201 or 204 raises as well. The exception carries the HTTP reason
    // phrase, not the server's error code, since the body is not read.
    if (answer.statusCode != 200) {
        throw OtherAPIException(answer.reasonPhrase);
    }
}

QCoro::Task<std::optional<V5MigrateTrustedContactRelationshipResult>>
TrelvaneApi::v5MigrateTrustedContactRelationship(QString vaultSyncId, QString oldContactSyncId,
                                                 QString oldContactSyncCode) {
    Json request = body({{"vaultSyncId", text(vaultSyncId)},
                         {"oldContactSyncId", text(oldContactSyncId)},
                         {"oldContactSyncCode", text(oldContactSyncCode)}});
    const TrelvaneApiResponse answer =
        co_await postV1("migrate-trusted-contact-relationship", std::move(request));
    // Unlike v5MigratePersoVault, a refusal is a result here and not an exception. A 200 whose
    // body cannot be read still raises, so the caller must be ready for both outcomes.
    if (answer.statusCode != 200) {
        co_return std::nullopt;
    }
    co_return V5MigrateTrustedContactRelationshipResult::fromJson(decodeJsonObject(answer.body));
}

} // namespace trelvane
