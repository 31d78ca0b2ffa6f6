// Professional vault synchronisation: a push of a 10,000-account vault against the organisation
// stand-in over loopback HTTP, with its two costly parts measured apart (the statistics and the
// password derivation of the upload), beside a same-run baseline of the content's JSON under a
// secret key; and a patch of an offline copy holding 100 shared vaults, beside a same-run
// baseline of a plain whole-file write of the same size. Items are accounts (push) and cached
// shared vaults (patch).
#include "api/local_persistors/file_io.h"
#include "api/local_persistors/local_storage.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "linux/linux_host.h"
#include "testing/await.h"
#include "testing/org_server/org_server_http.h"
#include "utils/core_context.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <variant>

using namespace trelvane;
using trelvane::testing::await;

namespace {

// Both the number of accounts in the vault and the factor in the item counts of the push
// benchmarks.
constexpr int kAccounts = 10'000;
constexpr int kSharedVaults = 100;
const QString kPassword = QStringLiteral("correct horse battery");
const DateTime kDate = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000LL, false);

// Passwords of every strength, some reused.
QString passwordOf(int i) {
    // Of 10,000 passwords, the first shape yields 250 texts ten times each, and one index in
    // twenty (3, 23, 43) gives horse-Staple-3-quantum, 500 in all. The statistics therefore meet
    // repeated passwords as well as single ones.
    switch (i % 4) {
    case 0:
        return QStringLiteral("password%1").arg(i % 1000);
    case 1:
        return QStringLiteral("kitchen-Lamp%1").arg(i);
    case 2:
        return QStringLiteral("Ve8#quill-tR%1x").arg(i);
    default:
        return QStringLiteral("horse-Staple-%1-quantum").arg(i % 10 == 3 ? 3 : i);
    }
}

// One enrolled device of one user holding a 10,000-account vault, shared by every benchmark.
struct World {
    // The order of declaration matters. Members are destroyed in reverse, so the vault goes before
    // the context it was built on, and the context before the temporary directory whose path it
    // was given; the server outlives them all.
    testing::OrgServerHttp org;
    QTemporaryDir root;
    std::unique_ptr<CoreContext> context;
    host::RegisteredLinuxHost host;
    std::unique_ptr<RedEvoraOrchestrator> vault;

    World() {
        // The server must be running before baseUrl() is taken for the vault's description. A
        // failure throws out of world(), so no benchmark goes on with a half-built world.
        if (!org.start()) {
            throw std::runtime_error("the organisation stand-in did not start");
        }
        const QString email = QStringLiteral("ann@example.org");
        org.standIn().setAccessPolicy(testing::OrgAccessPolicy::Authorized);
        org.standIn().setAllowedOffline(true);
        org.standIn().addUser(email);
        context = std::make_unique<CoreContext>(AppFlavor::prod, root.path());
        host = host::registerLinuxHost(*context);
        context->registry().registerValue(QStringLiteral("APP_VERSION"), QStringLiteral("6.1.0"));
        RedEvoraPublicDescription::Fields fields;
        fields.index = 1;
        fields.deviceId = QStringLiteral("device-1");
        fields.email = email;
        fields.config = RedEvoraConfig(RedEvoraConfig::Fields{QStringLiteral("Acme")});
        fields.serverUrl = org.baseUrl();
        fields.deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>();
        vault = std::make_unique<RedEvoraOrchestrator>(
            *context, RedEvoraPublicDescription(std::move(fields)));

        LocalStorage &storage = LocalStorage::of(*context);
        const Base64KeyPair signing = TrelvaneCryptographyV2::generateSigningKeyPair();
        const Base64KeyPair backup = TrelvaneCryptographyV2::generateEncryptionKeyPair();
        // Stored under 1, the same number as the vault's index. The access request below sends the
        // public half of this signing pair, so the server and the device hold matching halves.
        await(storage.deviceAuthenticationKeyPairs->set(
            1, StoredKeyPair{signing.publicKey(), signing.privateKey()}));
        await(storage.devicePasswordBackupKeyPairs->set(
            1, StoredKeyPair{backup.publicKey(), backup.privateKey()}));
        await(vault->proApi().requestDeviceAccess(QStringLiteral("Laptop"), signing.publicKey(),
                                                  QStringLiteral("desktop"), InstallType::msi,
                                                  QStringLiteral("Debian 12")));
        const AuthenticationChallenges challenges =
            await(vault->proApi().getAuthenticationChallenges(false));
        // Depends on the access request and the challenges before it. std::get throws if the
        // server answered with another kind of challenge than the device's.
        await(vault->setupVirginData(std::get<DeviceChallenge>(challenges), kPassword));

        // The ids are drawn from the content handed to the callback, so they follow its own
        // numbering. BM_Push10kAccounts later renames element 1, and relies on an account having
        // that id.
        await(vault->queueEvents([](RawRedEvoraContent &content) {
            QList<TrelvaneEvent> events;
            for (int i = 0; i < kAccounts; ++i) {
                events.append(TrelvaneEvent::createInternetAccount(
                    {.elId = content.nextElementID(),
                     .name = QStringLiteral("Site %1").arg(i),
                     .urls = {QStringLiteral("https://site%1.example/login").arg(i)},
                     .login = QStringLiteral("user%1@mail.example").arg(i),
                     .pwd = passwordOf(i),
                     .note = std::nullopt,
                     .totp = std::nullopt,
                     .parentID = QStringLiteral("0_0"),
                     .date = kDate}));
            }
            return events;
        }));
        // Sends the creations during the setup; otherwise the first timed push would carry them
        // along with its rename.
        await(vault->_launchRedEvoraSynchro());
        vault->rebuildFullState(); // the password counts the statistics use
    }

