/*
 * Builds the word-to-rank lookups and answers rank queries by dictionary name. The frequency lists
 * share one tree, in which a list's number is its position in m_names, so names and tree must be
 * filled in the same order. User inputs live in a second, optional tree that can be swapped
 * without touching the first. Both trees are held by shared pointers to const data, which copies
 * of the set share.
 */
#include "estimator/ranked_dictionaries.h"

// The image of the built-in lists' tree, compiled in by the build (data/builtin_word_trie.S).
extern "C" {
__attribute__((visibility("hidden"))) extern const unsigned char trelvane_builtin_word_trie[];
__attribute__((visibility("hidden"))) extern const unsigned char trelvane_builtin_word_trie_end[];
}

namespace trelvane::estimator {

RankedDictionary buildRankedDict(const QStringList &words) {
    RankedDictionary result;
    result.reserve(words.size());
    int rank = 1;
    for (const QString &word : words) {
        // The rank advances on repeats as well: "a", "b", "a" gives b rank 2 and a rank 3.
        result.insert(word, rank++);
    }
    return result;
}

RankedDictionaries RankedDictionaries::builtIn() {
    // The static is initialised once, even when several threads call together; later calls copy
    // the names and the shared pointer.
    static const RankedDictionaries dictionaries = [] {
        RankedDictionaries result;
        // The length is taken from integer addresses because the start and end symbols are
        // declared as separate arrays, and subtracting pointers into different arrays is
        // undefined.
        std::optional<WordTrie> trie =
            WordTrie::fromImage(trelvane_builtin_word_trie,
                                reinterpret_cast<std::uintptr_t>(trelvane_builtin_word_trie_end) -
                                    reinterpret_cast<std::uintptr_t>(trelvane_builtin_word_trie),
                                &result.m_names);
        // A wrong name count would make positions in m_names disagree with the tree's numbers, so
        // the process ends here.
        if (!trie || result.m_names.size() != kFrequencyListCount) {
            qFatal("The estimator's built-in word tree is not one the build made");
        }
        result.m_lists = std::make_shared<const WordTrie>(std::move(*trie));
        return result;
    }();
    return dictionaries;
}

RankedDictionaries RankedDictionaries::fromLists(const std::vector<FrequencyList> &lists) {
    RankedDictionaries result;
    for (const auto &list : lists) {
        result.m_names.append(list.name);
    }
    result.m_lists = std::make_shared<const WordTrie>(trieOfLists(lists));
    return result;
}

std::shared_ptr<const WordTrie> RankedDictionaries::buildUserInputTrie(const QStringList &words) {
    std::vector<WordTrie::Entry> entries;
    entries.reserve(static_cast<std::size_t>(words.size()));
    int rank = 1;
    for (const QString &word : words) {
        // This tree holds a single dictionary, so its number is 0, the one rank() asks for. An
        // empty word list still yields a tree, and "user_inputs" is then still listed.
        entries.push_back({word, 0, rank++});
    }
    return std::make_shared<const WordTrie>(std::move(entries));
}

void RankedDictionaries::setUserInputDictionary(const QStringList &words) {
    m_userInputs = buildUserInputTrie(words);
}

// A null pointer removes the user inputs: size(), names() and walks then leave them out.
void RankedDictionaries::setUserInputDictionary(std::shared_ptr<const WordTrie> userInputs) {
    m_userInputs = std::move(userInputs);
}

QStringList RankedDictionaries::names() const {
    QStringList result = m_names;
    if (m_userInputs) {
        result.append(userInputsName());
    }
    return result;
}

std::optional<int> RankedDictionaries::rank(const QString &dictionaryName, QStringView word) const {
    if (m_userInputs && dictionaryName == userInputsName()) {
        return m_userInputs->rank(0, word);
    }
    const auto index = m_names.indexOf(dictionaryName);
    if (index < 0) {
        return std::nullopt;
    }
    // m_lists can be followed here because the factories that fill m_names also set it; a
    // default-constructed set has no names and has returned above.
    return m_lists->rank(static_cast<int>(index), word);
}

} // namespace trelvane::estimator
