/*
 * Reads JSON text into values, takes typed members out of them, builds values from Qt types, and
 * compares and hashes values. Reading has two stages: FastReader tries the text first, and what it
 * gives up on is read again from the start by LinearBuilder, fed by the library's parser, which
 * raises the errors. When members are streamed, the number already handed over passes from the
 * first stage to the second, so that none is delivered twice. The typed readers report a missing
 * or unsuitable member through fail(), which throws with the member's name. Values dropped on the
 * way are zeroed, since the text may be decrypted content.
 */
#include "utils/strict_json.h"

#include "utils/hash_combine.h"
#include "utils/json_text.h"

#include "utils/secret_wipe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <unordered_map>

namespace trelvane {

namespace {
// Member "id" with the message "expected a text" gives: expected a text (member "id"). An empty
// member leaves the message as it is.
std::string describe(const std::string &member, const std::string &message) {
    return member.empty() ? message : message + " (member \"" + member + "\")";
}
} // namespace

// The base class is initialised before the fields, so describe() reads both strings before they
// are moved away.
JsonReadError::JsonReadError(std::string member, std::string message)
    : FormatError(describe(member, message)), m_member(std::move(member)),
      m_message(std::move(message)) {}

JsonDepthError::JsonDepthError()
    : FormatError("JSON nested deeper than " + std::to_string(json::kMaxDepth) + " levels") {}

namespace json {
namespace {

// Copies the name, because the error may outlive the text the view points into.
[[noreturn]] void fail(std::string_view name, const char *message) {
    throw JsonReadError(std::string(name), message);
}

} // namespace

namespace {

// Builds the value from parser events, appending members without the library's linear
// duplicate search; objects that grow large get a name index instead. Containers nested deeper
// than the limit raise JsonDepthError, or, when truncating, are left out with all they hold.
class LinearBuilder : public nlohmann::json_sax<Json> {
  public:
    // With `onMember`, the members of the outermost object are handed over one by one as soon as
    // each is complete, and the object itself stays empty; that object's level is not counted.
    // With `redact`, errors keep nothing of the text but the place where reading stopped.
    // The first `alreadyHanded` members are read but not handed over (they were, by a reader
    // that gave up further on).
    LinearBuilder(Json &root, std::size_t maxDepth, bool truncate, bool redact,
                  const MemberSink *onMember = nullptr, std::size_t alreadyHanded = 0)
        : m_root(root), m_maxDepth(maxDepth), m_truncate(truncate), m_redact(redact),
          m_onMember(onMember), m_toSkip(alreadyHanded) {}

    // Covers the whole reading, whereas m_memberTruncated covers just the streamed member being
    // built.
    bool truncated() const { return m_truncated; }

    // The value events do nothing inside a container that is being left out. add() returns a
    // non-null address, so they report true and the parser goes on; faults leave as exceptions
    // instead.
    bool null() override { return skipping() || add(nullptr) != nullptr; }
    bool boolean(bool v) override { return skipping() || add(v) != nullptr; }
    bool number_integer(number_integer_t v) override { return skipping() || add(v) != nullptr; }
    bool number_unsigned(number_unsigned_t v) override { return skipping() || add(v) != nullptr; }
    bool number_float(number_float_t v, const string_t &) override {
        return skipping() || add(v) != nullptr;
    }
    bool string(string_t &v) override { return skipping() || add(std::move(v)) != nullptr; }
    bool binary(binary_t &v) override {
        return skipping() || add(Json::binary(std::move(v))) != nullptr;
    }
    bool start_object(std::size_t) override {
        // Set before open(), whose depth test reads it. With a limit of 2, a streamed member may
        // then be a container that holds one more level of containers.
        if (m_onMember != nullptr && m_stack.empty()) {
            m_uncounted = 1;
        }
        return open(Json::object());
    }
    // The name waits in m_key until its value arrives, when add() joins the two. Names inside a
    // container being left out are ignored, as their values are.
    bool key(string_t &name) override {
        if (!skipping()) {
            m_key = std::move(name);
        }
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }
    // Each path through here throws, so run() has no failed result to look at.
    bool parse_error(std::size_t position, const std::string &,
                     const nlohmann::detail::exception &error) override {
        if (m_redact) {
            // Of the library's own error, only its kind and place: its text quotes the input.
            const int id = dynamic_cast<const Json::parse_error *>(&error) != nullptr
                               ? error.id
                               : kSyntaxErrorId;
            throw Json::parse_error::create(id, position, "the decrypted text is not JSON",
                                            nullptr);
        }
        // Raised with its own type, as Json::parse does.
        if (const auto *parseError = dynamic_cast<const Json::parse_error *>(&error)) {
            throw *parseError;
        }
        // The library reports a number beyond the range of a double with this type rather than as
        // a parse error.
        if (const auto *outOfRange = dynamic_cast<const Json::out_of_range *>(&error)) {
            throw *outOfRange;
        }
        throw error;
    }

