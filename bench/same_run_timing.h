#pragma once
// Timing of work measured beside a baseline in the same run: each iteration times both, and
// their medians are compared, so that a busy machine slows both alike.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace trelvane::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The counters "read_ms", "<work>_ms" and "<work>_to_read_ratio", from the medians of the work
// and of reading the same events in the same iterations.
inline void reportAgainstReading(benchmark::State &state, const std::string &work,
                                 const std::vector<double> &workSeconds,
                                 const std::vector<double> &readSeconds) {
    const double read = median(readSeconds);
    const double done = median(workSeconds);
    state.counters["read_ms"] = read * 1e3;
    state.counters[work + "_ms"] = done * 1e3;
    state.counters[work + "_to_read_ratio"] = done / read;
}

} // namespace trelvane::bench
