/*
 * Finds where the first JSON value of a text ends by scanning its characters, without building the
 * value or fully validating it. The entry point skips what may precede the value, picks a scanner
 * from its first character, then takes in the white space that follows. Each scanner returns the
 * offset just past the value, or nothing when it finds no end. The length is only a candidate: the
 * caller's parser still decides.
 */
#include "api/local_persistors/damaged_json.h"

#include <algorithm>

namespace trelvane {

namespace {

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A position past the end is simply no digit, so callers may look ahead without a bounds check.
bool isDigit(std::string_view text, std::size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

std::size_t skipDigits(std::string_view text, std::size_t at) {
    while (isDigit(text, at)) {
        ++at;
    }
    return at;
}

// Object or array starting at `at`: the end of its closing bracket, found by depth alone (a
// mismatched bracket makes the prefix fail to parse, which is the right outcome).
std::optional<std::size_t> endOfContainer(std::string_view text, std::size_t at) {
    int depth = 0;
    // Brackets inside strings must not count: in `{"a":"}"}x` the brace at 6 is skipped and the
    // one at 8 closes the object, giving 9.
    bool inString = false;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character too, so `\"` does not end the string.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return i + 1;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> endOfString(std::string_view text, std::size_t at) {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return std::nullopt;
}

// The longest JSON number or literal starting at `at`.
std::optional<std::size_t> endOfScalar(std::string_view text, std::size_t at) {
    for (std::string_view literal : {"true", "false", "null"}) {
        if (text.substr(at, literal.size()) == literal) {
            return at + literal.size();
        }
    }
    std::size_t i = at;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    // A leading zero is the whole integer part, as in JSON: `012` ends after the 0.
    if (i < text.size() && text[i] == '0') {
        ++i;
    } else if (isDigit(text, i)) {
        i = skipDigits(text, i);
    } else {
        return std::nullopt;
    }
    // The point counts only with a digit behind it: `1.x` ends at 1, `1.5x` at 3. The exponent
    // below follows the same rule.
    if (i < text.size() && text[i] == '.' && isDigit(text, i + 1)) {
        i = skipDigits(text, i + 1);
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t exponent = i + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
            ++exponent;
        }
        if (isDigit(text, exponent)) {
            i = skipDigits(text, exponent);
        }
    }
    return i;
}

} // namespace

std::optional<std::size_t> longestPrefixThatMayParse(std::string_view text) {
    std::size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; // the parser skips a BOM
    while (start < text.size() && isJsonSpace(text[start])) {
        ++start;
    }
    if (start == text.size()) {
        return std::nullopt;
    }
    std::optional<std::size_t> end;
    switch (text[start]) {
    case '{':
    case '[':
        end = endOfContainer(text, start);
        break;
    case '"':
        end = endOfString(text, start);
        break;
    default:
        end = endOfScalar(text, start);
        break;
    }
    if (!end) {
        return std::nullopt;
    }
    std::size_t length = *end;
    while (length < text.size() && isJsonSpace(text[length])) {
        ++length;
    }
    // Keeps the prefix shorter than the text, which is not empty here. `{}` followed by one space
    // gives 3, cut to 2; a bare `{}` gives 1, which would cut into the value, so the result is
    // nothing.
    length = std::min(length, text.size() - 1);
    if (length < *end) {
        return std::nullopt;
    }
    return length;
}

} // namespace trelvane
