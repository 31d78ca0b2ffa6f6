#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
#include <optional>

namespace trelvane {

// Mixes `value` into `seed`, so that equal fields in another order give another hash.
inline std::size_t hashCombine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// An absent text hashes apart from every present one, the empty text included.
inline std::size_t hashOf(const std::optional<QString> &value) {
    return value ? hashCombine(1, qHash(*value)) : 0;
}

} // namespace trelvane
