// The legacy cipher refuses altered texts because their tag does not verify, not merely because
// the altered plain text happens not to be UTF-8: each alteration below still decrypts to valid
// UTF-8 (the tag alone changed, or an IV byte flipped over ASCII text), so only the tag check
// can refuse it.
#include "linux/legacy_cipher.h"

#include <gtest/gtest.h>

#include <functional>

using trelvane::host::LegacyCipher;

namespace {

const QString kAsciiMessage = QStringLiteral("an ASCII message of two blocks, all plain text");

QByteArray key() {
    QByteArray key(LegacyCipher::kKeyLength, Qt::Uninitialized);
    for (int i = 0; i < key.size(); ++i) {
        key[i] = static_cast<char>(i * 7 + 1);
    }
    return key;
}

QByteArray decoded(const QString &text) {
    return QByteArray::fromBase64(text.toLatin1());
}
QString encoded(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

struct Alteration {
    const char *name;
    // Alters the sealed bytes; `at` is where IV || CT || TAG starts (after a password's salt).
    std::function<void(QByteArray &sealed, qsizetype at)> alter;
};

const Alteration kAlterations[] = {
    {"last tag byte", [](QByteArray &s, qsizetype) { s[s.size() - 1] = char(s.back() ^ 0x01); }},
    {"first tag byte",
     [](QByteArray &s, qsizetype) {
         const qsizetype tag = s.size() - LegacyCipher::kTagLength;
         s[tag] = char(s[tag] ^ 0x80);
     }},
    // CBC: flipping bit 0 of IV byte k flips bit 0 of plain byte k, which keeps ASCII text ASCII.
    {"IV byte over ASCII text",
     [](QByteArray &s, qsizetype at) { s[at + 3] = char(s[at + 3] ^ 1); }},
};

} // namespace

TEST(LegacyCipherTamper, KeyTextsWithAnAlteredTagOrIvAreRefused) {
    const QString text = LegacyCipher::encryptWithKey(kAsciiMessage, key());
    ASSERT_EQ(LegacyCipher::decryptWithKey(text, key()), kAsciiMessage);
    for (const Alteration &alteration : kAlterations) {
        QByteArray sealed = decoded(text);
        alteration.alter(sealed, 0);
        EXPECT_EQ(LegacyCipher::decryptWithKey(encoded(sealed), key()), std::nullopt)
            << alteration.name;
    }
}

TEST(LegacyCipherTamper, PasswordTextsWithAnAlteredTagOrIvAreRefused) {
    const QString password = QStringLiteral("correct horse");
    const QString text = LegacyCipher::encryptWithPassword(kAsciiMessage, password);
    ASSERT_EQ(LegacyCipher::decryptWithPassword(text, password), kAsciiMessage);
    for (const Alteration &alteration : kAlterations) {
        QByteArray sealed = decoded(text);
        alteration.alter(sealed, LegacyCipher::kSaltLength);
        EXPECT_EQ(LegacyCipher::decryptWithPassword(encoded(sealed), password), std::nullopt)
            << alteration.name;
    }
}
