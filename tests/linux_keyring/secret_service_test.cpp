// The host's protected store against a real Secret Service: Debian's gnome-keyring-daemon, on a
// private session bus this test starts, with a keyring it creates and unlocks in a temporary
// folder. The user's own bus and keyring are never reached: the bus address is replaced before
// anything in the process connects to a session bus.
#include "api/local_persistors/platform_data_protection.h"
#include "cryptography/trelvane_keychain.h"
#include "linux/linux_host.h"
#include "linux/trelvane_core_windows.h"
#include "testing/await.h"
#include "utils/core_context.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

// Qt's "signals" keyword clashes with a member name in the GLib headers.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <memory>

using namespace trelvane;
using trelvane::testing::await;

namespace {

// Checks that the host keeps its application key in a Secret Service keyring, and that losing the
// key there is reported instead of papered over. PrivateKeyring starts a bus daemon and then a
// keyring daemon on that bus; the suite shares the pair, and its tests are skipped when either
// fails to start. Each test runs two engines in turn over the same folders, works through
// PlatformDataProtection and TrelvaneKeychain, and looks into the keyring directly with libsecret.
// The bus address has to be in the environment before the first libsecret or host call.
const char *const kAppKey = "TRELVANE_BIOMETRIC_APP_KEY";

// The schema the host stores its items under.
const SecretSchema *hostKeySchema() {
    // Made on the first call and kept until the process ends, so callers must not release it. The
    // closing nullptr ends the variadic list of attribute names and types.
    static SecretSchema *const schema =
        secret_schema_new("app.trelvane.HostKey", SECRET_SCHEMA_NONE, "item",
                          SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    return schema;
}

// A missing item gives nullopt and no failure. A libsecret error also gives nullopt but records a
// test failure first, so a check that expects absence cannot pass quietly on a broken lookup.
std::optional<std::string> keyringItem(const char *item) {
    GError *error = nullptr;
    gchar *secret =
        secret_password_lookup_sync(hostKeySchema(), nullptr, &error, "item", item, nullptr);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    std::optional<std::string> value;
    if (secret) {
        // The text is copied before libsecret's own buffer is released on the next line.
        value = secret;
        secret_password_free(secret);
    }
    return value;
}

// The result of the clear call, which tells whether anything was removed, is ignored: clearing an
// absent item is fine, and only a GError fails the test. SetUp relies on this when the keyring is
// still empty.
void clearKeyringItem(const char *item) {
    GError *error = nullptr;
    secret_password_clear_sync(hostKeySchema(), nullptr, &error, "item", item, nullptr);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
}

// A session bus with nothing activatable on it, and gnome-keyring-daemon serving an unlocked
// login keyring, both in a temporary folder; stopped with the test program.
class PrivateKeyring {
  public:
    // Empty when both run; otherwise why they could not start.
    QString start() {
        if (!m_dir.isValid()) {
            return QStringLiteral("no temporary folder");
        }
        const QString root = m_dir.path();
        for (const char *folder : {"home", "data", "config", "cache", "run"}) {
            QDir(root).mkpath(folder);
        }
        // A runtime folder has to belong to its owner alone, so group and others get no access.
        QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner);
        QFile config(root + "/bus.conf");
        if (!config.open(QIODevice::WriteOnly)) {
            return QStringLiteral("cannot write the bus configuration");
        }
        // The socket path is filled in from the temporary folder. The policy has to allow owning
        // names, or the keyring daemon could not claim its own on this bus.
        config.write(QStringLiteral(
                         "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration "
                         "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                         "busconfig.dtd\">\n<busconfig><type>session</type>"
                         "<listen>unix:path=%1/bus</listen><auth>EXTERNAL</auth>"
                         "<policy context=\"default\"><allow send_destination=\"*\" "
                         "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                         "</policy></busconfig>\n")
                         .arg(root)
                         .toUtf8());
        // Closing flushes the text to disk, so it must come before the daemon reads the file.
        config.close();

        // With --nofork the daemon stays a direct child that the destructor can stop;
        // --print-address=1 sends the address to standard output, where it is read below.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
        if (!m_bus.waitForStarted(5000)) {
            return "dbus-daemon does not start: " + m_bus.errorString();
        }
        // This clock is not restarted for the keyring wait further down, whose 15 seconds
        // therefore count from here: if the bus address took 4 seconds, 11 are left.
        QElapsedTimer clock;
        clock.start();
        while (!m_bus.canReadLine() && clock.elapsed() < 10000 &&
               m_bus.state() == QProcess::Running) {
            m_bus.waitForReadyRead(100);
        }
        const QString address = QString::fromUtf8(m_bus.readLine()).trimmed();
        if (address.isEmpty()) {
            return QStringLiteral("dbus-daemon gave no address");
        }
        // From here on, every session-bus connection of this process goes to the private bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

        // Starts empty instead of copying the test's own environment, so no variable of the user's
        // session, such as a real home or runtime folder, reaches the keyring daemon.
        QProcessEnvironment environment;
        environment.insert("PATH", qEnvironmentVariable("PATH"));
        environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
        environment.insert("HOME", root + "/home");
        environment.insert("XDG_DATA_HOME", root + "/data");
        environment.insert("XDG_CONFIG_HOME", root + "/config");
        environment.insert("XDG_CACHE_HOME", root + "/cache");
        environment.insert("XDG_RUNTIME_DIR", root + "/run");
        m_keyring.setProcessEnvironment(environment);
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {"--foreground", "--unlock", "--components=secrets"});
        if (!m_keyring.waitForStarted(5000)) {
            return "gnome-keyring-daemon does not start: " + m_keyring.errorString();
        }
        // The login keyring is created (or unlocked) with this password.
        m_keyring.write("keyring password of the test");
        m_keyring.waitForBytesWritten(5000);
        // The daemon reads the password until its standard input ends, so without this close it
        // would go on waiting.
        m_keyring.closeWriteChannel();

        // A running process does not yet mean a registered service, so a separate, named
        // connection asks the bus until the name has an owner, the daemon exits or time runs out.
        QDBusConnection probe = QDBusConnection::connectToBus(address, QStringLiteral("probe"));
        bool serving = false;
        while (!serving && clock.elapsed() < 15000 && m_keyring.state() == QProcess::Running) {
            serving = probe.isConnected() && probe.interface() &&
                      probe.interface()->isServiceRegistered("org.freedesktop.secrets");
            if (!serving) {
                QThread::msleep(20);
            }
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
        if (!serving) {
            return "gnome-keyring-daemon does not serve the Secret Service: " +
                   QString::fromUtf8(m_keyring.readAllStandardError());
        }
        return {};
    }

    // Stops the keyring before the bus it is connected to. Each gets two seconds to end by itself
    // before it is killed. This body runs before the members are destroyed, so both are stopped
    // before the temporary folder is removed.
    ~PrivateKeyring() {
        for (QProcess *process : {&m_keyring, &m_bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(2000)) {
                    process->kill();
                    process->waitForFinished(2000);
                }
            }
        }
    }

  private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
};

// An empty s_notRunning means that the shared keyring is up; otherwise it holds the reason, which
// SetUp gives when it skips the test.
class SecretServiceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_keyring = std::make_unique<PrivateKeyring>();
        s_notRunning = s_keyring->start();
    }
    static void TearDownTestSuite() { s_keyring.reset(); }

    void SetUp() override {
        if (!s_notRunning.isEmpty()) {
            GTEST_SKIP() << "no private Secret Service: " << s_notRunning.toStdString();
        }
        // The keyring outlives a single test, while root is new for each, so a key left by the
        // previous test has to go first.
        clearKeyringItem(kAppKey);
        options.keyStore.fallbackFolder = root.path() + "/keys";
        options.keyStore.useSecretService = true;
    }

    // A start of the program on the same data folder and key folder.
    std::unique_ptr<CoreContext> startEngine() {
        auto context = std::make_unique<CoreContext>(AppFlavor::prod, root.path());
        hosts.push_back(host::registerLinuxHost(*context, options));
        return context;
    }

    QString keyFile() const { return options.keyStore.fallbackFolder + "/" + kAppKey; }

    static inline std::unique_ptr<PrivateKeyring> s_keyring;
    static inline QString s_notRunning;
    QTemporaryDir root;
    host::LinuxHostOptions options;
    std::vector<host::RegisteredLinuxHost> hosts;
};

} // namespace

