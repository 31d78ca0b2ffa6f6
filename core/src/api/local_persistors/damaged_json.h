#pragma once
// Repair of a damaged JSON file (the settings, the vault list): characters are cut off its end
// until it parses. A JSON text is one value with white space around it, so among the prefixes of
// a text only those that end where its first value ends (white space after it allowed) can parse;
// the readers try that one prefix instead of re-parsing after every removed character, which
// gives the same outcome in linear time.

#include <cstddef>
#include <optional>
#include <string_view>

namespace trelvane {

// The length of the longest proper prefix of `text` that may parse as JSON: the text's first
// value and the white space after it (a number may also parse cut shorter, but never as an
// object). Nothing when no proper prefix can parse (the first value is cut off or malformed).
[[nodiscard]] std::optional<std::size_t> longestPrefixThatMayParse(std::string_view text);

} // namespace trelvane
