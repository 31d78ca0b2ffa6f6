#pragma once
// Passphrases of BIP-39 words in the user's language, as strong as a password of a given length.

#include <QString>
#include <QStringList>

namespace trelvane {

class Passphrase {
  public:
    // Words of the locale's list ("fr_CA", or a bare list key such as "ja"), joined by "-"; as
    // many words as a password of `equivalentPasswordLength` characters is worth (12 outside 1-30).
    [[nodiscard]] static QString generate(const QString &locale, int equivalentPasswordLength);
    // The 2048 words used for `locale`: its language's list, else English.
    [[nodiscard]] static QStringList wordList(const QString &locale);
    // The word count matching a password length.
    [[nodiscard]] static int nbWordsFromPasswordLengthEquivalent(int passwordLength);
    // The list key a locale leads to ("fr_CA" gives "fr"); the locale itself when not in the table.
    [[nodiscard]] static QString languageCodeOfLocale(const QString &locale);
};

} // namespace trelvane