  private:
    // Below this size position() scans the names; from it on a map answers, so that reading a
    // large object does not take time quadratic in its members.
    static constexpr std::size_t kIndexFrom = 16;
    // Given to redacted errors that are not parse errors, such as a number out of range, as
    // creating a parse error needs an id.
    static constexpr int kSyntaxErrorId = 101;

    // One open container. `value` points into its parent, at m_root or at m_member, and stays
    // valid because the parent takes nothing more until this container is closed. `names` maps
    // member names to their places and is null while the object is small.
    struct Level {
        Json *value;
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> names;
    };

    bool skipping() const { return m_skipped != 0; }

    // Adds an empty container and makes it the place where the next values land. One that is left
    // out leaves no trace in its parent: with a limit of 2, [[1,[2]],3] becomes [[1],3].
    bool open(Json &&container) {
        if (skipping()) {
            ++m_skipped;
            return true;
        }
        // The left side is the level the new container would have: with two containers open it is
        // 3, or 2 when the outermost is a streamed object.
        if (m_stack.size() + 1 - m_uncounted > m_maxDepth) {
            if (!m_truncate) {
                throw JsonDepthError();
            }
            // The count includes the container being left out, so close() brings it back to zero
            // exactly at that container's own end.
            m_skipped = 1;
            m_truncated = true;
            m_memberTruncated = true;
            return true;
        }
        // add() runs before the push, so the container goes into its parent, which is still on top
        // of the stack.
        m_stack.push_back({add(std::move(container)), nullptr});
        return true;
    }

    // Closing a streamed member's container brings the stack back to the outermost object, and the
    // member is then handed over. After a deeper container handOverMember() does nothing.
    bool close() {
        if (skipping()) {
            --m_skipped;
            return true;
        }
        m_stack.pop_back();
        handOverMember();
        return true;
    }

    bool streaming() const { return m_onMember != nullptr && m_stack.size() == 1; }

    // Reached from add() for a scalar member and from close() for a container, once the member is
    // complete. If the fast reader handed over three members before giving up, the first three
    // here are zeroed and the fourth is the first to reach the sink.
    void handOverMember() {
        if (streaming() && m_pending) {
            m_pending = false;
            if (m_toSkip > 0) {
                --m_toSkip;
                secret::wipeTexts(m_member);
            } else {
                (*m_onMember)(std::move(m_memberName),
                              BoundedValue{std::move(m_member), m_memberTruncated});
            }
            // Reset so that neither the old value nor its truncation mark carries over to the next
            // member.
            m_member = Json();
            m_memberTruncated = false;
        }
    }

    // Places a value where the parser stands and returns its address: as the root, as a streamed
    // member, as a new list element, or as an object member. open() keeps a container's address in
    // its Level, so nothing may move that container while it is open.
    template <class V> Json *add(V &&v) {
        if (m_stack.empty()) {
            m_root = Json(std::forward<V>(v));
            return &m_root;
        }
        // An outermost list does not qualify: it is built whole in m_root, as without a sink.
        if (streaming() && m_stack.back().value->is_object()) {
            m_member = Json(std::forward<V>(v));
            m_memberName = std::move(m_key);
            m_pending = true;
            m_memberTruncated = false;
            // A scalar is complete at once. A container stays in m_member while its contents are
            // added, and close() hands it over.
            if (!m_member.is_structured()) {
                handOverMember();
                // The member has already been given away; the address just has to be non-null for
                // the event handlers.
                return &m_root;
            }
            return &m_member;
        }
        Level &top = m_stack.back();
        if (top.value->is_array()) {
            auto &array = top.value->get_ref<Json::array_t &>();
            array.emplace_back(std::forward<V>(v));
            return &array.back();
        }
        // Calls through Container go to the vector beneath the ordered object, past the functions
        // that search by name.
        auto &members = top.value->get_ref<Json::object_t &>();
        // A repeated name keeps its first place and takes the last value: {"a":1,"b":2,"a":3}
        // becomes {"a":3,"b":2}.
        if (const std::optional<std::size_t> at = position(top, members)) {
            members.Container::operator[](*at).second = Json(std::forward<V>(v));
            return &members.Container::operator[](*at).second;
        }
        if (members.size() == members.capacity()) {
            growByMoving(members);
        }
        if (top.names) {
            // Done before the append, while m_key still holds the name and size() is still the
            // place the member will get.
            top.names->emplace(m_key, members.size());
        }
        members.Container::emplace_back(std::move(m_key), std::forward<V>(v));
        // Built when the sixteenth member has just been added, from the members themselves, as
        // m_key has been moved away by then. Later members are entered above.
        if (!top.names && members.size() >= kIndexFrom) {
            top.names = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            for (std::size_t i = 0; i < members.size(); ++i) {
                top.names->emplace(members.Container::operator[](i).first, i);
            }
        }
        return &members.back().second;
    }

