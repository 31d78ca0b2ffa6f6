#pragma once
// Shared by the cryptography tests: the library is initialised once per program, as the engine
// does at start-up, and a few helpers take encrypted texts apart.

#include "cryptography/trelvane_cryptography_v2.h"
#include "testing/await.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace trelvane::crypto_test {

class CryptoTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { trelvane::testing::await(TrelvaneCryptographyV2::init()); }
};

inline QStringList fieldsOf(const QString &text) {
    return text.split(QLatin1Char('-'));
}

inline QByteArray bytesOf(const QString &base64) {
    return QByteArray::fromBase64(base64.toLatin1());
}

inline QString base64Of(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

inline QByteArray fromHex(const char *hex) {
    return QByteArray::fromHex(hex);
}

} // namespace trelvane::crypto_test
