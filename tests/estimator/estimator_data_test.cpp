// The built-in word lists, ranked dictionaries and keyboard graphs.

#include "node_tool.h"

#include "estimator/adjacency_graphs.h"
#include "estimator/frequency_lists.h"
#include "estimator/ranked_dictionaries.h"
#include "estimator/scoring.h"

#include <QSet>

#include <cstring>

#include <tuple>

#include <gtest/gtest.h>

using namespace trelvane::estimator;

namespace {

// Checks the estimator's built-in data in layers. The word lists are compared with fixed sizes,
// ends and proportions; the ranked dictionaries and their word tree are then compared with ranks
// rebuilt from those lists, and a small tree is written to bytes and read back. The keyboard
// graphs are checked for sizes and for neighbours that point back at each other, and those shared
// with a published set are compared with what a Node script prints. List and graph order is part
// of the contract, since tests address both by position.
struct ListFacts {
    const char *name;
    int count;
    const char *first;
    const char *last;
};

} // namespace

TEST(FrequencyListsTest, ListsHaveTheirNamesSizesAndEnds) {
    const ListFacts facts[] = {
        {"french_passwords_top20000", 13301, "123456", nullptr},
        {"passwords", 30000, "123456", "geekboy"},
        {"english_wikipedia", 30000, "the", "evaporator"},
        {"female_names", 3712, "mary", "allyn"},
        {"surnames", 10000, "smith", "bonnette"},
        {"us_tv_and_film", 19160, "you", "a'right"},
        {"male_names", 983, "james", "alonso"},
    };
    const auto &lists = frequencyLists();
    // Must hold before the loop, which uses the position in the lists as index into the seven
    // facts.
    ASSERT_EQ(lists.size(), 7u);
    qsizetype total = 0;
    for (std::size_t k = 0; k < lists.size(); ++k) {
        SCOPED_TRACE(facts[k].name);
        EXPECT_EQ(lists[k].name, QLatin1String(facts[k].name));
        // Stops the test on a wrong size, so front() and back() below are not called on an empty
        // list.
        ASSERT_EQ(lists[k].words.size(), facts[k].count);
        EXPECT_EQ(lists[k].words.front(), QLatin1String(facts[k].first));
        // Null for the French list, whose last word is left unchecked here.
        if (facts[k].last) {
            EXPECT_EQ(lists[k].words.back(), QLatin1String(facts[k].last));
        }
        total += lists[k].words.size();
        QSet<QString> seen;
        for (const QString &word : lists[k].words) {
            ASSERT_FALSE(word.isEmpty());
            ASSERT_EQ(word, word.toLower()) << word.toStdString();
            ASSERT_FALSE(word.contains(u','));
            // A repeated word would keep its last rank only, and ranks would no longer match list
            // positions.
            ASSERT_FALSE(seen.contains(word)) << "twice: " << word.toStdString();
            seen.insert(word);
        }
    }
    EXPECT_EQ(total, 107156);
    EXPECT_EQ(lists[1].words.mid(0, 4), (QStringList{"123456", "password", "12345678", "qwerty"}));
    EXPECT_EQ(lists[2].words.mid(0, 4), (QStringList{"the", "of", "and", "in"}));
}

TEST(FrequencyListsTest, EnglishListsShareNoWord) {
    const auto &lists = frequencyLists();
    QSet<QString> all;
    qsizetype count = 0;
    // Starts at 1 to leave out the French list, which does share words with the others: "123456"
    // opens both it and the passwords list.
    for (std::size_t k = 1; k < lists.size(); ++k) {
        for (const QString &w : lists[k].words) {
            all.insert(w);
        }
        count += lists[k].words.size();
    }
    // The set drops repeats, so its size equals the summed sizes only if no word occurs twice.
    // Here that is 107156 - 13301 = 93855 words.
    EXPECT_EQ(all.size(), count);
}

