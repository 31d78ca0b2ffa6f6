#include "app/start/app_start.h"

#include "api/local_persistors/local_storage.h"
#include "app/desktop/platform_session_lock.h"
#include "app/desktop/single_instance.h"
#include "app/features/vault_list/presentation/vault_list_screen.h"
#include "app/l10n/translations.h"
#include "app/links/app_links_listener.h"
#include "app/shell/main_window.h"
#include "app/theme/assets.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/accessible_popups.h"
#include "errors/error_text.h"
#include "errors/platform_error_reporter_client.h"
#include "features/browser_extension_channel/registry_browser_extension_vaults.h"
#include "features/password_strength/trelvane_zxcvbn.h"
#include "linux/linux_host.h"
#include "utils/app_version.h"
#include "utils/core_context.h"
#include "utils/data_folder.h"

#include <QApplication>
#include <QSocketNotifier>
#include <qcoro/qcorotask.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace trelvane::app {

namespace {

// The platform text of the reporting environment ("windows-prod"), as the reports were always
// tagged.
const QString kReportingPlatform = QStringLiteral("windows");

// SIGINT and SIGTERM end the event loop, so the process ends as a closed window would.
int g_signalPipe[2] = {-1, -1};

void onQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

void quitOnSignals(QApplication &app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        return;
    }
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(g_signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// The link the program was started with: its first argument, taken as a link and nothing else.
// The argument is then wiped from the process's command line, which other processes can read for
// as long as the application runs (links may carry keys).
QString takeLinkArgument(int argc, char **argv) {
    if (argc < 2 || argv[1] == nullptr) {
        return {};
    }
    const QString link = QString::fromLocal8Bit(argv[1]);
    std::memset(argv[1], 0, std::strlen(argv[1]));
    return link;
}

QCoro::Task<void> initializeEngine(CoreContext &core, TrelvaneCore::Options options) {
    co_await TrelvaneCore::initialize(core, std::move(options));
}

} // namespace

// Read by hand: at every start, this one pattern brought the regular-expression engine and its
// compiler into memory (half a megabyte).
QString removeSuffixFromVersion(const QString &version) {
    qsizetype at = 0;
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            if (at == version.size() || version[at] != u'.') {
                return {};
            }
            ++at;
        }
        const qsizetype digits = at;
        while (at < version.size() && version[at] >= u'0' && version[at] <= u'9') {
            ++at;
        }
        if (at == digits) {
            return {};
        }
    }
    return version.left(at);
}

