#include "app/features/devices/all_devices_up_to_version.h"

#include "app/features/devices/device_records.h"

#include <QRegularExpression>

#include <algorithm>

namespace trelvane::app {

namespace {

// Numbers and dots, then an optional pre-release part, then optional build metadata; the whole
// text, so that nothing follows, not even a line feed (which "$" would let through).
const QRegularExpression &versionShape() {
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9.]+)(?:-([A-Za-z0-9.-]*))?(?:\\+[A-Za-z0-9.-]*)?")));
    return shape;
}

bool isNumber(const QString &text) {
    return !text.isEmpty() &&
           std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Pre-release precedence: segment by segment, numbers below words and compared as numbers, a
// shorter list below a longer one that starts with it.
int comparePreRelease(const QStringList &a, const QStringList &b) {
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const bool aNumber = isNumber(a[i]);
        const bool bNumber = isNumber(b[i]);
        if (aNumber && bNumber) {
            const QString x =
                a[i].size() < b[i].size() ? QString(b[i].size() - a[i].size(), u'0') + a[i] : a[i];
            const QString y =
                b[i].size() < a[i].size() ? QString(a[i].size() - b[i].size(), u'0') + b[i] : b[i];
            if (const int c = x.compare(y); c != 0) {
                return c;
            }
        } else if (aNumber != bNumber) {
            return aNumber ? -1 : 1;
        } else if (const int c = a[i].compare(b[i]); c != 0) {
            return c;
        }
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace

bool AppVersion::isAtLeast(const AppVersion &minimum) const {
    if (major != minimum.major) {
        return major > minimum.major;
    }
    if (minor != minimum.minor) {
        return minor > minimum.minor;
    }
    if (patch != minimum.patch) {
        return patch > minimum.patch;
    }
    if (preRelease.isEmpty() || minimum.preRelease.isEmpty()) {
        return preRelease.isEmpty();
    }
    return comparePreRelease(preRelease, minimum.preRelease) >= 0;
}

std::optional<AppVersion> readAppVersion(const QString &text) {
    // Blank texts, and any space at all, fail the shape below.
    const QRegularExpressionMatch match = versionShape().match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QStringList pieces = match.captured(1).split(u'.');
    std::int64_t numbers[3] = {0, 0, 0};
    for (qsizetype i = 0; i < std::min<qsizetype>(3, pieces.size()); ++i) {
        bool ok = false;
        numbers[i] = pieces[i].toLongLong(&ok);
        if (!ok) {
            // Empty (a leading dot, two dots in a row, a dot ending "7." or "7.1.") or too large.
            return std::nullopt;
        }
    }
    AppVersion version{
        .major = numbers[0], .minor = numbers[1], .patch = numbers[2], .preRelease = {}};
    if (match.hasCaptured(2)) {
        version.preRelease = match.captured(2).split(u'.');
        // A pre-release part with an empty segment ("7.1.0-", "7.1.0-a..b", "7.1.0-rc.") has the
        // right shape but is not a version: it is read as unreadable, so such a device, like any
        // other whose version cannot be read, never blocks.
        if (version.preRelease.contains(QString())) {
            return std::nullopt;
        }
    }
    return version;
}

bool checkMinimalVersion(const QString &version, const QString &minimum) {
    const std::optional<AppVersion> floor = readAppVersion(minimum);
    if (!floor) {
        throw InvalidMinimumVersion(minimum);
    }
    const std::optional<AppVersion> read = readAppVersion(version);
    return !read || read->isAtLeast(*floor);
}

bool allVersionsUpTo(const QList<QString> &versions, const QString &minimum) {
    return std::all_of(versions.cbegin(), versions.cend(), [&minimum](const QString &version) {
        return checkMinimalVersion(version, minimum);
    });
}

namespace {

QList<QString> versionsOf(const QList<ProAuthorizedDevice> &devices) {
    QList<QString> versions;
    versions.reserve(devices.size());
    for (const ProAuthorizedDevice &device : devices) {
        versions.append(device.appVersion);
    }
    return versions;
}

QList<QString> versionsOf(const QList<DeviceSyncStatusResponse> &statuses) {
    QList<QString> versions;
    versions.reserve(statuses.size());
    for (const DeviceSyncStatusResponse &status : statuses) {
        versions.append(status.appVersion());
    }
    return versions;
}

} // namespace

bool allDevicesUpToVersionNow(AppContext &app, const QString &minimum) {
    const CurrentVault vault = app.currentVault();
    if (vault.index < 0) {
        return false;
    }
    DeviceLists &lists = DeviceLists::of(app.core());
    if (vault.isPro) {
        const auto devices = lists.proDeviceList(vault.index);
        return devices.hasData() && allVersionsUpTo(versionsOf(*devices.data), minimum);
    }
    const auto statuses = lists.persoDeviceListStatus(vault.index);
    return statuses.hasData() && allVersionsUpTo(versionsOf(*statuses.data), minimum);
}

QCoro::Task<bool> allDevicesUpToVersion(AppContext &app, QString minimum) {
    const CurrentVault vault = app.currentVault();
    if (vault.index < 0) {
        co_return false;
    }
    DeviceLists &lists = DeviceLists::of(app.core());
    if (vault.isPro) {
        const auto devices = co_await lists.awaitProDeviceList(vault.index);
        co_return devices &&allVersionsUpTo(versionsOf(*devices), minimum);
    }
    const auto statuses = co_await lists.awaitPersoDeviceListStatus(vault.index);
    co_return statuses &&allVersionsUpTo(versionsOf(*statuses), minimum);
}

} // namespace trelvane::app
