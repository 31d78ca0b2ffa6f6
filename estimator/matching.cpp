/*
 * Finds the spans of a password that follow a guessable pattern: dictionary words (plain, reversed
 * or with substituted characters), keyboard paths, repeats, sequences, recent years and dates.
 * omnimatch runs the matchers one after the other over the same password and sorts what they
 * return by start and then by end. repeatMatch calls back into omnimatch, and into the scoring,
 * for the unit that repeats. Substituted words take a longer path: the table is cut down to the
 * characters present, expanded into substitution maps, and then searched by one of two matchers.
 * Positions are UTF-16 indexes into the password with both ends included, so the altered copies
 * searched here must keep its length.
 */
#include "estimator/matching.h"
#include "estimator/ascii.h"

#include "estimator/scoring.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

namespace trelvane::estimator {

namespace {

// What `.` of a regular expression does not match.
bool isLineTerminator(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}

// `\s` of a regular expression: white space and line terminators.
bool isRegexSpace(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0d) || u == 0x20 || u == 0xa0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200a) || u == 0x2028 || u == 0x2029 || u == 0x202f ||
           u == 0x205f || u == 0x3000 || u == 0xfeff;
}

// Expects ASCII digits only and checks neither that nor overflow; dateMatch passes it at most four
// digits. "07" gives 7 and an empty view gives 0.
long long parseDigits(QStringView digits) {
    long long value = 0;
    for (QChar c : digits) {
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Wipes its text however the scope is left.
class WipedText {
  public:
    // Holds a reference, so the text has to be declared before the guard and outlive it.
    explicit WipedText(QString &text) : m_text(text) {}
    ~WipedText() { wipeText(m_text); }
    WipedText(const WipedText &) = delete;
    WipedText &operator=(const WipedText &) = delete;

  private:
    QString &m_text;
};

void appendAll(std::vector<PasswordMatch> &into, std::vector<PasswordMatch> &&from) {
    into.insert(into.end(), std::make_move_iterator(from.begin()),
                std::make_move_iterator(from.end()));
}

// The dictionary match of `password` at [i, i + length), read as `matchedWord`.
PasswordMatch dictionaryHit(const QString &password, qsizetype i, qsizetype length,
                            QString matchedWord, const RankedDictionaries &dictionaries,
                            int dictionary, int rank) {
    // The token keeps the password's own spelling while matched_word holds the form that was
    // looked up. The end is inclusive: i = 2 with length 3 gives j = 4.
    PasswordMatch m;
    m.pattern = MatchPattern::dictionary;
    m.i = i;
    m.j = i + length - 1;
    m.token = password.mid(i, length);
    m.matched_word = std::move(matchedWord);
    m.rank = rank;
    m.dictionary_name = dictionaries.name(dictionary);
    return m;
}

// Dictionary matches of `password`, whose lowered form is `lowered`; already in sorted order.
void dictionaryMatchInto(const QString &password, const QString &lowered,
                         const RankedDictionaries &dictionaries, std::vector<PasswordMatch> &out) {
    // Positions found in `lowered` are used on `password` unchanged, which holds only because
    // lowerCase keeps the length.
    const qsizetype n = lowered.size();
    const QChar *text = lowered.constData();
    for (qsizetype i = 0; i < n; ++i) {
        dictionaries.forEachWordAt(text + i, n - i, [&](qsizetype length, int dict, int rank) {
            out.push_back(dictionaryHit(password, i, length, lowered.mid(i, length), dictionaries,
                                        dict, rank));
        });
    }
}

// Reverses UTF-16 units, so position k becomes n - 1 - k; reverseDictionaryMatch relies on exactly
// that.
QString reversedText(const QString &text) {
    QString result = text;
    std::reverse(result.begin(), result.end());
    return result;
}

} // namespace

// A character may serve several letters: '1' stands for i and l, '7' for l and t. The order of the
// rows decides the order of the maps enumerateL33tSubs builds, and with it the order of matches on
// the same span.
const L33tTable &defaultL33tTable() {
    static const L33tTable table = {
        {u'a', QStringLiteral("4@")},  {u'b', QStringLiteral("8")},  {u'c', QStringLiteral("({[<")},
        {u'e', QStringLiteral("3")},   {u'g', QStringLiteral("69")}, {u'i', QStringLiteral("1!|")},
        {u'l', QStringLiteral("1|7")}, {u'o', QStringLiteral("0")},  {u's', QStringLiteral("$5")},
        {u't', QStringLiteral("+7")},  {u'x', QStringLiteral("%")},  {u'z', QStringLiteral("2")},
    };
    return table;
}

// Gives a lowered text of the same length as its input, since callers carry positions from one to
// the other. Pure ASCII is done by hand; other text is lowered as a whole if that keeps the
// length, and otherwise unit by unit. U+0130, for one, has a full lower-case form of two units.
QString lowerCase(const QString &text) {
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        QString result = text;
        for (QChar &c : result) {
            if (isAsciiUpper(c)) {
                c = QChar(c.unicode() + 32);
            }
        }
        return result;
    }
    QString whole = text.toLower();
    if (whole.size() == text.size()) {
        return whole;
    }
    QString result = text;
    for (QChar &c : result) {
        c = c.toLower();
    }
    return result;
}

// Sorts in place and returns the same vector, so callers that return it by value move from it to
// avoid a copy. The sort is stable: matches on the same span stay in the order in which they were
// added.
std::vector<PasswordMatch> &sorted(std::vector<PasswordMatch> &matches) {
    std::stable_sort(matches.begin(), matches.end(),
                     [](const PasswordMatch &a, const PasswordMatch &b) {
                         return a.i != b.i ? a.i < b.i : a.j < b.j;
                     });
    return matches;
}

// The order of the calls is visible in the result, because matches on the same span keep it: a
// plain dictionary match comes before a sequence match. An empty password gives an empty list.
std::vector<PasswordMatch> omnimatch(const QString &password, const MatchingConfig &config) {
    std::vector<PasswordMatch> matches;
    appendAll(matches, dictionaryMatch(password, config.dictionaries));
    appendAll(matches, reverseDictionaryMatch(password, config.dictionaries));
    appendAll(matches, l33tMatch(password, config.dictionaries, config.l33tTable));
    appendAll(matches, spatialMatch(password, config.graphs));
    appendAll(matches, repeatMatch(password, config));
    appendAll(matches, sequenceMatch(password));
    appendAll(matches, regexMatch(password));
    appendAll(matches, dateMatch(password));
    return std::move(sorted(matches));
}

