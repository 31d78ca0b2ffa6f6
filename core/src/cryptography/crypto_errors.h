#pragma once
// Errors of the cryptography that are not causes the user is told about: malformed input and
// refusals of the library. They travel unchanged to the caller, like any format error.

#include <stdexcept>

namespace trelvane {

// An encrypted text, key or parameter that cannot be read: invalid Base64, bad UTF-8 once
// opened, derivation limits outside what the library accepts or this engine allows.
class CryptoFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// libsodium refused an operation: a sealed box that does not open, a derivation that could not
// get its memory, an initialisation that failed.
class SodiumError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An operation this engine does not implement for the given input.
class UnimplementedFormatError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

} // namespace trelvane
