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
    // The seven built-in lists (`RANKED_DICTIONARIES` before any user inputs), their tree read in
    // place from the one the build compiled in.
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

    // A walk through every dictionary at once, one code unit at a time: its node in the built-in
    // lists and in the user inputs, and whether each still holds words that continue.
    struct Walk {
        std::uint32_t lists = 0;
        std::uint32_t user = 0;
        bool inLists = true;
        bool inUser = false;
        bool alive() const { return inLists || inUser; }
    };
    Walk walk() const { return Walk{0, 0, true, m_userInputs != nullptr}; }
    // Moves the walk by `c`; false once no word continues with the units walked.
    bool step(Walk &w, char16_t c) const {
        if (w.inLists) {
            w.lists = m_lists->child(w.lists, c);
            w.inLists = w.lists != 0;
        }
        if (w.inUser) {
            w.user = m_userInputs->child(w.user, c);
            w.inUser = w.user != 0;
        }
        return w.alive();
    }
    // Calls f(dictionaryIndex, rank) for every dictionary holding the word walked so far, in
    // dictionary order (user inputs last).
    template <typename F> void forEachHit(const Walk &w, F &&f) const {
        if (w.inLists) {
            for (const WordTrie::Hit *h = m_lists->hitsBegin(w.lists);
                 h != m_lists->hitsEnd(w.lists); ++h) {
                f(h->dictionary, h->rank);
            }
        }
        if (w.inUser) {
            const int userIndex = static_cast<int>(m_names.size());
            for (const WordTrie::Hit *h = m_userInputs->hitsBegin(w.user);
                 h != m_userInputs->hitsEnd(w.user); ++h) {
                f(userIndex, h->rank);
            }
        }
    }

    // Calls f(length, dictionaryIndex, rank) for every dictionary word that starts at `text`,
    // shortest first, and for one length in dictionary order (user inputs last).
    template <typename F> void forEachWordAt(const QChar *text, qsizetype n, F &&f) const {
        Walk w = walk();
        for (qsizetype k = 0; k < n && step(w, text[k].unicode()); ++k) {
            forEachHit(w, [&](int dictionary, int rank) { f(k + 1, dictionary, rank); });
        }
    }

  private:
    std::shared_ptr<const WordTrie> m_lists;
    QStringList m_names;
    std::shared_ptr<const WordTrie> m_userInputs;
};

} // namespace trelvane::estimator
