#pragma once
// The decrypted content of one organisation shared vault: a folder tree (or a single shared
// item) with its own element counter, encrypted with the shared vault's secret key. Written back
// by the same merge as the professional vault's content, so members this version does not know
// survive.

#include "api/pro_records.h"
#include "features/pro_vault/model/pro_content_events.h"
#include "features/pro_vault/model/vault_stats.h"
#include "model/password_history_entry.h"
#include "model/vault_content/element_records.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace trelvane {

class RawProSharedVaultContent {
  public:
    // Members in the order of a new content's JSON. Element ids carry no "sv<n>/" prefix; the
    // root is "0_0" and has no record. Cards and bank accounts never live here.
    std::int64_t lastElementID = 0;
    QList<FolderDTO> folderList;
    QList<InternetAccountDTO> internetAccountList;
    QList<ConnectorAccountDTO> connectorAccountList;
    QList<SecureCodeDTO> secureCodeList;
    QList<PasswordHistoryEntry> passwordHistory;
    // True for a shared vault that holds one shared item instead of a folder tree; absent when
    // the JSON had no value.
    std::optional<bool> isOneElementVault;

    // Reads strictly, keeps the object for later writes, gives every account without a history
    // entry of its current password one dated 12 July 2023 at local midnight (in front), then
    // repairs duplicate ids of codes, then of accounts, with fresh ids from nextElementID.
    [[nodiscard]] static RawProSharedVaultContent fromJson(Json object);
    // The content's own JSON merged into the object it was read from.
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static RawProSharedVaultContent empty(bool isOneElementVault = false);

    // Advances the counter and gives it as the id of a new element.
    QString nextElementID();

    // As for the professional vault's content; every id is first cut to its last "/" segment,
    // then looked up in `idMap`.
    void applyEvent(const TrelvaneEvent &event, const IdMap &idMap = {});
    void applyEvents(const QList<TrelvaneEvent> &events, const IdMap &idMap = {});
    // Replays a queue on this (newer) content: creations take the ids after lastElementID, in
    // order, and the counter ends past them. All or nothing; gives the id map used.
    IdMap replayEvents(const QList<TrelvaneEvent> &queue);
    // The queue that replayEvents was given, its ids taken through the map it gave: what stays
    // queued after a replay, so that the next application finds the replayed elements.
    [[nodiscard]] static QList<TrelvaneEvent> rebaseEvents(const QList<TrelvaneEvent> &queue,
                                                           const IdMap &idMap);
    static void checkEvent(const TrelvaneEvent &event);
    // The id's last "/" segment, mapped through `idMap` when the map has it.
    static QString resolveId(const QString &id, const IdMap &idMap);

    // The summary the organisation may see: connector accounts (one reduced address, no login),
    // then internet accounts (reduced addresses, login), then codes; no secret of any kind.
    [[nodiscard]] SharedVaultContentDetails getContentDetailsForServerView() const;
    // The counters of this content's accounts and codes (slow: rates every password).
    [[nodiscard]] VaultStats getStats(const PasswordCounts &passwordCounts,
                                      const RatingFailureReport &report = {}) const;

    // Same members (the JSON it was read from aside).
    friend bool operator==(const RawProSharedVaultContent &a, const RawProSharedVaultContent &b);

  private:
    // The object read, with the members this version writes reduced to null placeholders.
    std::shared_ptr<const Json> m_sourceMap;
};

} // namespace trelvane
