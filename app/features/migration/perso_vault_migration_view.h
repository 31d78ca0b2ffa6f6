#pragma once
// The personal tab of the migration screen: each legacy personal vault migrated or deleted.
//
// Shown, top to bottom, in one scrolling column: an orange notice ("Important notice:..."), the
// heading ("The following vaults need to be (re)migrated:", or "The following vaults can be
// migrated again:" once the hidden settings are unlocked), then one row per legacy vault in the
// order given: its name on the left, "(RE)MIGRATE" above a red "Delete" on the right.
//
// Accessibility (what a journey finds; AT-SPI role in brackets):
//   - each row: [panel] named after the vault (object name "persoVaultRow");
//   - [push button] "(RE)MIGRATE" (object "persoVaultMigrate") and [push button] "Delete"
//     (object "persoVaultDelete"); both carry the vault's name as accessible description, so with
//     several vaults pick one with find_named("(RE)MIGRATE", description="<vault name>");
//   - Tab walks the rows' buttons in order (MIGRATE, Delete, next row...); Space presses.
// The flows' layers and outcomes:
//   - deletion: the deletion dialog "Are you sure you want to delete this vault? This action is
//     final." with CANCEL / DELETE; then the success toast "Vault and associated data deleted" or
//     the error toast "The vault deletion failed";
//   - migration: the loading overlay "Migrating <name>\nThis should not last...", then for a vault
//     with a master password the password dialog titled "Type your master password to continue"
//     (field, CONTINUE, CANCEL, "Forgotten password" which closes it and shows an info toast);
//     for a vault with documents the dialog "Documents migration" with "DO NOT DOWNLOAD" (red) and
//     "DOWNLOAD MY DOCS" (teal), the latter asking for a folder ("Where do you want to export your
//     documents?"); finally the success toast "Vault <name> successfully migrated" (the legacy
//     name, even when the new vault is named "<name> (recovered)") or an error toast.
//
// The migration screen rebuilds this view whenever the legacy list changes, which a migration or
// a deletion does itself: the flows never touch the view after it went away, and still end with
// their toast and the overlay hidden.

#include "migrations/from_v5_to_v6/vault_description_v5.h"

#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstdint>

namespace trelvane::app {

class AppContext;

// "Documents migration", over `owner`'s window: true for "Download my docs", false for "Do not
// download" or a dismissal.
QCoro::Task<bool> showDocumentsMigrationDialog(QWidget *owner);

class PersoVaultMigrationView : public QWidget {
    Q_OBJECT
  public:
    PersoVaultMigrationView(AppContext &app, QList<PersoVaultPublicDescriptionV5> vaults,
                            bool hiddenSettingsUnlocked, QWidget *parent = nullptr);

    // Unlocks the legacy vault, offers to export its documents, then converts it into a new
    // personal vault.
    QCoro::Task<void> migratePersoVault(PersoVaultPublicDescriptionV5 description);
    // Deletes the legacy vault and its files once confirmed.
    QCoro::Task<void> onDeletePersoVaultPressed(std::int64_t legacyId);

  private:
    QWidget *makeRow(const PersoVaultPublicDescriptionV5 &description);

    AppContext &m_app;
    QList<PersoVaultPublicDescriptionV5> m_vaults;
    bool m_hiddenSettingsUnlocked;
};

} // namespace trelvane::app
