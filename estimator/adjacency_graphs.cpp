/*
 * Turns tables of key texts into neighbour graphs and keeps the built-in graphs in one table for
 * the life of the program. The constructor walks a layout row by row, makes one key of each
 * non-empty cell, records the keys around it, and then points each character of the cell at that
 * key, which is what a lookup by character goes through. The layout functions only supply string
 * literals, and defaultGraphs pairs each of them with a name and a grid shape. The other two
 * lookups read that table, one by position and one by name, so its order and its names are part of
 * the contract.
 */
#include "estimator/adjacency_graphs.h"

#include <stdexcept>

namespace trelvane::estimator {

// On the slanted qwerty layout the key "aA" stands at column 1 of row 2. Its slots come out as
// empty, "qQ", "wW", "sS", "zZ" and empty, so it has six slots of which four hold a key.
AdjacencyGraph::AdjacencyGraph(QString name, const Layout &layout, bool slanted)
    : m_name(std::move(name)) {
    // Index 0 is a real key, so "no key" needs a value of its own. With the zeros of the member's
    // initialiser, unknown characters below 256 would resolve to the first key.
    m_small.fill(-1);
    // Rows differ in length, so x is checked against its own row. The coordinates are signed
    // because a neighbour of column or row 0 may lie at -1; anything off the layout reads as an
    // empty text.
    auto keyAt = [&](long x, long y) -> std::u16string_view {
        if (y < 0 || y >= static_cast<long>(layout.size()) || x < 0 ||
            x >= static_cast<long>(layout[static_cast<std::size_t>(y)].size())) {
            return {};
        }
        return layout[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    };
    // Neighbour offsets in slot order.
    static const std::vector<std::pair<int, int>> keyboard = {{-1, 0}, {0, -1}, {1, -1},
                                                              {1, 0},  {0, 1},  {-1, 1}};
    // On a square grid all eight surrounding cells count. y grows downwards, so {0, -1} is the key
    // above.
    static const std::vector<std::pair<int, int>> keypad = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1},
                                                            {1, 0},  {1, 1},   {0, 1},  {-1, 1}};
    const auto &offsets = slanted ? keyboard : keypad;
    for (std::size_t y = 0; y < layout.size(); ++y) {
        for (std::size_t x = 0; x < layout[y].size(); ++x) {
            const QString text = QString::fromUtf16(layout[y][x].data(),
                                                    static_cast<qsizetype>(layout[y][x].size()));
            // An empty cell makes no key, but it still takes up a column, which keeps the cells
            // after it aligned with the rows above and below.
            if (text.isEmpty()) {
                continue;
            }
            Key key{text, {}};
            for (const auto &[dx, dy] : offsets) {
                const std::u16string_view neighbour =
                    keyAt(static_cast<long>(x) + dx, static_cast<long>(y) + dy);
                Slot slot;
                for (std::size_t c = 0; c < neighbour.size() && c < 2; ++c) {
                    slot.chars[c] = neighbour[c];
                }
                if (!slot.empty()) {
                    // Counted once per character rather than once per key, because averageDegree
                    // divides by the number of characters: a key of two characters with four
                    // neighbours adds 8 here and 2 to the character count.
                    m_nonEmptySlots += static_cast<int>(text.size());
                }
                // Empty slots are stored too: a slot's position in this list is its direction, and
                // spatialMatchHelper compares those positions to count turns.
                key.neighbours.push_back(slot);
            }
            // The maps hold positions, not pointers, since m_keys may move its elements as it
            // grows. A character standing on two keys would resolve to the later one.
            const int index = static_cast<int>(m_keys.size());
            m_keys.push_back(std::move(key));
            for (QChar c : text) {
                if (c.unicode() < m_small.size()) {
                    m_small[c.unicode()] = index;
                } else {
                    m_large[c.unicode()] = index;
                }
                ++m_characterCount;
            }
        }
    }
}

// The pointers lead into m_keys, so they hold only as long as the graph does. Both characters of a
// key come with the same pointer.
std::vector<std::pair<char16_t, const AdjacencyGraph::Key *>> AdjacencyGraph::entries() const {
    std::vector<std::pair<char16_t, const Key *>> result;
    for (const Key &key : m_keys) {
        for (QChar c : key.text) {
            result.emplace_back(c.unicode(), &key);
        }
    }
    return result;
}

