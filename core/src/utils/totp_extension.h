#pragma once
// Time-based one-time passwords (RFC 6238): otpauth links and current codes.

#include "utils/uri.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace trelvane {

// The parameters a TOTP descriptor holds. Null members take their defaults when a code is made.
struct TotpParameters {
    QString secret;
    std::optional<QString> algorithm; // "SHA1", "SHA256" or "SHA512"
    std::optional<int> digits;        // 6 when null
    std::optional<int> period;        // seconds, 30 when null
};

// What an otpauth link gives.
struct TotpLinkData {
    QString issuer;
    TotpParameters descriptor;
    QString userName;
};

// Parameters that no code can be made from: a period of 0 or less, or a digit count outside 6-10.
class InvalidTotpKeyError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

namespace TotpExtension {

inline constexpr int kMinDigits = 6;
inline constexpr int kMaxDigits = 10;

// True for scheme "otpauth" and host "totp" (any case) with a query member "secret", even empty.
[[nodiscard]] bool validateTotpUri(const Uri &link);

// The descriptor's parameters of a validated link: "secret" as is, "algorithm" as is or null,
// "digits" and "period" as decimal integers or null. Throws TextFormatError when "digits" or
// "period" is not an integer.
[[nodiscard]] TotpParameters totpParametersFromValidatedUri(const Uri &link);

// Issuer, descriptor and user name of an otpauth link. The label "issuer:user" gives both
// (anything after a second ":" is dropped); a label without ":" is the issuer, and without a
// label the query member "issuer" is. The user name is then empty.
// Throws std::invalid_argument for a link that does not validate, TextFormatError for a
// non-integer "digits" or "period" and InvalidTotpKeyError for values no code can be made from.
[[nodiscard]] TotpLinkData extractDataFromUri(const Uri &link);

// The code at `nowMsSinceEpoch`. A secret that is not Base32 is used as its UTF-8 bytes.
// Throws InvalidTotpKeyError for a period of 0 or less or a digit count outside 6-10.
[[nodiscard]] QString generateTotp(const TotpParameters &descriptor, qint64 nowMsSinceEpoch);
// The current code.
[[nodiscard]] QString generateTotp(const TotpParameters &descriptor);

// Seconds already elapsed in the current half-minute, 1 to 30, from the second of the minute.
[[nodiscard]] int remainingTotpSeconds(int secondOfMinute);
// The same from the local clock.
[[nodiscard]] int remainingTotpSeconds();

} // namespace TotpExtension

} // namespace trelvane
