/*
 * Decides whether an answer's body is read at all, decodes it, and turns its "error" member into
 * an exception. An operation gives examineAnswer a rule and its own code table; the decoded object
 * then goes through raiseForErrorMember to raiseForErrorCode. The error check runs before the
 * object is returned, so a caller that receives an object knows it has no "error" member. Nothing
 * is kept between calls.
 */
#include "api/trelvane_api_answers.h"

#include "api/perso_json.h"
#include "exceptions/trelvane_core_exception.h"

namespace trelvane {

QString toString(ApiVersion version) {
    return version == ApiVersion::v1 ? QStringLiteral("_ApiVersion.v1")
                                     : QStringLiteral("_ApiVersion.v2");
}

namespace {

// Searched before an operation's own table, so an own entry for one of these codes takes effect
// only when withCommonCodes is false.
constexpr ErrorCodeMapping kCommonCodes[] = {
    {"deprecated_app", &raiseException<DeprecatedAppException>},
    {"device_revoked", &raiseException<PersoDeviceRevokedException>},
};

bool isExamined(const TrelvaneApiResponse &answer, AnswerRule rule) {
    switch (rule) {
    case AnswerRule::always:
        return true;
    case AnswerRule::statusNot2xx:
        return answer.statusCode < 200 || answer.statusCode >= 300;
    case AnswerRule::bodyNotEmpty:
        return !answer.body.isEmpty();
    // Falls to the return below the switch. Unlike statusNot2xx it leaves statuses under 200
    // alone: 199 is examined there but not here, 302 under both.
    case AnswerRule::status300OrMore:
        break;
    }
    return answer.statusCode >= 300;
}

} // namespace

void raiseForErrorCode(const Json &code, std::span<const ErrorCodeMapping> ownCodes,
                       bool withCommonCodes) {
    if (code.is_string()) {
        const auto &text = code.get_ref<const std::string &>();
        if (withCommonCodes) {
            for (const auto &mapping : kCommonCodes) {
                if (text == mapping.code) {
                    mapping.raise();
                }
            }
        }
        for (const auto &mapping : ownCodes) {
            if (text == mapping.code) {
                mapping.raise();
            }
        }
        throw OtherAPIException(json::toQString(text));
    }
    // A code that is not a text skips both tables: 42 is carried as "42" and null as "null".
    throw OtherAPIException(json::toQString(code.dump()));
}

void raiseForErrorMember(const Json &object, std::span<const ErrorCodeMapping> ownCodes,
                         bool withCommonCodes) {
    if (const Json *error = json::find(object, "error")) {
        raiseForErrorCode(*error, ownCodes, withCommonCodes);
    }
}

std::optional<Json> examineAnswer(const TrelvaneApiResponse &answer, AnswerRule rule,
                                  std::span<const ErrorCodeMapping> ownCodes) {
    if (!isExamined(answer, rule)) {
        return std::nullopt;
    }
    Json object = decodeJsonObject(answer.body);
    raiseForErrorMember(object, ownCodes);
    return object;
}

Json examineAlways(const TrelvaneApiResponse &answer, std::span<const ErrorCodeMapping> ownCodes) {
    // The dereference relies on "always" never giving nullopt; with any other rule the optional
    // could be empty.
    return *examineAnswer(answer, AnswerRule::always, ownCodes);
}

} // namespace trelvane
