/*
 * Turns the content of a personal shared vault into JSON text and back, leaving the event log and
 * the queue to the vault_json helpers and handling only the counter itself.
 */
#include "features/perso_shared_vault/utils/raw_perso_shared_vault_content.h"

#include "features/perso_vault/utils/event_log_members.h"

namespace trelvane {

std::string RawPersoSharedVaultContent::toJsonString() const {
    secret::Text out = "{";
    vault_json::appendLogAndQueue(out, eventList, eventQueue);
    out += ",\"lastElementIndex\":";
    out += std::to_string(lastElementIndex);
    out.push_back('}');
    return std::string(out.data(), out.size());
}

RawPersoSharedVaultContent
RawPersoSharedVaultContent::fromJsonString(std::string_view text, const ReadProblemSink &report) {
    Json object = json::parseDecrypted(text);
    if (!object.is_object()) {
        throw JsonReadError({}, "the shared vault content is not a JSON object");
    }
    RawPersoSharedVaultContent content;
    content.eventList = vault_json::takeEventList(object, report);
    content.eventQueue = vault_json::takeEventQueue(object);
    // Absent or null, the counter keeps its default of -1; present, it must be an integer.
    if (vault_json::presentMember(object, "lastElementIndex")) {
        content.lastElementIndex = json::requireInt(object, "lastElementIndex");
    }
    // The events have been taken out by now, so the texts left in the parsed object are wiped.
    secret::wipeTexts(object);
    return content;
}

} // namespace trelvane
