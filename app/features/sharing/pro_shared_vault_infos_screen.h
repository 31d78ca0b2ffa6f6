#pragma once
// Who can open one shared vault of the current professional vault, as the organisation's server
// lists them. A manager (an "owner" on screen) adds recipients, gives or withdraws the manager
// right and excludes recipients; every recipient may leave.

#include "app/widgets/app_bar_screen.h"

#include <QString>

#include <optional>

namespace trelvane::app {

class AppContext;

class ProSharedVaultInfosScreen : public AppBarScreen {
    Q_OBJECT
  public:
    // `elementId`: the shared vault's top folder or its single item; `name`: the item's name when
    // opened for a single shared item.
    ProSharedVaultInfosScreen(AppContext &app, QString elementId, std::optional<QString> name,
                              QWidget *parent = nullptr);

    const QString &elementId() const { return m_elementId; }
    const std::optional<QString> &name() const { return m_name; }

  private:
    QString m_elementId;
    std::optional<QString> m_name;
};

} // namespace trelvane::app
