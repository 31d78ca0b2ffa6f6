// The Linux host's own answers: protected store, device type, availability, unknown methods.
#include "api/local_persistors/platform_data_protection.h"
#include "cryptography/trelvane_keychain.h"
#include "linux/linux_host.h"
#include "linux/trelvane_core_windows.h"
#include "process_memory_scan.h"
#include "testing/await.h"
#include "utils/core_context.h"
#include "utils/trelvane_files_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <mutex>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace trelvane;
using trelvane::testing::await;

namespace {

// Runs the Linux host's method handler both directly, through call(), and from the engine's side,
// through TrelvaneKeychain and PlatformDataProtection on a registered context. The tests work
// below a temporary root, and those with a CoreContext take the host's options from it before
// changing what they need. The key store is the shared thread: the application key lives either in
// a file in the fallback folder or in a Secret Service, where an empty marker file says so.
// ScriptedSecretService plays that service, and scanForKeyIn turns a key file into needles for a
// memory scan. Options must be complete before the host is built or registered with them.
int modeOf(const QString &path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    // The mask drops the file type bits, so a regular file with st_mode 0100600 gives 0600 and a
    // folder with 040700 gives 0700.
    return static_cast<int>(info.st_mode & 0777);
}

// Waits for the host's task to finish, so a test reads like a plain call. An exception thrown by
// the handler comes out of await here, which the tests for refused methods rely on.
ChannelValue call(host::LinuxHost &host, const QString &method, ChannelValue arguments = nullptr) {
    MethodCall c;
    c.method = method;
    c.arguments = std::move(arguments);
    return await(host.handleMethodCall(std::move(c)));
}

// Builds the smallest argument object; a test adds further members to it, as the upsert below does
// with itemValue.
ChannelValue itemKey(const char *key) {
    ChannelValue arguments = ChannelValue::object();
    arguments["itemKey"] = key;
    return arguments;
}

// One name serves three places: the key file in the fallback folder, the item in the Secret
// Service, and the marker file once ".in-secret-service" is appended.
const QString kAppKey = QStringLiteral("TRELVANE_BIOMETRIC_APP_KEY");

// A Secret Service whose answers the test decides.
class ScriptedSecretService : public host::SecretServiceAccess {
  public:
    // When false, a lookup comes back as not answered and a store is refused, as with a service
    // that is absent.
    bool answers = true;
    // Makes a lookup throw, whatever answers says. Storing does not look at it.
    bool lookupFails = false;

    // A lookup ends in one of four ways: an exception, not answered, answered without a value, or
    // answered with the value. The host has to tell an item that is missing from a service that is
    // silent.
    Lookup lookUp(const QString &itemKey) override {
        const std::lock_guard lock(m_mutex);
        if (lookupFails) {
            throw host::HostKeyStoreError("The Secret Service could not be read: locked");
        }
        Lookup lookup;
        lookup.answered = answers;
        // Counting first matters because operator[] would insert an empty entry for an unknown
        // key, and item() would then report that key as present.
        if (answers && m_items.count(itemKey)) {
            // The value is built from a copy of the string, so the map keeps its item for later
            // lookups.
            lookup.value.emplace(std::string(m_items[itemKey]));
        }
        return lookup;
    }
    bool store(const QString &itemKey, const SecretText &value) override {
        const std::lock_guard lock(m_mutex);
        // Counted before the refusal, so a count of zero proves that no store was even tried, not
        // merely that none succeeded.
        ++stores;
        if (!answers) {
            return false;
        }
        m_items[itemKey] = value.str();
        return true;
    }
    // Lets a test look at what was kept without going through the host; it ignores answers and
    // lookupFails.
    std::optional<std::string> item(const QString &itemKey) {
        const std::lock_guard lock(m_mutex);
        auto it = m_items.find(itemKey);
        return it == m_items.end() ? std::nullopt : std::optional(it->second);
    }
    int stores = 0;

