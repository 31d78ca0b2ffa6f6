#pragma once
// Members of request bodies and readers of answer members shared by the client's operations.

#include "api/perso_sync_records.h"
#include "model/event_list_serializer.h"
#include "utils/strict_json.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <map>

namespace trelvane::bodies {

inline Json text(const QString &value) {
    return json::text(value);
}
// [integer, …]
Json integers(const QList<std::int64_t> &values);
// [{"tempId", "encryptedData"}, …] in queue order.
Json queueItems(const QList<EncryptedEventQueueItem> &queue);
// [{"eventIndex", "encryptedData"}, …]
Json encryptedEvents(const QList<EncryptedEvent> &events);

// The member `name` of an answer: an array of stored-event objects, in order.
QList<ServerEventResponse> readServerEvents(const Json &answer, std::string_view name);
// "insertedEventIdsMap": member names are temporary ids in decimal (a name that is not an
// integer fails the answer), values integers.
std::map<std::int64_t, std::int64_t> readInsertedEventIdsMap(const Json &answer);

} // namespace trelvane::bodies
