#pragma once
// The screen of one unlocked vault, the current vault of the application: its tabs, its title bar
// (name, synchronisation, settings, lock) and its automatic lock.

#include "app/shell/navigator.h"

namespace trelvane::app {

class AppContext;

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

  private:
    AppContext &m_app;
    Options m_options;
};

} // namespace trelvane::app
