#include "estimator/ranked_dictionaries.h"

namespace trelvane::estimator {

RankedDictionary buildRankedDict(const QStringList &words) {
    RankedDictionary result;
    result.reserve(words.size());
    int rank = 1;
    for (const QString &word : words) {
        result.insert(word, rank++);
    }
    return result;
}

RankedDictionaries RankedDictionaries::builtIn() {
    // The trie holds every word: the split lists are not kept beside it.
    static const RankedDictionaries dictionaries = fromLists(splitFrequencyLists());
    return dictionaries;
}

RankedDictionaries RankedDictionaries::fromLists(const std::vector<FrequencyList> &lists) {
    std::vector<WordTrie::Entry> entries;
    qsizetype total = 0;
    for (const auto &list : lists) {
        total += list.words.size();
    }
    entries.reserve(static_cast<std::size_t>(total));
    RankedDictionaries result;
    for (int d = 0; d < static_cast<int>(lists.size()); ++d) {
        result.m_names.append(lists[d].name);
        int rank = 1;
        for (const QString &word : lists[d].words) {
            entries.push_back({word, d, rank++});
        }
    }
    result.m_lists = std::make_shared<const WordTrie>(std::move(entries));
    return result;
}

std::shared_ptr<const WordTrie> RankedDictionaries::buildUserInputTrie(const QStringList &words) {
    std::vector<WordTrie::Entry> entries;
    entries.reserve(static_cast<std::size_t>(words.size()));
    int rank = 1;
    for (const QString &word : words) {
        entries.push_back({word, 0, rank++});
    }
    return std::make_shared<const WordTrie>(std::move(entries));
}

void RankedDictionaries::setUserInputDictionary(const QStringList &words) {
    m_userInputs = buildUserInputTrie(words);
}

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
    return m_lists->rank(static_cast<int>(index), word);
}

} // namespace trelvane::estimator