    // Serialises the whole content on every call, so a benchmark decides whether that cost is in
    // its figure by calling this before its loop or inside it.
    QString contentText() const {
        return QString::fromStdString(vault->_rawRedEvoraContent().toJson().dump());
    }
};

// Built on the first call, from whichever benchmark runs first, and thus after main has created
// the application and initialised the cryptography. A namespace-scope object would be constructed
// before both.
World &world() {
    static World instance;
    return instance;
}

// One rename per round is enough to give the synchronisation a change to push. The items are the
// accounts of the vault and not the events sent, so the rate relates the cost of a push to the
// vault's size.
void BM_Push10kAccounts(benchmark::State &state) {
    World &w = world();
    int round = 0;
    for (auto _ : state) {
        // The number makes each name differ from that of the round before, so every round in the
        // loop is a real change.
        const QString name = QStringLiteral("Renamed %1").arg(++round);
        await(w.vault->queueEvents([name](RawRedEvoraContent &) {
            return QList<TrelvaneEvent>{TrelvaneEvent::editInternetAccountName(
                {.elId = QStringLiteral("1"), .name = name, .date = kDate})};
        }));
        await(w.vault->_launchRedEvoraSynchro());
    }
    state.SetItemsProcessed(state.iterations() * kAccounts);
}
// Real time, because the library otherwise goes by the CPU time of the calling thread, which
// leaves out time spent waiting for the server.
BENCHMARK(BM_Push10kAccounts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Push10kAccounts_Statistics(benchmark::State &state) {
    World &w = world();
    const RawRedEvoraContent &content = w.vault->_rawRedEvoraContent();
    for (auto _ : state) {
        // The password counts come from the rebuild at the end of World's setup. The renames of
        // the push benchmark change neither a password nor the number of accounts, so the work
        // here is the same whether or not it ran first.
        benchmark::DoNotOptimize(computeVaultStats(
            content.internetAccountList, content.secureCodeList.size(), w.vault->passwordCounts()));
    }
    state.SetItemsProcessed(state.iterations() * kAccounts);
}
BENCHMARK(BM_Push10kAccounts_Statistics)->Unit(benchmark::kMillisecond);

void BM_Push10kAccounts_PasswordDerivation(benchmark::State &state) {
    // Made before the loop, so serialising is left out. The figure still includes encrypting the
    // full text along with the derivation.
    const QString text = world().contentText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            await(TrelvaneCryptographyV2::encryptWithPassword(text, kPassword, true)));
    }
    state.SetItemsProcessed(state.iterations() * kAccounts);
}
BENCHMARK(BM_Push10kAccounts_PasswordDerivation)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the content's JSON encrypted under a secret key, no derivation, no statistics, no
// server.
void BM_Push10kAccounts_BaselineSecretKey(benchmark::State &state) {
    World &w = world();
    const QByteArray key = TrelvaneCryptographyV2::generateSecretKeyForEncryption();
    for (auto _ : state) {
        // The text is made anew in each iteration, so this baseline includes serialising the
        // content, unlike the derivation benchmark. The key is drawn once, outside the loop.
        benchmark::DoNotOptimize(
            TrelvaneCryptographyV2::encryptWithSecretKey(w.contentText(), key));
    }
    state.SetItemsProcessed(state.iterations() * kAccounts);
}
BENCHMARK(BM_Push10kAccounts_BaselineSecretKey)->Unit(benchmark::kMillisecond);

