#pragma once
// The TOTP parameters of an internet account, and their JSON object {"s"[,"a"][,"d"][,"p"]}
// used both in stored records ("totpV2") and in events ("totp").

#include "utils/strict_json.h"
#include "utils/totp_extension.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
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

    TotpUrlDescriptor();
    // Copied, never moved: a moved-from descriptor would hold nothing to read.
    TotpUrlDescriptor(const TotpUrlDescriptor &) = default;
    TotpUrlDescriptor &operator=(const TotpUrlDescriptor &) = default;
    explicit TotpUrlDescriptor(Fields fields)
        : m_f(std::make_shared<const Fields>(std::move(fields))) {}

    // A key typed by hand: the secret alone.
    static TotpUrlDescriptor fromSecret(QString secret);
    // From an otpauth link already validated by the TOTP module: query members "secret",
    // "algorithm", "digits", "period". Raises FormatError when digits or period is not a decimal
    // integer.
    [[nodiscard]] static TotpUrlDescriptor fromValidatedUri(const Uri &uri);
    [[nodiscard]] static TotpUrlDescriptor fromParameters(const TotpParameters &parameters);
    // Raises InvalidTotpKeyError for values no code can be made from.
    [[nodiscard]] TotpParameters toParameters() const;
    // The code of this moment (RFC 6238).
    [[nodiscard]] QString currentCode() const;

    const QString &secret() const { return m_f->secret; }
    const std::optional<QString> &algorithm() const { return m_f->algorithm; }
    const std::optional<std::int64_t> &digits() const { return m_f->digits; }
    const std::optional<std::int64_t> &period() const { return m_f->period; }
    const Fields &fields() const { return *m_f; }

    // Compared by value: an event that comes back from the server must be recognised as the same
    // event, whoever built its descriptor.
    friend bool operator==(const TotpUrlDescriptor &a, const TotpUrlDescriptor &b) {
        return a.m_f == b.m_f || *a.m_f == *b.m_f;
    }
    std::size_t hash() const;
    // For logs: the secret is never shown.
    QString toString() const;

  private:
    // Never changed once made, so copies share it: every account and event holds a descriptor,
    // most of them none, and a handle is all an absent one then costs them.
    std::shared_ptr<const Fields> m_f;
};

// The descriptor's JSON object: "s" always, "a", "d", "p" only when present, in that order.
class TotpDescriptorConverter {
  public:
    static Json toJson(const TotpUrlDescriptor &descriptor);
    // "s" a required text; "a" text or null; "d" and "p" integers or null. Raises JsonReadError.
    [[nodiscard]] static TotpUrlDescriptor fromJson(const Json &object);
};

} // namespace trelvane
