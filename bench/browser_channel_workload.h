#pragma once
// The workload of the browser-extension channel's benchmarks: 50 WebSocket clients on loopback,
// each sending one request per round and timing its answer (p50 and p99 per request, in
// microseconds), a 1,000-account personal vault, and the request frames an extension sends: half
// of the clients ask for the vault list ("getVaultListContent", request id 1), the other half for
// one account's credentials ("getAccountCredentials", request id 2). checkAnswers() says whether
// a round's answers are what those requests ask for, so that a workload answered by errors is
// never timed.
#include "features/browser_extension_channel/browser_extension_vaults.h"
#include "features/browser_extension_channel/trelvane_core_browser_extension.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "linux/legacy_cipher.h"
#include "testing/await.h"
#include "utils/core_context.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QWebSocket>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace trelvane::bench::browser_channel {

inline constexpr int kClients = 50;
inline constexpr int kAccounts = 1000;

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

inline std::unique_ptr<PersoVaultOrchestrator> vaultWithAccounts(CoreContext &context) {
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
                m_answers[static_cast<std::size_t>(i)] = text;
                m_samples.push_back(static_cast<double>(m_started[i].nsecsElapsed()) / 1000.0);
                --m_pending;
                quitWhenDone();
            });
            m_sockets.push_back(std::move(socket));
            m_started.emplace_back();
            m_waiting.push_back(false);
            m_answers.emplace_back();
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
        const auto [p50, p99] = percentiles();
        if (p50 < 0) {
            return;
        }
        state.counters["p50_us"] = p50;
        state.counters["p99_us"] = p99;
    }
    // The per-request p50 and p99 so far; negative when nothing was measured.
    std::pair<double, double> percentiles() {
        std::sort(m_samples.begin(), m_samples.end());
        if (m_samples.empty()) {
            return {-1, -1};
        }
        const auto at = [this](double q) {
            return m_samples[static_cast<std::size_t>(q *
                                                      static_cast<double>(m_samples.size() - 1))];
        };
        return {at(0.50), at(0.99)};
    }
    void clearSamples() { m_samples.clear(); }
    // The last answer each client received.
    const std::vector<QString> &answers() const { return m_answers; }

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
    std::vector<QString> m_answers;
    QEventLoop *m_loop = nullptr;
    int m_pending = 0;
    int m_greeted = 0;
    bool m_expectGreeting = false;
};

inline QString requestFrame(const QString &id, const QByteArray &key, const QString &request,
                            int requestId) {
    Json frame = Json::object();
    frame["authorizationId"] = id.toStdString();
    frame["encryptedRequest"] = host::LegacyCipher::encryptWithKey(request, key).toStdString();
    frame["requestId"] = requestId;
    return QString::fromStdString(frame.dump());
}

inline constexpr int kVaultListRequestId = 1;
inline constexpr int kCredentialsRequestId = 2;

// The request of client `i`: even clients ask for the vault list, odd ones for the credentials of
// `accountId` in vault `vaultIndex`.
inline QString requestOf(int i, std::int64_t vaultIndex, const QString &accountId) {
    if (i % 2 == 0) {
        return QStringLiteral("{\"request\":\"getVaultListContent\"}");
    }
    return QStringLiteral("{\"request\":\"getAccountCredentials\",\"vaultId\":%1,"
                          "\"accountId\":\"%2\"}")
        .arg(vaultIndex)
        .arg(accountId);
}

inline int requestIdOf(int i) {
    return i % 2 == 0 ? kVaultListRequestId : kCredentialsRequestId;
}

// One round's frames, each encrypted anew (the channel refuses a ciphertext seen before).
inline void makeFrames(std::vector<QString> &frames, const QString &id, const QByteArray &key,
                       std::int64_t vaultIndex, const QString &accountId) {
    frames.resize(kClients);
    for (int i = 0; i < kClients; ++i) {
        frames[static_cast<std::size_t>(i)] =
            requestFrame(id, key, requestOf(i, vaultIndex, accountId), requestIdOf(i));
    }
}

// Empty when every answer of the last round is the one its request asks for: the vault list
// (holding at least one vault with accounts) for even clients, a login and a password for odd
// ones; else what is wrong.
inline QString checkAnswers(const std::vector<QString> &answers, const QByteArray &key) {
    int lists = 0;
    int credentials = 0;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const Json frame = Json::parse(answers[i].toStdString(), nullptr, false);
        if (!frame.is_object() || !frame.contains("encryptedResponse") ||
            !frame.contains("requestId")) {
            return QStringLiteral("client %1 was answered %2").arg(i).arg(answers[i].left(200));
        }
        const std::optional<QString> opened = host::LegacyCipher::decryptWithKey(
            QString::fromStdString(frame["encryptedResponse"].get<std::string>()), key);
        const Json answer = opened ? Json::parse(opened->toStdString(), nullptr, false) : Json();
        const bool isList = frame["requestId"] == kVaultListRequestId && answer.is_object() &&
                            !answer.contains("error") &&
                            answer.dump().find("\"type\":\"account\"") != std::string::npos;
        const bool isCredentials = frame["requestId"] == kCredentialsRequestId &&
                                   answer.is_object() && answer.contains("login") &&
                                   answer.contains("password");
        if (static_cast<int>(i) % 2 == 0 ? !isList : !isCredentials) {
            return QStringLiteral("client %1's answer is not what it asked for: %2")
                .arg(i)
                .arg(opened.value_or(QStringLiteral("(does not open)")).left(200));
        }
        (isList ? lists : credentials)++;
    }
    if (lists == 0 || credentials == 0) {
        return QStringLiteral("the round did not carry both requests");
    }
    return {};
}

// Skips the benchmark with `why` (kept: the library may hold the pointer until it reports).
inline void skipWith(benchmark::State &state, const QString &why) {
    static std::string kept;
    kept = why.toStdString();
    state.SkipWithError(kept.c_str());
}

// The channel's connection limits for the benchmark's clients: all 50 connect at once before any
// has sent a frame (the application's few waiting connections would close most of them), and a
// second set of 50 may follow the first before the server has seen it go.
inline void allowBenchClients(ChannelConnectionOptions &connections) {
    connections.maxWaiting = std::max(connections.maxWaiting, kClients);
    connections.maxProven = std::max(connections.maxProven, 2 * kClients);
}

// A port nobody listens on right now.
inline quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Pairs the benchmark's extension (stored as if it had been paired before this run).
inline void storeBenchExtension(CoreContext &context, const QString &id, const QByteArray &key,
                                std::int64_t vaultIndex) {
    trelvane::testing::await(AuthorizationSocketClientsPersistor(context).addClient(
        {.authorizationId = id,
         .secretKeyBase64 = QString::fromLatin1(key.toBase64()),
         .name = QStringLiteral("Bench"),
         .creationDate = DateTime::now(),
         .authorizerVaultIndex = vaultIndex}));
}

} // namespace trelvane::bench::browser_channel
