#include "utils/app_version.h"
#include "utils/device_metadata.h"
#include "utils/install_type.h"
#include "utils/platform_identity.h"

#include "testing/await.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSysInfo>

using namespace trelvane;

TEST(InstallType, TextAndJsonForms) {
    EXPECT_EQ(installTypeToString(InstallType::store), QStringLiteral("InstallType.store"));
    EXPECT_EQ(installTypeToString(InstallType::msi), QStringLiteral("InstallType.msi"));
    EXPECT_EQ(installTypeToJson(InstallType::store), nlohmann::ordered_json("store"));
    EXPECT_EQ(installTypeToJson(InstallType::msi), nlohmann::ordered_json("msi"));
    using J = nlohmann::ordered_json;
    const std::pair<J, InstallType> cases[] = {
        {J(nullptr), InstallType::store}, {J("store"), InstallType::store},
        {J("msi"), InstallType::msi},     {J("Store"), InstallType::msi},
        {J("other"), InstallType::msi},   {J(5), InstallType::msi},
    };
    for (const auto &[json, expected] : cases) {
        EXPECT_EQ(installTypeFromJson(json), expected) << json.dump();
    }
}

TEST(DeviceMetadata, OsNameAndVersionFromOsRelease) {
    struct Case {
        const char *osRelease;
        const char *expected;
    };
    const Case cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
         "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (6.1.0-18-amd64)"},
        {"NAME='Fedora \\Linux'\n# VERSION_ID=1\nVERSION_ID=40\n",
         "Fedora \\Linux 40 (6.1.0-18-amd64)"},
        {"NAME=\"Say \\\"hi\\\"\"\nVERSION_ID=1.0\n", "Say \"hi\" 1.0 (6.1.0-18-amd64)"},
        {"NAME=\"Arch Linux\"\nBUILD_ID=rolling\n", "Arch Linux (6.1.0-18-amd64)"},
        {"", "Linux (6.1.0-18-amd64)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(osNameAndVersionFromOsRelease(QByteArray(c.osRelease),
                                                QStringLiteral("6.1.0-18-amd64")),
                  QString::fromUtf8(c.expected))
            << c.osRelease;
    }
}

TEST(DeviceMetadata, DescribesThisDevice) {
    auto deviceType = []() -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("laptop");
    };
    const DeviceMetadata metadata =
        trelvane::testing::await(getWindowsDeviceMetadata(deviceType, false));
    EXPECT_EQ(metadata.osFamily, QStringLiteral("windows"));
    EXPECT_EQ(metadata.osFamily, wirePlatformName());
    EXPECT_TRUE(metadata.osNameAndVersion.endsWith(u'(' + QSysInfo::kernelVersion() + u')'))
        << metadata.osNameAndVersion.toStdString();
    EXPECT_EQ(metadata.deviceType, QStringLiteral("laptop"));
    EXPECT_EQ(metadata.deviceName, QSysInfo::machineHostName());
    EXPECT_EQ(metadata.installType, InstallType::msi);

    auto noAnswer = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    const DeviceMetadata store = trelvane::testing::await(getWindowsDeviceMetadata(noAnswer, true));
    EXPECT_EQ(store.deviceType, QString());
    EXPECT_EQ(store.installType, InstallType::store);
    EXPECT_EQ(installTypeToJson(store.installType), nlohmann::ordered_json("store"));
}

TEST(AppVersion, VersionAndBuildNumber) {
    const QString version = trelvane::testing::await(getAppVersion());
    EXPECT_EQ(version, QStringLiteral(TRELVANE_VERSION));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch());
    EXPECT_EQ(trelvane::testing::await(getAppVersionWithBuildNumber()),
              version + u'+' + QStringLiteral(TRELVANE_BUILD_NUMBER));
}
