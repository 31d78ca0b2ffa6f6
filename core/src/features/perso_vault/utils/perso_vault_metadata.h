#pragma once
// The synchronisation facts of one device's copy of a personal vault, stored with its content:
// {"currentDeviceIndex", "syncID" (null until the vault is registered on the personal-sync
// server), "syncAuthCode", "syncKey", "lastElementIndex"}, in that order.

#include "model/record_fields.h"

namespace trelvane {

#define TRELVANE_PERSO_VAULT_METADATA_FIELDS(F)                                                    \
    F(std::int64_t, currentDeviceIndex, Shown)                                                     \
    F(OptionalText, syncID, Shown)                                                                 \
    F(QString, syncAuthCode, Secret)                                                               \
    F(QString, syncKey, Secret)                                                                    \
    F(std::int64_t, lastElementIndex, Shown)

class PersoVaultMetadata {
    TRELVANE_RECORD_DECLARATION(PersoVaultMetadata, TRELVANE_PERSO_VAULT_METADATA_FIELDS)
  public:
    // Device and element counter -1, empty texts, no sync id: a vault not yet set up, or a
    // content written without metadata.
    static PersoVaultMetadata defaults();

    struct Changes {
        // An explicit nothing inside gives an unregistered vault.
        std::optional<OptionalText> syncID{};
        std::optional<std::int64_t> lastElementIndex{};
    };
    PersoVaultMetadata copyWith(const Changes &changes) const;
};

} // namespace trelvane
