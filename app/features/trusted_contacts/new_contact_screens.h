#pragma once
// An invitation of a trusted contact: made on the inviting side (name, then the code as QR code,
// text and message), accepted on the invited side (the code, then the contact's name).

#include "app/widgets/app_bar_screen.h"
#include "features/trusted_contacts/trusted_contact_data.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace trelvane::app {

class NewContactScreen : public AppBarScreen {
    Q_OBJECT
  public:
    explicit NewContactScreen(AppContext &app, std::optional<QString> initialName = std::nullopt,
                              QWidget *parent = nullptr);

  private:
    AppContext &m_app;
    std::optional<QString> m_initialName;
};

class NewContactQRScreen : public AppBarScreen {
    Q_OBJECT
  public:
    NewContactQRScreen(AppContext &app, QString contactName, QString myName, QString code,
                       QDateTime expiry, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
};

class NewContactScanScreen : public AppBarScreen {
    Q_OBJECT
  public:
    explicit NewContactScanScreen(AppContext &app, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
};

class NewContactSetNameScreen : public AppBarScreen {
    Q_OBJECT
  public:
    NewContactSetNameScreen(AppContext &app, TrustedContactData data, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
    TrustedContactData m_data;
};

} // namespace trelvane::app
