#pragma once
// The master password and biometric unlock of the current vault: define, change or remove the
// password, and choose the trusted contacts who keep the key to a forgotten one.

#include "app/features/trusted_contacts/contact.h"
#include "app/shell/app_context.h"
#include "app/shell/navigator.h"
#include "app/widgets/trailing_button_delegate.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QStandardItemModel;
class QVBoxLayout;

namespace trelvane {
class PersoVaultOrchestrator;
class RedEvoraOrchestrator;
} // namespace trelvane

namespace trelvane::app {

class ToggleSwitch;

// The contacts who keep the master-password backup, one row each: the name, then a delete button
// drawn at the right end. A click on it asks to withdraw the backup.
class BackupHolderDelegate : public TrailingButtonDelegate {
    Q_OBJECT
  public:
    explicit BackupHolderDelegate(QObject *parent = nullptr)
        : TrailingButtonDelegate(&BackupHolderDelegate::deleteButtonRect, kRowHeight, parent) {}

    static constexpr int kRowHeight = 44;
    // Where the delete button of a row lies.
    static QRect deleteButtonRect(const QRect &row);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

// The forgotten-password procedure of a personal vault with a master password: which confirmed
// contacts keep the key that recovers it, and choosing or withdrawing them.
class PersonalForgottenPassword : public QWidget {
    Q_OBJECT
  public:
    PersonalForgottenPassword(AppContext &app, QWidget *parent = nullptr);

    // The vault's contacts as last published; only the confirmed ones count.
    void setContacts(const QList<Contact> &contacts);
    // The confirmed contacts that keep the backup, then those that could.
    const QList<Contact> &holders() const { return m_holders; }
    const QList<Contact> &candidates() const { return m_candidates; }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void deactivateRow(const QModelIndex &index);
    QCoro::Task<void> onActivatForgottenPasswordProcedurePressed();
    QCoro::Task<void> onDeactivateForgottenPasswordProcedurePressed(Contact contact);

    AppContext &m_app;
    std::shared_ptr<PersoVaultOrchestrator> m_perso;
    QList<Contact> m_holders;
    QList<Contact> m_candidates;
    QLabel *m_noContact;
    QLabel *m_noBackup;
    QPushButton *m_activate;
    QLabel *m_activated;
    QListView *m_holderList;
    QStandardItemModel *m_holderModel;
    QPushButton *m_addAnother;
};

class VaultPassword : public Screen {
    Q_OBJECT
  public:
    explicit VaultPassword(AppContext &app, QWidget *parent = nullptr);

  private:
    // Shows what the vault's state holds now: the layout of its kind, password and biometry.
    void updateUi();
    bool passwordEnabled() const;
    // Asks again whether biometry is available and set up for the vault, then shows it.
    QCoro::Task<void> refreshBiometry();

    // The current master password typed again and checked, or nothing when cancelled.
    QCoro::Task<std::optional<QString>> checkCurrentPassword();
    QCoro::Task<void> onDefinePasswordPressed();
    QCoro::Task<void> onEditPasswordPressed();
    QCoro::Task<void> onRemovePasswordPressed();
    QCoro::Task<void> onBiometricChanged(bool on);

    AppContext &m_app;
    CurrentVault m_vault;
    std::shared_ptr<PersoVaultOrchestrator> m_perso;
    std::shared_ptr<RedEvoraOrchestrator> m_pro;
    std::optional<bool> m_biometryAvailable;
    std::optional<bool> m_biometryEnabled;
    // Counts the biometry reads, so that only the last one started is shown.
    int m_biometryReads = 0;

    QLabel *m_proText;
    QLabel *m_persoText;
    QWidget *m_deviceSpecific;
    QPushButton *m_edit;
    QPushButton *m_remove;
    QPushButton *m_define;
    QWidget *m_biometry;
    ToggleSwitch *m_biometrySwitch;
    PersonalForgottenPassword *m_forgotten;
};

} // namespace trelvane::app
