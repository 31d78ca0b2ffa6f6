#include "app/features/pro_enrolment/create_red_evora_screen.h"

#include "app/shell/not_available_page.h"

#include <QVBoxLayout>

namespace trelvane::app {

CreateRedEvoraScreen::CreateRedEvoraScreen(AppContext &app, std::optional<QString> url,
                                           QWidget *parent)
    : Screen(parent), m_app(app), m_url(std::move(url)) {
    setObjectName(QStringLiteral("createRedEvoraScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new NotAvailablePage(tr("PRO vault setup"), this));
}

} // namespace trelvane::app
