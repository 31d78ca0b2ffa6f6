// The Linux host's own answers: protected store, device type, availability, unknown methods.
#include "cryptography/trelvane_keychain.h"
#include "linux/linux_host.h"
#include "linux/trelvane_core_windows.h"
#include "testing/await.h"
#include "utils/core_context.h"
#include "utils/trelvane_files_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace trelvane;
using trelvane::testing::await;

namespace {

int modeOf(const QString &path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return static_cast<int>(info.st_mode & 0777);
}

ChannelValue call(host::LinuxHost &host, const QString &method, ChannelValue arguments = nullptr) {
    MethodCall c;
    c.method = method;
    c.arguments = std::move(arguments);
    return await(host.handleMethodCall(std::move(c)));
}

ChannelValue itemKey(const char *key) {
    ChannelValue arguments = ChannelValue::object();
    arguments["itemKey"] = key;
    return arguments;
}

} // namespace

TEST(LinuxHostStore, ProtectedSecretsRoundTripWithThePrivateKeyFile) {
    QTemporaryDir root;
    CoreContext context(AppFlavor::prod, root.path());
    const host::LinuxHostOptions options = host::LinuxHostOptions::forContext(context);
    EXPECT_FALSE(options.keyStore.useSecretService) << "tests never reach the user's keyring";
    auto registered = host::registerLinuxHost(context);

    EXPECT_EQ(
        await(TrelvaneKeychain::upsertBiometricSecureItem(context, "vault1.PASSWORD", "pw ✓")),
        (BiometryUpsertResult{BiometryUpsertStatus::ok, std::nullopt}));
    EXPECT_EQ(await(TrelvaneKeychain::getBiometricSecureItem(context, "vault1.PASSWORD", "p", "c",
                                                             false)),
              (BiometryGetResult{BiometryGetStatus::ok, std::nullopt, "pw ✓"}));

    const QString keyFile = options.keyStore.fallbackFolder + "/TRELVANE_BIOMETRIC_APP_KEY";
    EXPECT_FALSE(keyFile.startsWith(root.path() + "/Trelvane/")) << "outside the data folder";
    EXPECT_EQ(modeOf(keyFile), 0600);
    EXPECT_EQ(modeOf(options.keyStore.fallbackFolder), 0700);
    const auto key = QByteArray::fromBase64Encoding(*readWholeFileIfExists(keyFile),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_TRUE(key);
    EXPECT_EQ(key.decoded.size(), 64);
    const QStringList dataFiles = QDir(root.path() + "/Trelvane").entryList(QDir::Files);
    EXPECT_EQ(dataFiles, QStringList{"KEYCHAIN_PROTECTED_vault1.PASSWORD.txt"});
}

TEST(LinuxHostStore, AnItemKeptByAnAbsentSecretServiceIsAnErrorNotAnAbsentItem) {
    QTemporaryDir root;
    CoreContext context(AppFlavor::prod, root.path());
    host::LinuxHostOptions options = host::LinuxHostOptions::forContext(context);
    createPrivateFolder(options.keyStore.fallbackFolder);
    writeFileAtomically(options.keyStore.fallbackFolder +
                            "/TRELVANE_BIOMETRIC_APP_KEY.in-secret-service",
                        QByteArray());
    host::LinuxHost host(options);

    const ChannelValue answer =
        call(host, "getKeychainItem", itemKey("TRELVANE_BIOMETRIC_APP_KEY"));
    EXPECT_EQ(answer["success"], false);
    EXPECT_EQ(answer["error"], "The Secret Service that holds this item does not answer");

    // The engine therefore does not make a second key, which would orphan the stored secrets.
    auto registered = host::registerLinuxHost(context, options);
    EXPECT_EQ(
        await(TrelvaneKeychain::upsertBiometricSecureItem(context, "vault1.PASSWORD", "pw")).status,
        BiometryUpsertStatus::error);
    EXPECT_FALSE(
        QFileInfo::exists(options.keyStore.fallbackFolder + "/TRELVANE_BIOMETRIC_APP_KEY"));
}

TEST(LinuxHostStore, ItemKeysThatWouldLeaveTheFolderAreRefused) {
    QTemporaryDir root;
    CoreContext context(AppFlavor::prod, root.path());
    host::LinuxHost host(host::LinuxHostOptions::forContext(context));
    for (const char *key : {"../escape", "a/b", "", ".."}) {
        EXPECT_EQ(call(host, "getKeychainItem", itemKey(key))["success"], false) << key;
        ChannelValue upsert = itemKey(key);
        upsert["itemValue"] = "v";
        EXPECT_EQ(call(host, "upsertBiometricSecureItem", upsert)["status"], "error") << key;
    }
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/config/Trelvane/escape"));
}

TEST(LinuxHostAnswers, DeviceTypeComesFromTheChassisType) {
    QTemporaryDir root;
    const std::pair<const char *, ChannelValue> cases[] = {
        {"10\n", "laptop"}, {"3\n", "desktop"}, {"30", "tablet"},
        {"23", "server"},   {"2\n", nullptr},   {"junk", nullptr},
    };
    for (const auto &[content, expected] : cases) {
        host::LinuxHostOptions options;
        options.keyStore.fallbackFolder = root.path() + "/keys";
        options.keyStore.useSecretService = false;
        options.chassisTypeFile = root.path() + "/chassis_type";
        writeFileAtomically(options.chassisTypeFile, content);
        host::LinuxHost host(options);
        EXPECT_EQ(call(host, "getDeviceType"), expected) << content;
    }
    host::LinuxHostOptions missing;
    missing.keyStore.useSecretService = false;
    missing.chassisTypeFile = root.path() + "/absent";
    host::LinuxHost host(missing);
    EXPECT_EQ(call(host, "getDeviceType"), nullptr);
}

TEST(LinuxHostAnswers, NoBiometryNoStoreAndUnknownMethodsAreRefused) {
    QTemporaryDir root;
    CoreContext context(AppFlavor::prod, root.path());
    auto registered = host::registerLinuxHost(context);
    EXPECT_EQ(await(registered.platform->getBiometryAvailability()),
              BiometryAvailabilityStatus::notAvailable);
    EXPECT_FALSE(await(registered.platform->installWindowsStoreUpdate([](double) {})));

    EXPECT_THROW(call(*registered.host, "launchMissiles"), MissingPluginException);
    try {
        call(*registered.host, "copySensitiveDataToClipboard", itemKey("x"));
        FAIL();
    } catch (const PlatformException &error) {
        EXPECT_EQ(error.code(), "bad_arguments");
    }
}
