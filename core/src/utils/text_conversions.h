#pragma once
// Small text conversions shared by the engine.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace trelvane {

// The UTF-8 bytes of the text; a lone surrogate is encoded as U+FFFD.
[[nodiscard]] std::vector<std::uint8_t> utf8EncodedUnsignedBytes(QStringView text);
// The same bytes as signed values (a byte of 128 or more becomes that value minus 256).
[[nodiscard]] std::vector<std::int8_t> utf8EncodedSignedBytes(QStringView text);

// The text without every character that is not an ASCII digit.
[[nodiscard]] QString removeNonNumericCharacters(QStringView text);

// Standard Base64 (RFC 4648, padded) after every character outside A-Z, a-z, 0-9, "+", "/" and "="
// has been dropped; line breaks and blanks are thus ignored. Throws TextFormatError when what
// remains is not Base64.
[[nodiscard]] QByteArray safeBase64Decode(QStringView text);

} // namespace trelvane
