/*
 * Holds one vault's decrypted content in memory, publishes locked or unlocked states built from
 * it, and orders the operations that change it. A load enters through installContent and becomes
 * visible once rebuildFullState publishes; lock() drops the data, publishes the locked state, then
 * ends the server session. Changes go through queueEvents, which waits for the operation lock,
 * builds events from the content and appends them to m_eventQueue. Two counters guard the waits:
 * m_generation ends sessions after a load or a lock, and m_locks lets an unlock still in progress
 * notice a lock. Queries read the content, the published state or the open shared vaults, and
 * device and recipient calls are forwarded to the server client.
 */
#include "features/pro_vault/red_evora_orchestrator.h"

#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/browser_extension_refresher.h"
#include "features/pro_shared_vault/pro_shared_vault_state.h"
#include "features/pro_vault/pro_error_regimes.h"
#include "model/element_id.h"
#include "utils/core_context.h"
#include "utils/uri.h"

#include <sodium.h>

#include <stdexcept>

namespace trelvane {

namespace {

// "<scheme>://<host>:<port>" of an http or https address with a host; empty for anything else.
QString originOf(const QString &address) {
    const std::optional<Uri> uri = Uri::tryParse(address.trimmed());
    if (!uri || (uri->scheme() != u"http" && uri->scheme() != u"https") || uri->host().isEmpty()) {
        return {};
    }
    return uri->scheme() + QStringLiteral("://") + uri->host() + u':' +
           QString::number(uri->port());
}

// The server id of the shared vault that holds `elementId`; std::invalid_argument when its
// first segment is not a decimal number.
std::int64_t sharedVaultIdOf(const QString &elementId) {
    bool ok = false;
    // A number too large for 64 bits clears `ok` as well, so it is refused like text that is not a
    // number.
    const std::int64_t id = ElementIDX::parentSharedVaultID(elementId).toLongLong(&ok, 10);
    if (!ok) {
        throw std::invalid_argument("a shared element's address does not name a shared vault");
    }
    return id;
}

} // namespace

// The `description` parameter is moved from before the server client is made, so the client must
// be given m_description. That works because m_description is declared before m_proApi in the
// class and is therefore initialised first.
RedEvoraOrchestrator::RedEvoraOrchestrator(CoreContext &context,
                                           RedEvoraPublicDescription description,
                                           std::shared_ptr<TimerSource> timers, QObject *parent)
    : QObject(parent), AutolockedVault(std::move(timers)), m_context(context),
      m_description(std::move(description)),
      m_proApi(std::make_unique<TrelvaneProApi>(context, m_description)) {
    // Registered last, so every later value change recounts the passwords first.
    connect(this, &RedEvoraOrchestrator::valueChanged, this,
            [this](const RedEvoraState &) { onAccountListUpdate(); });
}

RedEvoraOrchestrator::~RedEvoraOrchestrator() = default;

// --- what the controller holds -------------------------------------------------------------

RawRedEvoraContent &RedEvoraOrchestrator::_rawRedEvoraContent() {
    // The reference returned points into m_rawContent, and a lock or a load ends what it refers
    // to. Fetch it again after a wait instead of keeping it across one.
    if (!m_rawContent) {
        throw VaultLockedException(traceHere());
    }
    return *m_rawContent;
}

const RawRedEvoraContent &RedEvoraOrchestrator::_rawRedEvoraContent() const {
    if (!m_rawContent) {
        throw VaultLockedException(traceHere());
    }
    return *m_rawContent;
}

// The optional tells "not loaded yet" from "loaded, not allowed". A lock does not reset it, so the
// answer of the last load can still be read while the vault is locked.
bool RedEvoraOrchestrator::allowedOffline() const {
    if (!m_allowedOffline) {
        throw std::logic_error("the offline permission is known only once the vault was loaded");
    }
    return *m_allowedOffline;
}

// Publishes nothing: value() keeps its former state until rebuildFullState runs. The empty map and
// the absent token mean that no shared vault is open and no server data was received.
void RedEvoraOrchestrator::loadReadOnlyContent(RawRedEvoraContent content) {
    m_isReadOnly = true;
    installContent(std::move(content), {}, std::nullopt, false, true);
}

void RedEvoraOrchestrator::installContent(RawRedEvoraContent content, SharedVaultMap sharedVaults,
                                          std::optional<QString> lastUpdatedAt, bool allowedOffline,
                                          bool allowedToExport) {
    // Sessions begun on the former content must fail their next check, since that content is
    // replaced below. m_locks stays as it is, because a load is not a lock. m_eventQueue is not
    // touched either, so events already queued have to fit the new content.
    ++m_generation;
    m_rawContent = std::move(content);
    m_sharedVaultOrchestrators = std::move(sharedVaults);
    m_lastUpdatedAt = std::move(lastUpdatedAt);
    m_allowedOffline = allowedOffline;
    m_allowedToExport = allowedToExport;
}

// Publishes nothing itself; lock() does so right after. The removals waiting for copies go
// together with the queue, as they describe elements of the content dropped here.
void RedEvoraOrchestrator::dropUnlockedData() {
    ++m_generation;
    // m_generation alone would not stop an unlock in progress: while the vault holds no content
    // there is no session to end. Such an unlock compares this count instead, so it advances even
    // when the vault was already locked.
    ++m_locks;
    m_rawContent.reset();
    m_eventQueue.clear();
    m_sharedVaultOrchestrators = {};
    m_lastUpdatedAt.reset();
    m_passwordCounts.clear();
    m_unansweredUpload.reset();
    m_awaitedRemovals.clear();
    m_vaultsWithReleasedRemovals.clear();
}

QString RedEvoraOrchestrator::requireMasterPassword() const {
    std::optional<QString> password = m_proApi->masterPassword();
    if (!password) {
        throw VaultLockedException(traceHere());
    }
    return std::move(*password);
}

void RedEvoraOrchestrator::forgetPasswordUnlessUnlocked() {
    // Missing content means that the load failed on a locked vault. When a reload of an open vault
    // fails, the content is still there and the password stays, because later encryption of that
    // content needs it.
    if (!m_rawContent) {
        m_proApi->setMasterPassword(std::nullopt);
    }
}

void RedEvoraOrchestrator::requireNoLockSince(std::uint64_t locks) const {
    // Example: an unlock reads 4 and then waits for the login; a lock meanwhile makes the count 5,
    // so 4 differs from 5 and the load is given up.
    if (m_locks != locks) {
        throw VaultLockedException(traceHere());
    }
}

// --- state and lifecycle -------------------------------------------------------------------

void RedEvoraOrchestrator::rebuildFullState() {
    QList<ProSharedVaultState> sharedStates;
    sharedStates.reserve(m_sharedVaultOrchestrators.size());
    for (const auto &[id, sharedVault] : m_sharedVaultOrchestrators) {
        sharedStates.append(sharedVault->state());
    }
    // On a locked vault _rawRedEvoraContent throws before publish is entered, so the former value
    // stays published. The extensions are told afterwards so that they read the new state.
    publish(RedEvoraState(std::make_shared<const RedEvoraStateUnlocked>(
        RedEvoraStateUnlocked::rebuild(_rawRedEvoraContent(), sharedStates))));
    refreshAllVaultsInBrowserExtensions(m_context);
}

QCoro::Task<void> RedEvoraOrchestrator::lock() {
    // Dropped and published before the server is told, which may take until the network's
    // time-out: nothing running can use the data meanwhile, and the browser extensions read the
    // locked state at once.
    dropUnlockedData();
    publish(RedEvoraState(RedEvoraStateLocked()));
    refreshAllVaultsInBrowserExtensions(m_context);
    // Forgets the login and the master password before it sends the logout, and touches
    // nothing of this controller after it.
    co_await m_proApi->disconnect();
}

void RedEvoraOrchestrator::lockOnAutolock() {
    // Started, not awaited: the timer's callback cannot wait. disconnect ignores its own errors.
    [](QPointer<RedEvoraOrchestrator> self) -> QCoro::Task<void> {
        // The controller comes in as a parameter, not as a capture: parameters are copied into the
        // coroutine's frame, whereas captures would live in the lambda object, which is gone at
        // the end of this statement.
        if (self) {
            co_await self->lock();
        }
    }(this);
}

void RedEvoraOrchestrator::publish(RedEvoraState value) {
    // Assigned before the signal so that slots calling value() see the new state. Qt runs directly
    // connected slots in the order of connection, so the recount connected in the constructor
    // comes before those of outside listeners.
    m_value = std::move(value);
    emit valueChanged(m_value);
}

// A locked value leaves the counts alone; dropUnlockedData has cleared them by then. Accounts
// without a password are skipped: passwords "a", "a" and "" give a count of 2 for "a" and no entry
// for "", for which getPasswordOccurencesCount answers 0.
void RedEvoraOrchestrator::onAccountListUpdate() {
    const RedEvoraStateUnlocked *unlocked = m_value.unlocked();
    if (!unlocked) {
        return;
    }
    m_passwordCounts.clear();
    for (const InternetAccountState &account : unlocked->internetAccounts()) {
        if (!account.password().isEmpty()) {
            ++m_passwordCounts[account.password()];
        }
    }
}

// --- serialising operations ----------------------------------------------------------------

RedEvoraOrchestrator &RedEvoraOrchestrator::Session::check() const {
    if (!isCurrent()) {
        throw VaultLockedException(traceHere());
    }
    return *m_vault;
}

bool RedEvoraOrchestrator::Session::isCurrent() const {
    // m_vault turns null when the controller is destroyed, so it has to be tested before the other
    // two conditions read through it.
    return m_vault && m_vault->m_generation == m_generation && m_vault->m_rawContent.has_value();
}

RedEvoraOrchestrator::Session RedEvoraOrchestrator::unlockedSession() const {
    if (!m_rawContent) {
        throw VaultLockedException(traceHere());
    }
    // Const operations may start a session too, while check() hands out a controller that can be
    // changed, hence the cast.
    return Session(const_cast<RedEvoraOrchestrator *>(this), m_generation);
}

QCoro::Task<RedEvoraOrchestrator::OperationGuard> RedEvoraOrchestrator::acquireOperationLock() {
    // Taken before the wait: a session begun afterwards would accept a content that was loaded
    // meanwhile.
    const Session session = unlockedSession();
    // This own share of the mutex keeps it alive if the controller is destroyed during the wait.
    // For the same reason, nothing after the wait goes through `this` before the session is
    // checked. When that check throws, the local guard releases the lock.
    std::shared_ptr<AsyncMutex> mutex = m_operationLock;
    AsyncMutex::Guard guard = co_await mutex->lock();
    session.check();
    co_return OperationGuard(std::move(mutex), std::move(guard), session);
}

QCoro::Task<void> RedEvoraOrchestrator::queueEvents(EventBuilder build) {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = true});
    const OperationGuard guard = co_await acquireOperationLock();
    RedEvoraOrchestrator &vault = guard.session().check();
    // No wait separates this step from the append, so the content the ids are drawn from is the
    // one the events are queued for. From here on, use `vault`, not `this`.
    const QList<TrelvaneEvent> events = build(*vault.m_rawContent);
    // All events are checked before the append, so one refused event keeps the whole batch out.
    // Whatever `build` changed in the content, such as ids drawn, is not undone.
    for (const TrelvaneEvent &event : events) {
        RawRedEvoraContent::checkEvent(event);
    }
    vault.m_eventQueue.append(events);
}

