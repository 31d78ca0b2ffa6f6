// The facade's start with vaults on disk, its background tasks, locking and erasing one index.
#include "vault_list_test_support.h"

#include "api/local_persistors/simple_storage.h"
#include "api/trelvane_api.h"
#include "utils/app_version.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace trelvane::vault_list_test {
namespace {

using testing::await;
using Json = nlohmann::ordered_json;

// Accepts connections and never answers: an organisation server that hangs.
class SilentServer {
  public:
    SilentServer() {
        // Without a port argument the system picks a free one, so url() gives a usable address
        // only after this call.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // Takes all waiting connections and keeps them open, so a client sees an accepted
            // connection with no answer. The sockets belong to the server; the list just points to
            // them.
            while (auto *socket = m_server.nextPendingConnection()) {
                m_sockets.append(socket);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // Ends the waiting requests at once and refuses new ones, which lets the background tasks run
    // to their end.
    void dropEverything() {
        for (auto *socket : m_sockets) {
            socket->abort();
        }
        m_server.close();
    }

  private:
    QTcpServer m_server;
    QList<QTcpSocket *> m_sockets;
};

// Stands in for the browser extension server: it counts starts, fails each of them and notes which
// vaults it was told to forget.
struct FakeExtensionServer : BrowserExtensionServerHandle {
    int starts = 0;
    QList<std::int64_t> removed;
    QCoro::Task<void> startServerSocket() override {
        ++starts;
        throw std::runtime_error("port taken");
        // Never reached, but it makes the function a coroutine. The exception is therefore stored
        // in the task and appears when the task is awaited, not at the call.
        co_return;
    }
    QCoro::Task<void> removeForVaultIndex(std::int64_t vaultIndex) override {
        removed << vaultIndex;
        co_return;
    }
};

// Builds a vault list file with personal vault 1 and the given professional ones. The next index
// is 4, so callers use 2 and 3.
QByteArray listWith(const QList<RedEvoraPublicDescription> &pros) {
    Json list = Json::array();
    for (const auto &pro : pros) {
        list.push_back(pro.toJson());
    }
    Json file = {{"nextVaultIndex", 4},
                 {"persoVaultList", Json::array({{{"index", 1}, {"name", "Perso"}}})},
                 {"redEvoraList", list}};
    return QByteArray::fromStdString(file.dump());
}

TEST(Facade, AnUnreachableOrganisationDelaysNothingAndItsTaskEndsReported) {
    SilentServer hanging;
    Device device;
    // Two kinds of unreachable server: vault 2's accepts and stays silent, while nothing answers
    // on vault 3's port.
    device.write("vaults.json", listWith({proDescription(2, hanging.url()),
                                          proDescription(3, "http://127.0.0.1:1", "bob@x.org")}));
    TrelvaneCore &core = device.start();

    // Registered and locked at once, while the hanging server's task still waits.
    EXPECT_EQ(indexesOf(core.vaultList().value()), QStringList({"p1", "r2", "r3"}));
    EXPECT_TRUE(core.redEvora(2)->value().isLocked());
    EXPECT_TRUE(core.personalVault(1)->value().isLocked());
    // At least one, since the task of the other vault may already have failed and ended.
    EXPECT_GE(core.runningBackgroundTasks(), 1);

    // Must come before the wait, which would otherwise depend on the silent server giving an
    // answer.
    hanging.dropEverything();
    device.waitForBackgroundTasks();
    // The device metadata announcement swallows its failures; the local record is refreshed.
    const DeviceMetadata here = await(readDeviceMetadata(*device.context));
    for (const auto &entry : core.vaultList()._rawVaultList().redEvoraList()) {
        ASSERT_TRUE(entry.deviceMetadata());
        EXPECT_EQ(entry.deviceMetadata()->deviceName(), here.deviceName);
        EXPECT_EQ(entry.deviceMetadata()->osNameAndVersion(), here.osNameAndVersion);
        EXPECT_EQ(entry.deviceMetadata()->appVersion(), await(getAppVersion()));
        EXPECT_EQ(entry.deviceMetadata()->installType(), here.installType);
    }
    // The refreshed record has to reach the file too, not just the list in memory.
    EXPECT_TRUE(device.read("vaults.json").contains(here.osNameAndVersion.toUtf8()));
}

TEST(Facade, AFailedBackgroundTaskIsReportedNotRaised) {
    // The organisation holds the task at its first request until the list file is unwritable.
    SilentServer hanging;
    Device device;
    device.write("vaults.json", listWith({proDescription(2, hanging.url())}));
    TrelvaneCore &core = device.start();
    // The list file becomes unwritable: the task's last step fails.
    const QString path = device.file("vaults.json");
    // A directory under the same name makes opening the file for writing fail. This has to happen
    // after start has read the list and before the held task is released.
    QFile::remove(path);
    QDir().mkdir(path);
    hanging.dropEverything();
    device.waitForBackgroundTasks();
    // The unanswered announcement is reported by the transport; the failed write by the task.
    ASSERT_FALSE(device.reporter->reports.isEmpty());
    // Only the last report is checked, because the failed announcement is reported before the
    // failed write.
    EXPECT_TRUE(device.reporter->reports.last().startsWith("cannot write"))
        << device.reporter->reports.join('\n').toStdString();
    EXPECT_TRUE(core.redEvora(2)->value().isLocked());
}

TEST(Facade, LockAllVaultsLocksEveryControllerLockedOrNot) {
    Device device;
    device.write("vaults.json", listWith({proDescription(2, "http://127.0.0.1:1")}));
    TrelvaneCore &core = device.start();
    // Reports of the start's own tasks must be in before they are counted below, or one of them
    // could pass for the logout's.
    device.waitForBackgroundTasks();
    // Each signal that carries a locked state adds one. The vaults are locked already, so a count
    // of 1 shows that the lock ran anyway.
    int persoLocks = 0;
    int proLocks = 0;
    QObject::connect(core.personalVault(1).get(), &PersoVaultOrchestrator::valueChanged,
                     [&](const PersoVaultState &state) { persoLocks += state.isLocked(); });
    QObject::connect(core.redEvora(2).get(), &RedEvoraOrchestrator::valueChanged,
                     [&](const RedEvoraState &state) { proLocks += state.isLocked(); });
    const qsizetype reportsBefore = device.reporter->reports.size();
    core.lockAllVaults();
    // The personal vault is locked before lockAllVaults returns, so no waiting is needed here.
    EXPECT_EQ(persoLocks, 1);
    // The professional vault shows locked before its logout is sent; the logout, which the
    // unreachable server never answers, ends with the transport's report of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Both events arrive through the event loop and in no assumed order. The deadline turns a
    // missing one into a failed check and not an endless wait.
    while ((proLocks == 0 || device.reporter->reports.size() == reportsBefore) &&
           std::chrono::steady_clock::now() < deadline) {
        testing::processEventsFor(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(proLocks, 1);
    EXPECT_GT(device.reporter->reports.size(), reportsBefore);
    // The registry's own variant locks every vault too; the logout of a vault that holds no
    // login is not waited for.
    const qsizetype reportsAfterFirst = device.reporter->reports.size();
    await(core.vaultList().lockAll());
    EXPECT_EQ(persoLocks, 2);
    EXPECT_EQ(proLocks, 2);
    const auto logoutDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Awaiting lockAll does not cover the logout, so its report gets a wait of its own.
    while (device.reporter->reports.size() == reportsAfterFirst &&
           std::chrono::steady_clock::now() < logoutDeadline) {
        testing::processEventsFor(std::chrono::milliseconds(5));
    }
    EXPECT_GT(device.reporter->reports.size(), reportsAfterFirst);
}

TEST(Facade, ClearingOneIndexLeavesEveryOtherIndexAlone) {
    Device device;
    TrelvaneCore &core = device.start();
    auto &settings = *LocalStorage::of(*device.context).settings;
    // Vaults 10 and 11 share the leading characters of vault 1, so matching "VAULT_1" without the
    // closing underscore would erase their settings as well.
    for (const char *key : {"VAULT_1_AUTO_LOCK_DELAY_IN_SECONDS", "VAULT_1_HAS_PASSWORD",
                            "VAULT_10_HAS_PASSWORD", "VAULT_11_HAS_PASSWORD", "GLOBAL_KEY"}) {
        await(settings.set(key, true));
    }
    // Builds an authorised client entry as stored in the settings. The last field ties it to a
    // vault and decides whether it survives the erasing.
    const auto client = [](const char *id, std::int64_t vault) {
        return Json{{"authorizationId", id},
                    {"secretKeyBase64", "a2V5"},
                    {"name", "Browser"},
                    {"creationDate", "2024-03-05T14:00:09.120"},
                    {"authorizerVaultIndex", vault}};
    };
    await(settings.set(kAuthorizedSocketClientsKey,
                       Json::array({client("a", 1), client("b", 10), client("c", 1)})));
    const QStringList files = {
        "vault1.DATA.txt",  "vault1.sharedVaultAb.txt",   "vault1.deviceAuthenticationKeyPair.txt",
        "vault10.DATA.txt", "vault11.OFFLINE_CACHE.json", "vaults.json"};
    // The first five are created here. The list file is left out but still has to exist at the
    // end.
    for (const QString &name : files.mid(0, 5)) {
        device.write(name, "x");
    }

    await(core.clearAllLocalVaultData(1));

    for (const QString &name : files) {
        // The dot belongs to the prefix: "vault1." covers the three files of vault 1 and not
        // vault10.DATA.txt.
        EXPECT_EQ(device.exists(name), !name.startsWith("vault1.")) << name.toStdString();
    }
    for (const char *key : {"VAULT_1_AUTO_LOCK_DELAY_IN_SECONDS", "VAULT_1_HAS_PASSWORD"}) {
        EXPECT_FALSE(await(settings.getJson(key))) << key;
    }
    // These checks are about presence: the stored value may still be there for other vaults and
    // for keys tied to none.
    for (const char *key : {"VAULT_10_HAS_PASSWORD", "VAULT_11_HAS_PASSWORD", "GLOBAL_KEY"}) {
        EXPECT_TRUE(await(settings.getJson(key))) << key;
    }
    // Clients of vault 1 are taken out of the shared list and the one of vault 10 stays, so the
    // setting is rewritten and not removed.
    EXPECT_EQ(*await(settings.getJson(kAuthorizedSocketClientsKey)),
              Json::array({client("b", 10)}));
}

TEST(Facade, TheExtensionServerIsStartedWithoutWaitingAndForgetsAnErasedVault) {
    Device device;
    auto server = std::make_shared<FakeExtensionServer>();
    TrelvaneCore::Options options = Device::options();
    // The factory hands out the same object the test holds, which is how the test can read its
    // counters afterwards.
    options.browserExtensionServer = [server](CoreContext &) { return server; };
    // Called directly because the options must be passed in. It has to return normally although
    // the server's start throws.
    await(TrelvaneCore::initialize(*device.context, options));
    TrelvaneCore &core = device.core();
    EXPECT_EQ(server->starts, 1);
    // Its failure was reported, never raised into the start.
    EXPECT_EQ(device.reporter->reports, QStringList({"port taken"}));
    // No vault 7 was set up, yet the server is still told to forget it.
    await(core.clearAllLocalVaultData(7));
    EXPECT_EQ(server->removed, QList<std::int64_t>({7}));
}

TEST(Facade, TheLegacyVaultListIsReadAtStartAndAnUnreadableOneNeverStopsIt) {
    struct Case {
        const char *name;
        QByteArray users;
        int entries;
        bool reported;
    };
    const QList<Case> cases = {
        {"one legacy vault", R"([{"id":4,"name":"Perso","type":"DEFAULT"}])", 1, false},
        {"not JSON", "[{", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Device device;
        // The path is asked for before the start, since the old list must be in place when the
        // core reads it.
        const QString users = await(TrelvaneFiles::getV5File(*device.context, "USERS"));
        {
            // The inner block closes the file, so its content is on disk before the core starts.
            QFile f(users);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.users);
        }
        TrelvaneCore &core = device.start();
        EXPECT_EQ(core.vaultListV5().value().size(), c.entries);
        EXPECT_EQ(!device.reporter->reports.isEmpty(), c.reported);
        QFile f(users);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Reading must leave the old list as it was, byte for byte, even when it cannot be parsed.
        EXPECT_EQ(f.readAll(), c.users);
    }
}

TEST(Facade, PasswordRecoveryReachesOnlyVaultsOfTheRegistry) {
    Device device;
    TrelvaneCore &core = device.start();
    // A fresh device has no vault 3, so the lookup fails before the key matters.
    EXPECT_THROW(await(core.passwordRecovery().retrieveVaultDataFromPasswordBackupKey(3, "key")),
                 std::out_of_range);
}

TEST(Facade, DeviceInformationAndForwardedServices) {
    Device device;
    TrelvaneCore &core = device.start();
    const DeviceInfo info = await(core.getDeviceInfo());
    EXPECT_EQ(info.osFamily, "windows");
    EXPECT_EQ(info.appVersion, await(getAppVersion()));
    EXPECT_EQ(device.context->registry().value("APP_VERSION").toString(), info.appVersion);
    EXPECT_FALSE(info.deviceName.isEmpty());
    EXPECT_FALSE(core.isStoreApp());
    // The progress callback may do nothing here: the call just answers false on this device, which
    // is not a store app.
    EXPECT_FALSE(await(core.installWindowsStoreUpdate([](double) {})));
    EXPECT_TRUE(device.context->registry().isRegistered<TrelvaneApi>());
    // A plain address that asks for nothing comes back unchanged.
    const Uri plain = *Uri::tryParse(u"http://127.0.0.1:1/page");
    // The password holds characters that have a meaning in an address, so credentials put into the
    // result would show up as a difference.
    EXPECT_EQ(await(core.handleHTTPBasic(plain, "user", "p@ss/word")).toString(), plain.toString());
}

TEST(Facade, TheErrorReporterComesFirstAndLogsLocally) {
    Device device;
    // Only the reporter is set up, without starting the core, so the first log line has to be its
    // own.
    await(TrelvaneCore::initializeErrorReporter(*device.context));
    // Compares the pointers: both ways of reaching the reporter must give the same object.
    EXPECT_EQ(TrelvaneCore::errorReporter(*device.context).get(),
              LocalStorage::of(*device.context).errorReporter.get());
    ASSERT_FALSE(device.logLines().isEmpty());
    EXPECT_TRUE(device.logLines().first().endsWith("initializing ErrorReporter"));
}

} // namespace
} // namespace trelvane::vault_list_test
