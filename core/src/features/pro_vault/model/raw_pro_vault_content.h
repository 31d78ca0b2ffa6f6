#pragma once
// The decrypted content of a professional vault: the JSON object that the organisation keeps
// encrypted with the user's master password. Its controller holds the one instance, changes it
// in place by applying events and drawing element ids, and writes it back by merging the fresh
// JSON into the JSON it was read from, so members that this version does not know survive.

#include "cryptography/base64_key_pair.h"
#include "features/pro_vault/model/device_password_backup_public_key.h"
#include "features/pro_vault/model/pro_content_events.h"
#include "model/password_history_entry.h"
#include "model/vault_content/element_records.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace trelvane {

// Where each organisation shared vault is shown in the vault's folder tree: the shared vault's
// server id in decimal -> the id of the folder ("0_0" for the root). Entries keep the order in
// which they were read or first set; an index by key keeps reads and writes constant-time.
class SharedVaultParentMap {
  public:
    using Entry = std::pair<QString, QString>;

    SharedVaultParentMap() = default;
    explicit SharedVaultParentMap(QList<Entry> entries);

    std::optional<QString> value(const QString &sharedVaultId) const;
    // Replaces the entry of `sharedVaultId` in its place, or adds one at the end.
    void insert(const QString &sharedVaultId, const QString &folderId);
    const QList<Entry> &entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    bool operator==(const SharedVaultParentMap &other) const {
        return m_entries == other.m_entries;
    }

  private:
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_positions; // key -> its entry's place in m_entries
};

class RawRedEvoraContent {
  public:
    // Members in the order of the content's JSON; read and assigned directly by the engine.
    Base64KeyPair sharingKeyPair{QString(), QString()};
    // The last counter value handed out as an element id.
    std::int64_t lastElementIndex = 0;
    QList<DevicePasswordBackupPublicKey> devicePasswordBackupPublicKeyList;
    QList<CreditCardDTO> creditCardList;
    QList<IbanDTO> ibanList;
    QList<FolderDTO> folderList;
    QList<SecureCodeDTO> secureCodeList;
    QList<InternetAccountDTO> internetAccountList;
    QList<ConnectorAccountDTO> connectorAccountList;
    QList<PasswordHistoryEntry> passwordHistory;
    // Absent (JSON null) until a shared vault is first placed.
    std::optional<SharedVaultParentMap> sharedVaultParentMap;

    // Reads the content strictly (a missing or ill-typed member raises JsonReadError), keeps the
    // object for later writes, then repairs duplicate ids of codes, then of accounts, with fresh
    // ids from nextElementID.
    [[nodiscard]] static RawRedEvoraContent fromJson(Json object);
    // The content's own JSON merged into the object it was read from.
    [[nodiscard]] Json toJson() const;
    // A newly set-up account: this device's password-backup key as the one device key, every
    // list empty, an empty (present) shared-vault placement map.
    [[nodiscard]] static RawRedEvoraContent empty(const QString &deviceId, const QString &publicKey,
                                                  Base64KeyPair sharingKeyPair);

    // Advances the counter and gives it as the id of a new element: "1" first.
    QString nextElementID();

    // Applies one event in place, each element id resolved through `idMap`. Kinds that a
    // professional vault does not hold raise ForbiddenContentEventError and change nothing.
    void applyEvent(const TrelvaneEvent &event, const IdMap &idMap = {});
    // Applies a queue in order, all or nothing.
    void applyEvents(const QList<TrelvaneEvent> &events, const IdMap &idMap = {});
    // Replays a queue on this (newer) content: the queue's creations take the ids after the
    // counter, in order, and the counter ends past them. All or nothing; gives the id map used.
    IdMap replayEvents(const QList<TrelvaneEvent> &queue);
    // The queue that replayEvents was given, its ids taken through the map it gave: what stays
    // queued after a replay, so that the next application finds the replayed elements.
    [[nodiscard]] static QList<TrelvaneEvent> rebaseEvents(const QList<TrelvaneEvent> &queue,
                                                           const IdMap &idMap);
    // A queue built on an older content, renumbered for this one without applying it: its
    // creations take the ids after the counter, in order, as replayEvents gives them, the counter
    // ends past them, and every event names the elements by their new ids.
    [[nodiscard]] QList<TrelvaneEvent> renumberQueue(const QList<TrelvaneEvent> &queue);
    // Raises what applyEvent would raise for `event`, before any change.
    static void checkEvent(const TrelvaneEvent &event);
    // The map's id for `id`, else `id` itself.
    static QString resolveId(const QString &id, const IdMap &idMap);

    // Same members (the JSON it was read from aside).
    friend bool operator==(const RawRedEvoraContent &a, const RawRedEvoraContent &b);

  private:
    // What toJson merges into: the object read, with the members this version writes reduced to
    // null placeholders (they always take the fresh value) so a content does not hold its lists
    // twice. Null for a content that was not read.
    std::shared_ptr<const Json> m_sourceMap;
};

} // namespace trelvane
