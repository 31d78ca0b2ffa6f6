// The application's start as a person meets it: the real program, from the process's start to
// the vault list painted in its window, then it quits at once, so that a timer of the whole
// process (farm-bench) measures exactly that. bench/app_start_vs_keepassxc.sh runs it beside
// KeePassXC started on its unlock screen, and reports the resident memory of the idle window.
//
//   bench_app_start            quits once the vault list is painted
//   bench_app_start --stay     stays open (for reading the idle window's memory)
#include "app/start/app_start.h"
#include "app/features/vault_list/presentation/vault_list_screen.h"
#include "app/shell/main_window.h"
#include "app/shell/navigator.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Quits on the first paint of the home page.
class QuitOnPaint : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool m_done = false;
};

} // namespace

int main(int argc, char **argv) {
    bool stay = false;
    for (int i = 1; i < argc; ++i) {
        stay = stay || std::strcmp(argv[i], "--stay") == 0;
    }
    trelvane::app::ApplicationSetup setup;
    setup.prepare = [stay](trelvane::CoreContext &,
                           trelvane::app::StartOptions &options) -> std::shared_ptr<void> {
        options.onShown = [stay](trelvane::app::MainWindow &window) {
            if (window.startError()) {
                std::fprintf(stderr, "the application could not start\n");
                QCoreApplication::exit(1);
                return;
            }
            if (!stay) {
                window.navigator().root()->installEventFilter(new QuitOnPaint(&window));
            }
        };
        return nullptr;
    };
    return trelvane::app::runApplication(argc, argv, std::move(setup));
}
