#pragma once
// How the personal-sync client reads an answer: the rule that says when the body is examined,
// and the table that turns the server's error codes into exceptions. Pure functions, so every
// operation's reading is data (a rule and a table) and can be checked without a server.

#include "api/proxied_request.h"
#include "utils/strict_json.h"

#include <QString>

#include <optional>
#include <span>
#include <string_view>

namespace trelvane {

// The two generations of the server's API: paths under "/api" and under "/api2".
enum class ApiVersion { v1, v2 };
QString toString(ApiVersion version); // "_ApiVersion.v1"

// When an operation looks at the body of an answer.
enum class AnswerRule {
    always,          // every answer
    statusNot2xx,    // only when the status is below 200 or 300 and above
    bodyNotEmpty,    // only when the body is not the empty text
    status300OrMore, // only when the status is 300 or above
};

// One error code an operation knows, and the exception it raises for it.
struct ErrorCodeMapping {
    std::string_view code;
    void (*raise)(); // always throws
};

template <class E> [[noreturn]] void raiseException() {
    throw E();
}

// Raises for the value of an answer's "error" member: "deprecated_app" → DeprecatedAppException,
// "device_revoked" → PersoDeviceRevokedException (unless `withCommonCodes` is false), then the
// operation's own codes, and OtherAPIException carrying the code as it came (a text as is, any
// other JSON value as its JSON text) for anything else.
[[noreturn]] void raiseForErrorCode(const Json &code, std::span<const ErrorCodeMapping> ownCodes,
                                    bool withCommonCodes = true);

// Raises as raiseForErrorCode says when the answer's object has an "error" member, whatever its
// value: a null code is a failure too, never a success.
void raiseForErrorMember(const Json &object, std::span<const ErrorCodeMapping> ownCodes = {},
                         bool withCommonCodes = true);

// Decodes the body when the rule has it examined. Not JSON, or nested deeper than
// json::kMaxDepth: FormatError; not an object: JsonReadError. An "error" member raises as
// raiseForErrorMember says. Gives the object to read the result from, or nothing when the rule
// leaves the body alone.
[[nodiscard]] std::optional<Json> examineAnswer(const TrelvaneApiResponse &answer, AnswerRule rule,
                                                std::span<const ErrorCodeMapping> ownCodes = {});

// The object of an answer examined under the rule "always".
[[nodiscard]] Json examineAlways(const TrelvaneApiResponse &answer,
                                 std::span<const ErrorCodeMapping> ownCodes = {});

} // namespace trelvane
