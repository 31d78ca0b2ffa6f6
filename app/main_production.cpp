// Start of the desktop application: the engine of the production build is started over the
// user's own data folder and the Linux host, with the browser-extension channel. The interface
// arrives screen by screen; until then the window says what the program is, or why it could not
// start.
#include "api/local_persistors/local_storage.h"
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "features/browser_extension_channel/registry_browser_extension_vaults.h"
#include "linux/linux_host.h"
#include "trelvane_core.h"
#include "utils/core_context.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSocketNotifier>
#include <qcoro/qcorotask.h>

#include <csignal>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace trelvane;

const QString kStartFailure =
    QStringLiteral("The app could not initialize.\n\n"
                   "Do not uninstall the app because that would remove your data.\n\n");

// The failure is logged and reported before it is shown; neither step may hide it.
QCoro::Task<void> recordStartFailure(CoreContext &context, std::exception_ptr failure,
                                     QString trace) {
    try {
        co_await LocalStorage::of(context).logger->write(
            QStringLiteral("Error initializing app %1, %2").arg(errorText(failure), trace));
    } catch (...) {
    }
    try {
        if (auto reporter = context.registry().tryGet<ErrorReporter>()) {
            co_await reporter->reportException(trace, failure);
        }
    } catch (...) {
    }
}

QCoro::Task<void> startEngine(CoreContext &context, QPointer<QLabel> window) {
    std::exception_ptr failure;
    QString trace;
    try {
        co_await TrelvaneCore::initializeErrorReporter(context);
        TrelvaneCore::Options options;
        options.browserExtensionServer = browserExtensionServerFactory();
        co_await TrelvaneCore::initialize(context, std::move(options));
    } catch (...) {
        failure = std::current_exception();
        trace = traceHere();
    }
    if (!failure) {
        co_return;
    }
    co_await recordStartFailure(context, failure, trace);
    if (window) {
        window->setText(kStartFailure + errorText(failure));
    }
}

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

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trelvane"));
    quitOnSignals(app);

    QLabel window(QStringLiteral("Trelvane"));
    window.setAlignment(Qt::AlignCenter);
    window.setWordWrap(true);
    // Error texts may quote a server's answer: never read as markup.
    window.setTextFormat(Qt::PlainText);
    window.resize(480, 320);
    window.setWindowTitle(QStringLiteral("Trelvane"));
    window.show();

    // The production engine: the user's own data folder and protected store.
    CoreContext context(AppFlavor::prod);
    const host::RegisteredLinuxHost linuxHost = host::registerLinuxHost(context);
    startEngine(context, &window);
    return app.exec();
}
