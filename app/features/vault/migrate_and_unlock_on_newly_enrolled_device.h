#pragma once
// A professional vault enrolled on this device whose data the organisation server still holds in
// the version-5 form: the data is migrated with the master password, then the vault unlocked.

#include "api/pro_records.h"
#include "app/features/vault_selection/password_dialog.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstdint>

namespace trelvane::app {

class AppContext;

// True when the vault was migrated and unlocked. The password comes from biometry when the vault
// keeps it there, else from the password dialog (no "Forgotten password": the legacy data cannot
// be reset from here).
QCoro::Task<bool> migrateRedEvoraThenUnlock(AppContext &app, QPointer<QWidget> context,
                                            std::int64_t vaultIndex,
                                            DeviceAndPasswordChallengeV5 challenges);

// Converts the vault's legacy server data and unlocks it under the loading overlay: no error on
// success, else the engine error that stopped it (any other failure as an UnhandledException).
QCoro::Task<PasswordCheckResult> _migrateAndUnlock(AppContext &app, std::int64_t vaultIndex,
                                                   DeviceAndPasswordChallengeV5 challenges,
                                                   QString password);

// The password dialog, each typed password tried by _migrateAndUnlock; true once one worked,
// false when the dialog was closed without one.
QCoro::Task<bool>
_attemptMigratingAndUnlockingRedEvoraWithPassword(AppContext &app, QPointer<QWidget> context,
                                                  std::int64_t vaultIndex,
                                                  DeviceAndPasswordChallengeV5 challenges);

} // namespace trelvane::app
