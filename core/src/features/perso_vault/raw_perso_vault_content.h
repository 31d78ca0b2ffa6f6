#pragma once
// The decrypted content of a personal vault: the events the personal-sync server accepted, keyed
// by their server index; the local events it has not accepted yet, in the order they were made;
// and this device's synchronisation metadata. Its JSON is the first line of the vault file once
// encrypted, and the payload of device-pairing codes.

#include "features/perso_vault/utils/perso_vault_metadata.h"
#include "model/event_list_serializer.h"

#include <QList>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trelvane {

class RawPersoVaultContent {
  public:
    EventLog eventList;
    QList<TrelvaneEvent> eventQueue;
    PersoVaultMetadata metadata = PersoVaultMetadata::defaults();

    // No events, no queue, the default metadata.
    static RawPersoVaultContent virgin() { return RawPersoVaultContent(); }

    // {"eventList": {index: event, ...}, "eventQueue": [event, ...], "metadata": {...}}, compact,
    // written in one piece; unreadable events are written back as they were read.
    std::string toJsonString() const;
    // The same, held in memory that is zeroed as it goes.
    secret::Text toJsonText() const;
    // Each of the three members may be absent (or null): an empty log, an empty queue, the default
    // metadata. Present, "eventList" must be an object (entries that are not events are skipped
    // and handed to `report`), "eventQueue" an array of objects, "metadata" an object with its
    // required members. Anything else raises: nlohmann's parse_error for text that is not JSON,
    // JsonReadError for a wrong shape.
    [[nodiscard]] static RawPersoVaultContent fromJsonString(std::string_view text,
                                                             const ReadProblemSink &report);

    bool operator==(const RawPersoVaultContent &) const = default;
};

// What brings a log to a later one: the entries whose text was made anew (new, replaced, or of
// a kind that is always written again) and the indexes the later log no longer holds.
struct EventLogChanges {
    std::vector<std::pair<std::int64_t, TrelvaneEvent>> written;
    std::vector<std::int64_t> gone;

    void applyTo(EventLog &log) const;
};

// A content's toJsonText(), with where the text of each of its events lies, so that the text of
// a later content copies the text of every event it still holds in the same place (same log
// index, or same order in the queue) instead of writing it again: a change then costs a copy of
// the text, not a new serialisation of the whole vault.
class SerialisedPersoVaultContent {
  public:
    // The text of `content`, byte for byte its toJsonText(); the events that `before` holds
    // unchanged at the same place are copied from `previous`, which must be the text of `before`
    // made by this function. With `before`, `changes` (when given) receives what brings
    // `before`'s log to `content`'s.
    [[nodiscard]] static std::shared_ptr<SerialisedPersoVaultContent>
    of(const RawPersoVaultContent &content, const RawPersoVaultContent *before = nullptr,
       const SerialisedPersoVaultContent *previous = nullptr, EventLogChanges *changes = nullptr);
    // The whole text of `content`, or nothing once `abandoned` is set (checked as it goes).
    [[nodiscard]] static std::shared_ptr<SerialisedPersoVaultContent>
    unlessAbandoned(const RawPersoVaultContent &content, const std::atomic<bool> &abandoned);

    const secret::Text &text() const { return m_text; }

  private:
    static std::shared_ptr<SerialisedPersoVaultContent>
    of(const RawPersoVaultContent &content, const RawPersoVaultContent *before,
       const SerialisedPersoVaultContent *previous, EventLogChanges *changes,
       const std::atomic<bool> *abandoned);

    struct Span {
        std::size_t begin = 0;
        std::size_t size = 0;
    };

  public:
    // What turns a text changed in place back into the one it was.
    struct Undo {
        std::size_t tailBegin = 0;
        secret::Text tail;
        std::vector<Span> queue;
    };
    // When `content`'s log is that of `before` (whose text this is), event for event, and the
    // room held suffices: this text becomes `content`'s, its log's text left where it is, and
    // what undoes that is returned. Otherwise nothing changes.
    [[nodiscard]] std::optional<Undo> becomeTextOf(const RawPersoVaultContent &content,
                                                   const RawPersoVaultContent &before);
    void undo(Undo undo);

  private:
    secret::Text m_text;
    std::vector<Span> m_log;   // each log entry's "<index>":<event>, in log order
    std::vector<Span> m_queue; // each queued event's text, in queue order
};

} // namespace trelvane
