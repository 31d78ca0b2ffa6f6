#pragma once
// One organisation shared vault that the user can open, inside a professional vault: its
// identity and rights, its secret key, its decrypted content and the events not yet uploaded.
//
// Synchronisation is fetch-first under the server's last-update token: the queue is applied to
// the held content, the server's copy is fetched, a newer copy replaces the content and the
// queue is replayed on it with fresh element ids, and the whole content is uploaded when the
// queue held anything. One FIFO lock per shared vault serialises synchronisations and the "draw
// an id, queue the event" step of every change, so no element id is ever drawn from a content
// that a running synchronisation is about to replace, and two synchronisations never upload the
// same events twice.

#include "api/pro_records.h"
#include "cryptography/base64_key_pair.h"
#include "cryptography/secure_bytes.h"
#include "features/pro_shared_vault/pro_shared_vault_state.h"
#include "features/pro_shared_vault/raw_pro_shared_vault_content.h"
#include "features/pro_vault/model/vault_stats.h"
#include "model/trelvane_event.h"
#include "utils/async_mutex.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace trelvane {

class CoreContext;
class TrelvaneProApi;

class ProSharedVaultOrchestrator : public std::enable_shared_from_this<ProSharedVaultOrchestrator> {
  public:
    // A shared vault whose key and content the caller already has (one it has just created).
    // `secretKey`: standard Base64 of the 32-byte key; anything else raises CryptoFormatError.
    ProSharedVaultOrchestrator(CoreContext &context, std::int64_t id, QString name, bool isManager,
                               QString lastUpdatedAt, const QString &secretKey,
                               RawProSharedVaultContent content, QString encryptedKey);
    ProSharedVaultOrchestrator(const ProSharedVaultOrchestrator &) = delete;
    ProSharedVaultOrchestrator &operator=(const ProSharedVaultOrchestrator &) = delete;

    // Opens a shared vault as the server sent it: the key box with the professional content's
    // sharing key pair (SodiumError when it does not open), then the content with that key
    // (UnableToDecryptProSharedVaultException, carrying the vault's name, when it does not
    // authenticate; BadCryptoFormatException for another format), then its JSON.
    [[nodiscard]] static std::shared_ptr<ProSharedVaultOrchestrator>
    fromRemoteData(CoreContext &context, const ProSharedVaultRemoteData &remoteData,
                   const Base64KeyPair &sharingKeyPair);

    std::int64_t id() const { return m_id; }
    const QString &name() const { return m_name; }
    void setName(QString name) { m_name = std::move(name); }
    bool isManager() const { return m_isManager; }
    void setIsManager(bool isManager) { m_isManager = isManager; }
    // The server's token of the content held.
    const QString &lastUpdatedAt() const { return m_lastUpdatedAt; }
    // The key sealed for the user's own sharing key, as the server sent it.
    const QString &encryptedKey() const { return m_encryptedKey; }
    // Standard Base64 of the secret key (to seal it for a new recipient).
    [[nodiscard]] QString secretKey() const;
    const RawProSharedVaultContent &content() const { return m_content; }
    RawProSharedVaultContent &content() { return m_content; }
    // Events not yet uploaded, in the order they were queued; memory only.
    const QList<TrelvaneEvent> &eventQueue() const { return m_eventQueue; }
    // How many events left the queue because the server accepted them, since this controller
    // was made; with the queue's length, how many were ever queued.
    std::uint64_t uploadedEvents() const { return m_uploadedEvents; }

    // Gives the events to queue; may draw element ids from the content it is handed.
    using EventBuilder = std::function<QList<TrelvaneEvent>(RawProSharedVaultContent &content)>;
    // Runs `build` under the shared vault's lock and queues its events, all or none: an event of
    // a kind a shared vault cannot hold raises ForbiddenContentEventError and nothing is queued.
    QCoro::Task<void> queueEvents(EventBuilder build);

    // Fetch-first synchronisation under the shared vault's lock. Every failure reaches the
    // caller; the queue then keeps all its events, so the next synchronisation applies and
    // uploads them again. `passwordCounts`: uses of each password over the whole vault, for the
    // statistics of the upload.
    QCoro::Task<void> synchroniseSharedVault(TrelvaneProApi &proApi, PasswordCounts passwordCounts);

    // What the offline cache keeps: the current content freshly encrypted (a new nonce every
    // call) with the held key box and token.
    [[nodiscard]] ProSharedVaultRemoteData getCachableSharedVaultData() const;

    [[nodiscard]] ProSharedVaultState state() const {
        return ProSharedVaultState::fromRawContent(m_id, m_content, m_name);
    }

  private:
    ProSharedVaultOrchestrator(CoreContext &context, std::int64_t id, QString name, bool isManager,
                               QString lastUpdatedAt, SecureBytes secretKey,
                               RawProSharedVaultContent content, QString encryptedKey);

    [[nodiscard]] QString encryptContent() const;
    [[nodiscard]] RawProSharedVaultContent decryptContent(const QString &encryptedData,
                                                          const QString &vaultName) const;

    CoreContext &m_context;
    std::int64_t m_id;
    QString m_name;
    bool m_isManager;
    QString m_lastUpdatedAt;
    mutable SecureBytes m_secretKey; // no access between uses
    RawProSharedVaultContent m_content;
    QString m_encryptedKey;
    QList<TrelvaneEvent> m_eventQueue;
    std::uint64_t m_uploadedEvents = 0;
    AsyncMutex m_lock;
};

} // namespace trelvane
