#pragma once
// The TOTP card of an expanded account: the current code on demand, with a countdown to the end
// of its period, and its copy. The key itself is never shown.

#include "model/totp_url_descriptor.h"

#include <QWidget>

namespace trelvane::app {

class TotpCard : public QWidget {
    Q_OBJECT
  public:
    explicit TotpCard(TotpUrlDescriptor totp, QWidget *parent = nullptr);

    // The account's key changed while the card is shown.
    void setTotp(TotpUrlDescriptor totp);

  private:
    TotpUrlDescriptor m_totp;
};

} // namespace trelvane::app