    // More room for an object's members, the values moved over. The library's own growth copies
    // every member (their names are constant) and frees the old values as they were: the texts
    // of decrypted content would stay behind in the freed blocks.
    static void growByMoving(Json::object_t &members) {
        Json::object_t::Container grown;
        // Starting from an object without room, the capacities run 4, 8, 16 and so on, so the
        // total cost of moving stays linear.
        grown.reserve(std::max<std::size_t>(4, members.size() * 2));
        for (auto &member : members) {
            grown.emplace_back(member.first, std::move(member.second));
        }
        // The old block leaves with `grown` and holds just moved-from values by then.
        static_cast<Json::object_t::Container &>(members).swap(grown);
    }

    // Where the pending member name already is in the object, if it is.
    std::optional<std::size_t> position(const Level &top, const Json::object_t &members) const {
        if (top.names) {
            const auto it = top.names->find(m_key);
            return it == top.names->end() ? std::nullopt : std::optional<std::size_t>(it->second);
        }
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (members.Container::operator[](i).first == m_key) {
                return i;
            }
        }
        return std::nullopt;
    }

    Json &m_root;
    const std::size_t m_maxDepth;
    const bool m_truncate;
    const bool m_redact;
    // Null when the value is built whole.
    const MemberSink *m_onMember;
    std::size_t m_toSkip;
    // The innermost container is at the back; containers being left out are not on it.
    std::vector<Level> m_stack;
    std::size_t m_uncounted = 0; // 1 while the outermost object is streamed
    std::size_t m_skipped = 0;   // containers open inside the one being left out
    bool m_truncated = false;
    // The name last read, waiting for its value.
    std::string m_key;
    std::string m_memberName;
    // The streamed member being built. A Level may point at it, so it must not be replaced before
    // its container closes.
    Json m_member;
    bool m_memberTruncated = false;
    // Keeps handOverMember() quiet when the outermost value is a list: there too the stack returns
    // to one level, but no member is waiting.
    bool m_pending = false;
};

// Reads the texts the engine writes itself several times faster than the library's lexer, which
// goes through the text one character at a time and copies every token twice. It builds exactly
// the values the library would, and gives up on whatever it does not read as the library does:
// any fault, nesting beyond the limit, a number that might be rounded differently. The library's
// reader then reads the text again and raises its own errors, so a malformed text is refused
// exactly as before.
class FastReader {
  public:
    // With `onMember`, as LinearBuilder: the outermost value must be an object, its members are
    // handed over one by one and its level is not counted.
    FastReader(std::string_view text, std::size_t maxDepth, const MemberSink *onMember)
        : m_at(text.data()), m_end(text.data() + text.size()), m_maxDepth(maxDepth),
          m_onMember(onMember) {}

    // False when it gave up; `root` is then null, and handed() members were handed over.
    bool read(Json &root) {
        // GiveUp alone is caught here, so an exception thrown by the sink reaches the caller.
        try {
            skipBlanks();
            if (m_onMember != nullptr) {
                streamObject();
                // The same outcome as with LinearBuilder, whose streamed root also ends as an
                // empty object.
                root = Json::object();
            } else {
                value(root, 1);
            }
            skipBlanks();
            // Text after the value, as in "1 2", is a fault. In a streamed text the members have
            // all been handed over by then, and handed() lets the second reader leave them out.
            if (m_at != m_end) {
                giveUp();
            }
            return true;
        } catch (const GiveUp &) {
            // object() and array() fill their result just before they return, so what was read of
            // the open containers still lies in the scratch lists, which have to be zeroed as well
            // as the root.
            secret::wipeTexts(root);
            for (auto &level : m_members) {
                for (auto &member : level) {
                    secret::wipeTexts(member.second);
                }
                level.clear();
            }
            for (auto &level : m_elements) {
                for (Json &element : level) {
                    secret::wipeTexts(element);
                }
                level.clear();
            }
            return false;
        }
    }

    std::size_t handed() const { return m_handed; }

  private:
    // Leaves the nested readers in one step. It carries no reason, since the second reader finds
    // the fault by itself.
    struct GiveUp {};
    [[noreturn]] static void giveUp() { throw GiveUp{}; }

