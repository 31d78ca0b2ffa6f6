#pragma once
// The settings of the current vault (auto-lock, clipboard, name, export, identifier, deletion),
// followed by the global settings.

#include "app/shell/app_context.h"
#include "app/shell/navigator.h"

#include <QLabel>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <memory>

class QComboBox;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace trelvane {
class PersoVaultOrchestrator;
class RedEvoraOrchestrator;
} // namespace trelvane

namespace trelvane::app {

class AutoLockDelay;
class ClipboardButton;
class ShouldUseSecureClipboard;
class ToggleSwitch;

// A one-line text whose font shrinks until the whole text fits the width it is given.
class ShrinkingLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ShrinkingLabel(QWidget *parent = nullptr);
    void setFittedText(const QString &text);
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    void fit();
    QFont m_base;
};

// The rows that belong to the current vault. Each row shows the current value of what it sets
// and changes it at once.
class VaultSettingsView : public QWidget {
    Q_OBJECT
  public:
    // The auto-lock choices: label and delay in seconds.
    struct AutoLockChoice {
        const char *label;
        int seconds;
    };
    static const QList<AutoLockChoice> &autoLockChoices();

    explicit VaultSettingsView(AppContext &app, QWidget *parent = nullptr);

    // The vault's file, in the legacy read-only view: no password change, no export.
    bool isReadOnly() const;
    bool isExportAllowed() const;

    QCoro::Task<void> onRenameVaultPressed();
    QCoro::Task<void> onExportDataPressed();
    QCoro::Task<void> onDeleteVaultPressed();

  private:
    QWidget *addRow(QWidget *row);
    QPushButton *addActionRow(const QString &objectName, const QString &text);
    void refresh();
    void onVaultListChanged();
    bool isMounted() const;
    QString vaultName() const;
    std::optional<QString> vaultIdentifier() const;

    AppContext &m_app;
    CurrentVault m_vault;
    std::shared_ptr<PersoVaultOrchestrator> m_perso;
    std::shared_ptr<RedEvoraOrchestrator> m_pro;
    AutoLockDelay &m_delay;
    ShouldUseSecureClipboard *m_secureClipboard = nullptr;
    // Whether the vault list held the vault when the view was built: a legacy vault opened
    // read-only was never in it, and must not count as gone.
    bool m_wasListed = false;
    // A deletion in progress decides itself where the window goes afterwards.
    bool m_deleting = false;

    QVBoxLayout *m_rows = nullptr;
    QLabel *m_header = nullptr;
    QPushButton *m_password = nullptr;
    QComboBox *m_autoLock = nullptr;
    ToggleSwitch *m_clipboardSwitch = nullptr;
    QPushButton *m_rename = nullptr;
    QPushButton *m_export = nullptr;
    QWidget *m_identifierRow = nullptr;
    ShrinkingLabel *m_identifier = nullptr;
    ClipboardButton *m_identifierCopy = nullptr;
    QPushButton *m_delete = nullptr;
};

class VaultSettingsScreen : public Screen {
    Q_OBJECT
  public:
    explicit VaultSettingsScreen(AppContext &app, QWidget *parent = nullptr);

    VaultSettingsView *view() const { return m_view; }

  private:
    AppContext &m_app;
    VaultSettingsView *m_view = nullptr;
};

} // namespace trelvane::app
