// ProSynchro: the first data, the loads (online and from the offline copy) and the pushes of a
// professional vault.
#include "api/local_persistors/local_storage.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/browser_extension_refresher.h"
#include "features/pro_vault/pro_error_regimes.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/pro_vault_offline_cache/pro_vault_offline_cache.h"
#include "utils/core_context.h"
#include "utils/future_extension.h"
#include "utils/strict_json.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace trelvane {

namespace {

// Opens each shared vault in order; one that cannot be read gives its error in its place and is
// left out. Nobody leaves a shared vault for a failure to read it here: the failure may be this
// device's (a format it does not know), and leaving would lose the access for good.
RedEvoraOrchestrator::SharedVaultMap
openSharedVaults(CoreContext &context, const QList<ProSharedVaultRemoteData> &remoteVaults,
                 const Base64KeyPair &sharingKeyPair, QList<std::exception_ptr> &errors) {
    RedEvoraOrchestrator::SharedVaultMap out;
    for (const ProSharedVaultRemoteData &remote : remoteVaults) {
        try {
            out.insertOrAssign(remote.id, ProSharedVaultOrchestrator::fromRemoteData(
                                              context, remote, sharingKeyPair));
        } catch (const UnableToDecryptProSharedVaultException &) {
            errors.append(std::current_exception());
        } catch (const std::exception &error) {
            errors.append(std::make_exception_ptr(
                DecryptionException(QString::fromUtf8(error.what()) + u'\n' + traceHere())));
        }
    }
    return out;
}

} // namespace

QCoro::Task<QString> RedEvoraOrchestrator::encryptContent(const RawRedEvoraContent &content) const {
    const std::string text = content.toJson().dump();
    co_return co_await TrelvaneCryptographyV2::encryptWithPassword(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
        requireMasterPassword(), true, derivationLimitsOf(m_context));
}

QCoro::Task<RawRedEvoraContent> RedEvoraOrchestrator::decryptContent(QString encryptedData) const {
    const DecryptionResult opened = co_await TrelvaneCryptographyV2::decryptWithPassword(
        std::move(encryptedData), requireMasterPassword());
    if (!opened.authenticationSuccess() || !opened.value()) {
        throw WrongMasterPasswordException(traceHere());
    }
    const std::string text = json::fromQString(*opened.value());
    co_return RawRedEvoraContent::fromJson(json::parseDecrypted(std::string_view(text)));
}

QCoro::Task<VaultStats> RedEvoraOrchestrator::statsOf(const RawRedEvoraContent &content) const {
    co_return co_await computeVaultStatsInBackground(
        m_context, content.internetAccountList, content.secureCodeList.size(), m_passwordCounts);
}

QCoro::Task<ProDataResponse> RedEvoraOrchestrator::fetchVaultData() {
    CoreContext &context = m_context;
    const std::int64_t index = vaultIndex();
    std::optional<ProDataResponse> answer;
    try {
        answer = co_await m_proApi->getVaultData();
    } catch (const RevokedByAdminException &) {
    }
    if (!answer) {
        // Revoked by an administrator: the offline copy goes too.
        co_await RedEvoraOfflineCache::removeOfflineCache(context, index);
        throw RevokedByAdminException(traceHere());
    }
    co_return std::move(*answer);
}

// --- loading --------------------------------------------------------------------------------

