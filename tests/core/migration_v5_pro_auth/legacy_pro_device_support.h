#pragma once
// A device as the previous version left it: its vault list holding one professional vault (user 4)
// and that vault's keychain items, written in the host's files folder.

#include "utils/strict_json.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace trelvane::legacy_pro_test {

// Writes `content` as the file `name` of `folder`, replacing any previous one.
inline void writeFile(const QString &folder, const QString &name, const QByteArray &content) {
    QFile file(QDir(folder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The legacy list with the professional vault of `email` on `deviceId` at `serverUrl`, and its
// device and password backup private keys.
inline void writeLegacyProDevice(const QString &folder, const QString &email,
                                 const QString &deviceId, const QString &serverUrl,
                                 const QByteArray &devicePrivateKey,
                                 const QByteArray &passwordBackupPrivateKey) {
    const Json users =
        Json::array({Json{{"id", 4},
                          {"deviceId", deviceId.toStdString()},
                          {"type", "PRO"},
                          {"email", email.toStdString()},
                          {"config", {{"displayName", "Acme"}, {"isSetupV2", true}}},
                          {"serverUrl", serverUrl.toStdString()},
                          {"deviceMetadata", {{"deviceName", "PC"}, {"appVersion", "5.2.0"}}}}});
    writeFile(folder, QStringLiteral("USERS"), QByteArray::fromStdString(users.dump()));
    writeFile(folder, QStringLiteral("keychain_user4.devicePrivateKey"), devicePrivateKey);
    writeFile(folder, QStringLiteral("keychain_user4.passwordBackupPrivateKey"),
              passwordBackupPrivateKey);
}

} // namespace trelvane::legacy_pro_test
