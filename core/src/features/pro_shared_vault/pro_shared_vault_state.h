#pragma once
// The display-ready state of one organisation shared vault: its root folder and its elements,
// every id and parent id prefixed with the shared vault's address "sv<n>/".

#include "features/pro_shared_vault/raw_pro_shared_vault_content.h"
#include "model/states/element_states.h"

#include <QList>

#include <cstdint>

namespace trelvane {

class ProSharedVaultState {
  public:
    // Built anew from the content at every rebuild. The root folder is "sv<n>/0_0", named after
    // the shared vault, under the vault's root "0_0"; an element at the shared vault's root has
    // the parent "sv<n>/0_0".
    [[nodiscard]] static ProSharedVaultState fromRawContent(std::int64_t sharedVaultId,
                                                            const RawProSharedVaultContent &content,
                                                            const QString &name);

    const FolderState &rootFolder() const { return m_rootFolder; }
    const QList<FolderState> &folders() const { return m_folders; }
    const QList<InternetAccountState> &internetAccounts() const { return m_internetAccounts; }
    const QList<ConnectorAccountState> &connectorAccounts() const { return m_connectorAccounts; }
    const QList<SecureCodeState> &secureCodes() const { return m_secureCodes; }
    // The content's flag; absent reads as false.
    bool isOneElementVault() const { return m_isOneElementVault; }

  private:
    explicit ProSharedVaultState(FolderState rootFolder) : m_rootFolder(std::move(rootFolder)) {}

    FolderState m_rootFolder;
    QList<FolderState> m_folders;
    QList<InternetAccountState> m_internetAccounts;
    QList<ConnectorAccountState> m_connectorAccounts;
    QList<SecureCodeState> m_secureCodes;
    bool m_isOneElementVault = false;
};

} // namespace trelvane
