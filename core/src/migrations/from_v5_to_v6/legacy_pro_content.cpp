/*
 * Decodes the decrypted JSON of a legacy professional vault into typed records.
 * ProDataV5Json::fromMap drives the other readers and passes the report callback to those that
 * report failures, while unreadable private data about shared items is dropped without a report.
 * legacyParentOf serves the later conversion, when legacy category ids have been given new folder
 * ids.
 */
#include "migrations/from_v5_to_v6/legacy_pro_content.h"

#include "migrations/from_v5_to_v6/legacy_content_reading.h"
#include "model/element_id.h"

namespace trelvane {

std::optional<V5SharingKeyPair> V5SharingKeyPair::fromMap(const Json &map,
                                                          const LegacyReadReport &report) {
    return legacy_content::tolerant(report, QStringLiteral("sharingKeyPair"), [&map] {
        return V5SharingKeyPair{json::requireText(map, "privateKey")};
    });
}

std::optional<NProSharedItemPrivateDataValue>
NProSharedItemPrivateDataValue::fromMap(const Json &map) {
    try {
        OptionalText folder = legacy_content::textMember(map, "categoryId");
        if (folder && folder->isEmpty()) {
            folder.reset();
        }
        return NProSharedItemPrivateDataValue{json::optionalInt(map, "remoteId"),
                                              std::move(folder)};
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

NProSharedItemPrivateData NProSharedItemPrivateData::fromMap(const Json &map) {
    const Json *value = json::find(map, "value");
    // An element whose value is absent or not an object still yields a record, an empty one, so it
    // is not lost from the list.
    if (value == nullptr || !value->is_object()) {
        return {};
    }
    return {NProSharedItemPrivateDataValue::fromMap(*value)};
}

ProDataV5Json ProDataV5Json::fromMap(const Json &map, const LegacyReadReport &report) {
    using legacy_content::readEntries;
    json::requireObject(map);
    // This order is the order of the reports.
    ProDataV5Json content;
    content.categories = readEntries<NCategorie>(map, "categories", report);
    // A missing or non-object member is passed over without a report; only an object that cannot
    // be read reaches the reporting reader.
    if (const Json *keys = json::find(map, "sharingKeyPair");
        keys != nullptr && keys->is_object()) {
        content.sharingKeyPair = V5SharingKeyPair::fromMap(*keys, report);
    }
    content.singleCodes = readEntries<NSingleCode>(map, "singleCodes", report);
    content.accounts = readEntries<NAccount>(map, "accounts", report);
    content.proSharedItemsPrivateData = legacy_content::readList<NProSharedItemPrivateData>(
        map, "proSharedItemsPrivateData", [](const Json &element, const QString &) {
            return NProSharedItemPrivateData::fromMap(element);
        });
    content.readIdentityLists(map, report);
    return content;
}

QString legacyParentOf(const OptionalText &categoryId, const QHash<QString, QString> &categoryMap) {
    const QString root = ElementIDX::rootId.toString();
    // With a map of "7" to "2", category "7" gives folder "2", while category "9" or no category
    // gives the root.
    return categoryId ? categoryMap.value(*categoryId, root) : root;
}

} // namespace trelvane