TEST_F(SecretServiceTest, TheApplicationKeyLivesInTheKeyringAcrossStarts) {
    auto first = startEngine();
    const QByteArray sealed = await(PlatformDataProtection(*first).protect("settings"));
    const std::optional<std::string> key = keyringItem(kAppKey);
    // Stops the test here when there is no key, because the next line dereferences it.
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 88u);
    EXPECT_FALSE(QFileInfo::exists(keyFile())) << "no copy in a file";
    EXPECT_TRUE(QFileInfo::exists(keyFile() + ".in-secret-service"));

    auto second = startEngine();
    EXPECT_EQ(await(PlatformDataProtection(*second).unprotect(sealed)), "settings");
    EXPECT_EQ(
        await(TrelvaneKeychain::upsertBiometricSecureItem(*second, "vault1.PASSWORD", "pw")).status,
        BiometryUpsertStatus::ok);
    EXPECT_EQ(
        await(TrelvaneKeychain::getBiometricSecureItem(*second, "vault1.PASSWORD", "p", "c", false))
            .itemValue,
        "pw");
    EXPECT_EQ(keyringItem(kAppKey), key) << "the key was read, never made again";
}

TEST_F(SecretServiceTest, AKeyringThatLostTheKeyIsAnErrorAndNoKeyIsMinted) {
    auto first = startEngine();
    const QByteArray sealed = await(PlatformDataProtection(*first).protect("settings"));
    ASSERT_TRUE(keyringItem(kAppKey));

    // The keyring was reset: the Secret Service answers, without the item.
    clearKeyringItem(kAppKey);
    // The item is gone but the folders are as the first engine left them. This state must be told
    // apart from a true first start, where protect makes a new key.
    auto second = startEngine();
    EXPECT_THROW(await(PlatformDataProtection(*second).unprotect(sealed)), DataProtectionError);
    // Protecting new data must fail as well: it could only succeed with a key other than the one
    // that sealed the old data.
    EXPECT_THROW(await(PlatformDataProtection(*second).protect("new settings")),
                 DataProtectionError);
    // The keychain reports the same loss as a status and an error text in its result, where data
    // protection throws.
    const BiometryUpsertResult stored =
        await(TrelvaneKeychain::upsertBiometricSecureItem(*second, "vault1.PASSWORD", "pw"));
    EXPECT_EQ(stored.status, BiometryUpsertStatus::error);
    EXPECT_EQ(stored.error,
              "The Secret Service no longer holds this item (keyring reset or unlock refused)");
    EXPECT_FALSE(keyringItem(kAppKey)) << "no second key";
    EXPECT_FALSE(QFileInfo::exists(keyFile()));
}