// --- queries and small operations ----------------------------------------------------------

bool RedEvoraOrchestrator::amIOwner(const QString &elementId) const {
    if (!ElementIDX::isShared(elementId)) {
        return true;
    }
    // An address that names no shared vault raises std::invalid_argument here; one that names a
    // vault not open gives false.
    const auto *sharedVault = m_sharedVaultOrchestrators.find(sharedVaultIdOf(elementId));
    return sharedVault && (*sharedVault)->isManager();
}

int RedEvoraOrchestrator::getPasswordOccurencesCount(const QString &password) const {
    return m_passwordCounts.value(password, 0);
}

QList<PasswordHistoryEntry>
RedEvoraOrchestrator::getPasswordEditionHistory(const QString &elementId) const {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = true});
    const QList<PasswordHistoryEntry> *history = &m_rawContent->passwordHistory;
    QString ownId = elementId;
    if (ElementIDX::isShared(elementId)) {
        const auto *sharedVault = m_sharedVaultOrchestrators.find(sharedVaultIdOf(elementId));
        if (!sharedVault) {
            throw std::out_of_range("the element's shared vault is not open");
        }
        history = &(*sharedVault)->content().passwordHistory;
        // A shared vault's history uses local ids: for "sv12/5" the entries of shared vault 12 are
        // compared with "5".
        ownId = ElementIDX::elementIDInSharedVault(elementId).toString();
    }
    QList<PasswordHistoryEntry> out;
    for (const PasswordHistoryEntry &entry : *history) {
        if (entry.elementID() == ownId && !entry.password().isEmpty()) {
            out.append(entry);
        }
    }
    return out;
}