QCoro::Task<void> RedEvoraOrchestrator::setupVirginData(DeviceChallenge challenge,
                                                        QString masterPassword) {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = false});
    QPointer<RedEvoraOrchestrator> self(this);
    const std::uint64_t locks = m_locks;
    m_proApi->setMasterPassword(masterPassword);
    masterPassword.fill(u'\0');
    const Base64KeyPair sharingKeyPair = TrelvaneCryptographyV2::generateEncryptionKeyPair();
    LocalStorage &storage = LocalStorage::of(m_context);
    const int index = static_cast<int>(vaultIndex());
    const std::optional<StoredKeyPair> backupKeys =
        co_await storage.devicePasswordBackupKeyPairs->get(index);
    if (!self) {
        co_return;
    }
    if (!backupKeys) {
        forgetPasswordUnlessUnlocked();
        throw ProClientError(QStringLiteral("No password backup key pair for this vault"));
    }
    RawRedEvoraContent content =
        RawRedEvoraContent::empty(m_description.deviceId(), backupKeys->publicKey, sharingKeyPair);
    std::optional<AddRedEvoraDataResult> added;
    QString encrypted;
    try {
        encrypted = co_await encryptContent(content);
        const std::optional<StoredKeyPair> signingKeys =
            co_await storage.deviceAuthenticationKeyPairs->get(index);
        if (!signingKeys) {
            throw ProClientError(QStringLiteral("No device signing key pair for this vault"));
        }
        const QString signedChallenge = TrelvaneCryptographyV2::signWithPrivateKey(
            challenge.deviceChallenge, signingKeys->privateKey);
        added = co_await m_proApi->addRedEvoraData(signedChallenge, encrypted,
                                                   sharingKeyPair.publicKey());
    } catch (...) {
        if (self) {
            forgetPasswordUnlessUnlocked();
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    // Locked meanwhile: the data is on the server, the next unlock loads it.
    requireNoLockSince(locks);
    // No offline copy yet: the first online load writes it when the organisation allows it.
    installContent(std::move(content), {}, added->lastUpdatedAt, added->allowedOffline,
                   m_allowedToExport);
    rebuildFullState();
    co_await registerPasswordBackups();
}

QCoro::Task<QList<std::exception_ptr>>
RedEvoraOrchestrator::initVaultData(bool refreshBrowserExtensionsAgain) {
    if (m_isReadOnly) {
        co_return QList<std::exception_ptr>();
    }
    QPointer<RedEvoraOrchestrator> self(this);
    const std::int64_t index = vaultIndex();
    const std::uint64_t locks = m_locks;
    // Loaded into a locked vault, this is an unlock: whole, or the vault stays locked.
    const bool unlocking = !m_rawContent;
    ProDataResponse answer;
    RawRedEvoraContent content;
    QList<std::exception_ptr> errors;
    SharedVaultMap sharedVaults;
    // A vault that holds content is reloaded under its operation lock: no push uploads, and no
    // change queues, while the content and the queue's ids are replaced.
    std::optional<OperationGuard> reloading;
    try {
        if (!unlocking) {
            reloading.emplace(co_await acquireOperationLock());
        }
        answer = co_await fetchVaultData();
        if (!self) {
            co_return errors;
        }
        // Opened before anything changes: a wrong password leaves the offline copy as it was.
        const DecryptionResult opened = co_await TrelvaneCryptographyV2::decryptWithPassword(
            answer.encryptedData, requireMasterPassword());
        if (!opened.authenticationSuccess() || !opened.value()) {
            throw WrongMasterPasswordException(traceHere());
        }
        requireNoLockSince(locks);
        co_await RedEvoraOfflineCache::updateFullOfflineCache(
            m_context, answer.allowedOffline, answer.allowedToExport, answer.lastUpdatedAt,
            answer.encryptedData, answer.sharedVaults, index);
        const std::string text = json::fromQString(*opened.value());
        content = RawRedEvoraContent::fromJson(json::parseDecrypted(std::string_view(text)));
        sharedVaults =
            openSharedVaults(m_context, answer.sharedVaults, content.sharingKeyPair, errors);
        if (!self) {
            co_return errors;
        }
        if (!unlocking) {
            keepSharedVaultsWithQueuedEvents(answer.sharedVaults, sharedVaults);
        }
        // A lock while this load ran wins: the vault stays locked.
        requireNoLockSince(locks);
    } catch (...) {
        if (self) {
            forgetPasswordUnlessUnlocked();
        }
        throw;
    }
    rebaseQueueOnto(content, answer.encryptedData);
    installContent(std::move(content), std::move(sharedVaults), answer.lastUpdatedAt,
                   answer.allowedOffline, answer.allowedToExport);
    reloading.reset();
    rebuildFullState();
    const Session session = unlockedSession();
    std::exception_ptr failure;
    try {
        bool renewBackup = answer.needsPasswordBackup;
        if (!renewBackup) {
            renewBackup = co_await hasMismatchedPublicPasswordBackupKey();
            session.check();
        }
        if (renewBackup) {
            co_await registerPasswordBackupForCurrentDevice();
            session.check();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // An unlock left half done would hold no master password once its caller forgets it,
        // and every later change would wait in the queue until a lock drops it.
        if (unlocking && session.isCurrent()) {
            co_await session.check().lock();
        }
        std::rethrow_exception(failure);
    }
    if (refreshBrowserExtensionsAgain) {
        refreshAllVaultsInBrowserExtensions(m_context);
    }
    co_return errors;
}

QCoro::Task<QList<std::exception_ptr>>
RedEvoraOrchestrator::initVaultDataOffline(RawRedEvoraOfflineCacheContent cache) {
    if (m_isReadOnly) {
        co_return QList<std::exception_ptr>();
    }
    QPointer<RedEvoraOrchestrator> self(this);
    const std::uint64_t locks = m_locks;
    QList<std::exception_ptr> errors;
    std::optional<RawRedEvoraContent> content;
    try {
        content = co_await decryptContent(cache.encryptedDataWithoutChallenge);
        if (self) {
            // A lock while the copy was opened wins: the vault stays locked.
            requireNoLockSince(locks);
        }
    } catch (...) {
        if (self) {
            forgetPasswordUnlessUnlocked();
        }
        throw;
    }
    if (!self) {
        co_return errors;
    }
    SharedVaultMap sharedVaults =
        openSharedVaults(m_context, cache.sharedVaults, content->sharingKeyPair, errors);
    installContent(std::move(*content), std::move(sharedVaults), cache.lastUpdatedAt, true,
                   cache.allowedToExport);
    rebuildFullState();
    refreshAllVaultsInBrowserExtensions(m_context);
    co_return errors;
}

// --- synchronisation ------------------------------------------------------------------------

QCoro::Task<QString> RedEvoraOrchestrator::upload(const Session &session, QString token,
                                                  QString encrypted, VaultStats stats,
                                                  qsizetype eventCount) {
    // Remembered whatever the failure: the text is freshly encrypted (a new nonce every time),
    // so only this very upload can make the server hold the same text.
    const UploadAttempt attempt{encrypted, eventCount};
    std::optional<QString> newToken;
    try {
        newToken =
            co_await m_proApi->updateVaultData(std::move(token), std::move(encrypted), stats);
    } catch (...) {
        if (session.isCurrent()) {
            m_unansweredUpload = attempt;
        }
        throw;
    }
    session.check().m_unansweredUpload.reset();
    co_return std::move(*newToken);
}

RedEvoraOrchestrator::SharedVaultMap
RedEvoraOrchestrator::adoptSharedVaults(const QList<ProSharedVaultRemoteData> &remoteVaults,
                                        const Base64KeyPair &sharingKeyPair) {
    SharedVaultMap out;
    for (const ProSharedVaultRemoteData &remote : remoteVaults) {
        if (const auto *open = m_sharedVaultOrchestrators.find(remote.id)) {
            (*open)->setName(remote.name);
            (*open)->setIsManager(remote.isManager);
            out.insertOrAssign(remote.id, *open);
        } else {
            out.insertOrAssign(remote.id, ProSharedVaultOrchestrator::fromRemoteData(
                                              m_context, remote, sharingKeyPair));
        }
    }
    return out;
}

void RedEvoraOrchestrator::keepSharedVaultsWithQueuedEvents(
    const QList<ProSharedVaultRemoteData> &remoteVaults, SharedVaultMap &loaded) const {
    for (const ProSharedVaultRemoteData &remote : remoteVaults) {
        const auto *open = m_sharedVaultOrchestrators.find(remote.id);
        if (!open || (*open)->eventQueue().isEmpty() || !loaded.find(remote.id)) {
            continue;
        }
        // Its own synchronisation replays the queue on the server's newer content.
        (*open)->setName(remote.name);
        (*open)->setIsManager(remote.isManager);
        loaded.insertOrAssign(remote.id, *open);
    }
}

void RedEvoraOrchestrator::dropUploaded(qsizetype count) {
    m_eventQueue.remove(0, count);
    m_uploadedEvents += static_cast<std::uint64_t>(count);
}

void RedEvoraOrchestrator::rebaseQueueOnto(RawRedEvoraContent &content,
                                           const QString &encryptedData) {
    if (m_eventQueue.isEmpty()) {
        return;
    }
    // As the push's replay does: an upload whose answer was lost may be the very data loaded.
    if (m_unansweredUpload && encryptedData == m_unansweredUpload->encryptedData) {
        dropUploaded(std::min(m_unansweredUpload->eventCount, m_eventQueue.size()));
        m_unansweredUpload.reset();
    }
    // The queue's new elements took ids of the old content's counter, which another writer may
    // have used meanwhile: they take the ids after the new content's instead, and every later
    // event follows them.
    m_eventQueue = content.renumberQueue(m_eventQueue);
}

QCoro::Task<void>
RedEvoraOrchestrator::_launchRedEvoraSynchro(bool onlyIfNeededAfterOfflineChanges) {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = true});
    const Session session = unlockedSession();
    co_await _pushQueue(onlyIfNeededAfterOfflineChanges);
    // Released once the operation lock is free: a removal may go to this very vault's queue.
    co_await session.check()._releaseConfirmedRemovals();
}

