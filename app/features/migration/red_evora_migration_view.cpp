#include "app/features/migration/red_evora_migration_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace trelvane::app {

RedEvoraMigrationView::RedEvoraMigrationView(AppContext &app,
                                             QList<RedEvoraPublicDescriptionV5> vaults,
                                             QWidget *parent)
    : QWidget(parent), m_app(app), m_vaults(std::move(vaults)) {
    setObjectName(QStringLiteral("redEvoraMigrationView"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("This screen is not available yet."), this));
}

} // namespace trelvane::app
