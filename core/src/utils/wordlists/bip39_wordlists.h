#pragma once
// The BIP-39 word lists (2048 words each, decomposed Unicode, UTF-8), embedded at build time.

#include <QStringView>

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

// The list offered under a language key ("en", "fr", "zh_CN", ...), or null when there is none.
const Bip39WordList *bip39WordList(QStringView key);

} // namespace trelvane