    // These four are the blanks JSON allows. Any other, such as a form feed, ends in giving up.
    void skipBlanks() {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t')) {
            ++m_at;
        }
    }

    // Returns the next character that is not blank without passing it. The end of the text is a
    // fault, so callers can use the result unchecked.
    char next() {
        skipBlanks();
        if (m_at == m_end) {
            giveUp();
        }
        return *m_at;
    }

    void expect(char c) {
        if (next() != c) {
            giveUp();
        }
        ++m_at;
    }

    // The length is compared first, so that the view does not reach past the end of the text. What
    // follows the word is left to the caller: "truex" fails where a separator or the end is
    // expected.
    void literal(std::string_view word) {
        if (static_cast<std::size_t>(m_end - m_at) < word.size() ||
            std::string_view(m_at, word.size()) != word) {
            giveUp();
        }
        m_at += word.size();
    }

    // `level`: the nesting level a container read here would have.
    void value(Json &out, std::size_t level) {
        // next() leaves m_at on the deciding character, and the reader chosen starts from there.
        switch (next()) {
        case '{':
            object(out, level);
            return;
        case '[':
            array(out, level);
            return;
        case '"': {
            std::string text;
            string(text);
            out = Json(std::move(text));
            return;
        }
        case 't':
            literal("true");
            out = Json(true);
            return;
        case 'f':
            literal("false");
            out = Json(false);
            return;
        case 'n':
            literal("null");
            out = Json(nullptr);
            return;
        default:
            // Unexpected characters land here too; number() finds no digit and gives up.
            number(out);
        }
    }

    // A deque: the scratch of outer levels stays where it is while deeper levels are added.
    template <class T>
    std::vector<T> &scratch(std::deque<std::vector<T>> &levels, std::size_t level) {
        // Levels start at 1, so the first list stays unused: a container at level 3 makes the
        // deque four lists long.
        while (levels.size() <= level) {
            levels.emplace_back();
        }
        return levels[level];
    }

    // Gathers the members in this level's scratch list, then builds the object in one go. Nested
    // objects use the lists of deeper levels, so this one stays untouched while they are read. It
    // is empty on entry because the previous object at this level cleared it.
    void object(Json &out, std::size_t level) {
        // The outermost container has level 1, so with a limit of 1 the inner list of [[1]] makes
        // the reader give up.
        if (level > m_maxDepth) {
            giveUp();
        }
        ++m_at;
        auto &members = scratch(m_members, level);
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> names;
        if (next() != '}') {
            for (;;) {
                // Also reached after a comma, so the trailing one in {"a":1,} is a fault.
                if (next() != '"') {
                    giveUp();
                }
                std::string name;
                string(name);
                expect(':');
                Json item;
                value(item, level + 1);
                // A repeated name replaces the earlier value in place, as the library does.
                std::optional<std::size_t> at;
                if (names) {
                    if (const auto it = names->find(name); it != names->end()) {
                        at = it->second;
                    }
                } else {
                    for (std::size_t i = 0; i < members.size(); ++i) {
                        if (members[i].first == name) {
                            at = i;
                            break;
                        }
                    }
                }
                if (at) {
                    // Zeroed before it is overwritten, as the assignment would free its text with
                    // the characters still in place.
                    secret::wipeTexts(members[*at].second);
                    members[*at].second = std::move(item);
                } else {
                    if (names) {
                        // Copies the name, which the next statement moves into the list.
                        names->emplace(name, members.size());
                    }
                    members.emplace_back(std::move(name), std::move(item));
                    // The same threshold as kIndexFrom in LinearBuilder, for the same reason.
                    if (!names && members.size() >= 16) {
                        names = std::make_unique<std::unordered_map<std::string, std::size_t>>();
                        for (std::size_t i = 0; i < members.size(); ++i) {
                            names->emplace(members[i].first, i);
                        }
                    }
                }
                if (next() == ',') {
                    ++m_at;
                    continue;
                }
                expect('}');
                break;
            }
        } else {
            ++m_at;
        }
        // Built at its final size: no growth leaves copies of the values behind.
        out = Json::object();
        // The names are known to be unique here, so the members go straight into the vector
        // beneath, past the library's search for a repeated name.
        auto &into = out.get_ref<Json::object_t &>();
        into.reserve(members.size());
        for (auto &member : members) {
            into.Container::emplace_back(std::move(member.first), std::move(member.second));
        }
        // Leaves the list empty but keeps its memory for the next object at this level.
        members.clear();
    }

