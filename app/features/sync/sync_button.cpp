#include "app/features/sync/sync_button.h"

namespace trelvane::app {

SyncButton::SyncButton(AppContext &app, QWidget *parent) : QToolButton(parent), m_app(app) {
    setObjectName(QStringLiteral("syncButton"));
    setEnabled(false);
}

} // namespace trelvane::app
