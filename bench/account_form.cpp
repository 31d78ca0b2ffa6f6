// The internet-account form on an offscreen window over a personal vault of 1,000 accounts (so
// that the login suggestions have 1,000 addresses to filter), each figure beside a baseline timed
// in the same iterations:
// - BM_OpenCreationScreen: "New account" pushed until shown and laid out, beside a page holding
//   one plain line edit (goal: 100 ms);
// - BM_FieldKeystroke/<field>: one typed character until the screen is idle again (the password's
//   rating and advice rows, the web-site chips, the login chips), p50 and p99 over a few hundred
//   keystrokes, beside the same keystrokes into a plain line edit (goal: p99 16 ms, one frame);
//   the password is also timed after a pasted text of 1,000 characters.
// Use a Release build.
#include "app/features/internet_account/internet_account_screens.h"
#include "app/shell/app_context.h"
#include "app/shell/main_window.h"
#include "app/shell/navigator.h"
#include "app/widgets/app_bar_screen.h"
#include "app_event_loop.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "large_perso_vault.h"
#include "linux/linux_host.h"
#include "same_run_timing.h"
#include "testing/await.h"
#include "trelvane_core.h"
#include "utils/core_context.h"
#include "utils/trelvane_files.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

using namespace trelvane;
using trelvane::bench::Clock;
using trelvane::bench::median;
using trelvane::bench::secondsSince;
using trelvane::bench::SilentConnectivity;
using trelvane::testing::await;

namespace {

constexpr int kAccounts = 1'000;
constexpr int kFolders = 20;
constexpr std::int64_t kIndex = 1;
constexpr double kOpenGoalMs = 100;
constexpr double kKeystrokeGoalMs = 16;
const QString kPassword = QStringLiteral("correct horse battery staple");

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// Runs the event loop until nothing is left to do now (posted events, layouts, paints).
void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
}

void makeData(const QString &folder) {
    CoreContext context(AppFlavor::prod, folder);
    const auto host = host::registerLinuxHost(context);
    {
        PersoVaultOrchestrator writer(
            context, PersoVaultPublicDescription({.index = kIndex, .name = QStringLiteral("Big")}));
        writer._loadContent(bench::largePersoVaultContent(kFolders, kAccounts), kPassword,
                            QStringLiteral("formatK002-x"));
        await(writer._persist());
    }
    const Json file = {{"nextVaultIndex", kIndex + 1},
                       {"persoVaultList", Json::array({{{"index", kIndex}, {"name", "Big"}}})},
                       {"redEvoraList", Json::array()}};
    QFile out(await(TrelvaneFiles::getV6File(context, QStringLiteral("vaults.json"))));
    out.open(QIODevice::WriteOnly);
    out.write(QByteArray::fromStdString(file.dump()));
}

class Home : public app::Screen {};

// A page of the same frame holding one plain line edit: the baseline.
class PlainPage : public app::AppBarScreen {
  public:
    explicit PlainPage(app::AppContext &app) : AppBarScreen(app, QStringLiteral("Plain")) {
        field = new QLineEdit(this);
        body()->addWidget(field);
        body()->addStretch(1);
    }
    QLineEdit *field;
};

struct Application {
    QTemporaryDir folder;
    std::unique_ptr<CoreContext> context;
    std::optional<host::RegisteredLinuxHost> linuxHost;
    std::unique_ptr<app::MainWindow> window;

    Application() {
        makeData(folder.path());
        context = std::make_unique<CoreContext>(AppFlavor::prod, folder.path());
        linuxHost.emplace(host::registerLinuxHost(*context));
        TrelvaneCore::Options options;
        options.connectivitySource = [] { return std::make_unique<SilentConnectivity>(); };
        options.syncServerUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        await(TrelvaneCore::initialize(*context, options));
        window = std::make_unique<app::MainWindow>(*context);
        window->startInterface(new Home);
        window->resize(800, 600);
        window->show();
        await(TrelvaneCore::instance(*context).personalVault(kIndex)->authWithPassword(kPassword));
        window->app().setCurrentVault({false, kIndex});
        settle();
    }

    app::AppContext &app() { return window->app(); }
};