    void array(Json &out, std::size_t level) {
        if (level > m_maxDepth) {
            giveUp();
        }
        ++m_at;
        auto &elements = scratch(m_elements, level);
        if (next() != ']') {
            for (;;) {
                // The element is read in place. The reference stays valid because nested lists are
                // gathered in the lists of deeper levels.
                elements.emplace_back();
                // After a comma a value must follow: for [1,] this meets the closing bracket,
                // which number() refuses.
                value(elements.back(), level + 1);
                if (next() == ',') {
                    ++m_at;
                    continue;
                }
                expect(']');
                break;
            }
        } else {
            ++m_at;
        }
        out = Json::array();
        auto &into = out.get_ref<Json::array_t &>();
        into.reserve(elements.size());
        for (Json &element : elements) {
            into.push_back(std::move(element));
        }
        elements.clear();
    }

    // The outermost object, each member handed over once read.
    void streamObject() {
        // A list or a scalar gives up before anything is handed over. LinearBuilder then reads it,
        // and forEachMember() returns false if it is well formed.
        if (next() != '{') {
            giveUp();
        }
        ++m_at;
        if (next() == '}') {
            ++m_at;
            return;
        }
        for (;;) {
            if (next() != '"') {
                giveUp();
            }
            std::string name;
            string(name);
            expect(':');
            Json item;
            // Level 1, as the outermost object is not counted, which matches the depth test in
            // LinearBuilder.
            value(item, 1);
            // Counted once the member is complete, so one that fails midway is left for the second
            // reader to hand over. Both readers hand over a repeated name each time it comes up,
            // which keeps their counts in step.
            ++m_handed;
            (*m_onMember)(std::move(name), BoundedValue{std::move(item), false});
            if (next() == ',') {
                ++m_at;
                continue;
            }
            expect('}');
            return;
        }
    }

    unsigned codeUnit() {
        const std::optional<unsigned> unit = json_text::codeUnitAt(m_at, m_end);
        if (!unit) {
            giveUp();
        }
        m_at += 4;
        return *unit;
    }

    std::size_t sequence(const unsigned char *at) const {
        return json_text::utf8SequenceLength(at, reinterpret_cast<const unsigned char *>(m_end));
    }

    // A JSON string into `out`, the opening quote at m_at. What was read is zeroed when giving up.
    void string(std::string &out) {
        try {
            ++m_at;
            // Start of the stretch that stands for itself. It is copied in one piece at the next
            // escape or at the closing quote: for ab\ncd, "ab" is appended, then a line break,
            // then "cd".
            const char *run = m_at;
            for (;;) {
                if (m_at == m_end) {
                    giveUp();
                }
                const auto c = static_cast<unsigned char>(*m_at);
                if (c == '"') {
                    out.append(run, m_at);
                    ++m_at;
                    return;
                }
                // JSON requires control characters to be escaped, so a raw line break inside a
                // text is a fault.
                if (c < 0x20) {
                    giveUp();
                }
                if (c < 0x80 && c != '\\') {
                    ++m_at;
                    continue;
                }
                if (c >= 0x80) {
                    const std::size_t length =
                        sequence(reinterpret_cast<const unsigned char *>(m_at));
                    // A length of zero marks bytes that are not valid UTF-8. A valid sequence is
                    // passed whole and stays part of the run.
                    if (length == 0) {
                        giveUp();
                    }
                    m_at += length;
                    continue;
                }
                out.append(run, m_at);
                ++m_at;
                if (m_at == m_end) {
                    giveUp();
                }
                const char escape = *m_at++;
                switch (escape) {
                case '"':
                case '\\':
                case '/':
                    out.push_back(escape);
                    break;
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
                    unsigned code = codeUnit();
                    // The second half of a surrogate pair with no first half before it.
                    if (code >= 0xDC00 && code <= 0xDFFF) {
                        giveUp();
                    }
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u') {
                            giveUp();
                        }
                        m_at += 2;
                        const unsigned low = codeUnit();
                        if (low < 0xDC00 || low > 0xDFFF) {
                            giveUp();
                        }
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    json_text::appendUtf8(out, code);
                    break;
                }
                default:
                    giveUp();
                }
                // The next stretch begins after the escape, so that its raw characters are not
                // copied.
                run = m_at;
            }
        } catch (const GiveUp &) {
            // The partial text belongs to a caller further up and is not in the scratch lists, so
            // read() could not zero it.
            secret::wipe(out);
            throw;
        }
    }

    // Integers of up to 18 digits, which fit either integer type; a fraction or an exponent
    // read as the library does, by the correctly rounded conversion. Anything else, larger
    // integers included, is left to the library.
    void number(Json &out) {
        // `start` keeps the sign for the conversion to a double, while integerStart skips it for
        // the digit loop.
        const char *start = m_at;
        const bool negative = *m_at == '-';
        if (negative) {
            ++m_at;
        }
        const auto digits = [this] {
            const char *from = m_at;
            while (m_at != m_end && *m_at >= '0' && *m_at <= '9') {
                ++m_at;
            }
            return static_cast<std::size_t>(m_at - from);
        };
        const char *integerStart = m_at;
        const std::size_t integerDigits = digits();
        // Refuses a lone minus sign and leading zeros: 0 and 0.5 pass, 01 does not.
        if (integerDigits == 0 || (*integerStart == '0' && integerDigits > 1)) {
            giveUp();
        }
        bool isFloat = false;
        if (m_at != m_end && *m_at == '.') {
            ++m_at;
            // At least one digit must follow the point, so "1." is a fault; the exponent below has
            // the same rule.
            if (digits() == 0) {
                giveUp();
            }
            isFloat = true;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-')) {
                ++m_at;
            }
            if (digits() == 0) {
                giveUp();
            }
            isFloat = true;
        }
        if (isFloat) {
            double result = 0;
            const auto [end, error] = std::from_chars(start, m_at, result);
            // A number out of range, such as 1e400, comes back as an error and is left to the
            // library.
            if (error != std::errc() || end != m_at || !std::isfinite(result)) {
                giveUp();
            }
            out = Json(result);
            return;
        }
        // Eighteen digits reach 999999999999999999 at most, below the signed limit of
        // 9223372036854775807, so neither the sum nor the change of sign can overflow.
        if (integerDigits > 18) {
            giveUp();
        }
        std::uint64_t magnitude = 0;
        for (const char *p = integerStart; p != m_at; ++p) {
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p - '0');
        }
        // Negative integers are stored as signed and the others as unsigned, as the library does;
        // intValue() and deepEqual() tell the two kinds apart. For -5, 0 - 5 wraps around as
        // unsigned and the cast gives -5.
        if (negative) {
            out = Json(static_cast<std::int64_t>(0 - magnitude));
        } else {
            out = Json(magnitude);
        }
    }

    // Where reading stands. A reader that succeeds leaves it just past what it read.
    const char *m_at;
    const char *const m_end;
    const std::size_t m_maxDepth;
    const MemberSink *m_onMember;
    std::size_t m_handed = 0;
    // The members and elements of the containers open at each level, reused from one container
    // to the next.
    std::deque<std::vector<std::pair<std::string, Json>>> m_members;
    std::deque<std::vector<Json>> m_elements;
};

