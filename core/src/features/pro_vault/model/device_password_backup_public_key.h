#pragma once
// One device's password-backup public key, as the professional vault's content lists them: the
// organisation keeps the master password sealed for each listed key.

#include "model/record_fields.h"

namespace trelvane {

#define TRELVANE_DEVICE_PASSWORD_BACKUP_PUBLIC_KEY_FIELDS(F)                                       \
    F(QString, deviceId, Shown)                                                                    \
    F(QString, publicKey, Shown)

// JSON {"deviceId", "publicKey"}, both required; text form
// "DevicePasswordBackupPublicKey(deviceId: …, publicKey: …)".
class DevicePasswordBackupPublicKey {
    TRELVANE_RECORD_DECLARATION(DevicePasswordBackupPublicKey,
                                TRELVANE_DEVICE_PASSWORD_BACKUP_PUBLIC_KEY_FIELDS)
  public:
    DevicePasswordBackupPublicKey(QString deviceId, QString publicKey)
        : DevicePasswordBackupPublicKey(
              Fields{.deviceId = std::move(deviceId), .publicKey = std::move(publicKey)}) {}
};

} // namespace trelvane

template <> struct std::hash<trelvane::DevicePasswordBackupPublicKey> {
    std::size_t operator()(const trelvane::DevicePasswordBackupPublicKey &v) const noexcept {
        return v.hash();
    }
};
