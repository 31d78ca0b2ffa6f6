#include "app/features/trusted_contacts/new_contact_screens.h"

namespace trelvane::app {

NewContactScreen::NewContactScreen(AppContext &app, std::optional<QString> initialName,
                                   QWidget *parent)
    : AppBarScreen(app, tr("Generate an invitation (1/2)"), parent), m_app(app),
      m_initialName(std::move(initialName)) {
    setObjectName(QStringLiteral("newContactScreen"));
}

NewContactQRScreen::NewContactQRScreen(AppContext &app, QString, QString, QString, QDateTime,
                                       QWidget *parent)
    : AppBarScreen(app, tr("Generate an invitation (2/2)"), parent), m_app(app) {
    setObjectName(QStringLiteral("newContactQRScreen"));
}

NewContactScanScreen::NewContactScanScreen(AppContext &app, QWidget *parent)
    : AppBarScreen(app, tr("Type or scan an invitation code (1/2)"), parent), m_app(app) {
    setObjectName(QStringLiteral("newContactScanScreen"));
}

NewContactSetNameScreen::NewContactSetNameScreen(AppContext &app, TrustedContactData data,
                                                 QWidget *parent)
    : AppBarScreen(app, tr("Choose the new contact name (2/2)"), parent), m_app(app),
      m_data(std::move(data)) {
    setObjectName(QStringLiteral("newContactSetNameScreen"));
}

} // namespace trelvane::app
