#pragma once
// A compact, immutable prefix tree over UTF-16 code units that holds the words of several ranked
// dictionaries at once. Walking it from one position of a text finds, in a single pass, every
// dictionary word that starts there, instead of looking up each substring in each list.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace trelvane::estimator {

class WordTrie {
  public:
    struct Entry {
        QString word;
        int dictionary = 0; // index of the word's dictionary
        int rank = 0;
    };
    struct Hit {
        int dictionary;
        int rank;
    };

    WordTrie();
    // A word listed twice in the same dictionary keeps the last of its ranks.
    explicit WordTrie(std::vector<Entry> entries);
    // The tree is read in place through pointers into its arrays: moved, never copied.
    WordTrie(WordTrie &&) = default;
    WordTrie &operator=(WordTrie &&) = default;
    WordTrie(const WordTrie &) = delete;
    WordTrie &operator=(const WordTrie &) = delete;

    // The tree as one block of bytes, with `names` (the dictionaries' names) before it, for a
    // tree built once at compile time.
    QByteArray toImage(const QStringList &names) const;
    // A tree read in place from an image that outlives it (one compiled into the program, whose
    // pages are then read from the program's file as they are walked, not built and held in the
    // heap); nothing when the image is not one `toImage` made. The names are put in `names`.
    static std::optional<WordTrie> fromImage(const void *image, std::size_t size,
                                             QStringList *names);

    // The node reached from `node` by the code unit `c`, or 0 when there is none (0 is the root,
    // which no edge reaches).
    std::uint32_t child(std::uint32_t node, char16_t c) const {
        std::uint32_t lo = m_nodes[node].firstChild;
        const std::uint32_t end = m_nodes[node + 1].firstChild;
        if (end - lo <= 8) {
            for (std::uint32_t k = lo; k < end; ++k) {
                if (m_chars[k] == c) {
                    return k;
                }
            }
            return 0;
        }
        std::uint32_t hi = end;
        while (lo < hi) {
            const std::uint32_t mid = (lo + hi) / 2;
            if (m_chars[mid] < c) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return lo < end && m_chars[lo] == c ? lo : 0;
    }
    // Dictionaries that hold the word ending at `node`, in dictionary order.
    const Hit *hitsBegin(std::uint32_t node) const { return m_hits + m_nodes[node].firstHit; }
    const Hit *hitsEnd(std::uint32_t node) const { return m_hits + m_nodes[node + 1].firstHit; }

    std::optional<int> rank(int dictionary, QStringView word) const;
    std::size_t nodeCount() const { return m_nodeCount; }

  private:
    // Nodes are numbered level by level, so the children of a node, and the words that end at
    // it, run up to where the next node's begin: two numbers a node (and one node more at the
    // end) instead of their counts beside them.
    struct Node {
        std::uint32_t firstChild = 0;
        std::uint32_t firstHit = 0;
    };

    struct InPlace {};
    explicit WordTrie(InPlace) {}

    // A tree built at run time holds its arrays; one read from an image only points into it.
    std::vector<Node> m_nodeStore;
    std::vector<char16_t> m_charStore;
    std::vector<Hit> m_hitStore;
    void pointAtStores();

    const Node *m_nodes = nullptr;     // one more than the nodes: where the last node's run ends
    const char16_t *m_chars = nullptr; // the code unit on the edge into each node
    const Hit *m_hits = nullptr;
    std::size_t m_nodeCount = 0;
    std::size_t m_hitCount = 0;
};

} // namespace trelvane::estimator
