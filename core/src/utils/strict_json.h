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

namespace json {

inline QString toQString(const std::string &utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string fromQString(const QString &text) {
    return text.toStdString();
}

// Parses JSON text like Json::parse (same errors), keeping member order, but in time linear in
// the number of members: Json::parse checks every new member against all earlier ones of its
// object, which is quadratic on the large objects of stored files (an event log of 10^5 entries).
// A repeated member name replaces the earlier value in place, as Json::parse does.
[[nodiscard]] Json parse(std::string_view text);

// Parses JSON text whose value is an object, handing each member of that object to `onMember` as
// soon as it is read (in order, repeated names included), so that a large object never exists
// whole. Parse errors raise as for parse(); returns false, having handed nothing, when the value
// is not an object.
bool forEachMember(std::string_view text,
                   const std::function<void(std::string &&name, Json &&value)> &onMember);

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
