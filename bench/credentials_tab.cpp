// The credentials tab with large personal vaults (the sizes of `--sizes=`, by default 10,000 and
// 50,000 internet accounts spread over folders, and 50 for the baselines), the real vault screen
// and tab on an offscreen window. Each measurement starts a new engine and window over a new copy
// of a data folder holding that one vault, locked: no figure depends on what an earlier one left
// unlocked, renamed or cached. Each figure is measured beside its baseline in the same run:
// - BM_RowsAfterPublication: one account renamed, from the vault publishing its new state to the
//   list holding the new rows (goal at 10,000: 16 ms, 160 ms at 100,000), beside the 50-account
//   vault;
// - BM_SearchKeystroke: one more character of a searched word given to the tab's state, until
//   the list holds the filtered rows: p50 and p99 over a few hundred keystrokes (goal at 10,000:
//   p99 16 ms), beside the 50-account vault;
// - BM_ScrollPage: scrolling one page and painting the viewport, at each size against 50 (goal:
//   the same cost, ratio about 1).
// The large sizes take fewer samples (bench_sizes.h) so that a run at 100,000 stays short.
// While the list is not fed its rows, the first two stop at the tab's state instead (its
// changed() signal and its rows), the counter list_fed says so, and scrolling is skipped.
// Use a Release build. The resident memory beside KeePassXC is
// bench/credentials_tab_vs_keepassxc.sh, which runs bench_credentials_tab_shown.
#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/credentials_tab_state.h"
#include "app/features/credentials/credentials_view.h"
#include "app/features/credentials/item_lists.h"
#include "app/features/vault/vault_screen.h"
#include "app/shell/app_context.h"
#include "app/shell/main_window.h"
#include "app/shell/navigator.h"
#include "app_event_loop.h"
#include "bench_sizes.h"
#include "credentials_tab_app.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/sync_notifier/sync_state.h"
#include "large_perso_vault.h"
#include "linux/linux_host.h"
#include "same_run_timing.h"
#include "testing/await.h"
#include "trelvane_core.h"
#include "utils/core_context.h"
#include "utils/trelvane_files.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using namespace trelvane;
using trelvane::bench::Application;
using trelvane::bench::Clock;
using trelvane::bench::foldersFor;
using trelvane::bench::indexFor;
using trelvane::bench::kPassword;
using trelvane::bench::kSmall;
using trelvane::bench::makeData;
using trelvane::bench::median;
using trelvane::bench::secondsSince;
using trelvane::bench::SilentConnectivity;
using trelvane::bench::spinUntil;
using trelvane::bench::Tab;
using trelvane::testing::await;

