#include "features/pro_shared_vault/pro_shared_vault_state.h"

namespace trelvane {

ProSharedVaultState ProSharedVaultState::fromRawContent(std::int64_t sharedVaultId,
                                                        const RawProSharedVaultContent &content,
                                                        const QString &name) {
    const auto prefixed = [sharedVaultId](const QString &id) { return stateID(sharedVaultId, id); };
    ProSharedVaultState state(FolderState(prefixed(ElementIDX::rootId.toString()), name,
                                          ElementIDX::rootId.toString(), true));
    state.m_folders.reserve(content.folderList.size());
    for (const FolderDTO &folder : content.folderList) {
        state.m_folders.append(FolderState::fromDTO(folder).copyWith(
            {.id = prefixed(folder.id()), .parentID = prefixed(folder.parentID())}));
    }
    state.m_internetAccounts.reserve(content.internetAccountList.size());
    for (const InternetAccountDTO &account : content.internetAccountList) {
        state.m_internetAccounts.append(InternetAccountState::fromDTO(account).copyWith(
            {.id = prefixed(account.id()), .parentID = prefixed(account.parentID())}));
    }
    state.m_connectorAccounts.reserve(content.connectorAccountList.size());
    for (const ConnectorAccountDTO &account : content.connectorAccountList) {
        state.m_connectorAccounts.append(ConnectorAccountState::fromDTO(account).copyWith(
            {.id = prefixed(account.id()), .parentID = prefixed(account.parentID())}));
    }
    state.m_secureCodes.reserve(content.secureCodeList.size());
    for (const SecureCodeDTO &code : content.secureCodeList) {
        state.m_secureCodes.append(SecureCodeState::fromDTO(code).copyWith(
            {.id = prefixed(code.id()), .parentID = prefixed(code.parentID())}));
    }
    state.m_isOneElementVault = content.isOneElementVault.value_or(false);
    return state;
}

} // namespace trelvane
