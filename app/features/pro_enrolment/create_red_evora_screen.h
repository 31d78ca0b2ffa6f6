#pragma once
// The first step of enrolling this device in an organisation's professional vault: the address
// of the organisation's server, typed or taken from a set-up link.

#include "app/shell/navigator.h"

#include <QString>

#include <optional>

namespace trelvane::app {

class AppContext;

class CreateRedEvoraScreen : public Screen {
    Q_OBJECT
  public:
    // With `url` (from a set-up link) the screen continues by itself once shown.
    explicit CreateRedEvoraScreen(AppContext &app, std::optional<QString> url = std::nullopt,
                                  QWidget *parent = nullptr);

  private:
    AppContext &m_app;
    std::optional<QString> m_url;
};

} // namespace trelvane::app
