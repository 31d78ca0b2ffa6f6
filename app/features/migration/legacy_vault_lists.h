#pragma once
// The legacy vault list as the screens see it: every entry the previous generation left, the
// entries still to migrate, and what the migration screen lists. One rule decides what is still
// to migrate, for the vault list's offer and for the migration screen alike.

#include "migrations/from_v5_to_v6/vault_description_v5.h"

#include <QList>
#include <QObject>

namespace trelvane {
class VaultListV5;
}

namespace trelvane::app {

// Whether an entry is still to migrate: one not migrated at all, or a personal one not migrated
// again since (a personal vault may be migrated three times; a professional one once).
bool isStillToMigrate(const AnyVaultDescriptionV5 &entry);

// The entries of `v5VaultList` still to migrate, in the same order.
QList<AnyVaultDescriptionV5>
migratableVaultListProvider(const QList<AnyVaultDescriptionV5> &v5VaultList);

// What the migration screen lists, split by kind, each in list order.
struct LegacyVaultsToList {
    QList<PersoVaultPublicDescriptionV5> perso;
    QList<RedEvoraPublicDescriptionV5> pro;

    bool isEmpty() const { return perso.isEmpty() && pro.isEmpty(); }
};

// With the hidden settings unlocked, every personal entry whatever its flags and no professional
// one (a professional vault cannot be migrated again); otherwise the entries still to migrate.
LegacyVaultsToList legacyVaultsToList(const QList<AnyVaultDescriptionV5> &v5VaultList,
                                      bool hiddenSettingsUnlocked);

// Follows the engine's legacy list: `changed` whenever that list publishes a new value (a vault
// migrated, deleted, or its e-mail address changed).
class LegacyVaultLists : public QObject {
    Q_OBJECT
  public:
    explicit LegacyVaultLists(VaultListV5 &source, QObject *parent = nullptr);

    VaultListV5 &source() const { return m_source; }
    // Every legacy entry, in file order.
    const QList<AnyVaultDescriptionV5> &v5VaultListProvider() const;
    // The entries still to migrate, in file order.
    QList<AnyVaultDescriptionV5> migratableVaultListProvider() const;

  signals:
    void changed();

  private:
    VaultListV5 &m_source;
};

} // namespace trelvane::app
