/*
 * Overwrites secrets in memory and moves them between channel values, SecretText holders and
 * base64 without leaving avoidable copies. The wipers for byte arrays, strings and whole channel
 * values all end in one memory-clearing call. The base64 routines size their output once up front,
 * because a buffer that grew would leave parts of the secret in freed memory.
 */
#include "platform_interface/secret_text.h"

#include <string.h>

namespace trelvane {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for whatever is outside the alphabet, including '=' and white space; the decoder relies
// on this to refuse them.
int sextetOf(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

} // namespace

void wipeMemory(void *data, std::size_t size) {
    if (data && size) {
        // Unlike memset, this call is not removed by the optimizer when the memory is not read
        // again.
        explicit_bzero(data, size);
    }
}

void wipeBytes(QByteArray &bytes) {
    // Through constData: data() would detach and wipe a fresh copy instead of the shared bytes.
    wipeMemory(const_cast<char *>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    // Other arrays sharing these bytes see the zeros too, so wipe only when no holder still needs
    // them.
    bytes.clear();
}

void wipeString(std::string &text) {
    // Growing to the full capacity also covers characters left behind by a longer earlier content.
    text.resize(text.capacity()); // within the capacity: no reallocation
    wipeMemory(text.data(), text.size());
    text.clear();
}

// Walks lists and maps down to their texts and byte arrays. Texts end up empty, byte arrays keep
// their length as zeros, and member names, numbers and booleans stay as they are.
void wipeChannelValue(ChannelValue &value) {
    switch (value.type()) {
    case ChannelValue::value_t::string:
        wipeString(value.get_ref<std::string &>());
        break;
    case ChannelValue::value_t::binary: {
        auto &bytes = value.get_binary();
        wipeMemory(bytes.data(), bytes.size());
        break;
    }
    case ChannelValue::value_t::array:
    case ChannelValue::value_t::object:
        for (auto &element : value) {
            wipeChannelValue(element);
        }
        break;
    default:
        break;
    }
}

// Takes the member out of the map, so a second call finds nothing. A member of another type raises
// and stays in place.
std::optional<SecretText> takeSecretText(ChannelValue &map, const char *member) {
    if (!map.is_object()) {
        return std::nullopt;
    }
    auto it = map.find(member);
    if (it == map.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw ChannelTypeError(
            QStringLiteral("type error: \"%1\" is not a text").arg(QString::fromUtf8(member)));
    }
    // Moved out before the erase, which destroys the string and makes the iterator invalid.
    SecretText text(std::move(it->get_ref<std::string &>()));
    map.erase(it);
    return text;
}

SecretText takeRequiredSecretText(ChannelValue &map, const char *member) {
    std::optional<SecretText> text = takeSecretText(map, member);
    if (!text) {
        throw ChannelTypeError(
            QStringLiteral("type error: \"%1\" is missing").arg(QString::fromUtf8(member)));
    }
    return std::move(*text);
}

SecretText base64SecretText(const QByteArray &bytes) {
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData());
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    // Four characters for each started group of three bytes, prefilled with '=' so that padding
    // needs no step of its own. The single byte 0x4D gives sextets 19 and 16, thus "TQ==".
    std::string out((size + 2) / 3 * 4, '=');
    std::size_t o = 0;
    for (std::size_t i = 0; i < size; i += 3) {
        const unsigned a = in[i];
        const unsigned b = i + 1 < size ? in[i + 1] : 0;
        const unsigned c = i + 2 < size ? in[i + 2] : 0;
        out[o] = kAlphabet[a >> 2];
        out[o + 1] = kAlphabet[((a & 3) << 4) | (b >> 4)];
        if (i + 1 < size) {
            out[o + 2] = kAlphabet[((b & 15) << 2) | (c >> 6)];
        }
        if (i + 2 < size) {
            out[o + 3] = kAlphabet[c & 63];
        }
        o += 4;
    }
    return SecretText(std::move(out));
}

// Returns nothing for malformed text, but an empty array for empty text.
std::optional<QByteArray> decodeSecretBase64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        // Reading the second last character is in range, because a text that is not empty has at
        // least four here.
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    QByteArray out(static_cast<qsizetype>(text.size() / 4 * 3 - padding), Qt::Uninitialized);
    std::size_t o = 0;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // For "TQ==" padding is 2, so two characters count and one byte is written, 0x4D. Only
        // this last group may hold padding: an '=' anywhere else reaches sextetOf and fails the
        // whole text.
        const std::size_t significant = last ? 4 - padding : 4;
        unsigned group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int sextet = k < significant ? sextetOf(text[i + k]) : 0;
            if (sextet < 0) {
                // Bytes decoded before the bad character may already be part of a secret.
                wipeBytes(out);
                group = 0;
                return std::nullopt;
            }
            group = (group << 6) | static_cast<unsigned>(sextet);
        }
        for (std::size_t k = 0; k + 1 < significant; ++k) {
            out[static_cast<qsizetype>(o++)] = static_cast<char>(group >> (16 - 8 * k));
        }
        group = 0;
    }
    return out;
}

} // namespace trelvane
