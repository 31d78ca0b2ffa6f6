// The devices of a personal vault and their pairing: the list of a vault on one device (the
// danger tile), the list of three devices with one missing its status, the revocation question,
// the source device's page before and with a code, and the new device's page refusing a code of
// the wrong format.
#include "app/features/devices/connect_new_device_screen.h"
#include "app/features/devices/perso_device_list_view.h"
#include "app/features/devices/vault_pairing_screen.h"
#include "app/features/vault/vault_screen.h"
#include "app/features/vault/vault_tab.h"
#include "app/features/vault_creation/create_vault_scaffold.h"
#include "app/shell/detached.h"
#include "app/shell/navigator.h"
#include "app/shell/trelvane_notifications.h"
#include "testing/app/gallery/gallery.h"
#include "testing/app/gallery/gallery_vaults.h"
#include "testing/await.h"
#include "trelvane_core.h"

#include <QCoreApplication>

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace trelvane::app::gallery {
namespace {

constexpr const char *kCode = "Ab3dE7gH-k9Lm2NpQ-r4St6VwX";

// Statuses as the personal-sync server would give them, relative to now.
DeviceSyncStatusResponse statusOf(std::int64_t index, const char *version, qint64 daysAdded,
                                  qint64 secondsActive) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return DeviceSyncStatusResponse(index, QString::fromLatin1(version), 42, {},
                                    DateTime::fromQDateTime(now.addDays(-daysAdded)),
                                    DateTime::fromQDateTime(now.addSecs(-secondsActive)));
}

// The devices tab's body on its own page, over devices and statuses of the scene's own: no vault
// is made.
PersoDeviceListView *showList(MainWindow &window, QList<Device> devices,
                              QList<DeviceSyncStatusResponse> answer) {
    PersoDeviceSources sources;
    sources.devices = [devices] { return devices; };
    sources.statuses = std::make_shared<DeviceStatusList>(
        [answer]() -> QCoro::Task<QList<DeviceSyncStatusResponse>> { co_return answer; });
    const std::int64_t mine = devices.isEmpty() ? -1 : devices.first().index;
    sources.isCurrent = [mine](std::int64_t index) { return index == mine; };
    auto *page = new Screen;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new PersoDeviceListView(window.app(), std::move(sources), page);
    layout->addWidget(view);
    window.navigator().push(page);
    return view;
}

Device named(std::int64_t index, const QString &name) {
    return Device{.index = index, .name = name, .appVersion = {}, .creationDate = {}};
}

PersoDeviceListView *threeDevices(MainWindow &window, Fixtures &fx) {
    fx(QStringLiteral("7.2.0"), QStringLiteral("7.2.0"));
    fx(QStringLiteral("7.1.3"), QStringLiteral("7.1.3"));
    return showList(
        window,
        {named(1, fx(QStringLiteral("Ann's laptop"), QStringLiteral("Portable d'Ann"))),
         named(2, fx(QStringLiteral("Ann's phone"), QStringLiteral("Téléphone d'Ann"))),
         named(3, fx(QStringLiteral("Living-room tablet"), QStringLiteral("Tablette du salon")))},
        {statusOf(1, "7.2.0", 200, 20), statusOf(2, "7.1.3", 35, 3 * 3600)});
}

// The gallery has no synchronisation server: the failures it reports are not what these
// pictures show.
class QuietDeviceToasts : public ToastSink {
  public:
    void showToast(const QString &, NotificationType) override {}
    void showToasts(const QList<QPair<QString, NotificationType>> &) override {}
};

// The devices tab of a personal vault of the scene's own, deleted with the scene's window: every
// scene's home is the vault list, which must not show it. No server answers: the one device
// misses its status.
void devicesTab(MainWindow &window, Fixtures &fx) {
    static QuietDeviceToasts quiet;
    AppContext &app = window.app();
    app.setToastSink(&quiet);
    const std::int64_t index =
        galleryPersonalVault(app, fx(QStringLiteral("Our home"), QStringLiteral("Notre maison")));
    CoreContext &core = app.core();
    QObject::connect(&window, &QObject::destroyed, [&core, index] {
        testing::await(TrelvaneCore::instance(core).vaultList().deletePersoVault(index));
    });
    app.setCurrentVault({false, index});
    // The machine's own name: data, not a text of the interface.
    for (const Device &device : persoDeviceList(app)) {
        fx(device.name, device.name);
    }
    auto *screen = new VaultScreen(app, {});
    window.navigator().push(screen);
    for (VaultTabSegment *segment : screen->findChildren<VaultTabSegment *>()) {
        if (segment->tab() == VaultTab::devices) {
            emit segment->activated(VaultTab::devices);
        }
    }
    QCoreApplication::processEvents();
}

TRELVANE_GALLERY_SCENES({
    {"devices_tab_of_a_vault", devicesTab},
    {"devices_list_alone",
     [](MainWindow &window, Fixtures &fx) {
         fx(QStringLiteral("7.2.0"), QStringLiteral("7.2.0"));
         showList(window,
                  {named(1, fx(QStringLiteral("Ann's laptop"), QStringLiteral("Portable d'Ann")))},
                  {statusOf(1, "7.2.0", 3, 600)});
     }},
    {"devices_list_three", [](MainWindow &window, Fixtures &fx) { threeDevices(window, fx); }},
    {"devices_revoke_dialog",
     [](MainWindow &window, Fixtures &fx) {
         PersoDeviceListView *view = threeDevices(window, fx);
         // Left open: closing the window answers it.
         runDetached(window.app().core(), view->revoke(view->model()->device(1)));
     }},
    {"devices_pairing_ready",
     [](MainWindow &window, Fixtures &) {
         window.navigator().push(new ConnectNewDeviceScreen(window.app()));
     }},
    {"devices_pairing_code",
     [](MainWindow &window, Fixtures &fx) {
         fx(QString::fromLatin1(kCode), QString::fromLatin1(kCode));
         auto *screen = new ConnectNewDeviceScreen(window.app());
         screen->notifier().setGenerate([](std::int64_t) -> QCoro::Task<PhysicalDataTransferDTO> {
             co_return PhysicalDataTransferDTO(QString::fromLatin1(kCode), DateTime());
         });
         window.navigator().push(screen);
         runDetached(window.app().core(), screen->notifier().generateCode(1));
     }},
    {"devices_new_device_empty",
     [](MainWindow &window, Fixtures &) {
         window.navigator().push(new VaultPairingScreen(window.app()));
     }},
    {"devices_new_device_wrong_format",
     [](MainWindow &window, Fixtures &fx) {
         auto *screen = new VaultPairingScreen(window.app());
         window.navigator().push(screen);
         screen->codeField()->setText(
             fx(QStringLiteral("Ab3dE7gH-k9Lm2"), QStringLiteral("Ab3dE7gH-k9Lm2")));
         screen->scaffold()->continueButton()->click();
     }},
});

} // namespace
} // namespace trelvane::app::gallery
