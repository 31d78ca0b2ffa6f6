#pragma once
// A text that does not have the form an operation reads (not Base64, not an integer, ...).
// Not a core exception: like a JSON format error it travels to the caller unchanged.

#include "utils/strict_json.h"

namespace trelvane {

class TextFormatError : public FormatError {
  public:
    using FormatError::FormatError;
};

} // namespace trelvane
