/*
 * Checks the wording of elapsed times in both languages with a table that sits on the limits
 * between phrases. The current time is passed in, so no result depends on the clock.
 */
#include "interface_language.h"

#include "app/utils/relative_time.h"

#include <gtest/gtest.h>

using namespace trelvane::app;

namespace {

TEST(RelativeTimeTest, EachRowOfElapsedTimeInBothLanguages) {
    // Any fixed instant would do, since only the difference counts.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    constexpr qint64 minute = 60, hour = 60 * minute, day = 24 * hour;
    // Neighbouring rows pin where a phrase changes, such as 44 and 45 seconds. Counts are rounded:
    // 90 seconds give 2 minutes. The negative row is a time in the future.
    struct Case {
        qint64 secondsAgo;
        const char *english;
        const char *french;
    } cases[] = {
        {-3600, "a moment ago", "il y a moins d'une minute"},
        {44, "a moment ago", "il y a moins d'une minute"},
        {45, "a minute ago", "il y a environ une minute"},
        {89, "a minute ago", "il y a environ une minute"},
        {90, "2 minutes ago", "il y a environ 2 minutes"},
        {44 * minute + 59, "45 minutes ago", "il y a environ 45 minutes"},
        {45 * minute, "about an hour ago", "il y a environ une heure"},
        {90 * minute, "2 hours ago", "il y a 2 heures"},
        {23 * hour + 40 * minute, "24 hours ago", "il y a 24 heures"},
        {24 * hour, "a day ago", "il y a environ un jour"},
        {48 * hour, "2 days ago", "il y a environ 2 jours"},
        {29 * day, "29 days ago", "il y a environ 29 jours"},
        {30 * day, "about a month ago", "il y a environ un mois"},
        {60 * day, "2 months ago", "il y a environ 2 mois"},
        {364 * day, "12 months ago", "il y a environ 12 mois"},
        {365 * day, "about a year ago", "il y a un an"},
        {2 * 365 * day, "2 years ago", "il y a 2 ans"},
        {5 * 365 * day + 200 * day, "6 years ago", "il y a 6 ans"},
    };
    for (const Case &c : cases) {
        const QDateTime then = now.addSecs(-c.secondsAgo);
        test_support::useEnglish();
        EXPECT_EQ(relativeTimePhrase(then, now), QString::fromUtf8(c.english)) << c.secondsAgo;
        test_support::useFrench();
        EXPECT_EQ(relativeTimePhrase(then, now), QString::fromUtf8(c.french)) << c.secondsAgo;
    }
    // There is no fixture here, so the process-wide language is put back by hand.
    test_support::useEnglish();
}

} // namespace
