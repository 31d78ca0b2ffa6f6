#include "app/features/trusted_contacts/contact_list_view.h"

#include "app/shell/app_context.h"

namespace trelvane::app {

ContactListView::ContactListView(AppContext &app, QWidget *parent) : QWidget(parent), m_app(app) {
    setObjectName(QStringLiteral("contactList"));
}

} // namespace trelvane::app
