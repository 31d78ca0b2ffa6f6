/*
 * Draws passphrases from word lists with libsodium's random generator and also gives out whole
 * lists. A locale becomes a list key through a fixed table, the key picks the list, and English
 * answers when no list has that key. A password length becomes a word count through a second
 * table. Nothing is kept between calls: the tables are constants, and a call works out its list
 * and count afresh.
 */
#include "utils/passphrase.h"

#include "cryptography/secure_bytes.h"
#include "utils/wordlists/bip39_wordlists.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <utility>

namespace trelvane {

namespace {

// Locales of the languages that have a word list. Locales of other languages need no row: an
// unknown locale falls back to English, which is where their rows lead too.
constexpr std::pair<std::u16string_view, std::u16string_view> kLocaleTable[] = {
    {u"en_AU", u"en"},    {u"en_BZ", u"en"},    {u"en_CA", u"en"},    {u"en_IE", u"en"},
    {u"en_JM", u"en"},    {u"en_NZ", u"en"},    {u"en_PH", u"en"},    {u"en_ZA", u"en"},
    {u"en_TT", u"en"},    {u"en_VI", u"en"},    {u"en_GB", u"en"},    {u"en_US", u"en"},
    {u"en_ZW", u"en"},    {u"fr_BE", u"fr"},    {u"fr_CA", u"fr"},    {u"fr_FR", u"fr"},
    {u"fr_LU", u"fr"},    {u"fr_MC", u"fr"},    {u"fr_CH", u"fr"},    {u"cs_CZ", u"cs"},
    {u"it_IT", u"it"},    {u"it_CH", u"it"},    {u"ja_JP", u"ja"},    {u"ko_KR", u"ko"},
    {u"pt_BR", u"pt"},    {u"pt_PT", u"pt"},    {u"es_AR", u"es"},    {u"es_BO", u"es"},
    {u"es_CL", u"es"},    {u"es_CO", u"es"},    {u"es_CR", u"es"},    {u"es_DO", u"es"},
    {u"es_EC", u"es"},    {u"es_SV", u"es"},    {u"es_GT", u"es"},    {u"es_HN", u"es"},
    {u"es_MX", u"es"},    {u"es_NI", u"es"},    {u"es_PA", u"es"},    {u"es_PY", u"es"},
    {u"es_PE", u"es"},    {u"es_PR", u"es"},    {u"es_ES", u"es"},    {u"es_UY", u"es"},
    {u"es_VE", u"es"},    {u"zh_CN", u"zh_CN"}, {u"zh_SG", u"zh_CN"}, {u"zh_TW", u"zh_TW"},
    {u"zh_HK", u"zh_TW"}, {u"zh_MO", u"zh_TW"},
};

// Index = password length - 1.
constexpr std::array<int, 30> kWordCounts = {1,  1,  2,  2,  3,  4,  4,  5,  6,  6,
                                             7,  7,  8,  9,  9,  10, 10, 11, 12, 12,
                                             13, 13, 14, 14, 15, 15, 16, 17, 17, 18};
// Used for lengths the table does not cover; lengths 19 and 20 give the same count.
constexpr int kDefaultWordCount = 12;

// The English list must exist, as it is dereferenced without a check.
const Bip39WordList &listOfLocale(const QString &locale) {
    const Bip39WordList *list = bip39WordList(Passphrase::languageCodeOfLocale(locale));
    return list ? *list : *bip39WordList(u"en");
}

// The size is passed along because a string_view need not end in a null character.
QString wordAt(const Bip39WordList &list, std::size_t index) {
    const std::string_view word = list[index];
    return QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()));
}

} // namespace

// The whole locale must match, letter case included. A bare list key such as "ja" has no row and
// comes back unchanged, which lets callers name a list directly.
QString Passphrase::languageCodeOfLocale(const QString &locale) {
    for (const auto &[name, code] : kLocaleTable) {
        if (QStringView(locale) == name) {
            return QString::fromUtf16(code.data(), static_cast<qsizetype>(code.size()));
        }
    }
    return locale;
}

int Passphrase::nbWordsFromPasswordLengthEquivalent(int passwordLength) {
    // Tested before the subtraction, so that a length of zero or less cannot become a huge index.
    // A length of 8 reads index 7, which gives 5 words.
    if (passwordLength < 1 || passwordLength > static_cast<int>(kWordCounts.size())) {
        return kDefaultWordCount;
    }
    return kWordCounts[static_cast<std::size_t>(passwordLength - 1)];
}

QStringList Passphrase::wordList(const QString &locale) {
    const Bip39WordList &list = listOfLocale(locale);
    QStringList words;
    words.reserve(static_cast<qsizetype>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
        words.append(wordAt(list, i));
    }
    return words;
}

QString Passphrase::generate(const QString &locale, int equivalentPasswordLength) {
    ensureSodiumInitialized();
    const Bip39WordList &list = listOfLocale(locale);
    const int count = nbWordsFromPasswordLengthEquivalent(equivalentPasswordLength);
    QStringList words;
    words.reserve(count);
    // The draws are independent, so a word may come up twice.
    for (int i = 0; i < count; ++i) {
        // 2048 divides 65536, so the low eleven bits of two random bytes are uniform.
        std::array<std::uint8_t, 2> bytes{};
        randombytes_buf(bytes.data(), bytes.size());
        // Bytes 0x9A and 0xBC make 0x9ABC, of which the mask leaves 0x2BC, word 700. The result
        // lies between 0 and 2047, so the list must hold 2048 words.
        const std::size_t index = ((std::size_t{bytes[0]} << 8) | bytes[1]) & 0x7FF;
        words.append(wordAt(list, index));
    }
    return words.join(u'-');
}

} // namespace trelvane
