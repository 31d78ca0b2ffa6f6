#pragma once
// What the screens know of the vault list without watching it themselves: a vault's description
// and display name by index, those of the current vault, the application's version, and the two
// rules about version-5 vaults that the vault list and the version line apply.

#include "app/shell/app_context.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "migrations/from_v5_to_v6/vault_description_v5.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace trelvane::app {

// A personal vault's name, or a professional vault's organisation, " - " and e-mail address.
QString vaultDisplayName(const VaultDescription &description);

// The first description of either kind with this index; none when no vault has it.
std::optional<VaultDescription> vaultDTOWithId(const VaultListOrchestrator &registry,
                                               std::int64_t index);
// The display name of that vault; empty when no vault has the index.
QString vaultNameWithId(const VaultListOrchestrator &registry, std::int64_t index);

// The description of the current vault, looked up among the vaults of its kind only.
std::optional<VaultDescription> currentVaultDTO(const VaultListOrchestrator &registry,
                                                const CurrentVault &current);
std::optional<VaultDescription> currentVaultDTO(const AppContext &app);
// Its display name; empty when there is no current vault.
QString currentVaultName(const VaultListOrchestrator &registry, const CurrentVault &current);
QString currentVaultName(const AppContext &app);

// The name of the current vault for a widget that shows it: `changed` only when the name itself
// changes. It follows the registry by itself; whoever changes the current vault calls refresh().
class CurrentVaultNameHolder : public QObject {
    Q_OBJECT
  public:
    explicit CurrentVaultNameHolder(AppContext &app, QObject *parent = nullptr);
    const QString &value() const { return m_value; }
    void refresh();

  signals:
    void changed(const QString &name);

  private:
    AppContext &m_app;
    QString m_value;
};

// The application's version, "major.minor.patch"; none when it cannot be read.
std::optional<QString> appVersionText();

// Whether a version-5 vault is still to migrate: one not migrated at all, or a personal one not
// migrated again since.
bool hasVaultToMigrate(const QList<AnyVaultDescriptionV5> &legacy);

// Whether the vault list may show two copies of one personal vault after a new migration: two
// personal vaults or more, a personal version-5 vault migrated again, and a personal vault whose
// name carries the suffix that migration gives a copy whose name was taken.
bool mayHoldRemigratedCopy(const QList<VaultDescription> &vaults,
                           const QList<AnyVaultDescriptionV5> &legacy);

} // namespace trelvane::app
