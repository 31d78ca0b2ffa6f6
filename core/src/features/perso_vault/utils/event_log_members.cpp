/*
 * Writes and reads the two event members of a personal content. Writing goes into the caller's
 * secret text, the queue one event at a time. Reading looks members up through presentMember and
 * moves their values out of the caller's parsed object, so take each member once and do not read
 * it from that object afterwards.
 */
#include "features/perso_vault/utils/event_log_members.h"

namespace trelvane::vault_json {

QList<TrelvaneEvent> logThenQueue(const EventLog &log, const QList<TrelvaneEvent> &queue) {
    QList<TrelvaneEvent> events;
    events.reserve(static_cast<qsizetype>(log.size()) + queue.size());
    for (const auto &[index, event] : log) {
        events.append(event);
    }
    events.append(queue);
    return events;
}

// Writes no surrounding braces and no comma after the queue: the caller supplies both.
void appendLogAndQueue(secret::Text &out, const EventLog &log, const QList<TrelvaneEvent> &queue) {
    out += "\"eventList\":";
    EventListSerializer::appendText(out, log);
    out += ",\"eventQueue\":[";
    bool first = true;
    for (const TrelvaneEvent &event : queue) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        Json value = event.toJsonSafe();
        secret::appendJson(out, value);
        // The temporary tree holds the event's texts in ordinary memory, so they are wiped once
        // copied into the secret text.
        secret::wipeTexts(value);
    }
    out.push_back(']');
}

// The pointer leads into `object` itself and lasts only while that member is left in place.
Json *presentMember(Json &object, const char *name) {
    const auto it = object.find(name);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

EventLog takeEventList(Json &object, const ReadProblemSink &report) {
    Json *list = presentMember(object, "eventList");
    if (!list) {
        return {};
    }
    if (!list->is_object()) {
        throw JsonReadError("eventList", "expected an object");
    }
    return EventListSerializer::fromJson(std::move(*list), report);
}

QList<TrelvaneEvent> takeEventQueue(Json &object) {
    Json *queue = presentMember(object, "eventQueue");
    QList<TrelvaneEvent> events;
    if (!queue) {
        return events;
    }
    if (!queue->is_array()) {
        throw JsonReadError("eventQueue", "expected a list of objects");
    }
    events.reserve(static_cast<qsizetype>(queue->size()));
    for (Json &event : *queue) {
        if (!event.is_object()) {
            throw JsonReadError("eventQueue", "expected a list of objects");
        }
        // Each event is moved out as it is read, so when a later entry raises, the earlier ones
        // are already gone from `object`.
        events.append(TrelvaneEvent::fromJsonSafe(std::move(event)));
    }
    return events;
}

} // namespace trelvane::vault_json
