#pragma once
// The settings that belong to no vault, and the links to the legal documents that several screens
// show.

#include "app/shell/navigator.h"

namespace trelvane::app {

class AppContext;

// The rows of the global settings; also shown at the end of the vault settings.
class GlobalSettingsView : public QWidget {
    Q_OBJECT
  public:
    explicit GlobalSettingsView(AppContext &app, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
};

// The device identifier on one line, with its copy button.
class DeviceUuidTile : public QWidget {
    Q_OBJECT
  public:
    explicit DeviceUuidTile(const QString &identifier, QWidget *parent = nullptr);
};

// "Privacy policy", opening the document in the viewer.
class PrivacyPolicyLink : public QWidget {
    Q_OBJECT
  public:
    explicit PrivacyPolicyLink(AppContext &app, QWidget *parent = nullptr);
};

// "Terms and Conditions of Use", opening the document in the viewer.
class TermsOfServiceLink : public QWidget {
    Q_OBJECT
  public:
    explicit TermsOfServiceLink(AppContext &app, QWidget *parent = nullptr);
};

// "You can also read our privacy policy", with its information icon.
class PrivacyPolicyTile : public QWidget {
    Q_OBJECT
  public:
    explicit PrivacyPolicyTile(AppContext &app, QWidget *parent = nullptr);
};

// Pushed by the vault list.
class SettingsScreen : public Screen {
    Q_OBJECT
  public:
    explicit SettingsScreen(AppContext &app, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
};

} // namespace trelvane::app