QCoro::Task<void> RedEvoraOrchestrator::_pushQueue(bool onlyIfNeededAfterOfflineChanges) {
    const OperationGuard guard = co_await acquireOperationLock();
    const Session &session = guard.session();
    if (onlyIfNeededAfterOfflineChanges && m_eventQueue.isEmpty()) {
        co_return;
    }
    if (!m_lastUpdatedAt) {
        throw std::logic_error("a vault is pushed only after it was loaded from the server");
    }
    const std::int64_t index = vaultIndex();
    // The events applied now are the ones uploaded (or replayed) below, and the only ones the
    // upload removes from the queue: the operation lock keeps others from queueing meanwhile.
    const QList<TrelvaneEvent> applied = m_eventQueue;
    const std::optional<UploadAttempt> unanswered = m_unansweredUpload;
    m_rawContent->applyEvents(applied);

    const QString encrypted = co_await encryptContent(*m_rawContent);
    session.check();
    const VaultStats stats = co_await statsOf(*m_rawContent);
    session.check();
    bool outdated = false;
    QString token;
    try {
        token = co_await upload(session, *m_lastUpdatedAt, encrypted, stats, applied.size());
    } catch (const OutdatedDataException &) {
        outdated = true;
    }
    session.check();
    if (!outdated) {
        m_lastUpdatedAt = token;
        dropUploaded(applied.size());
        co_await RedEvoraOfflineCache::updateRedEvoraOfflineCache(
            m_context, m_allowedOffline.value_or(false), token, encrypted, index);
        co_return;
    }

    // The server holds newer data: take it, then replay the queue on it.
    const ProDataResponse answer = co_await fetchVaultData();
    session.check();
    RawRedEvoraContent serverContent = co_await decryptContent(answer.encryptedData);
    session.check();
    m_allowedOffline = answer.allowedOffline;
    m_allowedToExport = answer.allowedToExport;

    // The newer data may be an earlier upload of ours whose answer was lost: its events are
    // there already, and replaying them would store their elements twice.
    qsizetype landed = 0;
    if (unanswered && answer.encryptedData == unanswered->encryptedData) {
        landed = std::min(unanswered->eventCount, applied.size());
        m_unansweredUpload.reset();
    }
    const QList<TrelvaneEvent> remaining = applied.mid(landed);

    if (remaining.isEmpty()) {
        SharedVaultMap sharedVaults =
            adoptSharedVaults(answer.sharedVaults, serverContent.sharingKeyPair);
        m_lastUpdatedAt = answer.lastUpdatedAt;
        dropUploaded(landed);
        m_sharedVaultOrchestrators = std::move(sharedVaults);
        m_rawContent = std::move(serverContent);
        co_await RedEvoraOfflineCache::updateFullOfflineCache(
            m_context, answer.allowedOffline, answer.allowedToExport, answer.lastUpdatedAt,
            answer.encryptedData, answer.sharedVaults, index);
        co_return;
    }

    // Creations take the ids after the server's counter, in queue order. Until the upload is
    // accepted the local content stays as it is, so a failure here leaves the queue to be
    // replayed again from its original ids.
    serverContent.replayEvents(remaining);
    const QString replayed = co_await encryptContent(serverContent);
    session.check();
    // The statistics describe the content uploaded.
    const VaultStats replayedStats = co_await statsOf(serverContent);
    session.check();
    const QString newToken =
        co_await upload(session, answer.lastUpdatedAt, replayed, replayedStats, applied.size());
    session.check();
    m_lastUpdatedAt = newToken;
    dropUploaded(applied.size());
    m_rawContent = std::move(serverContent);
    co_await RedEvoraOfflineCache::updateFullOfflineCache(m_context, answer.allowedOffline,
                                                          answer.allowedToExport, newToken,
                                                          replayed, answer.sharedVaults, index);
}

