#pragma once
// Decoding JSON texts received from the server or opened from an encrypted text. The errors
// never quote the text: a decrypted text may hold secrets.

#include "utils/strict_json.h"

#include <QString>

namespace trelvane {

// Raises FormatError when the text is not JSON, and JsonDepthError (a FormatError) when it nests
// deeper than json::kMaxDepth. Linear in the size of the text, however many members an object has.
[[nodiscard]] Json decodeJson(const QString &text);
// Also raises JsonReadError when the JSON value is not an object.
[[nodiscard]] Json decodeJsonObject(const QString &text);

} // namespace trelvane
