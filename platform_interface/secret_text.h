#pragma once
// Secrets that travel on the host channel inside this process (the application key above all).
// Every text or byte array that held one is wiped before its memory goes back to the allocator,
// so no copy of the key outlives the operation that needed it. The helpers below move a secret
// from one holder to the next instead of converting it through temporary strings.

#include "platform_interface/channel_value.h"

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trelvane {

// Zeroes memory in a way the compiler may not drop.
void wipeMemory(void *data, std::size_t size);
// Zeroes the array's bytes (without detaching it: every holder of the same data sees the zeroes)
// and empties it.
void wipeBytes(QByteArray &bytes);
// Zeroes every byte the string owns, spare capacity included, and empties it.
void wipeString(std::string &text);
// Zeroes every text and byte array in the value, at any depth.
void wipeChannelValue(ChannelValue &value);

// A text holding a secret, wiped when destroyed or replaced. Moves, never copies.
class SecretText {
  public:
    SecretText() = default;
    explicit SecretText(std::string text) : m_text(std::move(text)) {}
    ~SecretText() { wipeString(m_text); }
    SecretText(SecretText &&other) noexcept : m_text(std::move(other.m_text)) {}
    SecretText &operator=(SecretText &&other) noexcept {
        if (this != &other) {
            wipeString(m_text);
            m_text = std::move(other.m_text);
        }
        return *this;
    }
    SecretText(const SecretText &) = delete;
    SecretText &operator=(const SecretText &) = delete;

    const std::string &str() const { return m_text; }
    std::string_view view() const { return m_text; }
    // A view of the same bytes, without a copy; valid while this text lives unchanged.
    QByteArray bytesView() const {
        return QByteArray::fromRawData(m_text.data(), static_cast<qsizetype>(m_text.size()));
    }
    // The text as a channel value; this holder is left empty.
    ChannelValue intoChannelValue() { return ChannelValue(std::move(m_text)); }

  private:
    std::string m_text;
};

// Takes a text member out of a map (the member is removed, nothing is copied). Absent or null,
// or a value that is not a map: nothing; another type raises ChannelTypeError naming the member.
[[nodiscard]] std::optional<SecretText> takeSecretText(ChannelValue &map, const char *member);
[[nodiscard]] SecretText takeRequiredSecretText(ChannelValue &map, const char *member);

// Standard Base64 with padding, written straight into the secret text.
[[nodiscard]] SecretText base64SecretText(const QByteArray &bytes);
// Strict standard Base64 (padding required), decoded without temporary copies; nothing for any
// other text. The caller wipes the result.
[[nodiscard]] std::optional<QByteArray> decodeSecretBase64(std::string_view text);

} // namespace trelvane
