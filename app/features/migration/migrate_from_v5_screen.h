#pragma once
// The vaults the previous major version left on this device: migrated, re-migrated, opened
// read-only or deleted from here.
//
// The page first checks, once, that the legacy keys the migration needs are on this device
// (empty until it knows). Then it shows either the instructions page (a vault never migrated
// lacks its key: nothing can be migrated before the user follows the instructions), or the title,
// one tab per kind of vault present and the tab's page ("No more vaults to migrate" when none is
// left). The help card at the foot prepares a support mail with the device's information. The
// lists follow the engine's legacy list: a vault migrated or deleted from a tab page leaves it.
//
// For a person (accessible names, keyboard):
// - "Back" (app bar, tool button; also Escape): returns to the vault list, in every state.
// - Title label "Migration from Trelvane version 5 or 6".
// - Tab bar "Legacy vault kinds" (page tab list) with the tabs "PERSONAL VAULTS" then
//   "PRO VAULTS" (only the kinds present; no tab bar when nothing is left). Tab moves the focus
//   to the tab bar, Left/Right choose a tab; the page below follows.
// - "No more vaults to migrate" (label) when nothing is left.
// - Instructions page: the two red texts (labels) and the button "View instructions" (Tab to it,
//   Space presses it), which opens the instructions page in the browser.
// - Help card: a focusable area named "If you need any help, contact us, we will answer
//   quickly!" (its description is the support address); Tab to it, then Enter or Space (or a
//   click) prepares the mail under the loading overlay and opens it in the mail program.
// - When the legacy list cannot be checked: a label explaining it, and the help card.

#include "app/widgets/app_bar_screen.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace trelvane {
class VaultListV5;
struct DeviceInfo;
} // namespace trelvane

namespace trelvane::app {

class AppContext;
class ClickableArea;
class LegacyVaultLists;
class PersoVaultMigrationView;
class RedEvoraMigrationView;

// The support mail the help card opens: "mailto:", the support address, then the subject and
// the four lines of device information, each encoded as one URI component. The first line names
// the platform as the maker's servers know this application ("windows").
[[nodiscard]] QString migrationHelpMailAddress(const DeviceInfo &info, const QString &deviceUuid);

class MigrateFromV5View : public QWidget {
    Q_OBJECT
  public:
    enum class State {
        // The keychain check has not answered yet: nothing is shown.
        checking,
        // A vault never migrated lacks its legacy key: the instructions page.
        missingKeychainItem,
        // The check failed (no legacy list on the device, or a key that cannot be read).
        checkFailed,
        // The tabs, or "No more vaults to migrate".
        vaults,
    };

    // `legacy`: the engine's legacy list.
    MigrateFromV5View(AppContext &app, VaultListV5 &legacy, bool hiddenSettingsUnlocked,
                      QWidget *parent = nullptr);

    State state() const { return m_state; }
    QLabel *title() const { return m_title; }
    // The tab bar (hidden when nothing is listed) and the labels of its tabs, in order.
    QTabBar *tabBar() const { return m_tabBar; }
    QStringList tabTitles() const;
    // The page of the selected tab; null when nothing is listed.
    QWidget *currentPage() const;
    PersoVaultMigrationView *persoPage() const;
    RedEvoraMigrationView *proPage() const;
    QLabel *emptyLabel() const { return m_empty; }
    QPushButton *viewInstructionsButton() const { return m_viewInstructions; }
    QLabel *checkFailedLabel() const { return m_checkFailed; }
    ClickableArea *helpCard() const { return m_helpCard; }

    // The help card's tap: device information under the overlay, then the mail opened; each
    // failure is an error toast.
    QCoro::Task<void> onHelpCardPressed();

  private:
    QCoro::Task<void> checkKeychain();
    void setState(State state);
    void rebuildTabs();
    void showSelectedPage();
    void openInstructions();

    AppContext &m_app;
    VaultListV5 &m_legacy;
    bool m_hiddenSettingsUnlocked;
    LegacyVaultLists *m_lists;
    State m_state = State::checking;

    QLabel *m_title;
    QStackedWidget *m_states;
    QWidget *m_checkingPage;
    QWidget *m_instructionsPage;
    QPushButton *m_viewInstructions;
    QWidget *m_checkFailedPage;
    QLabel *m_checkFailed;
    QWidget *m_vaultsPage;
    QTabBar *m_tabBar;
    QStackedWidget *m_tabPages;
    QLabel *m_empty;
    QPointer<PersoVaultMigrationView> m_persoPage;
    QPointer<RedEvoraMigrationView> m_proPage;
    ClickableArea *m_helpCard;
};

// The app bar holds only the way back: the title belongs to the view's states.
class MigrateFromV5Screen : public AppBarScreen {
    Q_OBJECT
  public:
    // `legacy`: the legacy list to show; none is the application engine's.
    MigrateFromV5Screen(AppContext &app, bool hiddenSettingsUnlocked, QWidget *parent = nullptr,
                        VaultListV5 *legacy = nullptr);

    bool hiddenSettingsUnlocked() const { return m_hiddenSettingsUnlocked; }
    MigrateFromV5View *view() const { return m_view; }

  private:
    bool m_hiddenSettingsUnlocked;
    MigrateFromV5View *m_view;
};

} // namespace trelvane::app
