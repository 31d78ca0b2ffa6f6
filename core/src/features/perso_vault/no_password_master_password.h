#pragma once
// The master password of every personal vault that has none: a build setting of four ASCII
// digits. It must be the same in every build, since other devices, pairing codes and migrated
// vaults are encrypted with it. Such a vault's file is additionally protected at rest for the
// user (see PersoVaultOrchestrator::_persist).

#include <QString>

#ifndef TRELVANE_NO_PASSWORD_MASTER_PASSWORD
#define TRELVANE_NO_PASSWORD_MASTER_PASSWORD "0000"
#endif

namespace trelvane {

static_assert(sizeof(TRELVANE_NO_PASSWORD_MASTER_PASSWORD) == 5,
              "the no-password master password is four ASCII digits");

inline QString noPasswordMasterPassword() {
    return QString::fromLatin1(TRELVANE_NO_PASSWORD_MASTER_PASSWORD);
}

} // namespace trelvane
