#pragma once
// A text that does not have the form an operation reads (not Base64, not an integer, ...).
// Not a core exception: like a JSON format error it travels to the caller unchanged.

#include <stdexcept>
#include <string>

namespace trelvane {

class TextFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace trelvane