std::vector<PasswordMatch> dictionaryMatch(const QString &password,
                                           const RankedDictionaries &rankedDictionaries) {
    std::vector<PasswordMatch> matches;
    QString lowered = lowerCase(password);
    dictionaryMatchInto(password, lowered, rankedDictionaries, matches);
    wipeText(lowered);
    return matches;
}

// Looks up the reversed password and maps the spans back. For "1drowssap" (n = 9) the reversed
// text is "password1", the word is found at [0, 7], and the span becomes [9 - 1 - 7, 9 - 1 - 0] =
// [1, 8].
std::vector<PasswordMatch> reverseDictionaryMatch(const QString &password,
                                                  const RankedDictionaries &rankedDictionaries) {
    QString reversed = reversedText(password);
    std::vector<PasswordMatch> matches = dictionaryMatch(reversed, rankedDictionaries);
    wipeText(reversed);
    const qsizetype n = password.size();
    for (PasswordMatch &m : matches) {
        // The token was cut from the reversed text. It is taken out first so that this copy can be
        // wiped once it has been turned back into password order; matched_word stays the readable
        // word.
        QString read = std::exchange(m.token, QString());
        m.token = reversedText(read);
        wipeText(read);
        m.reversed = true;
        // The new start needs the old end, so it is computed before m.j is overwritten.
        const qsizetype i = n - 1 - m.j;
        m.j = n - 1 - m.i;
        m.i = i;
    }
    // Mapping the spans back turns their order round, so they are sorted again.
    return std::move(sorted(matches));
}

// Keeps the rows, in table order, that have at least one substitute in the password, with only
// those substitutes. For "p4$$" the default table shrinks to a: "4" and s: "$". Each further
// substitute can multiply the number of maps, so this cut keeps the enumeration small.
L33tTable relevantL33tSubtable(const QString &password, const L33tTable &table) {
    L33tTable result;
    for (const auto &[letter, substitutes] : table) {
        QString present;
        for (QChar s : substitutes) {
            if (password.contains(s)) {
                present.append(s);
            }
        }
        if (!present.isEmpty()) {
            result.emplace_back(letter, present);
        }
    }
    return result;
}

namespace {

// The substitution maps of one round of `enumerate_l33t_subs`, each a run of (substitute << 16 |
// letter) pairs in one shared buffer, kept once each: a map equal (same pairs, same order) to one
// kept before it is dropped as it is added.
class SubRound {
  public:
    std::size_t size() const { return m_runs.size(); }
    // The pointers hold until the next add to this round, which may move the buffer.
    const std::uint32_t *begin(std::size_t k) const { return m_pairs.data() + m_runs[k].first; }
    const std::uint32_t *end(std::size_t k) const { return m_pairs.data() + m_runs[k].second; }

    // Adds the map `from` (a run of another round) with the pair at `drop` left out (none when
    // it is the end) and `added` appended.
    void add(const std::uint32_t *from, const std::uint32_t *to, const std::uint32_t *drop,
             std::optional<std::uint32_t> added) {
        // The candidate is written straight to the end of the shared buffer and cut off again at
        // `start` if it turns out to be known. `from` must therefore belong to another round:
        // appending could move the buffer it points into.
        const std::size_t start = m_pairs.size();
        std::uint64_t hash = 0xcbf29ce484222325ULL;
        const auto append = [&](std::uint32_t pair) {
            m_pairs.push_back(pair);
            // The hash depends on the order of the pairs, as the equality of two maps does.
            hash = (hash ^ pair) * 0x100000001b3ULL;
        };
        for (const std::uint32_t *p = from; p != to; ++p) {
            if (p != drop) {
                append(*p);
            }
        }
        if (added) {
            append(*added);
        }
        // The substitutes sit in the high bits of each pair: mix them down into the slot bits.
        hash ^= hash >> 31;
        hash *= 0x7fb5d329728ea185ULL;
        hash ^= hash >> 27;
        // Growing before the search keeps at most half of the slots in use, so the probing below
        // is sure to meet a free one. It also covers the first call, when there are no slots yet.
        // With 64 slots, the 33rd map (33 * 2 = 66) triggers the next doubling.
        if ((m_runs.size() + 1) * 2 > m_slots.size()) {
            grow();
        }
        // A mask works as the remainder only because the slot count is a power of two: 64, doubled
        // each time.
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint32_t kept = m_slots[at];
            if (kept == 0) {
                m_slots[at] = static_cast<std::uint32_t>(m_runs.size() + 1);
                m_runs.emplace_back(start, m_pairs.size());
                m_hashes.push_back(hash);
                return;
            }
            // Equal hashes are only a hint; the pairs themselves decide.
            if (m_hashes[kept - 1] == hash &&
                std::equal(begin(kept - 1), end(kept - 1), m_pairs.data() + start,
                           m_pairs.data() + m_pairs.size())) {
                // The earlier copy stays where it is, so maps keep the order of their first
                // appearance.
                m_pairs.resize(start);
                return;
            }
        }
    }

    void clear() {
        m_pairs.clear();
        m_runs.clear();
        m_hashes.clear();
        // Old slot numbers would point at runs that no longer exist. The table keeps its size, so
        // the next round seldom has to grow it.
        std::fill(m_slots.begin(), m_slots.end(), 0);
    }

  private:
    // Open addressing: each slot holds a kept map's number plus one, 0 when free.
    void grow() {
        // The maps are placed again from their stored hashes. They are known to differ from one
        // another, so no pairs need comparing.
        m_slots.assign(std::max<std::size_t>(64, m_slots.size() * 2), 0);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t k = 0; k < m_hashes.size(); ++k) {
            std::size_t at = m_hashes[k] & mask;
            while (m_slots[at] != 0) {
                at = (at + 1) & mask;
            }
            m_slots[at] = static_cast<std::uint32_t>(k + 1);
        }
    }

    // The pairs of all kept maps, one run after another.
    std::vector<std::uint32_t> m_pairs;
    std::vector<std::pair<std::size_t, std::size_t>> m_runs; // [start, end) in m_pairs
    // The hash of run k at position k, in step with m_runs.
    std::vector<std::uint64_t> m_hashes;
    std::vector<std::uint32_t> m_slots;
};

} // namespace

