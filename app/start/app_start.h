#pragma once
// Start of the application: the build flavour, the error reporter, the engine, then the interface
// (the window whose home is the vault list). When a step fails, the failure is written to the
// local log and reported (the report awaited), and the start-up error screen takes the window for
// the rest of the process.

#include "trelvane_core.h"
#include "utils/timer_source.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace trelvane {
class CoreContext;
}

namespace trelvane::app {

class MainWindow;
class Screen;

// The leading "major.minor.patch" of a version text, or the empty text when it has none.
QString removeSuffixFromVersion(const QString &version);

// A crash never writes the process's memory (decrypted items) to disk, and no other process of
// the user may read it through a debugger interface.
void disableCoreDumps();

struct StartOptions {
    // The engine's options; the production build adds the browser-extension server.
    TrelvaneCore::Options engine;
    // The clock of the interface's timers (the event loop's when none is given).
    std::shared_ptr<TimerSource> timers;
    // The engine's start; TrelvaneCore::initialize unless a test replaces it.
    std::function<QCoro::Task<void>(CoreContext &, TrelvaneCore::Options)> initializeCore;
    // Called once the window shows the home page or the start-up error screen.
    std::function<void(MainWindow &)> onShown;
};

class AppStart {
  public:
    AppStart(CoreContext &core, StartOptions options);
    ~AppStart();
    AppStart(const AppStart &) = delete;
    AppStart &operator=(const AppStart &) = delete;

    // Runs the whole start; never raises.
    QCoro::Task<void> bootstrap();

    // The window, once the start made it.
    MainWindow *window() const;

  private:
    QCoro::Task<void> runner();
    QCoro::Task<void> fail(std::exception_ptr failure, QString trace);
    void showWindow();

    CoreContext &m_core;
    StartOptions m_options;
    QPointer<MainWindow> m_window;
};

// What a program built on the application may add around the start (a test journey starts its
// server stand-ins and points the engine at them).
struct ApplicationSetup {
    // The data folder; empty for the user's own.
    QString appDataRoot;
    // Called with the context and the start options before the start; what it returns is kept
    // alive until the process ends.
    std::function<std::shared_ptr<void>(CoreContext &, StartOptions &)> prepare;
};

// The whole program: returns the process's exit code.
int runApplication(int argc, char **argv, ApplicationSetup setup = {});

} // namespace trelvane::app
