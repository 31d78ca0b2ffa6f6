#pragma once
// The real window of the application around a test page, without the engine: a context over a
// temporary data folder with a recording error reporter, the toasts on a manual clock. The window
// is shown (offscreen) so that clicks and keys go through the window system as a person's would.

#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/main_window.h"
#include "app/shell/navigator.h"
#include "app/shell/toast_host.h"
#include "testing/recording_reporter.h"
#include "tests/core/utils/manual_timer_source.h"
#include "utils/core_context.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>

namespace trelvane::testing {

// A page with one button that counts its clicks.
class CountingPage : public app::Screen {
  public:
    explicit CountingPage(const QString &name, QWidget *parent = nullptr)
        : app::Screen(parent), button(new QPushButton(name, this)) {
        setObjectName(name);
        button->setObjectName(name + QStringLiteral("Button"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(button);
        layout->addStretch();
        QObject::connect(button, &QPushButton::clicked, button, [this] { ++clicks; });
    }
    bool mayPop() override { return allowPop; }

    QPushButton *button;
    int clicks = 0;
    bool allowPop = true;
};

// Engine work still running on worker threads resumes on this thread once done: let all of it end
// while the context it works on still exists (a test ends sooner than the program would).
inline void drainEngineWork() {
    int idleRounds = 0;
    for (int round = 0; round < 200 && idleRounds < 3; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        idleRounds = QThreadPool::globalInstance()->activeThreadCount() == 0 ? idleRounds + 1 : 0;
    }
}

class AppHarness {
  public:
    AppHarness()
        : core(AppFlavor::dev, dir.path()), timers(std::make_shared<ManualTimerSource>()),
          reporter(std::make_shared<RecordingReporter>()) {
        core.registry().registerSingleton<ErrorReporter>(reporter);
        window = std::make_unique<app::MainWindow>(core, timers);
        home = new CountingPage(QStringLiteral("home"));
        window->startInterface(home);
        window->resize(600, 800);
        window->show();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(window.get());
    }

    ~AppHarness() {
        // A fixture's own toast sink is declared after the harness and is gone already.
        window->app().setToastSink(nullptr);
        // Closing the window may start engine work (a vault locked, its file written): it ends
        // while the context still exists.
        window.reset();
        drainEngineWork();
    }
    AppHarness(const AppHarness &) = delete;
    AppHarness &operator=(const AppHarness &) = delete;

    app::Navigator &navigator() const { return window->navigator(); }
    app::LayerHost &layers() const { return window->layers(); }

    // A click where a person would click: routed by the window system to whatever is on top.
    void clickAt(QWidget *target, QPoint local = {}) const {
        const QPoint at =
            target->mapTo(window.get(), local.isNull() ? target->rect().center() : local);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    }
    void pressKey(Qt::Key key) const { QTest::keyClick(window->windowHandle(), key); }

    QTemporaryDir dir;
    CoreContext core;
    std::shared_ptr<ManualTimerSource> timers;
    std::shared_ptr<RecordingReporter> reporter;
    std::unique_ptr<app::MainWindow> window;
    CountingPage *home = nullptr;
};

} // namespace trelvane::testing
