/*
 * Turns one seeded random generator into test passwords. generate() steps through numbered kinds
 * and has make() build each one by joining the output of small builders (a word, a walk, a
 * sequence, a date, random text), dropping results the comparison cannot use. typical() skips the
 * kinds and strings pieces together up to a fixed length. Each builder draws from the same
 * generator, so the outcome depends on the seed and on the order of all earlier calls: one more
 * draw anywhere changes what follows it.
 */
#pragma once
// A deterministic corpus of printable-ASCII passwords of every kind the estimator knows: words,
// l33t, reversed words, keyboard walks, repeats, sequences, years, dates, mixtures and random
// text. Shared by the comparison test and the benchmark.

#include "estimator/adjacency_graphs.h"
#include "estimator/frequency_lists.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <random>
#include <vector>

namespace trelvane::estimator::testing {

// userInputs stays empty except for kinds 10 and 13 in make().
struct CorpusEntry {
    QString password;
    QStringList userInputs;
};

class PasswordCorpus {
  public:
    explicit PasswordCorpus(std::uint32_t seed) : m_random(seed) {}

    // `count` passwords cycling through the kinds; none holds "constructor" or "__proto__",
    // which the JavaScript original finds in every dictionary (object prototype keys).
    std::vector<CorpusEntry> generate(int count) {
        // A count of zero or less gives an empty corpus.
        std::vector<CorpusEntry> corpus;
        int kind = 0;
        while (static_cast<int>(corpus.size()) < count) {
            // The kind moves on even when the entry is then dropped, so the next kind fills the
            // gap and the kinds may end up slightly uneven. The 14 has to match the cases in
            // make(): a case 14 added there would not be reached.
            CorpusEntry entry = make(kind++ % 14);
            const QString lower = entry.password.toLower();
            // The test runs on a lower-case copy because the builders change case, so
            // "Constructor" is dropped too.
            if (entry.password.isEmpty() || lower.contains(u"constructor") ||
                lower.contains(u"__proto__")) {
                continue;
            }
            corpus.push_back(std::move(entry));
        }
        return corpus;
    }

    // Passwords of exactly `length` characters made of words, digits and symbols, as people type.
    QStringList typical(int count, int length) {
        // Pieces are added until the text is long enough and the surplus is cut off, so the last
        // word or number may be incomplete.
        QStringList result;
        while (result.size() < count) {
            QString p;
            while (p.size() < length) {
                switch (below(4)) {
                case 0:
                    p += capitalised(word());
                    break;
                case 1:
                    p += QString::number(below(10000));
                    break;
                case 2:
                    p += word();
                    break;
                default:
                    p += randomText(1 + below(3));
                }
            }
            result.append(p.left(length));
        }
        return result;
    }

    QString randomText(int length) {
        QString s;
        for (int k = 0; k < length; ++k) {
            // below(95) gives 0 to 94, hence 0x20 (space) to 0x7E (tilde), the whole printable
            // ASCII range.
            s += QChar(char16_t(0x20 + below(95)));
        }
        return s;
    }

  private:
    // Gives 0 to n - 1; n must not be 0. The standard fixes the numbers mt19937 produces but not
    // those of std::uniform_int_distribution, so switching to a distribution would tie the corpus
    // to one standard library.
    std::uint32_t below(std::uint32_t n) { return m_random() % n; }
    bool chance(int percent) { return below(100) < static_cast<std::uint32_t>(percent); }

    // The reference points into the list itself, so code that alters the word works on a copy, as
    // capitalised() and l33t() do.
    const QString &word() {
        // The English lists only (index 0 is the French list).
        const auto &lists = frequencyLists();
        // Each list is equally likely whatever its size, so a word in a short list turns up more
        // often than one in a long list.
        const auto &list = lists[1 + below(kFrequencyListCount - 1)].words;
        // Mostly common words, sometimes rare ones.
        const auto limit = chance(70) ? std::min<qsizetype>(list.size(), 2000) : list.size();
        // In about 70 of 100 draws the index stays below 2000, or below the list's size if that is
        // smaller. The list must not be empty, or below() would divide by zero.
        return list[below(static_cast<std::uint32_t>(limit))];
    }