// Each row of the table extends each map so far by one of the row's substitutes, so a map takes a
// single substitute per letter: a: "4@" gives {4 -> a} and {@ -> a}, not one map with both. With
// i: "1" and l: "1", the first row gives {1 -> i}; the second finds '1' taken and yields both {1
// -> i} and {1 -> l}.
std::vector<L33tSub> enumerateL33tSubs(const L33tTable &table) {
    // Two rounds in turn: the maps so far and the next ones, their buffers reused.
    SubRound rounds[2];
    SubRound *subs = &rounds[0];
    // The empty map is the seed that the first row extends; without it no round would hold
    // anything. An empty table leaves it as the only result.
    subs->add(nullptr, nullptr, nullptr, std::nullopt);
    for (const auto &[letter, substitutes] : table) {
        SubRound *next = subs == &rounds[0] ? &rounds[1] : &rounds[0];
        next->clear();
        for (QChar substitute : substitutes) {
            // The substitute goes into the high half and the letter into the low half: '4' (0x34)
            // for 'a' (0x61) is 0x00340061.
            const std::uint32_t pair = std::uint32_t(substitute.unicode()) << 16 | letter.unicode();
            for (std::size_t k = 0; k < subs->size(); ++k) {
                const std::uint32_t *first = subs->begin(k);
                const std::uint32_t *last = subs->end(k);
                const std::uint32_t *dup = std::find_if(
                    first, last, [&](std::uint32_t p) { return p >> 16 == substitute.unicode(); });
                if (dup == last) {
                    // Passing `last` as the pair to drop keeps all the old pairs, since the copy
                    // loop stops before it gets there.
                    next->add(first, last, last, pair);
                } else {
                    // Either the substitute keeps the letter chosen before, or it moves to this
                    // one.
                    next->add(first, last, last, std::nullopt);
                    next->add(first, last, dup, pair);
                }
            }
        }
        subs = next;
    }
    std::vector<L33tSub> result;
    result.reserve(subs->size());
    for (std::size_t k = 0; k < subs->size(); ++k) {
        L33tSub sub;
        sub.reserve(static_cast<std::size_t>(subs->end(k) - subs->begin(k)));
        for (const std::uint32_t *p = subs->begin(k); p != subs->end(k); ++p) {
            sub.emplace_back(QChar(char16_t(*p >> 16)), QChar(char16_t(*p & 0xffff)));
        }
        result.push_back(std::move(sub));
    }
    return result;
}

// Each character is replaced at most once, by the first pair that fits, and the letter put in is
// not translated again. The length stays the same.
QString translate(const QString &text, const L33tSub &sub) {
    QString result = text;
    for (QChar &c : result) {
        for (const auto &[from, to] : sub) {
            if (c == from) {
                c = to;
                break;
            }
        }
    }
    return result;
}

namespace {

// The l33t match of `password` at [i, i + length), read as `matchedWord` with the substitutions
// of `sub` (those of its characters that the token holds).
PasswordMatch l33tHit(const QString &password, qsizetype i, qsizetype length, QString matchedWord,
                      const RankedDictionaries &dictionaries, int dictionary, int rank,
                      const L33tSub &sub) {
    PasswordMatch m =
        dictionaryHit(password, i, length, std::move(matchedWord), dictionaries, dictionary, rank);
    m.l33t = true;
    QStringList display;
    // Only pairs whose substitute occurs in the token are listed: with {4 -> a, 0 -> o}, the token
    // "p4ss" shows "4 -> a" alone.
    for (const auto &[from, to] : sub) {
        if (m.token.contains(from)) {
            m.sub.emplace_back(from, to);
            display.append(QString(from) + QStringLiteral(" -> ") + QString(to));
        }
    }
    m.sub_display = display.join(QStringLiteral(", "));
    return m;
}

// `l33t_match` as written: the password translated by each substitution map in turn, and the
// dictionaries walked from every position of each translation. Used for tables with substitutes
// or letters beyond ASCII, whose lower-casing can depend on the whole translated text.
std::vector<PasswordMatch> l33tMatchPerMap(const QString &password,
                                           const RankedDictionaries &rankedDictionaries,
                                           const std::vector<L33tSub> &subs) {
    std::vector<PasswordMatch> matches;
    const qsizetype n = password.size();
    QString lowered = lowerCase(password);
    // For each position, the first position from there on where the translation differs from the
    // lowered password, or n if there is none. The extra last entry is what the backward pass
    // starts from. "p4ss" read as "pass" gives 1, 1, 4, 4, 4.
    std::vector<qsizetype> nextChanged(static_cast<std::size_t>(n) + 1);
    for (const L33tSub &sub : subs) {
        // enumerateL33tSubs yields an empty map only for an empty table, where it is the only one.
        if (sub.empty()) {
            break;
        }
        QString translated = translate(password, sub);
        QString subbed = lowerCase(translated);
        wipeText(translated);
        // A word found where nothing was substituted reads as itself and is the plain matcher's
        // (the token lowered equals the word): only spans holding a changed character count.
        nextChanged[static_cast<std::size_t>(n)] = n;
        for (qsizetype k = n - 1; k >= 0; --k) {
            nextChanged[static_cast<std::size_t>(k)] =
                subbed.at(k) != lowered.at(k) ? k : nextChanged[static_cast<std::size_t>(k) + 1];
        }
        const QChar *text = subbed.constData();
        for (qsizetype i = 0; i < n; ++i) {
            const qsizetype firstChanged = nextChanged[static_cast<std::size_t>(i)];
            // Nothing changes from here to the end, so later starts cannot span a changed
            // character either.
            if (firstChanged == n) {
                break;
            }
            rankedDictionaries.forEachWordAt(
                text + i, n - i, [&](qsizetype length, int dict, int rank) {
                    // Drops words that end before the first changed character, and single
                    // characters: a lone "4" is not reported as "a".
                    if (i + length - 1 < firstChanged || length == 1) {
                        return;
                    }
                    matches.push_back(l33tHit(password, i, length, subbed.mid(i, length),
                                              rankedDictionaries, dict, rank, sub));
                });
        }
        wipeText(subbed);
    }
    wipeText(lowered);
    // The matches were gathered map by map. The stable sort puts them in span order and leaves
    // those on one span in map order.
    return std::move(sorted(matches));
}

// The same matches, found without translating the password once per map (736 maps when every
// substitute of the default table is present): from each start the dictionaries are walked once,
// branching at each substitute on the letters it may stand for, and each word found is then
// reported for the maps that read the span so, in map order. The result is the per-map one in
// the same order, less its exact repetitions (the maps that agree on a span repeat its matches
// word for word), which no later step tells apart. For tables of ASCII substitutes and letters.
class L33tWalker {
  public:
    L33tWalker(const QString &password, const RankedDictionaries &dictionaries,
               const L33tTable &table, const std::vector<L33tSub> &subs)
        : m_password(password), m_dictionaries(dictionaries), m_subs(subs),
          m_lowered(lowerCase(password)), m_n(password.size()) {
        // A substitute may stand for the letter of any row that lists it (a superset of what
        // the maps choose: each word found is checked against the maps themselves).
        m_slotOf.fill(-1);
        for (const auto &[letter, substitutes] : table) {
            for (const QChar substitute : substitutes) {
                // The index is not checked: substitutes must be below 128. l33tMatch tests this
                // before it chooses the walker.
                int &slot = m_slotOf[substitute.unicode()];
                if (slot < 0) {
                    slot = static_cast<int>(m_substitutes.size());
                    m_substitutes.push_back(substitute.unicode());
                    m_candidates.emplace_back();
                }
                // With '1' listed under i and l, its slot gets both letters as candidates.
                m_candidates[std::size_t(slot)].push_back(letter.unicode());
            }
        }
        const std::size_t slotCount = m_substitutes.size();
        // For each map and substitute: the letter it stands for (0: none) and its place in the map.
        m_letters.assign(subs.size() * slotCount, 0);
        // Both tables are flat, one row of slotCount entries per map, so map s and slot t meet at
        // s * slotCount + t.
        m_places.assign(subs.size() * slotCount, 0);
        // Stays true only while each map has a pair for each slot. With "4" and "@" both present
        // for a, there are two slots but one pair per map, so 0 (the character as typed) has to
        // join the candidates; otherwise readings those maps allow would be missed.
        bool total = true;
        for (std::size_t s = 0; s < subs.size(); ++s) {
            for (std::size_t p = 0; p < subs[s].size(); ++p) {
                const std::size_t slot = std::size_t(m_slotOf[subs[s][p].first.unicode()]);
                m_letters[s * slotCount + slot] = subs[s][p].second.unicode();
                m_places[s * slotCount + slot] = static_cast<int>(p);
            }
            total = total && subs[s].size() == slotCount;
        }
        if (!total) {
            // Some map leaves a substitute as it is.
            for (std::vector<char16_t> &candidates : m_candidates) {
                candidates.push_back(0);
            }
        }
        m_reading.assign(slotCount, kFree);
    }

