#include "app/features/devices/perso_device_list_view.h"

#include "app/shell/app_context.h"

namespace trelvane::app {

PersoDeviceListView::PersoDeviceListView(AppContext &app, QWidget *parent)
    : QWidget(parent), m_app(app) {
    setObjectName(QStringLiteral("persoDeviceList"));
}

} // namespace trelvane::app
