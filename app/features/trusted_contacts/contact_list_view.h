#pragma once
// The contacts tab of a personal vault: its trusted contacts, the backups they keep, every action
// on them, and the ways to invite a contact or to accept an invitation.

#include <QWidget>

namespace trelvane::app {

class AppContext;

class ContactListView : public QWidget {
    Q_OBJECT
  public:
    explicit ContactListView(AppContext &app, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
};

} // namespace trelvane::app
