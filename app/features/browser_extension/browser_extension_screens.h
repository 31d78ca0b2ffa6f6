#pragma once
// The application's side of pairing browser extensions: the list of the extensions paired with
// this device (revocable), and the page that shows the six-digit code a person types into the
// extension that asked to pair.

#include "app/widgets/app_bar_screen.h"

#include <QString>

#include <cstdint>

namespace trelvane::app {

// "Authorized browsers".
class BrowserExtensionListScreen : public AppBarScreen {
    Q_OBJECT
  public:
    explicit BrowserExtensionListScreen(AppContext &app, QWidget *parent = nullptr);
};

// "Browser setup": starts the pairing once and waits until the extension has proved the code.
// A back request asks whether to cancel the pairing.
class BrowserSetupScreen : public AppBarScreen {
    Q_OBJECT
  public:
    BrowserSetupScreen(AppContext &app, QString name, QString authorizationId, QString secretKey,
                       std::int64_t vaultIndex, QWidget *parent = nullptr);

  private:
    QString m_name;
    QString m_authorizationId;
    QString m_secretKey;
    std::int64_t m_vaultIndex;
};

} // namespace trelvane::app
