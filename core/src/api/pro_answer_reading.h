#pragma once
// How the organisation server client reads an answer. Each operation is one row of data
// (`Operation`): its path, its frame, the statuses that decide before the body is read, and the
// table that turns the server's error codes into exceptions. `examine` applies a row to an
// answer; an operation then only reads its result from the object it gives back.

#include "api/proxied_request.h"
#include "exceptions/trelvane_core_exception.h"
#include "utils/strict_json.h"

#include <QString>

#include <limits>
#include <optional>
#include <string_view>

namespace trelvane::pro {

inline const QString kBadResponse = QStringLiteral("Bad response");
inline const QString kUnknownResponse = QStringLiteral("Unknown response");
inline const QString kTooManyChallenges = QStringLiteral("Too many device challenges");

// How a request is sent.
enum class Frame {
    plain,    // exactly the members the operation lists
    loggedIn, // the four login members first; breadcrumb, 404 and 401 handled by the frame
};

// What a status decides before the body is read.
enum class Verdict {
    done,                // success: the body is not read
    reasonPhrase,        // OtherAPIException carrying the reason phrase
    notFound,            // ProServerNotFoundException
    serverInternalError, // ServerInternalErrorException
    emptyResponse,       // OtherAPIException carrying "Empty response - " and the status
};

inline constexpr int kLowestStatus = std::numeric_limits<int>::min();
inline constexpr int kHighestStatus = std::numeric_limits<int>::max();

// The statuses `from` to `to` (both included), or only the answers among them without a body.
// The default check applies to nothing.
struct StatusCheck {
    int from = 1;
    int to = 0;
    Verdict verdict = Verdict::done;
    bool onlyEmptyBody = false;
};

constexpr StatusCheck onStatus(int status, Verdict verdict) {
    return {status, status, verdict};
}
constexpr StatusCheck onStatuses(int from, int to, Verdict verdict) {
    return {from, to, verdict};
}
constexpr StatusCheck onEmptyBody(Verdict verdict, int from = kLowestStatus,
                                  int to = kHighestStatus) {
    return {from, to, verdict, true};
}

// One error code an operation knows and what it raises; no `raise`: the operation reads that
// answer itself (a code that is a result, or that starts an exchange).
struct ErrorCode {
    const char *code = nullptr;
    void (*raise)(const Json &answer) = nullptr; // always throws
};

template <class E> [[noreturn]] void raise(const Json &) {
    throw E();
}
// OtherAPIException carrying the code itself.
[[noreturn]] void raiseCarryingCode(const Json &answer);

// What an error code that the operation does not know leads to.
enum class OtherCodes {
    readOn,       // nothing: the operation reads the answer on
    reasonPhrase, // OtherAPIException carrying the reason phrase
    carried,      // OtherAPIException carrying the code
};

// How the member "error" is read.
enum class ErrorMember {
    ifText, // looked at only when it is a text
    text,   // a text when present and not null; JsonReadError otherwise
};

// One operation of the client.
struct Operation {
    const char *path = nullptr;
    Frame frame = Frame::plain;
    StatusCheck checks[3] = {}; // in order, before the body is read; the first that applies decides
    ErrorCode codes[6] = {};
    OtherCodes otherCodes = OtherCodes::readOn;
    ErrorMember errorMember = ErrorMember::ifText;
    // An answer carrying a text "deviceChallenge" is a challenge: the request is sent again with
    // it signed, before any error code is looked at.
    bool answersDeviceChallenges = false;
};

// An operation of the logged-in frame whose one check is `check`; its answer has no error codes.
inline constexpr Operation loggedIn(const char *path, StatusCheck check) {
    return Operation{.path = path, .frame = Frame::loggedIn, .checks = {check}};
}

// Below 400 is success and the body is not read; 400 or more raises with the reason phrase.
inline constexpr Operation succeedsBelow400(const char *path) {
    return Operation{.path = path,
                     .frame = Frame::loggedIn,
                     .checks = {onStatuses(400, kHighestStatus, Verdict::reasonPhrase),
                                onStatuses(kLowestStatus, 399, Verdict::done)}};
}

// The two password-reset requests of a device: the server first answers a device challenge,
// which the request answers by being sent again with it signed.
inline constexpr Operation kRequestPasswordReset{
    .path = "request-password-reset",
    .checks = {onStatus(404, Verdict::notFound)},
    .answersDeviceChallenges = true,
};
inline constexpr Operation kGetPasswordBackup{
    .path = "get-password-backup",
    .checks = {onStatus(404, Verdict::notFound)},
    .codes = {{"not_admin_authorized", &raise<PasswordResetRequestNotYetAuthorizedException>},
              {"no_request", &raise<PasswordResetRequestNotFoundException>},
              {"bad_token", &raise<PasswordResetRequestBadTokenException>},
              {"expired", &raise<PasswordResetRequestExpiredTokenException>}},
    .otherCodes = OtherCodes::reasonPhrase,
    .answersDeviceChallenges = true,
};

// AuthBlockedException carrying the answer's "nextRetryDate" (ISO 8601; JsonReadError otherwise).
[[noreturn]] void raiseAuthBlocked(const Json &answer);

// The new last-update token of an upload: "lastUpdatedAt" when it is a text, else
// OtherAPIException carrying "Bad response".
[[nodiscard]] QString uploadedToken(const Json &answer);

struct Examined {
    // The decoded answer; none when a status decided and the body was not read.
    std::optional<Json> object;
    // The answer is a device challenge (for an operation that answers them).
    std::optional<QString> deviceChallenge;
};

// Applies the operation's checks, decodes the body (FormatError when it is not JSON, JsonReadError
// when not an object), picks out a device challenge, then raises for a known error code or as
// `otherCodes` says.
[[nodiscard]] Examined examine(const TrelvaneApiResponse &response, const Operation &operation);

// The body as a JSON object; anything else raises FormatError.
[[nodiscard]] Json decodeObject(const TrelvaneApiResponse &response);

// Present and not null.
[[nodiscard]] bool has(const Json &object, std::string_view name);

// Whether the member "error" is the text `code`.
[[nodiscard]] bool errorIs(const Json &object, const char *code);

// The member as a text when it is one; none when it is absent, null or of another type.
[[nodiscard]] std::optional<QString> textIfText(const Json &object, std::string_view name);

// An OtherAPIException carrying the answer's reason phrase.
[[nodiscard]] inline OtherAPIException withReasonPhrase(const TrelvaneApiResponse &response) {
    return OtherAPIException(response.reasonPhrase);
}

} // namespace trelvane::pro
