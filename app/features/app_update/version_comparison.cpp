/*
 * Reduces a version text to a single integer, so that every comparison here is a comparison of two
 * integers. All of them go through isVersionLowerThan, and an unreadable version raises
 * VersionFormatError from whichever comparison was called.
 */
#include "app/features/app_update/version_comparison.h"

#include <QStringList>

#include <array>

namespace trelvane::app {

namespace {

std::int64_t decimalPart(const QString &part) {
    bool ok = false;
    const qlonglong value = part.toLongLong(&ok, 10);
    // Also reached for an empty part, as in "2..1" or an empty version text, and for a number
    // beyond 64 bits.
    if (!ok) {
        throw VersionFormatError("a version part is not a decimal integer");
    }
    return value;
}

} // namespace

std::int64_t versionNumber(const QString &version) {
    const QStringList parts = version.split(QLatin1Char('.'));
    constexpr std::array<std::int64_t, 3> weights{100000, 1000, 1};
    std::int64_t number = 0;
    // "2.4.1" gives 200000 + 4000 + 1 = 204001. Missing parts count as zero, so "2.4" equals
    // "2.4.0"; a fourth part is not even parsed and cannot raise an error.
    for (qsizetype i = 0; i < parts.size() && i < static_cast<qsizetype>(weights.size()); ++i) {
        std::int64_t weighted = 0;
        // Signed overflow is undefined in C++, so both steps are checked and a huge part raises an
        // error instead of giving a wrong order.
        if (__builtin_mul_overflow(decimalPart(parts[i]), weights[static_cast<std::size_t>(i)],
                                   &weighted) ||
            __builtin_add_overflow(number, weighted, &number)) {
            throw VersionFormatError("a version number is too large");
        }
    }
    return number;
}

bool isVersionLowerThan(const QString &a, const QString &b) {
    return versionNumber(a) < versionNumber(b);
}

bool isVersionGreaterOrEqual(const QString &a, const QString &b) {
    return !isVersionLowerThan(a, b);
}

bool isVersionLowerOrEqual(const QString &a, const QString &b) {
    return !isVersionLowerThan(b, a);
}

bool isVersionBetweenVersions(const QString &min, const QString &max, const QString &version) {
    return isVersionGreaterOrEqual(version, min) && isVersionLowerOrEqual(version, max);
}

} // namespace trelvane::app
