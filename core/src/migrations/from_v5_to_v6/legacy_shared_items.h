#pragma once
// Version-5 organisations shared single items and shared folders, each item under its own key
// sealed for the user's legacy RSA sharing key. The migration turns the ones the user manages into
// shared vaults of the current generation, gives them to the same recipients, and re-seals the
// shared-vault keys the server still holds for the legacy sharing key.
//
// Breadcrumbs go to the context's ErrorReporter; they never carry a secret. Everything runs one
// request at a time: the server expects the shared vault created, filled, then shared.

#include "cryptography/base64_key_pair.h"
#include "features/perso_vault/utils/insertion_ordered_map.h"
#include "features/pro_shared_vault/pro_shared_vault_orchestrator.h"
#include "features/pro_vault/model/raw_pro_vault_content.h"
#include "features/pro_vault/model/vault_stats.h"
#include "migrations/from_v5_to_v6/legacy_org_api.h"
#include "migrations/from_v5_to_v6/legacy_pro_content.h"
#include "model/record_fields.h"

#include <QHash>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace trelvane {

class CoreContext;

struct DecryptedSharedCode {
    OptionalText code;
    bool operator==(const DecryptedSharedCode &) const = default;
};

struct DecryptedSharedAccount {
    OptionalText url; // normalised
    OptionalText login;
    OptionalText password;
    bool operator==(const DecryptedSharedAccount &) const = default;
};

// A legacy shared item after decryption.
struct DecryptedSharedItemV5 {
    std::int64_t id = 0; // the item's id on the server
    OptionalText note;
    std::optional<std::int64_t> sharedFolderId;
    OptionalText sharedFolderName;
    bool isMigrated = false;
    QString name;
    std::variant<DecryptedSharedAccount, DecryptedSharedCode> kind;
    bool operator==(const DecryptedSharedItemV5 &) const = default;

    const DecryptedSharedAccount *account() const {
        return std::get_if<DecryptedSharedAccount>(&kind);
    }
    const DecryptedSharedCode *code() const { return std::get_if<DecryptedSharedCode>(&kind); }
};

// The same type as the professional vault's map of open shared vaults.
using ExistingSharedVaults =
    InsertionOrderedMap<std::int64_t, std::shared_ptr<ProSharedVaultOrchestrator>>;

// What the conversion works with; the references must outlive the call.
struct LegacySharedItemsMigration {
    RedEvoraApiV5 &client; // logged in
    QString ownEmail;      // the recipient with this exact address is the user
    std::optional<V5SharingKeyPair> legacyKeyPair;
    Base64KeyPair sharingKeyPair;   // the vault's current one
    PasswordCounts &passwordCounts; // shared with the caller's statistics
    const ExistingSharedVaults &existingSharedVaults;
    QHash<QString, QString> categoryMap; // legacy category id -> folder id
    bool remigration = false;
    SharedVaultParentMap &sharedVaultParents; // filled here
    std::optional<QList<NProSharedItemPrivateData>> privateData;
};

// Items whose key or payload cannot be opened are reported and left out.
[[nodiscard]] QCoro::Task<QList<DecryptedSharedItemV5>>
decryptSharedItemsV5(CoreContext &context, std::optional<QList<EncryptedProSharedItemV5>> items,
                     std::optional<V5SharingKeyPair> legacyKeyPair, bool onlyManaged);

// The legacy ids of the items now in shared vaults, for the caller to mark migrated once
// everything else has succeeded. The first failing request ends the conversion.
[[nodiscard]] QCoro::Task<QList<std::int64_t>>
transformNonMigratedSharedItemsToSharedVaults(CoreContext &context,
                                              QList<DecryptedSharedItemV5> items,
                                              LegacySharedItemsMigration &migration);

// Whether one of the shared vaults already holds an element equal to the item (remigration).
[[nodiscard]] bool hasExistingMatchingSharedItem(const DecryptedSharedItemV5 &item,
                                                 const ExistingSharedVaults &sharedVaults);

// The shared vault's key (its Base64 text) sealed for a recipient: a sealed box for a current
// 44-character key, the host's legacy RSA otherwise.
[[nodiscard]] QCoro::Task<QString> sealSharedVaultKeyFor(CoreContext &context, QString keyText,
                                                         QString sharingPublicKey);

} // namespace trelvane
