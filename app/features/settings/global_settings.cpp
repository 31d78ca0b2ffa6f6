#include "app/features/settings/global_settings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace trelvane::app {

GlobalSettingsView::GlobalSettingsView(AppContext &app, QWidget *parent)
    : QWidget(parent), m_app(app) {}

DeviceUuidTile::DeviceUuidTile(const QString &identifier, QWidget *parent) : QWidget(parent) {
    Q_UNUSED(identifier);
}

PrivacyPolicyLink::PrivacyPolicyLink(AppContext &app, QWidget *parent) : QWidget(parent) {
    Q_UNUSED(app);
}

TermsOfServiceLink::TermsOfServiceLink(AppContext &app, QWidget *parent) : QWidget(parent) {
    Q_UNUSED(app);
}

PrivacyPolicyTile::PrivacyPolicyTile(AppContext &app, QWidget *parent) : QWidget(parent) {
    Q_UNUSED(app);
}

SettingsScreen::SettingsScreen(AppContext &app, QWidget *parent) : Screen(parent), m_app(app) {
    setObjectName(QStringLiteral("settingsScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Global settings"), this));
    layout->addStretch();
}

} // namespace trelvane::app
