#include "app/features/devices/pro_device_list_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace trelvane::app {

ProDeviceListView::ProDeviceListView(AppContext &app, QWidget *parent)
    : QWidget(parent), m_app(app) {
    setObjectName(QStringLiteral("proDeviceListView"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("This screen is not available yet."), this));
}

} // namespace trelvane::app
