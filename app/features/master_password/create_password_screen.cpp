#include "app/features/master_password/create_password_screen.h"

#include "app/shell/app_context.h"

#include <QLabel>
#include <QVBoxLayout>

namespace trelvane::app {

CreatePasswordScreen::CreatePasswordScreen(AppContext &app, QString title,
                                           bool requireStrongPassword, QWidget *parent)
    : Screen(parent), m_app(app) {
    Q_UNUSED(requireStrongPassword);
    setObjectName(QStringLiteral("createPasswordScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(title, this));
    layout->addStretch();
}

QCoro::Task<void> onDefinePasswordPressed(AppContext &app, QPointer<QWidget> context) {
    Q_UNUSED(context);
    const bool isPro = app.currentVault().isPro;
    co_await app.navigator().pushForResult(
        new CreatePasswordScreen(app, CreatePasswordScreen::tr("Choose a master password"), isPro));
}

bool passwordEnabledProvider(AppContext &app) {
    Q_UNUSED(app);
    return false;
}

} // namespace trelvane::app