    // Picks one of four forms with equal chance: unchanged, first letter raised, all raised, or
    // each character raised with a chance of 30%. The second form needs a word that is not empty.
    QString capitalised(const QString &w) {
        QString s = w;
        switch (below(4)) {
        case 0:
            return s;
        case 1:
            s[0] = s[0].toUpper();
            return s;
        case 2:
            return s.toUpper();
        default:
            for (QChar &c : s) {
                if (chance(30)) {
                    c = c.toUpper();
                }
            }
            return s;
        }
    }

    QString l33t(const QString &w) {
        // Each row holds a lower-case letter and the characters that may stand for it; capitals
        // are not matched and pass through.
        static const char *const table[][2] = {
            {"a", "4@"},  {"b", "8"}, {"c", "({[<"}, {"e", "3"},  {"g", "69"}, {"i", "1!|"},
            {"l", "1|7"}, {"o", "0"}, {"s", "$5"},   {"t", "+7"}, {"x", "%"},  {"z", "2"}};
        QString s = w;
        for (QChar &c : s) {
            // The loop runs on after a replacement, which does no harm while no substitute is
            // itself a letter of the first column. Each occurrence is decided separately, so
            // "pass" can become "p4$s", with one s replaced and the other kept.
            for (const auto &row : table) {
                if (c == QLatin1Char(row[0][0]) && chance(70)) {
                    const QString subs = QString::fromLatin1(row[1]);
                    c = subs[below(static_cast<std::uint32_t>(subs.size()))];
                }
            }
        }
        return s;
    }

    QString walk() {
        const auto graphs = zxcvbnGraphs();
        const auto &graph = *graphs[below(static_cast<std::uint32_t>(graphs.size()))];
        const auto entries = graph.entries();
        char16_t c = entries[below(static_cast<std::uint32_t>(entries.size()))].first;
        QString s(QChar{c});
        // 3 to 12 characters, counting the starting key.
        const int length = 3 + static_cast<int>(below(10));
        int direction = static_cast<int>(below(6));
        while (s.size() < length) {
            const auto *key = graph.keyOf(c);
            if (chance(25)) {
                // Turns in about a quarter of the steps; otherwise the walk goes straight on.
                direction =
                    static_cast<int>(below(static_cast<std::uint32_t>(key->neighbours.size())));
            }
            // The direction may come from another key or from the redraw below, so it can exceed
            // this key's slots and is wrapped: direction 7 on a key with six slots reads slot 1.
            const auto &slot =
                key->neighbours[static_cast<std::size_t>(direction) % key->neighbours.size()];
            // At the edge of the keyboard nothing is added and another direction is tried. The
            // loop therefore relies on each key having at least one filled slot.
            if (slot.empty()) {
                direction = static_cast<int>(below(8));
                continue;
            }
            // Takes the slot's second character in 15% of the steps where there is one; a 0 there
            // means there is none.
            c = slot.chars[slot.chars[1] != 0 && chance(15) ? 1 : 0];
            s += QChar(c);
        }
        return s;
    }

