/*
 * Turns the time between two moments into a translated phrase. `relativeTimePhrase` measures the
 * seconds, `middlePart` picks the wording by size, from a moment up to years, and the result is
 * set into the "ago" phrase. Months count as 30 days and years as 365.
 */
#include "app/utils/relative_time.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace trelvane::app {

namespace {

// The nearest whole number of the unit, as the phrase shows it.
QString whole(double value) {
    return QString::number(static_cast<long long>(std::llround(value)));
}

QString middlePart(double seconds) {
    const double minutes = seconds / 60;
    const double hours = minutes / 60;
    const double days = hours / 24;
    const double months = days / 30;
    const double years = days / 365;
    if (seconds < 45) {
        return QCoreApplication::translate("RelativeTime", "a moment");
    }
    if (seconds < 90) {
        return QCoreApplication::translate("RelativeTime", "a minute");
    }
    if (minutes < 45) {
        return QCoreApplication::translate("RelativeTime", "%1 minutes").arg(whole(minutes));
    }
    if (minutes < 90) {
        return QCoreApplication::translate("RelativeTime", "about an hour");
    }
    if (hours < 24) {
        return QCoreApplication::translate("RelativeTime", "%1 hours").arg(whole(hours));
    }
    if (hours < 48) {
        return QCoreApplication::translate("RelativeTime", "a day");
    }
    if (days < 30) {
        return QCoreApplication::translate("RelativeTime", "%1 days").arg(whole(days));
    }
    if (days < 60) {
        return QCoreApplication::translate("RelativeTime", "about a month");
    }
    if (days < 365) {
        return QCoreApplication::translate("RelativeTime", "%1 months").arg(whole(months));
    }
    if (years < 2) {
        return QCoreApplication::translate("RelativeTime", "about a year");
    }
    return QCoreApplication::translate("RelativeTime", "%1 years").arg(whole(years));
}

} // namespace

QString relativeTimePhrase(const QDateTime &then, const QDateTime &now) {
    // An invalid date counts as no time at all, since `msecsTo` then returns 0.
    const double seconds = std::max<qint64>(0, then.msecsTo(now)) / 1000.0;
    //: The prefix and suffix around the time: French puts "il y a" before it, English "ago" after.
    return QCoreApplication::translate("RelativeTime", "%1 ago").arg(middlePart(seconds));
}

} // namespace trelvane::app