    // Goes through the starts in order, collects the words found from each, and reports them
    // grouped by end. The result is therefore already in order of start and end and needs no final
    // sort.
    std::vector<PasswordMatch> run() {
        std::vector<PasswordMatch> matches;
        for (qsizetype i = 0; i < m_n; ++i) {
            m_found.clear();
            walk(i, i, m_dictionaries.walk(), false);
            // The walk goes depth first, so words from different branches arrive with their ends
            // mixed.
            std::stable_sort(m_found.begin(), m_found.end(),
                             [](const Found &a, const Found &b) { return a.j < b.j; });
            for (std::size_t f = 0; f < m_found.size();) {
                std::size_t end = f + 1;
                while (end < m_found.size() && m_found[end].j == m_found[f].j) {
                    ++end;
                }
                report(i, f, end, matches);
                f = end;
            }
        }
        return matches;
    }

  private:
    // Marks a slot with no letter chosen yet. It must differ from 0, which is a choice in itself:
    // the substitute stays as it is.
    static constexpr char16_t kFree = 0xffff;
    using ReadingWalk = RankedDictionaries::Walk;

    // A word ending at j under one reading of the span's substitutes.
    struct Found {
        qsizetype j;
        std::vector<char16_t> reading; // per substitute slot; kFree for those outside the span
        // The (dictionary, rank) pairs of the word; an entry is stored only if it has at least
        // one.
        std::vector<std::pair<int, int>> hits;
    };

    static char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; }

    // Looks up the character as typed, not lowered. Password characters can lie beyond the table
    // and then have no slot.
    int slotAt(qsizetype k) const {
        const char16_t c = m_password.at(k).unicode();
        return c < m_slotOf.size() ? m_slotOf[c] : -1;
    }

    // Tries the readings of position k for a span starting at i. `w` is passed by value, so each
    // branch goes on from its own place in the dictionaries. The recursion with advance goes one
    // character further each time and ends at the end of the password or where no step is
    // possible.
    void walk(qsizetype i, qsizetype k, ReadingWalk w, bool changed) {
        if (k == m_n) {
            return;
        }
        const int slot = slotAt(k);
        // A substitute met earlier in the span keeps the letter chosen there, because a map gives
        // one letter to all its occurrences.
        if (slot < 0 || m_reading[std::size_t(slot)] != kFree) {
            const char16_t letter = slot < 0 ? 0 : m_reading[std::size_t(slot)];
            advance(i, k, w, changed, letter);
            return;
        }
        for (const char16_t letter : m_candidates[std::size_t(slot)]) {
            m_reading[std::size_t(slot)] = letter;
            advance(i, k, w, changed, letter);
        }
        // Freed again so that the branches above, and the next start, can choose afresh.
        m_reading[std::size_t(slot)] = kFree;
    }

    // One more unit: the letter a substitute stands for (0: the character itself).
    void advance(qsizetype i, qsizetype k, ReadingWalk w, bool changed, char16_t letter) {
        const char16_t unit = letter != 0 ? asciiLower(letter) : m_lowered.at(k).unicode();
        // A refused step cuts off the whole branch, which is what keeps the branching over
        // candidates affordable.
        if (!m_dictionaries.step(w, unit)) {
            return;
        }
        // A letter equal to the lowered password's own character does not count as a change; it is
        // the same test l33tMatchPerMap makes on its two texts.
        changed = changed || unit != m_lowered.at(k).unicode();
        // Same filter as in l33tMatchPerMap: some character must have changed and the span must be
        // at least two long. A shorter word is not stored, but the walk goes on past it.
        if (changed && k > i) {
            // Takes a copy of the current reading, which later branches overwrite.
            Found found{k, m_reading, {}};
            m_dictionaries.forEachHit(
                w, [&](int dictionary, int rank) { found.hits.emplace_back(dictionary, rank); });
            if (!found.hits.empty()) {
                m_found.push_back(std::move(found));
            }
        }
        walk(i, k + 1, w, changed);
    }

