#include "model/event_list_serializer.h"

#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "utils/json_text.h"

#include <array>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace trelvane {

std::optional<std::int64_t> parseEventIndex(std::string_view name) {
    std::size_t i = 0;
    const bool negative = !name.empty() && name[0] == '-';
    if (negative) {
        ++i;
    }
    const std::size_t digits = name.size() - i;
    if (digits == 0 || digits > 19 || (name[i] == '0' && (digits > 1 || negative))) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(name[i] - '0');
    }
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    if (value > limit) {
        return std::nullopt;
    }
    return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

Json EventListSerializer::toJson(const EventLog &log) {
    Json out = Json::object();
    auto &members = out.get_ref<Json::object_t &>();
    members.reserve(log.size());
    for (const auto &[index, event] : log) {
        members.Container::emplace_back(std::to_string(index), event.toJsonSafe());
    }
    return out;
}

std::string EventListSerializer::toText(const EventLog &log) {
    secret::Text out;
    appendText(out, log);
    return std::string(out.data(), out.size());
}

void EventListSerializer::appendText(secret::Text &out, const EventLog &log) {
    out.reserve(out.size() + log.size() * 160 + 2);
    out.push_back('{');
    bool first = true;
    for (const auto &[index, event] : log) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        appendEntry(out, index, event);
    }
    out.push_back('}');
}

void EventListSerializer::appendEntry(secret::Text &out, std::int64_t index,
                                      const TrelvaneEvent &event) {
    out.push_back('"');
    out += std::to_string(index);
    out += "\":";
    Json value = event.toJsonSafe();
    secret::appendJson(out, value);
    secret::wipeTexts(value);
}

namespace {

const QString kNotAnObject =
    QStringLiteral("Event parsing failed: the event log is not a JSON object");

QString parsingFailed(const std::string &name) {
    return QStringLiteral("Event parsing failed for ") + json::toQString(name);
}

// Names the event by its kind only: "T" when it names one, nothing else of its content.
QString tooDeep(const std::string &name, const Json &event) {
    const Json *kind = event.is_object() ? json::find(event, "T") : nullptr;
    std::optional<EventKind> known;
    if (kind != nullptr && kind->is_string()) {
        known = eventKindFromName(kind->get_ref<const std::string &>());
    }
    return parsingFailed(name) + QStringLiteral(": ") +
           (known ? QString(eventKindName(*known)) : QStringLiteral("unknown kind")) +
           QStringLiteral(" nested deeper than %1 levels").arg(kMaxEventDepth);
}

// One entry of the log: skipped and reported unless its name is an index, its value an object
// and its nesting within the limit.
template <class Value>
void readEntry(EventLog &log, const std::string &name, Value &&value, bool tooDeepValue,
               const ReadProblemSink &report) {
    // A value handed over is decrypted content: what is not kept is wiped.
    const auto dropValue = [&value] {
        if constexpr (!std::is_const_v<std::remove_reference_t<Value>> &&
                      std::is_rvalue_reference_v<Value &&>) {
            secret::wipeTexts(value);
        }
    };
    const std::optional<std::int64_t> index = parseEventIndex(name);
    if (!index || !value.is_object()) {
        if (report) {
            report(parsingFailed(name));
        }
        dropValue();
        return;
    }
    if (tooDeepValue) {
        if (report) {
            report(tooDeep(name, value));
        }
        dropValue();
        return;
    }
    log.insert_or_assign(*index, TrelvaneEvent::fromJsonSafe(std::forward<Value>(value)));
}

template <class Object> EventLog readLog(Object &&object, const ReadProblemSink &report) {
    EventLog log;
    if (!object.is_object()) {
        if (report) {
            report(kNotAnObject);
        }
        return log;
    }
    auto &members =
        object.template get_ref<std::conditional_t<std::is_const_v<std::remove_reference_t<Object>>,
                                                   const Json::object_t &, Json::object_t &>>();
    for (auto &member : members) {
        const bool deep = json::nestsDeeperThan(member.second, kMaxEventDepth);
        if constexpr (std::is_const_v<std::remove_reference_t<Object>>) {
            readEntry(log, member.first, member.second, deep, report);
        } else {
            readEntry(log, member.first, std::move(member.second), deep, report);
        }
    }
    return log;
}

// Reads the log text the engine writes straight into events: each event object's members are
// found in the text and each field is built once, at its final type, without a JSON tree in
// between. It reads only flat events (texts, integers, booleans, null and lists of texts) whose
// every member is read exactly as the library reads it; any other entry (a nested object, a
// number that is not a short integer, a repeated name, a field the kind cannot take) is read the
// library's way, alone. Any fault in the text gives up on the whole reading, so that the
// library's reader reads it again and raises its own error at its own place.
class DirectLogReader {
  public:
    explicit DirectLogReader(std::string_view text)
        : m_at(text.data()), m_end(text.data() + text.size()) {}

