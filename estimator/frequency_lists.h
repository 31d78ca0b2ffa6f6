#pragma once
// The estimator's seven built-in frequency lists, most common word first.

#include "estimator/word_trie.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

namespace trelvane::estimator {

// One list as compiled in: UTF-8 words separated by ",".
struct FrequencyListSource {
    const char *name;
    const char *text;
    std::size_t size;
    int count;
};

inline constexpr int kFrequencyListCount = 7;

namespace data {
extern const FrequencyListSource kFrequencyListSources[kFrequencyListCount];
} // namespace data

struct FrequencyList {
    QString name;
    QStringList words;
};

// `frequency_lists`: the seven lists in their fixed order, split on first use.
const std::vector<FrequencyList> &frequencyLists();
// The same lists split anew, for a caller that keeps only what it builds from them (the split
// words of every list take megabytes).
std::vector<FrequencyList> splitFrequencyLists();
// The tree of every word of `lists`, each word with its list's index and its rank in it.
WordTrie trieOfLists(const std::vector<FrequencyList> &lists);

} // namespace trelvane::estimator
