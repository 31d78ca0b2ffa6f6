#include "estimator/word_trie.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace trelvane::estimator {

WordTrie::WordTrie() : m_nodeStore(2), m_charStore(1, u'\0') {
    pointAtStores();
}

void WordTrie::pointAtStores() {
    m_nodes = m_nodeStore.data();
    m_chars = m_charStore.data();
    m_hits = m_hitStore.data();
    m_nodeCount = m_charStore.size();
    m_hitCount = m_hitStore.size();
}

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
    m_nodeStore.reserve(nodes + 1);
    m_charStore.reserve(nodes);
    m_hitStore.reserve(unique.size());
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
    m_charStore.push_back(u'\0');
    for (qsizetype depth = 0; !level.empty(); ++depth) {
        next.clear();
        for (auto [lo, hi] : level) {
            m_nodeStore.push_back({appended, static_cast<std::uint32_t>(m_hitStore.size())});
            while (lo < hi && unique[lo]->word.size() == depth) {
                m_hitStore.push_back({unique[lo]->dictionary, unique[lo]->rank});
                ++lo;
            }
            while (lo < hi) {
                const char16_t c = unique[lo]->word.at(depth).unicode();
                std::uint32_t end = lo + 1;
                while (end < hi && unique[end]->word.at(depth).unicode() == c) {
                    ++end;
                }
                m_charStore.push_back(c);
                next.push_back({lo, end});
                ++appended;
                lo = end;
            }
        }
        std::swap(level, next);
    }
    m_nodeStore.push_back({appended, static_cast<std::uint32_t>(m_hitStore.size())});
    pointAtStores();
}

namespace {

// An image: this header, the dictionaries' names (UTF-8, one per line) padded to eight bytes,
// then the nodes (one more than the nodes), the hits and the edges' code units.
struct ImageHeader {
    char magic[8];
    std::uint32_t nameBytes;
    std::uint32_t nodeCount;
    std::uint32_t hitCount;
    std::uint32_t unused;
};
constexpr char kImageMagic[8] = {'T', 'R', 'V', 'W', 'T', 'R', 'I', '1'};

std::size_t padded(std::size_t bytes) {
    return (bytes + 7) / 8 * 8;
}

} // namespace

QByteArray WordTrie::toImage(const QStringList &names) const {
    const QByteArray nameText = names.join(u'\n').toUtf8();
    ImageHeader header{};
    std::memcpy(header.magic, kImageMagic, sizeof kImageMagic);
    header.nameBytes = static_cast<std::uint32_t>(nameText.size());
    header.nodeCount = static_cast<std::uint32_t>(m_nodeCount);
    header.hitCount = static_cast<std::uint32_t>(m_hitCount);
    QByteArray image(reinterpret_cast<const char *>(&header), sizeof header);
    image += nameText;
    image.append(static_cast<qsizetype>(padded(nameText.size()) - nameText.size()), '\0');
    image.append(reinterpret_cast<const char *>(m_nodes),
                 static_cast<qsizetype>((m_nodeCount + 1) * sizeof(Node)));
    image.append(reinterpret_cast<const char *>(m_hits),
                 static_cast<qsizetype>(m_hitCount * sizeof(Hit)));
    image.append(reinterpret_cast<const char *>(m_chars),
                 static_cast<qsizetype>(m_nodeCount * sizeof(char16_t)));
    return image;
}

std::optional<WordTrie> WordTrie::fromImage(const void *image, std::size_t size,
                                            QStringList *names) {
    static_assert(sizeof(Node) == 8 && sizeof(Hit) == 8 && sizeof(ImageHeader) % 8 == 0);
    ImageHeader header;
    if (reinterpret_cast<std::uintptr_t>(image) % alignof(Node) != 0 || size < sizeof header) {
        return std::nullopt;
    }
    std::memcpy(&header, image, sizeof header);
    const auto *bytes = static_cast<const char *>(image);
    const std::size_t nodesAt = sizeof header + padded(header.nameBytes);
    const std::size_t hitsAt = nodesAt + (std::size_t{header.nodeCount} + 1) * sizeof(Node);
    const std::size_t charsAt = hitsAt + std::size_t{header.hitCount} * sizeof(Hit);
    if (std::memcmp(header.magic, kImageMagic, sizeof kImageMagic) != 0 || header.nodeCount == 0 ||
        charsAt + std::size_t{header.nodeCount} * sizeof(char16_t) != size) {
        return std::nullopt;
    }
    WordTrie trie(InPlace{});
    trie.m_nodes = reinterpret_cast<const Node *>(bytes + nodesAt);
    trie.m_hits = reinterpret_cast<const Hit *>(bytes + hitsAt);
    trie.m_chars = reinterpret_cast<const char16_t *>(bytes + charsAt);
    trie.m_nodeCount = header.nodeCount;
    trie.m_hitCount = header.hitCount;
    // The closing node ends every run: a truncated or foreign image is refused here.
    const Node &closing = trie.m_nodes[trie.m_nodeCount];
    if (closing.firstChild != header.nodeCount || closing.firstHit != header.hitCount) {
        return std::nullopt;
    }
    if (names) {
        *names = QString::fromUtf8(bytes + sizeof header, header.nameBytes).split(u'\n');
    }
    return trie;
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
