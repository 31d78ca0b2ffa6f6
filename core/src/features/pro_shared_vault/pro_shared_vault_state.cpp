/*
 * Builds what the user interface shows of one shared vault from its decrypted content. Folders,
 * both kinds of accounts and codes pass through one template that converts each record and
 * readdresses it, while the root folder is made by hand. Password history and the element counter
 * do not reach the state.
 */
#include "features/pro_shared_vault/pro_shared_vault_state.h"

namespace trelvane {

namespace {

// Each record's state, its id and parent id prefixed with the shared vault's address.
template <class State, class Record>
QList<State> prefixedStates(std::int64_t sharedVaultId, const QList<Record> &records) {
    QList<State> states;
    states.reserve(records.size());
    for (const Record &record : records) {
        // In shared vault 12, a record "5" under "0_0" becomes "sv12/5" under "sv12/0_0", the root
        // folder's own id.
        states.append(State::fromDTO(record).copyWith(
            {.id = stateID(sharedVaultId, record.id()),
             .parentID = stateID(sharedVaultId, record.parentID())}));
    }
    return states;
}

} // namespace

ProSharedVaultState ProSharedVaultState::fromRawContent(std::int64_t sharedVaultId,
                                                        const RawProSharedVaultContent &content,
                                                        const QString &name) {
    // The parent stays unprefixed: with the prefix, this folder would be its own parent.
    ProSharedVaultState state(FolderState(stateID(sharedVaultId, ElementIDX::rootId), name,
                                          ElementIDX::rootId.toString(), true));
    state.m_folders = prefixedStates<FolderState>(sharedVaultId, content.folderList);
    state.m_internetAccounts =
        prefixedStates<InternetAccountState>(sharedVaultId, content.internetAccountList);
    state.m_connectorAccounts =
        prefixedStates<ConnectorAccountState>(sharedVaultId, content.connectorAccountList);
    state.m_secureCodes = prefixedStates<SecureCodeState>(sharedVaultId, content.secureCodeList);
    state.m_isOneElementVault = content.isOneElementVault.value_or(false);
    return state;
}

} // namespace trelvane
