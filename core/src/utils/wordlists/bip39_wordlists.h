#pragma once
// The BIP-39 word lists (2048 words each, decomposed Unicode, UTF-8), embedded at build time.

#include <QStringView>

#include <array>
#include <string_view>

namespace trelvane {

using Bip39WordList = std::array<std::string_view, 2048>;

// The list offered under a language key ("en", "fr", "zh_CN", ...), or null when there is none.
const Bip39WordList *bip39WordList(QStringView key);

} // namespace trelvane
