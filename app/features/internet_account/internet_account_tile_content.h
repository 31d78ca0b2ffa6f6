#pragma once
// What an expanded internet account shows under its header: one card per piece of the account
// (login, password, strength advice, TOTP code, each web address, note) with their copy and open
// actions; the password card leads to the password history.

#include "model/states/element_states.h"

#include <QWidget>

namespace trelvane::app {

class AppContext;

class InternetAccountTileContent : public QWidget {
    Q_OBJECT
  public:
    InternetAccountTileContent(AppContext &app, InternetAccountState account,
                               QWidget *parent = nullptr);

    // The account changed while the tile is expanded: the cards follow it and keep their own
    // state (a shown password, a TOTP code on screen).
    void setAccount(InternetAccountState account);
    const InternetAccountState &account() const { return m_account; }

  private:
    AppContext &m_app;
    InternetAccountState m_account;
};

} // namespace trelvane::app
