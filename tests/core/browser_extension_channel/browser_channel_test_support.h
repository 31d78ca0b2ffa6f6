#pragma once
// A device with the browser-extension server bound on a free loopback port, a scriptable vault
// list, and the reference extension (testing/browser_extension_client, run by Node) as peer.

#include "features/browser_extension_channel/browser_extension_event.h"
#include "features/browser_extension_channel/browser_extension_requests.h"
#include "features/browser_extension_channel/browser_extension_vaults.h"
#include "features/browser_extension_channel/trelvane_core_browser_extension.h"
#include "features/browser_extension_channel/trelvane_socket_server.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "linux/linux_host.h"
#include "testing/await.h"
#include "testing/recording_reporter.h"
#include "testing/test_paths.h"
#include "utils/core_context.h"

#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace trelvane::browser_channel_test {

using testing::await;

// A port nobody listens on right now.
inline quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The vault list as the registry would give it, with recorded saving operations.
class ScriptedVaults : public BrowserExtensionVaults {
  public:
    std::vector<std::unique_ptr<PersoVaultOrchestrator>> persoVaults;
    std::vector<std::unique_ptr<RedEvoraOrchestrator>> proVaults;
    std::map<std::int64_t, QStringList> proOwned;
    QStringList calls; // the saving operations, in order
    bool existing = false;
    bool failEdits = false;

    QList<BrowserExtensionVault> vaults() override {
        QList<BrowserExtensionVault> list;
        for (const auto &vault : persoVaults) {
            list.append({std::make_shared<PersoVaultPublicDescription>(vault->description()),
                         vault.get(), nullptr});
        }
        for (const auto &vault : proVaults) {
            list.append({std::make_shared<RedEvoraPublicDescription>(vault->description()), nullptr,
                         vault.get()});
        }
        return list;
    }
    PersoVaultOrchestrator *persoVault(std::int64_t index) override {
        for (const auto &vault : persoVaults) {
            if (vault->vaultIndex() == index) {
                return vault.get();
            }
        }
        return nullptr;
    }
    RedEvoraOrchestrator *redEvora(std::int64_t index) override {
        for (const auto &vault : proVaults) {
            if (vault->vaultIndex() == index) {
                return vault.get();
            }
        }
        return nullptr;
    }
    QStringList ownedSharedVaultIds(RedEvoraOrchestrator &vault) override {
        return proOwned[vault.vaultIndex()];
    }
    QCoro::Task<bool> hasExistingSameAccount(BrowserExtensionVault, QString url,
                                             std::optional<QString> login,
                                             std::optional<QString>) override {
        calls << "exists " + url + " " + login.value_or("-");
        co_return existing;
    }
    QCoro::Task<void> createInternetAccount(BrowserExtensionVault vault,
                                            AccountCreation account) override {
        calls << QStringLiteral("create %1 %2 %3 %4 %5 %6")
                     .arg(vault.perso ? vault.perso->vaultIndex() : vault.pro->vaultIndex())
                     .arg(account.name, account.login, account.password, account.parentId,
                          account.urls.join(','));
        existing = true;
        co_return;
    }
    QCoro::Task<void> editInternetAccountLogin(BrowserExtensionVault, QString accountId,
                                               QString login) override {
        calls << "login " + accountId + " " + login;
        if (failEdits) {
            throw std::runtime_error("edit refused");
        }
        co_return;
    }
    QCoro::Task<void> editInternetAccountPassword(BrowserExtensionVault, QString accountId,
                                                  QString password) override {
        calls << "password " + accountId + " " + password;
        co_return;
    }
    QCoro::Task<void> addInternetAccountUrl(BrowserExtensionVault, QString accountId,
                                            QString url) override {
        calls << "url " + accountId + " " + url;
        co_return;
    }
};

// One engine with its server.
struct ChannelDevice {
    QTemporaryDir root;
    std::unique_ptr<CoreContext> context;
    host::RegisteredLinuxHost host;
    std::shared_ptr<trelvane::testing::RecordingReporter> reporter;
    std::shared_ptr<ScriptedVaults> vaults = std::make_shared<ScriptedVaults>();
    std::shared_ptr<BrowserExtensionEventStream> events;
    std::shared_ptr<TrelvaneSocketServer> server;

    // A server on one free port.
    static TrelvaneSocketServer::Options onFreePort(std::shared_ptr<TimerSource> timers = nullptr) {
        TrelvaneSocketServer::Options options;
        options.firstPort = freePort();
        options.portCount = 1;
        options.timers = std::move(timers);
        return options;
    }

    explicit ChannelDevice(TrelvaneSocketServer::Options options = onFreePort())
        : context(std::make_unique<CoreContext>(AppFlavor::prod, root.path())),
          host(host::registerLinuxHost(*context)),
          reporter(std::make_shared<trelvane::testing::RecordingReporter>()) {
        context->useMinimumDerivationLimitsForTests();
        context->registry().registerSingleton<ErrorReporter>(reporter);
        context->registry().registerSingleton<BrowserExtensionVaults>(vaults);
        events = TrelvaneCoreBrowserExtension::browserExtensionEventStream(*context);
        server = TrelvaneSocketServer::registerWith(*context, std::move(options));
    }