    // The events of the whole log text; false, having reported nothing, when it gave up.
    bool readLog(EventLog &log, const ReadProblemSink &report) {
        QStringList problems;
        const ReadProblemSink collect = [&problems](const QString &message) {
            problems.append(message);
        };
        skipBlanks();
        if (!take('{')) {
            return false;
        }
        skipBlanks();
        if (!take('}')) {
            for (;;) {
                skipBlanks();
                const std::optional<std::string_view> name = plainName();
                if (!name) {
                    return false;
                }
                skipBlanks();
                if (!take(':')) {
                    return false;
                }
                skipBlanks();
                const char *valueStart = m_at;
                const std::optional<std::int64_t> index = parseEventIndex(*name);
                std::optional<TrelvaneEvent> event;
                if (index && m_at != m_end && *m_at == '{') {
                    event = readEvent();
                }
                if (event) {
                    // The writer writes the log in ascending order: each event goes last.
                    log.insert_or_assign(log.end(), *index, std::move(*event));
                } else {
                    m_at = valueStart;
                    if (!readEntryTheLibrarysWay(log, *name, collect)) {
                        return false;
                    }
                }
                skipBlanks();
                if (take(',')) {
                    continue;
                }
                if (!take('}')) {
                    return false;
                }
                break;
            }
        }
        skipBlanks();
        if (m_at != m_end) {
            return false;
        }
        if (report) {
            for (const QString &problem : problems) {
                report(problem);
            }
        }
        return true;
    }

    // The one event object the text holds, blanks around it allowed; nothing unless read directly.
    std::optional<TrelvaneEvent> readOneEvent() {
        skipBlanks();
        if (m_at == m_end || *m_at != '{') {
            return std::nullopt;
        }
        std::optional<TrelvaneEvent> event = readEvent();
        skipBlanks();
        if (m_at != m_end) {
            return std::nullopt;
        }
        return event;
    }

  private:
    // One member of an event object as it lies in the text.
    struct Member {
        enum class Type { null, boolean, integer, text, textList };
        std::string_view name;
        Type type = Type::null;
        bool boolean = false;
        std::int64_t integer = 0;
        // A text: between its quotes; a list: from its '[' to its ']'.
        std::string_view raw;
        // The text holds escapes, or characters beyond ASCII (for a list: one of its texts does).
        bool escaped = false;
        bool ascii = true;
    };
    static constexpr std::size_t kMaxMembers = 16;

    void skipBlanks() {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t')) {
            ++m_at;
        }
    }

