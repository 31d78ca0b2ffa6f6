#pragma once
// The members of one shared vault of the current personal vault: the user and the trusted
// contacts it is shared with. An owner adds contacts, gives or withdraws ownership and excludes
// members; every member may leave.

#include "app/widgets/app_bar_screen.h"

#include <QString>

#include <optional>

namespace trelvane::app {

class AppContext;

class PersoSharedVaultInfosScreen : public AppBarScreen {
    Q_OBJECT
  public:
    // `elementId`: the shared vault's top folder or its single item; `name`: the item's name when
    // opened for a single shared item.
    PersoSharedVaultInfosScreen(AppContext &app, QString elementId, std::optional<QString> name,
                                QWidget *parent = nullptr);

    const QString &elementId() const { return m_elementId; }
    const std::optional<QString> &name() const { return m_name; }

  private:
    QString m_elementId;
    std::optional<QString> m_name;
};

} // namespace trelvane::app
