#pragma once
// The page on which a link's flow lets the person pick the vault it acts on and prove that they
// can open it: every vault is locked first, the tapped one is unlocked (or only proven) and its
// index and kind go to the flow. The page neither opens a screen nor closes itself: the flow
// removes it by its type when it ends.

#include "app/shell/navigator.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>

namespace trelvane::app {

class AppContext;

// Receives the picked vault's index and whether it is professional.
using ChosenVaultCallback = std::function<void(std::int64_t vaultIndex, bool isPro)>;

class ChooseVaultToUnlock : public Screen {
    Q_OBJECT
  public:
    ChooseVaultToUnlock(AppContext &app, ChosenVaultCallback callback, bool personalOnly,
                        bool doNotKeepVaultUnlocked, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
    ChosenVaultCallback m_callback;
    bool m_personalOnly;
    bool m_doNotKeepVaultUnlocked;
};

// Locks every vault, returns to the vault list (while `context` is shown) and pushes the page;
// ends when the page has left the route stack.
QCoro::Task<void> showChooseVaultToUnlockPage(AppContext &app, QPointer<QWidget> context,
                                              ChosenVaultCallback callback, bool personalOnly,
                                              bool doNotKeepVaultUnlocked = false);

} // namespace trelvane::app
