#pragma once
// Keyboard and keypad adjacency graphs for the spatial matcher.

#include <QString>

#include <array>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trelvane::estimator {

// One graph: every character of a key maps to the key's neighbour slots. A slot is empty (no key
// in that direction) or holds the neighbouring key's text, unshifted character first.
class AdjacencyGraph {
  public:
    struct Slot {
        char16_t chars[2] = {0, 0}; // 0: no character
        bool empty() const { return chars[0] == 0; }
        // 0 or 1: the character's place in the key's text; -1 when the key lacks it.
        int indexOf(char16_t c) const { return chars[0] == c ? 0 : (chars[1] == c ? 1 : -1); }
    };
    struct Key {
        QString text;
        std::vector<Slot> neighbours;
    };
    // A layout: rows of key texts ("" where no key stands), indexed by column.
    using Layout = std::vector<std::vector<std::u16string_view>>;

    // `slanted`: a keyboard (six slots, each row half a key right of the row above); otherwise a
    // keypad on a square grid (eight slots).
    AdjacencyGraph(QString name, const Layout &layout, bool slanted);

    const QString &name() const { return m_name; }
    // The slots of the key holding `c`, or nullptr when the layout has no such character.
    const Key *keyOf(char16_t c) const {
        if (c < m_small.size()) {
            const int k = m_small[c];
            return k < 0 ? nullptr : &m_keys[static_cast<std::size_t>(k)];
        }
        const auto it = m_large.find(c);
        return it == m_large.end() ? nullptr : &m_keys[static_cast<std::size_t>(it->second)];
    }
    // Characters in the graph and non-empty slots over all of them.
    int characterCount() const { return m_characterCount; }
    int nonEmptySlotCount() const { return m_nonEmptySlots; }
    // `calc_average_degree`.
    double averageDegree() const {
        return static_cast<double>(m_nonEmptySlots) / static_cast<double>(m_characterCount);
    }
    // Every character of the graph with its key, for inspection.
    std::vector<std::pair<char16_t, const Key *>> entries() const;

  private:
    QString m_name;
    std::vector<Key> m_keys;
    std::array<int, 256> m_small{};
    std::unordered_map<char16_t, int> m_large;
    int m_characterCount = 0;
    int m_nonEmptySlots = 0;
};

using GraphTable = std::vector<std::shared_ptr<const AdjacencyGraph>>;

// `GRAPHS`: azertyMac, azertyPC, qwerty, dvorak, keypad, mac_keypad, built on first use.
const GraphTable &defaultGraphs();
// The four graphs zxcvbn publishes, in its order: qwerty, dvorak, keypad, mac_keypad.
GraphTable zxcvbnGraphs();
const AdjacencyGraph &graphNamed(const QString &name);

} // namespace trelvane::estimator
