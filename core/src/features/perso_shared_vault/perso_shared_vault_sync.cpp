// Synchronisation of a personal shared vault with the personal-sync server.
#include "api/trelvane_api.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_shared_vault/perso_shared_vault_orchestrator.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/perso_vault/perso_vault_synchro_log.h"
#include "features/perso_vault/utils/vault_problem_report.h"
#include "features/sync_notifier/sync_state.h"
#include "utils/text_conversions.h"

namespace trelvane {

namespace {

bool isGoneFromServer(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const SharedVaultAccessRevokedException &) {
        return true;
    } catch (const SharedVaultMissingException &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

void PersoSharedVaultOrchestrator::_dropLocalDuplicatedEvents(const TrelvaneEvent &serverEvent) {
    synchro_log::dropEqualEvents(rawContent().eventQueue, serverEvent);
}

QCoro::Task<bool> PersoSharedVaultOrchestrator::synchronizeSharedVault() {
    const auto self = shared_from_this();
    const std::shared_ptr<AsyncMutex> runs = m_synchroLock; // outlives the guard below
    const AsyncMutex::Guard turn = co_await runs->lock();
    // The caller's change reaches this device's file before the server sees any of it: when
    // this write fails, nothing is sent and its failure is the caller's. A damaged shared vault
    // keeps its file until it is fetched whole.
    if (!m_isDetached && !m_isDamaged && holdsUnwrittenChanges()) {
        co_await _persistSharedVault();
    }
    std::exception_ptr failure;
    try {
        co_await _exchangeSharedLog();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return false;
    }
    if (isGoneFromServer(failure)) {
        // Not an error: this vault no longer has the shared vault. Its file is not written.
        co_await onSharedVaultRevoked(m_context, m_vaultIndex, m_localId, m_syncID, m_syncAuthCode,
                                      m_currentDeviceIndex, m_serverId);
        co_return true;
    }
    try {
        co_await _persistSharedVault(); // a failed write is raised instead
    } catch (...) {
        failure = std::current_exception();
    }
    std::rethrow_exception(keptChangeFailure(failure));
}

QCoro::Task<void> PersoSharedVaultOrchestrator::_exchangeSharedLog() {
    // Once the personal vault dropped this controller nothing more is exchanged for it.
    auto check = [this] {
        if (m_isDetached) {
            throw VaultLockedException(traceHere());
        }
    };
    check();
    const auto api = TrelvaneApi::of(m_context);
    const QByteArray key = safeBase64Decode(m_secretKey);

    const PersoVaultEventsResponse fetched = co_await api->getSharedVaultEvents(
        m_syncID, m_syncAuthCode,
        synchro_log::lastIndex(rawContent().eventList, m_refusedEventIndexes), m_currentDeviceIndex,
        m_serverId);
    check();

    CoreContext &context = m_context;
    auto report = [&context, this](const QString &problem) {
        reportVaultProblemLater(context, QStringLiteral("Shared vault %1 of vault %2: %3")
                                             .arg(m_localId)
                                             .arg(m_vaultIndex)
                                             .arg(problem));
    };
    const synchro_log::Upload upload = synchro_log::mergeThenPrepareUpload(
        rawContent().eventList, rawContent().eventQueue, fetched, key,
        synchro_log::DuplicateRules::equalOnly, DateTime::now(), m_refusedEventIndexes, report);
    std::map<std::int64_t, std::int64_t> answer;
    if (!upload.isEmpty()) {
        answer =
            co_await api->updateSharedVaultEvents(m_syncID, m_syncAuthCode, m_currentDeviceIndex,
                                                  m_serverId, upload.items, upload.resent);
        check();
    }
    RawPersoSharedVaultContent &accepted = rawContent();
    synchro_log::applyAnswer(accepted.eventList, accepted.eventQueue, upload, answer);

    co_await _persistSharedVault();
    check();
    // Fetched whole and written again: no longer damaged.
    m_isDamaged = false;
    _refreshVaultRecipientList();

    const EventLog &log = rawContent().eventList;
    co_await api->updateSharedVaultDeviceSyncStatus(
        m_syncID, m_syncAuthCode, m_serverId, m_currentDeviceIndex,
        synchro_log::lastIndex(log, m_refusedEventIndexes),
        synchro_log::missingIndexes(log, m_refusedEventIndexes));
}

QCoro::Task<void> PersoSharedVaultOrchestrator::onSharedVaultRevoked(
    CoreContext &context, std::int64_t vaultIndex, QString localId, QString syncID,
    QString syncAuthCode, std::int64_t deviceIndex, QString serverId) {
    PersoVaultOrchestrator *vault =
        PersoVaultOrchestrator::_personalVault(context, vaultIndex, localId);
    if (!vault) {
        // Nowhere to record the drop: the file stays, the next synchronisation finds out again.
        throw VaultLockedException(traceHere());
    }
    const TrelvaneEvent drop = TrelvaneEvent::dropSharedVault({.elId = localId});
    // Two runs that both find the shared vault gone queue its drop once.
    if (!vault->content().eventQueue.contains(drop)) {
        vault->_queueEvent(drop);
    }
    co_await cleanUpRemovedSharedVault(context, vaultIndex, std::move(localId), std::move(syncID),
                                       std::move(syncAuthCode), deviceIndex, std::move(serverId));
}

} // namespace trelvane
