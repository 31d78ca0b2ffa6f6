#pragma once
// The home page, at the bottom of the route stack for the whole run: the application's icon, the
// user's vaults (or the welcome text when there is none), the way to version-5 vaults still to
// migrate, "Add a vault", the global settings button in the top right corner and the version line
// whose seven taps unlock the hidden settings. A tile's tap opens its vault; its menu deletes it.
//
// Once per run, at its first showing, it offers to migrate the version-5 vaults still on the
// device.

#include "app/features/vault_list/vault_names.h"
#include "app/shell/navigator.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace trelvane {
class VaultListOrchestrator;
class VaultListV5;
} // namespace trelvane

namespace trelvane::app {

class VaultListView;
class VersionWithHiddenActions;

// The professional vault that the vault list opens once by itself: the enrolment screens set it
// to the new vault's index just before they return to the list. Nothing clears it during the run.
class InitialRedEvoraIndexNotifier : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    const std::optional<std::int64_t> &value() const { return m_value; }
    void set(std::int64_t index);

  signals:
    void changed(std::int64_t index);

  private:
    std::optional<std::int64_t> m_value;
};

class VaultListScreen : public Screen {
    Q_OBJECT
  public:
    explicit VaultListScreen(VaultListOrchestrator &registry, QWidget *parent = nullptr);

    VaultListView *list() const { return m_list; }
    QLabel *welcome() const { return m_welcome; }
    VersionWithHiddenActions *version() const { return m_version; }
    QPushButton *migrateButton() const { return m_migrate; }
    QPushButton *addButton() const { return m_add; }
    QToolButton *settingsButton() const { return m_settings; }
    bool hiddenSettingsUnlocked() const { return m_hiddenSettings; }
    InitialRedEvoraIndexNotifier &initialRedEvoraIndex() const { return *m_initialRedEvora; }

    // Opens the vault (unlocking it first when it needs that).
    void onSelectVault(const VaultDescription &description);
    // Asks, then deletes the vault under the loading overlay and says how it went in a toast.
    QCoro::Task<void> onDeleteVaultPressed(VaultDescription description);

  protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    void refresh();
    // The pending link goes to the dispatcher after the frame that saw it; the extensions'
    // unlock and lock requests are carried out here.
    void followLinksAndExtensionRequests();
    void takePendingLink();
    void pushMigration();
    QCoro::Task<void> offerMigration();
    void openInitialRedEvora(std::int64_t index);

    VaultListOrchestrator &m_registry;
    VaultListV5 &m_legacy;
    InitialRedEvoraIndexNotifier *m_initialRedEvora;
    QLabel *m_icon;
    QStackedWidget *m_vaults;
    VaultListView *m_list;
    QLabel *m_welcome;
    QPushButton *m_migrate;
    QPushButton *m_add;
    QToolButton *m_settings;
    VersionWithHiddenActions *m_version;
    bool m_hiddenSettings = false;
    bool m_migrationChecked = false;
};

} // namespace trelvane::app
