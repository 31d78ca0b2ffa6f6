#pragma once
// The wait before asking the personal-sync server again, from the number of minutes it gave:
// minutes × 60, truncated to whole seconds. The server may send any number: zero, a negative
// or a tiny interval would ask again at once, in a loop, so the wait never goes below a floor of
// one minute.

#include <chrono>

namespace trelvane::app {

[[nodiscard]] std::chrono::milliseconds pollingPeriod(double minutes);

// The floor; one minute unless a test program lowers it to see several polls in a few seconds.
[[nodiscard]] std::chrono::milliseconds minimumPollingPeriod();
void setMinimumPollingPeriod(std::chrono::milliseconds floor);

} // namespace trelvane::app
