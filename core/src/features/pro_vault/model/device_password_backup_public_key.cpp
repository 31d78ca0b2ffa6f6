/*
 * Defines the record from the same field list its declaration expands.
 */
#include "features/pro_vault/model/device_password_backup_public_key.h"

namespace trelvane {
TRELVANE_RECORD_DEFINITION(DevicePasswordBackupPublicKey,
                           TRELVANE_DEVICE_PASSWORD_BACKUP_PUBLIC_KEY_FIELDS)
} // namespace trelvane
