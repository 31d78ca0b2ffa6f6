#include "estimator/word_trie.h"

#include <algorithm>
#include <unordered_map>

namespace trelvane::estimator {

WordTrie::WordTrie() : m_nodes(2), m_chars(1, u'\0') {}

WordTrie::WordTrie(std::vector<Entry> entries) {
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
    // In sorted order each word adds a node for every code unit past what it shares with the
    // word before it: the arrays are sized once, exactly.
    std::size_t nodes = 1;
    for (const Entry *e : sorted) {
        if (!unique.empty() && unique.back()->dictionary == e->dictionary &&
            unique.back()->word == e->word) {
            unique.back() = e;
            continue;
        }
        if (unique.empty()) {
            nodes += static_cast<std::size_t>(e->word.size());
        } else {
            const QString &before = unique.back()->word;
            const qsizetype common = std::min(before.size(), e->word.size());
            qsizetype shared = 0;
            while (shared < common && before.at(shared) == e->word.at(shared)) {
                ++shared;
            }
            nodes += static_cast<std::size_t>(e->word.size() - shared);
        }
        unique.push_back(e);
    }
    sorted = decltype(sorted)();
    m_nodes.reserve(nodes + 1);
    m_chars.reserve(nodes);
    m_hits.reserve(unique.size());
    // Level by level: a node's words [lo, hi) share its path of `depth` code units; shorter words
    // sort first, so the words that end at the node open its range. Its children are appended in
    // the order the nodes are visited, which keeps each node's children side by side and the
    // runs in node order. Only two levels are held at a time.
    struct Pending {
        std::uint32_t lo;
        std::uint32_t hi;
    };
    std::vector<Pending> level{{0, static_cast<std::uint32_t>(unique.size())}};
    std::vector<Pending> next;
    std::uint32_t appended = 1;
    m_chars.push_back(u'\0');
    for (qsizetype depth = 0; !level.empty(); ++depth) {
        next.clear();
        for (auto [lo, hi] : level) {
            m_nodes.push_back({appended, static_cast<std::uint32_t>(m_hits.size())});
            while (lo < hi && unique[lo]->word.size() == depth) {
                m_hits.push_back({unique[lo]->dictionary, unique[lo]->rank});
                ++lo;
            }
            while (lo < hi) {
                const char16_t c = unique[lo]->word.at(depth).unicode();
                std::uint32_t end = lo + 1;
                while (end < hi && unique[end]->word.at(depth).unicode() == c) {
                    ++end;
                }
                m_chars.push_back(c);
                next.push_back({lo, end});
                ++appended;
                lo = end;
            }
        }
        std::swap(level, next);
    }
    m_nodes.push_back({appended, static_cast<std::uint32_t>(m_hits.size())});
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
