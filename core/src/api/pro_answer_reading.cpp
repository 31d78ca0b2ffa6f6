/*
 * Applies an operation's row of data to a server answer. examine runs the status checks first,
 * then decodes the body, looks for a device challenge if the operation answers them, and last
 * turns the error code into an exception or lets the answer through. The caller gets back nothing
 * to read, a challenge to sign, or an object to read its result from. The other public functions
 * read single members or raise exceptions from them.
 */
#include "api/pro_answer_reading.h"

namespace trelvane::pro {

namespace {

// An unused slot in checks holds the range 1 to 0, which no status can meet, so it is passed over.
bool applies(const StatusCheck &check, const TrelvaneApiResponse &response) {
    return response.statusCode >= check.from && response.statusCode <= check.to &&
           (!check.onlyEmptyBody || response.body.isEmpty());
}

// Raises for every verdict but `done`.
void apply(Verdict verdict, const TrelvaneApiResponse &response) {
    switch (verdict) {
    case Verdict::done:
        return;
    case Verdict::reasonPhrase:
        throw withReasonPhrase(response);
    case Verdict::notFound:
        throw ProServerNotFoundException();
    case Verdict::serverInternalError:
        throw ServerInternalErrorException();
    // Leaves the switch for the throw below; status 204 gives "Empty response - 204".
    case Verdict::emptyResponse:
        break;
    }
    throw OtherAPIException(QStringLiteral("Empty response - ") +
                            QString::number(response.statusCode));
}

// With kGetPasswordBackup, "expired" raises its own exception, an unknown code raises the reason
// phrase, and an absent code simply returns.
void raiseForErrorCode(const Json &object, const TrelvaneApiResponse &response,
                       const Operation &operation) {
    const std::optional<QString> code = operation.errorMember == ErrorMember::text
                                            ? json::optionalText(object, "error")
                                            : textIfText(object, "error");
    if (!code) {
        return;
    }
    for (const ErrorCode &known : operation.codes) {
        // Unused slots have a null code, so the table ends at the first one.
        if (known.code == nullptr) {
            break;
        }
        if (*code == QLatin1String(known.code)) {
            // A known code without a raise function goes back to the operation, and otherCodes is
            // not consulted.
            if (known.raise != nullptr) {
                known.raise(object);
            }
            return;
        }
    }
    switch (operation.otherCodes) {
    case OtherCodes::readOn:
        return;
    case OtherCodes::reasonPhrase:
        throw withReasonPhrase(response);
    case OtherCodes::carried:
        break;
    }
    throw OtherAPIException(*code);
}

} // namespace

void raiseAuthBlocked(const Json &answer) {
    const auto date = DateTime::parse(json::requireText(answer, "nextRetryDate"));
    if (!date) {
        throw JsonReadError("nextRetryDate", "invalid date-time text");
    }
    throw AuthBlockedException(date->toQDateTime());
}

QString uploadedToken(const Json &answer) {
    if (const auto lastUpdatedAt = textIfText(answer, "lastUpdatedAt")) {
        return *lastUpdatedAt;
    }
    throw OtherAPIException(kBadResponse);
}

void raiseCarryingCode(const Json &answer) {
    throw OtherAPIException(json::requireText(answer, "error"));
}

Examined examine(const TrelvaneApiResponse &response, const Operation &operation) {
    for (const StatusCheck &check : operation.checks) {
        if (applies(check, response)) {
            // Returns only for Verdict::done, so the empty result below means success with the
            // body unread.
            apply(check.verdict, response);
            return {};
        }
    }
    Json object = decodeObject(response);
    if (operation.answersDeviceChallenges) {
        if (auto challenge = textIfText(object, "deviceChallenge")) {
            return {std::move(object), std::move(challenge)};
        }
    }
    raiseForErrorCode(object, response, operation);
    return {std::move(object), std::nullopt};
}

Json decodeObject(const TrelvaneApiResponse &response) {
    // Kept in a local because the string_view given to the parser points into its bytes.
    const QByteArray utf8 = response.body.toUtf8();
    Json decoded;
    try {
        decoded =
            json::parse(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    } catch (const JsonDepthError &) {
        throw;
    } catch (const nlohmann::json::exception &) {
        throw FormatError("the server's answer is not JSON");
    }
    json::requireObject(decoded, "answer");
    return decoded;
}

// The values false, 0 and "" count as present.
bool has(const Json &object, std::string_view name) {
    const Json *value = json::find(object, name);
    return value != nullptr && !value->is_null();
}

// A missing or non-text "error" gives an empty optional, which equals no text, so the result is
// false.
bool errorIs(const Json &object, const char *code) {
    return textIfText(object, "error") == QLatin1String(code);
}

std::optional<QString> textIfText(const Json &object, std::string_view name) {
    const Json *value = json::find(object, name);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return json::toQString(value->get_ref<const std::string &>());
}

} // namespace trelvane::pro