    bool take(char c) {
        if (m_at != m_end && *m_at == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // A member name of printable ASCII without escapes, as the engine writes them.
    std::optional<std::string_view> plainName() {
        if (!take('"')) {
            return std::nullopt;
        }
        const char *start = m_at;
        while (m_at != m_end && *m_at != '"') {
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '\\' || c < 0x20 || c >= 0x80) {
                return std::nullopt;
            }
            ++m_at;
        }
        if (m_at == m_end) {
            return std::nullopt;
        }
        const std::string_view name(start, static_cast<std::size_t>(m_at - start));
        ++m_at;
        return name;
    }

    // The entry at m_at read as the library reads it; false when the text is at fault there.
    bool readEntryTheLibrarysWay(EventLog &log, std::string_view name,
                                 const ReadProblemSink &collect) {
        const char *start = m_at;
        // Read alone, a value would be allowed what only the start of a whole text may hold (a
        // byte-order mark): anything that cannot start a value is the library's to refuse.
        if (m_at == m_end ||
            std::string_view("{[\"-0123456789tfn").find(*m_at) == std::string_view::npos) {
            return false;
        }
        if (!skipValue()) {
            return false;
        }
        json::BoundedValue value;
        try {
            value = json::parseBounded(
                std::string_view(start, static_cast<std::size_t>(m_at - start)), kMaxEventDepth);
        } catch (...) {
            return false;
        }
        readEntry(log, std::string(name), std::move(value.value), value.truncated, collect);
        return true;
    }

    // Moves past the value at m_at, following its strings and brackets only: its content is
    // judged by whoever reads it.
    bool skipValue() {
        std::size_t depth = 0;
        while (m_at != m_end) {
            const char c = *m_at;
            if (c == '"') {
                for (++m_at; m_at != m_end && *m_at != '"'; ++m_at) {
                    if (*m_at == '\\' && ++m_at == m_end) {
                        return false;
                    }
                }
                if (m_at == m_end) {
                    return false;
                }
                ++m_at;
                if (depth == 0) {
                    return true;
                }
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0) {
                    return true; // the end of the log after a scalar
                }
                if (--depth == 0) {
                    ++m_at;
                    return true;
                }
            } else if (depth == 0 &&
                       (c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t')) {
                return true;
            }
            ++m_at;
        }
        return depth == 0;
    }

    // The four hex digits of a \u escape at `at`, if they are there.
    std::optional<unsigned> codeUnitAt(const char *at) const {
        return json_text::codeUnitAt(at, m_end);
    }

    std::size_t sequence() const {
        return json_text::utf8SequenceLength(reinterpret_cast<const unsigned char *>(m_at),
                                             reinterpret_cast<const unsigned char *>(m_end));
    }

    // Moves past the string whose opening quote is at m_at, checking it as the library does;
    // its content between the quotes, or nothing when the library would refuse it.
    std::optional<std::string_view> string(bool &escaped, bool &ascii) {
        ++m_at;
        const char *start = m_at;
        for (;;) {
            if (m_at == m_end) {
                return std::nullopt;
            }
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                const std::string_view raw(start, static_cast<std::size_t>(m_at - start));
                ++m_at;
                return raw;
            }
            if (c < 0x20) {
                return std::nullopt;
            }
            if (c < 0x80 && c != '\\') {
                ++m_at;
                continue;
            }
            if (c >= 0x80) {
                const std::size_t length = sequence();
                if (length == 0) {
                    return std::nullopt;
                }
                ascii = false;
                m_at += length;
                continue;
            }
            escaped = true;
            if (++m_at == m_end) {
                return std::nullopt;
            }
            const char escape = *m_at++;
            switch (escape) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                break;
            case 'u': {
                const std::optional<unsigned> code = codeUnitAt(m_at);
                if (!code || (*code >= 0xDC00 && *code <= 0xDFFF)) {
                    return std::nullopt;
                }
                m_at += 4;
                if (*code >= 0xD800 && *code <= 0xDBFF) {
                    if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u') {
                        return std::nullopt;
                    }
                    const std::optional<unsigned> low = codeUnitAt(m_at + 2);
                    if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                        return std::nullopt;
                    }
                    m_at += 6;
                }
                break;
            }
            default:
                return std::nullopt;
            }
        }
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(m_end - m_at) < word.size() ||
            std::string_view(m_at, word.size()) != word) {
            return false;
        }
        m_at += word.size();
        return true;
    }

    // An integer of up to 18 digits, which the library reads as the same integer; anything else
    // (a fraction, an exponent, more digits) is left to the library.
    bool integer(std::int64_t &out) {
        const bool negative = *m_at == '-';
        if (negative) {
            ++m_at;
        }
        const char *start = m_at;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9') {
            ++m_at;
        }
        const auto digits = static_cast<std::size_t>(m_at - start);
        if (digits == 0 || digits > 18 || (*start == '0' && digits > 1)) {
            return false;
        }
        if (m_at != m_end && (*m_at == '.' || *m_at == 'e' || *m_at == 'E')) {
            return false;
        }
        std::int64_t magnitude = 0;
        for (const char *p = start; p != m_at; ++p) {
            magnitude = magnitude * 10 + (*p - '0');
        }
        out = negative ? -magnitude : magnitude;
        return true;
    }

    bool memberValue(Member &member) {
        if (m_at == m_end) {
            return false;
        }
        switch (*m_at) {
        case '"': {
            const std::optional<std::string_view> raw = string(member.escaped, member.ascii);
            if (!raw) {
                return false;
            }
            member.type = Member::Type::text;
            member.raw = *raw;
            return true;
        }
        case '[': {
            const char *start = m_at;
            ++m_at;
            skipBlanks();
            if (!take(']')) {
                for (;;) {
                    skipBlanks();
                    if (m_at == m_end || *m_at != '"' || !string(member.escaped, member.ascii)) {
                        return false;
                    }
                    skipBlanks();
                    if (take(',')) {
                        continue;
                    }
                    if (!take(']')) {
                        return false;
                    }
                    break;
                }
            }
            member.type = Member::Type::textList;
            member.raw = std::string_view(start, static_cast<std::size_t>(m_at - start));
            return true;
        }
        case 't':
            member.type = Member::Type::boolean;
            member.boolean = true;
            return literal("true");
        case 'f':
            member.type = Member::Type::boolean;
            return literal("false");
        case 'n':
            member.type = Member::Type::null;
            return literal("null");
        default:
            member.type = Member::Type::integer;
            return (*m_at == '-' || (*m_at >= '0' && *m_at <= '9')) && integer(member.integer);
        }
    }

    const Member *find(std::string_view name) const {
        // The writer writes the fields in the order they are read: the next member is tried
        // first.
        if (m_next < m_count && m_members[m_next].name == name) {
            return &m_members[m_next++];
        }
        for (std::size_t i = 0; i < m_count; ++i) {
            if (m_members[i].name == name) {
                return &m_members[i];
            }
        }
        return nullptr;
    }

    // A text's content decoded; its escapes were checked when it was read.
    static QString decoded(std::string_view raw, bool escaped, bool ascii) {
        if (!escaped && ascii) {
            // Widened in place: the usual texts need no decoding.
            QString text(static_cast<qsizetype>(raw.size()), Qt::Uninitialized);
            char16_t *to = reinterpret_cast<char16_t *>(text.data());
            for (const char c : raw) {
                *to++ = static_cast<char16_t>(c);
            }
            return text;
        }
        if (!escaped) {
            return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
        }
        std::string out;
        out.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\') {
                out.push_back(raw[i]);
                continue;
            }
            const char escape = raw[++i];
            switch (escape) {
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                unsigned code = *json_text::codeUnitAt(raw.data() + i + 1, raw.data() + raw.size());
                i += 4;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    code = 0x10000 + ((code - 0xD800) << 10) +
                           (*json_text::codeUnitAt(raw.data() + i + 3, raw.data() + raw.size()) -
                            0xDC00);
                    i += 6;
                }
                json_text::appendUtf8(out, code);
                break;
            }
            default: // '"', '\\', '/'
                out.push_back(escape);
            }
        }
        QString text = QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
        secret::wipe(out);
        return text;
    }

    // Each field as the kind's own reader takes it; false where that reader would refuse it (the
    // event is then read the library's way, which keeps it as unknown).
    bool field(std::string_view name, QString &out) const {
        const Member *m = find(name);
        if (m == nullptr || m->type != Member::Type::text) {
            return false;
        }
        if (name == "parentID" && !m->escaped) {
            // A vault has few folders and many items in each: every item of a folder shares one
            // copy of its id instead of holding its own.
            if (const auto known = m_parents.find(m->raw); known != m_parents.end()) {
                out = known->second;
                return true;
            }
            out = decoded(m->raw, m->escaped, m->ascii);
            if (m_parents.size() < kMaxSharedParents) {
                m_parents.emplace(m->raw, out);
            }
            return true;
        }
        out = decoded(m->raw, m->escaped, m->ascii);
        return true;
    }
    bool field(std::string_view name, OptionalText &out) const {
        const Member *m = find(name);
        if (m == nullptr || m->type == Member::Type::null) {
            out.reset();
            return true;
        }
        if (m->type != Member::Type::text) {
            return false;
        }
        out = decoded(m->raw, m->escaped, m->ascii);
        return true;
    }
    bool field(std::string_view name, std::int64_t &out) const {
        const Member *m = find(name);
        if (m == nullptr || m->type != Member::Type::integer) {
            return false;
        }
        out = m->integer;
        return true;
    }
    bool field(std::string_view name, bool &out) const {
        const Member *m = find(name);
        if (m == nullptr || m->type == Member::Type::null) {
            out = false;
            return true;
        }
        if (m->type != Member::Type::boolean) {
            return false;
        }
        out = m->boolean;
        return true;
    }
    bool field(std::string_view name, DateTime &out) const {
        const Member *m = find(name);
        if (m == nullptr || m->type != Member::Type::text) {
            return false;
        }
        std::optional<DateTime> parsed;
        if (!m->escaped) {
            parsed = DateTime::parse(m->raw);
        } else {
            const QByteArray utf8 = decoded(m->raw, true, false).toUtf8();
            parsed = DateTime::parse(std::string_view(utf8.constData(), utf8.size()));
        }
        if (!parsed) {
            return false;
        }
        out = *parsed;
        return true;
    }
    bool field(std::string_view name, QStringList &out) const {
        const Member *m = find(name);
        if (m == nullptr || m->type != Member::Type::textList) {
            return false;
        }
        // The list was checked when read: texts between commas and blanks.
        const std::string_view raw = m->raw;
        const auto eachText = [raw](const auto &take) {
            for (std::size_t i = 1; i < raw.size(); ++i) {
                if (raw[i] != '"') {
                    continue;
                }
                std::size_t end = i + 1;
                bool escaped = false;
                while (raw[end] != '"') {
                    if (raw[end] == '\\') {
                        escaped = true;
                        ++end;
                    }
                    ++end;
                }
                take(raw.substr(i + 1, end - i - 1), escaped);
                i = end;
            }
        };
        // Counted first, so that the list holds room for its texts and not more: grown one by
        // one, a list of one address would hold room for several.
        qsizetype count = 0;
        eachText([&count](std::string_view, bool) { ++count; });
        QStringList list;
        list.reserve(count);
        eachText([&list, m](std::string_view text, bool escaped) {
            list.append(decoded(text, escaped, m->ascii));
        });
        out = std::move(list);
        return true;
    }
    bool field(std::string_view name, OptionalTotp &out) const {
        const Member *m = find(name);
        if (m == nullptr || m->type == Member::Type::null) {
            out.reset();
            return true;
        }
        return false;
    }
    // Objects (held JSON, lists of objects) are the library's to read.
    template <class T> bool field(std::string_view, T &) const { return false; }

    // The event object at m_at, read directly; nothing (m_at anywhere) when it is not one the
    // direct reading takes.
    std::optional<TrelvaneEvent> readEvent() {
        ++m_at;
        m_count = 0;
        skipBlanks();
        if (!take('}')) {
            for (;;) {
                skipBlanks();
                if (m_count == kMaxMembers) {
                    return std::nullopt;
                }
                const std::optional<std::string_view> name = plainName();
                if (!name || find(*name) != nullptr) {
                    return std::nullopt;
                }
                Member &member = m_members[m_count];
                member = Member();
                member.name = *name;
                skipBlanks();
                if (!take(':')) {
                    return std::nullopt;
                }
                skipBlanks();
                if (!memberValue(member)) {
                    return std::nullopt;
                }
                ++m_count;
                skipBlanks();
                if (take(',')) {
                    continue;
                }
                if (!take('}')) {
                    return std::nullopt;
                }
                break;
            }
        }
        const Member *kindMember = find("T");
        if (kindMember == nullptr || kindMember->type != Member::Type::text ||
            kindMember->escaped) {
            return std::nullopt;
        }
        const std::optional<EventKind> kind = eventKindFromName(kindMember->raw);
        if (!kind) {
            return std::nullopt;
        }
        m_next = 0;
        switch (*kind) {
#define TRELVANE_DIRECT_FIELD(Type, name, secret)                                                  \
    if (!field(#name, f.name)) {                                                                   \
        return std::nullopt;                                                                       \
    }
#define TRELVANE_DIRECT_KIND(kind, Class, marks, fieldSteps)                                       \
    case EventKind::kind: {                                                                        \
        [[maybe_unused]] Class::Fields f;                                                          \
        fieldSteps return TrelvaneEvent(Class(std::move(f)));                                      \
    }
            TRELVANE_EVENT_KINDS(TRELVANE_DIRECT_KIND, TRELVANE_DIRECT_FIELD)
#undef TRELVANE_DIRECT_KIND
#undef TRELVANE_DIRECT_FIELD
        }
        return std::nullopt;
    }

    const char *m_at;
    const char *const m_end;
    std::array<Member, kMaxMembers> m_members;
    std::size_t m_count = 0;
    // Where the next field is likely to lie among m_members.
    mutable std::size_t m_next = 0;
    // The folder ids read so far, by their text, up to a bound (a log of odd events could name as
    // many as it has items).
    static constexpr std::size_t kMaxSharedParents = 4096;
    mutable std::unordered_map<std::string_view, QString> m_parents;
};

