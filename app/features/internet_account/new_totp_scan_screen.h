#pragma once
// The screen where a person types a new TOTP key for the account form.

#include "app/widgets/app_bar_screen.h"
#include "model/totp_url_descriptor.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace trelvane::app {

class NewTotpScanScreen : public AppBarScreen {
    Q_OBJECT
  public:
    explicit NewTotpScanScreen(AppContext &app, QWidget *parent = nullptr);
};

// Pushes the screen: the key typed, or nothing when the person went back.
QCoro::Task<std::optional<TotpUrlDescriptor>> showNewTotpScanScreen(AppContext &app);

} // namespace trelvane::app