    QString sequence() {
        static const QString alphabets[] = {QStringLiteral("abcdefghijklmnopqrstuvwxyz"),
                                            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                                            QStringLiteral("0123456789"),
                                            QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~")};
        const QString &alphabet = alphabets[below(4)];
        // below(1) is always 0, so half the draws give step 1 outright and the rest give 1 to 6.
        const int step = 1 + static_cast<int>(below(chance(50) ? 1 : 6));
        const int length = 2 + static_cast<int>(below(8));
        QString s;
        int at = static_cast<int>(below(static_cast<std::uint32_t>(alphabet.size())));
        // Ends early when the position leaves the alphabet, so the result can be shorter than the
        // drawn length, down to one character.
        for (int k = 0; k < length && at >= 0 && at < alphabet.size(); ++k) {
            s += alphabet[at];
            // The sign is drawn again for each character, so the text can turn back: from "c" with
            // step 1, the signs +, -, - give "cdcb".
            at += chance(50) ? step : -step;
            if (k == 0 && chance(50)) {
                // Half the time the first move is forced downwards, whichever sign was just drawn.
                at = static_cast<int>(alphabet.indexOf(s[0])) - step;
            }
        }
        return s;
    }

    QString date() {
        static const QString separators[] = {QStringLiteral(" "),
                                             QStringLiteral("/"),
                                             QStringLiteral("\\"),
                                             QStringLiteral("_"),
                                             QStringLiteral("."),
                                             QStringLiteral("-"),
                                             QString()};
        // Day and month are drawn independently, so days that do not exist, such as 31 February,
        // occur as well.
        const int day = 1 + static_cast<int>(below(31));
        const int month = 1 + static_cast<int>(below(12));
        const int year = 1930 + static_cast<int>(below(110));
        const QString sep = separators[below(7)];
        // Two-digit years keep their zero: 2005 becomes "05". With day 7, month 3 and a slash, one
        // possible result is "07/3/05".
        const QString y = chance(50) ? QString::number(year)
                                     : QString::number(year % 100).rightJustified(2, u'0');
        const QString d =
            chance(50) ? QString::number(day) : QString::number(day).rightJustified(2, u'0');
        const QString m =
            chance(50) ? QString::number(month) : QString::number(month).rightJustified(2, u'0');
        switch (below(3)) {
        case 0:
            return d + sep + m + sep + y;
        case 1:
            return m + sep + d + sep + y;
        default:
            return y + sep + m + sep + d;
        }
    }

    // Kind 13 and any number without a case of its own reach the default branch.
    CorpusEntry make(int kind) {
        CorpusEntry e;
        switch (kind) {
        case 0:
            e.password = capitalised(word());
            break;
        case 1:
            e.password = l33t(word()) + (chance(50) ? QString::number(below(100)) : QString());
            break;
        case 2: {
            QString w = word();
            std::reverse(w.begin(), w.end());
            e.password = capitalised(w) + (chance(30) ? QString::number(below(10)) : QString());
            break;
        }
        case 3:
            e.password = walk() + (chance(30) ? walk() : QString());
            break;
        case 4: {
            // A unit of one to four characters, repeated two to six times; the word added after it
            // in 30% of cases leaves the repeat covering just part of the password.
            const QString unit = chance(50) ? word().left(1 + below(4)) : randomText(1 + below(3));
            e.password = unit.repeated(2 + below(5)) + (chance(30) ? word() : QString());
            break;
        }
        case 5:
            e.password = (chance(30) ? word() : QString()) + sequence() +
                         (chance(30) ? sequence() : QString());
            break;
        case 6:
            e.password = capitalised(word()) + QString::number(1900 + below(140));
            break;
        case 7:
            e.password = (chance(40) ? word() : QString()) + date();
            break;
        case 8:
            e.password = randomText(1 + below(30));
            break;
        case 9:
            e.password = capitalised(word()) + capitalised(word()) +
                         (chance(50) ? QString::number(below(1000)) : randomText(1));
            break;
        case 10: {
            // A password made of the user's own words.
            const QString site = word() + QStringLiteral(".com");
            e.userInputs = {site, word(), QStringLiteral("trelvane")};
            // "Trelvane" differs from its user input in case alone, so finding it needs a match
            // that ignores case.
            e.password = (chance(50) ? e.userInputs[1] : QStringLiteral("Trelvane")) +
                         QString::number(below(10000));
            break;
        }
        case 11:
            // Takes the last four characters of the date, separators included: "07/3/05" leaves
            // "3/05".
            e.password = word() + randomText(1) + l33t(word()) + date().right(4);
            break;
        case 12:
            // Longer mixtures, up to 40 characters.
            while (e.password.size() < 20 + static_cast<int>(below(21))) {
                // The target of 20 to 40 is drawn again before each pass, so the loop ends with at
                // least 20 characters. The last piece can go past 40, hence the cut below.
                e.password += chance(50) ? capitalised(word()) : walk();
            }
            e.password = e.password.left(40);
            break;
        default:
            // 8 to 32 random characters, with user inputs that were drawn separately from the
            // password.
            e.password = randomText(8 + below(25));
            e.userInputs = {word(), word()};
        }
        return e;
    }

    std::mt19937 m_random;
};

} // namespace trelvane::estimator::testing