TEST(FrequencyListsTest, FrenchListHasTheDescribedForm) {
    const QStringList &french = frequencyLists()[0].words;
    const QString punctuation = QStringLiteral("!$&'*+-.;<>?^_~@");
    int accented = 0;
    int digits = 0;
    int letters = 0;
    QSet<QChar> punctuationSeen;
    for (const QString &w : french) {
        ASSERT_GE(w.size(), 3) << w.toStdString();
        ASSERT_LE(w.size(), 32) << w.toStdString();
        bool allDigits = true;
        bool allLetters = true;
        for (QChar c : w) {
            const bool digit = c >= u'0' && c <= u'9';
            const bool letter = c >= u'a' && c <= u'z';
            // One character of another kind clears the flag for the rest of the word.
            allDigits &= digit;
            allLetters &= letter;
            // The accented letter is accepted here, but both flags are already cleared, so its
            // word counts neither as digits nor as letters.
            if (c == QChar(0xe9)) {
                continue;
            }
            if (!digit && !letter) {
                ASSERT_TRUE(punctuation.contains(c)) << w.toStdString();
                punctuationSeen.insert(c);
            }
        }
        accented += w.contains(QChar(0xe9));
        digits += allDigits;
        letters += allLetters;
    }
    EXPECT_EQ(accented, 1);
    // The assertion in the loop allows no mark outside the string, so equal sizes mean that each
    // of its 16 marks occurs in some word.
    EXPECT_EQ(punctuationSeen.size(), punctuation.size());
    // Our derivation of the list (estimator/data/README.md) gives these proportions.
    EXPECT_EQ(digits, 4347);
    // No word is in both counts, as each has at least 3 characters. The two make 4347 + 6453 =
    // 10800, which leaves 2501 of the 13301 words mixed or with other characters.
    EXPECT_EQ(letters, 6453);
}

TEST(RankedDictionariesTest, RanksFollowListPositions) {
    const RankedDictionaries dictionaries = RankedDictionaries::builtIn();
    EXPECT_EQ(dictionaries.names().size(), 7);
    for (const auto &list : frequencyLists()) {
        // Ranks start at 1, so the last word of a list has the list's size as its rank.
        EXPECT_EQ(dictionaries.rank(list.name, list.words.front()), 1);
        EXPECT_EQ(dictionaries.rank(list.name, list.words.back()), list.words.size());
    }
    EXPECT_EQ(dictionaries.rank(QStringLiteral("french_passwords_top20000"),
                                frequencyLists()[0].words.back()),
              13301);
    // An unknown word gives an empty optional and not a rank of 0.
    EXPECT_EQ(dictionaries.rank(QStringLiteral("passwords"), u"no such word here"), std::nullopt);
}

// The tree compiled into the program, against the lists it was built from.
TEST(RankedDictionariesTest, EveryWordIsFoundWithItsRankAndWalksFindWhatTheListsHold) {
    const std::vector<FrequencyList> lists = splitFrequencyLists();
    const RankedDictionaries dictionaries = RankedDictionaries::builtIn();
    std::vector<RankedDictionary> plain;
    for (const auto &list : lists) {
        // Keeps the order of the lists, so d means the same list in both vectors.
        plain.push_back(buildRankedDict(list.words));
    }
    for (std::size_t d = 0; d < lists.size(); ++d) {
        for (const QString &word : lists[d].words) {
            // value() gives 0 for a word it does not hold, and an empty optional does not equal 0,
            // so a word missing on either side fails.
            ASSERT_EQ(dictionaries.rank(lists[d].name, word), plain[d].value(word))
                << word.toStdString();
        }
    }
    // Every word starting at each position of these texts, against a lookup of each prefix.
    const QStringList texts{QStringLiteral("passwordmonkey123"), QStringLiteral("Tr0ub4dor&3"),
                            QStringLiteral("motdepasse soleil"), QStringLiteral("zzzzqqqq"),
                            QStringLiteral("\u00e9t\u00e9jean-pierre")};
    for (const QString &text : texts) {
        for (qsizetype at = 0; at < text.size(); ++at) {
            std::vector<std::tuple<qsizetype, int, int>> found;
            // Gets the rest of the text from this position and reports the words that start
            // exactly there. At position 0 of the first text, "password" comes with length 8 and
            // rank 2, its place in the passwords list.
            dictionaries.forEachWordAt(
                text.constData() + at, text.size() - at,
                [&](qsizetype length, int d, int rank) { found.emplace_back(length, d, rank); });
            std::vector<std::tuple<qsizetype, int, int>> expected;
            // The vectors are compared in order, so the walk has to report shorter words first
            // and, for one length, the lower dictionary first.
            for (qsizetype length = 1; at + length <= text.size(); ++length) {
                for (std::size_t d = 0; d < lists.size(); ++d) {
                    const int rank = plain[d].value(text.mid(at, length));
                    // Ranks start at 1, which leaves 0 free to mean that the prefix is not a word
                    // of this list.
                    if (rank != 0) {
                        expected.emplace_back(length, static_cast<int>(d), rank);
                    }
                }
            }
            EXPECT_EQ(found, expected) << text.toStdString() << " at " << at;
        }
    }
}

