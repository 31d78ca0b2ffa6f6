#include "app/features/credentials/credential_filters.h"

#include "app/features/credentials/credentials_tab_state.h"
#include "app/features/credentials/item_lists.h"
#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"

#include <QVBoxLayout>

namespace trelvane::app {

CredentialFilters::CredentialFilters(CredentialsTabState &state, ItemLists &items, QWidget *parent)
    : QWidget(parent), m_state(&state), m_items(&items) {
    setObjectName(QStringLiteral("credentialFilters"));
}

void CredentialFilters::refresh() {}

QCoro::Task<void> showCredentialFilters(AppContext &app, QWidget *owner, CredentialsTabState &state,
                                        ItemLists &items) {
    auto *sheet = new Layer(Layer::Kind::sheet);
    auto *layout = new QVBoxLayout(sheet);
    auto *content = new CredentialFilters(state, items, sheet);
    layout->addWidget(content);
    QObject::connect(content, &CredentialFilters::closeRequested, sheet,
                     [sheet] { sheet->finish(QVariant()); });
    co_await app.layers().open(sheet, owner);
}

} // namespace trelvane::app
