// Round trips of the browser-extension channel on loopback: 50 extensions at once, half asking
// for the vault list ("getVaultListContent") and half for one account's credentials
// ("getAccountCredentials") of a 1,000-account vault, beside a bare WebSocket server between the
// same sockets that answers the same request frames with frames of the channel's own answers,
// byte for byte (what the machine's loopback and WebSocket framing cost alone for the same
// traffic). Each iteration sends one request per client and waits for the 50 answers; p50 and
// p99 are per request, in microseconds. Each round's frames are encrypted ahead, outside the
// timing: the server refuses a ciphertext it has already accepted, so every request needs its
// own. A first, untimed round checks that every answer is what its request asks for.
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
#include <map>
#include <memory>

using namespace trelvane;
using trelvane::testing::await;

namespace {

using namespace trelvane::bench::browser_channel;

const QString kExtension = QStringLiteral("bench-extension");
const QString kAccountId = QStringLiteral("a42");
constexpr std::int64_t kVaultIndex = 1;

// The channel over one unlocked vault, its extension paired; made once, ended in main.
struct Channel {
    QTemporaryDir root;
    CoreContext context{AppFlavor::prod, root.path()};
    host::RegisteredLinuxHost linuxHost = host::registerLinuxHost(context);
    std::shared_ptr<TrelvaneSocketServer> server;
    const QByteArray key = QByteArray(64, '\x2a');
    // The channel's answer frames of a checked round, by request id.
    std::map<int, QString> answers;
    QString failure;

    Channel() {
        context.registry().registerSingleton<BrowserExtensionVaults>(
            std::make_shared<OneVault>(vaultWithAccounts(context)));
        TrelvaneSocketServer::Options options;
        options.firstPort = freeLoopbackPort();
        options.portCount = 1;
        allowBenchClients(options.connections);
        server = TrelvaneSocketServer::registerWith(context, options);
        storeBenchExtension(context, kExtension, key, kVaultIndex);
        await(TrelvaneCoreBrowserExtension::startServerSocker(context));

        Clients clients(port());
        clients.waitConnected(true);
        std::vector<QString> frames;
        makeFrames(frames, kExtension, key, kVaultIndex, kAccountId);
        clients.round(frames);
        failure = checkAnswers(clients.answers(), key);
        for (int i = 0; i < kClients; ++i) {
            answers.emplace(requestIdOf(i), clients.answers()[static_cast<std::size_t>(i)]);
        }
    }
    quint16 port() const { return server->value().usedPort.value_or(0); }
};

std::unique_ptr<Channel> benchChannel;

Channel &channel() {
    if (!benchChannel) {
        benchChannel = std::make_unique<Channel>();
    }
    return *benchChannel;
}

void BM_ChannelRoundTrip(benchmark::State &state) {
    Channel &served = channel();
    if (!served.failure.isEmpty()) {
        skipWith(state, served.failure);
        return;
    }
    Clients clients(served.port());
    clients.waitConnected(true);
    std::vector<QString> frames;
    for (auto _ : state) {
        state.PauseTiming();
        makeFrames(frames, kExtension, served.key, kVaultIndex, kAccountId);
        state.ResumeTiming();
        clients.round(frames);
    }
    clients.report(state);
    const QString wrong = checkAnswers(clients.answers(), served.key);
    if (!wrong.isEmpty()) {
        skipWith(state, wrong);
    }
}

// The same request frames answered by a bare WebSocket server with the channel's own answer to
// each (the request id at the frame's end tells which): the traffic of the channel, without its
// work.
void BM_BareEchoRoundTrip(benchmark::State &state) {
    Channel &served = channel();
    if (!served.failure.isEmpty()) {
        skipWith(state, served.failure);
        return;
    }
    const QString credentialsAnswer = served.answers.at(kCredentialsRequestId);
    const QString listAnswer = served.answers.at(kVaultListRequestId);
    const QString credentialsEnd = QStringLiteral("\"requestId\":%1}").arg(kCredentialsRequestId);
    QWebSocketServer echo(QStringLiteral("echo"), QWebSocketServer::NonSecureMode);
    echo.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&echo, &QWebSocketServer::newConnection, [&] {
        while (QWebSocket *socket = echo.nextPendingConnection()) {
            socket->setParent(&echo);
            QObject::connect(
                socket, &QWebSocket::textMessageReceived, socket, [&, socket](const QString &text) {
                    socket->sendTextMessage(text.endsWith(credentialsEnd) ? credentialsAnswer
                                                                          : listAnswer);
                });
        }
    });
    std::vector<QString> frames;
    makeFrames(frames, kExtension, served.key, kVaultIndex, kAccountId);
    Clients clients(echo.serverPort());
    clients.waitConnected(false);
    for (auto _ : state) {
        clients.round(frames);
    }
    clients.report(state);
    state.counters["list_answer_chars"] = static_cast<double>(listAnswer.size());
    state.counters["credentials_answer_chars"] = static_cast<double>(credentialsAnswer.size());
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
BENCHMARK(BM_BareEchoRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChannelRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchChannel.reset();
    return 0;
}
