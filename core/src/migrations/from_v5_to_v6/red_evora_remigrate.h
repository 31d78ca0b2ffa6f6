#pragma once
// Recovers what users changed in version 5 after their professional vault was migrated: the
// version-5 data the organisation server still keeps is compared with the migrated vault, every
// folder, code and account it lacks is queued as a creation, the legacy shared items the user
// manages that have no equal element become shared vaults, and the vault is synchronised.

#include "migrations/from_v5_to_v6/legacy_org_api.h"
#include "utils/strict_json.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace trelvane {

class RedEvoraOrchestrator;

// The answer of "get-v5-vault-data".
struct ProDataV5ToRemigrateResponse {
    // The version-5 content under the master password (legacy cipher); none when the server keeps
    // no version-5 data.
    std::optional<QString> encryptedData;
    // None when the member is absent or not a list.
    std::optional<QList<EncryptedProSharedItemV5>> sharedItems;

    // Raises for a member or shared item of the wrong type.
    [[nodiscard]] static ProDataV5ToRemigrateResponse fromMap(const Json &map);
};

// Never raises: every failure goes to the context's error reporter and ends the operation;
// events queued before it stay queued for the next synchronisation.
[[nodiscard]] QCoro::Task<void> redEvoraRemigrate(RedEvoraOrchestrator &vault);

} // namespace trelvane
