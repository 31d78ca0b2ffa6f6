#pragma once
// The reading rules shared by the legacy personal and professional contents.

#include "migrations/from_v5_to_v6/legacy_perso_content.h"

#include <exception>
#include <string>
#include <string_view>

namespace trelvane::legacy_content {

// "accounts[3]".
QString position(std::string_view list, std::size_t index);

// Sends the problem of `where` to `report`. The text is made of the position, the member and the
// reason a reading error gives, never of the error's own text otherwise: a library's message may
// quote the bytes it read.
void reportFailure(const LegacyReadReport &report, const QString &where,
                   const std::exception &error);

// Runs `read`, putting `prefix` before the member named by a JsonReadError it raises, so that an
// error of a nested value names its place in the content.
template <class Read> auto within(std::string_view prefix, Read &&read) -> decltype(read()) {
    try {
        return read();
    } catch (const JsonReadError &error) {
        std::string member(prefix);
        if (!error.member().empty()) {
            member += '.';
            member += error.member();
        }
        throw JsonReadError(std::move(member), error.message());
    }
}

// The tolerance of an entry: a failure of `read` is reported as a problem of `where` and gives
// none.
template <class Read>
auto tolerant(const LegacyReadReport &report, const QString &where, Read &&read)
    -> std::optional<decltype(read())> {
    try {
        return read();
    } catch (const FormatError &error) {
        reportFailure(report, where, error);
    } catch (const Json::exception &error) {
        reportFailure(report, where, error);
    }
    return std::nullopt;
}

// The entry's "id" forced to a text.
inline QString forcedId(const Json &map) {
    const Json *id = json::find(map, "id");
    return within("id", [id] { return forceTidToString(id != nullptr ? *id : Json()); });
}

// The entry's "value" read as `Value` when it is an object, else none.
template <class Value> std::optional<Value> entryValue(const Json &map) {
    const Json *value = json::find(map, "value");
    if (value == nullptr || !value->is_object()) {
        return std::nullopt;
    }
    return within("value", [value] { return Value::fromMap(*value); });
}

// A member's text, none when absent or of another type.
inline std::optional<QString> textMember(const Json &map, std::string_view name) {
    const Json *member = json::find(map, name);
    if (member == nullptr || !member->is_string()) {
        return std::nullopt;
    }
    return json::toQString(member->get_ref<const std::string &>());
}

// The list rule of both contents: none unless `member` is an array; every element must be an
// object (else JsonReadError naming the position); each is handed to `read(element, where)`.
template <class Element, class Read>
std::optional<QList<Element>> readList(const Json &content, std::string_view member, Read &&read) {
    const Json *array = json::find(content, member);
    if (array == nullptr || !array->is_array()) {
        return std::nullopt;
    }
    QList<Element> list;
    list.reserve(static_cast<qsizetype>(array->size()));
    for (std::size_t index = 0; index < array->size(); ++index) {
        const Json &element = (*array)[index];
        const QString where = position(member, index);
        if (!element.is_object()) {
            throw JsonReadError(where.toStdString(), "expected an object");
        }
        list.append(read(element, where));
    }
    return list;
}

// readList for entry records, whose fromMap(element, report, where) gives an empty slot.
template <class Entry>
LegacyList<Entry> readEntries(const Json &content, std::string_view member,
                              const LegacyReadReport &report) {
    return readList<std::optional<Entry>>(content, member,
                                          [&report](const Json &element, const QString &where) {
                                              return Entry::fromMap(element, report, where);
                                          });
}

} // namespace trelvane::legacy_content
