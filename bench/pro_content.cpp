// The professional content's hot paths: applying a queue of 10,000 mixed events (every
// synchronisation applies its queue, an import queues one creation per row), on an empty content
// and on one already holding 10,000 accounts; and the statistics of a 10,000-account content,
// computed at every upload. Items are events and accounts. The counter apply_to_read_ratio
// compares applying the queue to reading the same events from their text with the event-log
// reader (what bench_event_log measures), both measured in the same run. Also: reading a content
// whose 8,000 shared vaults are each placed in a folder, and rebuilding the state that places
// them (every unlock and every change does both).
#include "same_run_timing.h"

#include "features/pro_shared_vault/pro_shared_vault_state.h"
#include "features/pro_vault/model/raw_pro_vault_content.h"
#include "features/pro_vault/model/vault_stats.h"
#include "features/pro_vault/red_evora_state.h"
#include "model/event_list_serializer.h"
#include "utils/strict_json.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace trelvane;

namespace {

// The length of the queue, the size of the filled content and the factor in the item counts. They
// change together, so items per second keep their meaning at another value.
constexpr int kItems = 10'000;

const DateTime kDate = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000LL, false);

// Passwords of every strength, a tenth of them reused.
QString passwordOf(int i) {
    // Consecutive indices rotate through four shapes, two of which repeat texts: 0, 1000 and 2000
    // all give password0, and 3, 23 and 43 all give horse-Staple-3-quantum, because an index
    // ending in 3 is replaced by 3 in the fourth shape. The second and third shapes carry the full
    // index, so their texts differ from index to index.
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

// Numbers the account one above its index, so n accounts take the ids 1 to n and the content's
// counter can be set to n.
InternetAccountDTO accountOf(int i) {
    return InternetAccountDTO({.id = QString::number(i + 1),
                               .parentID = QStringLiteral("0_0"),
                               .name = QStringLiteral("Site %1").arg(i),
                               .urls = {QStringLiteral("https://site%1.example/login").arg(i)},
                               .login = QStringLiteral("user%1@mail.example").arg(i),
                               .password = passwordOf(i)});
}

RawRedEvoraContent contentWith(int accounts) {
    RawRedEvoraContent content = RawRedEvoraContent::empty(
        QStringLiteral("device"), QStringLiteral("a2V5"),
        Base64KeyPair(QStringLiteral("cHVi"), QStringLiteral("cHJpdg==")));
    for (int i = 0; i < accounts; ++i) {
        content.internetAccountList.append(accountOf(i));
    }
    // The counter holds the last id in use and queueAfter starts one above it: 10001 after 10,000
    // accounts, 1 on an empty content. Left at 0 on a filled content, the queue's creations would
    // reuse the ids of accounts already there.
    content.lastElementIndex = accounts;
    return content;
}

// Creations of folders, codes and accounts, then edits, moves and password changes of them.
QList<TrelvaneEvent> queueAfter(std::int64_t counter) {
    QList<TrelvaneEvent> queue;
    queue.reserve(kItems);
    QStringList created;
    // Every pass appends exactly one event, so i is also the position in the queue. The id drawn
    // on a pass that edits or moves stays unused: with a counter of 0, the first ten passes create
    // the ids 1 to 6 and leave out 7 to 10.
    for (int i = 0; queue.size() < kItems; ++i) {
        const QString id = QString::number(counter + i + 1);
        // Picks an account this queue has already created, spread over the list by the multiplier.
        // At i = 6 the list holds three ids and 47514 % 3 is 0, which gives the first, counter +
        // 4. The list is still empty up to i = 3, where the fallback avoids a remainder by zero
        // and the target goes unused. The product is computed in int, which holds it up to i =
        // 271,181.
        const QString target = created.isEmpty() ? id : created.at(i * 7919 % created.size());
        switch (i % 10) {
        case 0:
            queue.append(TrelvaneEvent::createFolder({.elId = id,
                                                      .name = QStringLiteral("Folder %1").arg(i),
                                                      .parentID = QStringLiteral("0_0")}));
            break;
        case 1:
        case 2:
            queue.append(TrelvaneEvent::createSecureCode({.elId = id,
                                                          .name = QStringLiteral("Code"),
                                                          .code = QString::number(i),
                                                          .parentID = QStringLiteral("0_0"),
                                                          .note = std::nullopt}));
            break;
        case 3:
        case 4:
        case 5:
            // Accounts alone enter the list, since the events that take their target from it are
            // account events.
            created.append(id);
            queue.append(
                TrelvaneEvent::createInternetAccount({.elId = id,
                                                      .name = QStringLiteral("A"),
                                                      .urls = {QStringLiteral("https://a.example")},
                                                      .login = QStringLiteral("l"),
                                                      .pwd = passwordOf(i),
                                                      .note = std::nullopt,
                                                      .totp = std::nullopt,
                                                      .parentID = QStringLiteral("0_0"),
                                                      .date = kDate}));
            break;
        case 6:
            queue.append(TrelvaneEvent::editInternetAccountName(
                {.elId = target, .name = QStringLiteral("Renamed %1").arg(i), .date = kDate}));
            break;
        case 7:
            queue.append(TrelvaneEvent::editInternetAccountPassword(
                {.elId = target, .pwd = passwordOf(i + 1), .date = kDate}));
            break;
        // The destination is the folder created at i = 0, so it exists before the first move at i
        // = 8, and all moves lead into that one folder.
        case 8:
            queue.append(TrelvaneEvent::moveInternetAccount(
                {.elId = target, .parentID = QString::number(counter + 1), .date = kDate}));
            break;
        default:
            // Edits the first of the two codes made in the same group of ten: at i = 9 the id is
            // counter + 2, created at i = 1. The offset depends on the order of the cases, so
            // reordering them means changing it too.
            queue.append(
                TrelvaneEvent::editSecureCodeCode({.elId = QString::number(counter + i - 7),
                                                   .code = QStringLiteral("0000"),
                                                   .date = kDate}));
            break;
        }
    }
    return queue;
}

void BM_ApplyEvents(benchmark::State &state) {
    const RawRedEvoraContent base = contentWith(static_cast<int>(state.range(0)));
    const QList<TrelvaneEvent> queue = queueAfter(base.lastElementIndex);
    for (auto _ : state) {
        // A fresh copy is needed because applyEvents changes the content: applied twice to one
        // object, the queue would create ids already present. The copy is part of the time
        // measured here.
        RawRedEvoraContent content = base;
        content.applyEvents(queue);
        benchmark::DoNotOptimize(content.internetAccountList.size());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
// The queue has the same length in both runs, so a gap between the two figures comes from what the
// content already held.
BENCHMARK(BM_ApplyEvents)->Arg(0)->Arg(kItems)->Unit(benchmark::kMillisecond);

// Reading and applying are interleaved in every iteration, so that a busy machine slows both
// alike, and compared by their medians.
void BM_ApplyAgainstReadingTheEvents(benchmark::State &state) {
    using bench::Clock;
    using bench::secondsSince;
    const RawRedEvoraContent base = contentWith(kItems);
    const QList<TrelvaneEvent> queue = queueAfter(base.lastElementIndex);
    EventLog log;
    // The log holds the very events of the queue, so reading and applying handle the same 10,000.
    // Its text is made once, before the loop, because writing it is not part of the comparison.
    for (qsizetype i = 0; i < queue.size(); ++i) {
        log.emplace(i, queue[i]);
    }
    const std::string text = EventListSerializer::toText(log);
    std::vector<double> reads, applies;
    for (auto _ : state) {
        const auto iteration = Clock::now();
        auto start = iteration;
        EventLog read = EventListSerializer::fromText(text, {});
        reads.push_back(secondsSince(start));
        benchmark::DoNotOptimize(read);

        // Copied before the clock restarts, so the apply samples hold applyEvents alone, unlike
        // the time of BM_ApplyEvents.
        RawRedEvoraContent content = base;
        start = Clock::now();
        content.applyEvents(queue);
        applies.push_back(secondsSince(start));
        benchmark::DoNotOptimize(content.internetAccountList.size());
        // Covers reading, copy and applying together, while the separate samples stay in the two
        // vectors. The objects of the iteration are destroyed after this point, so freeing them
        // enters none of the figures.
        state.SetIterationTime(secondsSince(iteration));
    }
    bench::reportAgainstReading(state, "apply", applies, reads);
    state.SetItemsProcessed(state.iterations() * kItems);
}
// With a fixed count the library does not choose one itself, and each median rests on 20 samples.
BENCHMARK(BM_ApplyAgainstReadingTheEvents)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_VaultStats(benchmark::State &state) {
    const RawRedEvoraContent content = contentWith(kItems);
    PasswordCounts counts;
    // Counts the accounts holding each password once, before the loop: computeVaultStats receives
    // the counts ready-made, so the figure leaves out building them. password0, for example,
    // reaches 10, from the indices 0, 1000 and so on up to 9000.
    for (const InternetAccountDTO &account : content.internetAccountList) {
        ++counts[account.password()];
    }
    for (auto _ : state) {
        const VaultStats stats =
            computeVaultStats(content.internetAccountList, content.secureCodeList.size(), counts);
        benchmark::DoNotOptimize(stats.nbAccountsStrong());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_VaultStats)->Unit(benchmark::kMillisecond);

constexpr int kPlacedSharedVaults = 8'000;

// A content whose shared vaults 1..n are each placed in a folder of its own.
RawRedEvoraContent contentPlacing(int sharedVaults) {
    RawRedEvoraContent content = contentWith(0);
    for (int i = 1; i <= sharedVaults; ++i) {
        const QString folder = QString::number(i);
        content.folderList.append(FolderDTO({.id = folder,
                                             .name = QStringLiteral("Folder %1").arg(i),
                                             .parentID = QStringLiteral("0_0"),
                                             .isSharedVault = false}));
        // The key is the id of the shared vault and the value that of its folder; the two series
        // merely coincide here.
        content.sharedVaultParentMap->insert(QString::number(i), folder);
    }
    content.lastElementIndex = sharedVaults;
    return content;
}

void BM_ReadSharedVaultPlacements(benchmark::State &state) {
    // The text is made once. The loop pays for parsing the JSON as well as for building the
    // content from it.
    const std::string text = contentPlacing(kPlacedSharedVaults).toJson().dump();
    for (auto _ : state) {
        const RawRedEvoraContent read = RawRedEvoraContent::fromJson(json::parse(text));
        benchmark::DoNotOptimize(read.sharedVaultParentMap->size());
    }
    state.SetItemsProcessed(state.iterations() * kPlacedSharedVaults);
}
BENCHMARK(BM_ReadSharedVaultPlacements)->Unit(benchmark::kMillisecond);

void BM_RebuildStateWithPlacedSharedVaults(benchmark::State &state) {
    const RawRedEvoraContent content = contentPlacing(kPlacedSharedVaults);
    QList<ProSharedVaultState> sharedStates;
    for (int i = 1; i <= kPlacedSharedVaults; ++i) {
        // The ids 1 to 8,000 match the keys written by contentPlacing, so every state has a
        // placement to be found. The flag alternates, giving 4,000 states built with true and
        // 4,000 with false.
        sharedStates.append(ProSharedVaultState::fromRawContent(
            i, RawProSharedVaultContent::empty(i % 2 == 0), QStringLiteral("Team %1").arg(i)));
    }
    for (auto _ : state) {
        const RedEvoraStateUnlocked built = RedEvoraStateUnlocked::rebuild(content, sharedStates);
        benchmark::DoNotOptimize(built.folders().size());
    }
    state.SetItemsProcessed(state.iterations() * kPlacedSharedVaults);
}
BENCHMARK(BM_RebuildStateWithPlacedSharedVaults)->Unit(benchmark::kMillisecond);

} // namespace

// The library's own main is enough, as none of these benchmarks awaits a task.
BENCHMARK_MAIN();
