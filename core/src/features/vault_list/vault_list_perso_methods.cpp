// PersoVaultListMethods: personal vaults added, renamed and deleted through the registry.
#include "features/vault_list/local_vault_data.h"
#include "features/vault_list/vault_list_orchestrator.h"

#include "features/perso_vault/utils/state_error.h"

namespace trelvane {

QCoro::Task<PersoVaultPublicDescription> VaultListOrchestrator::createPersoVault(QString name) {
    // Held until the coroutine ends, because getNextVaultIndex reserves nothing: two creations
    // running together could both be given index 4. Locking before the name check also lets a
    // waiting creation see the name added by the one before it.
    auto oneAtATime = co_await m_additions.lock();
    assertNameIsUnique(name);
    const std::int64_t index = co_await getNextVaultIndex();
    const PersoVaultPublicDescription description({.index = index, .name = name});
    std::shared_ptr<PersoVaultOrchestrator> controller =
        co_await PersoVaultOrchestrator::createViriginVault(m_context, description);
    // Reached only once the vault has been created; if that step throws, neither the list nor the
    // map has changed.
    co_await _addPersoVault(std::move(controller));
    co_return description;
}

QCoro::Task<PersoVaultPublicDescription> VaultListOrchestrator::createPersoVaultByPairing(
    QString name, DevicePairingDataToTransfer pairingData, std::optional<QString> masterPassword) {
    auto oneAtATime = co_await m_additions.lock();
    assertNameIsUnique(name);
    const std::int64_t index = co_await getNextVaultIndex();
    const PersoVaultPublicDescription description({.index = index, .name = name});
    std::shared_ptr<PersoVaultOrchestrator> controller =
        co_await PersoVaultOrchestrator::createPersoVaultFromPairingData(
            m_context, description, std::move(pairingData), std::move(masterPassword));
    // As in createPersoVault, registration comes last, so pairing data that cannot be turned into
    // a vault leaves no entry behind.
    co_await _addPersoVault(std::move(controller));
    co_return description;
}

QCoro::Task<PersoVaultPublicDescription>
VaultListOrchestrator::createPersoVaultFromBackup(QString name, DataBackupToRestore backup,
                                                  QString masterPassword) {
    auto oneAtATime = co_await m_additions.lock();
    // The password first: a wrong one is the failure to report even when the name is taken.
    const DataBackupToEncrypt secrets = co_await backup.recover(masterPassword);
    assertNameIsUnique(name);
    const std::int64_t index = co_await getNextVaultIndex();
    const PersoVaultPublicDescription description({.index = index, .name = name});
    // The backup is moved away only here, after `recover` has read it; the password is likewise
    // still needed until this call.
    std::shared_ptr<PersoVaultOrchestrator> controller =
        co_await PersoVaultOrchestrator::restorePersoVault(
            m_context, description, secrets.syncKey(), secrets.authCode(), std::move(backup),
            std::move(masterPassword));
    co_await _addPersoVault(std::move(controller));
    co_return description;
}

QCoro::Task<void>
VaultListOrchestrator::_addPersoVault(std::shared_ptr<PersoVaultOrchestrator> controller) {
    const PersoVaultPublicDescription description = controller->description();
    // No wait occurs from this copy to setRaw, so no other change to the list can be overwritten.
    auto fields = _rawVaultList().fields();
    fields.persoVaultList.append(description);
    // Adding index 6 makes the next one 7. This also saves any skip that getNextVaultIndex had
    // made in memory only.
    fields.nextVaultIndex = description.index() + 1;
    setRaw(RawVaultList(std::move(fields)));
    // In the map before the write, so that a failed write still leaves list and map agreeing.
    m_persoVaults.insertOrAssign(description.index(), std::move(controller));
    // A failed write throws past recomputeState, so the vault is in the record and the map but not
    // yet in the published list.
    co_await _persist();
    recomputeState();
}

QCoro::Task<void>
VaultListOrchestrator::addPersoVaultFromV5(std::shared_ptr<PersoVaultOrchestrator> controller) {
    // Added, it would stand beside the vault of that index and replace its controller, and its
    // file is the other vault's.
    const std::int64_t index = controller->description().index();
    // The list is checked and not the controller map, since a deleted vault's controller stays in
    // the map and would block its index.
    if (isIndexListed(index)) {
        throw StateError(
            QStringLiteral("vault index %1 is already in the vault list").arg(index).toStdString());
    }
    co_await _addPersoVault(std::move(controller));
}

QCoro::Task<AsyncMutex::Guard> VaultListOrchestrator::holdAdditions() {
    // Ownership of the lock passes to the caller. addPersoVaultFromV5 takes no lock itself and
    // relies on this guard.
    co_return co_await m_additions.lock();
}

bool VaultListOrchestrator::isIndexListed(std::int64_t index) const {
    const RawVaultList &list = _rawVaultList();
    for (const auto &perso : list.persoVaultList()) {
        if (perso.index() == index) {
            return true;
        }
    }
    for (const auto &pro : list.redEvoraList()) {
        if (pro.index() == index) {
            return true;
        }
    }
    return false;
}

QCoro::Task<void> VaultListOrchestrator::editPersoVaultName(std::int64_t index, QString name) {
    // No wait separates this check from setRaw, so the names checked are those of the record being
    // changed.
    assertNameIsUnique(name);
    auto fields = _rawVaultList().fields();
    for (auto &description : fields.persoVaultList) {
        if (description.index() == index) {
            description = PersoVaultPublicDescription({.index = index, .name = name});
        }
    }
    // An unknown index changes no entry, yet the record is still written and published.
    setRaw(RawVaultList(std::move(fields)));
    co_await _persist();
    recomputeState();
}

QCoro::Task<void> VaultListOrchestrator::deletePersoVault(std::int64_t index) {
    if (const auto *controller = m_persoVaults.find(index)) {
        // Erased before the entry is dropped: if this throws, the vault stays listed and the
        // deletion can be tried again.
        co_await deleteLocalVaultData(*controller);
    }
    // Read only after the erasure's wait, so vaults added or renamed meanwhile are kept.
    auto fields = _rawVaultList().fields();
    fields.persoVaultList.removeIf(
        [index](const PersoVaultPublicDescription &d) { return d.index() == index; });
    setRaw(RawVaultList(std::move(fields)));
    co_await _persist();
    recomputeState();
}

} // namespace trelvane
