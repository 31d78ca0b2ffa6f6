#pragma once
// The BIP-39 word lists (2048 words each, decomposed Unicode, UTF-8), embedded at build time.

#include <QStringView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace trelvane {

// One list: its words laid end to end in one text, and where each ends. No pointer per word, so
// the lists are read in place from the program's file, with nothing to fix up at start.
class Bip39WordList {
  public:
    static constexpr std::size_t kSize = 2048;

    constexpr Bip39WordList(const char *text, const std::uint16_t *ends)
        : m_text(text), m_ends(ends) {}

    static constexpr std::size_t size() { return kSize; }
    // The word at `index` (below kSize).
    constexpr std::string_view operator[](std::size_t index) const {
        const std::uint16_t begin = index == 0 ? 0 : m_ends[index - 1];
        return {m_text + begin, static_cast<std::size_t>(m_ends[index] - begin)};
    }

  private:
    const char *m_text;
    const std::uint16_t *m_ends;
};

namespace detail {
// A list's words end to end and the end of each, made by the compiler from the words as the
// generated source writes them, which are not kept in the program.
template <std::size_t Bytes> struct PackedWords {
    static_assert(Bytes < 65536, "word ends are 16-bit");
    std::array<char, Bytes> text{};
    std::array<std::uint16_t, Bip39WordList::kSize> ends{};
};

template <std::size_t Bytes>
consteval PackedWords<Bytes> pack(const std::array<std::string_view, Bip39WordList::kSize> &words) {
    PackedWords<Bytes> packed;
    std::size_t at = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (const char c : words[i]) {
            packed.text.at(at++) = c; // beyond Bytes: not a constant, so no build
        }
        packed.ends[i] = static_cast<std::uint16_t>(at);
    }
    if (at != Bytes) {
        throw "the words do not fill the text";
    }
    return packed;
}
} // namespace detail

// The list offered under a language key ("en", "fr", "zh_CN", ...), or null when there is none.
const Bip39WordList *bip39WordList(QStringView key);

} // namespace trelvane
