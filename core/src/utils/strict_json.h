#pragma once
// Helpers for the strict readers of stored and exchanged records: a required member that is
// absent, null or of another JSON type makes the record unreadable; integers must be written as
// integers (1.0 is refused); optional members may be null or absent. Failures raise
// JsonReadError, which names the member, so a format problem never passes for an engine error.

#include "utils/date_time.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace trelvane {

using Json = nlohmann::ordered_json;

// A value whose text or structure does not follow its format. Not an engine error: format
// problems travel as their own type.
class FormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A JSON value that does not fit the record being read.
class JsonReadError : public FormatError {
  public:
    // `member`: the JSON member at fault (empty for the value as a whole); `message` says why.
    JsonReadError(std::string member, std::string message);

    const std::string &member() const { return m_member; }
    const std::string &message() const { return m_message; }

  private:
    std::string m_member;
    std::string m_message;
};

// A JSON text nested deeper than json::kMaxDepth levels of arrays and objects.
class JsonDepthError : public FormatError {
  public:
    JsonDepthError();
};

namespace json {

// The deepest nesting of arrays and objects accepted in a JSON text from outside (server
// answers, decrypted texts, stored files); `[[1]]` nests 2 levels. Parsing needs no stack, but
// copying, comparing, hashing and writing a value recurse once per level: a value nested tens of
// thousands of levels deep would exhaust the stack, so it never gets past the reader.
inline constexpr std::size_t kMaxDepth = 256;

inline QString toQString(const std::string &utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string fromQString(const QString &text) {
    return text.toStdString();
}

// Parses JSON text like Json::parse (same errors), keeping member order, but in time linear in
// the number of members: Json::parse checks every new member against all earlier ones of its
// object, which is quadratic on the large objects of stored files (an event log of 10^5 entries).
// A repeated member name replaces the earlier value in place, as Json::parse does. Every reader
// of a JSON text goes through here (or forEachMember). Raises JsonDepthError when the text nests
// deeper than kMaxDepth.
[[nodiscard]] Json parse(std::string_view text);

// The reader of decrypted text (vault contents, events, shared items, legacy data, keys): parses
// like parse(), but a text that is not JSON (its syntax, or a number out of range) raises a
// Json::parse_error that keeps only the byte offset where reading stopped. The library's own
// message quotes the bytes it stopped at, which in a decrypted text are the user's secrets, and
// errors travel to logs and reports. parseBounded and forEachMember, which read decrypted texts
// only, raise the same way.
[[nodiscard]] Json parseDecrypted(std::string_view text);

// A JSON value with whatever lay deeper than a given nesting left out.
struct BoundedValue {
    Json value;
    // Something lay deeper and was left out: an array or object below the limit is missing
    // from its array, or its member from its object.
    bool truncated = false;
};

// Parses like parseDecrypted(), except that what nests deeper than `maxDepth` is left out
// instead of failing the reading: for readers that refuse one over-deep value but report it by
// what its shallow part says.
[[nodiscard]] BoundedValue parseBounded(std::string_view text, std::size_t maxDepth);

// Parses JSON text whose value is an object, handing each member of that object to `onMember` as
// soon as it is read (in order, repeated names included), so that a large object never exists
// whole. Each member's value is bounded as by parseBounded, its own nesting counted from 1.
// Parse errors raise as for parseDecrypted(); returns false, having handed nothing, when the value
// is not an object (such a value is itself bounded by `maxDepth`).
using MemberSink = std::function<void(std::string &&name, BoundedValue &&value)>;
bool forEachMember(std::string_view text, std::size_t maxDepth, const MemberSink &onMember);

// Whether `value` nests arrays and objects deeper than `maxDepth` levels. Does not recurse, so it
// is safe on any value.
[[nodiscard]] bool nestsDeeperThan(const Json &value, std::size_t maxDepth);

// Raises unless `value` is an object; `what` names it in the error.
void requireObject(const Json &value, std::string_view what = {});

// The member's value, or nullptr when absent. `object` must be an object.
const Json *find(const Json &object, std::string_view name);
// Present and not null, else a reading error.
const Json &require(const Json &object, std::string_view name);

QString requireText(const Json &object, std::string_view name);
std::optional<QString> optionalText(const Json &object, std::string_view name);
std::int64_t requireInt(const Json &object, std::string_view name);
std::optional<std::int64_t> optionalInt(const Json &object, std::string_view name);
bool requireBool(const Json &object, std::string_view name);
std::optional<bool> optionalBool(const Json &object, std::string_view name);
QStringList requireTextList(const Json &object, std::string_view name);
DateTime requireDateTime(const Json &object, std::string_view name);
std::optional<DateTime> optionalDateTime(const Json &object, std::string_view name);
const Json &requireObjectMember(const Json &object, std::string_view name);
const Json &requireArray(const Json &object, std::string_view name);
std::vector<Json> requireObjectList(const Json &object, std::string_view name);

// Value-level readers, for list elements and values already taken out of an object.
QString textValue(const Json &value, std::string_view name);
std::int64_t intValue(const Json &value, std::string_view name);
DateTime dateTimeValue(const Json &value, std::string_view name);

// Writers: a text as JSON string, an absent optional as null, a date as its text.
Json text(const QString &value);
Json optionalText(const std::optional<QString> &value);
Json textList(const QStringList &value);
Json dateTime(const DateTime &value);

// Deep comparison of JSON values in which object members compare by name, whatever their order
// (arrays in order); `deepHash` is consistent with it.
bool deepEqual(const Json &a, const Json &b);
std::size_t deepHash(const Json &value);

} // namespace json
} // namespace trelvane
