#pragma once
// Adding a vault: the choice between a personal and a professional vault, then for a personal one
// the choice between a new vault, pairing and recovery, and the new empty personal vault.

#include "app/features/vault_creation/vault_setup_radio.h"
#include "app/shell/navigator.h"

#include <QColor>
#include <QPointer>
#include <qcoro/qcorotask.h>

namespace trelvane::app {

class AppContext;
class CreateVaultScaffold;

enum class CreateVaultChoice { personal, pro };
enum class PersoVaultCreationChoice { virgin, sync, recover };

// The one entry of the menus of the vault list's tiles. `delete` is a keyword of the language.
enum class PersoVaultMenuAction { deleteVault };
enum class RedEvoraMenuAction { deleteVault };

// A kind of vault to add: its badge in the kind's colour and what it is for.
class CreateVaultSetupRadio : public VaultSetupRadio<CreateVaultChoice> {
  public:
    CreateVaultSetupRadio(CreateVaultChoice kind, CreateVaultChoice current, OnChanged onChanged,
                          const QString &badgeLabel, const QString &description,
                          const QColor &badgeColor, QWidget *parent = nullptr);
};

// The first step, pushed by the vault list's "Add a vault".
class CreateVaultScreen : public Screen {
    Q_OBJECT
  public:
    explicit CreateVaultScreen(AppContext &app, QWidget *parent = nullptr);

    CreateVaultChoice choice() const { return m_choice.value(); }
    CreateVaultScaffold *scaffold() const { return m_scaffold; }

    // The professional enrolment, from "Add a vault". `context`: the page it starts from.
    static QCoro::Task<void> onChooseCreateRedEvora(AppContext &app, QPointer<QWidget> context);

  private:
    void onContinue();

    AppContext &m_app;
    VaultSetupGroup<CreateVaultChoice> m_choice{CreateVaultChoice::personal};
    CreateVaultScaffold *m_scaffold = nullptr;
};

} // namespace trelvane::app
