// The devices of a professional vault: the list of two devices (this one current), the list whose
// request failed, the revocation question for the only device, and the set-up link for another
// device. The lists are the scenes' own: no vault is made.
#include "app/features/devices/pro_device_list_view.h"
#include "app/shell/detached.h"
#include "app/shell/navigator.h"
#include "app/utils/web_addresses.h"
#include "exceptions/trelvane_core_exception.h"
#include "testing/app/gallery/gallery.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace trelvane::app::gallery {
namespace pro_devices_scenes {
namespace {

constexpr std::int64_t kSceneVault = 7;
const QString kThisDevice = QStringLiteral("device-this");

ProAuthorizedDevice proDevice(Fixtures &fx, const QString &id, const QString &english,
                              const QString &french, const char *type, const char *os,
                              qint64 daysAgo) {
    ProAuthorizedDevice device;
    device.deviceId = id;
    device.deviceName = fx(english, french);
    device.deviceType = fx(QString::fromLatin1(type), QString::fromLatin1(type));
    device.osNameAndVersion = fx(QString::fromLatin1(os), QString::fromLatin1(os));
    device.appVersion = fx(QStringLiteral("7.2.0"), QStringLiteral("7.2.0"));
    device.createdAt = DateTime::fromQDateTime(QDateTime::currentDateTimeUtc().addDays(-daysAgo));
    return device;
}

// The devices tab's body on its own page, over a list that `fetch` gives; the lists go with the
// page.
ProDeviceListView *showProList(MainWindow &window, Fixtures &fx, DeviceLists::ProFetch fetch) {
    auto *page = new Screen;
    auto *lists = new DeviceLists(std::move(fetch), {}, {});
    lists->setParent(page);
    ProDeviceSources sources;
    sources.lists = lists;
    sources.vaultIndex = [] { return kSceneVault; };
    sources.currentDeviceId = [] { return kThisDevice; };
    sources.isReadOnly = [] { return false; };
    const QString server = fx(QStringLiteral("https://vault.acme.example"),
                              QStringLiteral("https://coffre.acme.example"));
    const QString url = QStringLiteral("https://") + QString::fromUtf16(kMakerWebHost) +
                        QStringLiteral("/pro-setup?url=") + encodeUriComponent(server);
    fx(url, url);
    sources.setupUrl = [url] { return url; };
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new ProDeviceListView(window.app(), std::move(sources), page);
    layout->addWidget(view);
    window.navigator().push(page);
    // The answer comes within the scene.
    QCoreApplication::processEvents();
    return view;
}

DeviceLists::ProFetch answering(QList<ProAuthorizedDevice> devices) {
    return
        [devices](std::int64_t) -> QCoro::Task<QList<ProAuthorizedDevice>> { co_return devices; };
}

ProDeviceListView *twoDevices(MainWindow &window, Fixtures &fx) {
    return showProList(
        window, fx,
        answering({proDevice(fx, kThisDevice, QStringLiteral("Ann's laptop"),
                             QStringLiteral("Portable d'Ann"), "desktop", "Ubuntu 24.04", 200),
                   proDevice(fx, QStringLiteral("device-phone"), QStringLiteral("Ann's phone"),
                             QStringLiteral("Téléphone d'Ann"), "mobile", "Android 14", 35)}));
}

TRELVANE_GALLERY_SCENES({
    {"pro_devices_two", [](MainWindow &window, Fixtures &fx) { twoDevices(window, fx); }},
    {"pro_devices_error",
     [](MainWindow &window, Fixtures &fx) {
         showProList(window, fx, [](std::int64_t) -> QCoro::Task<QList<ProAuthorizedDevice>> {
             throw ServerInternalErrorException();
             co_return {};
         });
     }},
    {"pro_devices_revoke_only_device",
     [](MainWindow &window, Fixtures &fx) {
         ProDeviceListView *view =
             showProList(window, fx,
                         answering({proDevice(fx, kThisDevice, QStringLiteral("Ann's laptop"),
                                              QStringLiteral("Portable d'Ann"), "desktop",
                                              "Ubuntu 24.04", 200)}));
         // Left open: closing the window answers it.
         runDetached(window.app().core(), view->revoke(view->model()->device(0), true));
     }},
    {"pro_devices_setup_link",
     [](MainWindow &window, Fixtures &fx) {
         ProDeviceListView *view = twoDevices(window, fx);
         runDetached(window.app().core(), view->showSetupLink());
     }},
});

} // namespace
} // namespace pro_devices_scenes
} // namespace trelvane::app::gallery
