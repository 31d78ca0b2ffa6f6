#pragma once
// A professional vault enrolled on this device whose data the organisation server still holds in
// the version-5 form: the data is migrated with the master password, then the vault unlocked.

#include "api/pro_records.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstdint>

namespace trelvane::app {

class AppContext;

// True when the vault was migrated and unlocked.
QCoro::Task<bool> migrateRedEvoraThenUnlock(AppContext &app, QPointer<QWidget> context,
                                            std::int64_t vaultIndex,
                                            DeviceAndPasswordChallengeV5 challenges);

} // namespace trelvane::app
