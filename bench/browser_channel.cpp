// Round trips of the browser-extension channel on loopback: 50 extensions at once asking for the
// vault list and for credentials of a 1,000-account vault, beside a bare WebSocket echo between
// the same sockets (what the machine's loopback and WebSocket framing cost alone). Each iteration
// sends one request per client and waits for the 50 answers; p50 and p99 are per request, in
// microseconds. Each round's frames are encrypted ahead, outside the timing: the server refuses a
// ciphertext it has already accepted, so every request needs its own.
#include "features/browser_extension_channel/browser_extension_vaults.h"
#include "features/browser_extension_channel/trelvane_core_browser_extension.h"
#include "features/browser_extension_channel/vault_content_for_be.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "linux/legacy_cipher.h"
#include "linux/linux_host.h"
#include "testing/await.h"
#include "utils/core_context.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace trelvane;
using trelvane::testing::await;

namespace {

constexpr int kClients = 50;
constexpr int kAccounts = 1000;

// One personal vault, unlocked; the saving operations are not measured here.
class OneVault : public BrowserExtensionVaults {
  public:
    explicit OneVault(std::unique_ptr<PersoVaultOrchestrator> vault) : m_vault(std::move(vault)) {}
    QList<BrowserExtensionVault> vaults() override {
        return {{std::make_shared<PersoVaultPublicDescription>(m_vault->description()),
                 m_vault.get(), nullptr}};
    }
    PersoVaultOrchestrator *persoVault(std::int64_t index) override {
        return index == m_vault->vaultIndex() ? m_vault.get() : nullptr;
    }
    RedEvoraOrchestrator *redEvora(std::int64_t) override { return nullptr; }
    QStringList ownedSharedVaultIds(RedEvoraOrchestrator &) override { return {}; }
    QCoro::Task<bool> hasExistingSameAccount(BrowserExtensionVault, QString, std::optional<QString>,
                                             std::optional<QString>) override {
        co_return true;
    }
    QCoro::Task<void> createInternetAccount(BrowserExtensionVault, AccountCreation) override {
        co_return;
    }
    QCoro::Task<void> editInternetAccountLogin(BrowserExtensionVault, QString, QString) override {
        co_return;
    }
    QCoro::Task<void> editInternetAccountPassword(BrowserExtensionVault, QString,
                                                  QString) override {
        co_return;
    }
    QCoro::Task<void> addInternetAccountUrl(BrowserExtensionVault, QString, QString) override {
        co_return;
    }

  private:
    std::unique_ptr<PersoVaultOrchestrator> m_vault;
};

std::unique_ptr<PersoVaultOrchestrator> vaultWithAccounts(CoreContext &context) {
    auto vault = std::make_unique<PersoVaultOrchestrator>(
        context, PersoVaultPublicDescription({.index = 1, .name = QStringLiteral("Perso")}));
    RawPersoVaultContent content;
    content.metadata = PersoVaultMetadata({.currentDeviceIndex = 1,
                                           .syncID = QStringLiteral("sync"),
                                           .syncAuthCode = QStringLiteral("auth"),
                                           .syncKey = QStringLiteral("a2V5"),
                                           .lastElementIndex = -1});
    vault->_loadContent(std::move(content), QStringLiteral("pa55word"), QStringLiteral("b"));
    const DateTime date = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000LL, false);
    for (int i = 0; i < kAccounts; ++i) {
        const QString parent =
            i % 10 == 0 ? QStringLiteral("0_0") : QStringLiteral("f%1").arg(i / 100);
        if (i % 100 == 0) {
            vault->_queueEvent(
                TrelvaneEvent::createFolder({.elId = QStringLiteral("f%1").arg(i / 100),
                                             .name = QStringLiteral("Folder %1").arg(i / 100),
                                             .parentID = QStringLiteral("0_0")}));
        }
        vault->_queueEvent(TrelvaneEvent::createInternetAccount(
            {.elId = QStringLiteral("a%1").arg(i),
             .name = QStringLiteral("Site %1").arg(i),
             .urls = {QStringLiteral("https://site%1.example/login").arg(i)},
             .login = QStringLiteral("user%1@mail.example").arg(i),
             .pwd = QStringLiteral("kitchen-Lamp%1").arg(i),
             .note = std::nullopt,
             .totp = std::nullopt,
             .parentID = parent,
             .date = date}));
    }
    vault->initWithEvents();
    return vault;
}

// Clients connected to `port`; each sends its frame and records the time until its answer.
class Clients {
  public:
    explicit Clients(quint16 port) {
        for (int i = 0; i < kClients; ++i) {
            auto socket = std::make_unique<QWebSocket>();
            QWebSocket *raw = socket.get();
            QObject::connect(raw, &QWebSocket::textMessageReceived, [this, i](const QString &text) {
                if (text == u"Trelvane" || m_waiting[i] == false) {
                    ++m_greeted;
                    quitWhenDone();
                    return;
                }
                m_waiting[i] = false;
                m_samples.push_back(static_cast<double>(m_started[i].nsecsElapsed()) / 1000.0);
                --m_pending;
                quitWhenDone();
            });
            m_sockets.push_back(std::move(socket));
            m_started.emplace_back();
            m_waiting.push_back(false);
        }
        for (auto &socket : m_sockets) {
            socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
        }
    }
    // Waits until every client is connected (and, for the channel, greeted).
    void waitConnected(bool greeted) {
        QEventLoop loop;
        m_loop = &loop;
        m_expectGreeting = greeted;
        while (!allConnected()) {
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        }
        m_loop = nullptr;
    }
    // One request per client, all at once; waits for every answer.
    void round(const std::vector<QString> &frames) {
        QEventLoop loop;
        m_loop = &loop;
        m_pending = kClients;
        for (int i = 0; i < kClients; ++i) {
            m_waiting[i] = true;
            m_started[i].start();
            m_sockets[i]->sendTextMessage(frames[i % frames.size()]);
        }
        if (m_pending > 0) {
            loop.exec();
        }
        m_loop = nullptr;
    }
    void report(benchmark::State &state) {
        std::sort(m_samples.begin(), m_samples.end());
        if (m_samples.empty()) {
            return;
        }
        const auto at = [this](double q) {
            return m_samples[static_cast<std::size_t>(q *
                                                      static_cast<double>(m_samples.size() - 1))];
        };
        state.counters["p50_us"] = at(0.50);
        state.counters["p99_us"] = at(0.99);
    }

