#pragma once
// The new device's side of a pairing: takes the code made on the source device, fetches and
// opens the transferred vault, names it and opens it here.

#include "app/shell/navigator.h"

#include <QString>

#include <optional>

namespace trelvane::app {

class AppContext;

class VaultPairingScreen : public Screen {
    Q_OBJECT
  public:
    // `code`: the code of a "device-protocol" link, checked at once.
    explicit VaultPairingScreen(AppContext &app, std::optional<QString> code = std::nullopt,
                                QWidget *parent = nullptr);

    // The code the screen was opened with, if any.
    const std::optional<QString> &initialCode() const { return m_code; }

  private:
    AppContext &m_app;
    std::optional<QString> m_code;
};

} // namespace trelvane::app
