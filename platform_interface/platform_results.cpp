/*
 * Turns the host's answers to key-storage calls into result records, and statuses and records into
 * diagnostic text. Reading is lenient about shape: an answer that is not a map, or a status that
 * is not known, falls back to a failure value instead of raising. The two text tables drive the
 * status lookups, while separate name arrays, indexed by enumerator, drive the printed forms. An
 * error or item value of a wrong type inside a map does raise, through the shared channel reader.
 */
#include "platform_interface/platform_results.h"

#include <array>
#include <utility>

namespace trelvane {

namespace {

// The host's texts differ from the printed names: "user_cancelled" is read as cancelledByUser and
// printed that way. otherError has no row because it is the fallback. The array size must equal
// the number of rows, since a larger one would leave null text pointers for the lookup to compare
// with.
const std::array<std::pair<const char *, BiometryGetStatus>, 9> kBiometryGetTexts{{
    {"ok", BiometryGetStatus::ok},
    {"user_cancelled", BiometryGetStatus::cancelledByUser},
    {"auth_failed", BiometryGetStatus::failedAuth},
    {"lockout", BiometryGetStatus::lockout},
    {"security_update_required", BiometryGetStatus::securityUpdateRequired},
    {"device_busy", BiometryGetStatus::deviceBusy},
    {"device_not_present", BiometryGetStatus::missingDevice},
    {"not_enrolled", BiometryGetStatus::notEnrolled},
    {"disabled_by_policy", BiometryGetStatus::disabledByPolicy},
}};

// Row order does not matter here, but the size must match the rows as in the table above.
// notAvailable has its own row and is also what unknown texts become.
const std::array<std::pair<const char *, BiometryAvailabilityStatus>, 7> kAvailabilityTexts{{
    {"available_and_enrolled", BiometryAvailabilityStatus::availableAndEnrolled},
    {"available_but_not_enrolled", BiometryAvailabilityStatus::availableButNotEnrolled},
    {"not_available", BiometryAvailabilityStatus::notAvailable},
    {"disabled_by_policy", BiometryAvailabilityStatus::disabledByPolicy},
    {"unimplemented_prior_to_windows10", BiometryAvailabilityStatus::unimplementedPriorToWindows10},
    {"security_update_required", BiometryAvailabilityStatus::securityUpdateRequired},
    {"unsupported_android_version", BiometryAvailabilityStatus::unsupportedAndroidVersion},
}};

// An absent error prints as null, without quotes, so it looks the same as an error whose text is
// "null".
QString optionalForm(const std::optional<QString> &text) {
    return text.value_or(QStringLiteral("null"));
}

QString boolForm(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Members of a map answer, or nothing when the answer is not a map.
const ChannelValue &memberOrNull(const ChannelValue &answer, const char *member) {
    // Static because a reference to it is returned and must outlive the call. A found member is
    // returned as a reference into the answer, which therefore has to stay alive.
    static const ChannelValue null;
    if (!answer.is_object()) {
        return null;
    }
    auto it = answer.find(member);
    return it == answer.end() ? null : *it;
}

std::optional<QString> optionalTextOf(const ChannelValue &answer, const char *member) {
    // The map test comes first because optionalText raises on a value that is not a map, while a
    // missing answer should read as no text.
    return answer.is_object() ? optionalText(answer, member) : std::nullopt;
}

} // namespace

QString toString(BiometryGetStatus status) {
    // Indexed by the enumerator's number, so the names must keep the order of the enum:
    // missingDevice is 6 and picks the seventh name. An enumerator added without a name here would
    // read past the end.
    static const char *const names[] = {"ok",
                                        "cancelledByUser",
                                        "failedAuth",
                                        "lockout",
                                        "securityUpdateRequired",
                                        "deviceBusy",
                                        "missingDevice",
                                        "notEnrolled",
                                        "disabledByPolicy",
                                        "otherError"};
    return QStringLiteral("BiometryGetStatus.") +
           QString::fromLatin1(names[static_cast<int>(status)]);
}

QString toString(BiometryUpsertStatus status) {
    return status == BiometryUpsertStatus::ok ? QStringLiteral("BiometryUpsertStatus.ok")
                                              : QStringLiteral("BiometryUpsertStatus.error");
}

QString toString(KeychainUpsertStatus status) {
    return status == KeychainUpsertStatus::ok ? QStringLiteral("KeychainUpsertStatus.ok")
                                              : QStringLiteral("KeychainUpsertStatus.error");
}

QString toString(BiometryAvailabilityStatus status) {
    // The same order rule holds: securityUpdateRequired is 5 and picks the sixth name.
    static const char *const names[] = {
        "availableAndEnrolled",     "availableButNotEnrolled",       "notAvailable",
        "disabledByPolicy",         "unimplementedPriorToWindows10", "securityUpdateRequired",
        "unsupportedAndroidVersion"};
    return QStringLiteral("BiometryAvailabilityStatus.") +
           QString::fromLatin1(names[static_cast<int>(status)]);
}

BiometryGetStatus biometryGetStatusFromHost(const ChannelValue &status) {
    if (status.is_string()) {
        const auto &text = status.get_ref<const std::string &>();
        for (const auto &[hostText, value] : kBiometryGetTexts) {
            // The match is exact and case-sensitive, so "OK" ends as otherError.
            if (text == hostText) {
                return value;
            }
        }
    }
    return BiometryGetStatus::otherError;
}

BiometryAvailabilityStatus biometryAvailabilityFromHost(const ChannelValue &answer) {
    // The answer itself is the text here, not a map with a status member; a map gives
    // notAvailable.
    if (answer.is_string()) {
        const auto &text = answer.get_ref<const std::string &>();
        for (const auto &[hostText, value] : kAvailabilityTexts) {
            if (text == hostText) {
                return value;
            }
        }
    }
    return BiometryAvailabilityStatus::notAvailable;
}

BiometryGetResult BiometryGetResult::fromHostAnswer(const ChannelValue &answer) {
    BiometryGetResult result;
    // An answer holding only status "lockout" and error "wait" gives lockout, that error and no
    // item value. The item value is copied whatever the status, so callers must look at the status
    // first.
    result.status = biometryGetStatusFromHost(memberOrNull(answer, "status"));
    result.error = optionalTextOf(answer, "error");
    result.itemValue = optionalTextOf(answer, "itemValue");
    return result;
}

QString BiometryGetResult::toString() const {
    // Both texts go into one arg call, so a "%1" or "%2" inside the error is printed as it is and
    // not replaced. The namespace is spelled out because the member toString hides the free
    // functions.
    return QStringLiteral("{status: %1, error: %2}")
        .arg(trelvane::toString(status), optionalForm(error));
}

QString BiometryUpsertResult::toString() const {
    return QStringLiteral("{status: %1, error: %2}")
        .arg(trelvane::toString(status), optionalForm(error));
}

KeychainGetResult KeychainGetResult::fromHostAnswer(const ChannelValue &answer) {
    KeychainGetResult result;
    const ChannelValue &success = memberOrNull(answer, "success");
    // The type test guards get, which raises on a value that is not a boolean. A number 1 or a
    // text "true" counts as failure.
    result.success = success.is_boolean() && success.get<bool>();
    result.error = optionalTextOf(answer, "error");
    result.itemValue = optionalTextOf(answer, "itemValue");
    return result;
}

QString KeychainGetResult::toString() const {
    return QStringLiteral("{success: %1, error: %2}").arg(boolForm(success), optionalForm(error));
}

KeychainUpsertResult KeychainUpsertResult::fromHostAnswer(const ChannelValue &answer) {
    KeychainUpsertResult result;
    const ChannelValue &status = memberOrNull(answer, "status");
    // The string test must come before get_ref, which raises for other kinds. A missing status
    // therefore reads as error, even when no error text came with it.
    result.status = status.is_string() && status.get_ref<const std::string &>() == "ok"
                        ? KeychainUpsertStatus::ok
                        : KeychainUpsertStatus::error;
    result.error = optionalTextOf(answer, "error");
    return result;
}

QString KeychainUpsertResult::toString() const {
    return QStringLiteral("{status: %1, error: %2}")
        .arg(trelvane::toString(status), optionalForm(error));
}

QString KeychainDeleteResult::toString() const {
    // The item that was to be deleted is not part of the record, so only the flag and the error
    // can be printed.
    return QStringLiteral("{success: %1, error: %2}").arg(boolForm(success), optionalForm(error));
}

} // namespace trelvane