  private:
    // Held by lookUp, store and item while they touch the map, so these may be called from
    // different threads.
    std::mutex m_mutex;
    std::map<QString, std::string> m_items;
};

// The masked forms of the key kept in a key file: its bytes, its Base64 text, and that text in
// UTF-16 as a QString holds it. Read without leaving a copy of the key behind.
trelvane::testing::ProcessMemoryScan scanForKeyIn(const QString &keyFile) {
    using trelvane::testing::ProcessMemoryScan;
    // Larger than the 88 characters expected, so a longer file shows up as a wrong length instead
    // of being cut to a right one. Fixed arrays can also be wiped in place afterwards.
    char text[128] = {};
    unsigned char raw[64] = {};
    const int fd = ::open(QFile::encodeName(keyFile).constData(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened gives -1, which fails the length test below and leaves both
    // loops without a turn.
    const ssize_t length = fd >= 0 ? ::read(fd, text, sizeof text) : -1;
    ::close(fd);
    std::size_t rawLength = 0;
    // 64 bytes in padded Base64 take 4 * 22 = 88 characters, because 64 / 3 rounds up to 22
    // groups. The length is tested first, so the cast never sees -1.
    const bool decoded =
        length == 88 &&
        sodium_base642bin(raw, sizeof raw, text, static_cast<std::size_t>(length), nullptr,
                          &rawLength, nullptr, sodium_base64_VARIANT_ORIGINAL) == 0;
    // The needles are kept XORed with the mask; in plain form these vectors would themselves be
    // copies of the key for the scan to find.
    std::vector<std::uint8_t> bytes, base64, utf16;
    for (std::size_t i = 0; i < rawLength; ++i) {
        bytes.push_back(raw[i] ^ ProcessMemoryScan::kMask);
    }
    for (ssize_t i = 0; i < length; ++i) {
        base64.push_back(static_cast<std::uint8_t>(text[i] ^ ProcessMemoryScan::kMask));
        utf16.push_back(static_cast<std::uint8_t>(text[i] ^ ProcessMemoryScan::kMask));
        // The high byte of an ASCII character in UTF-16 is zero, and zero XOR the mask is the mask
        // itself. 'A' is 41 00 in memory, so 88 characters give a needle of 176 bytes.
        utf16.push_back(ProcessMemoryScan::kMask);
    }
    // Both plain buffers are wiped before anything is scanned. sodium_memzero is used because a
    // plain memset on a buffer that is not read again may be optimised away.
    sodium_memzero(text, sizeof text);
    sodium_memzero(raw, sizeof raw);
    EXPECT_TRUE(decoded && rawLength == 64) << "the key file holds a 64-byte key in Base64";
    ProcessMemoryScan scan;
    scan.addMaskedNeedle(bytes);
    scan.addMaskedNeedle(base64);
    scan.addMaskedNeedle(utf16);
    return scan;
}

} // namespace

TEST(LinuxHostStore, ProtectedSecretsRoundTripWithThePrivateKeyFile) {
    QTemporaryDir root;
    CoreContext context(AppFlavor::prod, root.path());
    // Taken from the same context as the registration below, to learn which folder the key file
    // will be in.
    const host::LinuxHostOptions options = host::LinuxHostOptions::forContext(context);
    EXPECT_FALSE(options.keyStore.useSecretService) << "tests never reach the user's keyring";
    auto registered = host::registerLinuxHost(context);

    // No key exists yet, so this first upsert also has to create it. The check mark in the value
    // takes several bytes in UTF-8 and would expose a wrong text conversion on the way.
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
    // Strict decoding turns a stray character, such as a final line break, into a failure, where
    // the default would skip it and still deliver bytes.
    const auto key = QByteArray::fromBase64Encoding(*readWholeFileIfExists(keyFile),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_TRUE(key);
    EXPECT_EQ(key.decoded.size(), 64);
    // Comparing the whole list also catches a key file or a leftover temporary file beside the
    // protected item.
    const QStringList dataFiles = QDir(root.path() + "/Trelvane").entryList(QDir::Files);
    EXPECT_EQ(dataFiles, QStringList{"KEYCHAIN_PROTECTED_vault1.PASSWORD.txt"});
}

TEST(LinuxHostStore, AnItemKeptByAnAbsentSecretServiceIsAnErrorNotAnAbsentItem) {
    QTemporaryDir root;
    CoreContext context(AppFlavor::prod, root.path());
    host::LinuxHostOptions options = host::LinuxHostOptions::forContext(context);
    createPrivateFolder(options.keyStore.fallbackFolder);
    // The marker is empty: its presence alone says that the item was put in the Secret Service.
    // The options keep that service switched off, so the host meets a marker with nobody behind
    // it.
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
    // "../escape" and ".." would climb out of the key folder, and "a/b" would reach into a
    // subfolder. Reading and writing are both tried, and they report refusal differently: one by
    // success, the other by status.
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
    // Some contents end with a line break and some do not, and both must parse. A number without a
    // device type here, 2, and text that is no number both give null.
    const std::pair<const char *, ChannelValue> cases[] = {
        {"10\n", "laptop"}, {"3\n", "desktop"}, {"30", "tablet"},
        {"23", "server"},   {"2\n", nullptr},   {"junk", nullptr},
    };
    for (const auto &[content, expected] : cases) {
        // Options are filled in by hand, since this method needs no context. The Secret Service is
        // turned off so that no keyring is involved.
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
    // An absent file is answered with null like an unknown type, not with an exception.
    EXPECT_EQ(call(host, "getDeviceType"), nullptr);
}

TEST(LinuxHostAnswers, NoBiometryNoStoreAndUnknownMethodsAreRefused) {
    QTemporaryDir root;
    CoreContext context(AppFlavor::prod, root.path());
    auto registered = host::registerLinuxHost(context);
    EXPECT_EQ(await(registered.platform->getBiometryAvailability()),
              BiometryAvailabilityStatus::notAvailable);
    EXPECT_FALSE(await(registered.platform->installWindowsStoreUpdate([](double) {})));

    // An unknown method must throw, because a null answer would look like a valid result, as it is
    // for getDeviceType.
    EXPECT_THROW(call(*registered.host, "launchMissiles"), MissingPluginException);
    // Written as try and catch because the error code is checked too. FAIL() is reached when the
    // call returns normally.
    try {
        call(*registered.host, "copySensitiveDataToClipboard", itemKey("x"));
        FAIL();
    } catch (const PlatformException &error) {
        EXPECT_EQ(error.code(), "bad_arguments");
    }
}

// The application key passes between the engine and the host as Base64 text and is decoded on
// both sides; once an operation is done, no copy of it in any form stays in the process.
TEST(LinuxHostStore, TheApplicationKeyLeavesNoCopyInMemoryAfterUse) {
    QTemporaryDir root;
    CoreContext context(AppFlavor::prod, root.path());
    const host::LinuxHostOptions options = host::LinuxHostOptions::forContext(context);
    auto registered = host::registerLinuxHost(context);
    PlatformDataProtection protection(context);
    // The first protection creates the key, the next ones read it.
    const QByteArray sealed = await(protection.protect("settings"));
    EXPECT_EQ(await(protection.unprotect(sealed)), "settings");
    EXPECT_EQ(await(protection.unprotect(await(protection.protect("more")))), "more");
    EXPECT_EQ(
        await(TrelvaneKeychain::upsertBiometricSecureItem(context, "vault1.PASSWORD", "pw")).status,
        BiometryUpsertStatus::ok);
    EXPECT_EQ(
        await(TrelvaneKeychain::getBiometricSecureItem(context, "vault1.PASSWORD", "p", "c", false))
            .itemValue,
        "pw");

    // The key is read from its file after the last operation, so the needles are for the very key
    // that those operations used.
    const auto scan = scanForKeyIn(options.keyStore.fallbackFolder + "/" + kAppKey);
    {
        // The scan finds a copy when there is one.
        std::string copy(88, '\0');
        const int fd = ::open(QFile::encodeName(options.keyStore.fallbackFolder + "/" + kAppKey),
                              O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(::read(fd, copy.data(), copy.size()), 88);
        ::close(fd);
        // The plain Base64 text is alive in copy at this point. Without this check, a scan that
        // could find nothing would pass the final expectation as well.
        EXPECT_GT(scan.hits(), 0);
        // Wiped before the string is released, since freed memory keeps its bytes and the last
        // scan would count them.
        sodium_memzero(copy.data(), copy.size());
    }
    EXPECT_EQ(scan.hits(), 0);
}

// The Secret Service answers without the item although the marker says it holds it (keyring
// reset, unlock dismissed): an error, never a new key that would orphan the protected data.
TEST(LinuxHostStore, AKeyTheSecretServiceShouldHoldIsNeverMintedAgain) {
    struct Case {
        const char *what;
        bool answers;
        bool lookupFails;
        const char *error;
    } cases[] = {
        {"answers without the item", true, false,
         "The Secret Service no longer holds this item (keyring reset or unlock refused)"},
        {"does not answer", false, false,
         "The Secret Service that holds this item does not answer"},
        {"fails", true, true, "The Secret Service could not be read: locked"},
    };
    // A new root for each case keeps the marker of one case from deciding the next.
    for (const auto &c : cases) {
        QTemporaryDir root;
        CoreContext context(AppFlavor::prod, root.path());
        host::LinuxHostOptions options = host::LinuxHostOptions::forContext(context);
        auto service = std::make_shared<ScriptedSecretService>();
        options.keyStore.useSecretService = true;
        // The scripted service goes into the options before registration, so the host talks to it
        // and not to the user's keyring.
        options.keyStore.secretService = service;
        auto registered = host::registerLinuxHost(context, options);
        // A first start stores the key in the Secret Service and marks it there.
        PlatformDataProtection protection(context);
        const QByteArray sealed = await(protection.protect("settings"));
        ASSERT_TRUE(service->item(kAppKey)) << c.what;
        ASSERT_TRUE(QFileInfo::exists(options.keyStore.fallbackFolder + "/" + kAppKey +
                                      ".in-secret-service"));
        // Kept to compare at the end, where an equal value proves that the key was never replaced
        // in between.
        const std::string key = *service->item(kAppKey);
        EXPECT_EQ(key.size(), 88u);
        EXPECT_EQ(service->stores, 1);
        EXPECT_FALSE(QFileInfo::exists(options.keyStore.fallbackFolder + "/" + kAppKey));

        // A later session: the service lost the item or does not give it.
        auto fresh = std::make_shared<ScriptedSecretService>();
        fresh->answers = c.answers;
        fresh->lookupFails = c.lookupFails;
        // The root is unchanged, so the marker of the first start is still there while this
        // service holds nothing. A new context stands for the new session.
        options.keyStore.secretService = fresh;
        CoreContext later(AppFlavor::prod, root.path());
        auto laterHost = host::registerLinuxHost(later, options);
        MethodCall call;
        call.method = "getKeychainItem";
        call.arguments = itemKey("TRELVANE_BIOMETRIC_APP_KEY");
        const ChannelValue answer = await(laterHost.host->handleMethodCall(std::move(call)));
        EXPECT_EQ(answer["success"], false) << c.what;
        EXPECT_EQ(answer["error"], c.error) << c.what;

        PlatformDataProtection laterProtection(later);
        // The old data must fail to open, and new data must not be sealed either: sealing would
        // need a key, and making one is what must not happen.
        EXPECT_THROW(await(laterProtection.unprotect(sealed)), DataProtectionError) << c.what;
        EXPECT_THROW(await(laterProtection.protect("other")), DataProtectionError) << c.what;
        EXPECT_EQ(await(TrelvaneKeychain::upsertBiometricSecureItem(later, "vault1.PASSWORD", "p"))
                      .status,
                  BiometryUpsertStatus::error)
            << c.what;
        // The first case matters most here: that service accepts stores, so a newly made key would
        // have been saved without complaint.
        EXPECT_EQ(fresh->stores, 0) << c.what;
        EXPECT_FALSE(fresh->item(kAppKey)) << c.what;
        EXPECT_FALSE(QFileInfo::exists(options.keyStore.fallbackFolder + "/" + kAppKey)) << c.what;

        // Once the service gives the item again, everything opens under the same key.
        options.keyStore.secretService = service;
        CoreContext restored(AppFlavor::prod, root.path());
        auto restoredHost = host::registerLinuxHost(restored, options);
        EXPECT_EQ(await(PlatformDataProtection(restored).unprotect(sealed)), "settings");
        EXPECT_EQ(*service->item(kAppKey), key);
    }
}
