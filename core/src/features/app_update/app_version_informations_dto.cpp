/*
 * Holds the version information as a value and converts it from and to JSON and into readable
 * text. The platform map is kept as a list of pairs, so a lookup is a scan by name through
 * findPlatform, which both mostRecentVersionFor and the equality use. Reading checks each member
 * before the object is constructed, so a failed read leaves no half-filled object. Text and JSON
 * output follow the list's order, while equality and hash ignore it.
 */
#include "features/app_update/app_version_informations_dto.h"

#include "api/perso_text_forms.h"
#include "utils/hash_combine.h"

#include <QHash>

#include <functional>

namespace trelvane {

namespace {

// The pointer leads into `map` itself, so it is valid only while that map lives unchanged; nullptr
// means no entry has exactly this name, case included.
const AppVersionInformationsDto::VersionMap::value_type *
findPlatform(const AppVersionInformationsDto::VersionMap &map, const QString &name) {
    for (const auto &entry : map) {
        if (entry.first == name) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

// These texts are the keys looked up in the version map, so their spelling and case matter: "ios"
// would not find an entry named "iOS". Linux leaves the switch for the final return, which gives
// every path a result, and without a default label the compiler can warn when a new enumerator is
// not handled.
QString platformNameText(PlatformName platform) {
    switch (platform) {
    case PlatformName::android:
        return QStringLiteral("android");
    case PlatformName::iOS:
        return QStringLiteral("iOS");
    case PlatformName::macOS:
        return QStringLiteral("macOS");
    case PlatformName::windows:
        return QStringLiteral("windows");
    case PlatformName::linux:
        break;
    }
    return QStringLiteral("linux");
}

QString toString(PlatformName platform) {
    return QStringLiteral("PlatformName.") + platformNameText(platform);
}

AppVersionInformationsDto::AppVersionInformationsDto(QString minimumAllowedAppVersion,
                                                     VersionMap mostRecentVersionByPlatform,
                                                     double appVersionCheckIntervalInMinutes)
    : m_minimumAllowedAppVersion(std::move(minimumAllowedAppVersion)),
      m_mostRecentVersionByPlatform(std::move(mostRecentVersionByPlatform)),
      m_appVersionCheckIntervalInMinutes(appVersionCheckIntervalInMinutes) {}

std::optional<QString>
AppVersionInformationsDto::mostRecentVersionFor(PlatformName platform) const {
    const auto *entry = findPlatform(m_mostRecentVersionByPlatform, platformNameText(platform));
    // The stored version is itself optional, so an entry holding none and a missing entry give the
    // same answer.
    return entry ? entry->second : std::nullopt;
}

AppVersionInformationsDto AppVersionInformationsDto::fromJson(const Json &object) {
    json::requireObject(object);
    QString minimum = json::requireText(object, "minimumAllowedAppVersion");
    const Json &versions = json::requireObjectMember(object, "mostRecentVersionByPlatform");
    VersionMap map;
    // Names are taken as they come: one that matches no PlatformName is kept, takes part in
    // equality and is written out again.
    for (auto it = versions.begin(); it != versions.end(); ++it) {
        std::optional<QString> version;
        if (!it.value().is_null()) {
            version = json::textValue(it.value(), "mostRecentVersionByPlatform");
        }
        map.append({json::toQString(it.key()), std::move(version)});
    }
    const Json &interval = json::require(object, "appVersionCheckIntervalInMinutes");
    // Integers pass this check too: 60 is read as 60.0, and toJson then writes 60.0.
    if (!interval.is_number()) {
        throw JsonReadError("appVersionCheckIntervalInMinutes", "expected a number");
    }
    return AppVersionInformationsDto(std::move(minimum), std::move(map), interval.get<double>());
}

Json AppVersionInformationsDto::toJson() const {
    Json versions = Json::object();
    for (const auto &[name, version] : m_mostRecentVersionByPlatform) {
        versions[json::fromQString(name)] = json::optionalText(version);
    }
    Json object = Json::object();
    object["minimumAllowedAppVersion"] = json::text(m_minimumAllowedAppVersion);
    object["mostRecentVersionByPlatform"] = std::move(versions);
    object["appVersionCheckIntervalInMinutes"] = m_appVersionCheckIntervalInMinutes;
    return object;
}

// The entries keep their list order, so two equal objects can give different texts; an empty map
// shows as "{}".
QString AppVersionInformationsDto::toString() const {
    QStringList entries;
    for (const auto &[name, version] : m_mostRecentVersionByPlatform) {
        entries.append(name + QStringLiteral(": ") + textform::optional(version));
    }
    return QStringLiteral("AppVersionInformationsDto(minimumAllowedAppVersion: ") +
           m_minimumAllowedAppVersion + QStringLiteral(", mostRecentVersionByPlatform: {") +
           entries.join(QStringLiteral(", ")) +
           QStringLiteral("}, appVersionCheckIntervalInMinutes: ") +
           textform::real(m_appVersionCheckIntervalInMinutes) + QLatin1Char(')');
}

bool AppVersionInformationsDto::operator==(const AppVersionInformationsDto &other) const {
    // The sizes must agree first, because the loop only looks for this map's entries in the other
    // one: without the check, {windows} would equal {windows, linux}.
    if (m_minimumAllowedAppVersion != other.m_minimumAllowedAppVersion ||
        m_appVersionCheckIntervalInMinutes != other.m_appVersionCheckIntervalInMinutes ||
        m_mostRecentVersionByPlatform.size() != other.m_mostRecentVersionByPlatform.size()) {
        return false;
    }
    for (const auto &[name, version] : m_mostRecentVersionByPlatform) {
        const auto *entry = findPlatform(other.m_mostRecentVersionByPlatform, name);
        // Both sides are optional, so none equals only none and differs from an empty text.
        if (entry == nullptr || entry->second != version) {
            return false;
        }
    }
    return true;
}

std::size_t AppVersionInformationsDto::hash() const {
    // The map's part is a sum, so the order of its entries does not change it.
    std::size_t mapHash = 0;
    for (const auto &[name, version] : m_mostRecentVersionByPlatform) {
        // Name and version are combined before the addition; added separately, {windows: 1, linux:
        // 2} and {windows: 2, linux: 1} would get the same sum.
        mapHash += hashCombine(qHash(name), hashOf(version));
    }
    std::size_t seed = qHash(QStringLiteral("AppVersionInformationsDto"));
    seed = hashCombine(seed, qHash(m_minimumAllowedAppVersion));
    seed = hashCombine(seed, mapHash);
    // 0.0 and -0.0 are equal, so they must hash alike.
    const double interval =
        m_appVersionCheckIntervalInMinutes == 0 ? 0.0 : m_appVersionCheckIntervalInMinutes;
    return hashCombine(seed, std::hash<double>{}(interval));
}

} // namespace trelvane
