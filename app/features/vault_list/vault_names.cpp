/*
 * Answers questions about vaults by walking the registry's current list on each call, so no
 * description is cached here. Lookups return a copy of the description or nothing, and the name
 * functions turn nothing into an empty string. CurrentVaultNameHolder keeps the one remembered
 * name and compares it with a fresh lookup whenever the registry changes or refresh() is called.
 * The last functions read the version text and judge lists of version-5 vaults.
 */
#include "app/features/vault_list/vault_names.h"

#include "app/features/migration/legacy_vault_lists.h"
#include "trelvane_core.h"
#include "utils/app_version.h"

#include <algorithm>
#include <variant>

namespace trelvane::app {
namespace {

VaultListOrchestrator &registryOf(const AppContext &app) {
    return TrelvaneCore::instance(app.core()).vaultList();
}

} // namespace

QString vaultDisplayName(const VaultDescription &description) {
    if (const auto *perso = std::get_if<PersoVaultPublicDescription>(&description)) {
        return perso->name();
    }
    // Reached for the other kind of vault; std::get would throw if the variant held anything else.
    const auto &pro = std::get<RedEvoraPublicDescription>(description);
    return pro.config().bankName() + QStringLiteral(" - ") + pro.email();
}

std::optional<VaultDescription> vaultDTOWithId(const VaultListOrchestrator &registry,
                                               std::int64_t index) {
    for (const VaultDescription &description : registry.value()) {
        if (indexOf(description) == index) {
            return description;
        }
    }
    return std::nullopt;
}

QString vaultNameWithId(const VaultListOrchestrator &registry, std::int64_t index) {
    const auto description = vaultDTOWithId(registry, index);
    return description ? vaultDisplayName(*description) : QString();
}

std::optional<VaultDescription> currentVaultDTO(const VaultListOrchestrator &registry,
                                                const CurrentVault &current) {
    for (const VaultDescription &description : registry.value()) {
        const bool isPro = std::holds_alternative<RedEvoraPublicDescription>(description);
        // Both kind and index must match: with a personal and a professional vault that both have
        // index 3, the index alone would pick whichever is listed first.
        if (isPro == current.isPro && indexOf(description) == current.index) {
            return description;
        }
    }
    return std::nullopt;
}

std::optional<VaultDescription> currentVaultDTO(const AppContext &app) {
    return currentVaultDTO(registryOf(app), app.currentVault());
}

QString currentVaultName(const VaultListOrchestrator &registry, const CurrentVault &current) {
    const auto description = currentVaultDTO(registry, current);
    return description ? vaultDisplayName(*description) : QString();
}

QString currentVaultName(const AppContext &app) {
    return currentVaultName(registryOf(app), app.currentVault());
}

CurrentVaultNameHolder::CurrentVaultNameHolder(AppContext &app, QObject *parent)
    : QObject(parent), m_app(app), m_value(currentVaultName(app)) {
    connect(&registryOf(app), &VaultListOrchestrator::valueChanged, this, [this] { refresh(); });
}

void CurrentVaultNameHolder::refresh() {
    QString name = currentVaultName(m_app);
    // The registry also signals changes that leave this name as it was; the comparison keeps those
    // from reaching the widgets.
    if (name != m_value) {
        m_value = std::move(name);
        emit changed(m_value);
    }
}

std::optional<QString> appVersionText() {
    try {
        QString version = appVersion();
        if (!version.isEmpty()) {
            return version;
        }
    } catch (...) {
        // A version that cannot be read is not shown.
    }
    return std::nullopt;
}

bool hasVaultToMigrate(const QList<AnyVaultDescriptionV5> &legacy) {
    return std::any_of(legacy.begin(), legacy.end(), isStillToMigrate);
}

bool mayHoldRemigratedCopy(const QList<VaultDescription> &vaults,
                           const QList<AnyVaultDescriptionV5> &legacy) {
    int personal = 0;
    bool suffixed = false;
    for (const VaultDescription &description : vaults) {
        if (const auto *perso = std::get_if<PersoVaultPublicDescription>(&description)) {
            ++personal;
            // Both spellings are tested whatever the current language, since the name was stored
            // when the copy was made.
            suffixed = suffixed || perso->name().endsWith(QStringLiteral("(recovered)")) ||
                       perso->name().endsWith(QStringLiteral("(récupéré)"));
        }
    }
    bool remigrated = false;
    for (const AnyVaultDescriptionV5 &entry : legacy) {
        if (std::holds_alternative<PersoVaultPublicDescriptionV5>(entry)) {
            const VaultDescriptionV5 &description = descriptionOf(entry);
            remigrated =
                remigrated || description.hasBeenReMigrated() || description.hasBeenReReMigrated();
        }
    }
    // Example: "Home" and "Home (recovered)" with a personal version-5 entry migrated again give
    // true; without that entry, or with one personal vault left, false. The signs are gathered
    // over the whole lists and not matched to one vault, hence "may".
    return personal >= 2 && remigrated && suffixed;
}

} // namespace trelvane::app