QCoro::Task<void> RedEvoraOrchestrator::_launchProSharedVaultSynchro(std::int64_t sharedVaultId) {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = true});
    const Session session = unlockedSession();
    const auto *found = m_sharedVaultOrchestrators.find(sharedVaultId);
    if (!found) {
        throw std::out_of_range("the shared vault is not open");
    }
    const std::shared_ptr<ProSharedVaultOrchestrator> sharedVault = *found;
    co_await sharedVault->synchroniseSharedVault(*m_proApi, m_passwordCounts);
    co_await session.check()._releaseConfirmedRemovals();
    session.check();
    const auto *stillThere = m_sharedVaultOrchestrators.find(sharedVaultId);
    if (!stillThere) {
        throw std::out_of_range("the shared vault was closed while it synchronised");
    }
    co_await RedEvoraOfflineCache::updateProSharedVaultOfflineCache(
        m_context, m_allowedOffline.value_or(false), (*stillThere)->getCachableSharedVaultData(),
        vaultIndex());
}

QCoro::Task<void> RedEvoraOrchestrator::launchFullSynchro(bool onlyIfNeededAfterOfflineChanges) {
    if (m_isReadOnly) {
        co_return;
    }
    QPointer<RedEvoraOrchestrator> self(this);
    std::function<QCoro::Task<void>()> synchronise =
        [self, onlyIfNeededAfterOfflineChanges]() -> QCoro::Task<void> {
        if (!self) {
            throw VaultLockedException(traceHere());
        }
        const Session session = self->unlockedSession();
        co_await self->_launchRedEvoraSynchro(onlyIfNeededAfterOfflineChanges);
        RedEvoraOrchestrator &vault = session.check();
        std::vector<QCoro::Task<void>> sharedSynchros;
        for (const std::int64_t id : vault.m_sharedVaultOrchestrators.keys()) {
            sharedSynchros.push_back(vault._launchProSharedVaultSynchro(id));
        }
        co_await FutureExtension::runWindowed(std::move(sharedSynchros));
        // What these uploads confirmed released removals of the elements copied: they go now,
        // not at some later synchronisation that a lock may never let come.
        co_await session.check()._uploadReleasedRemovals();
        session.check().rebuildFullState();
    };
    std::function<void()> rebuildAnyway = [self] {
        if (self && self->hasContent()) {
            self->rebuildFullState();
        }
    };
    CoreContext &context = m_context;
    std::function<QCoro::Task<void>()> reported =
        [&context, synchronise = std::move(synchronise),
         rebuildAnyway = std::move(rebuildAnyway)]() -> QCoro::Task<void> {
        co_await ProErrorRegimes::reportFailures(context, synchronise, rebuildAnyway);
    };
    co_await ProErrorRegimes::recordInIndicator(*this, std::move(reported));
}

QCoro::Task<void> RedEvoraOrchestrator::launchRedEvoraSynchroThenRefreshState() {
    if (m_isReadOnly) {
        co_return;
    }
    QPointer<RedEvoraOrchestrator> self(this);
    std::function<QCoro::Task<void>()> pushThenRebuild = [self]() -> QCoro::Task<void> {
        if (!self) {
            throw VaultLockedException(traceHere());
        }
        const Session session = self->unlockedSession();
        std::exception_ptr failure;
        try {
            co_await self->_launchRedEvoraSynchro(false);
        } catch (...) {
            failure = std::current_exception();
        }
        if (session.isCurrent()) {
            session.check().rebuildFullState();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    };
    co_await ProErrorRegimes::recordInIndicator(*this, std::move(pushThenRebuild));
}

} // namespace trelvane
