#pragma once
// Which password format a stored text uses; it decides how a challenge response is keyed.

#include <QString>

namespace trelvane {

enum class PasswordEncryptedDataFormat { deprecatedP002, p003 };

// "PasswordEncryptedDataFormat.p003", …
QString toString(PasswordEncryptedDataFormat format);

struct XPasswordEncryptedDataFormat {
    // By prefix of the stored text, "formatP002" tested first; any other text raises
    // UnimplementedFormatError.
    [[nodiscard]] static PasswordEncryptedDataFormat fromString(const QString &text);
};

} // namespace trelvane
