/*
 * Replaces the references of a legacy partner account with the data they point to. For each
 * detail, resolveDetail picks one of six identity lists by the detail's "type" and resolve scans
 * it for the id held in "value"; the match comes back as JSON and takes the id's place. A lookup
 * without a result makes the loop leave that detail out, so the output may be shorter than the
 * input but keeps its order. The content is only read.
 */
#include "migrations/from_v5_to_v6/legacy_partner_data.h"

namespace trelvane {

namespace {

// Both overloads dereference without a check, so the caller must have seen a value first, as
// resolve does. This one serves the text lists, whose values have no toJson.
Json valueJson(const OptionalText &value) {
    return json::text(*value);
}
template <class Value> Json valueJson(const std::optional<Value> &value) {
    return value->toJson();
}

// The value of the first present entry of `list` whose id is `id` and whose value is present.
template <class Entry> std::optional<Json> resolve(const LegacyList<Entry> &list, const Json &id) {
    // The id must already be text: a number 3 is not matched with an entry whose id is "3".
    if (!list || !id.is_string()) {
        return std::nullopt;
    }
    const QString wanted = json::toQString(id.get_ref<const std::string &>());
    for (const std::optional<Entry> &entry : *list) {
        // A matching entry without a value does not end the search: with ("a", none) before ("a",
        // "x"), the id "a" gives "x".
        if (entry && entry->id == wanted && entry->value) {
            return valueJson(entry->value);
        }
    }
    return std::nullopt;
}

template <auto List>
std::optional<Json> resolveIn(const ConnnectorAccountData &content, const Json &id) {
    return resolve(content.*List, id);
}

std::optional<Json> resolveDetail(const Json &detail, const ConnnectorAccountData &content) {
    if (!detail.is_object()) {
        return std::nullopt;
    }
    const Json *type = json::find(detail, "type");
    if (type == nullptr || !type->is_string()) {
        return std::nullopt;
    }
    const Json *reference = json::find(detail, "value");
    // A missing reference becomes JSON null, which resolve refuses because it is not text.
    const Json id = reference != nullptr ? *reference : Json();
    using Resolver = std::optional<Json> (*)(const ConnnectorAccountData &, const Json &);
    // Names are compared exactly, case included. A further kind of detail needs a row here,
    // otherwise its details are dropped.
    static const std::pair<std::string_view, Resolver> kLists[] = {
        {"email", &resolveIn<&ConnnectorAccountData::emails>},
        {"firstname", &resolveIn<&ConnnectorAccountData::firstnames>},
        {"lastname", &resolveIn<&ConnnectorAccountData::lastnames>},
        {"phoneNumber", &resolveIn<&ConnnectorAccountData::phoneNumbers>},
        {"dateOfBirth", &resolveIn<&ConnnectorAccountData::dateOfBirths>},
        {"postalAddress", &resolveIn<&ConnnectorAccountData::postalAddresses>},
    };
    const std::string &kind = type->get_ref<const std::string &>();
    for (const auto &[name, resolveList] : kLists) {
        if (kind == name) {
            return resolveList(content, id);
        }
    }
    return std::nullopt;
}

} // namespace

JsonObjectList migrateConnectorAccountData(const std::optional<JsonObjectList> &data,
                                           const ConnnectorAccountData &content) {
    JsonObjectList details;
    if (!data) {
        return details;
    }
    for (const Json &detail : *data) {
        std::optional<Json> value = resolveDetail(detail, content);
        if (!value) {
            continue;
        }
        const Json *key = json::find(detail, "key");
        Json out = Json::object();
        // at() cannot raise here, because a resolved value means that resolveDetail has already
        // found "type". A missing "key" does not drop the detail; null is passed on instead.
        fields::put(out, "type", detail.at("type"));
        fields::put(out, "key", key != nullptr ? *key : Json());
        fields::put(out, "value", std::move(*value));
        details.append(std::move(out));
    }
    return details;
}

} // namespace trelvane
