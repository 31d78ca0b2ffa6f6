#include "features/perso_vault/raw_perso_vault_content.h"

#include "features/perso_vault/utils/event_log_members.h"
#include "utils/parts.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace trelvane {

namespace {

// One member of the content's outer object, as the slices of text of its name and its value.
struct MemberSpan {
    std::string_view name;
    std::string_view value;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Finds where the outer object's members lie without building any of them, so that the log, by
// far the largest, can be read entry by entry. Checks only the outer structure: every value is
// then read by a full parser, which judges its text. Anything unusual (not an object, a name
// with escapes or non-ASCII characters, text after the object) gives nothing, and the caller
// reads the text the plain way, which raises the right error.
std::optional<std::vector<MemberSpan>> outerMembers(std::string_view text) {
    std::size_t at = 0;
    const std::size_t end = text.size();
    const auto skipBlanks = [&] {
        while (at < end && isBlank(text[at])) {
            ++at;
        }
    };
    // Moves past the string starting at `at` (its opening quote); false when it never ends.
    // Jumps from quote to quote: a quote preceded by an odd run of backslashes is escaped.
    const auto skipString = [&] {
        const std::size_t start = ++at;
        while (at < end) {
            const void *quote = std::memchr(text.data() + at, '"', end - at);
            if (quote == nullptr) {
                return false;
            }
            const auto position =
                static_cast<std::size_t>(static_cast<const char *>(quote) - text.data());
            std::size_t backslashes = 0;
            while (position - backslashes > start && text[position - backslashes - 1] == '\\') {
                ++backslashes;
            }
            at = position + 1;
            if (backslashes % 2 == 0) {
                return true;
            }
        }
        return false;
    };
    // Moves past the value starting at `at`; false when the text ends first.
    const auto skipValue = [&] {
        if (at >= end) {
            return false;
        }
        if (text[at] == '"') {
            return skipString();
        }
        if (text[at] != '{' && text[at] != '[') {
            while (at < end && text[at] != ',' && text[at] != '}' && text[at] != ']' &&
                   !isBlank(text[at])) {
                ++at;
            }
            return true;
        }
        std::size_t depth = 0;
        while (at < end) {
            const char c = text[at];
            if (c == '"') {
                if (!skipString()) {
                    return false;
                }
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                ++at;
                return true;
            }
            ++at;
        }
        return false;
    };

    std::vector<MemberSpan> members;
    skipBlanks();
    if (at >= end || text[at] != '{') {
        return std::nullopt;
    }
    ++at;
    skipBlanks();
    if (at < end && text[at] == '}') {
        ++at;
    } else {
        while (true) {
            if (at >= end || text[at] != '"') {
                return std::nullopt;
            }
            const std::size_t nameStart = ++at;
            while (at < end && text[at] != '"') {
                const auto c = static_cast<unsigned char>(text[at]);
                if (c == '\\' || c < 0x20 || c >= 0x80) {
                    return std::nullopt;
                }
                ++at;
            }
            if (at >= end) {
                return std::nullopt;
            }
            const std::string_view name = text.substr(nameStart, at - nameStart);
            ++at;
            skipBlanks();
            if (at >= end || text[at] != ':') {
                return std::nullopt;
            }
            ++at;
            skipBlanks();
            const std::size_t valueStart = at;
            if (!skipValue() || at == valueStart) {
                return std::nullopt;
            }
            members.push_back({name, text.substr(valueStart, at - valueStart)});
            skipBlanks();
            if (at < end && text[at] == ',') {
                ++at;
                skipBlanks();
                continue;
            }
            if (at < end && text[at] == '}') {
                ++at;
                break;
            }
            return std::nullopt;
        }
    }
    skipBlanks();
    if (at != end) {
        return std::nullopt;
    }
    return members;
}

// Whether `a`'s text is `b`'s. Equal events write the same text, except those holding JSON, which
// equality compares by content (members in any order, 1 and 1.0 alike): they are written again.
bool writesAs(const TrelvaneEvent &a, const TrelvaneEvent &b) {
    switch (a.kind()) {
    case EventKind::unknownEvent:
    case EventKind::createConnectorAccount:
    case EventKind::editConnectorAccountData:
        return false;
    default:
        return a == b;
    }
}

void readQueueAndMetadata(RawPersoVaultContent &content, Json &object) {
    content.eventQueue = vault_json::takeEventQueue(object);
    if (Json *metadata = vault_json::presentMember(object, "metadata")) {
        if (!metadata->is_object()) {
            throw JsonReadError("metadata", "expected an object");
        }
        content.metadata = PersoVaultMetadata::fromJson(*metadata);
    }
}

// A member's value read alone, nesting limited as it would be inside the whole text.
Json memberValue(std::string_view text) {
    json::BoundedValue read = json::parseBounded(text, json::kMaxDepth - 1);
    if (read.truncated) {
        throw JsonDepthError();
    }
    return std::move(read.value);
}

// How many events a text written anew writes between two looks at whether it is abandoned.
constexpr std::size_t kEventsBetweenLooks = 64;
// Room left in a text written anew below which its room is measured again.
constexpr std::size_t kRoomAhead = 4096;

// `text` with room for `room` bytes, not more: reserve() would at least double it, and a large
// vault's text, grown to twice its size, would hold megabytes it never uses (touched when the
// text is wiped) and leave the block it outgrew at the top of its thread's heap, kept there by
// the allocator instead of given back.
void growExactly(secret::Text &text, std::size_t room) {
    secret::Text grown;
    grown.reserve(room);
    grown.append(text);
    text.swap(grown);
}

// Below this many events to write anew, they are written on the calling thread alone.
constexpr std::size_t kEventsPerWorker = 2'000;

// The texts of queued events written anew, made side by side in parts for many events (an
// import's): each part's text holds its events one after the other, and `spans` where each lies.
struct QueueTexts {
    struct Part {
        std::size_t begin = 0; // its first event
        secret::Text text;
        std::vector<std::pair<std::size_t, std::size_t>> spans; // begin, size
        std::exception_ptr failure;
    };
    std::vector<Part> parts;