    // Loads the paired extensions and binds.
    void start() { await(TrelvaneCoreBrowserExtension::startServerSocker(*context)); }
    quint16 port() const { return server->value().usedPort.value_or(0); }

    // Pairs the extension through its link and the code; answers the verification's answer.
    Json pair(class NodeExtension &extension, std::int64_t vaultIndex = 1);
};

// The reference extension, driven one command at a time.
class NodeExtension {
  public:
    NodeExtension() {
        const QString node = QStandardPaths::findExecutable("node");
        if (node.isEmpty()) {
            ADD_FAILURE() << "node is required (scripts/setup installs it)";
            return;
        }
        QStringList arguments = nodeOptions(node);
        arguments << QStringLiteral(TRELVANE_SOURCE_DIR
                                    "/testing/browser_extension_client/client.mjs");
        m_process.start(node, arguments);
        EXPECT_TRUE(m_process.waitForStarted(10000));
    }
    ~NodeExtension() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("{\"cmd\":\"exit\"}\n");
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    // Sends one command and runs the event loop (the server lives in this process) until its
    // answer line arrives.
    Json call(Json command) {
        m_process.write(QByteArray::fromStdString(command.dump()) + '\n');
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
        timeout.start(30000);
        while (!m_process.canReadLine() && timeout.isActive() &&
               m_process.state() == QProcess::Running) {
            loop.exec();
        }
        if (!m_process.canReadLine()) {
            ADD_FAILURE() << "no answer from the extension: "
                          << m_process.readAllStandardError().toStdString();
            return Json::object();
        }
        return Json::parse(m_process.readLine().toStdString());
    }

    Json discover(quint16 first, int count = 1) {
        return call({{"cmd", "discover"}, {"first", first}, {"count", count}});
    }
    // Makes the extension's identity; answers the link it would hand over.
    QString identity(const QString &name = "Firefox ✓") {
        const Json made = call({{"cmd", "identity"}, {"name", name.toStdString()}});
        authorizationId = QString::fromStdString(made.value("authorizationId", ""));
        secretKey = QString::fromStdString(made.value("secretKey", ""));
        return QString::fromStdString(made.value("link", ""));
    }
    Json verify(const QString &code, int requestId) {
        return call({{"cmd", "verify"}, {"code", code.toStdString()}, {"requestId", requestId}});
    }
    Json request(Json body, int requestId) {
        return call({{"cmd", "request"}, {"body", std::move(body)}, {"requestId", requestId}});
    }
    std::string raw(const std::string &text) {
        return call({{"cmd", "raw"}, {"text", text}}).value("answer", "");
    }
    Json pushes() { return call({{"cmd", "pushes"}})["pushes"]; }

    QString authorizationId;
    QString secretKey;

  private:
    // Node 20 offers its WebSocket behind a flag that older versions refuse.
    static QStringList nodeOptions(const QString &node) {
        static const QStringList options = [&node] {
            QProcess probe;
            probe.start(node, {"--experimental-websocket", "--no-warnings", "-e", "0"});
            const bool knowsFlag = probe.waitForFinished(10000) && probe.exitCode() == 0;
            return knowsFlag ? QStringList{"--experimental-websocket", "--no-warnings"}
                             : QStringList{};
        }();
        return options;
    }

    QProcess m_process;
};

// The link's members as the application reads them.
struct SetupLink {
    QString authorizationId;
    QString secretKey;
    QString name;
};
inline SetupLink readLink(const QString &link) {
    const QUrl url(link);
    const QUrlQuery query(url);
    EXPECT_EQ(url.host(), "browser-setup");
    return {query.queryItemValue("authorizationId", QUrl::FullyDecoded),
            query.queryItemValue("secretKey", QUrl::FullyDecoded),
            query.queryItemValue("name", QUrl::FullyDecoded)};
}

// Pairs the extension with the vault through the code the context's channel gives.
inline Json pairThroughCore(CoreContext &context, NodeExtension &extension,
                            std::int64_t vaultIndex) {
    const SetupLink link = readLink(extension.identity());
    const BrowserSetup setup = TrelvaneCoreBrowserExtension::generateBrowserSetupCode(
        context, link.name, link.authorizationId, link.secretKey, vaultIndex);
    Json verified = extension.verify(setup.code, 1);
    trelvane::testing::processEventsFor(
        std::chrono::milliseconds(20)); // the pairing lands right after
    return verified;
}

// The one account of an unlocked vault (a failure, and null, otherwise).
template <typename Vault> const InternetAccountState *onlyAccount(const Vault &vault) {
    const auto *state = vault.value().unlocked();
    if (!state || state->internetAccounts().size() != 1) {
        ADD_FAILURE() << "expected one account in an unlocked vault";
        return nullptr;
    }
    return &state->internetAccounts().first();
}

inline Json ChannelDevice::pair(NodeExtension &extension, std::int64_t vaultIndex) {
    const SetupLink link = readLink(extension.identity());
    const BrowserSetup setup =
        server->generateSetupCode(link.name, link.authorizationId, link.secretKey, vaultIndex);
    Json verified = extension.verify(setup.code, 1);
    trelvane::testing::processEventsFor(
        std::chrono::milliseconds(20)); // the pairing lands right after
    return verified;
}

} // namespace trelvane::browser_channel_test