// The last argument makes the parser refuse text after the value. The result is not needed: the
// builder's events return true, and its parse_error() throws.
void run(std::string_view text, LinearBuilder &builder) {
    Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true);
}

} // namespace

// A text the fast reader gives up on is read again from its start, into the root that reader left
// null. Nesting beyond kMaxDepth throws JsonDepthError, and other errors keep the library's own
// message.
Json parse(std::string_view text) {
    Json root;
    if (FastReader(text, kMaxDepth, nullptr).read(root)) {
        return root;
    }
    LinearBuilder builder(root, kMaxDepth, false, false);
    run(text, builder);
    return root;
}

// Reads as parse() does, but the errors are redacted, so that no decrypted content ends up in an
// error message.
Json parseDecrypted(std::string_view text) {
    Json root;
    if (FastReader(text, kMaxDepth, nullptr).read(root)) {
        return root;
    }
    LinearBuilder builder(root, kMaxDepth, false, true);
    run(text, builder);
    return root;
}

BoundedValue parseBounded(std::string_view text, std::size_t maxDepth) {
    BoundedValue out;
    // The fast reader cannot leave anything out: nesting beyond the limit makes it give up. A
    // success therefore means that the value is whole.
    if (FastReader(text, maxDepth, nullptr).read(out.value)) {
        return out;
    }
    LinearBuilder builder(out.value, maxDepth, true, true);
    run(text, builder);
    out.truncated = builder.truncated();
    return out;
}

// True when the text is an object. Members reach the sink before the rest of the text has been
// checked, so a fault further on throws after some were delivered; callers must not take them as
// complete before this returns.
bool forEachMember(std::string_view text, std::size_t maxDepth, const MemberSink &onMember) {
    Json root;
    FastReader fast(text, maxDepth, &onMember);
    if (fast.read(root)) {
        return true;
    }
    // The library's reader starts again from the beginning: the members already handed over are
    // read again and left out.
    LinearBuilder builder(root, maxDepth, true, true, &onMember, fast.handed());
    run(text, builder);
    // A streamed object leaves an empty object here; any other value was built in the root as it
    // is.
    return root.is_object();
}

