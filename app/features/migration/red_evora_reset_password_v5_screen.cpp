#include "app/features/migration/red_evora_reset_password_v5_screen.h"

#include "app/shell/not_available_page.h"
#include "migrations/from_v5_to_v6/legacy_red_evora.h"

#include <QVBoxLayout>

namespace trelvane::app {

RedEvoraResetPasswordV5Screen::RedEvoraResetPasswordV5Screen(
    AppContext &app, std::shared_ptr<RedEvoraV5ForgottenPasswordInterface> vault, QWidget *parent)
    : Screen(parent), m_app(app), m_vault(std::move(vault)) {
    setObjectName(QStringLiteral("redEvoraResetPasswordV5Screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new NotAvailablePage(tr("Trelvane PRO password reset"), this));
}

} // namespace trelvane::app
