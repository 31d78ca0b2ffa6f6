#pragma once
// The decrypted content of a version-5 professional vault, read with the rules of the personal
// content: the same entry records and identity lists, plus the user's legacy sharing key and
// private data about the items shared with them. It holds the private sharing key: reports and
// errors never quote a value.

#include "migrations/from_v5_to_v6/legacy_perso_content.h"

#include <QHash>

namespace trelvane {

struct V5SharingKeyPair {
    // The legacy private key that opens the keys of the items shared with the user.
    QString privateKey{};
    // A failure is reported and gives none.
    static std::optional<V5SharingKeyPair> fromMap(const Json &map, const LegacyReadReport &report);
    bool operator==(const V5SharingKeyPair &) const = default;
};

struct NProSharedItemPrivateDataValue {
    // The shared item's id at the organisation server.
    std::optional<std::int64_t> remoteId{};
    // The user's own folder for the shared item; none for an empty text.
    OptionalText categoryId{};
    // None, silently, when a member is of another type.
    static std::optional<NProSharedItemPrivateDataValue> fromMap(const Json &map);
    bool operator==(const NProSharedItemPrivateDataValue &) const = default;
};

struct NProSharedItemPrivateData {
    std::optional<NProSharedItemPrivateDataValue> value{};
    static NProSharedItemPrivateData fromMap(const Json &map);
    bool operator==(const NProSharedItemPrivateData &) const = default;
};

struct ProDataV5Json : ConnnectorAccountData {
    LegacyList<NCategorie> categories{};
    std::optional<V5SharingKeyPair> sharingKeyPair{};
    LegacyList<NSingleCode> singleCodes{};
    LegacyList<NAccount> accounts{};
    // Absent when the member is absent or not an array; no element ever fails.
    std::optional<QList<NProSharedItemPrivateData>> proSharedItemsPrivateData{};

    // Reads the decoded content object, reporting each failed entry once, in reading order.
    // Raises JsonReadError (naming the member and position) when a list element is not an object.
    static ProDataV5Json fromMap(const Json &map, const LegacyReadReport &report);
    bool operator==(const ProDataV5Json &) const = default;
};

// The folder of a converted item: its legacy category's new id, the root when it has none or the
// category was not converted.
QString legacyParentOf(const OptionalText &categoryId, const QHash<QString, QString> &categoryMap);

} // namespace trelvane