std::unique_ptr<Application> benchApplication;

Application &benchApp() {
    if (!benchApplication) {
        benchApplication = std::make_unique<Application>();
    }
    return *benchApplication;
}

QLineEdit *fieldNamed(QWidget *screen, const QString &accessibleName) {
    for (auto *field : screen->findChildren<QLineEdit *>()) {
        if (field->accessibleName() == accessibleName) {
            return field;
        }
    }
    return nullptr;
}

// One character typed into `field`, until the window is idle again.
double typeOne(QLineEdit *field, QChar character) {
    const auto start = Clock::now();
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
    QCoreApplication::sendEvent(field, &release);
    settle();
    return secondsSince(start);
}

void BM_OpenCreationScreen(benchmark::State &state) {
    Application &application = benchApp();
    app::Navigator &navigator = application.app().navigator();
    std::vector<double> screen;
    std::vector<double> plain;
    for (auto _ : state) {
        auto start = Clock::now();
        navigator.push(new app::InternetAccountCreationScreen(application.app()));
        settle();
        screen.push_back(secondsSince(start));
        navigator.popToRoot();
        settle();

        start = Clock::now();
        navigator.push(new PlainPage(application.app()));
        settle();
        plain.push_back(secondsSince(start));
        navigator.popToRoot();
        settle();
    }
    const double open = median(screen);
    state.counters["open_ms"] = open * 1e3;
    state.counters["plain_ms"] = median(plain) * 1e3;
    state.counters["open_to_plain_ratio"] = open / median(plain);
    state.counters["open_to_goal_ratio"] = open * 1e3 / kOpenGoalMs;
}
BENCHMARK(BM_OpenCreationScreen)->Iterations(30)->Unit(benchmark::kMillisecond);

// Which field is typed into, and what it holds first.
enum Field { password = 0, pastedPassword = 1, title = 2, login = 3 };

void BM_FieldKeystroke(benchmark::State &state) {
    const auto which = static_cast<Field>(state.range(0));
    Application &application = benchApp();
    app::Navigator &navigator = application.app().navigator();
    auto *screen = new app::InternetAccountCreationScreen(application.app());
    navigator.push(screen);
    // The baseline: a plain line edit shown on the same page, outside its layout.
    auto *plainField = new QLineEdit(screen);
    plainField->setGeometry(0, 0, 200, 30);
    plainField->show();
    settle();
    const QString name = which == title   ? QStringLiteral("Account title")
                         : which == login ? QStringLiteral("Login/email for this website")
                                          : QStringLiteral("Password for this website");
    QLineEdit *field = fieldNamed(screen, name);
    if (!field) {
        state.SkipWithError("the form has no such field");
        navigator.popToRoot();
        return;
    }
    field->setFocus();
    // Words a person types: a site's name, an address, a password.
    const QString typed = which == title   ? QStringLiteral("bank")
                          : which == login ? QStringLiteral("user12@mail.example")
                                           : QStringLiteral("Tr0ub4dor&3-horse-staple");
    const QString before = which == pastedPassword ? QString(1000, QLatin1Char('k')) : QString();
    std::vector<double> work;
    std::vector<double> plain;
    for (auto _ : state) {
        field->setText(before);
        plainField->setText(before);
        settle();
        for (const QChar character : typed) {
            work.push_back(typeOne(field, character));
            plain.push_back(typeOne(plainField, character));
        }
    }
    const double p99 = percentile(work, 0.99);
    state.counters["p50_ms"] = median(work) * 1e3;
    state.counters["p99_ms"] = p99 * 1e3;
    state.counters["plain_p99_ms"] = percentile(plain, 0.99) * 1e3;
    state.counters["p99_to_plain_ratio"] = p99 / percentile(plain, 0.99);
    state.counters["p99_to_goal_ratio"] = p99 * 1e3 / kKeystrokeGoalMs;
    navigator.popToRoot();
    settle();
}
BENCHMARK(BM_FieldKeystroke)
    ->Arg(password)
    ->Arg(pastedPassword)
    ->Arg(title)
    ->Arg(login)
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    await(TrelvaneCryptographyV2::init());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchApplication.reset();
    return 0;
}
