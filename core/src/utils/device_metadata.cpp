/*
 * Builds the device's self-description from an os-release file, Qt's system information and an
 * optional question to the host. The file's bytes go through a line parser that strips shell-style
 * quoting, and the resulting name and version are joined with the kernel version. A missing source
 * does not stop the work: its part falls back to a default or stays empty.
 */
#include "utils/device_metadata.h"

#include "utils/platform_identity.h"

#include <QFile>
#include <QSysInfo>

namespace trelvane {

namespace {

// The value of an os-release assignment: quotes removed, backslash escapes resolved.
QString unquoted(const QByteArray &raw) {
    // Trimming comes first, as a trailing space or carriage return would otherwise hide the
    // closing quote.
    QByteArray value = raw.trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        const char quote = value.front();
        value = value.mid(1, value.size() - 2);
        // Backslashes are resolved only inside double quotes; single-quoted and bare values keep
        // theirs. A backslash in last place escapes nothing and is kept.
        if (quote == '"') {
            QByteArray out;
            for (qsizetype i = 0; i < value.size(); ++i) {
                if (value[i] == '\\' && i + 1 < value.size()) {
                    ++i;
                }
                out.append(value[i]);
            }
            value = out;
        }
    }
    return QString::fromUtf8(value);
}

// The first file that opens wins, even if empty, and at most 64 KiB of it is read. No file gives
// empty bytes, which later become "Linux".
QByteArray readOsRelease() {
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            return file.read(64 * 1024);
        }
    }
    return {};
}

} // namespace

QString osNameAndVersionFromOsRelease(const QByteArray &osRelease, const QString &kernelVersion) {
    QString name;
    QString version;
    const QList<QByteArray> lines = osRelease.split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0 || line.trimmed().startsWith('#')) {
            continue;
        }
        const QByteArray key = line.left(eq).trimmed();
        // Keys must match exactly, so PRETTY_NAME is passed over. A repeated key overwrites the
        // earlier value.
        if (key == "NAME") {
            name = unquoted(line.mid(eq + 1));
        } else if (key == "VERSION_ID") {
            version = unquoted(line.mid(eq + 1));
        }
    }
    QString text = name.isEmpty() ? QStringLiteral("Linux") : name;
    if (!version.isEmpty()) {
        text += u' ' + version;
    }
    if (!kernelVersion.isEmpty()) {
        text += QStringLiteral(" (") + kernelVersion + u')';
    }
    return text;
}

QCoro::Task<DeviceMetadata> getWindowsDeviceMetadata(DeviceTypeQuery deviceType, bool isStoreApp) {
    DeviceMetadata metadata;
    metadata.osFamily = wirePlatformName();
    metadata.osNameAndVersion =
        osNameAndVersionFromOsRelease(readOsRelease(), QSysInfo::kernelVersion());
    if (deviceType) {
        metadata.deviceType = (co_await deviceType()).value_or(QString());
    }
    metadata.deviceName = QSysInfo::machineHostName();
    metadata.installType = isStoreApp ? InstallType::store : InstallType::msi;
    co_return metadata;
}

} // namespace trelvane
