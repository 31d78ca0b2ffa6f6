// One device synchronisation of a personal vault against the personal-sync stand-in served in
// this process over loopback HTTP, as a function of the events new to the device (the sizes of
// `--sizes=`, by default 1k and 10k) and of the length of its queue (0 and 1k for each size; and
// 8k queued against 8k new, where a merge that is not linear in both shows). Each run fetches,
// decrypts and merges the new events, uploads the queue, writes the vault file (one password
// derivation, measured apart) and reports its position. Beside it, in the same run, the cost of
// decrypting and parsing the same new events alone: per_event_us against
// decrypt_parse_per_event_us.

#include "api/trelvane_api.h"
#include "bench_sizes.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "linux/linux_host.h"
#include "testing/await.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "utils/core_context.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace trelvane;
using trelvane::testing::await;
using trelvane::testing::PersonalSyncStandIn;
using Clock = std::chrono::steady_clock;

namespace {

const QString kPassword = QStringLiteral("correct horse battery staple");

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

TrelvaneEvent accountEvent(int device, int i) {
    return TrelvaneEvent::createInternetAccount(
        {.elId = QStringLiteral("%1_%2").arg(device).arg(i),
         .name = QStringLiteral("Account %1").arg(i),
         .urls = {QStringLiteral("https://site%1.example/login").arg(i)},
         .login = QStringLiteral("user%1@mail.example").arg(i),
         .pwd = QStringLiteral("p4ss-%1-wörd").arg(i),
         .note = std::nullopt,
         .totp = std::nullopt,
         .parentID = QStringLiteral("0_0"),
         .date = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000LL + i, false)});
}

struct Engine {
    QTemporaryDir root;
    CoreContext context{AppFlavor::prod, root.path()};
    host::RegisteredLinuxHost host = host::registerLinuxHost(context);

    explicit Engine(const QUrl &server) {
        context.registry().registerSingleton(std::make_shared<TrelvaneApi>(
            context, AppFlavor::prod, QStringLiteral("7.1.0"), server));
    }
};

QCoro::Task<void> synchronise(PersoVaultOrchestrator &vault) {
    const auto guard = co_await vault.acquireOperationLock();
    co_await vault._launchDeviceSynchro();
}

void BM_DeviceSynchro(benchmark::State &state) {
    const int newEvents = static_cast<int>(state.range(0));
    const int queued = static_cast<int>(state.range(1));
    PersonalSyncStandIn server;
    if (!server.start()) {
        state.SkipWithError("the stand-in does not listen");
        return;
    }
    const QString authCode = QStringLiteral("bench-auth-code");
    const QString syncKey =
        QString::fromLatin1(TrelvaneCryptographyV2::generateSecretKeyForEncryption().toBase64());
    const QByteArray key = QByteArray::fromBase64(syncKey.toLatin1());

    // The vault, registered with its creator, and the log the synchronising device lacks.
    Engine creator(server.baseUrl());
    const QString syncId = await(TrelvaneApi::of(creator.context)->getVaultSyncID(authCode));
    QList<QString> texts;
    for (int i = 0; i < newEvents; ++i) {
        texts.append(TrelvaneCryptographyV2::encryptWithSecretKey(
            QString::fromStdString(EncryptedEvent::payloadOf(accountEvent(1, i))), key));
    }
    const auto resetServer = [&] {
        server.model().mutate([&](trelvane::testing::PersonalSyncState &s) {
            auto &log = s.vaults.at(syncId).log;
            log.cursors.clear();
            log.events.clear();
            for (int i = 0; i < newEvents; ++i) {
                log.events.push_back({i, texts[i], QDateTime::currentDateTimeUtc()});
            }
        });
    };

    Engine device(server.baseUrl());
    const PersoVaultPublicDescription description({.index = 1, .name = QStringLiteral("Perso")});
    const QString small = await(TrelvaneCryptographyV2::encryptWithPassword("x", kPassword, false));
    std::vector<double> syncs, derivations, baselines;
    for (auto _ : state) {
        resetServer();
        RawPersoVaultContent content;
        content.metadata = PersoVaultMetadata({.currentDeviceIndex = 2,
                                               .syncID = syncId,
                                               .syncAuthCode = authCode,
                                               .syncKey = syncKey,
                                               .lastElementIndex = queued});
        for (int i = 0; i < queued; ++i) {
            content.eventQueue.append(accountEvent(2, i));
        }
        PersoVaultOrchestrator vault(device.context, description);
        vault._loadContent(std::move(content), kPassword, QString());
        // The device opened its vault from its file, where its queued changes were written when
        // they were made: the synchronisation has nothing of its own to write first.
        await(vault._persist());

        auto start = Clock::now();
        await(synchronise(vault));
        syncs.push_back(secondsSince(start));

        // The password derivation of the file write, on a text of a few bytes.
        start = Clock::now();
        benchmark::DoNotOptimize(
            await(TrelvaneCryptographyV2::decryptWithPassword(small, kPassword)));
        derivations.push_back(secondsSince(start));

        // Decrypting and parsing the same new events alone.
        start = Clock::now();
        for (int i = 0; i < newEvents; ++i) {
            const DecryptionResult opened =
                TrelvaneCryptographyV2::decryptWithSecretKey(texts[i], key);
            benchmark::DoNotOptimize(
                EventListSerializer::eventFromText(i, opened.value()->toStdString(), {}));
        }
        baselines.push_back(secondsSince(start));
        state.SetIterationTime(syncs.back());

        if (vault.content().eventList.size() != static_cast<std::size_t>(newEvents + queued) ||
            !vault.content().eventQueue.isEmpty()) {
            state.SkipWithError("the synchronisation lost events");
        }
    }
    const double sync = median(syncs);
    const double derivation = median(derivations);
    const double baseline = median(baselines);
    state.counters["sync_ms"] = sync * 1e3;
    state.counters["derivation_ms"] = derivation * 1e3;
    state.counters["decrypt_parse_ms"] = baseline * 1e3;
    state.counters["per_event_us"] = (sync - derivation) / (newEvents + queued) * 1e6;
    state.counters["decrypt_parse_per_event_us"] = newEvents ? baseline / newEvents * 1e6 : 0.0;
    if (!server.protocolViolations().isEmpty()) {
        state.SkipWithError("the stand-in saw protocol violations");
    }
}
} // namespace

int main(int argc, char **argv) {
    const std::vector<int> sizes = bench::takeSizes(argc, argv, {1'000, 10'000});
    QCoreApplication app(argc, argv);
    await(TrelvaneCryptographyV2::init());
    const auto add = [](int newEvents, int queued) {
        benchmark::RegisterBenchmark("BM_DeviceSynchro", BM_DeviceSynchro)
            ->ArgNames({"new", "queue"})
            ->Args({newEvents, queued})
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(bench::iterationsFor(newEvents, 5));
    };
    for (const int newEvents : sizes) {
        add(newEvents, 0);
    }
    for (const int newEvents : sizes) {
        add(newEvents, 1'000);
    }
    add(8'000, 8'000);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
