/*
 * Holds one shared vault in memory with its key, its content and a queue of local events, and
 * keeps it in step with the server. fromRemoteData opens the key with the user's key pair, then
 * the content with that key. queueEvents only adds to the queue; synchroniseSharedVault applies
 * the queue, takes newer server data if there is some, and uploads. Both run under m_lock, so
 * neither sees the other's half-done work. The key stays in memory closed to access and is read
 * through KeyCopy.
 */
#include "features/pro_shared_vault/pro_shared_vault_orchestrator.h"

#include "api/trelvane_pro_api.h"
#include "cryptography/crypto_errors.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "exceptions/trelvane_core_exception.h"

#include <sodium.h>

#include <algorithm>
#include <string_view>

namespace trelvane {

namespace {

// Accepts only text that decodes strictly to exactly the length of a secretbox key, so a stray
// character or a key one byte short raises. The key returned is closed to access: open it through
// KeyCopy before reading it.
SecureBytes decodeSecretKey(const QString &base64) {
    auto decoded =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    SecureBytes key;
    const bool valid =
        decoded && decoded.decoded.size() == static_cast<qsizetype>(crypto_secretbox_keybytes());
    if (valid) {
        key = SecureBytes::fromByteArray(decoded.decoded);
    }
    // Done before the check below can throw, so the decoded bytes are wiped whether or not they
    // were accepted.
    if (!decoded.decoded.isEmpty()) {
        sodium_memzero(decoded.decoded.data(), static_cast<std::size_t>(decoded.decoded.size()));
    }
    if (!valid) {
        throw CryptoFormatError("a shared vault's secret key is 32 bytes in standard Base64");
    }
    key.protectNoAccess();
    return key;
}

// A plain copy of the key for one library call, wiped when it goes.
class KeyCopy {
  public:
    // The key is readable only while it is being copied, and closed again before the library call
    // that uses the copy.
    explicit KeyCopy(SecureBytes &key) {
        key.protectReadOnly();
        m_bytes = key.toByteArray();
        key.protectNoAccess();
    }
    // The wipe reaches the buffer only while nothing shares it. QByteArray copies share their
    // data, and data() would detach first and clear a fresh copy instead, so do not keep a
    // QByteArray taken from bytes().
    ~KeyCopy() { sodium_memzero(m_bytes.data(), static_cast<std::size_t>(m_bytes.size())); }
    KeyCopy(const KeyCopy &) = delete;
    KeyCopy &operator=(const KeyCopy &) = delete;
    const QByteArray &bytes() const { return m_bytes; }

  private:
    QByteArray m_bytes;
};

// The content of a decrypted text; a text that does not authenticate under the key names the
// shared vault in its error.
RawProSharedVaultContent readContent(const DecryptionResult &opened, const QString &vaultName) {
    // Checked before any parsing, so a wrong key is reported as such and not as malformed JSON.
    if (!opened.authenticationSuccess() || !opened.value()) {
        throw UnableToDecryptProSharedVaultException(vaultName);
    }
    const QByteArray text = opened.value()->toUtf8();
    return RawProSharedVaultContent::fromJson(json::parseDecrypted(
        std::string_view(text.constData(), static_cast<std::size_t>(text.size()))));
}

} // namespace

// Decodes the key, then hands over to the constructor below; a malformed key raises before any
// member is set.
ProSharedVaultOrchestrator::ProSharedVaultOrchestrator(
    CoreContext &context, std::int64_t id, QString name, bool isManager, QString lastUpdatedAt,
    const QString &secretKey, RawProSharedVaultContent content, QString encryptedKey)
    : ProSharedVaultOrchestrator(context, id, std::move(name), isManager, std::move(lastUpdatedAt),
                                 decodeSecretKey(secretKey), std::move(content),
                                 std::move(encryptedKey)) {}

ProSharedVaultOrchestrator::ProSharedVaultOrchestrator(CoreContext &context, std::int64_t id,
                                                       QString name, bool isManager,
                                                       QString lastUpdatedAt, SecureBytes secretKey,
                                                       RawProSharedVaultContent content,
                                                       QString encryptedKey)
    : m_context(context), m_id(id), m_name(std::move(name)), m_isManager(isManager),
      m_lastUpdatedAt(std::move(lastUpdatedAt)), m_secretKey(std::move(secretKey)),
      m_content(std::move(content)), m_encryptedKey(std::move(encryptedKey)) {}

// Raises without creating anything when the key cannot be opened or decoded, or when the content
// does not decrypt or parse. The encrypted key is kept as received, so that
// getCachableSharedVaultData can give it back without encrypting it again.
std::shared_ptr<ProSharedVaultOrchestrator>
ProSharedVaultOrchestrator::fromRemoteData(CoreContext &context,
                                           const ProSharedVaultRemoteData &remoteData,
                                           const Base64KeyPair &sharingKeyPair) {
    QString keyText =
        TrelvaneCryptographyV2::decryptWithPrivateKey(remoteData.encryptedKey, sharingKeyPair);
    SecureBytes key = decodeSecretKey(keyText);
    keyText.fill(u'\0');
    // The lambda limits the life of the plain key copy: it is wiped as soon as the content is
    // read, before the key is moved into the new object.
    RawProSharedVaultContent content = [&key, &remoteData] {
        const KeyCopy copy(key);
        const DecryptionResult opened =
            TrelvaneCryptographyV2::decryptWithSecretKey(remoteData.encryptedData, copy.bytes());
        return readContent(opened, remoteData.name);
    }();
    return std::shared_ptr<ProSharedVaultOrchestrator>(new ProSharedVaultOrchestrator(
        context, remoteData.id, remoteData.name, remoteData.isManager, remoteData.lastUpdatedAt,
        std::move(key), std::move(content), remoteData.encryptedKey));
}

// Gives the same Base64 form that decodeSecretKey reads. The result is an ordinary QString that is
// not wiped, so the caller should keep it briefly.
QString ProSharedVaultOrchestrator::secretKey() const {
    const KeyCopy copy(m_secretKey);
    return QString::fromLatin1(copy.bytes().toBase64());
}

// Encrypts m_content as it stands at the call; events that are only queued are not part of it.
QString ProSharedVaultOrchestrator::encryptContent() const {
    const std::string text = m_content.toJson().dump();
    const KeyCopy copy(m_secretKey);
    return TrelvaneCryptographyV2::encryptWithSecretKey(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), copy.bytes());
}

