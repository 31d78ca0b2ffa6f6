#pragma once
// Ranked dictionaries: word → rank (1 = most common), one per frequency list, plus the
// per-evaluation dictionary of user inputs, which always comes last.

#include "estimator/frequency_lists.h"
#include "estimator/word_trie.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace trelvane::estimator {

using RankedDictionary = QHash<QString, int>;

// `build_ranked_dict`: the word at position p (from 1) gets rank p; a repeated word keeps its
// last rank.
RankedDictionary buildRankedDict(const QStringList &words);

inline const QString &userInputsName() {
    static const QString name = QStringLiteral("user_inputs");
    return name;
}

// An ordered map from list name to ranked dictionary. Copies are cheap: the word data is shared
// and immutable, so every evaluation can hold its own set with its own user inputs.
class RankedDictionaries {
  public:
    // The seven built-in lists (`RANKED_DICTIONARIES` before any user inputs), built on first use.
    static RankedDictionaries builtIn();
    // Dictionaries made from the given lists, in their order (for instance zxcvbn's own six).
    static RankedDictionaries fromLists(const std::vector<FrequencyList> &lists);

    // `set_user_input_dictionary`: replaces the "user_inputs" entry (the words are expected
    // lower-cased already).
    void setUserInputDictionary(const QStringList &words);
    // The same from a dictionary built earlier by `buildUserInputTrie`, so that an unchanged word
    // list need not be indexed again.
    void setUserInputDictionary(std::shared_ptr<const WordTrie> userInputs);
    static std::shared_ptr<const WordTrie> buildUserInputTrie(const QStringList &words);

    qsizetype size() const { return m_names.size() + (m_userInputs ? 1 : 0); }
    QString name(int index) const {
        return index < m_names.size() ? m_names.at(index) : userInputsName();
    }
    QStringList names() const;
    std::optional<int> rank(const QString &dictionaryName, QStringView word) const;

    // Calls f(length, dictionaryIndex, rank) for every dictionary word that starts at `text`,
    // shortest first, and for one length in dictionary order (user inputs last).
    template <typename F> void forEachWordAt(const QChar *text, qsizetype n, F &&f) const {
        const WordTrie &lists = *m_lists;
        const WordTrie *user = m_userInputs.get();
        const int userIndex = static_cast<int>(m_names.size());
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        bool inLists = true;
        bool inUser = user != nullptr;
        for (qsizetype k = 0; k < n && (inLists || inUser); ++k) {
            const char16_t c = text[k].unicode();
            if (inLists) {
                a = lists.child(a, c);
                if (a == 0) {
                    inLists = false;
                } else {
                    for (const WordTrie::Hit *h = lists.hitsBegin(a); h != lists.hitsEnd(a); ++h) {
                        f(k + 1, h->dictionary, h->rank);
                    }
                }
            }
            if (inUser) {
                b = user->child(b, c);
                if (b == 0) {
                    inUser = false;
                } else {
                    for (const WordTrie::Hit *h = user->hitsBegin(b); h != user->hitsEnd(b); ++h) {
                        f(k + 1, userIndex, h->rank);
                    }
                }
            }
        }
    }

  private:
    std::shared_ptr<const WordTrie> m_lists;
    QStringList m_names;
    std::shared_ptr<const WordTrie> m_userInputs;
};

} // namespace trelvane::estimator
