#pragma once
// Opening a vault chosen on the vault list: unlocking it (password, professional login, offline
// copy, first data) and then showing its vault screen.

#include "api/pro_records.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstdint>

namespace trelvane::app {

class AppContext;
class Screen;

// `from`: the page the choice was made on (the vault list); the flow ends silently when it goes.
// On success the vault becomes the current vault, and only then is its vault screen pushed.
QCoro::Task<void> onVaultSelected(AppContext &app, QPointer<Screen> from, std::int64_t vaultIndex,
                                  bool isPro);

struct UnlockOptions {
    // Only proves that the user knows the master password: the vault stays locked.
    bool doNotKeepVaultUnlocked = false;
    // Leaves "Forgotten password" out of the password dialog.
    bool preventForgottenPassword = false;
};

// Each tries the cheapest way first (no password, biometry) and the master password last; true
// when the vault was unlocked (or the password proved). None sets the current vault or pushes a
// screen: the caller does. `context` is the page the flow runs for.
QCoro::Task<bool> unlockPersoVault(AppContext &app, QPointer<QWidget> context,
                                   std::int64_t vaultIndex, UnlockOptions options = {});
QCoro::Task<bool> unlockRedEvora(AppContext &app, QPointer<QWidget> context,
                                 std::int64_t vaultIndex, DeviceAndPasswordChallenge challenge,
                                 UnlockOptions options = {});
// From the vault's offline copy; false with nothing shown when it has none.
QCoro::Task<bool> unlockRedEvoraOffline(AppContext &app, QPointer<QWidget> context,
                                        std::int64_t vaultIndex);

// The first data of a professional vault whose enrolment was just validated: a new master
// password, then the vault's data on the organisation server.
QCoro::Task<void> setPasswordAndCreateRedEvora(AppContext &app, QPointer<Screen> from,
                                               std::int64_t vaultIndex, DeviceChallenge challenge);

// The title of the master-password dialog of an unlock, translated.
QString unlockTitle();

// Whether this device offers biometric unlock: never on Linux.
bool biometryAvailableProvider();

} // namespace trelvane::app
