#pragma once
// The screens that create and edit an internet account over the account form. A creation is one
// call to the vault's controller; an edition queues one edition per field the person changed,
// then synchronises the vault.

#include "app/widgets/app_bar_screen.h"
#include "model/totp_url_descriptor.h"

#include <QString>
#include <optional>

namespace trelvane::app {

// What a TOTP setup link gives a new account.
struct TotpInitialData {
    QString issuer;
    TotpUrlDescriptor totp;
    QString username;
};

// "New account".
class InternetAccountCreationScreen : public AppBarScreen {
    Q_OBJECT
  public:
    InternetAccountCreationScreen(AppContext &app,
                                  std::optional<TotpInitialData> totpInitialData = std::nullopt,
                                  QWidget *parent = nullptr);
};

// "Account edition" of the account with that element id.
class InternetAccountEditionScreen : public AppBarScreen {
    Q_OBJECT
  public:
    InternetAccountEditionScreen(AppContext &app, QString elementId, QWidget *parent = nullptr);

    const QString &elementId() const { return m_elementId; }

  private:
    QString m_elementId;
};

} // namespace trelvane::app