bool nestsDeeperThan(const Json &value, std::size_t maxDepth) {
    // Depth-first over the containers with an explicit stack of (container, next element).
    struct Open {
        const Json *container;
        std::size_t next;
    };
    if (!value.is_structured()) {
        return false;
    }
    // The value itself is the first level, so a limit of 0 is exceeded by any container, even an
    // empty one.
    if (maxDepth == 0) {
        return true;
    }
    // The number of entries is the level of the container on top.
    std::vector<Open> open{{&value, 0}};
    while (!open.empty()) {
        Open &top = open.back();
        if (top.next == top.container->size()) {
            open.pop_back();
            continue;
        }
        const Json &child = top.container->is_array()
                                ? top.container->get_ref<const Json::array_t &>()[top.next]
                                : top.container->get_ref<const Json::object_t &>()
                                      .Container::operator[](top.next)
                                      .second;
        // Advanced before the push below, which may move the entries and leave `top` dangling.
        ++top.next;
        if (child.is_structured()) {
            // One more container would exceed the limit: with a limit of 2, the innermost list of
            // [[[]]] is met while two are open.
            if (open.size() == maxDepth) {
                return true;
            }
            open.push_back({&child, 0});
        }
    }
    return false;
}

// `what` takes the place of the member name in the error.
void requireObject(const Json &value, std::string_view what) {
    if (!value.is_object()) {
        fail(what, "expected a JSON object");
    }
}

// `object` must be an object, as key() throws the library's own error on the elements of a list.
// The result points into `object` and is valid while that stays unchanged.
const Json *find(const Json &object, std::string_view name) {
    // The objects read here are small: a linear scan beats hashing and keeps no copy of the name.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == name) {
            return &it.value();
        }
    }
    return nullptr;
}

// Absent and null are told apart in the error, whereas the optional readers take both as no value.
const Json &require(const Json &object, std::string_view name) {
    const Json *value = find(object, name);
    if (value == nullptr) {
        fail(name, "required member absent");
    }
    if (value->is_null()) {
        fail(name, "required member null");
    }
    return *value;
}

QString textValue(const Json &value, std::string_view name) {
    if (!value.is_string()) {
        fail(name, "expected a text");
    }
    return toQString(value.get_ref<const std::string &>());
}

std::int64_t intValue(const Json &value, std::string_view name) {
    // Tested first, because is_number_integer() is true for unsigned values as well.
    // 9223372036854775808 is refused, as the cast would make it negative.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            fail(name, "integer out of range");
        }
        return static_cast<std::int64_t>(u);
    }
    // A number with a fraction or an exponent is refused even when it is whole, such as 1.0.
    if (!value.is_number_integer()) {
        fail(name, "expected an integer");
    }
    return value.get<std::int64_t>();
}

DateTime dateTimeValue(const Json &value, std::string_view name) {
    if (!value.is_string()) {
        fail(name, "expected a date-time text");
    }
    const auto parsed = DateTime::parse(std::string_view(value.get_ref<const std::string &>()));
    if (!parsed) {
        fail(name, "invalid date-time text");
    }
    return *parsed;
}

QString requireText(const Json &object, std::string_view name) {
    return textValue(require(object, name), name);
}

// Absence and null alone give nothing; a value of another kind is still an error.
std::optional<QString> optionalText(const Json &object, std::string_view name) {
    const Json *value = find(object, name);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    return textValue(*value, name);
}

std::int64_t requireInt(const Json &object, std::string_view name) {
    return intValue(require(object, name), name);
}

std::optional<std::int64_t> optionalInt(const Json &object, std::string_view name) {
    const Json *value = find(object, name);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    return intValue(*value, name);
}

bool requireBool(const Json &object, std::string_view name) {
    const Json &value = require(object, name);
    if (!value.is_boolean()) {
        fail(name, "expected a boolean");
    }
    return value.get<bool>();
}

std::optional<bool> optionalBool(const Json &object, std::string_view name) {
    const Json *value = find(object, name);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        fail(name, "expected a boolean");
    }
    return value->get<bool>();
}

// The result refers into `object`, which must outlive it.
const Json &requireArray(const Json &object, std::string_view name) {
    const Json &value = require(object, name);
    if (!value.is_array()) {
        fail(name, "expected a list");
    }
    return value;
}

// One element that is not a text fails the whole list, and the error names the list rather than
// the element.
QStringList requireTextList(const Json &object, std::string_view name) {
    const Json &array = requireArray(object, name);
    QStringList out;
    out.reserve(static_cast<qsizetype>(array.size()));
    for (const Json &element : array) {
        if (!element.is_string()) {
            fail(name, "expected a list of texts");
        }
        out.append(toQString(element.get_ref<const std::string &>()));
    }
    return out;
}

