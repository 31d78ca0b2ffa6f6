#include "app/features/secure_code/secure_code_screens.h"

namespace trelvane::app {

SecureCodeCreationScreen::SecureCodeCreationScreen(AppContext &app, QWidget *parent)
    : AppBarScreen(app, tr("New Code"), parent) {
    setObjectName(QStringLiteral("secureCodeCreationScreen"));
}

SecureCodeEditionScreen::SecureCodeEditionScreen(AppContext &app, QString elementId,
                                                 QWidget *parent)
    : AppBarScreen(app, tr("Code edition"), parent), m_elementId(std::move(elementId)) {
    setObjectName(QStringLiteral("secureCodeEditionScreen"));
}

} // namespace trelvane::app
