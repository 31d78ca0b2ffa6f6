// Round trips of the browser-extension channel on loopback: 50 extensions at once asking for the
// vault list and for credentials of a 1,000-account vault, beside a bare WebSocket echo between
// the same sockets (what the machine's loopback and WebSocket framing cost alone). Each iteration
// sends one request per client and waits for the 50 answers; p50 and p99 are per request, in
// microseconds. Each round's frames are encrypted ahead, outside the timing: the server refuses a
// ciphertext it has already accepted, so every request needs its own.
#include "browser_channel_workload.h"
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

using namespace trelvane::bench::browser_channel;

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
