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

const std::vector<FrequencyList> &frequencyLists() {
    static const std::vector<FrequencyList> lists = splitFrequencyLists();
    return lists;
}

} // namespace trelvane::estimator
