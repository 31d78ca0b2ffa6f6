#pragma once
// The "PRO" chip beside a professional vault's name.

#include <QWidget>

namespace trelvane::app {

class AppContext;

class RedEvoraLabel : public QWidget {
    Q_OBJECT
  public:
    explicit RedEvoraLabel(AppContext &app, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
};

} // namespace trelvane::app
