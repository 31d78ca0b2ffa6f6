/*
 * Turns the server's number of minutes into a wait bounded at both ends, with a floor shared by
 * the whole process.
 */
#include "app/features/app_update/polling_period.h"

#include <algorithm>
#include <cmath>

namespace trelvane::app {

namespace {

std::chrono::milliseconds g_floor = std::chrono::minutes(1);

// Far beyond any timer: the timers wait at most about 24 days anyway.
constexpr double kLongestMinutes = 1.0e7;

} // namespace

std::chrono::milliseconds pollingPeriod(double minutes) {
    // NaN must be caught here: it would pass through std::min, and converting it to an integer is
    // undefined.
    if (std::isnan(minutes) || minutes <= 0) {
        return g_floor;
    }
    const double bounded = std::min(minutes, kLongestMinutes);
    // 1.51 minutes is 90.6 seconds, cut to 90; 0.5 minutes is 30 seconds, raised to the one-minute
    // floor.
    const std::chrono::milliseconds period =
        std::chrono::seconds(static_cast<long long>(std::trunc(bounded * 60.0)));
    return period < g_floor ? g_floor : period;
}

std::chrono::milliseconds minimumPollingPeriod() {
    return g_floor;
}

void setMinimumPollingPeriod(std::chrono::milliseconds floor) {
    // Applies to periods computed from now on; a timer already armed keeps its wait.
    g_floor = floor;
}

} // namespace trelvane::app
