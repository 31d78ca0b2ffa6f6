#pragma once
// Work on many items split into parts run side by side: the first part on the calling thread, the
// others on the global pool's workers. The caller waits for every part, so the parts may read
// what the caller holds.

#include <QFuture>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace trelvane {

// How many parts `count` items make at `perPart` items or more each: one per core at most, and
// a single part for few items.
inline std::size_t partCount(std::size_t count, std::size_t perPart) {
    const auto cores = static_cast<std::size_t>(std::max(1, QThread::idealThreadCount()));
    return std::clamp<std::size_t>(count / perPart, 1, cores);
}

// The first item of `part` when `count` items make `parts` parts.
inline std::size_t partBegin(std::size_t count, std::size_t parts, std::size_t part) {
    return count * part / parts;
}

// Calls `run(part, begin, end)` for each of the `parts` parts of `count` items and returns once
// every call has returned. `run` must not throw: each part keeps its own failure.
template <typename F> void runInParts(std::size_t count, std::size_t parts, const F &run) {
    std::vector<QFuture<void>> others;
    others.reserve(parts - 1);
    for (std::size_t part = 1; part < parts; ++part) {
        others.push_back(QtConcurrent::run([&run, count, parts, part] {
            run(part, partBegin(count, parts, part), partBegin(count, parts, part + 1));
        }));
    }
    run(std::size_t{0}, std::size_t{0}, partBegin(count, parts, 1));
    for (QFuture<void> &other : others) {
        other.waitForFinished();
    }
}

} // namespace trelvane
