#pragma once
// Comparisons of version texts ("major.minor.patch") on their version number: the major part
// × 100,000, plus the minor part × 1,000, plus the patch; further parts are ignored. A minor of
// 100 or more, or a patch of 1,000 or more, carries into the next part (1.100.0 equals 2.0.0).

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace trelvane::app {

// A part of a version text that is not a decimal integer ("2.4.1-beta").
class VersionFormatError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// The version number of a version text; VersionFormatError when a part is not a decimal integer
// or the number does not fit.
[[nodiscard]] std::int64_t versionNumber(const QString &version);

[[nodiscard]] bool isVersionLowerThan(const QString &a, const QString &b);
[[nodiscard]] bool isVersionGreaterOrEqual(const QString &a, const QString &b);
[[nodiscard]] bool isVersionLowerOrEqual(const QString &a, const QString &b);
// min <= version <= max, both bounds included.
[[nodiscard]] bool isVersionBetweenVersions(const QString &min, const QString &max,
                                            const QString &version);

} // namespace trelvane::app
