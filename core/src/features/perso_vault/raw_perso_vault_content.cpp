#include "features/perso_vault/raw_perso_vault_content.h"

#include "features/perso_vault/utils/event_log_members.h"

namespace trelvane {

std::string RawPersoVaultContent::toJsonString() const {
    std::string out = "{";
    vault_json::appendLogAndQueue(out, eventList, eventQueue);
    out += ",\"metadata\":";
    out += metadata.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
    out.push_back('}');
    return out;
}

RawPersoVaultContent RawPersoVaultContent::fromJsonString(std::string_view text,
                                                          const ReadProblemSink &report) {
    Json object = json::parse(text);
    if (!object.is_object()) {
        throw JsonReadError({}, "the vault content is not a JSON object");
    }
    RawPersoVaultContent content;
    content.eventList = vault_json::takeEventList(object, report);
    content.eventQueue = vault_json::takeEventQueue(object);
    if (Json *metadata = vault_json::presentMember(object, "metadata")) {
        if (!metadata->is_object()) {
            throw JsonReadError("metadata", "expected an object");
        }
        content.metadata = PersoVaultMetadata::fromJson(*metadata);
    }
    return content;
}

} // namespace trelvane
