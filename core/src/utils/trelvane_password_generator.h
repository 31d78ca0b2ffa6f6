#pragma once
// Random passwords, random strings and PIN codes, drawn from the platform's secure random source.

#include <QString>

namespace trelvane {

class TrelvanePasswordGenerator {
  public:
    // Note: the capital letters leave out Y, and the digits put 0 last.
    static constexpr char16_t kWithSpecialCharacters[] =
        u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXZ1234567890~!@#$%^&*,=?._+-(){}[]|:;<>/"
        u"\\";
    static constexpr char16_t kWithoutSpecialCharacters[] =
        u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXZ1234567890";
    static constexpr char16_t kDigits[] = u"1234567890";

    // `length` characters of the 90-character alphabet holding at least one lower-case letter, one
    // capital, one digit and one special character. Throws std::invalid_argument below 4.
    [[nodiscard]] static QString generateRandomPassword(int length);
    // `length` characters of the 61-character alphabet holding at least one lower-case letter, one
    // capital and one digit. Throws std::invalid_argument below 3.
    [[nodiscard]] static QString generateRandomPasswordWithoutSpecialCharacters(int length);
    // `length` characters of the 61-character alphabet, no class requirement.
    [[nodiscard]] static QString generateSecureRandomString(int length);
    // Six digits; may start with 0.
    [[nodiscard]] static QString generateRandomDigicode();
};

} // namespace trelvane
