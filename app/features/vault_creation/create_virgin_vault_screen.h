#pragma once
// The last step of adding a new empty personal vault: its name and the acceptance of the terms of
// use. The vault made opens at once, offering to protect it with a master password.

#include "app/shell/navigator.h"
#include "features/vault_list/vault_list_orchestrator.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>

class QCheckBox;
class QLineEdit;

namespace trelvane::app {

class AppContext;
class CreateVaultScaffold;

class CreateVirginVaultScreen : public Screen {
    Q_OBJECT
  public:
    // Makes the personal vault named so; the registry's by default.
    using CreatePersoVault = std::function<QCoro::Task<PersoVaultPublicDescription>(QString)>;

    explicit CreateVirginVaultScreen(AppContext &app, QWidget *parent = nullptr);

    // Another maker of vaults (a test's, to hold the creation pending).
    void setCreatePersoVault(CreatePersoVault create) { m_create = std::move(create); }

    bool isBusy() const { return m_busy; }
    CreateVaultScaffold *scaffold() const { return m_scaffold; }

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    bool finishEnabled() const { return m_namePresent && m_termsAccepted && !m_busy; }
    void updateFinish();
    QCoro::Task<void> onFinish();

    AppContext &m_app;
    CreatePersoVault m_create;
    QLineEdit *m_name;
    QCheckBox *m_terms;
    CreateVaultScaffold *m_scaffold = nullptr;
    bool m_termsAccepted = false;
    bool m_namePresent = false;
    bool m_busy = false;
    bool m_focused = false;
};

} // namespace trelvane::app
