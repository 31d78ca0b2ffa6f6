// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "vault_list_screen.h"

#include "features/vault_list/vault_list_orchestrator.h"
#include "utils/app_version.h"

#include <QLabel>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>

namespace trelvane::app {

QString vaultDisplayName(const VaultDescription &description) {
    if (const auto *perso = std::get_if<PersoVaultPublicDescription>(&description)) {
        return perso->name();
    }
    const auto &pro = std::get<RedEvoraPublicDescription>(description);
    return pro.config().bankName() + QStringLiteral(" - ") + pro.email();
}

VaultListScreen::VaultListScreen(VaultListOrchestrator &registry, QWidget *parent)
    : Screen(parent), m_registry(registry), m_names(new QStringListModel(this)),
      m_list(new QListView(this)),
      m_welcome(
          new QLabel(tr("Welcome to Trelvane, the password vault for teams and families."), this)),
      m_version(new QLabel(tr("Version ") + appVersion(), this)) {
    setObjectName(QStringLiteral("vaultListScreen"));

    m_welcome->setObjectName(QStringLiteral("vaultListWelcome"));
    m_welcome->setTextFormat(Qt::PlainText);
    m_welcome->setWordWrap(true);
    m_welcome->setAlignment(Qt::AlignCenter);
    QFont large = m_welcome->font();
    large.setPixelSize(24);
    m_welcome->setFont(large);

    // Vault names are the user's text, shown as typed: the list's items are plain text.
    m_list->setObjectName(QStringLiteral("vaultList"));
    m_list->setModel(m_names);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setSpacing(6);
    m_list->setStyleSheet(QStringLiteral("QListView::item { background: #2C5384; color: white;"
                                         " border-radius: 22px; min-height: 45px;"
                                         " padding-left: 24px; }"));

    m_version->setObjectName(QStringLiteral("versionLine"));
    m_version->setTextFormat(Qt::PlainText);
    m_version->setAlignment(Qt::AlignCenter);
    QFont small = m_version->font();
    small.setPixelSize(12);
    m_version->setFont(small);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 12);
    layout->setSpacing(16);
    layout->addWidget(m_welcome, 1);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_version);

    connect(&m_registry, &VaultListOrchestrator::valueChanged, this, [this] { refresh(); });
    refresh();
}

void VaultListScreen::refresh() {
    QStringList names;
    for (const auto &description : m_registry.value()) {
        names.append(vaultDisplayName(description));
    }
    m_names->setStringList(names);
    m_welcome->setVisible(names.isEmpty());
    m_list->setVisible(!names.isEmpty());
}

} // namespace trelvane::app
