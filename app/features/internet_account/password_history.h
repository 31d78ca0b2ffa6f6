#pragma once
// The passwords an account has had, each with its date, hidden until asked, with a copy and a
// restore button.

#include "app/widgets/app_bar_screen.h"
#include "model/password_history_entry.h"

#include <QList>
#include <functional>

namespace trelvane::app {

class PasswordHistory : public AppBarScreen {
    Q_OBJECT
  public:
    using Restore = std::function<void(const QString &password)>;

    PasswordHistory(AppContext &app, QList<PasswordHistoryEntry> entries, Restore restore,
                    QWidget *parent = nullptr);
};

} // namespace trelvane::app
