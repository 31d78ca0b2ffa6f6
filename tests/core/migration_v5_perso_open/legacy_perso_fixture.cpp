/*
 * Turns a password, a salt and a text into the encrypted content file and the salt entry from
 * which a legacy vault is opened. The key is derived first and used to encrypt the content. Every
 * file, the keychain item included, then goes through one writer that creates the folder and
 * replaces a file of the same name.
 */
#include "legacy_perso_fixture.h"

#include "linux/legacy_cipher.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace trelvane::testing {

using host::LegacyCipher;

void LegacyPersoFolder::writeVault(std::int64_t id, const QString &password, const QString &content,
                                   SaltIn saltIn, const QByteArray &salt,
                                   const QString &saltText) const {
    const QString base = QStringLiteral("user%1").arg(id);
    const QByteArray key = LegacyCipher::deriveBits(
        password, salt, LegacyCipher::kPasswordIterations, LegacyCipher::kKeyLength);
    write(base + QStringLiteral(".DATA"), LegacyCipher::encryptWithKey(content, key).toUtf8());
    // `saltText` changes only what is stored; the key above is always derived from `salt`.
    const QByteArray saltFileText = saltText.isEmpty() ? salt.toBase64() : saltText.toUtf8();
    switch (saltIn) {
    case SaltIn::keychain:
        writeKeychainItem(base + QStringLiteral(".keySalt"), saltFileText);
        break;
    case SaltIn::file:
        write(base + QStringLiteral(".KEY_SALT"), saltFileText);
        break;
    case SaltIn::nowhere:
        break;
    }
}

void LegacyPersoFolder::write(const QString &name, const QByteArray &bytes) const {
    ASSERT_TRUE(QDir().mkpath(m_folder));
    QFile file(QDir(m_folder).filePath(name));
    // A failed assertion leaves only this function, so writeVault still goes on to its next file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void LegacyPersoFolder::writeKeychainItem(const QString &itemKey, const QByteArray &bytes) const {
    write(QStringLiteral("keychain_") + itemKey, bytes);
}

} // namespace trelvane::testing
