#include "features/perso_vault/perso_vault_orchestrator.h"

#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/platform_data_protection.h"
#include "api/local_persistors/settings_persistors.h"
#include "api/trelvane_api.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/browser_extension_refresher.h"
#include "features/perso_vault/no_password_master_password.h"
#include "features/perso_vault/utils/event_log_members.h"
#include "features/perso_vault/utils/vault_problem_report.h"
#include "features/sync_notifier/sync_state.h"
#include "utils/core_context.h"
#include "utils/secret_wipe.h"
#include "utils/worker.h"

#include <utility>

namespace trelvane {

void refreshAllVaultsInBrowserExtensions(CoreContext &context) {
    if (auto refresher = context.registry().tryGet<BrowserExtensionRefresher>()) {
        refresher->refreshAllVaultsInBrowserExtensions();
    }
}

namespace {

// The protection at rest used for the settings: the context's registered one, else the
// platform's per-user protection.
std::shared_ptr<DataProtection> userProtection(CoreContext &context) {
    if (auto registered = context.registry().tryGet<DataProtection>()) {
        return registered;
    }
    return std::make_shared<PlatformDataProtection>(context);
}

// Overwrites the text's own copy of a secret before letting it go.
void wipe(std::optional<QString> &secret) {
    if (secret && secret->isDetached()) {
        secret->fill(QChar(0));
    }
}

} // namespace

PersoVaultOrchestrator::PersoVaultOrchestrator(CoreContext &context,
                                               PersoVaultPublicDescription description,
                                               std::shared_ptr<TimerSource> timers, QObject *parent)
    : QObject(parent), AutolockedVault(std::move(timers)), m_context(context),
      m_description(std::move(description)) {
    _enterVaultDirectory();
}

PersoVaultOrchestrator::~PersoVaultOrchestrator() {
    abandonWrittenText();
    wipe(m_masterPassword);
    for (const auto &[localId, shared] : m_sharedVaultOrchestrators) {
        shared->detach();
    }
}

std::unique_ptr<PersoVaultOrchestrator>
PersoVaultOrchestrator::virgin(CoreContext &context, PersoVaultPublicDescription description,
                               std::shared_ptr<TimerSource> timers) {
    auto vault = std::make_unique<PersoVaultOrchestrator>(context, std::move(description),
                                                          std::move(timers));
    vault->m_rawContent = RawPersoVaultContent::virgin();
    vault->m_fold->reset();
    vault->m_masterPassword = QString();
    vault->m_encryptedMasterPasswordBackup = QString();
    vault->m_trustedContacts = QList<TrustedContactCache>();
    return vault;
}

RawPersoVaultContent &PersoVaultOrchestrator::content() {
    if (!m_rawContent) {
        throw VaultLockedException(traceHere());
    }
    ++m_contentAccesses; // it may change: the next check for unwritten changes compares
    return *m_rawContent;
}

const RawPersoVaultContent &PersoVaultOrchestrator::content() const {
    if (!m_rawContent) {
        throw VaultLockedException(traceHere());
    }
    return *m_rawContent;
}

void PersoVaultOrchestrator::_loadContent(RawPersoVaultContent content, QString masterPassword,
                                          QString encryptedMasterPasswordBackup) {
    ++m_generation;
    m_rawContent = std::move(content);
    abandonWrittenText();
    m_written.reset();
    m_fold->reset();
    m_refusedEventIndexes.clear();
    wipe(m_masterPassword);
    m_masterPassword = std::move(masterPassword);
    m_encryptedMasterPasswordBackup = std::move(encryptedMasterPasswordBackup);
    m_nextWriteKey = {};
}

// --- events and state ----------------------------------------------------------------------

QList<TrelvaneEvent> PersoVaultOrchestrator::_allVaultEvents() const {
    const RawPersoVaultContent &c = content();
    return vault_json::logThenQueue(c.eventList, c.eventQueue);
}

QList<TrelvaneEvent> PersoVaultOrchestrator::_allSharedVaultEvents(const QString &localId) const {
    const auto *shared = m_sharedVaultOrchestrators.find(localId);
    if (!shared) {
        throw std::out_of_range("no shared vault " + localId.toStdString() + " in this vault");
    }
    return (*shared)->allSharedVaultEvents();
}

std::shared_ptr<const PersoVaultStateUnlocked> PersoVaultOrchestrator::initWithEvents() {
    const RawPersoVaultContent &c = std::as_const(*this).content();
    QList<PersoVaultFold::SharedVaultEvents> sharedVaults;
    for (const auto &[localId, shared] : m_sharedVaultOrchestrators) {
        // A shared vault not loaded (yet) is left out.
        if (!shared->isInitialized()) {
            continue;
        }
        const RawPersoSharedVaultContent &sc = shared->rawContent();
        sharedVaults.append({localId, &sc.eventList, &sc.eventQueue});
    }
    std::vector<FoldProblem> problems;
    auto state = m_fold->fold(c.eventList, c.eventQueue, sharedVaults, &problems);
    reportNewFoldProblems(problems);
    publish(PersoVaultState(state));
    return state;
}

void PersoVaultOrchestrator::reportNewFoldProblems(const std::vector<FoldProblem> &problems) {
    for (const FoldProblem &problem : problems) {
        QString text = problem.toString();
        if (m_reportedFoldProblems.contains(text)) {
            continue;
        }
        m_reportedFoldProblems.insert(text);
        reportVaultProblemLater(m_context,
                                QStringLiteral("Vault %1: %2").arg(vaultIndex()).arg(text));
    }
}

void PersoVaultOrchestrator::_rebuildFullState() {
    initWithEvents();
    refreshAllVaultsInBrowserExtensions(m_context);
}

void PersoVaultOrchestrator::publish(PersoVaultState value) {
    m_value = std::move(value);
    onAccountListUpdate();
    emit valueChanged(m_value);
}

void PersoVaultOrchestrator::onAccountListUpdate() {
    const PersoVaultStateUnlocked *state = m_value.unlocked();
    if (!state) {
        return;
    }
    m_passwordOccurrenceCounts.clear();
    for (const InternetAccountState &account : state->internetAccounts()) {
        if (!account.password().isEmpty()) {
            ++m_passwordOccurrenceCounts[account.password()];
        }
    }
}

void PersoVaultOrchestrator::lock() {
    ++m_generation;
    ++m_locks;
    // The vault's secrets are shared with its published state and whoever shows it: they are
    // wiped once all of them let go.
    QList<QString> secrets;
    if (m_rawContent) {
        for (const auto &[index, event] : m_rawContent->eventList) {
            event.collectSecretTexts(secrets);
        }
        for (const TrelvaneEvent &event : m_rawContent->eventQueue) {
            event.collectSecretTexts(secrets);
        }
    }
    if (m_masterPassword) {
        secrets.append(*m_masterPassword);
    }
    m_rawContent.reset();
    abandonWrittenText();
    m_written.reset();
    m_fold->reset();
    wipe(m_masterPassword);
    m_masterPassword = QString();
    m_nextWriteKey = {};
    m_shouldSetupBiometryAgain = false;
    for (const auto &[localId, shared] : m_sharedVaultOrchestrators) {
        shared->collectSecretTexts(secrets);
        shared->detach();
    }
    m_sharedVaultOrchestrators = SharedVaultMap();
    m_trustedContacts = QList<TrustedContactCache>();
    m_encryptedMasterPasswordBackup = QString();
    m_passwordOccurrenceCounts = QHash<QString, int>();
    m_reportedFoldProblems.clear();
    m_refusedEventIndexes.clear();
    publish(PersoVaultState(PersoVaultStateLocked()));
    refreshAllVaultsInBrowserExtensions(m_context);
    secret::wipeWhenReleased(std::move(secrets));
}

QString PersoVaultOrchestrator::_nextElementID() {
    RawPersoVaultContent &c = content();
    const std::int64_t next = c.metadata.lastElementIndex() + 1;
    c.metadata = c.metadata.copyWith({.lastElementIndex = next});
    // Built directly: an import draws one per entry, and formatting a pattern costs far more.
    QString id = QString::number(c.metadata.currentDeviceIndex());
    id += u'_';
    id += QString::number(next);
    return id;
}

void PersoVaultOrchestrator::_queueEvent(TrelvaneEvent event) {
    content().eventQueue.append(std::move(event));
}

// --- the vault file ------------------------------------------------------------------------

QCoro::Task<void> PersoVaultOrchestrator::_persist() {
    const Session session = unlockedSession();
    if (!m_masterPassword || m_masterPassword->isEmpty()) {
        // Never encrypt a vault under an empty password (a creation not finished).
        throw std::logic_error("the vault has no master password to be encrypted with");
    }
    const std::int64_t index = vaultIndex();
    const PasswordDerivationLimits limits = derivationLimitsOf(m_context);
    CoreContext &context = m_context;
    auto &storage = LocalStorage::of(context);
    const auto persistor = storage.persoVaults;
    const auto settings = storage.settings;
    const std::shared_ptr<AsyncMutex> order = m_persistOrder; // outlives the guard below

    const auto turn = co_await order->lock();
    // Everything the write needs is taken once its turn has come, not at the call: a change
    // taken back after an earlier write failed never reaches the file through a later one.
    PersoVaultOrchestrator &vault = session.check();
    if (!vault.m_masterPassword || vault.m_masterPassword->isEmpty()) {
        throw std::logic_error("the vault has no master password to be encrypted with");
    }
    const RawPersoVaultContent &live = std::as_const(vault).content();
    const std::uint64_t accesses = vault.m_contentAccesses;
    // The text of the events the last write held unchanged is copied from it, not written anew;
    // what the file then holds is the last write's content brought up to date by the changes,
    // not a copy of the whole content. A first write copies it.
    std::optional<RawPersoVaultContent> whole;
    EventLogChanges changes;
    std::shared_ptr<SerialisedPersoVaultContent> json;
    // A change that leaves the log as it was (queued events, metadata) rewrites the text after
    // the log only, in place; a failed write puts it back.
    std::optional<SerialisedPersoVaultContent::Undo> undo;
    if (vault.m_written && vault.m_written->text) {
        undo = vault.m_written->text->becomeTextOf(live, *vault.m_written->content);
        json = undo ? vault.m_written->text
                    : SerialisedPersoVaultContent::of(live, vault.m_written->content.get(),
                                                      vault.m_written->text.get(), &changes);
    } else {
        whole = live;
        json = SerialisedPersoVaultContent::of(live);
    }
    // The queue and metadata as written (the queue shares its events with the content's).
    QList<TrelvaneEvent> writtenQueue = live.eventQueue;
    PersoVaultMetadata writtenMetadata = live.metadata;
    const QString password = *vault.m_masterPassword;
    const QString backupLine = vault.m_encryptedMasterPasswordBackup.value_or(QString());
    const bool hasPassword = password != noPasswordMasterPassword();
    // Keys derived ahead serve this write only, and only for the password it is encrypted with.
    QFuture<std::shared_ptr<TrelvaneCryptographyV2::PreparedSealKey>> prepared =
        std::exchange(vault.m_nextWriteKey, {});
    std::exception_ptr failure;
    try {
        std::shared_ptr<TrelvaneCryptographyV2::PreparedSealKey> keys;
        if (prepared.isValid()) {
            QFuture<void> derived(prepared); // named: g++ 12 and co_await temporaries
            co_await derived;
            keys = prepared.takeResult();
        }
        // The file's two lines (PersoDataFileContent), built as the bytes written.
        QByteArray file = co_await TrelvaneCryptographyV2::encryptUtf8WithPassword(
            std::shared_ptr<const secret::Text>(json, &json->text()), password, limits,
            std::move(keys));
        session.check();
        file += '\n';
        file += backupLine.toUtf8();
        if (!hasPassword) {
            // The built-in password protects nothing: the user's own protection at rest does.
            file = co_await userProtection(context)->protect(std::move(file));
            session.check();
        }
        co_await persistor->writeBytes(index, std::move(file));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (undo && session.isCurrent()) {
            json->undo(std::move(*undo)); // the record's text is again what the file holds
        }
        std::rethrow_exception(failure);
    }
    if (session.isCurrent()) {
        // Writes never overlap: the record is still the one the changes were taken against.
        if (whole) {
            m_written = WrittenContent{std::make_shared<RawPersoVaultContent>(std::move(*whole)),
                                       backupLine, std::move(json), accesses};
        } else {
            RawPersoVaultContent &held = *m_written->content;
            changes.applyTo(held.eventList);
            held.eventQueue = std::move(writtenQueue);
            held.metadata = std::move(writtenMetadata);
            m_written->backupLine = backupLine;
            m_written->text = std::move(json);
            m_written->accesses = accesses;
        }
    }
    co_await HasPasswordPersistor::setHasPassword(*settings, static_cast<int>(index), hasPassword);
}

void PersoVaultOrchestrator::_prepareNextWrite() {
    if (!m_masterPassword || m_masterPassword->isEmpty() || m_nextWriteKey.isValid()) {
        return;
    }
    m_nextWriteKey =
        TrelvaneCryptographyV2::prepareSealKey(*m_masterPassword, derivationLimitsOf(m_context));
}

QCoro::Task<std::optional<PersoDataFileContent>> PersoVaultOrchestrator::_readDataFile() {
    const std::optional<PersoDataFileBytes> file = co_await _readDataFileBytes();
    if (!file) {
        co_return std::nullopt;
    }
    co_return file->toContent();
}

QCoro::Task<std::optional<PersoDataFileBytes>> PersoVaultOrchestrator::_readDataFileBytes() {
    CoreContext &context = m_context;
    const auto persistor = LocalStorage::of(context).persoVaults;
    std::optional<QByteArray> raw = co_await persistor->readBytes(vaultIndex());
    if (!raw) {
        co_return std::nullopt;
    }
    const auto protection = userProtection(context);
    if (protection->isProtected(*raw)) {
        raw = co_await protection->unprotect(std::move(*raw));
    }
    co_return PersoDataFileBytes::fromBytes(std::move(*raw));
}

void PersoVaultOrchestrator::_markContentAsWritten() {
    m_written = WrittenContent{
        std::make_shared<RawPersoVaultContent>(std::as_const(*this).content()),
        m_encryptedMasterPasswordBackup.value_or(QString()), nullptr, m_contentAccesses};
}

QCoro::Task<void> PersoVaultOrchestrator::_prepareWrittenText() {
    try {
        const Session session = unlockedSession();
        const std::shared_ptr<AsyncMutex> order = m_persistOrder; // outlives the guard below
        const auto turn = co_await order->lock();
        // Writes wait for their turn behind this one: the record cannot change meanwhile.
        PersoVaultOrchestrator &vault = session.check();
        if (!vault.m_written || vault.m_written->text) {
            co_return;
        }
        // The worker reads the record alone: nothing else changes it until the turn ends, and a
        // lock meanwhile only lets go of it.
        std::shared_ptr<const RawPersoVaultContent> record = vault.m_written->content;
        auto abandoned = std::make_shared<std::atomic<bool>>(false);
        vault.m_abandonWrittenText = abandoned;
        // runOnWorker wipes what the job leaves of the vault's texts on the worker's stack.
        auto job = [record, abandoned] {
            return SerialisedPersoVaultContent::unlessAbandoned(*record, *abandoned);
        };
        std::shared_ptr<SerialisedPersoVaultContent> text = co_await runOnWorker(std::move(job));
        if (text && session.isCurrent() && vault.m_written && vault.m_written->content == record &&
            !vault.m_written->text) {
            vault.m_written->text = std::move(text);
        }
    } catch (...) {
        // Locked meanwhile, or out of memory: the first write then writes the whole text itself.
    }
}

void PersoVaultOrchestrator::abandonWrittenText() {
    if (m_abandonWrittenText) {
        m_abandonWrittenText->store(true, std::memory_order_relaxed);
        m_abandonWrittenText.reset();
    }
}

QCoro::Task<void> PersoVaultOrchestrator::_awaitWrittenText() {
    const std::shared_ptr<AsyncMutex> order = m_persistOrder;
    const auto turn = co_await order->lock();
}

bool PersoVaultOrchestrator::_holdsUnwrittenChanges() const {
    if (!m_written) {
        return true;
    }
    if (m_written->backupLine != m_encryptedMasterPasswordBackup.value_or(QString())) {
        return true;
    }
    const RawPersoVaultContent &now = content();
    if (m_written->accesses == m_contentAccesses) {
        return false; // not handed out for a change since it was written or last compared
    }
    // The cheap parts first: a change mostly queues an event; the log is compared last.
    const RawPersoVaultContent &held = *m_written->content;
    if (!(held.metadata == now.metadata) || held.eventQueue != now.eventQueue ||
        held.eventList.size() != now.eventList.size() || held.eventList != now.eventList) {
        return true;
    }
    m_written->accesses = m_contentAccesses;
    return false;
}

QCoro::Task<void> PersoVaultOrchestrator::saveQueuedChanges() {
    const OperationGuard guard = co_await acquireOperationLock();
    const Session &session = guard.session();
    if (session.check()._holdsUnwrittenChanges()) {
        co_await session.check()._persist();
    }
    // Edits of elements of shared vaults wait in those shared vaults' queues.
    QList<std::shared_ptr<PersoSharedVaultOrchestrator>> sharedVaults;
    for (const auto &[localId, shared] : session.check().m_sharedVaultOrchestrators) {
        sharedVaults.append(shared);
    }
    for (const auto &shared : sharedVaults) {
        if (!shared->isDetached() && shared->isInitialized() && !shared->isDamaged() &&
            shared->holdsUnwrittenChanges()) {
            co_await shared->_persistSharedVault();
        }
    }
}

// --- shared vaults -------------------------------------------------------------------------

QCoro::Task<void> PersoVaultOrchestrator::_refreshSharedVaultList() {
    const Session session = unlockedSession();
    const RawPersoVaultContent &c = content();
    const PersoVaultMetadata metadata = c.metadata;
    auto replay = [&](const TrelvaneEvent &event) {
        if (const auto *created = event.as<SharedVaultCreationEvent>()) {
            // A shared vault needs the vault's server identity; until the vault is registered
            // (its first synchronisation) none is made.
            if (!metadata.syncID() || m_sharedVaultOrchestrators.contains(created->elId())) {
                return;
            }
            m_sharedVaultOrchestrators.insertOrAssign(
                created->elId(), std::make_shared<PersoSharedVaultOrchestrator>(
                                     m_context, vaultIndex(), created->elId(), created->serverId(),
                                     created->secretKey(), *metadata.syncID(),
                                     metadata.syncAuthCode(), metadata.currentDeviceIndex()));
        } else if (const auto *dropped = event.as<SharedVaultDropEvent>()) {
            if (const auto *shared = m_sharedVaultOrchestrators.find(dropped->elId())) {
                (*shared)->detach();
                m_sharedVaultOrchestrators.remove(dropped->elId());
            }
        }
    };
    for (const auto &[index, event] : c.eventList) {
        replay(event);
    }
    for (const TrelvaneEvent &event : c.eventQueue) {
        replay(event);
    }

    QList<std::shared_ptr<PersoSharedVaultOrchestrator>> toLoad;
    for (const auto &[localId, shared] : m_sharedVaultOrchestrators) {
        if (!shared->isInitialized()) {
            toLoad.append(shared);
        }
    }
    CoreContext &context = m_context;
    const std::int64_t index = vaultIndex();
    for (const auto &shared : toLoad) {
        std::exception_ptr failure;
        try {
            co_await shared->initFromFile();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Left out of the state; the next refresh tries again.
            co_await reportVaultProblem(
                context, QStringLiteral("Shared vault %1 of vault %2 cannot be loaded: %3")
                             .arg(shared->localId())
                             .arg(index)
                             .arg(safeCauseText(failure)));
        }
        session.check();
    }
}

QCoro::Task<void> PersoVaultOrchestrator::cleanUpRemovedSharedVaults() {
    const Session session = unlockedSession();
    const RawPersoVaultContent &c = content();
    const PersoVaultMetadata metadata = c.metadata;
    // Server id of the first creation of each local id in the log.
    QHash<QString, QString> created;
    for (const auto &[index, event] : c.eventList) {
        if (const auto *creation = event.as<SharedVaultCreationEvent>()) {
            if (!created.contains(creation->elId())) {
                created.insert(creation->elId(), creation->serverId());
            }
        }
    }
    QList<std::pair<QString, QString>> removals; // local id, server id
    QStringList problems;
    for (const auto &[index, event] : c.eventList) {
        if (const auto *drop = event.as<SharedVaultDropEvent>()) {
            const auto it = created.constFind(drop->elId());
            if (it == created.cend()) {
                problems.append(QStringLiteral("Vault %1: shared vault %2 is dropped at index %3 "
                                               "of the log but never created; nothing to clean up")
                                    .arg(vaultIndex())
                                    .arg(drop->elId())
                                    .arg(index));
            } else {
                removals.append({drop->elId(), *it});
            }
        }
    }
    CoreContext &context = m_context;
    const std::int64_t index = vaultIndex();
    for (const QString &problem : problems) {
        if (!m_reportedFoldProblems.contains(problem)) {
            m_reportedFoldProblems.insert(problem);
            reportVaultProblemLater(context, problem);
        }
    }
    if (metadata.syncID()) {
        for (const auto &[localId, serverId] : removals) {
            co_await PersoSharedVaultOrchestrator::cleanUpRemovedSharedVault(
                context, index, localId, *metadata.syncID(), metadata.syncAuthCode(),
                metadata.currentDeviceIndex(), serverId);
            session.check();
        }
    }
    session.check()._rebuildFullState();
}

// --- local deletion ------------------------------------------------------------------------

QCoro::Task<void> PersoVaultOrchestrator::deleteLocalVaultData(
    std::function<QCoro::Task<void>(std::int64_t vaultIndex)> clearAllLocalVaultData) {
    const QPointer<PersoVaultOrchestrator> self(this);
    CoreContext &context = m_context;
    const std::int64_t index = vaultIndex();
    if (m_value.unlocked()) {
        std::function<QCoro::Task<void>()> body = [this] { return _announceDeviceRemoval(); };
        try {
            co_await runWithSyncLoader(context, std::move(body), traceHere());
        } catch (const LocalWriteException &) {
            // The indicator shows it; the vault's files are erased next whatever they hold.
        }
    }
    if (self) {
        self->lock();
    }
    co_await clearAllLocalVaultData(index);
}

QCoro::Task<void> PersoVaultOrchestrator::_announceDeviceRemoval() {
    const OperationGuard guard = co_await acquireOperationLock();
    const std::int64_t device = content().metadata.currentDeviceIndex();
    _queueEvent(TrelvaneEvent::removeDevice({.index = device}));
    co_await _launchDeviceSynchro();
    const PersoVaultMetadata metadata = guard.session().check().content().metadata;
    co_await TrelvaneApi::of(m_context)->revokeDevice(device, device, metadata.syncAuthCode(),
                                                      metadata.syncID().value_or(QString()));
}

// --- serialising operations ----------------------------------------------------------------

PersoVaultOrchestrator &PersoVaultOrchestrator::Session::check() const {
    if (!isCurrent()) {
        throw VaultLockedException(traceHere());
    }
    return *m_vault;
}

bool PersoVaultOrchestrator::Session::isCurrent() const {
    return m_vault && m_vault->m_generation == m_generation && m_vault->m_rawContent;
}

PersoVaultOrchestrator::Session PersoVaultOrchestrator::unlockedSession() const {
    if (!m_rawContent) {
        throw VaultLockedException(traceHere());
    }
    return Session(const_cast<PersoVaultOrchestrator *>(this), m_generation);
}

QCoro::Task<PersoVaultOrchestrator::OperationGuard> PersoVaultOrchestrator::acquireOperationLock() {
    const Session session = unlockedSession();
    const std::shared_ptr<AsyncMutex> mutex = m_operationLock;
    AsyncMutex::Guard guard = co_await mutex->lock();
    session.check();
    co_return OperationGuard(mutex, std::move(guard), session);
}

} // namespace trelvane