    QueueTexts(const QList<TrelvaneEvent> &queue, const std::vector<qsizetype> &events)
        : parts(partCount(events.size(), kEventsPerWorker)) {
        runInParts(
            events.size(), parts.size(), [&](std::size_t part, std::size_t begin, std::size_t end) {
                Part &into = parts[part];
                into.begin = begin;
                try {
                    into.spans.reserve(end - begin);
                    for (std::size_t i = begin; i < end; ++i) {
                        const std::size_t at = into.text.size();
                        Json value = queue[events[i]].toJsonSafe();
                        secret::appendJson(into.text, value);
                        secret::wipeTexts(value);
                        into.spans.emplace_back(at, into.text.size() - at);
                        if (i == begin) {
                            // Room for the part at the pace of its first event: not grown
                            // again and again.
                            into.text.reserve(into.text.size() * (end - begin) * 9 / 8 + 1024);
                        }
                    }
                } catch (...) {
                    into.failure = std::current_exception();
                }
            });
        for (const Part &part : parts) {
            if (part.failure) {
                std::rethrow_exception(part.failure);
            }
        }
    }
    // The text of the n-th event written anew.
    std::string_view text(std::size_t n) const {
        const auto after =
            std::upper_bound(parts.begin(), parts.end(), n,
                             [](std::size_t at, const Part &part) { return at < part.begin; });
        const Part &part = *(after - 1);
        const auto &[begin, size] = part.spans[n - part.begin];
        return std::string_view(part.text).substr(begin, size);
    }
};

} // namespace

std::string RawPersoVaultContent::toJsonString() const {
    const secret::Text text = toJsonText();
    return std::string(text.data(), text.size());
}

secret::Text RawPersoVaultContent::toJsonText() const {
    secret::Text out = "{";
    vault_json::appendLogAndQueue(out, eventList, eventQueue);
    out += ",\"metadata\":";
    Json written = metadata.toJson();
    secret::appendJson(out, written);
    secret::wipeTexts(written);
    out.push_back('}');
    return out;
}

void EventLogChanges::applyTo(EventLog &log) const {
    for (const std::int64_t index : gone) {
        log.erase(index);
    }
    for (const auto &[index, event] : written) {
        log.insert_or_assign(index, event);
    }
}

std::shared_ptr<SerialisedPersoVaultContent> SerialisedPersoVaultContent::of(
    const RawPersoVaultContent &content, const RawPersoVaultContent *before,
    const SerialisedPersoVaultContent *previous, EventLogChanges *changes) {
    return of(content, before, previous, changes, nullptr);
}

std::shared_ptr<SerialisedPersoVaultContent>
SerialisedPersoVaultContent::unlessAbandoned(const RawPersoVaultContent &content,
                                             const std::atomic<bool> &abandoned) {
    return of(content, nullptr, nullptr, nullptr, &abandoned);
}

std::shared_ptr<SerialisedPersoVaultContent>
SerialisedPersoVaultContent::of(const RawPersoVaultContent &content,
                                const RawPersoVaultContent *before,
                                const SerialisedPersoVaultContent *previous,
                                EventLogChanges *changes, const std::atomic<bool> *abandoned) {
    if (!before || !previous || previous->m_log.size() != before->eventList.size() ||
        previous->m_queue.size() != static_cast<std::size_t>(before->eventQueue.size())) {
        if (before && changes) {
            // Everything is written anew: so is the whole log.
            for (const auto &[index, event] : before->eventList) {
                changes->gone.push_back(index);
            }
            for (const auto &[index, event] : content.eventList) {
                changes->written.emplace_back(index, event);
            }
        }
        before = nullptr;
        previous = nullptr;
    }
    auto made = std::make_shared<SerialisedPersoVaultContent>();
    secret::Text &out = made->m_text;
    // Room for the whole text at once: growing would copy it again and again.
    out.reserve((previous ? previous->m_text.size() : 0) +
                (content.eventList.size() + static_cast<std::size_t>(content.eventQueue.size())) *
                    16 +
                1024);
    // Unchanged events follow one another in the previous text as in the new one, commas
    // included: each run of them is copied at once.
    std::size_t runBegin = 0;
    std::size_t runEnd = 0;
    const auto flush = [&] {
        if (runEnd > runBegin) {
            out.append(previous->m_text, runBegin, runEnd - runBegin);
        }
        runBegin = runEnd = 0;
    };
    // Copies `span` of the previous text, preceded by a comma when `comma`; returns where it lies.
    const auto copied = [&](const Span &span, bool comma) {
        const bool joins = comma && runEnd > runBegin && span.begin == runEnd + 1 &&
                           previous->m_text[runEnd] == ',';
        if (!joins) {
            flush();
            if (comma) {
                out.push_back(',');
            }
            runBegin = span.begin;
        }
        const Span at{out.size() + (span.begin - runBegin), span.size};
        runEnd = span.begin + span.size;
        return at;
    };
    const auto madeAnew = [&](bool comma) {
        flush();
        if (comma) {
            out.push_back(',');
        }
        return out.size();
    };

    out += "{\"eventList\":{";
    made->m_log.reserve(content.eventList.size());
    auto old = before ? before->eventList.begin() : EventLog::const_iterator();
    const auto oldEnd = before ? before->eventList.end() : EventLog::const_iterator();
    std::size_t oldPosition = 0;
    for (const auto &[index, event] : content.eventList) {
        const bool comma = !made->m_log.empty();
        while (before && old != oldEnd && old->first < index) {
            if (changes) {
                changes->gone.push_back(old->first);
            }
            ++old;
            ++oldPosition;
        }
        if (before && old != oldEnd && old->first == index) {
            const bool same = writesAs(old->second, event);
            ++old;
            if (same) {
                made->m_log.push_back(copied(previous->m_log[oldPosition++], comma));
                continue;
            }
            ++oldPosition;
        }
        if (abandoned && made->m_log.size() % kEventsBetweenLooks == 0 &&
            abandoned->load(std::memory_order_relaxed)) {
            return nullptr; // what was written so far is wiped with the text
        }
        if (!previous && out.capacity() - out.size() < kRoomAhead && !made->m_log.empty()) {
            // Written anew, the text's size is only known from the events written so far: when
            // its room runs out, room for the rest at their pace. A large vault's text is then
            // neither grown (copied) by doubling again and again nor left with up to as much room
            // to spare, even when its first events (its folders) are shorter than the rest.
            const std::size_t events =
                content.eventList.size() + static_cast<std::size_t>(content.eventQueue.size());
            const std::size_t atPace = out.size() / made->m_log.size() * events * 9 / 8 + 1024;
            growExactly(out, std::max(atPace, out.size() + out.size() / 8 + kRoomAhead));
        }
        const std::size_t begin = madeAnew(comma);
        EventListSerializer::appendEntry(out, index, event);
        made->m_log.push_back({begin, out.size() - begin});
        if (before && changes) {
            changes->written.emplace_back(index, event);
        }
    }
    if (changes) {
        for (; before && old != oldEnd; ++old) {
            changes->gone.push_back(old->first);
        }
    }
    flush();

    out += "},\"eventQueue\":[";
    const QList<TrelvaneEvent> &queue = content.eventQueue;
    made->m_queue.reserve(static_cast<std::size_t>(queue.size()));
    // Events are queued at the end and leave from the head: the old queue is followed from where
    // the new one begins in it.
    qsizetype next = 0;
    if (before && !queue.isEmpty()) {
        next = before->eventQueue.indexOf(queue.front());
        if (next < 0) {
            next = before->eventQueue.size();
        }
    }
    // Which events the previous text holds (their place in it) and which are written anew.
    std::vector<qsizetype> kept(static_cast<std::size_t>(queue.size()), -1);
    std::vector<qsizetype> anew;
    for (qsizetype i = 0; i < queue.size(); ++i) {
        if (before && next < before->eventQueue.size() &&
            writesAs(before->eventQueue[next], queue[i])) {
            kept[static_cast<std::size_t>(i)] = next++;
        } else {
            anew.push_back(i);
        }
    }
    const QueueTexts texts(queue, anew);
    std::size_t room = out.size() + static_cast<std::size_t>(queue.size()) + 1024;
    for (const QueueTexts::Part &part : texts.parts) {
        room += part.text.size();
    }
    for (const qsizetype at : kept) {
        room += at >= 0 ? previous->m_queue[static_cast<std::size_t>(at)].size : 0;
    }
    if (room > out.capacity()) {
        growExactly(out, room);
    }
    std::size_t madeCount = 0;
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const bool comma = !made->m_queue.empty();
        if (const qsizetype at = kept[static_cast<std::size_t>(i)]; at >= 0) {
            made->m_queue.push_back(copied(previous->m_queue[static_cast<std::size_t>(at)], comma));
            continue;
        }
        const std::size_t begin = madeAnew(comma);
        out.append(texts.text(madeCount++));
        made->m_queue.push_back({begin, out.size() - begin});
    }
    flush();
    out += "],\"metadata\":";
    Json written = content.metadata.toJson();
    secret::appendJson(out, written);
    secret::wipeTexts(written);
    out.push_back('}');
    return made;
}

