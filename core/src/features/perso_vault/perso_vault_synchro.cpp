// Registration and synchronisation with the personal-sync server.
#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "api/trelvane_api.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/perso_vault/perso_vault_synchro_log.h"
#include "features/perso_vault/utils/vault_problem_report.h"
#include "features/sync_notifier/sync_state.h"
#include "utils/core_context.h"
#include "utils/future_extension.h"

#include <functional>
#include <vector>

namespace trelvane {

namespace {

// The personal controllers of one engine, so that a shared vault can reach the vault holding it.
struct PersoVaultDirectory {
    QList<QPointer<PersoVaultOrchestrator>> vaults; // in order of construction
};

QByteArray syncKeyBytes(const PersoVaultMetadata &metadata) {
    return QByteArray::fromBase64(metadata.syncKey().toLatin1());
}

// Starts one shared vault's synchronisation; its core error is collected, any other dropped.
QCoro::Task<void> synchronizeCollectingErrors(std::shared_ptr<PersoSharedVaultOrchestrator> shared,
                                              std::shared_ptr<QList<std::exception_ptr>> errors) {
    try {
        (void)co_await shared->synchronizeSharedVault();
    } catch (const TrelvaneCoreException &) {
        errors->append(std::current_exception());
    } catch (...) {
    }
}

} // namespace

void PersoVaultOrchestrator::_enterVaultDirectory() {
    auto directory = m_context.registry().tryGet<PersoVaultDirectory>();
    if (!directory) {
        directory = std::make_shared<PersoVaultDirectory>();
        m_context.registry().registerSingleton(directory);
    }
    directory->vaults.removeAll(nullptr);
    directory->vaults.append(this);
}

PersoVaultOrchestrator *PersoVaultOrchestrator::_personalVault(CoreContext &context,
                                                               std::int64_t vaultIndex,
                                                               const QString &localId) {
    const auto directory = context.registry().tryGet<PersoVaultDirectory>();
    if (!directory) {
        return nullptr;
    }
    PersoVaultOrchestrator *found = nullptr;
    for (const QPointer<PersoVaultOrchestrator> &vault : std::as_const(directory->vaults)) {
        if (!vault || vault->vaultIndex() != vaultIndex || !vault->rawContent()) {
            continue;
        }
        if (!localId.isEmpty() && vault->sharedVaultOrchestrators().contains(localId)) {
            return vault;
        }
        found = vault; // the newest unlocked one otherwise
    }
    return found;
}

void PersoVaultOrchestrator::_dropLocalDuplicatedEvents(const TrelvaneEvent &serverEvent) {
    synchro_log::dropPersonalDuplicates(content().eventQueue, serverEvent, DateTime::now());
}

// --- registration and device synchronisation ---------------------------------------------------

QCoro::Task<void> PersoVaultOrchestrator::_ensureVaultServerRegistration() {
    const Session session = unlockedSession();
    if (std::as_const(*this).content().metadata.syncID()) {
        co_return;
    }
    const std::shared_ptr<AsyncMutex> registrations = m_registrationLock;
    const AsyncMutex::Guard turn = co_await registrations->lock();
    if (std::as_const(session.check()).content().metadata.syncID()) {
        co_return; // registered by the run that held the lock
    }
    CoreContext &context = m_context;
    const QString syncAuthCode = std::as_const(*this).content().metadata.syncAuthCode();
    std::exception_ptr failure;
    try {
        const QString syncID = co_await TrelvaneApi::of(context)->getVaultSyncID(syncAuthCode);
        RawPersoVaultContent &c = session.check().content();
        c.metadata = c.metadata.copyWith({.syncID = OptionalText(syncID)});
        co_await _persist();
    } catch (const VaultLockedException &) {
        throw; // not a failure of the registration: the vault went away meanwhile
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Without an id in the metadata the next run registers again.
        throw CannotRegisterVaultException(safeCauseText(failure));
    }
}

QCoro::Task<void> PersoVaultOrchestrator::_launchDeviceSynchro() {
    const Session session = unlockedSession();
    const std::shared_ptr<AsyncMutex> runs = m_synchroLock; // outlives the guard below
    const AsyncMutex::Guard turn = co_await runs->lock();
    session.check();
    // The caller's change reaches this device's file before the server sees any of it: when
    // this write fails, nothing is sent and its failure is the caller's.
    if (_holdsUnwrittenChanges()) {
        co_await _persist();
        session.check();
    }
    std::exception_ptr failure;
    try {
        co_await _exchangeDeviceLog(session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    // What memory holds now (the events already received) reaches the disk before the failure
    // is raised; a failed write is raised instead.
    try {
        if (session.isCurrent() && _holdsUnwrittenChanges()) {
            co_await _persist();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    std::rethrow_exception(keptChangeFailure(failure));
}

QCoro::Task<void> PersoVaultOrchestrator::_exchangeDeviceLog(const Session session) {
    co_await _ensureVaultServerRegistration();
    session.check();
    CoreContext &context = m_context;
    const PersoVaultMetadata metadata = content().metadata;
    const QString syncID = *metadata.syncID();
    const QString syncAuthCode = metadata.syncAuthCode();
    const std::int64_t device = metadata.currentDeviceIndex();
    const auto api = TrelvaneApi::of(context);

    const PersoVaultEventsResponse fetched = co_await api->getPersoVaultEvents(
        syncID, syncAuthCode, synchro_log::lastIndex(content().eventList, m_refusedEventIndexes),
        device);
    session.check();
    const QByteArray key = syncKeyBytes(metadata);

    const std::int64_t index = vaultIndex();
    auto report = [&context, index](const QString &problem) {
        reportVaultProblemLater(context, QStringLiteral("Vault %1: %2").arg(index).arg(problem));
    };
    // An event stored at or below the last index folded may replace one folded: the next fold
    // starts again from the first event.
    for (const ServerEventResponse &event : fetched.events()) {
        if (event.eventIndex() <= m_fold->lastFoldedIndex()) {
            m_fold->reset();
            break;
        }
    }
    const synchro_log::Upload upload = synchro_log::mergeThenPrepareUpload(
        content().eventList, content().eventQueue, fetched, key,
        synchro_log::DuplicateRules::personal, DateTime::now(), m_refusedEventIndexes, report);
    std::map<std::int64_t, std::int64_t> answer;
    if (!upload.isEmpty()) {
        answer = co_await api->updatePersoVaultEvents(syncID, syncAuthCode, device, upload.items,
                                                      upload.resent);
        session.check();
    }
    for (const auto &[tempId, stored] : answer) {
        if (stored <= m_fold->lastFoldedIndex()) {
            m_fold->reset();
            break;
        }
    }
    RawPersoVaultContent &accepted = content();
    synchro_log::applyAnswer(accepted.eventList, accepted.eventQueue, upload, answer);

    co_await _forceUpdateBackupsIfNeeded();
    session.check();
    if (!fetched.events().isEmpty() || !answer.empty()) {
        co_await _persist();
        session.check();
    }
    _refreshTrustedContactList();
    co_await _refreshSharedVaultList();
    session.check();
    co_await cleanUpRemovedSharedVaults();
    session.check();

    const EventLog &log = content().eventList;
    co_await api->updateDeviceSyncStatus(syncID, syncAuthCode, device,
                                         synchro_log::lastIndex(log, m_refusedEventIndexes),
                                         synchro_log::missingIndexes(log, m_refusedEventIndexes));
}

// --- the backups held by trusted contacts -----------------------------------------------------

QCoro::Task<void> PersoVaultOrchestrator::_forceUpdateBackupsIfNeeded() {
    try {
        const Session session = unlockedSession();
        const auto settings = LocalStorage::of(m_context).settings;
        const int index = static_cast<int>(vaultIndex());
        if (co_await ShouldForceBackupUpdates::getForced(*settings, index)) {
            co_return;
        }
        PersoVaultOrchestrator &vault = session.check();
        const QString backupKey = vault._getLastPasswordBackupKey();
        const QString masterPassword = vault._masterPassword().value_or(QString());
        if (backupKey.isEmpty() || masterPassword.isEmpty()) {
            co_return; // nothing to encrypt under yet; the next synchronisation tries again
        }
        vault._setEncryptedMasterPasswordBackup(TrelvaneCryptographyV2::encryptWithSecretKey(
            masterPassword, QByteArray::fromBase64(backupKey.toLatin1())));
        const QList<TrustedContactCache> contacts =
            vault._trustedContacts().value_or(QList<TrustedContactCache>());
        for (const TrustedContactCache &contact : contacts) {
            if (!contact.hasMyMasterPasswordBackup) {
                continue;
            }
            try {
                co_await session.check().forceRefreshPasswordBackupOnContactsSide(
                    backupKey, contact.contactRelationshipID, contact.secretKey);
            } catch (const RevokedContactException &) {
                // A contact gone or not confirmed yet holds nothing to refresh: skipped, so
                // that the refresh completes once instead of being redone at every run.
            } catch (const PendingInvitationException &) {
            }
        }
        // A vault whose devices all go without password gets no data backup (it would open
        // for whoever holds the contact's key): a refusal that stays, so the refresh is done.
        const bool dataBackupsRefused = session.check().dataBackupPasswords().isEmpty();
        for (const TrustedContactCache &contact : contacts) {
            if (!contact.hasMyDataBackup || dataBackupsRefused) {
                continue;
            }
            try {
                co_await session.check()._createDataBackupWithContact(contact.contactRelationshipID,
                                                                      contact.secretKey);
            } catch (const RevokedContactException &) {
            } catch (const PendingInvitationException &) {
            }
        }
        session.check();
        co_await ShouldForceBackupUpdates::setForced(*settings, index);
    } catch (...) {
        // Done again, whole, by the next synchronisation.
    }
}

// --- runs inside the synchronisation indicator ------------------------------------------------

void PersoVaultOrchestrator::_rebuildAfterRun(const Session &session,
                                              const std::exception_ptr &failure) {
    if (!session.isCurrent()) {
        return;
    }
    if (!failure) {
        _rebuildFullState();
        return;
    }
    try {
        _rebuildFullState();
    } catch (...) {
        // The run's own failure is the one the indicator shows.
    }
}

QCoro::Task<void> PersoVaultOrchestrator::launchDeviceSynchroThenRefreshState() {
    std::function<QCoro::Task<void>()> body = [this] { return _deviceSynchroThenRefresh(); };
    co_await runWithSyncLoader(m_context, std::move(body), traceHere());
}

QCoro::Task<void> PersoVaultOrchestrator::_deviceSynchroThenRefresh() {
    const OperationGuard guard = co_await acquireOperationLock();
    std::exception_ptr failure;
    try {
        co_await _launchDeviceSynchro();
    } catch (...) {
        failure = std::current_exception();
    }
    _rebuildAfterRun(guard.session(), failure);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<QList<std::exception_ptr>> PersoVaultOrchestrator::launchFullSynchro() {
    auto errors = std::make_shared<QList<std::exception_ptr>>();
    std::function<QCoro::Task<void>()> body = [this, errors] { return _fullSynchro(errors); };
    co_await runWithSyncLoader(m_context, std::move(body), traceHere());
    co_return *errors;
}

QCoro::Task<void>
PersoVaultOrchestrator::_fullSynchro(std::shared_ptr<QList<std::exception_ptr>> errors) {
    const OperationGuard guard = co_await acquireOperationLock();
    const Session session = guard.session();
    std::exception_ptr failure;
    try {
        co_await _launchDeviceSynchro();
        // The contacts as they stand now; a refresh during the pulls is not seen.
        const QList<TrustedContactCache> contacts =
            session.check()._trustedContacts().value_or(QList<TrustedContactCache>());
        bool changed = false;
        for (const TrustedContactCache &contact : contacts) {
            const TrustedContactPullResult pulled =
                co_await session.check()._pullTrustedContactEvents(contact.contactRelationshipID);
            if (pulled.error) {
                errors->append(pulled.error);
            }
            changed = changed || pulled.changed;
        }
        if (changed) {
            // Uploads what the pulls queued and loads the shared vaults they brought.
            co_await session.check()._launchDeviceSynchro();
        }
        QList<std::shared_ptr<PersoSharedVaultOrchestrator>> sharedVaults;
        for (const auto &[localId, shared] : session.check().sharedVaultOrchestrators()) {
            sharedVaults.append(shared);
        }
        // All started before the first wait: they run together.
        std::vector<QCoro::Task<void>> running;
        for (const auto &shared : sharedVaults) {
            running.push_back(synchronizeCollectingErrors(shared, errors));
        }
        co_await FutureExtension::runWindowed(std::move(running));
        session.check();
    } catch (...) {
        failure = std::current_exception();
    }
    _rebuildAfterRun(session, failure);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace trelvane
