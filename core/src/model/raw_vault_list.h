#pragma once
// The record of the vault list file: {"nextVaultIndex", "persoVaultList", "redEvoraList"}.

#include "model/vault_description.h"

namespace trelvane {

#define TRELVANE_RAW_VAULT_LIST_FIELDS(F)                                                          \
    F(std::int64_t, nextVaultIndex, Shown)                                                         \
    F(QList<PersoVaultPublicDescription>, persoVaultList, Shown)                                   \
    F(QList<RedEvoraPublicDescription>, redEvoraList, Shown)

class RawVaultList {
    TRELVANE_RECORD_DECLARATION(RawVaultList, TRELVANE_RAW_VAULT_LIST_FIELDS)
};

} // namespace trelvane
