#pragma once
// The two members that every personal content JSON shares: "eventList" (the log in its
// EventListSerializer form) and "eventQueue" (the local events, each as stored), written and
// read the same way in the vault's content and in a shared vault's.

#include "model/event_list_serializer.h"

#include <QList>

#include <string>

namespace trelvane::vault_json {

// The log's events in ascending index order, then the queue's: a fresh list.
QList<TrelvaneEvent> logThenQueue(const EventLog &log, const QList<TrelvaneEvent> &queue);

// Appends "eventList":{…},"eventQueue":[…] to `out`.
void appendLogAndQueue(secret::Text &out, const EventLog &log, const QList<TrelvaneEvent> &queue);

// The member's value, or null when it is absent or null.
Json *presentMember(Json &object, const char *name);

// "eventList" when present (an object, else JsonReadError), taken out of `object`.
EventLog takeEventList(Json &object, const ReadProblemSink &report);
// "eventQueue" when present (an array of objects, else JsonReadError), taken out of `object`.
QList<TrelvaneEvent> takeEventQueue(Json &object);

} // namespace trelvane::vault_json
