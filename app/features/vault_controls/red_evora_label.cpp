#include "app/features/vault_controls/red_evora_label.h"

#include <QHBoxLayout>
#include <QLabel>

namespace trelvane::app {

RedEvoraLabel::RedEvoraLabel(AppContext &app, QWidget *parent) : QWidget(parent), m_app(app) {
    setObjectName(QStringLiteral("redEvoraLabel"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("PRO"), this));
}

} // namespace trelvane::app
