#pragma once
// The outcome of an authenticated decryption, shared by the engine's own cipher and the host's
// legacy decryptions. A wrong key or an altered text is an ordinary outcome, never an exception.

#include <QString>

#include <optional>
#include <utility>

namespace trelvane {

class DecryptionResult {
  public:
    [[nodiscard]] static DecryptionResult success(QString value) {
        return DecryptionResult(true, std::move(value));
    }
    [[nodiscard]] static DecryptionResult error() { return DecryptionResult(false, std::nullopt); }
    // A result as the native host reports it, which may carry a text even on failure.
    DecryptionResult(bool authenticationSuccess, std::optional<QString> value)
        : m_authenticationSuccess(authenticationSuccess), m_value(std::move(value)) {}

    bool authenticationSuccess() const { return m_authenticationSuccess; }
    const std::optional<QString> &value() const { return m_value; }
    // The text, taken out for a holder that wipes it once read; none is left here.
    [[nodiscard]] std::optional<QString> takeValue() {
        return std::exchange(m_value, std::nullopt);
    }

    bool operator==(const DecryptionResult &) const = default;

  private:
    bool m_authenticationSuccess;
    std::optional<QString> m_value;
};

} // namespace trelvane
