#include "app/features/pro_enrolment/red_evora_setup_screen.h"

#include "app/shell/not_available_page.h"

#include <QVBoxLayout>

namespace trelvane::app {

RedEvoraSetupScreen::RedEvoraSetupScreen(AppContext &app, RedEvoraConfig config, QString url,
                                         QWidget *parent)
    : Screen(parent), m_app(app), m_config(std::move(config)), m_url(std::move(url)) {
    setObjectName(QStringLiteral("redEvoraSetupScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new NotAvailablePage(tr("PRO vault setup"), this));
}

} // namespace trelvane::app
