#pragma once
// The second step of enrolling this device: the person's professional e-mail address.

#include "app/shell/navigator.h"
#include "model/vault_description.h"

#include <QString>

namespace trelvane::app {

class AppContext;

class RedEvoraSetupScreen : public Screen {
    Q_OBJECT
  public:
    RedEvoraSetupScreen(AppContext &app, RedEvoraConfig config, QString url,
                        QWidget *parent = nullptr);

  private:
    AppContext &m_app;
    RedEvoraConfig m_config;
    QString m_url;
};

} // namespace trelvane::app
