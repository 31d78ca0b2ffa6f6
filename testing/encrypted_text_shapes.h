#pragma once
// Shapes of the encrypted texts a client sends to the server stand-ins. The stand-ins never
// decrypt anything, like the real servers; they only check that a text has the layout the
// client's own readers need, so that a client fault shows at the upload and not on another
// device much later.

#include <QByteArray>
#include <QString>

#include <optional>

namespace trelvane::testing {

// Standard padded Base64 that decodes and encodes back to the same text; nothing otherwise.
[[nodiscard]] std::optional<QByteArray> decodeStrictBase64(const QString &text);

// The fields of a "formatP003" password text. Challenge and response are both empty when the
// text was written without challenge.
struct PasswordTextFields {
    QString algorithm;
    qint64 cpuCost = 0;
    qint64 memoryCost = 0;
    QString salt;
    QString passwordChallenge;
    QString challengeResponse;
};

// Reads a "formatP003" text written with a password challenge (fields 5 and 6 filled). A text
// without challenge stored on an organisation server would make every later login fail, so it
// is refused like a malformed one.
[[nodiscard]] std::optional<PasswordTextFields> parsePasswordTextWithChallenge(const QString &text);

// A "formatP003" text written without challenge (fields 5 and 6 empty), as everything the
// personal engine exchanges between devices and contacts is.
[[nodiscard]] bool isPasswordTextWithoutChallenge(const QString &text);

// A "formatK002" secret-key text: tag, 24-byte nonce, then at least the 16-byte tag.
[[nodiscard]] bool isSecretKeyText(const QString &text);

} // namespace trelvane::testing
