#pragma once
// Values that travel on the host channel: null, booleans, 64-bit integers, doubles, UTF-8 texts,
// byte arrays, lists, and maps from texts to values that keep their members in insertion order.
// An ordered JSON value holds exactly these (byte arrays as its binary kind).

#include "platform_interface/platform_errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <optional>

namespace trelvane {

using ChannelValue = nlohmann::ordered_json;

[[nodiscard]] ChannelValue channelText(const QString &text);
[[nodiscard]] ChannelValue channelOptionalText(const std::optional<QString> &text);
[[nodiscard]] ChannelValue channelBytes(const QByteArray &bytes);
[[nodiscard]] ChannelValue channelOptionalBytes(const std::optional<QByteArray> &bytes);
[[nodiscard]] ChannelValue channelTextList(const QStringList &texts);
[[nodiscard]] ChannelValue emptyChannelMap();

// Readers of a value and of the members of a map. A value of another type, or a required member
// that is absent or null, raises ChannelTypeError naming the member; optional members may be
// absent or null.
[[nodiscard]] QString textOf(const ChannelValue &value, const char *what = "value");
[[nodiscard]] QByteArray bytesOf(const ChannelValue &value, const char *what = "value");
[[nodiscard]] bool isChannelMap(const ChannelValue &value);
[[nodiscard]] bool hasMember(const ChannelValue &map, const char *member);
[[nodiscard]] QString requiredText(const ChannelValue &map, const char *member);
[[nodiscard]] std::optional<QString> optionalText(const ChannelValue &map, const char *member);
[[nodiscard]] bool requiredBool(const ChannelValue &map, const char *member);
[[nodiscard]] std::optional<bool> optionalBool(const ChannelValue &map, const char *member);
[[nodiscard]] qint64 requiredInt(const ChannelValue &map, const char *member);
[[nodiscard]] double requiredDouble(const ChannelValue &map, const char *member);
[[nodiscard]] QByteArray requiredBytes(const ChannelValue &map, const char *member);
[[nodiscard]] std::optional<QByteArray> optionalBytes(const ChannelValue &map, const char *member);
// A required member that must be a map (returned as is).
[[nodiscard]] const ChannelValue &requiredMap(const ChannelValue &map, const char *member);

} // namespace trelvane
