#include "app/features/credentials/credentials_view.h"

#include "api/local_persistors/local_storage.h"
#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/credentials_tab_state.h"
#include "app/features/credentials/item_lists.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/features/vault_controls/footer.h"
#include "app/shell/app_context.h"

#include <QVBoxLayout>

namespace trelvane::app {

CredentialsView::CredentialsView(AppContext &app, ItemLists &items, SelectedCredentials &selection,
                                 QWidget *parent)
    : QWidget(parent), m_app(app), m_items(items), m_selection(&selection),
      m_state(std::make_unique<CredentialsTabState>(items, tr("Root folder"), app.core(),
                                                    LocalStorage::of(app.core()).settings)) {
    setObjectName(QStringLiteral("credentialsView"));
    m_speedDial = new SpeedDialOpenFlag(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    m_list = new CredentialListFolded(app, selection, this);
    layout->addWidget(m_list, 1);
}

CredentialsView::~CredentialsView() = default;

QCoro::Task<void> CredentialsView::createFolder() {
    co_return;
}

QCoro::Task<void> CredentialsView::createSharedFolder() {
    co_return;
}

void CredentialsView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
}

void CredentialsView::refresh() {}

void CredentialsView::placeOverlays() {}

QWidget *CredentialsView::buildEmpty() {
    return nullptr;
}

QCoro::Task<void> CredentialsView::openFilters() {
    co_return;
}

bool CredentialsView::readOnly() const {
    return false;
}

} // namespace trelvane::app