bool RedEvoraOrchestrator::checkPassword(const QString &password) const {
    std::optional<QString> held = m_proApi->masterPassword();
    if (!held) {
        return false;
    }
    QByteArray a = held->toUtf8();
    QByteArray b = password.toUtf8();
    const bool same =
        a.size() == b.size() &&
        sodium_memcmp(a.constData(), b.constData(), static_cast<std::size_t>(a.size())) == 0;
    // sodium_memzero is used because a plain overwrite of memory about to be freed may be
    // optimised away.
    sodium_memzero(a.data(), static_cast<std::size_t>(a.size()));
    sodium_memzero(b.data(), static_cast<std::size_t>(b.size()));
    held->fill(u'\0');
    return same;
}

// Searches the published state, so a queued change counts only after the next rebuild. An absent
// login or password matches any account; a given one must be equal, upper and lower case included.
bool RedEvoraOrchestrator::hasExistingSameAccount(const QString &address,
                                                  const std::optional<QString> &login,
                                                  const std::optional<QString> &password) const {
    const RedEvoraStateUnlocked *unlocked = m_value.unlocked();
    if (!unlocked) {
        throw VaultLockedException(traceHere());
    }
    const QString origin = originOf(address);
    // Without this exit, an empty origin would equal the empty origin of any stored address that
    // cannot be parsed, and unrelated accounts would match.
    if (origin.isEmpty()) {
        return false;
    }
    for (const InternetAccountState &account : unlocked->internetAccounts()) {
        if ((login && *login != account.login()) || (password && *password != account.password())) {
            continue;
        }
        for (const QString &url : account.urls()) {
            if (url != u"https://" && originOf(url) == origin) {
                return true;
            }
        }
    }
    return false;
}