QList<ProSharedVaultRemoteData> cachedSharedVaults() {
    QList<ProSharedVaultRemoteData> vaults;
    // Filler of a fixed length: 11 characters of prefix and 2,048 of padding make 2,059 per vault.
    // With the 92 characters of the other field, 100 vaults come to about 215,000 characters
    // before names and JSON syntax.
    const QString data = QStringLiteral("formatK002-") + QString(2048, u'A');
    for (int id = 1; id <= kSharedVaults; ++id) {
        vaults.append(ProSharedVaultRemoteData{id, QStringLiteral("Team %1").arg(id), true, data,
                                               QString(92, u'B'), QStringLiteral("t")});
    }
    return vaults;
}

void BM_OfflineCachePatch100SharedVaults(benchmark::State &state) {
    World &w = world();
    const QString vaultText = QStringLiteral("formatP003-a-2-3-s-c-r-n-") + QString(4096, u'C');
    // The full cache is written once, untimed, so that the patches find all 100 vaults in place.
    // The closing 2 has to be the same in this call, in the patch and in the baseline's read,
    // which work on one cache.
    await(RedEvoraOfflineCache::updateFullOfflineCache(*w.context, true, true, QStringLiteral("v"),
                                                       vaultText, cachedSharedVaults(), 2));
    // Index 50 holds the vault with id 51, since ids start at 1: an entry from the middle of the
    // list.
    ProSharedVaultRemoteData changed = cachedSharedVaults()[kSharedVaults / 2];
    int round = 0;
    for (auto _ : state) {
        // A new value each round, so the patched entry differs from the one already stored.
        changed.lastUpdatedAt = QString::number(++round);
        await(RedEvoraOfflineCache::updateProSharedVaultOfflineCache(*w.context, true, changed, 2));
    }
    state.SetItemsProcessed(state.iterations() * kSharedVaults);
}
BENCHMARK(BM_OfflineCachePatch100SharedVaults)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: a plain atomic whole-file write of the same text.
void BM_OfflineCachePatch100SharedVaults_BaselineWrite(benchmark::State &state) {
    World &w = world();
    // Reads what the patch benchmark left behind, so that one has to run earlier in the same
    // process for the sizes to match. With no cache the text is empty and the loop writes a file
    // of zero bytes.
    const std::optional<RawRedEvoraOfflineCacheContent> cache =
        await(RedEvoraOfflineCache::readOfflineCache(*w.context, 2));
    const QByteArray text = (cache ? cache->toJsonString() : QString()).toUtf8();
    // In the temporary directory the context also uses, so both benchmarks write below the same
    // root.
    const QString path = w.root.filePath(QStringLiteral("baseline.json"));
    for (auto _ : state) {
        writeWholeFile(path, text);
    }
    state.SetItemsProcessed(state.iterations() * kSharedVaults);
}
BENCHMARK(BM_OfflineCachePatch100SharedVaults_BaselineWrite)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Must come before the benchmarks run, as world() generates key pairs and encrypts in its
    // constructor.
    await(TrelvaneCryptographyV2::init());
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv, so anything left over is a mistake. Ending
    // here costs little, since the world has not been built yet.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
