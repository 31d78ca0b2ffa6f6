#pragma once
// The version information the personal-sync server publishes: the oldest version allowed to
// run, the latest version per platform and how often to ask again.

#include "utils/strict_json.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <optional>
#include <utility>

namespace trelvane {

// The platforms named in the server's version map; the map's member names are these names.
enum class PlatformName { android, iOS, macOS, windows, linux };

QString platformNameText(PlatformName platform); // "windows"
QString toString(PlatformName platform);         // "PlatformName.windows"

class AppVersionInformationsDto {
  public:
    // Member name and version (none for a null value), in the order the server wrote them.
    using VersionMap = QList<std::pair<QString, std::optional<QString>>>;

    AppVersionInformationsDto(QString minimumAllowedAppVersion,
                              VersionMap mostRecentVersionByPlatform,
                              double appVersionCheckIntervalInMinutes);

    const QString &minimumAllowedAppVersion() const { return m_minimumAllowedAppVersion; }
    const VersionMap &mostRecentVersionByPlatform() const { return m_mostRecentVersionByPlatform; }
    double appVersionCheckIntervalInMinutes() const { return m_appVersionCheckIntervalInMinutes; }

    // The version listed for one platform; none when the map does not name it or holds null.
    std::optional<QString> mostRecentVersionFor(PlatformName platform) const;

    // "minimumAllowedAppVersion" text, "mostRecentVersionByPlatform" object of texts or nulls,
    // "appVersionCheckIntervalInMinutes" any number; a member that breaks this raises
    // JsonReadError.
    [[nodiscard]] static AppVersionInformationsDto fromJson(const Json &object);
    // The three members in that order, the interval as a real number.
    [[nodiscard]] Json toJson() const;

    QString toString() const;
    // The map compares by content, in any order; the hash agrees with that.
    bool operator==(const AppVersionInformationsDto &other) const;
    std::size_t hash() const;

  private:
    QString m_minimumAllowedAppVersion;
    VersionMap m_mostRecentVersionByPlatform;
    double m_appVersionCheckIntervalInMinutes;
};

} // namespace trelvane

template <> struct std::hash<trelvane::AppVersionInformationsDto> {
    std::size_t operator()(const trelvane::AppVersionInformationsDto &value) const noexcept {
        return value.hash();
    }
};