std::optional<SerialisedPersoVaultContent::Undo>
SerialisedPersoVaultContent::becomeTextOf(const RawPersoVaultContent &content,
                                          const RawPersoVaultContent &before) {
    if (m_log.size() != before.eventList.size() ||
        m_queue.size() != static_cast<std::size_t>(before.eventQueue.size()) ||
        content.eventList.size() != before.eventList.size()) {
        return std::nullopt;
    }
    auto old = before.eventList.begin();
    for (const auto &[index, event] : content.eventList) {
        if (old->first != index || !writesAs(old->second, event)) {
            return std::nullopt;
        }
        ++old;
    }
    // The log's text ends with its last entry, or just after the opening of an empty log.
    const std::size_t tailBegin = m_log.empty() ? std::string_view("{\"eventList\":{").size()
                                                : m_log.back().begin + m_log.back().size;
    secret::Text tail = "},\"eventQueue\":[";
    std::vector<Span> queue;
    queue.reserve(static_cast<std::size_t>(content.eventQueue.size()));
    // Events are queued at the end and leave from the head: the old queue is followed from where
    // the new one begins in it.
    qsizetype next = 0;
    if (!content.eventQueue.isEmpty()) {
        next = before.eventQueue.indexOf(content.eventQueue.front());
        if (next < 0) {
            next = before.eventQueue.size();
        }
    }
    for (const TrelvaneEvent &event : content.eventQueue) {
        if (!queue.empty()) {
            tail.push_back(',');
        }
        const std::size_t begin = tail.size();
        if (next < before.eventQueue.size() && writesAs(before.eventQueue[next], event)) {
            const Span &span = m_queue[static_cast<std::size_t>(next)];
            tail.append(m_text, span.begin, span.size);
            ++next;
        } else {
            Json value = event.toJsonSafe();
            secret::appendJson(tail, value);
            secret::wipeTexts(value);
        }
        queue.push_back({tailBegin + begin, tail.size() - begin});
    }
    tail += "],\"metadata\":";
    Json written = content.metadata.toJson();
    secret::appendJson(tail, written);
    secret::wipeTexts(written);
    tail.push_back('}');
    if (tailBegin + tail.size() > m_text.capacity()) {
        return std::nullopt; // growing would copy the whole text, and keep twice its room
    }
    Undo undo{tailBegin, secret::Text(m_text, tailBegin), std::move(m_queue)};
    m_text.resize(tailBegin);
    m_text += tail;
    m_queue = std::move(queue);
    return undo;
}

