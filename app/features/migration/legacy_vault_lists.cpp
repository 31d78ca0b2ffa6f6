/*
 * Filters and splits the legacy vault entries. isStillToMigrate is the single rule; the list
 * functions apply it, and LegacyVaultLists runs them on the source's current value at each call,
 * keeping no copy to refresh.
 */
#include "app/features/migration/legacy_vault_lists.h"

#include "migrations/from_v5_to_v6/vault_list_v5.h"

#include <variant>

namespace trelvane::app {

bool isStillToMigrate(const AnyVaultDescriptionV5 &entry) {
    const VaultDescriptionV5 &description = descriptionOf(entry);
    if (!description.hasBeenMigrated()) {
        return true;
    }
    // Past the first migration, a personal entry stays listed until both later flags are set: one
    // alone is not enough. A professional entry is done after the first.
    return std::holds_alternative<PersoVaultPublicDescriptionV5>(entry) &&
           !(description.hasBeenReMigrated() && description.hasBeenReReMigrated());
}

QList<AnyVaultDescriptionV5>
migratableVaultListProvider(const QList<AnyVaultDescriptionV5> &v5VaultList) {
    QList<AnyVaultDescriptionV5> kept;
    for (const AnyVaultDescriptionV5 &entry : v5VaultList) {
        if (isStillToMigrate(entry)) {
            kept.append(entry);
        }
    }
    return kept;
}

LegacyVaultsToList legacyVaultsToList(const QList<AnyVaultDescriptionV5> &v5VaultList,
                                      bool hiddenSettingsUnlocked) {
    LegacyVaultsToList listed;
    // Unlocking skips the filter, so fully migrated personal entries come back; professional ones
    // are then dropped in the loop.
    const QList<AnyVaultDescriptionV5> entries =
        hiddenSettingsUnlocked ? v5VaultList : migratableVaultListProvider(v5VaultList);
    for (const AnyVaultDescriptionV5 &entry : entries) {
        if (const auto *perso = std::get_if<PersoVaultPublicDescriptionV5>(&entry)) {
            listed.perso.append(*perso);
        } else if (!hiddenSettingsUnlocked) {
            listed.pro.append(std::get<RedEvoraPublicDescriptionV5>(entry));
        }
    }
    return listed;
}

LegacyVaultLists::LegacyVaultLists(VaultListV5 &source, QObject *parent)
    : QObject(parent), m_source(source) {
    connect(&m_source, &VaultListV5::valueChanged, this, &LegacyVaultLists::changed);
}

// The reference is to the source's own value: copy it to keep it across a change.
const QList<AnyVaultDescriptionV5> &LegacyVaultLists::v5VaultListProvider() const {
    return m_source.value();
}

QList<AnyVaultDescriptionV5> LegacyVaultLists::migratableVaultListProvider() const {
    return app::migratableVaultListProvider(m_source.value());
}

} // namespace trelvane::app
