// Protected secrets and legacy key items, with the real Linux host behind a scriptable channel.
#include "cryptography/trelvane_keychain.h"
#include "exceptions/trelvane_core_exception.h"
#include "linux/linux_host.h"
#include "testing/await.h"
#include "testing/fake_host_channel.h"
#include "utils/core_context.h"
#include "utils/trelvane_files_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <sys/stat.h>

using namespace trelvane;
using trelvane::testing::await;
using trelvane::testing::FakeHostChannel;

namespace {

// Stores, reads and deletes secrets through the keychain calls, with a fake channel that records
// calls and passes unscripted ones to a real Linux host. A protected secret has two parts: an
// application key kept by the host, and a file in the data folder with the value encrypted under
// that key. Tests script failures of the key's side and check what becomes of the file and the
// result. Legacy items take other routes, namely plain files or an item held by the host itself.
class Keychain : public ::testing::Test {
  protected:
    void SetUp() override {
        // Everything the test does not script is answered by the real host, whose store lives
        // beside the test's root (never the user's keyring).
        linuxHost = std::make_shared<host::LinuxHost>(host::LinuxHostOptions::forContext(context));
        host.fake->setFallback(linuxHost);
        folder = root.path() + "/Trelvane";
    }

    // Counts the upserts of the application key alone. More than one would mean that the key was
    // replaced, along with the means of opening earlier secrets.
    int appKeyCreations() const {
        int count = 0;
        for (const MethodCall &call : host.fake->callsOf("upsertBiometricSecureItem")) {
            count += call.arguments["itemKey"] == "TRELVANE_BIOMETRIC_APP_KEY" ? 1 : 0;
        }
        return count;
    }
    // The final false selects the protected-secret route; the tests of legacy items pass true
    // themselves.
    BiometryGetResult read(const QString &itemKey) {
        return await(
            TrelvaneKeychain::getBiometricSecureItem(context, itemKey, "Unlock", "Cancel", false));
    }
    BiometryUpsertResult store(const QString &itemKey, const QString &value) {
        return await(TrelvaneKeychain::upsertBiometricSecureItem(context, itemKey, value));
    }
    // The folder is made first because the test may not have made any call yet that creates it.
    // What is written here bypasses encryption.
    void writeFile(const QString &name, const QByteArray &content) {
        QDir().mkpath(folder);
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The order matters: the context needs the root's path, and the host registers with the
    // context. The last two members are filled in by SetUp.
    QTemporaryDir root;
    CoreContext context{AppFlavor::prod, root.path()};
    FakeHostChannel::Registered host = FakeHostChannel::registerWith(context);
    std::shared_ptr<host::LinuxHost> linuxHost;
    QString folder;
};

// An absent secret is an ok status with neither error nor value, so callers must test the value
// and not only the status.
const BiometryGetResult kNothingStored{BiometryGetStatus::ok, std::nullopt, std::nullopt};

} // namespace

TEST_F(Keychain, FirstStoreCreatesTheApplicationKeyAndTheSecretReadsBack) {
    EXPECT_EQ(store("vault3.PASSWORD", "correct horse"),
              (BiometryUpsertResult{BiometryUpsertStatus::ok, std::nullopt}));
    EXPECT_EQ(appKeyCreations(), 1);

    // The file name is the item key between a fixed prefix and ".txt".
    const QString file = folder + "/KEYCHAIN_PROTECTED_vault3.PASSWORD.txt";
    // A missing file becomes an empty array, so the next expectation covers both a missing and an
    // empty file.
    const QByteArray content = readWholeFileIfExists(file).value_or(QByteArray());
    EXPECT_FALSE(content.isEmpty());
    EXPECT_FALSE(content.contains("correct horse"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(read("vault3.PASSWORD"),
              (BiometryGetResult{BiometryGetStatus::ok, std::nullopt, "correct horse"}));
    // The host is asked for the application key, not for "vault3.PASSWORD". Comparing the whole
    // dump also shows that no further argument is sent.
    const MethodCall prompt = host.fake->callsOf("getBiometricSecureItem").last();
    EXPECT_EQ(prompt.arguments.dump(),
              R"({"biometricPrompt":"Unlock","biometricPromptCancel":"Cancel",)"
              R"("itemKey":"TRELVANE_BIOMETRIC_APP_KEY"})");

    EXPECT_EQ(store("vault4.PASSWORD", "other").status, BiometryUpsertStatus::ok);
    EXPECT_EQ(appKeyCreations(), 1) << "the application key is created once";
    EXPECT_EQ(read("vault4.PASSWORD").itemValue, QString("other"));
}

TEST_F(Keychain, NothingStoredReadsAsOkWithoutAPrompt) {
    // The file is looked at before the host is asked, which is why neither the missing nor the
    // empty one leads to a prompt.
    EXPECT_EQ(read("vault1.PASSWORD"), kNothingStored);
    writeFile("KEYCHAIN_PROTECTED_vault2.PASSWORD.txt", "");
    EXPECT_EQ(read("vault2.PASSWORD"), kNothingStored) << "an emptied file is nothing stored";
    EXPECT_TRUE(host.fake->callsOf("getBiometricSecureItem").isEmpty());
}

TEST_F(Keychain, PromptOutcomesOtherThanOkComeBackUnchanged) {
    // A real secret is needed first: reading an absent one returns before the prompt, and the
    // scripted outcomes would never be reached.
    ASSERT_EQ(store("vault1.PASSWORD", "pw").status, BiometryUpsertStatus::ok);

    host.fake->answer("getBiometricSecureItem",
                      ChannelValue::parse(R"({"status":"user_cancelled"})"));
    EXPECT_EQ(read("vault1.PASSWORD"),
              (BiometryGetResult{BiometryGetStatus::cancelledByUser, std::nullopt, std::nullopt}));

    // An ok answer without a value means that the file exists but its key does not. That must not
    // pass for "nothing stored", or a lost key would go unnoticed.
    host.fake->answer("getBiometricSecureItem", ChannelValue::parse(R"({"status":"ok"})"));
    EXPECT_EQ(read("vault1.PASSWORD"),
              (BiometryGetResult{BiometryGetStatus::otherError,
                                 "WINDOWS KEYCHAIN WRAPPER ERROR: BiometricAppKey was null while "
                                 "protected value was not!",
                                 std::nullopt}));

    // A store that lost its key releases another one: the secret cannot be authenticated.
    ChannelValue otherKey = ChannelValue::object();
    otherKey["status"] = "ok";
    // A well-formed key of 64 bytes that is simply not the one the secret was encrypted with.
    otherKey["itemValue"] = QByteArray(64, 'z').toBase64().toStdString();
    host.fake->answer("getBiometricSecureItem", otherKey);
    EXPECT_EQ(read("vault1.PASSWORD"),
              (BiometryGetResult{BiometryGetStatus::otherError,
                                 "WINDOWS KEYCHAIN WRAPPER ERROR: the protected value could not be "
                                 "authenticated or decrypted. This is very unexpected.",
                                 std::nullopt}));

    // An exception from the channel is turned into a status as well, its code and message joined
    // into the error text.
    host.fake->fail("getBiometricSecureItem", PlatformException("hello", QString("gone")));
    const BiometryGetResult failed = read("vault1.PASSWORD");
    EXPECT_EQ(failed.status, BiometryGetStatus::otherError);
    EXPECT_EQ(failed.error, QString("PlatformException(hello, gone)"));
    EXPECT_EQ(failed.itemValue, std::nullopt);
}

TEST_F(Keychain, StoreFailuresAreStatusesNotExceptions) {
    // Fails the lookup of the existing key. This must not be read as "no key yet", since creating
    // another would make older secrets unreadable.
    host.fake->answer("getKeychainItem",
                      ChannelValue::parse(R"({"success":false,"error":"store locked"})"));
    EXPECT_EQ(store("vault1.PASSWORD", "pw"),
              (BiometryUpsertResult{BiometryUpsertStatus::error, "store locked"}));
    // Otherwise the scripted failure would go on answering the lookup, and the creation step
    // scripted next would not be reached.
    host.fake->forget("getKeychainItem");

    // Now the lookup finds no key and the creation is refused; the host's own text comes back as
    // the error.
    host.fake->answer("upsertBiometricSecureItem",
                      ChannelValue::parse(R"({"status":"error","error":"denied"})"));
    EXPECT_EQ(store("vault1.PASSWORD", "pw"),
              (BiometryUpsertResult{BiometryUpsertStatus::error, "denied"}));
    // Neither failure may leave a secret file behind, as there would be no key to open it with.
    EXPECT_FALSE(QFileInfo::exists(folder + "/KEYCHAIN_PROTECTED_vault1.PASSWORD.txt"));
}

TEST_F(Keychain, ConcurrentFirstStoresShareOneApplicationKey) {
    // The host's store reads at once but answers a little later, as a real keyring does, so
    // both stores see "no key yet".
    host.fake->respondAsync(
        "getKeychainItem", [this](ChannelValue arguments) -> QCoro::Task<ChannelValue> {
            MethodCall call;
            call.method = "getKeychainItem";
            call.arguments = std::move(arguments);
            // The answer is fetched before the wait, so each store continues with what was true
            // when it asked.
            ChannelValue answer = co_await linuxHost->handleMethodCall(std::move(call));
            QTimer delay;
            delay.setSingleShot(true);
            delay.start(10);
            // Waiting here suspends the first store, which gives the second one time to make its
            // own lookup.
            co_await delay;
            co_return answer;
        });
    // QCoro tasks start when they are called, so both stores are under way before the first is
    // awaited. Awaiting each one directly would run them one after the other.
    auto first = TrelvaneKeychain::upsertBiometricSecureItem(context, "vault1.PASSWORD", "one");
    auto second = TrelvaneKeychain::upsertBiometricSecureItem(context, "vault2.PASSWORD", "two");
    EXPECT_EQ(await(std::move(first)).status, BiometryUpsertStatus::ok);
    EXPECT_EQ(await(std::move(second)).status, BiometryUpsertStatus::ok);
    // With two keys the later would replace the earlier, and one of the two reads below would
    // fail.
    EXPECT_EQ(appKeyCreations(), 1);
    EXPECT_EQ(read("vault1.PASSWORD").itemValue, QString("one"));
    EXPECT_EQ(read("vault2.PASSWORD").itemValue, QString("two"));
}

TEST_F(Keychain, ItemKeysThatWouldLeaveTheFolderAreRefused) {
    // Empty keys, separators of both kinds and ".." are refused. Each call reports it in its usual
    // form, as an error status or as success being false, and none throws.
    for (const char *key : {"", "../vault1.PASSWORD", "a/b", "a\\b", ".."}) {
        EXPECT_EQ(store(key, "pw"),
                  (BiometryUpsertResult{BiometryUpsertStatus::error, "Invalid item key"}))
            << key;
        EXPECT_EQ(read(key).status, BiometryGetStatus::otherError) << key;
        EXPECT_FALSE(await(TrelvaneKeychain::deleteKeychainItem(context, key, false)).success);
        EXPECT_FALSE(await(TrelvaneKeychain::getKeychainItem(context, key)).success);
    }
    // The item key is checked before an application key is created, so refused stores leave
    // nothing with the host.
    EXPECT_EQ(appKeyCreations(), 0);
}

TEST_F(Keychain, DeletionOfProtectedAndLegacyItems) {
    // Deleting what is not there is a failure with an error text, whereas reading it counts as ok.
    const KeychainDeleteResult missing =
        await(TrelvaneKeychain::deleteKeychainItem(context, "vault9.PASSWORD", false));
    EXPECT_FALSE(missing.success);
    EXPECT_TRUE(missing.error.has_value());

    ASSERT_EQ(store("user5.PASSWORD", "legacy master").status, BiometryUpsertStatus::ok);
    // A plain file of the same item key, put there as a decoy: the legacy deletion has to pick the
    // protected file and leave this one.
    writeFile("keychain_user5.PASSWORD", "plain");
    writeFile("keychain_user5.keySalt", "salt");
    // A legacy "…PASSWORD" item is the protected-secret file of that key.
    EXPECT_TRUE(
        await(TrelvaneKeychain::deleteKeychainItem(context, "user5.PASSWORD", true)).success);
    EXPECT_FALSE(QFileInfo::exists(folder + "/KEYCHAIN_PROTECTED_user5.PASSWORD.txt"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/keychain_user5.PASSWORD"));
    // A legacy key that does not end in "PASSWORD" designates the plain "keychain_" file instead.
    EXPECT_TRUE(
        await(TrelvaneKeychain::deleteKeychainItem(context, "user5.keySalt", true)).success);
    EXPECT_FALSE(QFileInfo::exists(folder + "/keychain_user5.keySalt"));
}

TEST_F(Keychain, LegacyItemsReadAsPlainTextAndMissingOnesAsAbsent) {
    // The content comes back as the text it is, with no Base64 decoding.
    writeFile("keychain_user5.keySalt", "c2FsdA==");
    EXPECT_EQ(await(TrelvaneKeychain::getKeychainItem(context, "user5.keySalt")),
              (KeychainGetResult{std::nullopt, true, "c2FsdA=="}));
    // Success without a value is how a missing legacy item is told apart from one that could not
    // be read.
    EXPECT_EQ(await(TrelvaneKeychain::getKeychainItem(context, "user6.keySalt")),
              (KeychainGetResult{std::nullopt, true, std::nullopt}));
}

TEST_F(Keychain, LegacyBiometricItemIsTheHostsOwnItem) {
    // The value is returned just as the host gives it: no file is involved and nothing is
    // decrypted, unlike the protected route.
    host.fake->answer("getBiometricSecureItem",
                      ChannelValue::parse(R"({"status":"ok","itemValue":"v5 master"})"));
    EXPECT_EQ(
        await(TrelvaneKeychain::getBiometricSecureItem(context, "user5.PASSWORD", "P", "C", true)),
        (BiometryGetResult{BiometryGetStatus::ok, std::nullopt, "v5 master"}));
    EXPECT_EQ(host.fake->callsOf("getBiometricSecureItem").last().arguments["itemKey"],
              "user5.PASSWORD");

    // Here a channel failure throws, while on the protected route it becomes an otherError result.
    // Callers of the legacy route need a handler.
    host.fake->fail("getBiometricSecureItem", PlatformException("busy"));
    EXPECT_THROW(
        await(TrelvaneKeychain::getBiometricSecureItem(context, "user5.PASSWORD", "P", "C", true)),
        GetBiometricSecureItemException);
}

TEST_F(Keychain, DataAtRestIsProtectedUnderTheSameKeyWithoutAPrompt) {
    const QString settings = R"({"AUTHORIZED_SOCKET_CLIENTS":[{"secretKeyBase64":"c2VjcmV0"}]})";
    // Unprotecting does not create a key, so it fails for as long as none exists.
    EXPECT_THROW(await(host.platform->unprotectForCurrentUser("anything")), DataProtectionError)
        << "nothing can be unprotected before the user has a key";

    // Protecting creates the application key when there is none, so the store further down finds
    // it ready and adds no second one.
    const QString sealed = await(host.platform->protectForCurrentUser(settings));
    EXPECT_FALSE(sealed.startsWith('{')) << "a protected file never reads as plain JSON";
    EXPECT_FALSE(sealed.contains("c2VjcmV0"));
    EXPECT_EQ(await(host.platform->unprotectForCurrentUser(sealed)), settings);
    ASSERT_EQ(store("vault1.PASSWORD", "pw").status, BiometryUpsertStatus::ok);
    EXPECT_EQ(appKeyCreations(), 1) << "one application key for both uses";
    EXPECT_TRUE(host.fake->callsOf("getBiometricSecureItem").isEmpty()) << "no prompt";

    // The text keeps its length and only its last four characters are replaced, so what is refused
    // is an altered ending and not a shortened text.
    EXPECT_THROW(
        await(host.platform->unprotectForCurrentUser(sealed.left(sealed.size() - 4) + "AAA=")),
        DataProtectionError);
    // Another user (another host store) cannot unprotect it.
    QTemporaryDir otherRoot;
    CoreContext other(AppFlavor::prod, otherRoot.path());
    auto otherHost = host::registerLinuxHost(other);
    // The other user needs a key first. Without one the refusal below would only repeat the
    // missing-key case from the start of this test.
    await(otherHost.platform->protectForCurrentUser("their own"));
    EXPECT_THROW(await(otherHost.platform->unprotectForCurrentUser(sealed)), DataProtectionError);
}

TEST(KeychainWithoutHost, EveryFailureBecomesItsOperationsException) {
    // With no host registered the platform's default implementation throws, and each keychain
    // operation wraps that in an exception type of its own.
    CoreContext context;
    EXPECT_THROW(await(TrelvaneKeychain::getKeychainItem(context, "k")), ReadKeyChainItemException);
    EXPECT_THROW(await(TrelvaneKeychain::deleteKeychainItem(context, "k", false)),
                 DeleteKeyChainItemException);
    EXPECT_THROW(await(TrelvaneKeychain::upsertBiometricSecureItem(context, "k", "v")),
                 UpsertBiometricItemException);
    try {
        await(TrelvaneKeychain::getBiometricSecureItem(context, "k", "p", "c", false));
        FAIL();
    } catch (const GetBiometricSecureItemException &e) {
        // The wrapper keeps the original reason, so the name of the failing platform method still
        // reaches the caller.
        EXPECT_EQ(e.error(), QString("getBiometricSecureItem() has not been implemented."));
    }
}
