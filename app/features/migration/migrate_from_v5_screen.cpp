#include "app/features/migration/migrate_from_v5_screen.h"

#include "app/shell/not_available_page.h"

#include <QVBoxLayout>

namespace trelvane::app {

MigrateFromV5Screen::MigrateFromV5Screen(AppContext &app, bool hiddenSettingsUnlocked,
                                         QWidget *parent)
    : Screen(parent), m_app(app), m_hiddenSettingsUnlocked(hiddenSettingsUnlocked) {
    setObjectName(QStringLiteral("migrateFromV5Screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new NotAvailablePage(tr("Vaults to (re)migrate"), this));
}

} // namespace trelvane::app