void SerialisedPersoVaultContent::undo(Undo undo) {
    m_text.resize(undo.tailBegin);
    m_text += undo.tail;
    m_queue = std::move(undo.queue);
}

RawPersoVaultContent RawPersoVaultContent::fromJsonString(std::string_view text,
                                                          const ReadProblemSink &report) {
    RawPersoVaultContent content;
    if (const std::optional<std::vector<MemberSpan>> members = outerMembers(text)) {
        // Every member is read (a bad one raises as in the whole text); a repeated name counts
        // once, the last one, as for the whole text. The log is read entry by entry.
        Json rest = Json::object();
        // Room for every member at once: growing would copy the values read so far.
        rest.get_ref<Json::object_t &>().reserve(members->size());
        std::optional<std::string_view> log;
        for (const MemberSpan &member : *members) {
            if (member.name == "eventList") {
                if (log) {
                    Json replaced = memberValue(*log); // replaced, yet it must be JSON
                    secret::wipeTexts(replaced);
                }
                log = member.value;
            } else {
                rest[std::string(member.name)] = memberValue(member.value);
            }
        }
        if (log) {
            if (log->front() == '{') {
                content.eventList = EventListSerializer::fromText(*log, report);
            } else if (!memberValue(*log).is_null()) {
                throw JsonReadError("eventList", "expected an object");
            }
        }
        readQueueAndMetadata(content, rest);
        secret::wipeTexts(rest);
        return content;
    }

    Json object = json::parseDecrypted(text);
    if (!object.is_object()) {
        throw JsonReadError({}, "the vault content is not a JSON object");
    }
    content.eventList = vault_json::takeEventList(object, report);
    readQueueAndMetadata(content, object);
    secret::wipeTexts(object);
    return content;
}

} // namespace trelvane
