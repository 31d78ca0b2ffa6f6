#pragma once
// The synchronisation button of the vault screen's title bar: the global synchronisation state,
// a full synchronisation of the current vault on a press, one toast per failure, and the
// removal of a professional vault whose device was revoked.

#include <QToolButton>

namespace trelvane::app {

class AppContext;

class SyncButton : public QToolButton {
    Q_OBJECT
  public:
    explicit SyncButton(AppContext &app, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
};

} // namespace trelvane::app