namespace {

// The goals at 10,000 accounts; the rows' grows with the vault (160 ms at 100,000).
constexpr double kRebuildGoalMs = 16;
constexpr double kKeystrokeGoalMs = 16;
constexpr int kRebuilds = 30;
constexpr int kSearchedWords = 120;
constexpr int kScrolledPages = 200;
// Rows that never come are a broken tab, not a slow one.
constexpr qint64 kLandingTimeoutMs = 10'000;

// The id of account `i` in largePersoVaultContent.
QString accountId(int accounts, int i) {
    return QStringLiteral("1_%1").arg(foldersFor(accounts) + i);
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// Runs the event loop without sleeping until `holds` (the time of the landing is the figure).
bool spinTightUntil(const std::function<bool()> &holds) {
    QElapsedTimer waited;
    waited.start();
    while (!holds()) {
        if (waited.elapsed() > kLandingTimeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// One data folder per size, each holding that one vault, made once and removed in main before
// the QApplication ends.
std::map<int, std::unique_ptr<QTemporaryDir>> madeData;

QString dataFor(int accounts) {
    std::unique_ptr<QTemporaryDir> &made = madeData[accounts];
    if (!made) {
        made = std::make_unique<QTemporaryDir>();
        makeData(made->path(), {accounts});
    }
    return made->path();
}

bool copyFolder(const QString &from, const QString &to) {
    QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(source);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target)) {
            return false;
        }
    }
    return true;
}

// A new engine and window over a new copy of the vault's data folder; both end with it.
struct FreshApplication {
    QTemporaryDir folder;
    std::unique_ptr<Application> application;

    explicit FreshApplication(int accounts) {
        if (copyFolder(dataFor(accounts), folder.path())) {
            application = std::make_unique<Application>(folder.path());
        }
    }
    ~FreshApplication() {
        if (application) {
            application->window->navigator().popToRoot();
            TrelvaneCore::instance(*application->context).lockAllVaults();
            QCoreApplication::processEvents();
        }
    }
};

// The samples of one vault, and whether the list itself gave them.
struct Samples {
    std::vector<double> seconds;
    bool listFed = false;
};

// Notes when the tab's state says its rows changed.
struct StateChanges {
    int count = 0;
    QMetaObject::Connection connection;
    explicit StateChanges(app::CredentialsTabState &state) {
        connection =
            QObject::connect(&state, &app::CredentialsTabState::changed, [this] { ++count; });
    }
    ~StateChanges() { QObject::disconnect(connection); }
};

// Waits for new rows after some change started at `start`: those of the list when it is fed,
// else those the tab's state gives once it says it changed. `accept` checks the rows (the new
// ones may come after intermediate ones). The seconds from `start`, or nothing on timeout.
std::optional<double> rowsLanded(const Tab &tab, const StateChanges &changes, int changesBefore,
                                 const void *listRowsBefore, Clock::time_point start,
                                 const std::function<bool(const app::CredentialRows &)> &accept) {
    if (tab.listFed) {
        const void *seen = listRowsBefore;
        const bool landed = spinTightUntil([&] {
            const app::CredentialRows &rows = tab.view->list()->rows();
            if (rows.constData() == seen) {
                return false;
            }
            seen = rows.constData();
            return accept(rows);
        });
        return landed ? std::optional<double>(secondsSince(start)) : std::nullopt;
    }
    int seen = changesBefore;
    const bool landed = spinTightUntil([&] {
        if (changes.count == seen) {
            return false;
        }
        seen = changes.count;
        return accept(tab.view->state().rows());
    });
    return landed ? std::optional<double>(secondsSince(start)) : std::nullopt;
}

// --- rows after a publication ----------------------------------------------------------------

// Times `kRebuilds` renamings of one account of the vault, from publication to rows.
std::optional<Samples> timeRebuilds(int accounts, benchmark::State &state) {
    FreshApplication fresh(accounts);
    if (!fresh.application) {
        state.SkipWithError("the data folder could not be copied");
        return std::nullopt;
    }
    Application &bench = *fresh.application;
    std::optional<Tab> tab = bench.open(accounts);
    if (!tab) {
        state.SkipWithError("the vault's credentials tab did not open");
        return std::nullopt;
    }
    const auto controller = bench.vault(accounts);
    // The publication's moment: this slot must run before the item lists', so they are bound
    // again after it (same vault) and their recomputation counts in the figure.
    std::optional<Clock::time_point> published;
    QObject stamp;
    QObject::connect(controller.get(), &PersoVaultOrchestrator::valueChanged, &stamp,
                     [&published] { published = Clock::now(); });
    app::ItemLists &items = tab->screen->itemLists();
    items.setCurrentVault(items.currentVault());
    if (!spinUntil([&] {
            return tab->listFed ? !tab->view->list()->rows().isEmpty()
                                : !tab->view->state().rows().isEmpty();
        })) {
        state.SkipWithError("no rows after binding the item lists again");
        return std::nullopt;
    }
    StateChanges changes(tab->view->state());
    // An account of a folder in the middle of the vault.
    const QString id = accountId(accounts, accounts / 2);
    std::vector<double> seconds;
    const int rebuilds = bench::iterationsFor(accounts, kRebuilds);
    for (int i = 0; i < rebuilds; ++i) {
        const QString name = QStringLiteral("Renamed account %1 %2").arg(accounts).arg(i);
        await(controller->editInternetAccountName(id, name));
        QCoreApplication::processEvents();
        published.reset();
        const int before = changes.count;
        const void *listRows = tab->view->list()->rows().constData();
        controller->_rebuildFullState();
        if (!published) {
            state.SkipWithError("the vault published nothing");
            return std::nullopt;
        }
        const auto landed = rowsLanded(
            *tab, changes, before, listRows, *published, [&](const app::CredentialRows &rows) {
                return std::any_of(rows.begin(), rows.end(), [&](const auto &row) {
                    return row.state().id() == id && row.state().name() == name;
                });
            });
        if (!landed) {
            state.SkipWithError("the renamed account never reached the rows");
            return std::nullopt;
        }
        seconds.push_back(*landed);
    }
    return Samples{std::move(seconds), tab->listFed};
}

void BM_RowsAfterPublication(benchmark::State &state) {
    const int accounts = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const auto small = timeRebuilds(kSmall, state);
        if (!small) {
            break;
        }
        const auto large = timeRebuilds(accounts, state);
        if (!large) {
            break;
        }
        state.SetIterationTime(median(large->seconds));
        const double ms = median(large->seconds) * 1e3;
        state.counters["rows_ms"] = ms;
        state.counters["rows_p99_ms"] = percentile(large->seconds, 0.99) * 1e3;
        state.counters["rows_50_ms"] = median(small->seconds) * 1e3;
        state.counters["rows_to_goal_ratio"] =
            ms / (kRebuildGoalMs * std::max(1.0, accounts / 10'000.0));
        state.counters["rows_to_50_ratio"] = median(large->seconds) / median(small->seconds);
        state.counters["list_fed"] = large->listFed ? 1 : 0;
    }
}
// --- search keystrokes -----------------------------------------------------------------------

// Words typed one character at a time: numbers of accounts, so that every further character
// narrows the rows (a number is in the account's name, login and address).
std::vector<QString> searchedWords(int accounts) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pick(0, accounts - 1);
    std::vector<QString> words;
    const int count = bench::iterationsFor(accounts, kSearchedWords);
    for (int i = 0; i < count; ++i) {
        words.push_back(QString::number(pick(random)));
    }
    return words;
}

std::optional<Samples> timeKeystrokes(int accounts, benchmark::State &state) {
    FreshApplication fresh(accounts);
    if (!fresh.application) {
        state.SkipWithError("the data folder could not be copied");
        return std::nullopt;
    }
    std::optional<Tab> tab = fresh.application->open(accounts);
    if (!tab) {
        state.SkipWithError("the vault's credentials tab did not open");
        return std::nullopt;
    }
    app::CredentialsTabState &tabState = tab->view->state();
    StateChanges changes(tabState);
    const auto anyRows = [](const app::CredentialRows &) { return true; };
    // One query given to the state; the seconds until its rows land.
    const auto type = [&](const QString &query) -> std::optional<double> {
        const int before = changes.count;
        const void *listRows = tab->view->list()->rows().constData();
        const auto start = Clock::now();
        tabState.setSearchQuery(query);
        return rowsLanded(*tab, changes, before, listRows, start, anyRows);
    };
    std::vector<double> seconds;
    for (const QString &word : searchedWords(accounts)) {
        for (qsizetype length = 1; length <= word.size(); ++length) {
            const auto landed = type(word.left(length));
            if (!landed) {
                state.SkipWithError("a keystroke's rows never landed");
                return std::nullopt;
            }
            seconds.push_back(*landed);
        }
        // The field emptied before the next word: not a keystroke of the figure.
        if (!type(QString())) {
            state.SkipWithError("the emptied search's rows never landed");
            return std::nullopt;
        }
    }
    return Samples{std::move(seconds), tab->listFed};
}

void BM_SearchKeystroke(benchmark::State &state) {
    const int accounts = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const auto small = timeKeystrokes(kSmall, state);
        if (!small) {
            break;
        }
        const auto large = timeKeystrokes(accounts, state);
        if (!large) {
            break;
        }
        state.SetIterationTime(median(large->seconds));
        const double p99 = percentile(large->seconds, 0.99) * 1e3;
        state.counters["keystrokes"] = static_cast<double>(large->seconds.size());
        state.counters["p50_ms"] = median(large->seconds) * 1e3;
        state.counters["p99_ms"] = p99;
        state.counters["p99_50_ms"] = percentile(small->seconds, 0.99) * 1e3;
        state.counters["p99_to_goal_ratio"] = p99 / kKeystrokeGoalMs;
        state.counters["p50_to_50_ratio"] = median(large->seconds) / median(small->seconds);
        state.counters["p99_to_50_ratio"] =
            percentile(large->seconds, 0.99) / percentile(small->seconds, 0.99);
        state.counters["list_fed"] = large->listFed ? 1 : 0;
    }
}
// --- scrolling -------------------------------------------------------------------------------

// Scrolls one page at a time (back to the top at the end) and paints the viewport at once.
std::optional<Samples> timePages(int accounts, benchmark::State &state) {
    FreshApplication fresh(accounts);
    if (!fresh.application) {
        state.SkipWithError("the data folder could not be copied");
        return std::nullopt;
    }
    std::optional<Tab> tab = fresh.application->open(accounts);
    if (!tab) {
        state.SkipWithError("the vault's credentials tab did not open");
        return std::nullopt;
    }
    if (!tab->listFed) {
        state.SkipWithError("the list is not given its rows yet: nothing to scroll");
        return std::nullopt;
    }
    app::CredentialListFolded *list = tab->view->list();
    QScrollBar *bar = list->verticalScrollBar();
    if (bar->maximum() <= 0) {
        state.SkipWithError("the list does not scroll");
        return std::nullopt;
    }
    const auto scrollPage = [&] {
        const int next = bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep();
        bar->setValue(std::min(next, bar->maximum()));
        list->viewport()->repaint();
    };
    scrollPage();
    std::vector<double> seconds;
    for (int i = 0; i < kScrolledPages; ++i) {
        const auto start = Clock::now();
        scrollPage();
        seconds.push_back(secondsSince(start));
        QCoreApplication::processEvents();
    }
    return Samples{std::move(seconds), tab->listFed};
}

void BM_ScrollPage(benchmark::State &state) {
    const int accounts = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const auto small = timePages(kSmall, state);
        if (!small) {
            break;
        }
        const auto large = timePages(accounts, state);
        if (!large) {
            break;
        }
        state.SetIterationTime(median(large->seconds));
        state.counters["page_ms"] = median(large->seconds) * 1e3;
        state.counters["page_p99_ms"] = percentile(large->seconds, 0.99) * 1e3;
        state.counters["page_50_ms"] = median(small->seconds) * 1e3;
        state.counters["page_to_50_ratio"] = median(large->seconds) / median(small->seconds);
    }
}
} // namespace

int main(int argc, char **argv) {
    const std::vector<int> sizes = bench::takeSizes(argc, argv, {10'000, 50'000});
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication qtApplication(argc, argv);
    await(TrelvaneCryptographyV2::init());
    for (const int accounts : sizes) {
        benchmark::RegisterBenchmark("BM_RowsAfterPublication", BM_RowsAfterPublication)
            ->Arg(accounts)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    for (const int accounts : sizes) {
        benchmark::RegisterBenchmark("BM_SearchKeystroke", BM_SearchKeystroke)
            ->Arg(accounts)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    for (const int accounts : sizes) {
        benchmark::RegisterBenchmark("BM_ScrollPage", BM_ScrollPage)
            ->Arg(accounts)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    madeData.clear();
    return 0;
}
