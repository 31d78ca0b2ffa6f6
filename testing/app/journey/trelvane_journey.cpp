// The application as a journey runs it: the real program, its engine pointed at the loopback
// stand-ins of the personal-sync and organisation servers started in this process. The home page
// carries one control of the journey's own, "Open the journey dialog", which opens an in-window
// dialog whose answer is shown as a toast: the screens of this package open no dialog yet, and
// the journey shows that a person can answer one and read the toast.
#include "app/shell/layer_host.h"
#include "app/shell/main_window.h"
#include "app/shell/navigator.h"
#include "app/shell/trelvane_notifications.h"
#include "app/start/app_start.h"
#include "app/widgets/clipboard_button.h"
#include "testing/org_server/org_server_http.h"
#include "testing/personal_sync/personal_sync_stand_in.h"

#include <QLayout>
#include <QPointer>
#include <QPushButton>

#include <cstdio>
#include <memory>

namespace trelvane::testing {
namespace {

struct StandIns {
    PersonalSyncStandIn sync;
    OrgServerHttp org;
};

QCoro::Task<void> askAndTell(app::LayerHost &layers) {
    auto *dialog = new app::DialogLayer(QStringLiteral("Journey dialog"));
    dialog->addMessage(QStringLiteral("Answer this dialog."));
    dialog->addButton(QStringLiteral("No"), QStringLiteral("no"), QStringLiteral("journeyNo"));
    dialog->addButton(QStringLiteral("Yes"), QStringLiteral("yes"), QStringLiteral("journeyYes"));
    const QVariant answer = co_await layers.open(dialog);
    app::TrelvaneNotifications::success(
        QStringLiteral("Answered: ") +
        (answer.isValid() ? answer.toString() : QStringLiteral("nothing")));
}

// The clipboard journey's control: a copy button of a fixed test value marked sensitive, in a
// vault whose secure-clipboard setting was never written (so the copy is wiped after 45 s).
void addJourneyClipboardControl(app::MainWindow &window) {
    window.app().setCurrentVault({false, 42});
    app::Screen *home = window.navigator().root();
    auto *copy = new app::ClipboardButton(QStringLiteral("journey-s3cret-4711"),
                                          QStringLiteral("Journey secret"), true,
                                          QStringLiteral("Copy the journey secret"), home);
    copy->setObjectName(QStringLiteral("journeyCopySecret"));
    home->layout()->addWidget(copy);
}

void addJourneyControl(app::MainWindow &window) {
    if (window.startError()) {
        return;
    }
    app::Screen *home = window.navigator().root();
    auto *button = new QPushButton(QStringLiteral("Open the journey dialog"), home);
    button->setObjectName(QStringLiteral("journeyOpenDialog"));
    home->layout()->addWidget(button);
    QPointer<app::MainWindow> target(&window);
    QObject::connect(button, &QPushButton::clicked, button, [target] {
        if (target) {
            askAndTell(target->layers());
        }
    });
    addJourneyClipboardControl(window);
}

} // namespace
} // namespace trelvane::testing

int main(int argc, char **argv) {
    using namespace trelvane;
    app::ApplicationSetup setup;
    setup.prepare = [](CoreContext &, app::StartOptions &options) -> std::shared_ptr<void> {
        auto standIns = std::make_shared<testing::StandIns>();
        if (!standIns->sync.start() || !standIns->org.start()) {
            std::fprintf(stderr, "the server stand-ins could not start\n");
            std::exit(2);
        }
        options.engine.syncServerUrl = standIns->sync.baseUrl();
        options.onShown = testing::addJourneyControl;
        return standIns;
    };
    return app::runApplication(argc, argv, std::move(setup));
}
