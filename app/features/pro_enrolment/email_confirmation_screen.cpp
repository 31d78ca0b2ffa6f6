#include "app/features/pro_enrolment/email_confirmation_screen.h"

#include "app/shell/not_available_page.h"

#include <QVBoxLayout>

namespace trelvane::app {

EmailConfirmationScreen::EmailConfirmationScreen(AppContext &app, std::int64_t vaultIndex,
                                                 QWidget *parent)
    : Screen(parent), m_app(app), m_vaultIndex(vaultIndex) {
    setObjectName(QStringLiteral("emailConfirmationScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new NotAvailablePage(tr("Email verification"), this));
}

} // namespace trelvane::app
