#include "app/features/pro_reset/red_evora_reset_password_screen.h"

#include "app/shell/not_available_page.h"

#include <QVBoxLayout>

namespace trelvane::app {

RedEvoraResetPasswordScreen::RedEvoraResetPasswordScreen(AppContext &app, std::int64_t vaultIndex,
                                                         QWidget *parent)
    : Screen(parent), m_app(app), m_vaultIndex(vaultIndex) {
    setObjectName(QStringLiteral("redEvoraResetPasswordScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new NotAvailablePage(tr("Trelvane PRO password reset"), this));
}

} // namespace trelvane::app
