// Event logs: a stored log read entry by entry ("A"), or one event as decrypted from the server
// ("B"). Whatever is read must be written and read back unchanged, and reading never fails on a
// bad entry: only malformed JSON raises.

#include "fuzz/fuzz_support.h"

#include "api/perso_json.h"
#include "model/event_list_serializer.h"
#include "model/trelvane_event.h"

using namespace trelvane;

namespace {

// Feeds the input either to the stored-log reader or, as one JSON object, to the tolerant event
// reader, as the first byte decides. Both paths end in the same per-event check: the event is
// copied, hashed and printed, then its payload text is parsed and must give back an equal event
// with the same hash. The log path also writes the whole log and reads it again. JSON that the
// parser refuses ends the run quietly, while a broken property aborts it.
void exercise(const TrelvaneEvent &event) {
    fuzz::check(event == TrelvaneEvent(event), "an event equals its copy");
    (void)event.hash();
    (void)event.toString();
    (void)EditionEvent::of(event);
    const TrelvaneEvent again =
        TrelvaneEvent::fromJsonSafe(json::parse(EncryptedEvent::payloadOf(event)));
    fuzz::check(again == event && again.hash() == event.hash(), "an event reads back");
}

void readLog(std::string_view text) {
    int problems = 0;
    const ReadProblemSink count = [&](const QString &) { ++problems; };
    EventLog log;
    try {
        log = EventListSerializer::fromText(text, count);
    } catch (const Json::parse_error &) {
        return;
    } catch (const Json::out_of_range &) {
        return;
    }
    for (const auto &[index, event] : log) {
        exercise(event);
    }
    (void)nextDeviceIndex(log);
    const std::string written = EventListSerializer::toText(log);
    fuzz::check(written == EventListSerializer::toJson(log).dump(), "the text is the JSON form");
    // Counted apart from the first read, which may report problems because its input is arbitrary.
    // What that read kept must be written in a form that reports none.
    int problemsAgain = 0;
    const EventLog again =
        EventListSerializer::fromText(written, [&](const QString &) { ++problemsAgain; });
    fuzz::check(problemsAgain == 0, "a written log reads without problems");
    fuzz::check(again == log, "a written log reads back");
    fuzz::check(EventListSerializer::fromJson(EventListSerializer::toJson(log), count) == log,
                "the JSON form reads back");
}

void readDecryptedEvent(std::string_view text) {
    Json value;
    try {
        value = decodeJson(fuzz::textOf(text));
    } catch (const FormatError &) {
        return;
    }
    // Valid JSON that is an array, a number or another non-object is dropped.
    if (value.is_object()) {
        exercise(TrelvaneEvent::fromJsonSafe(std::move(value)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const auto [choice, rest] = fuzz::select(fuzz::bytesOf(data, size), 2);
    if (choice == 0) {
        readLog(rest);
    } else {
        readDecryptedEvent(rest);
    }
    return 0;
}
