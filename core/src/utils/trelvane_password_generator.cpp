/*
 * Builds random text by drawing characters one at a time from a fixed alphabet with libsodium. The
 * public methods choose an alphabet and a length; drawFrom does the drawing, and for passwords
 * drawWithEveryClass repeats it until a candidate holds each required kind of character. No state
 * is kept here between calls.
 */
#include "utils/trelvane_password_generator.h"

#include "cryptography/secure_bytes.h"

#include <sodium.h>

#include <stdexcept>
#include <string>

namespace trelvane {

namespace {

constexpr int kSpecialClassCount = 4;
constexpr int kPlainClassCount = 3;

// Each character is drawn uniformly: randombytes_uniform rejects the biased range itself.
QString drawFrom(std::u16string_view alphabet, int length) {
    // Without this check a negative length would skip the loop and come back as an empty text
    // instead of an error; a length of 0 does give an empty text.
    if (length < 0) {
        throw std::invalid_argument("a generated text cannot have a negative length");
    }
    ensureSodiumInitialized();
    QString out;
    out.reserve(length);
    const auto size = static_cast<std::uint32_t>(alphabet.size());
    for (int i = 0; i < length; ++i) {
        out.append(QChar(alphabet[randombytes_uniform(size)]));
    }
    return out;
}

bool holdsEveryClass(const QString &text, bool withSpecial) {
    bool lower = false;
    bool upper = false;
    bool digit = false;
    bool special = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z') {
            lower = true;
        } else if (u >= u'A' && u <= u'Z') {
            upper = true;
        } else if (u >= u'0' && u <= u'9') {
            digit = true;
        } else {
            special = true; // the alphabets hold nothing else
        }
    }
    return lower && upper && digit && (special || !withSpecial);
}

QString drawWithEveryClass(std::u16string_view alphabet, int length, bool withSpecial) {
    const int classes = withSpecial ? kSpecialClassCount : kPlainClassCount;
    if (length < classes) {
        // Redrawing could never succeed: every class needs a character of its own.
        throw std::invalid_argument("a password of " + std::to_string(length) +
                                    " characters cannot hold one character of each of its " +
                                    std::to_string(classes) + " character classes");
    }
    // The whole candidate is redrawn rather than patched, so each text that qualifies stays
    // equally likely. At length 4 with special characters about 7 draws in 100 pass, some 14 to 15
    // rounds on average; longer passwords need fewer.
    for (;;) {
        QString candidate = drawFrom(alphabet, length);
        if (holdsEveryClass(candidate, withSpecial)) {
            return candidate;
        }
    }
}

// std::size of a literal also counts its closing NUL, 11 for kDigits; without the subtraction a
// NUL could be drawn into the text.
constexpr std::u16string_view view(const char16_t *text, std::size_t sizeWithNul) {
    return std::u16string_view(text, sizeWithNul - 1);
}

} // namespace

QString TrelvanePasswordGenerator::generateRandomPassword(int length) {
    return drawWithEveryClass(view(kWithSpecialCharacters, std::size(kWithSpecialCharacters)),
                              length, true);
}

QString TrelvanePasswordGenerator::generateRandomPasswordWithoutSpecialCharacters(int length) {
    return drawWithEveryClass(view(kWithoutSpecialCharacters, std::size(kWithoutSpecialCharacters)),
                              length, false);
}

QString TrelvanePasswordGenerator::generateSecureRandomString(int length) {
    return drawFrom(view(kWithoutSpecialCharacters, std::size(kWithoutSpecialCharacters)), length);
}

QString TrelvanePasswordGenerator::generateRandomDigicode() {
    return drawFrom(view(kDigits, std::size(kDigits)), 6);
}

// An edit that adds or drops a character stops the build here.
static_assert(std::size(TrelvanePasswordGenerator::kWithSpecialCharacters) - 1 == 90);
static_assert(std::size(TrelvanePasswordGenerator::kWithoutSpecialCharacters) - 1 == 61);
static_assert(std::size(TrelvanePasswordGenerator::kDigits) - 1 == 10);

} // namespace trelvane
