/*
 * Converts between the format enum and text, but the two directions do not mirror each other.
 * Printing gives the qualified enumerator name, while parsing reads the tag that opens a stored
 * text and rejects such a name.
 */
#include "cryptography/password_encrypted_data_format.h"

#include "cryptography/crypto_errors.h"

namespace trelvane {

QString toString(PasswordEncryptedDataFormat format) {
    switch (format) {
    case PasswordEncryptedDataFormat::deprecatedP002:
        return QStringLiteral("PasswordEncryptedDataFormat.deprecatedP002");
    case PasswordEncryptedDataFormat::p003:
        return QStringLiteral("PasswordEncryptedDataFormat.p003");
    }
    // Reached only by a value outside the enumerators; the result is then a null QString.
    return {};
}

PasswordEncryptedDataFormat XPasswordEncryptedDataFormat::fromString(const QString &text) {
    if (text.startsWith(QLatin1String("formatP002"))) {
        return PasswordEncryptedDataFormat::deprecatedP002;
    }
    if (text.startsWith(QLatin1String("formatP003"))) {
        return PasswordEncryptedDataFormat::p003;
    }
    throw UnimplementedFormatError("Unknown format in XPasswordEncryptionDataFormat.fromString");
}

} // namespace trelvane