    // The matches of [i, j] for the words m_found[from, to) (all ending at j), map by map.
    void report(qsizetype i, std::size_t from, std::size_t to, std::vector<PasswordMatch> &out) {
        const qsizetype j = m_found[from].j;
        const std::size_t slotCount = m_substitutes.size();
        // The slots that occur in the span, each once. Maps that differ only in other slots read
        // this span the same way.
        std::vector<std::size_t> spanSlots;
        for (qsizetype k = i; k <= j; ++k) {
            const int slot = slotAt(k);
            if (slot >= 0 && std::find(spanSlots.begin(), spanSlots.end(), std::size_t(slot)) ==
                                 spanSlots.end()) {
                spanSlots.push_back(std::size_t(slot));
            }
        }
        std::vector<L33tSub> reported;
        for (std::size_t s = 0; s < m_subs.size(); ++s) {
            const char16_t *letters = m_letters.data() + s * slotCount;
            // A reading fits a map when the two agree on each slot in the span. A letter of 0 in
            // the map fits the candidate 0, so substitutes left as typed are compared too.
            const auto reads = [&](const Found &found) {
                return std::all_of(spanSlots.begin(), spanSlots.end(), [&](std::size_t slot) {
                    return found.reading[slot] == letters[slot];
                });
            };
            const auto found = std::find_if(m_found.begin() + std::ptrdiff_t(from),
                                            m_found.begin() + std::ptrdiff_t(to), reads);
            if (found == m_found.begin() + std::ptrdiff_t(to)) {
                continue;
            }
            // The map's own pairs for the span, in the map's order.
            L33tSub sub;
            // Slots the map does not use have place 0 as well, which may mix them among the used
            // ones; the loop below drops them by their letter 0.
            std::vector<std::size_t> bySlotPlace = spanSlots;
            std::sort(bySlotPlace.begin(), bySlotPlace.end(), [&](std::size_t a, std::size_t b) {
                return m_places[s * slotCount + a] < m_places[s * slotCount + b];
            });
            for (const std::size_t slot : bySlotPlace) {
                if (letters[slot] != 0) {
                    sub.emplace_back(QChar(m_substitutes[slot]), QChar(letters[slot]));
                }
            }
            // For "p4ss1" the maps {4 -> a, 1 -> i} and {4 -> a, 1 -> l} both read "p4ss" with 4
            // -> a, so the second adds nothing for that span.
            if (std::find(reported.begin(), reported.end(), sub) != reported.end()) {
                continue;
            }
            reported.push_back(sub);
            // Rebuilds the word as this map reads it: the lowered password with the map's letters
            // put in, also lowered. It serves as matched_word.
            QString subbed = m_lowered.mid(i, j - i + 1);
            for (qsizetype k = i; k <= j; ++k) {
                const int slot = slotAt(k);
                if (slot >= 0 && letters[slot] != 0) {
                    subbed[k - i] = QChar(asciiLower(letters[slot]));
                }
            }
            for (const auto &[dictionary, rank] : found->hits) {
                out.push_back(l33tHit(m_password, i, j - i + 1, subbed, m_dictionaries, dictionary,
                                      rank, sub));
            }
            wipeText(subbed);
        }
    }

    // The password, the dictionaries and the maps are held by reference, so they must outlive the
    // walker; l33tMatch creates it and runs it within one expression.
    const QString &m_password;
    const RankedDictionaries &m_dictionaries;
    const std::vector<L33tSub> &m_subs;
    QString m_lowered;
    // Declared after m_lowered and therefore destroyed before it, so the text still exists when it
    // is wiped. Swapping the two would break that.
    const WipedText m_wipedLowered{m_lowered};
    const qsizetype m_n;
    std::array<int, 128> m_slotOf;
    std::vector<char16_t> m_substitutes;
    std::vector<char16_t> m_letters;
    std::vector<int> m_places;
    std::vector<std::vector<char16_t>> m_candidates;
    // The letter chosen for each slot on the current branch of the walk.
    std::vector<char16_t> m_reading;
    std::vector<Found> m_found;
};

} // namespace

std::vector<PasswordMatch> l33tMatch(const QString &password,
                                     const RankedDictionaries &rankedDictionaries,
                                     const L33tTable &l33tTable) {
    const L33tTable relevant = relevantL33tSubtable(password, l33tTable);
    if (relevant.empty()) {
        return {};
    }
    const std::vector<L33tSub> subs = enumerateL33tSubs(relevant);
    // Only the rows left after the cut are tested, so a non-ASCII substitute that is absent from
    // the password does not force the slower matcher.
    const bool ascii = std::all_of(relevant.begin(), relevant.end(), [](const auto &row) {
        return row.first.unicode() < 0x80 &&
               std::all_of(row.second.begin(), row.second.end(),
                           [](QChar c) { return c.unicode() < 0x80; });
    });
    if (!ascii) {
        return l33tMatchPerMap(password, rankedDictionaries, subs);
    }
    return L33tWalker(password, rankedDictionaries, relevant, subs).run();
}

bool isShiftedCharacter(QChar c) {
    static const QString shifted =
        QStringLiteral("~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>?");
    return shifted.contains(c);
}

// Each graph is searched on its own, so the same span can be reported several times: "456" is a
// path on qwerty and on both keypads.
std::vector<PasswordMatch> spatialMatch(const QString &password, const GraphTable &graphs) {
    std::vector<PasswordMatch> matches;
    for (const auto &graph : graphs) {
        appendAll(matches, spatialMatchHelper(password, *graph, graph->name()));
    }
    return std::move(sorted(matches));
}