// Returns the content without touching m_content, so the caller decides when to replace it. The
// name passed in serves only the error.
RawProSharedVaultContent
ProSharedVaultOrchestrator::decryptContent(const QString &encryptedData,
                                           const QString &vaultName) const {
    const KeyCopy copy(m_secretKey);
    return readContent(TrelvaneCryptographyV2::decryptWithSecretKey(encryptedData, copy.bytes()),
                       vaultName);
}

QCoro::Task<void> ProSharedVaultOrchestrator::queueEvents(EventBuilder build) {
    // Keeps the object alive while the coroutine waits. Declared before the guard, it is destroyed
    // after it, so the lock is released while the object still exists. It is null, without
    // raising, when no shared_ptr owns the object.
    const auto keepAlive = weak_from_this().lock();
    const AsyncMutex::Guard guard = co_await m_lock.lock();
    // Built under the lock, from the content as it is then and not as it was when the caller
    // asked. That content does not yet show events still waiting in the queue.
    const QList<TrelvaneEvent> events = build(m_content);
    // All events are checked before the first is added, so one that checkEvent refuses by raising
    // leaves the queue unchanged.
    for (const TrelvaneEvent &event : events) {
        RawProSharedVaultContent::checkEvent(event);
    }
    m_eventQueue.append(events);
}

QCoro::Task<void>
ProSharedVaultOrchestrator::synchroniseSharedVault(TrelvaneProApi &proApi,
                                                   PasswordCounts passwordCounts) {
    const auto keepAlive = weak_from_this().lock();
    const AsyncMutex::Guard guard = co_await m_lock.lock();

    // The events applied now are the ones replayed and uploaded below, and the only ones the
    // upload removes from the queue.
    const QList<TrelvaneEvent> applied = m_eventQueue;
    // This result is uploaded when the server has nothing newer; otherwise the fetched content
    // replaces it below.
    m_content.applyEvents(applied);

    const ProSharedVaultRemoteData fetched = co_await proApi.getSharedVaultData(m_id);
    // The two texts are compared only for equality, never as dates, so any difference counts as
    // newer data.
    if (fetched.lastUpdatedAt != m_lastUpdatedAt) {
        // The server has newer data: open it with the key held (the fetched box is not opened
        // again), take it, then replay the queue on it.
        m_content = decryptContent(fetched.encryptedData, fetched.name);
        // These follow the decryption on purpose. If it raises, the old lastUpdatedAt remains and
        // the next synchronisation tries the fetched data again.
        m_name = fetched.name;
        m_isManager = fetched.isManager;
        m_lastUpdatedAt = fetched.lastUpdatedAt;
        if (!applied.isEmpty()) {
            // The queued events take the ids the replay gave them: should the upload fail, the
            // next synchronisation applies them to this content, whose counter is the server's,
            // and their old ids may name other writers' elements there.
            const IdMap idMap = m_content.replayEvents(applied);
            const QList<TrelvaneEvent> rebased =
                RawProSharedVaultContent::rebaseEvents(applied, idMap);
            // Overwrites the front of the queue in place, so rebaseEvents must not return more
            // events than it was given. `applied` is a separate list value and keeps the old ids.
            std::copy(rebased.cbegin(), rebased.cend(), m_eventQueue.begin());
        }
    }
    // With nothing of its own to send, the vault has at most taken the server's data and uploads
    // nothing.
    if (applied.isEmpty()) {
        co_return;
    }

    // Encrypted only now, so that the upload holds the local events on top of whichever content
    // was kept above.
    const QString encrypted = encryptContent();
    const SharedVaultContentDetails details = m_content.getContentDetailsForServerView();
    const VaultStats stats = co_await computeVaultStatsInBackground(
        m_context, m_content.internetAccountList, m_content.secureCodeList.size(),
        std::move(passwordCounts));
    // Sends the lastUpdatedAt of the version this content was built on, and gets back the one that
    // stands for the uploaded version.
    const QString token =
        co_await proApi.updateSharedVaultData(details, m_lastUpdatedAt, encrypted, m_id, stats);
    // Reached only when the upload has returned. If it raises, the old value and the queued events
    // both stay for the next attempt.
    m_lastUpdatedAt = token;
    m_eventQueue.remove(0, applied.size());
    // With three events applied, the three at the front leave the queue and this count rises by
    // three.
    m_uploadedEvents += static_cast<std::uint64_t>(applied.size());
}

// Encrypts the content anew at each call and pairs it with the lastUpdatedAt held. The event queue
// is not part of the record, so events still waiting must be kept elsewhere if they are to outlive
// this object.
ProSharedVaultRemoteData ProSharedVaultOrchestrator::getCachableSharedVaultData() const {
    return ProSharedVaultRemoteData{m_id,           m_name,         m_isManager, encryptContent(),
                                    m_encryptedKey, m_lastUpdatedAt};
}

} // namespace trelvane