QCoro::Task<void> reportInBackground(std::shared_ptr<ErrorReporter> reporter, QString trace,
                                     QString message) {
    try {
        co_await reporter->reportException(
            std::move(trace), std::make_exception_ptr(std::runtime_error(message.toStdString())));
    } catch (...) {
        // Reporting must never become a failure of its own.
    }
}

} // namespace

ReadProblemSink reportReadProblemsTo(std::shared_ptr<ErrorReporter> reporter,
                                     std::source_location where) {
    if (!reporter) {
        return {};
    }
    return [reporter = std::move(reporter), trace = traceHere(where)](const QString &message) {
        // Not awaited: the task completes on its own and keeps the reporter alive until then.
        auto pending = reportInBackground(reporter, trace, message);
        Q_UNUSED(pending);
    };
}

EventLog EventListSerializer::fromJson(const Json &object, const ReadProblemSink &report) {
    return readLog(object, report);
}

EventLog EventListSerializer::fromJson(Json &&object, const ReadProblemSink &report) {
    return readLog(std::move(object), report);
}

EventLog EventListSerializer::fromText(std::string_view text, const ReadProblemSink &report) {
    {
        EventLog log;
        if (DirectLogReader(text).readLog(log, report)) {
            return log;
        }
    }
    EventLog log;
    const bool isObject =
        json::forEachMember(text, kMaxEventDepth, [&](std::string &&name, json::BoundedValue &&v) {
            readEntry(log, name, std::move(v.value), v.truncated, report);
        });
    if (!isObject && report) {
        report(kNotAnObject);
    }
    return log;
}

std::optional<TrelvaneEvent> EventListSerializer::eventFromText(std::int64_t index,
                                                                std::string_view text,
                                                                const ReadProblemSink &report) {
    if (std::optional<TrelvaneEvent> event = DirectLogReader(text).readOneEvent()) {
        return event;
    }
    json::BoundedValue read = json::parseBounded(text, kMaxEventDepth);
    json::requireObject(read.value, "event");
    if (read.truncated) {
        if (report) {
            report(tooDeep(std::to_string(index), read.value));
        }
        return std::nullopt;
    }
    return TrelvaneEvent::fromJsonSafe(std::move(read.value));
}

TRELVANE_RECORD_DEFINITION(EncryptedEvent, TRELVANE_ENCRYPTED_EVENT_FIELDS)

std::string EncryptedEvent::payloadOf(const TrelvaneEvent &event) {
    return event.toJsonSafe().dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace trelvane
