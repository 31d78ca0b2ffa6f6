// The vault's devices, password reuse and history, and the look-ups of the browser channel.
#include "features/perso_vault/perso_vault_orchestrator.h"

#include "api/trelvane_api.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/utils/state_error.h"
#include "model/element_id.h"

#include <QUrl>
#include <sodium.h>

namespace trelvane {

namespace {

// "<scheme>://<host>:<port>" for an http or https address with a host, the default port made
// explicit and the host in its ASCII form; empty for any other text. Two addresses are of the
// same origin exactly when these are equal.
QString originOf(const QString &address) {
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    if (!url.isValid()) {
        return {};
    }
    const QString scheme = url.scheme().toLower();
    // Schemes other than these two leave with an empty origin, which callers take as "matches
    // nothing".
    int defaultPort = 0;
    if (scheme == QLatin1String("https")) {
        defaultPort = 443;
    } else if (scheme == QLatin1String("http")) {
        defaultPort = 80;
    } else {
        return {};
    }
    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty()) {
        return {};
    }
    if (host.contains(u':')) {
        host = u'[' + host + u']';
    }
    return scheme + QStringLiteral("://") + host + u':' + QString::number(url.port(defaultPort));
}

// Compares two secrets in a time that tells nothing of where they differ, nor of their lengths.
bool secretsEqual(const QString &a, const QString &b) {
    // sodium_memcmp needs two buffers of one length, which the texts may not have. Both are hashed
    // to digests of crypto_generichash_BYTES first, and the digests are compared.
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    unsigned char hx[crypto_generichash_BYTES];
    unsigned char hy[crypto_generichash_BYTES];
    crypto_generichash(hx, sizeof hx, reinterpret_cast<const unsigned char *>(x.constData()),
                       static_cast<unsigned long long>(x.size()), nullptr, 0);
    crypto_generichash(hy, sizeof hy, reinterpret_cast<const unsigned char *>(y.constData()),
                       static_cast<unsigned long long>(y.size()), nullptr, 0);
    return sodium_memcmp(hx, hy, sizeof hx) == 0;
}

} // namespace

// --- devices ---------------------------------------------------------------------------------

QCoro::Task<QList<DeviceSyncStatusResponse>> PersoVaultOrchestrator::getDeviceSyncStatuses() {
    const PersoVaultMetadata metadata = content().metadata;
    // A vault made by createViriginVault starts without a sync ID and gets one at its first
    // synchronisation; until then there is no server list to ask for.
    if (!metadata.syncID()) {
        throw StateError("The vault is not registered on the server");
    }
    const auto api = TrelvaneApi::of(m_context);
    co_return co_await api->listDeviceSyncStatuses(*metadata.syncID(), metadata.syncAuthCode(),
                                                   metadata.currentDeviceIndex());
}

// Works in three steps whose order matters: the removal event is queued, the synchronisation sends
// it, and then the server is asked to revoke the device. The vault is reached through the session
// again after each wait.
QCoro::Task<void> PersoVaultOrchestrator::revokeDevice(std::int64_t deviceIndex) {
    const Session session = unlockedSession();
    if (!content().metadata.syncID()) {
        throw StateError("The vault is not registered on the server");
    }
    TrelvaneEvent removal = TrelvaneEvent::removeDevice({.index = deviceIndex});
    co_await _queuePersonalEvent(std::move(removal));
    // A failed synchronisation raises here: the removal stays queued, the server is not asked.
    co_await session.check()._launchDeviceSynchro();
    // Read after the synchronisation and not before, so the request carries the metadata as that
    // run left it.
    const PersoVaultMetadata metadata = session.check().content().metadata;
    const auto api = TrelvaneApi::of(m_context);
    co_await api->revokeDevice(metadata.currentDeviceIndex(), deviceIndex, metadata.syncAuthCode(),
                               metadata.syncID().value_or(QString()));
}

// Answers false for a locked or unloaded vault instead of throwing; the tests come first because
// the metadata is read through m_rawContent.
bool PersoVaultOrchestrator::isCurrentDevice(std::int64_t deviceIndex) const {
    return !m_value.isLocked() && m_rawContent &&
           m_rawContent->metadata.currentDeviceIndex() == deviceIndex;
}

