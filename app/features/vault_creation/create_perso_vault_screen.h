#pragma once
// The second step of adding a personal vault: a new empty vault, or one already used on another
// device (by pairing) or kept by a trusted contact (by recovery).

#include "app/features/vault_creation/create_vault_screen.h"

namespace trelvane::app {

class CreatePersoVaultScreen : public Screen {
    Q_OBJECT
  public:
    explicit CreatePersoVaultScreen(AppContext &app, QWidget *parent = nullptr);

    PersoVaultCreationChoice choice() const { return m_choice.value(); }
    CreateVaultScaffold *scaffold() const { return m_scaffold; }

  private:
    void onContinue();

    AppContext &m_app;
    VaultSetupGroup<PersoVaultCreationChoice> m_choice{PersoVaultCreationChoice::virgin};
    CreateVaultScaffold *m_scaffold = nullptr;
};

} // namespace trelvane::app
