/*
 * Builds channel values from Qt types and reads them back with strict type checks. The member
 * readers share one lookup that treats an absent member and a null one alike; the required readers
 * turn that case into an error, the optional ones into an empty optional. No reader converts
 * between kinds, so a number is not accepted as a text, nor an integer as a double.
 */
#include "platform_interface/channel_value.h"

#include "platform_interface/secret_text.h"

namespace trelvane {

namespace {

// Being noreturn, it lets a reader such as requiredInt end with this call and no return value.
[[noreturn]] void typeError(const char *member, const char *expected) {
    throw ChannelTypeError(QStringLiteral("type error: \"%1\" is not %2")
                               .arg(QString::fromUtf8(member), QString::fromUtf8(expected)));
}

// Returns null for an absent or null member, but raises when the value searched is not a map at
// all, even for optional members. The pointer leads into the map, so it is valid only while the
// map lives and is not changed.
const ChannelValue *memberOf(const ChannelValue &map, const char *member) {
    if (!map.is_object()) {
        throw ChannelTypeError(QStringLiteral("type error: expected a map holding \"%1\"")
                                   .arg(QString::fromUtf8(member)));
    }
    auto it = map.find(member);
    if (it == map.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

const ChannelValue &requiredMember(const ChannelValue &map, const char *member) {
    const ChannelValue *value = memberOf(map, member);
    if (!value) {
        throw ChannelTypeError(
            QStringLiteral("type error: \"%1\" is missing").arg(QString::fromUtf8(member)));
    }
    return *value;
}

} // namespace

ChannelValue channelText(const QString &text) {
    // Without the conversion's own copy left behind: the text may be a secret.
    QByteArray utf8 = text.toUtf8();
    std::string value(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    wipeBytes(utf8);
    return value;
}

// No text becomes null, which the optional readers take as absent; an empty text stays a text and
// is read back as one.
ChannelValue channelOptionalText(const std::optional<QString> &text) {
    return text ? channelText(*text) : ChannelValue(nullptr);
}

ChannelValue channelBytes(const QByteArray &bytes) {
    // Stored as the binary kind because bytesOf accepts no other; a text holding the same bytes
    // would be refused.
    const auto *begin = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    return ChannelValue::binary(std::vector<std::uint8_t>(begin, begin + bytes.size()));
}

ChannelValue channelOptionalBytes(const std::optional<QByteArray> &bytes) {
    return bytes ? channelBytes(*bytes) : ChannelValue(nullptr);
}

ChannelValue channelTextList(const QStringList &texts) {
    // Made an array from the start, so that an empty list travels as a list and not as null.
    ChannelValue list = ChannelValue::array();
    for (const QString &text : texts) {
        list.push_back(channelText(text));
    }
    return list;
}

ChannelValue emptyChannelMap() {
    return ChannelValue::object();
}

QString textOf(const ChannelValue &value, const char *what) {
    // Checked before get_ref, which would otherwise raise the JSON library's own exception instead
    // of a ChannelTypeError.
    if (!value.is_string()) {
        typeError(what, "a text");
    }
    return QString::fromStdString(value.get_ref<const std::string &>());
}

QByteArray bytesOf(const ChannelValue &value, const char *what) {
    if (!value.is_binary()) {
        typeError(what, "a byte array");
    }
    const auto &bytes = value.get_binary();
    return QByteArray(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

bool isChannelMap(const ChannelValue &value) {
    return value.is_object();
}

// True for a member that is present but null, unlike the lookup behind the optional readers. A
// value that is not a map gives false instead of an error.
bool hasMember(const ChannelValue &map, const char *member) {
    return map.is_object() && map.contains(member);
}

QString requiredText(const ChannelValue &map, const char *member) {
    return textOf(requiredMember(map, member), member);
}

std::optional<QString> optionalText(const ChannelValue &map, const char *member) {
    const ChannelValue *value = memberOf(map, member);
    if (!value) {
        return std::nullopt;
    }
    return textOf(*value, member);
}

bool requiredBool(const ChannelValue &map, const char *member) {
    const ChannelValue &value = requiredMember(map, member);
    if (!value.is_boolean()) {
        typeError(member, "a boolean");
    }
    return value.get<bool>();
}

std::optional<bool> optionalBool(const ChannelValue &map, const char *member) {
    const ChannelValue *value = memberOf(map, member);
    if (!value) {
        return std::nullopt;
    }
    // Only absence is forgiven: a member that is present with another type still raises.
    if (!value->is_boolean()) {
        typeError(member, "a boolean");
    }
    return value->get<bool>();
}

qint64 requiredInt(const ChannelValue &map, const char *member) {
    const ChannelValue &value = requiredMember(map, member);
    // The library's integer test is also true for unsigned values, so these are told apart first.
    // A stored -5 returns here; an unsigned 7 passes the range test below; an unsigned
    // 9223372036854775808 is one above INT64_MAX and raises instead of wrapping to a negative
    // number. A double such as 3.0 raises too.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
        return static_cast<qint64>(value.get<std::uint64_t>());
    }
    typeError(member, "a 64-bit integer");
}

double requiredDouble(const ChannelValue &map, const char *member) {
    const ChannelValue &value = requiredMember(map, member);
    // An integer 3 is refused here; the sender has to store it as 3.0.
    if (!value.is_number_float()) {
        typeError(member, "a double");
    }
    return value.get<double>();
}

QByteArray requiredBytes(const ChannelValue &map, const char *member) {
    return bytesOf(requiredMember(map, member), member);
}

std::optional<QByteArray> optionalBytes(const ChannelValue &map, const char *member) {
    const ChannelValue *value = memberOf(map, member);
    if (!value) {
        return std::nullopt;
    }
    return bytesOf(*value, member);
}

// The reference leads into the given map, so the caller must keep that map alive and unchanged
// while using it.
const ChannelValue &requiredMap(const ChannelValue &map, const char *member) {
    const ChannelValue &value = requiredMember(map, member);
    if (!value.is_object()) {
        typeError(member, "a map");
    }
    return value;
}

} // namespace trelvane