QStringList RedEvoraOrchestrator::getOwnedSharedVaultIds() const {
    QStringList out;
    for (const auto &[id, sharedVault] : m_sharedVaultOrchestrators) {
        if (sharedVault->isManager()) {
            out.append(QString::number(id));
        }
    }
    return out;
}

QString RedEvoraOrchestrator::getSharedVaultName(const QString &elementId) const {
    const auto *sharedVault = m_sharedVaultOrchestrators.find(sharedVaultIdOf(elementId));
    if (!sharedVault) {
        throw std::out_of_range("the element's shared vault is not open");
    }
    return (*sharedVault)->name();
}

// The server's answer does not touch the content, so neither an unlocked vault nor a Session is
// required. The same holds for the forwarded calls below.
QCoro::Task<QList<WebsiteConfig>> RedEvoraOrchestrator::getUrlList() {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = false});
    co_return co_await m_proApi->getUrlList();
}

QCoro::Task<QList<ProAuthorizedDevice>> RedEvoraOrchestrator::getAuthorizedDevices() {
    co_return co_await m_proApi->getAuthorizedDevices();
}

// The text is taken by value, here and in the calls below, so that it lives in the coroutine's
// frame and the caller's string may go away during the wait.
QCoro::Task<void> RedEvoraOrchestrator::checkDevice(QString code) {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = false});
    co_await m_proApi->checkDevice(std::move(code));
}

QCoro::Task<void> RedEvoraOrchestrator::revokeDeviceAuthenticated(QString deviceId) {
    co_await m_proApi->revokeAnyDeviceWhithFullAuthentication(std::move(deviceId));
}

QCoro::Task<void> RedEvoraOrchestrator::renameDevice(QString deviceId, QString newName) {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = false});
    co_await m_proApi->renameDevice(std::move(deviceId), std::move(newName));
}

QCoro::Task<QList<ProSharedVaultRecipientWithEmail>>
RedEvoraOrchestrator::getRecipientsForSharedVaults(std::int64_t sharedVaultId) {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = false});
    co_return co_await m_proApi->getRecipientsForSharedVaults(sharedVaultId);
}

QCoro::Task<QStringList> RedEvoraOrchestrator::getMatchingEmailAddressesForSharing(QString search) {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = false});
    co_return co_await m_proApi->getMatchingEmailAddressesForSharing(std::move(search));
}

QCoro::Task<void> RedEvoraOrchestrator::removeRecipientFromSharedVault(std::int64_t recipientId,
                                                                       std::int64_t sharedVaultId) {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = false});
    // Changes nothing held here: the open shared vaults and the published state stay as they are.
    co_await m_proApi->removeRecipientFromSharedVault(recipientId, sharedVaultId);
}

} // namespace trelvane
