#pragma once
// One member of a personal shared vault: its recipient index in that shared vault, the name the
// members see, and its personal vault's sync id.

#include "model/record_fields.h"

namespace trelvane {

#define TRELVANE_PERSO_SHARED_VAULT_RECIPIENT_FIELDS(F)                                            \
    F(std::int64_t, index, Shown)                                                                  \
    F(QString, name, Shown)                                                                        \
    F(QString, serverId, Shown)

class PersoSharedVaultRecipient {
    TRELVANE_RECORD_DECLARATION(PersoSharedVaultRecipient,
                                TRELVANE_PERSO_SHARED_VAULT_RECIPIENT_FIELDS)
};

} // namespace trelvane
