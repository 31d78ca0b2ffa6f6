#include "estimator/word_trie.h"

#include <algorithm>
#include <unordered_map>

namespace trelvane::estimator {

WordTrie::WordTrie() : m_nodes(1), m_chars(1, u'\0') {}

WordTrie::WordTrie(std::vector<Entry> entries) : WordTrie() {
    std::vector<const Entry *> sorted;
    sorted.reserve(entries.size());
    for (const Entry &e : entries) {
        if (!e.word.isEmpty()) {
            sorted.push_back(&e);
        }
    }
    // Stable, so that of two entries of one word in one dictionary the later (last rank) comes
    // second and replaces the first below.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry *a, const Entry *b) {
        const int c = QStringView(a->word).compare(QStringView(b->word));
        return c < 0 || (c == 0 && a->dictionary < b->dictionary);
    });
    std::vector<const Entry *> unique;
    unique.reserve(sorted.size());
    for (const Entry *e : sorted) {
        if (!unique.empty() && unique.back()->dictionary == e->dictionary &&
            unique.back()->word == e->word) {
            unique.back() = e;
        } else {
            unique.push_back(e);
        }
    }
    m_nodes.reserve(unique.size() * 3);
    m_chars.reserve(unique.size() * 3);
    m_hits.reserve(unique.size());
    build(0, unique, 0, unique.size(), 0);
}

// Words in [lo, hi) share their first `depth` code units, the path to `node`; shorter words sort
// first, so the words that end here open the range.
void WordTrie::build(std::uint32_t node, const std::vector<const Entry *> &sorted, std::size_t lo,
                     std::size_t hi, qsizetype depth) {
    m_nodes[node].firstHit = static_cast<std::uint32_t>(m_hits.size());
    while (lo < hi && sorted[lo]->word.size() == depth) {
        m_hits.push_back({sorted[lo]->dictionary, sorted[lo]->rank});
        ++lo;
    }
    m_nodes[node].hitCount = static_cast<std::uint32_t>(m_hits.size()) - m_nodes[node].firstHit;
    // One child per distinct next code unit, allocated side by side so lookups scan one block.
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    for (std::size_t k = lo; k < hi;) {
        const char16_t c = sorted[k]->word.at(depth).unicode();
        std::size_t end = k + 1;
        while (end < hi && sorted[end]->word.at(depth).unicode() == c) {
            ++end;
        }
        groups.emplace_back(k, end);
        k = end;
    }
    const auto first = static_cast<std::uint32_t>(m_nodes.size());
    m_nodes[node].firstChild = first;
    m_nodes[node].childCount = static_cast<std::uint32_t>(groups.size());
    for (const auto &g : groups) {
        m_nodes.emplace_back();
        m_chars.push_back(sorted[g.first]->word.at(depth).unicode());
    }
    for (std::size_t k = 0; k < groups.size(); ++k) {
        build(first + static_cast<std::uint32_t>(k), sorted, groups[k].first, groups[k].second,
              depth + 1);
    }
}

std::optional<int> WordTrie::rank(int dictionary, QStringView word) const {
    if (word.isEmpty()) {
        return std::nullopt;
    }
    std::uint32_t node = 0;
    for (QChar c : word) {
        node = child(node, c.unicode());
        if (node == 0) {
            return std::nullopt;
        }
    }
    for (const Hit *h = hitsBegin(node); h != hitsEnd(node); ++h) {
        if (h->dictionary == dictionary) {
            return h->rank;
        }
    }
    return std::nullopt;
}

} // namespace trelvane::estimator
