#pragma once
// The TOTP parameters of an internet account, and their JSON object {"s"[,"a"][,"d"][,"p"]}
// used both in stored records ("totpV2") and in events ("totp").

#include "utils/strict_json.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace trelvane {

class TotpUrlDescriptor {
  public:
    struct Fields {
        QString secret;                     // as received, Base32 in practice
        std::optional<QString> algorithm;   // as received; "SHA1", "SHA256", "SHA512" known
        std::optional<std::int64_t> digits; // null means 6
        std::optional<std::int64_t> period; // seconds; null means 30
        friend bool operator==(const Fields &, const Fields &) = default;
    };

    TotpUrlDescriptor() = default;
    explicit TotpUrlDescriptor(Fields fields) : m_f(std::move(fields)) {}

    // A key typed by hand: the secret alone.
    static TotpUrlDescriptor fromSecret(QString secret);
    // From an otpauth link already validated by the TOTP module: query members "secret",
    // "algorithm", "digits", "period". Raises FormatError when digits or period is not a decimal
    // integer.
    [[nodiscard]] static TotpUrlDescriptor fromValidatedUri(const QUrl &uri);

    const QString &secret() const { return m_f.secret; }
    const std::optional<QString> &algorithm() const { return m_f.algorithm; }
    const std::optional<std::int64_t> &digits() const { return m_f.digits; }
    const std::optional<std::int64_t> &period() const { return m_f.period; }
    const Fields &fields() const { return m_f; }

    // Compared by value: an event that comes back from the server must be recognised as the same
    // event, whoever built its descriptor.
    friend bool operator==(const TotpUrlDescriptor &, const TotpUrlDescriptor &) = default;
    std::size_t hash() const;
    // For logs: the secret is never shown.
    QString toString() const;

  private:
    Fields m_f;
};

// The descriptor's JSON object: "s" always, "a", "d", "p" only when present, in that order.
class TotpDescriptorConverter {
  public:
    static Json toJson(const TotpUrlDescriptor &descriptor);
    // "s" a required text; "a" text or null; "d" and "p" integers or null. Raises JsonReadError.
    [[nodiscard]] static TotpUrlDescriptor fromJson(const Json &object);
};

} // namespace trelvane
