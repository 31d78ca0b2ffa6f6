/*
 * Merges a content's fresh JSON into the object it was read from, and prepares the reduced copy
 * used for that. With stored members a, x, b and fresh members a, b, c, the result is a, x, b, c:
 * a, b and c carry fresh values and x its stored one.
 */
#include "features/pro_vault/model/raw_pro_vault_content_merger.h"

#include <algorithm>
#include <vector>

namespace trelvane {

Json rawRedEvoraContentMergeMaps(const Json &stored, Json fresh) {
    json::requireObject(stored, "stored content");
    json::requireObject(fresh, "fresh content");
    using Members = Json::object_t::Container;
    const Members &storedMembers = stored.get_ref<const Json::object_t &>();
    Members &freshMembers = fresh.get_ref<Json::object_t &>();
    std::vector<bool> taken(freshMembers.size(), false);

    Json merged = Json::object();
    Members &out = merged.get_ref<Json::object_t &>();
    out.reserve(storedMembers.size() + freshMembers.size());
    for (const auto &member : storedMembers) {
        // The contents have a dozen members: a linear search beats building an index.
        bool found = false;
        for (std::size_t i = 0; i < freshMembers.size(); ++i) {
            // The taken flag keeps a fresh value from being used twice, since the first match
            // moves it out, and marks what the last loop must still append.
            if (!taken[i] && freshMembers[i].first == member.first) {
                taken[i] = true;
                out.emplace_back(member.first, std::move(freshMembers[i].second));
                found = true;
                break;
            }
        }
        if (!found) {
            out.emplace_back(member.first, member.second);
        }
    }
    for (std::size_t i = 0; i < freshMembers.size(); ++i) {
        if (!taken[i]) {
            out.emplace_back(freshMembers[i].first, std::move(freshMembers[i].second));
        }
    }
    return merged;
}

std::shared_ptr<const Json> sourceMapOf(Json object, std::span<const std::string_view> written) {
    for (auto &member : object.get_ref<Json::object_t &>()) {
        if (std::find(written.begin(), written.end(), member.first) != written.end()) {
            // Nulled, not erased, because the merge takes each member's place from this object.
            member.second = nullptr;
        }
    }
    // Shared and const, so copies of a content can hold the same object without duplicating it.
    return std::make_shared<const Json>(std::move(object));
}

} // namespace trelvane