// --- passwords -------------------------------------------------------------------------------

int PersoVaultOrchestrator::getPasswordOccurencesCount(const QString &password) const {
    return m_passwordOccurrenceCounts.value(password, 0);
}

// Rebuilt from the event log at each call, in the order of that log. An element of a shared vault
// is looked up in that vault's own events, where it goes by its inner id; an unknown shared vault
// raises StateError.
QList<PasswordHistoryEntry>
PersoVaultOrchestrator::getPasswordEditionHistory(const QString &elementId) const {
    QList<TrelvaneEvent> events;
    QString compared;
    if (ElementIDX::isShared(elementId)) {
        const QString localId = ElementIDX::parentSharedVaultID(elementId);
        events = _sharedVaultOrThrow(localId)->allSharedVaultEvents();
        compared = ElementIDX::elementIDInSharedVault(elementId).toString();
    } else {
        events = _allVaultEvents();
        compared = elementId;
    }
    QList<PasswordHistoryEntry> history;
    for (const TrelvaneEvent &event : events) {
        // Events that yield no history entry are passed over, and so are entries with an empty
        // password.
        const auto entry = InternetAccountHistoryEvent::of(event);
        if (entry && entry->elId() == compared && !entry->pwd().isEmpty()) {
            history.append(PasswordHistoryEntry::fromEvent(*entry));
        }
    }
    return history;
}

// --- look-ups --------------------------------------------------------------------------------

bool PersoVaultOrchestrator::hasExistingSameAccount(const QString &pageUrl,
                                                    const std::optional<QString> &login,
                                                    const std::optional<QString> &password) const {
    const std::shared_ptr<const PersoVaultStateUnlocked> &state = m_value.unlockedState();
    if (!state) {
        throw StateError("The vault is locked");
    }
    const QString origin = originOf(pageUrl);
    if (origin.isEmpty()) {
        return false;
    }
    // The index belongs to one state object, compared by identity. An expired reference locks to
    // null, which cannot equal the state checked above, so the index is then built anew.
    if (m_originIndex.state.lock() != state) {
        // Parsed once per published state: each browser request is then one hash look-up.
        m_originIndex = OriginIndex{state, {}};
        const QList<InternetAccountState> &accounts = state->internetAccounts();
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            QSet<QString> seen;
            for (const QString &url : accounts[i].urls()) {
                // originOf finds no host in this text and would return nothing; the test spares
                // the parse.
                if (url == QLatin1String("https://")) {
                    continue;
                }
                const QString accountOrigin = originOf(url);
                if (!accountOrigin.isEmpty() && !seen.contains(accountOrigin)) {
                    seen.insert(accountOrigin);
                    // Positions in internetAccounts() of this very state, meaningless for a later
                    // one.
                    m_originIndex.accountsByOrigin[accountOrigin].append(i);
                }
            }
        }
    }
    const auto it = m_originIndex.accountsByOrigin.constFind(origin);
    if (it == m_originIndex.accountsByOrigin.cend()) {
        return false;
    }
    for (const qsizetype i : *it) {
        const InternetAccountState &account = state->internetAccounts()[i];
        // A login or password that is not given is not compared: with neither, the first account
        // of the origin is enough.
        if (login && *login != account.login()) {
            continue;
        }
        if (password && !secretsEqual(*password, account.password())) {
            continue;
        }
        return true;
    }
    return false;
}

QStringList PersoVaultOrchestrator::getOwnedSharedVaultIds() const {
    QStringList owned;
    for (const auto &[localId, shared] : m_sharedVaultOrchestrators) {
        // The try sits inside the loop so that one shared vault without an answer does not hide
        // the others.
        try {
            if (shared->isOwner()) {
                owned.append(localId);
            }
        } catch (const UnsetFieldError &) {
            // Not loaded, or this vault is not among its members: not owned.
        }
    }
    return owned;
}

} // namespace trelvane
