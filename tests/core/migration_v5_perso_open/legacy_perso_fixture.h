#pragma once
// Writes legacy personal vaults into a data folder as the previous generation left them: the
// content encrypted with the host's legacy cipher under a key derived from the password, the
// salt in the legacy keychain file and/or the salt file, and the marker files.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace trelvane::testing {

class LegacyPersoFolder {
  public:
    enum class SaltIn { keychain, file, nowhere };

    explicit LegacyPersoFolder(QString folder) : m_folder(std::move(folder)) {}

    // "user<id>.DATA" holding `content` encrypted under PBKDF2(password, salt, 50000, 64); the
    // salt's Base64 text (or `saltText` when given, which must decode to `salt`) where asked.
    void writeVault(std::int64_t id, const QString &password, const QString &content, SaltIn saltIn,
                    const QByteArray &salt = defaultSalt(), const QString &saltText = {}) const;
    // Any legacy file (markers, a second salt), by its bare name.
    void write(const QString &name, const QByteArray &bytes) const;
    // The legacy keychain item of that key, as the previous generation stored it.
    void writeKeychainItem(const QString &itemKey, const QByteArray &bytes) const;

    static QByteArray defaultSalt() { return QByteArrayLiteral("sixteen-byte-slt"); }

  private:
    QString m_folder;
};

} // namespace trelvane::testing
