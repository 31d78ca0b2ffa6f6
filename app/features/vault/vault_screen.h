#pragma once
// The screen of one unlocked vault, the current vault of the application: its tabs, its title bar
// (name, synchronisation, settings, lock) and its automatic lock.

#include "app/features/vault/vault_tab.h"
#include "app/shell/app_context.h"
#include "app/shell/navigator.h"

#include <QHash>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace trelvane {
class AutolockedVault;
class PersoVaultOrchestrator;
class RedEvoraOrchestrator;
} // namespace trelvane

namespace trelvane::app {

class AutoLockDelay;
class CredentialSelectionAppBar;
class ItemLists;
class SelectedCredentials;
class SyncButton;

class VaultScreen : public Screen {
    Q_OBJECT
  public:
    struct Options {
        // Offer once to set a master password (a vault created without one).
        bool shouldPromptPasswordSetup = false;
        // Offer once to set up biometric unlock (a vault just added by pairing).
        bool isPairing = false;
    };

    VaultScreen(AppContext &app, Options options, QWidget *parent = nullptr);
    ~VaultScreen() override;

    // A back request locks the vault, then closes the screen; the screen never lets it through.
    bool mayPop() override;

    VaultTab selectedTab() const { return m_selectedTab; }
    // The selected tab's body.
    QWidget *tabBody() const;
    ItemLists &itemLists() const { return *m_items; }
    SelectedCredentials &selectedCredentials() const { return *m_selection; }
    // Shown in place of the title bar while selection mode is on.
    CredentialSelectionAppBar *selectionBar() const { return m_selectionBar; }
    // Whether the vault is shown in the read-only mode of a legacy professional vault.
    bool isReadOnly() const;

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void buildTitleBar(QWidget *bar);
    void updateUi();
    void updateTitle();
    void updateDots();
    // The title bar, or the selection bar while selection mode is on.
    void showBarForSelectionMode(bool selecting);
    void selectTab(VaultTab tab);
    bool isMounted() const;

    void lockAndReturn();
    QCoro::Task<void> lockThenPop();
    // Arms or cancels the vault's automatic lock for the window's visibility and the delay.
    void runAutolock();
    void runAutolockCleanup();

    void runOpeningEffects();
    QCoro::Task<void> offerDuplicatesDeletion(QStringList accounts, QStringList secureCodes);
    QCoro::Task<void> offerPrefixRemoval();
    QCoro::Task<void> offerPasswordSetup();
    QCoro::Task<void> offerBiometry();

    AppContext &m_app;
    Options m_options;
    CurrentVault m_vault;
    std::shared_ptr<PersoVaultOrchestrator> m_perso;
    std::shared_ptr<RedEvoraOrchestrator> m_pro;
    std::shared_ptr<AutolockedVault> m_autolocked;
    AutoLockDelay &m_delay;
    // The vault's items for every tab; the selection mode of the credential list.
    std::unique_ptr<ItemLists> m_items;
    SelectedCredentials *m_selection = nullptr;

    QWidget *m_appBar = nullptr;
    CredentialSelectionAppBar *m_selectionBar = nullptr;
    QLabel *m_name = nullptr;
    QWidget *m_proTitle = nullptr;
    QLabel *m_organisation = nullptr;
    QLabel *m_email = nullptr;
    SyncButton *m_syncButton = nullptr;
    QToolButton *m_settingsButton = nullptr;
    QToolButton *m_lockButton = nullptr;
    QLabel *m_readOnlyBanner = nullptr;
    QLabel *m_offlineBanner = nullptr;
    QWidget *m_tabBar = nullptr;
    QHash<int, VaultTabSegment *> m_segments;
    QStackedWidget *m_bodies = nullptr;
    QHash<int, QWidget *> m_bodyPages;

    VaultTab m_selectedTab = VaultTab::credentials;
    bool m_passwordPromptShown = false;
    bool m_biometryOfferShown = false;
    bool m_openingEffectsDone = false;
    bool m_mounted = true;
    std::function<void()> m_autolockCleanup;
};

} // namespace trelvane::app
