#pragma once
// The event log of a vault (events under the index the server gave them, ascending), its JSON
// form {"1": event, "2": event, "10": event}, and the envelope of one encrypted event.

#include "model/trelvane_event.h"
#include "utils/secret_wipe.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <string>

namespace trelvane {

class ErrorReporter;

using EventLog = std::map<std::int64_t, TrelvaneEvent>;

// The deepest nesting of arrays and objects an event may have, the event object itself being
// level 1. Below the limit of a whole text, so that the files and answers that carry events (a
// vault content holds its events two levels down) never reach that limit because of an event
// that was accepted.
inline constexpr std::size_t kMaxEventDepth = json::kMaxDepth - 16;

// Receives the text of each problem met while reading stored data; the caller reports it. The
// text names the entry (its index) and, for an event refused whole, its kind; never its content.
using ReadProblemSink = std::function<void(const QString &message)>;

// The sink that reports each problem to `reporter` (ErrorReporter.reportException) as an error
// whose text is the problem's, with the place where the sink was made as its trace. The reading
// never waits for the report, and a failed report stays out of it. No reporter: no sink.
[[nodiscard]] ReadProblemSink
reportReadProblemsTo(std::shared_ptr<ErrorReporter> reporter,
                     std::source_location where = std::source_location::current());

class EventListSerializer {
  public:
    // One member per entry in ascending index order, named by the index in decimal; the value is
    // the event's toJsonSafe().
    static Json toJson(const EventLog &log);
    // toJson() as compact JSON text, written entry by entry.
    static std::string toText(const EventLog &log);
    // The same appended to `out`, leaving no copy of the events' texts behind.
    static void appendText(secret::Text &out, const EventLog &log);
    // One entry of that text, "<index>":<event>, appended likewise.
    static void appendEntry(secret::Text &out, std::int64_t index, const TrelvaneEvent &event);
    // Never fails. An entry whose name is not a decimal integer (optional "-", no leading zero)
    // or whose value is not an object is skipped and reported as "Event parsing failed for
    // <name>", never with its value; an event nested deeper than kMaxEventDepth is skipped and
    // reported as "Event parsing failed for <name>: <kind> nested deeper than <limit> levels"
    // (the kind when "T" names one, else "unknown kind"); an event object that cannot be read is
    // kept as an UnknownEvent. A later entry with the same index replaces an earlier one.
    static EventLog fromJson(const Json &object, const ReadProblemSink &report);
    static EventLog fromJson(Json &&object, const ReadProblemSink &report);
    // The same from the JSON text, read entry by entry so that the whole log never exists as a
    // JSON tree, and an over-deep event is never built beyond the limit. Malformed JSON raises
    // nlohmann::json::parse_error; text that is valid JSON but not an object reads as an empty
    // log, reported. Every reader of a whole log text goes through here.
    [[nodiscard]] static EventLog fromText(std::string_view text, const ReadProblemSink &report);
    // One event received alone under `index` (the decrypted data of a server's event): nothing
    // when it nests deeper than kMaxEventDepth, reported as a log entry would be, so that the
    // event is left out and the rest of the log is kept. Malformed JSON raises as for fromText;
    // a value that is not an object raises JsonReadError.
    [[nodiscard]] static std::optional<TrelvaneEvent>
    eventFromText(std::int64_t index, std::string_view text, const ReadProblemSink &report);
};

// The index an entry name stands for, if it is written as the writer writes indexes.
std::optional<std::int64_t> parseEventIndex(std::string_view name);

#define TRELVANE_ENCRYPTED_EVENT_FIELDS(F)                                                         \
    F(std::int64_t, eventIndex, Shown)                                                             \
    F(QString, encryptedData, Shown)

// One event as exchanged with the personal-sync server: {"eventIndex", "encryptedData"}, the
// data being the event's compact JSON (`payloadOf`) encrypted with the vault's or shared vault's
// key.
class EncryptedEvent {
    TRELVANE_RECORD_DECLARATION(EncryptedEvent, TRELVANE_ENCRYPTED_EVENT_FIELDS)
  public:
    // The text to encrypt: toJsonSafe() as compact JSON.
    static std::string payloadOf(const TrelvaneEvent &event);
};

// The index for a device joining the vault: the highest "addDevice" index plus one (1 without
// any). Removed devices still count, so no index is given twice.
template <class Events> std::int64_t nextDeviceIndex(const Events &events) {
    std::int64_t highest = 0;
    for (const auto &item : events) {
        const TrelvaneEvent *event;
        if constexpr (requires { item.second; }) {
            event = &item.second;
        } else {
            event = &item;
        }
        if (const auto *added = event->template as<DeviceAdditionEvent>()) {
            highest = std::max(highest, added->deviceIndex());
        }
    }
    return highest + 1;
}

} // namespace trelvane
