#pragma once
// The outcome of an authenticated decryption, shared by the engine's own cipher and the host's
// legacy decryptions. A wrong key or an altered text is an unsuccessful result, never an exception.

#include <QString>

#include <optional>

namespace trelvane {

struct DecryptionResult {
    bool authenticationSuccess = false;
    // The plain text; a result read from a host answer carries whatever text the host returned.
    std::optional<QString> value;

    static DecryptionResult success(QString value) { return {true, std::move(value)}; }
    static DecryptionResult error() { return {false, std::nullopt}; }

    bool operator==(const DecryptionResult &) const = default;
};

} // namespace trelvane