  private:
    bool allConnected() const {
        for (const auto &socket : m_sockets) {
            if (socket->state() != QAbstractSocket::ConnectedState) {
                return false;
            }
        }
        return !m_expectGreeting || m_greeted >= kClients;
    }
    void quitWhenDone() {
        if (m_loop && m_pending == 0) {
            m_loop->quit();
        }
    }

    std::vector<std::unique_ptr<QWebSocket>> m_sockets;
    std::vector<QElapsedTimer> m_started;
    std::vector<bool> m_waiting;
    std::vector<double> m_samples;
    QEventLoop *m_loop = nullptr;
    int m_pending = 0;
    int m_greeted = 0;
    bool m_expectGreeting = false;
};

QString requestFrame(const QString &id, const QByteArray &key, const QString &request,
                     int requestId) {
    Json frame = Json::object();
    frame["authorizationId"] = id.toStdString();
    frame["encryptedRequest"] = host::LegacyCipher::encryptWithKey(request, key).toStdString();
    frame["requestId"] = requestId;
    return QString::fromStdString(frame.dump());
}

void BM_ChannelRoundTrip(benchmark::State &state) {
    QTemporaryDir root;
    CoreContext context(AppFlavor::prod, root.path());
    host::RegisteredLinuxHost linuxHost = host::registerLinuxHost(context);
    context.registry().registerSingleton<BrowserExtensionVaults>(
        std::make_shared<OneVault>(vaultWithAccounts(context)));
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    TrelvaneSocketServer::Options options;
    options.firstPort = probe.serverPort();
    options.portCount = 1;
    probe.close();
    auto server = TrelvaneSocketServer::registerWith(context, options);

    const QByteArray key(64, '\x2a');
    const QString id = QStringLiteral("bench-extension");
    await(AuthorizationSocketClientsPersistor(context).addClient(
        {.authorizationId = id,
         .secretKeyBase64 = QString::fromLatin1(key.toBase64()),
         .name = QStringLiteral("Bench"),
         .creationDate = DateTime::now(),
         .authorizerVaultIndex = 1}));
    await(TrelvaneCoreBrowserExtension::startServerSocker(context));
    const QString requests[] = {
        QStringLiteral("{\"request\":\"getVaultListContent\"}"),
        QStringLiteral("{\"request\":\"getAccountCredentials\",\"vaultId\":1,"
                       "\"accountId\":\"a42\"}")};

    Clients clients(server->value().usedPort.value_or(0));
    clients.waitConnected(true);
    std::vector<QString> frames(kClients);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kClients; ++i) {
            frames[static_cast<std::size_t>(i)] = requestFrame(id, key, requests[i % 2], i % 2 + 1);
        }
        state.ResumeTiming();
        clients.round(frames);
    }
    clients.report(state);
}

void BM_BareEchoRoundTrip(benchmark::State &state) {
    QWebSocketServer echo(QStringLiteral("echo"), QWebSocketServer::NonSecureMode);
    echo.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&echo, &QWebSocketServer::newConnection, [&echo] {
        while (QWebSocket *socket = echo.nextPendingConnection()) {
            socket->setParent(&echo);
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                             [socket](const QString &text) { socket->sendTextMessage(text); });
        }
    });
    const QByteArray key(64, '\x2a');
    // Argument 0: the request frame; otherwise a frame of that many characters (the size of the
    // vault list answer, which the channel sends back to half of the clients).
    const std::vector<QString> frames{
        state.range(0) == 0
            ? requestFrame(QStringLiteral("bench-extension"), key,
                           QStringLiteral("{\"request\":\"getVaultListContent\"}"), 1)
            : QString(static_cast<qsizetype>(state.range(0)), u'x')};
    Clients clients(echo.serverPort());
    clients.waitConnected(false);
    for (auto _ : state) {
        clients.round(frames);
    }
    clients.report(state);
}

// The answer body of "getVaultListContent" alone, strengths memoised as in the channel.
void BM_VaultListContent(benchmark::State &state) {
    QTemporaryDir root;
    CoreContext context(AppFlavor::prod, root.path());
    host::RegisteredLinuxHost linuxHost = host::registerLinuxHost(context);
    OneVault vaults(vaultWithAccounts(context));
    PasswordStrengthMemo memo(context);
    for (auto _ : state) {
        benchmark::DoNotOptimize(computeVaultListContentForBE(vaults, memo.rater()).dump());
    }
}

} // namespace

BENCHMARK(BM_VaultListContent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareEchoRoundTrip)->Arg(0)->Arg(275000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChannelRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