void disableCoreDumps() {
    const struct rlimit none = {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

AppStart::AppStart(CoreContext &core, StartOptions options)
    : m_core(core), m_options(std::move(options)) {
    if (!m_options.initializeCore) {
        m_options.initializeCore = initializeEngine;
    }
}

AppStart::~AppStart() {
    delete m_window.data();
}

MainWindow *AppStart::window() const {
    return m_window.data();
}

QCoro::Task<void> AppStart::bootstrap() {
    std::exception_ptr failure;
    QString trace;
    try {
        co_await TrelvaneCore::initializeErrorReporter(m_core);
        const QString release = removeSuffixFromVersion(co_await getAppVersionWithBuildNumber());
        auto &storage = LocalStorage::of(m_core);
        auto uuid = storage.deviceUuid;
        auto readUserId = [uuid]() -> QCoro::Task<QString> { co_return co_await uuid->get(); };
        auto uploader = getPlatformErrorReporterClient(
            m_core, QUrl(QStringLiteral(TRELVANE_ERROR_REPORTING_URL)));
        auto runApp = [this]() -> QCoro::Task<void> { co_await runner(); };
        co_await storage.errorReporter->initialize(m_core.flavor(), std::move(runApp), release,
                                                   kReportingPlatform, std::move(readUserId),
                                                   std::move(uploader));
    } catch (...) {
        // The runner handles its own failures: this is a step before it.
        failure = std::current_exception();
        trace = traceHere();
    }
    if (failure) {
        co_await fail(failure, trace);
    }
}

QCoro::Task<void> AppStart::runner() {
    std::exception_ptr failure;
    QString trace;
    try {
        // The window exists from the first step, hidden until it has something to show.
        m_window = new MainWindow(m_core, m_options.timers);
        co_await m_options.initializeCore(m_core, m_options.engine);
        const QString deviceUuid = co_await LocalStorage::of(m_core).deviceUuid->get();
        if (!m_window) {
            co_return; // closed while starting
        }
        // The desktop lock is handled for the rest of the run, from before the interface starts.
        addPlatformSessionLockListener(m_core, m_window);
        m_window->app().setDeviceUuid(deviceUuid);
        auto &registry = TrelvaneCore::instance(m_core).vaultList();
        m_window->startInterface(new VaultListScreen(registry));
    } catch (...) {
        failure = std::current_exception();
        trace = traceHere();
    }
    if (failure) {
        co_await fail(failure, trace);
        co_return;
    }
    showWindow();
}

QCoro::Task<void> AppStart::fail(std::exception_ptr failure, QString trace) {
    const QString text = errorText(failure);
    // Neither the log line nor the report may keep the error screen from showing.
    try {
        co_await LocalStorage::of(m_core).logger->write(QStringLiteral("Error initializing app ") +
                                                        text + QStringLiteral(", ") + trace);
    } catch (...) {
    }
    try {
        if (auto reporter = m_core.registry().tryGet<ErrorReporter>()) {
            co_await reporter->reportException(trace, failure);
        }
    } catch (...) {
    }
    if (!m_window) {
        m_window = new MainWindow(m_core, m_options.timers);
    }
    m_window->showStartError(text, trace);
    showWindow();
}

void AppStart::showWindow() {
    if (!m_window) {
        return;
    }
    m_window->show();
    if (m_options.onShown) {
        m_options.onShown(*m_window);
    }
}

int runApplication(int argc, char **argv, ApplicationSetup setup) {
    disableCoreDumps();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trelvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Trelvane"));
    QApplication::setDesktopFileName(QStringLiteral("trelvane"));
    QApplication::setWindowIcon(Assets::appIcon.icon());
    showPopupMenusToAssistiveTechnologies();
    quitOnSignals(application);

    // One application per user and data folder: a later start hands its link over and ends
    // before any engine starts.
    const QString link = takeLinkArgument(argc, argv);
    const AppFlavor flavor = AppFlavor::prod;
    SingleInstance instance(
        SingleInstance::defaultRuntimeFolder(),
        SingleInstance::keyFor(localAppDataFolder(setup.appDataRoot), appFlavorName(flavor)));
    switch (QCoro::waitFor(instance.start(link))) {
    case SingleInstance::Outcome::HandedOver:
        return 0;
    case SingleInstance::Outcome::NoAnswer:
        std::fprintf(stderr, "Trelvane is already running but did not answer.\n");
        return 1;
    case SingleInstance::Outcome::First:
    case SingleInstance::Outcome::Alone:
        break;
    }
    AppLinksListener links;
    setAppLinksListener(&links);
    links.setInitialLink(link);
    QObject::connect(&instance, &SingleInstance::received, &links, &AppLinksListener::receiveLink);

    TrelvaneTheme::apply(application);
    installTranslations(application, QLocale::system());
    prepareEstimatorInBackground();

    // The production engine: the user's own data folder and protected store.
    CoreContext context(flavor, setup.appDataRoot);
    const host::RegisteredLinuxHost linuxHost = host::registerLinuxHost(context);
    StartOptions options;
    options.engine.browserExtensionServer = browserExtensionServerFactory();
    std::shared_ptr<void> extras;
    if (setup.prepare) {
        extras = setup.prepare(context, options);
    }
    // A start's link that could not be read is told once the interface can show it.
    options.onShown = [&links, shown = std::move(options.onShown)](MainWindow &window) {
        links.interfaceStarted();
        if (shown) {
            shown(window);
        }
    };
    AppStart start(context, std::move(options));
    start.bootstrap();
    const int code = QApplication::exec();
    return code;
}

} // namespace trelvane::app
