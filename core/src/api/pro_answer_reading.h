#pragma once
// How the organisation server client reads an answer: the body decoded as a JSON object, error
// codes compared as texts, and the fixed texts its OtherAPIExceptions carry.

#include "api/proxied_request.h"
#include "exceptions/trelvane_core_exception.h"
#include "utils/strict_json.h"

#include <QString>

#include <optional>
#include <string_view>

namespace trelvane::pro {

inline const QString kBadResponse = QStringLiteral("Bad response");
inline const QString kUnknownResponse = QStringLiteral("Unknown response");
inline const QString kTooManyChallenges = QStringLiteral("Too many device challenges");

// The body as a JSON object; anything else raises FormatError.
[[nodiscard]] Json decodeObject(const TrelvaneApiResponse &response);

// Present and not null.
[[nodiscard]] bool has(const Json &object, std::string_view name);

// The member "error" as a text, or none when the answer carries no error.
[[nodiscard]] std::optional<QString> errorCode(const Json &object);

// The member as a text when it is one; none when it is absent, null or of another type.
[[nodiscard]] std::optional<QString> textIfText(const Json &object, std::string_view name);

// An OtherAPIException carrying the answer's reason phrase.
[[nodiscard]] inline OtherAPIException withReasonPhrase(const TrelvaneApiResponse &response) {
    return OtherAPIException(response.reasonPhrase);
}

} // namespace trelvane::pro