// Follows the longest path of neighbouring keys from each start. On qwerty, "zxcvfr" runs right
// three times and then up twice in the same direction, which gives one match at [0, 5] with 2
// turns and no shifted character.
std::vector<PasswordMatch> spatialMatchHelper(const QString &password, const AdjacencyGraph &graph,
                                              const QString &graphName) {
    std::vector<PasswordMatch> matches;
    const qsizetype n = password.size();
    const bool countsFirstShift = graphName == u"qwerty" || graphName == u"dvorak";
    qsizetype i = 0;
    while (i < n - 1) {
        qsizetype j = i + 1;
        int lastDirection = -1;
        int turns = 0;
        // Later characters show their shift by their place in the neighbour slot. The first one is
        // reached from no slot, so it is looked up in a list, and only for qwerty and dvorak.
        int shiftedCount = countsFirstShift && isShiftedCharacter(password.at(i)) ? 1 : 0;
        while (true) {
            const AdjacencyGraph::Key *key = graph.keyOf(password.at(j - 1).unicode());
            bool found = false;
            // At the end of the password, or after a character the graph lacks, nothing is found
            // and the path closes below.
            if (j < n && key) {
                const char16_t current = password.at(j).unicode();
                int direction = 0;
                for (const AdjacencyGraph::Slot &slot : key->neighbours) {
                    const int at = slot.empty() ? -1 : slot.indexOf(current);
                    if (at >= 0) {
                        found = true;
                        if (at == 1) {
                            ++shiftedCount;
                        }
                        // lastDirection starts at -1, which is no slot, so the first step counts
                        // as a turn and a straight path has 1.
                        if (lastDirection != direction) {
                            ++turns;
                            lastDirection = direction;
                        }
                        break;
                    }
                    ++direction;
                }
            }
            if (found) {
                ++j;
                continue;
            }
            // j is one past the path here, so only paths of three or more characters are kept.
            if (j - i > 2) {
                PasswordMatch m;
                m.pattern = MatchPattern::spatial;
                m.i = i;
                m.j = j - 1;
                m.token = password.mid(i, j - i);
                m.graph = graphName;
                m.turns = turns;
                m.shifted_count = shiftedCount;
                matches.push_back(std::move(m));
            }
            // The character that broke the path starts the next one. As j is at least i + 1, the
            // loop moves on each time.
            i = j;
            break;
        }
    }
    return matches;
}

namespace {

struct RepeatFind {
    qsizetype start = 0;
    qsizetype greedyLength = 0; // whole match of (.+)\1+
    qsizetype lazyLength = 0;   // whole match of (.+?)\1+
    qsizetype lazyUnit = 0;
};

// Does no bounds check, so both runs must lie within the text. They may overlap, which
// shortestUnit makes use of.
bool sameRun(const QChar *text, qsizetype a, qsizetype b, qsizetype length) {
    for (qsizetype k = 0; k < length; ++k) {
        if (text[a + k] != text[b + k]) {
            return false;
        }
    }
    return true;
}

// Copies of text[start, start+unit) that follow one another from `start`, the first included.
qsizetype copiesFrom(const QChar *text, qsizetype n, qsizetype start, qsizetype unit) {
    qsizetype copies = 1;
    while (start + (copies + 1) * unit <= n && sameRun(text, start, start + copies * unit, unit)) {
        ++copies;
    }
    return copies;
}

// The leftmost repetition at or after `from`, read greedily and lazily, as the regular
// expressions "(.+)\1+" and "(.+?)\1+" would find it (a unit never spans a line terminator).
std::optional<RepeatFind> findRepeat(const QString &password, qsizetype from) {
    const QChar *text = password.constData();
    const qsizetype n = password.size();
    for (qsizetype s = from; s + 1 < n; ++s) {
        // Length of the stretch free of line terminators; a unit cannot be longer than this.
        qsizetype run = 0;
        while (s + run < n && !isLineTerminator(text[s + run])) {
            ++run;
        }
        // The unit has to fit at least twice into what is left.
        const qsizetype maxUnit = std::min(run, (n - s) / 2);
        qsizetype smallest = 0;
        qsizetype largest = 0;
        // For "aabaab" from 0, unit 1 fits ("a", "a"), unit 2 does not and unit 3 does ("aab").
        // The lazy reading is then unit 1 with length 2, the greedy one unit 3 with length 6.
        for (qsizetype g = 1; g <= maxUnit; ++g) {
            if (sameRun(text, s, s + g, g)) {
                if (smallest == 0) {
                    smallest = g;
                }
                largest = g;
            }
        }
        if (smallest == 0) {
            continue;
        }
        RepeatFind find;
        find.start = s;
        find.lazyUnit = smallest;
        find.lazyLength = smallest * copiesFrom(text, n, s, smallest);
        find.greedyLength = largest * copiesFrom(text, n, s, largest);
        return find;
    }
    return std::nullopt;
}

// "^(.+?)\1+$": the shortest unit whose repetition (twice or more) makes the whole text.
qsizetype shortestUnit(const QString &text) {
    const qsizetype n = text.size();
    for (qsizetype g = 1; g <= n / 2; ++g) {
        // Comparing the text with itself shifted by g tests all the repetitions at once: for
        // "abab" and g = 2 it compares "ab" with "ab". If no shorter unit fits, the text is its
        // own unit.
        if (n % g == 0 && sameRun(text.constData(), 0, g, n - g)) {
            return g;
        }
    }
    return n;
}

} // namespace

