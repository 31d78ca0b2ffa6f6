/*
 * Builds the metadata of a vault that has none yet and derives changed copies from existing
 * records, which are left as they were.
 */
#include "features/perso_vault/utils/perso_vault_metadata.h"

namespace trelvane {

TRELVANE_RECORD_DEFINITION(PersoVaultMetadata, TRELVANE_PERSO_VAULT_METADATA_FIELDS)

PersoVaultMetadata PersoVaultMetadata::defaults() {
    return PersoVaultMetadata({.currentDeviceIndex = -1,
                               .syncID = std::nullopt,
                               .syncAuthCode = {},
                               .syncKey = {},
                               .lastElementIndex = -1});
}

PersoVaultMetadata PersoVaultMetadata::copyWith(const Changes &changes) const {
    Fields f = m_f;
    // The outer optional says whether to change the id, the inner one is the new value, possibly
    // nothing.
    if (changes.syncID) {
        f.syncID = *changes.syncID;
    }
    if (changes.lastElementIndex) {
        f.lastElementIndex = *changes.lastElementIndex;
    }
    return PersoVaultMetadata(std::move(f));
}

} // namespace trelvane
