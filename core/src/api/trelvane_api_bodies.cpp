/*
 * Builds the JSON arrays that go into request bodies and reads the event lists and id maps that
 * come back. The writers keep the order of the list they are given, and an empty list gives an
 * empty array, not a missing member. The readers are all or nothing: one malformed element or name
 * raises, and the caller gets no partial result.
 */
#include "api/trelvane_api_bodies.h"

#include <algorithm>
#include <charconv>

namespace trelvane::bodies {

Json integers(const QList<std::int64_t> &values) {
    Json array = Json::array();
    for (const std::int64_t value : values) {
        array.push_back(value);
    }
    return array;
}

Json queueItems(const QList<EncryptedEventQueueItem> &queue) {
    Json array = Json::array();
    for (const auto &item : queue) {
        array.push_back(item.toJson());
    }
    return array;
}

Json encryptedEvents(const QList<EncryptedEvent> &events) {
    Json array = Json::array();
    for (const auto &event : events) {
        array.push_back(event.toJson());
    }
    return array;
}

QList<ServerEventResponse> readServerEvents(const Json &answer, std::string_view name) {
    const Json &array = json::requireArray(answer, name);
    QList<ServerEventResponse> events;
    events.reserve(static_cast<qsizetype>(array.size()));
    for (const Json &element : array) {
        // Checked before fromJson, so that an element of another type is refused under the name of
        // the array it came from.
        json::requireObject(element, name);
        events.append(ServerEventResponse::fromJson(element));
    }
    return events;
}

namespace {

// A decimal integer with an optional sign, nothing else.
std::int64_t parseTemporaryId(const std::string &name) {
    const char *begin = name.data();
    const char *end = begin + name.size();
    const char *digits = begin;
    if (digits != end && (*digits == '+' || *digits == '-')) {
        ++digits;
    }
    // Needed besides from_chars because the start moves past a "+": "+-5" would otherwise be read
    // as -5. "+12" gives 12, "-7" gives -7, and "" or "-" is refused.
    const bool allDigits =
        digits != end && std::all_of(digits, end, [](char c) { return c >= '0' && c <= '9'; });
    std::int64_t value = 0;
    // from_chars takes "-" but not "+".
    const char *start = *begin == '+' ? digits : begin;
    const auto result = std::from_chars(start, end, value);
    // Also refuses a number outside the 64-bit range, which from_chars reports through ec although
    // every character is a digit.
    if (!allDigits || result.ec != std::errc() || result.ptr != end) {
        throw JsonReadError("insertedEventIdsMap", "member name is not an integer");
    }
    return value;
}

} // namespace

std::map<std::int64_t, std::int64_t> readInsertedEventIdsMap(const Json &answer) {
    const Json &map = json::requireObjectMember(answer, "insertedEventIdsMap");
    std::map<std::int64_t, std::int64_t> inserted;
    for (auto it = map.begin(); it != map.end(); ++it) {
        // Two spellings of one id, such as "7" and "+7", share a key, and the one visited later
        // wins.
        inserted[parseTemporaryId(it.key())] = json::intValue(it.value(), "insertedEventIdsMap");
    }
    return inserted;
}

} // namespace trelvane::bodies
