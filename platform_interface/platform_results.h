#pragma once
// Result records and status enumerations of the key-storage operations, and how the host's
// answers are read into them. These answers never raise for a status: failures come back in a
// status or success member with the host's error text.

#include "platform_interface/channel_value.h"

#include <QString>

#include <optional>

namespace trelvane {

enum class BiometryGetStatus {
    ok,
    cancelledByUser,
    failedAuth,
    lockout,
    securityUpdateRequired,
    deviceBusy,
    missingDevice,
    notEnrolled,
    disabledByPolicy,
    otherError,
};

enum class BiometryUpsertStatus { ok, error };

enum class KeychainUpsertStatus { ok, error };

enum class BiometryAvailabilityStatus {
    availableAndEnrolled,
    availableButNotEnrolled,
    notAvailable,
    disabledByPolicy,
    unimplementedPriorToWindows10,
    securityUpdateRequired,
    unsupportedAndroidVersion,
};

// "BiometryGetStatus.ok" and so on.
QString toString(BiometryGetStatus status);
QString toString(BiometryUpsertStatus status);
QString toString(KeychainUpsertStatus status);
QString toString(BiometryAvailabilityStatus status);

// The host's status text of a biometric read; anything else, or none, is otherError.
[[nodiscard]] BiometryGetStatus biometryGetStatusFromHost(const ChannelValue &status);
// The host's availability text; anything else, or none, is notAvailable.
[[nodiscard]] BiometryAvailabilityStatus biometryAvailabilityFromHost(const ChannelValue &answer);

// The diagnostic text forms list the status (or success flag) and the error text, never the item
// value, which is a secret.
struct BiometryGetResult {
    BiometryGetStatus status = BiometryGetStatus::otherError;
    std::optional<QString> error;
    std::optional<QString> itemValue;

    // Answer of "getBiometricSecureItem"; no answer reads as otherError without value or error.
    [[nodiscard]] static BiometryGetResult fromHostAnswer(const ChannelValue &answer);
    QString toString() const;
    bool operator==(const BiometryGetResult &) const = default;
};

struct BiometryUpsertResult {
    BiometryUpsertStatus status = BiometryUpsertStatus::error;
    std::optional<QString> error;

    QString toString() const;
    bool operator==(const BiometryUpsertResult &) const = default;
};

struct KeychainGetResult {
    std::optional<QString> error;
    bool success = false;
    std::optional<QString> itemValue;

    // Answer of "getKeychainItem": "success" absent (or not true) means false.
    [[nodiscard]] static KeychainGetResult fromHostAnswer(const ChannelValue &answer);
    QString toString() const;
    bool operator==(const KeychainGetResult &) const = default;
};

struct KeychainUpsertResult {
    KeychainUpsertStatus status = KeychainUpsertStatus::error;
    std::optional<QString> error;

    // Answer of "upsertBiometricSecureItem": ok exactly when "status" is the text "ok".
    [[nodiscard]] static KeychainUpsertResult fromHostAnswer(const ChannelValue &answer);
    QString toString() const;
    bool operator==(const KeychainUpsertResult &) const = default;
};

struct KeychainDeleteResult {
    std::optional<QString> error;
    bool success = false;

    QString toString() const;
    bool operator==(const KeychainDeleteResult &) const = default;
};

} // namespace trelvane