// Reports repeats from left to right without overlap, and scores each repeated unit as a password
// of its own. The recursion through omnimatch ends because a unit is at most half as long as its
// repeat.
std::vector<PasswordMatch> repeatMatch(const QString &password, const MatchingConfig &config) {
    std::vector<PasswordMatch> matches;
    const qsizetype n = password.size();
    qsizetype lastIndex = 0;
    while (lastIndex < n) {
        const std::optional<RepeatFind> find = findRepeat(password, lastIndex);
        if (!find) {
            break;
        }
        qsizetype length;
        QString baseToken;
        // The greedy reading wins only when it covers more. "aabaab" takes the greedy length 6,
        // and shortestUnit reduces it to "aab", repeated twice. For "aaaa" both readings cover 4,
        // so the lazy unit "a" is used, repeated four times.
        if (find->greedyLength > find->lazyLength) {
            length = find->greedyLength;
            QString whole = password.mid(find->start, length);
            baseToken = whole.left(shortestUnit(whole));
            wipeText(whole);
        } else {
            length = find->lazyLength;
            baseToken = password.mid(find->start, find->lazyUnit);
        }
        PasswordMatch m;
        m.pattern = MatchPattern::repeat;
        m.i = find->start;
        m.j = find->start + length - 1;
        m.token = password.mid(m.i, length);
        std::vector<PasswordMatch> baseMatches = omnimatch(baseToken, config);
        OptimalSequence base = optimalSequence(baseToken, baseMatches, config.rules);
        m.base_guesses = config.rules.unroundedRepeatBaseGuesses
                             ? base.guesses
                             : static_cast<double>(roundGuesses(base.guesses));
        m.base_matches = std::move(base.sequence);
        // Needs the length of baseToken, so it has to come before the move on the next line.
        m.repeat_count = static_cast<int>(length / baseToken.size());
        m.base_token = std::move(baseToken);
        // The search resumes after the match, which also keeps the list in order.
        lastIndex = m.j + 1;
        matches.push_back(std::move(m));
    }
    return matches;
}

// Cuts the password into runs with a constant difference between neighbouring character codes and
// keeps the runs that qualify. For "abcxz" the differences are 1, 1, 21 and 2: "abc" is kept, "cx"
// fails because its step is over 5, and "xz" because two characters need a step of 1.
std::vector<PasswordMatch> sequenceMatch(const QString &password) {
    std::vector<PasswordMatch> matches;
    const qsizetype n = password.size();
    if (n == 1) {
        return matches;
    }
    auto close = [&](qsizetype i, qsizetype j, std::optional<int> delta) {
        if (!delta) {
            return;
        }
        const int d = std::abs(*delta);
        // A step of 0 is not a sequence, and steps above 5 are too wide. Two characters are enough
        // only with a step of 1 either way: "ab" passes and "ac" does not, but "ace" does.
        if (!((j - i > 1 || d == 1) && d > 0 && d <= 5)) {
            return;
        }
        QString token = password.mid(i, j - i + 1);
        const WipedText wipedToken(token);
        PasswordMatch m;
        m.pattern = MatchPattern::sequence;
        m.i = i;
        m.j = j;
        // Only a token made up of one ASCII class gets that class's name; a mixed run such as
        // "9:;" falls through to "unicode".
        if (std::all_of(token.begin(), token.end(), isAsciiLower)) {
            m.sequence_name = QStringLiteral("lower");
            m.sequence_space = 26;
        } else if (std::all_of(token.begin(), token.end(), isAsciiUpper)) {
            m.sequence_name = QStringLiteral("upper");
            m.sequence_space = 26;
        } else if (std::all_of(token.begin(), token.end(), isAsciiDigit)) {
            m.sequence_name = QStringLiteral("digits");
            m.sequence_space = 10;
        } else {
            m.sequence_name = QStringLiteral("unicode");
            m.sequence_space = 26;
        }
        m.token = token;
        m.ascending = *delta > 0;
        matches.push_back(std::move(m));
    };
    qsizetype i = 0;
    std::optional<int> lastDelta;
    for (qsizetype k = 1; k < n; ++k) {
        const int delta = int(password.at(k).unicode()) - int(password.at(k - 1).unicode());
        if (!lastDelta) {
            lastDelta = delta;
        }
        if (delta == *lastDelta) {
            continue;
        }
        const qsizetype j = k - 1;
        close(i, j, lastDelta);
        // The last character of a run is also the first of the next, so neighbouring runs share
        // it.
        i = j;
        lastDelta = delta;
    }
    // The loop closes a run only when the difference changes, so the last one is closed here. For
    // an empty password no difference was set and close returns at once.
    close(i, n - 1, lastDelta);
    return matches;
}

std::vector<PasswordMatch> regexMatch(const QString &password) {
    // recent_year: "19\d\d|200\d|201\d", non-overlapping, left to right.
    std::vector<PasswordMatch> matches;
    const qsizetype n = password.size();
    // The bound keeps t[3] inside the password.
    for (qsizetype i = 0; i + 4 <= n;) {
        const QChar *t = password.constData() + i;
        const bool found = isAsciiDigit(t[2]) && isAsciiDigit(t[3]) &&
                           ((t[0] == u'1' && t[1] == u'9') ||
                            (t[0] == u'2' && t[1] == u'0' && (t[2] == u'0' || t[2] == u'1')));
        if (!found) {
            ++i;
            continue;
        }
        PasswordMatch m;
        m.pattern = MatchPattern::regex;
        m.i = i;
        m.j = i + 3;
        m.token = password.mid(i, 4);
        m.regex_name = QStringLiteral("recent_year");
        m.regex_match = RegexMatch{m.token, i};
        matches.push_back(std::move(m));
        // Skips the whole year so that matches do not overlap: "19201999" gives "1920" and then
        // "1999".
        i += 4;
    }
    return std::move(sorted(matches));
}

// 50 becomes 2050 and 51 becomes 1951; anything above 99 is taken as a full year.
int twoToFourDigitYear(int year) {
    if (year > 99) {
        return year;
    }
    return year > 50 ? year + 1900 : year + 2000;
}

// Tries day before month first: (3, 4) is 3 April. (4, 25) fits only the other way round and
// becomes 25 April. Month lengths are not looked at.
std::optional<DayMonth> mapIntsToDm(long long x, long long y) {
    if (1 <= x && x <= 31 && 1 <= y && y <= 12) {
        return DayMonth{static_cast<int>(x), static_cast<int>(y)};
    }
    if (1 <= y && y <= 31 && 1 <= x && x <= 12) {
        return DayMonth{static_cast<int>(y), static_cast<int>(x)};
    }
    return std::nullopt;
}

