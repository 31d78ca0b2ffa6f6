/*
 * Splits the compiled-in word texts into lists and numbers their words by rank for the tree.
 */
#include "estimator/frequency_lists.h"

namespace trelvane::estimator {

std::vector<FrequencyList> splitFrequencyLists() {
    std::vector<FrequencyList> result;
    result.reserve(kFrequencyListCount);
    for (const auto &source : data::kFrequencyListSources) {
        const QString text = QString::fromUtf8(source.text, static_cast<qsizetype>(source.size));
        result.push_back({QString::fromLatin1(source.name), text.split(u',')});
    }
    return result;
}

WordTrie trieOfLists(const std::vector<FrequencyList> &lists) {
    std::vector<WordTrie::Entry> entries;
    qsizetype total = 0;
    for (const auto &list : lists) {
        total += list.words.size();
    }
    entries.reserve(static_cast<std::size_t>(total));
    for (int d = 0; d < static_cast<int>(lists.size()); ++d) {
        int rank = 1;
        for (const QString &word : lists[d].words) {
            // Ranks start at 1 and restart with each list: the lists {x, y} and {x} give (x, 0,
            // 1), (y, 0, 2) and (x, 1, 1).
            entries.push_back({word, d, rank++});
        }
    }
    return WordTrie(std::move(entries));
}

const std::vector<FrequencyList> &frequencyLists() {
    // Kept for the rest of the run; callers share this one copy.
    static const std::vector<FrequencyList> lists = splitFrequencyLists();
    return lists;
}

} // namespace trelvane::estimator
