#pragma once
// The personal tab of the migration screen: each legacy personal vault migrated or deleted.
//
// Shown, top to bottom, in one scrolling column: an orange notice ("Important notice:..."), the
// heading ("The following vaults need to be (re)migrated:", or "The following vaults can be
// migrated again:" once the hidden settings are unlocked), then the list of the legacy vaults in
// the order given: each row shows the vault's name on the left, "(RE)MIGRATE" above a red
// "Delete" on the right. The rows' buttons are painted; the current row (the first one at start)
// carries two real buttons over its painted ones, the way in for the keyboard and assistive
// technologies.
//
// Accessibility (what a journey finds; AT-SPI role in brackets):
//   - the list: [list] "Vaults to migrate" (object name "persoVaultMigrationList"), one
//     [list item] per vault named after it; a tap on a row's name makes it the current row;
//   - over the current row: [push button] "(RE)MIGRATE" (object "persoVaultMigrate") and
//     [push button] "Delete" (object "persoVaultDelete"); both carry the current vault's name as
//     accessible description. A journey taps the row's list item, then presses the button found
//     by role and name (find_named("(RE)MIGRATE", description="<vault name>"));
//   - keyboard: Tab reaches the list; Up/Down choose the vault; Tab then goes to "(RE)MIGRATE"
//     and "Delete" in that order; Space or Enter presses the focused button.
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

#include <QAbstractListModel>
#include <QList>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstdint>

class QListView;
class QPushButton;

namespace trelvane::app {

class AppContext;
class CurrentRowButtons;

// "Documents migration", over `owner`'s window: true for "Download my docs", false for "Do not
// download" or a dismissal.
QCoro::Task<bool> showDocumentsMigrationDialog(QWidget *owner);

// The two actions of a row, in their order on the row (top to bottom).
enum class PersoVaultMigrationAction { migrate, remove };

// One row per legacy personal vault, in the order given; the display text is the vault's name.
class PersoVaultToMigrateModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit PersoVaultToMigrateModel(QList<PersoVaultPublicDescriptionV5> vaults,
                                      QObject *parent = nullptr);

    const PersoVaultPublicDescriptionV5 &vault(int row) const { return m_vaults.at(row); }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

  private:
    QList<PersoVaultPublicDescriptionV5> m_vaults;
};

// Paints a row: the vault's name, then its two buttons stacked on the right, drawn from the
// view's own buttons so both look the same. A click on a painted button is reported as that
// row's action.
class PersoVaultToMigrate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    // `buttons` (in PersoVaultMigrationAction order) are only drawn, never shown.
    explicit PersoVaultToMigrate(QList<QPushButton *> buttons, QObject *parent = nullptr);

    int rowHeight() const;
    // Where the action's button sits in a row.
    QRect buttonRect(const QRect &row, PersoVaultMigrationAction action) const;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

  signals:
    void actionPressed(int row, PersoVaultMigrationAction action);

  private:
    QList<QPushButton *> m_buttons;
    QList<QPixmap> m_buttonPictures;
};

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
    void runAction(int row, PersoVaultMigrationAction action);

    AppContext &m_app;
    QList<PersoVaultPublicDescriptionV5> m_vaults;
    bool m_hiddenSettingsUnlocked;
    PersoVaultToMigrateModel *m_model = nullptr;
    PersoVaultToMigrate *m_delegate = nullptr;
    QListView *m_list = nullptr;
    CurrentRowButtons *m_rowButtons = nullptr;
};

} // namespace trelvane::app