TEST(WordTrieTest, AnImageReadsBackAndAnyOtherBytesAreRefused) {
    // Each entry is a word, its dictionary and its rank there. The words share their beginnings on
    // purpose: "ro" is a word on the way to the other two, while "ros" is a mere step on that way.
    const WordTrie trie({{QStringLiteral("rose"), 0, 1},
                         {QStringLiteral("rosa"), 1, 7},
                         {QStringLiteral("ro"), 0, 2}});
    const QByteArray image = trie.toImage({QStringLiteral("first"), QStringLiteral("second")});
    // Read in place, as the program reads the one compiled in: the bytes must stay aligned.
    std::vector<std::uint64_t> aligned(static_cast<std::size_t>(image.size() + 7) / 8);
    // The vector's length was rounded up to whole 8-byte words, so an image of 25 bytes would get
    // 4 words and the copy fits.
    std::memcpy(aligned.data(), image.constData(), static_cast<std::size_t>(image.size()));
    QStringList names;
    const auto read =
        WordTrie::fromImage(aligned.data(), static_cast<std::size_t>(image.size()), &names);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(names, (QStringList{"first", "second"}));
    EXPECT_EQ(read->nodeCount(), trie.nodeCount());
    EXPECT_EQ(read->rank(0, u"rose"), 1);
    EXPECT_EQ(read->rank(1, u"rosa"), 7);
    EXPECT_EQ(read->rank(0, u"ro"), 2);
    // A hit belongs to its dictionary: "ro" is a word of dictionary 0 and must stay unknown in 1.
    EXPECT_EQ(read->rank(1, u"ro"), std::nullopt);
    EXPECT_EQ(read->rank(0, u"ros"), std::nullopt);

    QByteArray wrongMagic = image;
    // Writing detaches the copy from the data it shares with image, which the cases below still
    // need unchanged.
    wrongMagic[0] = 'X';
    // The closing node comes before the three words' hits and the edges' code units.
    QByteArray badClosing = image;
    // Counts back from the end: 2 bytes per node for the code units, 3 * 8 bytes for the hits,
    // then the 8 bytes of the closing node. Flipping one bit there keeps the length, so the
    // refusal has to come from the content.
    badClosing[image.size() - static_cast<qsizetype>(2 * trie.nodeCount()) - 3 * 8 - 8] ^= 1;
    const struct {
        const char *what;
        QByteArray bytes;
    } refused[] = {{"truncated", image.left(image.size() - 2)},
                   {"longer", image + QByteArray(8, '\0')},
                   {"foreign", wrongMagic},
                   {"header only", image.left(24)},
                   {"closing node changed", badClosing}};
    for (const auto &[what, bytes] : refused) {
        // Copied into aligned storage like the good image, so that a refusal is due to the bytes
        // and not to their address.
        std::vector<std::uint64_t> copy(static_cast<std::size_t>(bytes.size() + 7) / 8);
        std::memcpy(copy.data(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
        EXPECT_FALSE(
            WordTrie::fromImage(copy.data(), static_cast<std::size_t>(bytes.size()), nullptr))
            << what;
    }
}

TEST(RankedDictionariesTest, UserInputsComeLastAndRepeatedWordsKeepTheirLastRank) {
    // "a" stands at positions 1 and 3, and the later one overwrites the earlier.
    const RankedDictionary plain = buildRankedDict({"a", "b", "a"});
    EXPECT_EQ(plain.value("a"), 3);
    EXPECT_EQ(plain.value("b"), 2);

    RankedDictionaries dictionaries = RankedDictionaries::builtIn();
    // The empty string cannot be found but still takes position 2, so "rose" has rank 3 and the
    // second "garden" rank 4.
    dictionaries.setUserInputDictionary(QStringList{"garden", "", "rose", "garden"});
    EXPECT_EQ(dictionaries.names().last(), QStringLiteral("user_inputs"));
    EXPECT_EQ(dictionaries.rank(QStringLiteral("user_inputs"), u"garden"), 4);
    EXPECT_EQ(dictionaries.rank(QStringLiteral("user_inputs"), u"rose"), 3);
    EXPECT_EQ(dictionaries.rank(QStringLiteral("user_inputs"), u""), std::nullopt);
    // A new list replaces the one before it, so an empty list removes the earlier words.
    dictionaries.setUserInputDictionary(QStringList{});
    EXPECT_EQ(dictionaries.rank(QStringLiteral("user_inputs"), u"garden"), std::nullopt);
    // The shared built-in set is not touched by a copy's user inputs.
    EXPECT_EQ(RankedDictionaries::builtIn().names().size(), 7);
}

TEST(AdjacencyGraphsTest, GraphsHaveTheirOrderAndSizes) {
    const struct {
        const char *name;
        int characters;
        int slotCount;
    } expected[] = {{"azertyMac", 96, 444}, {"azertyPC", 93, 435}, {"qwerty", 94, 432},
                    {"dvorak", 94, 432},    {"keypad", 15, 76},    {"mac_keypad", 16, 84}};
    const GraphTable &graphs = defaultGraphs();
    ASSERT_EQ(graphs.size(), 6u);
    for (std::size_t k = 0; k < graphs.size(); ++k) {
        EXPECT_EQ(graphs[k]->name(), QLatin1String(expected[k].name));
        EXPECT_EQ(graphs[k]->characterCount(), expected[k].characters) << expected[k].name;
        EXPECT_EQ(graphs[k]->nonEmptySlotCount(), expected[k].slotCount) << expected[k].name;
    }
    EXPECT_EQ(keyboardStartingPositions(), 94);
    // The filled slots of qwerty divided by its characters: 432 / 94.
    EXPECT_DOUBLE_EQ(keyboardAverageDegree(), 4.595744680851064);
    EXPECT_EQ(keypadStartingPositions(), 15);
    // Worked out in the same way from keypad: 76 / 15.
    EXPECT_DOUBLE_EQ(keypadAverageDegree(), 5.066666666666666);
}

TEST(AdjacencyGraphsTest, NeighboursAreMutualAndBelongToTheLayout) {
    for (const auto &graph : defaultGraphs()) {
        // The name test also matches mac_keypad. Keypad keys have eight slots around them, keys of
        // the other layouts six.
        const int slotCount = graph->name().contains(u"keypad") ? 8 : 6;
        for (const auto &[c, key] : graph->entries()) {
            ASSERT_EQ(static_cast<int>(key->neighbours.size()), slotCount);
            // Both characters of a key share one slot list.
            for (QChar other : key->text) {
                EXPECT_EQ(graph->keyOf(other.unicode()), key);
            }
            for (int s = 0; s < slotCount; ++s) {
                const auto &slot = key->neighbours[static_cast<std::size_t>(s)];
                // Nothing stands on that side of the key, so there is no neighbour to follow back.
                if (slot.empty()) {
                    continue;
                }
                const auto *neighbour = graph->keyOf(slot.chars[0]);
                ASSERT_NE(neighbour, nullptr) << graph->name().toStdString();
                // The slot holds the neighbour's whole text, unshifted character first.
                EXPECT_EQ(neighbour->text.at(0).unicode(), slot.chars[0]);
                // A key with a single character leaves the second place of the slot at 0.
                EXPECT_EQ(neighbour->text.size() > 1 ? neighbour->text.at(1).unicode() : 0,
                          slot.chars[1]);
                // Slots go round the key, so the opposite side is half a turn away. With 6 slots,
                // slot 1 answers slot 4 and slot 5 answers (5 + 3) % 6 = 2; with 8 slots, slot 6
                // answers slot 2.
                const auto &back =
                    neighbour
                        ->neighbours[static_cast<std::size_t>((s + slotCount / 2) % slotCount)];
                EXPECT_EQ(back.chars[0], key->text.at(0).unicode())
                    << graph->name().toStdString() << " " << key->text.toStdString();
            }
        }
    }
}

TEST(AdjacencyGraphsTest, AzertyLayoutsHoldTheirOwnCharacters) {
    const AdjacencyGraph &pc = graphNamed(QStringLiteral("azertyPC"));
    const AdjacencyGraph &mac = graphNamed(QStringLiteral("azertyMac"));
    for (char16_t c : std::u16string(u"*\u00b5#@{}[]|`\\")) {
        EXPECT_EQ(pc.keyOf(c), nullptr) << int(c);
    }
    // These four are among the characters just found missing on the PC layout, so the two layouts
    // cannot be swapped unnoticed.
    for (char16_t c : std::u16string(u"#@*`")) {
        EXPECT_NE(mac.keyOf(c), nullptr) << int(c);
    }
    // The key with ² holds one character; nothing stands right of ù.
    EXPECT_EQ(pc.keyOf(u'\u00b2')->text, QString(QChar(0xb2)));
    EXPECT_TRUE(pc.keyOf(u'\u00f9')->neighbours[3].empty());
}

TEST(AdjacencyGraphsTest, SharedGraphsEqualThePublishedOnes) {
    const nlohmann::json published =
        trelvane::estimator::testing::runNodeTool(QStringLiteral("graphs.js"), QByteArray(), 60000);
    ASSERT_EQ(published.size(), 4u);
    for (const auto &graph : zxcvbnGraphs()) {
        SCOPED_TRACE(graph->name().toStdString());
        const auto &theirs = published.at(graph->name().toStdString());
        // Equal counts, together with the lookup of each published character below, mean that
        // neither side has a character the other lacks.
        EXPECT_EQ(static_cast<int>(theirs.size()), graph->characterCount());
        for (const auto &[character, cells] : theirs.items()) {
            const QString c = QString::fromStdString(character);
            // One UTF-16 unit is needed, since the lookup takes the first unit as the whole
            // character.
            ASSERT_EQ(c.size(), 1);
            const auto *key = graph->keyOf(c.at(0).unicode());
            ASSERT_NE(key, nullptr) << character;
            // Stops before the loop, which uses the published position as index into our slots.
            ASSERT_EQ(cells.size(), key->neighbours.size());
            for (std::size_t s = 0; s < cells.size(); ++s) {
                const auto &slot = key->neighbours[s];
                // The published graphs mark a side without neighbour by null, which could not be
                // read as a string further down.
                if (cells[s].is_null()) {
                    EXPECT_TRUE(slot.empty()) << character << " slot " << s;
                    continue;
                }
                const QString text = QString::fromStdString(cells[s].get<std::string>());
                EXPECT_EQ(text.at(0).unicode(), slot.chars[0]) << character << " slot " << s;
                // A cell of one character has no shifted one, and our slot then holds 0 in its
                // second place.
                EXPECT_EQ(text.size() > 1 ? text.at(1).unicode() : 0, slot.chars[1]);
            }
        }
    }
}