// Reads three numbers, in the order typed, as a date with the year first or last. The middle one
// is therefore a day or a month and must lie within 1 to 31.
std::optional<DayMonthYear> mapIntsToDmy(long long a, long long b, long long c) {
    if (b > 31 || b <= 0) {
        return std::nullopt;
    }
    int over12 = 0;
    int over31 = 0;
    int under1 = 0;
    for (long long v : {a, b, c}) {
        if ((99 < v && v < 1000) || v > 2050) {
            return std::nullopt;
        }
        over31 += v > 31;
        over12 += v > 12;
        under1 += v <= 0;
    }
    // Two numbers above 31 cannot both be the year, three above 12 leave no month, and two zeros
    // leave no room for both day and month.
    if (over31 >= 2 || over12 == 3 || under1 >= 2) {
        return std::nullopt;
    }
    const std::pair<long long, std::pair<long long, long long>> positions[] = {{c, {a, b}},
                                                                               {a, {b, c}}};
    for (const auto &[year, rest] : positions) {
        // A four-digit year settles the reading: if the other two numbers make no day and month,
        // there is no date, and the two-digit readings are not tried.
        if (1000 <= year && year <= 2050) {
            const auto dm = mapIntsToDm(rest.first, rest.second);
            if (!dm) {
                return std::nullopt;
            }
            return DayMonthYear{static_cast<int>(year), dm->month, dm->day};
        }
    }
    // Year last is tried before year first: (13, 5, 91) gives day 13, month 5 and 91, which
    // becomes 1991.
    for (const auto &[year, rest] : positions) {
        if (const auto dm = mapIntsToDm(rest.first, rest.second)) {
            return DayMonthYear{twoToFourDigitYear(static_cast<int>(year)), dm->month, dm->day};
        }
    }
    return std::nullopt;
}

std::vector<PasswordMatch> dateMatch(const QString &password) {
    // Indexed by the number of digits; each pair gives the ends of the first and second numbers.
    // For six digits, {1, 2} cuts 1|1|4, {2, 4} cuts 2|2|2 and {4, 5} cuts 4|1|1. No date is made
    // from fewer than four digits.
    static const std::vector<std::vector<std::pair<int, int>>> splits = {
        {},
        {},
        {},
        {},
        {{1, 2}, {2, 3}},
        {{1, 3}, {2, 3}},
        {{1, 2}, {2, 4}, {4, 5}},
        {{1, 3}, {2, 3}, {4, 5}, {4, 6}},
        {{2, 4}, {4, 6}},
    };
    std::vector<PasswordMatch> matches;
    const qsizetype n = password.size();
    // Read once, so all candidates are measured against the same year.
    const int reference = referenceYear();
    auto makeDate = [&](qsizetype i, qsizetype j, const DayMonthYear &date, QString separator) {
        PasswordMatch m;
        m.pattern = MatchPattern::date;
        m.i = i;
        m.j = j;
        m.token = password.mid(i, j - i + 1);
        m.separator = std::move(separator);
        m.year = date.year;
        m.month = date.month;
        m.day = date.day;
        matches.push_back(std::move(m));
    };
    // Without separators: four to eight digits.
    for (qsizetype i = 0; i + 3 < n; ++i) {
        // The limit of eight digits also keeps the index into `splits` in range.
        for (qsizetype j = i + 3; j <= i + 7 && j < n; ++j) {
            const QStringView token = QStringView(password).mid(i, j - i + 1);
            if (!std::all_of(token.begin(), token.end(), isAsciiDigit)) {
                continue;
            }
            std::optional<DayMonthYear> best;
            for (const auto &[k, l] : splits[static_cast<std::size_t>(token.size())]) {
                const auto date =
                    mapIntsToDmy(parseDigits(token.left(k)), parseDigits(token.mid(k, l - k)),
                                 parseDigits(token.mid(l)));
                // Of several cuts the one nearest the reference year wins, and the earlier cut on
                // a tie. "130591" fails as 1|3|0591, reads as 1991 when cut 13|05|91 and as 1305
                // when cut 1305|9|1; with a reference year in this century, 1991 is kept.
                if (date && (!best ||
                             std::abs(date->year - reference) < std::abs(best->year - reference))) {
                    best = date;
                }
            }
            if (best) {
                makeDate(i, j, *best, QString());
            }
        }
    }
    // With separators: "^(\d{1,4})([\s/\\_.-])(\d{1,2})\2(\d{1,4})$", six to ten characters.
    auto isSeparator = [](QChar c) {
        return isRegexSpace(c) || c == u'/' || c == u'\\' || c == u'_' || c == u'.' || c == u'-';
    };
    for (qsizetype i = 0; i + 5 < n; ++i) {
        for (qsizetype j = i + 5; j <= i + 9 && j < n; ++j) {
            const QStringView token = QStringView(password).mid(i, j - i + 1);
            const qsizetype len = token.size();
            qsizetype p = 0;
            while (p < len && isAsciiDigit(token[p])) {
                ++p;
            }
            // p >= len is tested before token[p] is read; a token of digits alone stops here.
            if (p < 1 || p > 4 || p >= len || !isSeparator(token[p])) {
                continue;
            }
            const QChar separator = token[p];
            const qsizetype second = p + 1;
            qsizetype q = second;
            while (q < len && isAsciiDigit(token[q])) {
                ++q;
            }
            // The second separator must equal the first, so "13/05-1991" is no date.
            if (q - second < 1 || q - second > 2 || q >= len || token[q] != separator) {
                continue;
            }
            const qsizetype third = q + 1;
            qsizetype r = third;
            while (r < len && isAsciiDigit(token[r])) {
                ++r;
            }
            // The last number has to reach the end of the token; a shorter span is tried with its
            // own j.
            if (r != len || r - third < 1 || r - third > 4) {
                continue;
            }
            const auto date =
                mapIntsToDmy(parseDigits(token.left(p)), parseDigits(token.mid(second, q - second)),
                             parseDigits(token.mid(third)));
            if (date) {
                makeDate(i, j, *date, QString(separator));
            }
        }
    }
    // A date inside a longer date is not reported.
    std::vector<PasswordMatch> kept;
    // "13/05/1991" also yields "3/05/1991" and "13/05/19", both of which lie inside it and are
    // dropped. No two entries share a span, since a span yields at most one date, so equal spans
    // cannot remove each other.
    for (std::size_t a = 0; a < matches.size(); ++a) {
        bool submatch = false;
        for (std::size_t b = 0; b < matches.size() && !submatch; ++b) {
            submatch = a != b && matches[b].i <= matches[a].i && matches[b].j >= matches[a].j;
        }
        if (!submatch) {
            // Later rounds still compare i and j of an entry moved from here, and read nothing
            // else of it.
            kept.push_back(std::move(matches[a]));
        }
    }
    return std::move(sorted(kept));
}

} // namespace trelvane::estimator