DateTime requireDateTime(const Json &object, std::string_view name) {
    return dateTimeValue(require(object, name), name);
}

std::optional<DateTime> optionalDateTime(const Json &object, std::string_view name) {
    const Json *value = find(object, name);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    return dateTimeValue(*value, name);
}

const Json &requireObjectMember(const Json &object, std::string_view name) {
    const Json &value = require(object, name);
    if (!value.is_object()) {
        fail(name, "expected an object");
    }
    return value;
}

std::vector<Json> requireObjectList(const Json &object, std::string_view name) {
    const Json &array = requireArray(object, name);
    // The elements are checked before any is copied.
    for (const Json &element : array) {
        if (!element.is_object()) {
            fail(name, "expected a list of objects");
        }
    }
    // Copies, so the result does not depend on `object` staying alive.
    return std::vector<Json>(array.begin(), array.end());
}

namespace {
// The text's UTF-8 bytes as the library's string, leaving no other copy: the conversion's own
// buffer is zeroed, as the text may be a secret.
std::string utf8Of(const QString &value) {
    QByteArray utf8 = value.toUtf8();
    // The size is given, so a text with a null character inside is kept whole.
    std::string out(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    secret::zero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return out;
}
} // namespace

Json text(const QString &value) {
    return Json(utf8Of(value));
}

// A text that is not set is written as null rather than left out.
Json optionalText(const std::optional<QString> &value) {
    return value ? text(*value) : Json(nullptr);
}

Json textList(const QStringList &value) {
    Json out = Json::array();
    out.get_ref<Json::array_t &>().reserve(static_cast<std::size_t>(value.size()));
    for (const QString &item : value) {
        out.push_back(utf8Of(item));
    }
    return out;
}

Json dateTime(const DateTime &value) {
    return Json(value.toIsoString());
}

// Objects are compared whatever the order of their members, lists element by element. Names within
// an object are taken to be unique, as the readers above leave them, so equal sizes and a match
// for each member of `a` are enough. It recurses once per level, so the nesting of the values
// decides how much stack it needs.
bool deepEqual(const Json &a, const Json &b) {
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (auto it = a.begin(); it != a.end(); ++it) {
            const Json *other = find(b, it.key());
            if (other == nullptr || !deepEqual(it.value(), *other)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!deepEqual(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    // Reached when just one of the two is a container, or when they are an object and a list.
    if (a.is_object() || b.is_object() || a.is_array() || b.is_array()) {
        return false;
    }
    // The library compares a signed with an unsigned integer after casting one to the other's
    // type, so -1 would equal 18446744073709551615.
    if (a.is_number_integer() && b.is_number_integer() &&
        a.is_number_unsigned() != b.is_number_unsigned()) {
        const Json &sign = a.is_number_unsigned() ? b : a;
        const Json &unsign = a.is_number_unsigned() ? a : b;
        const auto s = sign.get<std::int64_t>();
        // The sign is tested before the cast, so -1 is not turned into 18446744073709551615.
        return s >= 0 && static_cast<std::uint64_t>(s) == unsign.get<std::uint64_t>();
    }
    // The library finds 1 and 1.0 equal, which deepHash() allows for.
    return a == b;
}

// Values that deepEqual() finds equal hash alike, so a change to one function must be matched in
// the other. The reverse does not hold: 9007199254740992 and 9007199254740993 become the same
// double and share a hash, yet they differ.
std::size_t deepHash(const Json &value) {
    switch (value.type()) {
    case Json::value_t::object: {
        // Order-independent: members are summed.
        std::size_t sum = 0;
        for (auto it = value.begin(); it != value.end(); ++it) {
            // Name and value are combined before the sum, so that swapping the values of two
            // members generally changes the result. The sum may wrap around, which is well defined
            // for an unsigned type.
            sum += hashCombine(std::hash<std::string>{}(it.key()), deepHash(it.value()));
        }
        return hashCombine(0x6f, sum);
    }
    case Json::value_t::array: {
        std::size_t seed = 0x61;
        for (const Json &element : value) {
            // The seed runs through the elements in turn, so their order counts, as it does in
            // deepEqual().
            seed = hashCombine(seed, deepHash(element));
        }
        return seed;
    }
    case Json::value_t::string:
        return std::hash<std::string>{}(value.get_ref<const std::string &>());
    case Json::value_t::boolean:
        return value.get<bool>() ? 0x74 : 0x66;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        // Numbers that compare equal across kinds (1 and 1.0) hash alike.
        return std::hash<double>{}(value.get<double>());
    // Null ends here, and so would binary values, which all share this one hash; deepEqual() still
    // tells them apart.
    default:
        return 0x6e;
    }
}

} // namespace json
} // namespace trelvane