namespace {

using Layout = AdjacencyGraph::Layout;

// Each cell is a key's unshifted character followed by its shifted one.
const Layout &azertyMacLayout() {
    static const Layout layout = {
        {u"@#", u"&1", u"\u00e92", u"\"3", u"'4", u"(5", u"\u00a76", u"\u00e87", u"!8", u"\u00e79",
         u"\u00e00", u")\u00b0", u"-_"},
        {u"", u"aA", u"zZ", u"eE", u"rR", u"tT", u"yY", u"uU", u"iI", u"oO", u"pP", u"^\u00a8",
         u"$*"},
        {u"", u"qQ", u"sS", u"dD", u"fF", u"gG", u"hH", u"jJ", u"kK", u"lL", u"mM", u"\u00f9%",
         u"`\u00a3"},
        {u"<>", u"wW", u"xX", u"cC", u"vV", u"bB", u"nN", u",?", u";.", u":/", u"=+"},
    };
    return layout;
}

const Layout &azertyPcLayout() {
    static const Layout layout = {
        {u"\u00b2", u"&1", u"\u00e92", u"\"3", u"'4", u"(5", u"-6", u"\u00e87", u"_8", u"\u00e79",
         u"\u00e00", u")\u00b0", u"=+"},
        {u"", u"aA", u"zZ", u"eE", u"rR", u"tT", u"yY", u"uU", u"iI", u"oO", u"pP", u"^\u00a8",
         u"$\u00a3"},
        {u"", u"qQ", u"sS", u"dD", u"fF", u"gG", u"hH", u"jJ", u"kK", u"lL", u"mM", u"\u00f9%"},
        {u"<>", u"wW", u"xX", u"cC", u"vV", u"bB", u"nN", u",?", u";.", u":/", u"!\u00a7"},
    };
    return layout;
}

const Layout &qwertyLayout() {
    static const Layout layout = {
        {u"`~", u"1!", u"2@", u"3#", u"4$", u"5%", u"6^", u"7&", u"8*", u"9(", u"0)", u"-_", u"=+"},
        {u"", u"qQ", u"wW", u"eE", u"rR", u"tT", u"yY", u"uU", u"iI", u"oO", u"pP", u"[{", u"]}",
         u"\\|"},
        {u"", u"aA", u"sS", u"dD", u"fF", u"gG", u"hH", u"jJ", u"kK", u"lL", u";:", u"'\""},
        {u"", u"zZ", u"xX", u"cC", u"vV", u"bB", u"nN", u"mM", u",<", u".>", u"/?"},
    };
    return layout;
}

const Layout &dvorakLayout() {
    static const Layout layout = {
        {u"`~", u"1!", u"2@", u"3#", u"4$", u"5%", u"6^", u"7&", u"8*", u"9(", u"0)", u"[{", u"]}"},
        {u"", u"'\"", u",<", u".>", u"pP", u"yY", u"fF", u"gG", u"cC", u"rR", u"lL", u"/?", u"=+",
         u"\\|"},
        {u"", u"aA", u"oO", u"eE", u"uU", u"iI", u"dD", u"hH", u"tT", u"nN", u"sS", u"-_"},
        {u"", u";:", u"qQ", u"jJ", u"kK", u"xX", u"bB", u"mM", u"wW", u"vV", u"zZ"},
    };
    return layout;
}

const Layout &keypadLayout() {
    // Keypad keys have a single character, so the second place of each slot stays 0. The "0" in
    // column 1 touches "1", "2", "3" and ".".
    static const Layout layout = {
        {u"", u"/", u"*", u"-"}, {u"7", u"8", u"9", u"+"}, {u"4", u"5", u"6"},
        {u"1", u"2", u"3"},      {u"", u"0", u"."},
    };
    return layout;
}

const Layout &macKeypadLayout() {
    static const Layout layout = {
        {u"", u"=", u"/", u"*"}, {u"7", u"8", u"9", u"-"}, {u"4", u"5", u"6", u"+"},
        {u"1", u"2", u"3"},      {u"", u"0", u"."},
    };
    return layout;
}

} // namespace

const GraphTable &defaultGraphs() {
    static const GraphTable graphs = {
        std::make_shared<const AdjacencyGraph>(QStringLiteral("azertyMac"), azertyMacLayout(),
                                               true),
        std::make_shared<const AdjacencyGraph>(QStringLiteral("azertyPC"), azertyPcLayout(), true),
        std::make_shared<const AdjacencyGraph>(QStringLiteral("qwerty"), qwertyLayout(), true),
        std::make_shared<const AdjacencyGraph>(QStringLiteral("dvorak"), dvorakLayout(), true),
        std::make_shared<const AdjacencyGraph>(QStringLiteral("keypad"), keypadLayout(), false),
        std::make_shared<const AdjacencyGraph>(QStringLiteral("mac_keypad"), macKeypadLayout(),
                                               false),
    };
    return graphs;
}

GraphTable zxcvbnGraphs() {
    const GraphTable &all = defaultGraphs();
    // Drops the two azerty graphs by position, so they must stay first in defaultGraphs. The copy
    // shares the graphs themselves.
    return GraphTable(all.begin() + 2, all.end());
}

// The comparison is exact, case included: "azertyPC" is found and "azertypc" throws. The reference
// stays valid because the table is static and constant.
const AdjacencyGraph &graphNamed(const QString &name) {
    for (const auto &graph : defaultGraphs()) {
        if (graph->name() == name) {
            return *graph;
        }
    }
    throw std::out_of_range("no keyboard graph of that name");
}

} // namespace trelvane::estimator
