#include "app/features/credentials/credential_list.h"

#include "app/features/credentials/selected_credentials.h"

namespace trelvane::app {

CredentialListFolded::CredentialListFolded(AppContext &app, SelectedCredentials &selection,
                                           QWidget *parent)
    : QListView(parent), m_app(app), m_selection(&selection) {
    setObjectName(QStringLiteral("credentialList"));
}

CredentialListFolded::~CredentialListFolded() = default;

void CredentialListFolded::setRows(CredentialRows rows) {
    m_rows = std::move(rows);
}

void CredentialListFolded::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
}

void CredentialListFolded::setOwnership(std::function<bool(const QString &)> amIOwner) {
    m_amIOwner = std::move(amIOwner);
}

void CredentialListFolded::tapItem(const QString &itemId) {
    m_expandedId = m_expandedId == itemId ? std::nullopt : std::optional<QString>(itemId);
}

void CredentialListFolded::tapFolder(const QString &folderId) {
    emit folderTapped(folderId);
}

QWidget *CredentialListFolded::expandedTile(const QString &) const {
    return nullptr;
}

int CredentialListFolded::rowOf(const QString &elementId) const {
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].state().id() == elementId) {
            return row;
        }
    }
    return -1;
}

} // namespace trelvane::app
