// The vault list with vaults of both kinds: the tiles, a tile's menu, the deletion dialogs, the
// version line's countdown and unlock, and the note after a new migration. Each scene has an
// engine of its own over its own data folder, so that the other scenes' home stays empty.
#include "app/features/vault_list/presentation/vault_list_screen.h"
#include "app/features/vault_list/presentation/vault_list_view.h"
#include "app/features/vault_list/presentation/version_with_hidden_actions.h"
#include "app/shell/detached.h"
#include "app/shell/navigator.h"
#include "linux/linux_host.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"
#include "testing/app/gallery/gallery.h"
#include "testing/await.h"
#include "trelvane_core.h"
#include "utils/core_context.h"
#include "utils/trelvane_files.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <list>

// A namespace of the file's own: its helpers' names recur in scenes compiled in the same batch.
namespace trelvane::app::gallery::vault_list_scenes {
namespace {

struct ListEngine {
    QTemporaryDir data;
    CoreContext core{AppFlavor::dev, data.path()};
    host::RegisteredLinuxHost linuxHost = host::registerLinuxHost(core);
};

// Engines live until the gallery ends: a window of a scene still shows their vaults when it is
// grabbed, after the scene was built.
ListEngine &newEngine(const QList<AnyVaultDescriptionV5> &legacy = {}) {
    static std::list<ListEngine> engines;
    ListEngine &engine = engines.emplace_back();
    if (!legacy.isEmpty()) {
        QFile file(testing::await(TrelvaneFiles::getV5File(engine.core, QStringLiteral("USERS"))));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QByteArray::fromStdString(RawVaultListV5(legacy).toJson().dump()));
        }
    }
    TrelvaneCore::Options options;
    options.syncServerUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
    testing::await(TrelvaneCore::initialize(engine.core, options));
    return engine;
}

void addPro(ListEngine &engine, const QString &organisation, const QString &email) {
    auto &registry = TrelvaneCore::instance(engine.core).vaultList();
    const std::int64_t index = testing::await(registry.getNextVaultIndex());
    RedEvoraPublicDescription description(
        {.index = index,
         .deviceId = QStringLiteral("device-%1").arg(index),
         .email = email,
         .config = RedEvoraConfig({.bankName = organisation}),
         .serverUrl = QStringLiteral("http://127.0.0.1:9"),
         .deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>(
             RedEvoraDeviceMetadata::Fields{.deviceName = "PC",
                                            .osNameAndVersion = "Linux",
                                            .appVersion = "6.0.0",
                                            .installType = InstallType::store})});
    testing::await(
        registry._addRedEvora(std::make_shared<RedEvoraOrchestrator>(engine.core, description)));
}

// Two personal vaults and two professional ones (one with a long address), shown on a list
// pushed over the home page.
VaultListScreen *listWithVaults(MainWindow &window, Fixtures &fx,
                                const QList<AnyVaultDescriptionV5> &legacy = {},
                                const QString &secondName = {}) {
    ListEngine &engine = newEngine(legacy);
    auto &registry = TrelvaneCore::instance(engine.core).vaultList();
    testing::await(
        registry.createPersoVault(fx(QStringLiteral("Family"), QStringLiteral("Famille"))));
    testing::await(registry.createPersoVault(
        secondName.isEmpty() ? fx(QStringLiteral("Work"), QStringLiteral("Travail")) : secondName));
    addPro(engine, fx(QStringLiteral("Acme"), QStringLiteral("Acme")),
           fx(QStringLiteral("ann@example.org"), QStringLiteral("ann@example.org")));
    addPro(engine,
           fx(QStringLiteral("Northwind Logistics"), QStringLiteral("Northwind Logistique")),
           fx(QStringLiteral("bartholomew.longname@northwind-logistics.example.com"),
              QStringLiteral("bartholomew.longname@northwind-logistics.example.com")));
    auto *screen = new VaultListScreen(registry);
    window.navigator().push(screen);
    return screen;
}

// A popup menu is a window of its own: its picture is laid over the main window where it opened.
void showMenuInPicture(MainWindow &window, VaultListScreen *screen) {
    window.show();
    QTimer::singleShot(50, &window, [&window, screen] {
        screen->list()->openMenuOf(0);
        QTimer::singleShot(150, &window, [&window, screen] {
            QMenu *menu = screen->list()->openMenu();
            if (!menu) {
                return;
            }
            auto *picture = new QLabel(&window);
            picture->setPixmap(menu->grab());
            picture->adjustSize();
            picture->move(window.mapFromGlobal(menu->pos()));
            picture->show();
            picture->raise();
            menu->close();
        });
    });
}

void tapVersion(VaultListScreen *screen, int taps) {
    for (int tap = 0; tap < taps; ++tap) {
        screen->version()->tap();
    }
}

TRELVANE_GALLERY_SCENES({
    {"vault_list_vaults", [](MainWindow &window, Fixtures &fx) { listWithVaults(window, fx); }},
    {"vault_list_focus_tile",
     [](MainWindow &window, Fixtures &fx) {
         listWithVaults(window, fx);
         focusWhenShown(window, "vaultList");
     }},
    {"vault_list_focus_add_vault",
     [](MainWindow &window, Fixtures &fx) {
         listWithVaults(window, fx);
         focusWhenShown(window, "addVault");
     }},
    {"vault_list_focus_settings",
     [](MainWindow &window, Fixtures &fx) {
         listWithVaults(window, fx);
         focusWhenShown(window, "globalSettings");
     }},
    {"vault_list_tile_menu",
     [](MainWindow &window, Fixtures &fx) {
         showMenuInPicture(window, listWithVaults(window, fx));
     }},
    {"vault_list_delete_personal",
     [](MainWindow &window, Fixtures &fx) {
         auto *screen = listWithVaults(window, fx);
         runDetached(window.app().core(),
                     screen->onDeleteVaultPressed(screen->list()->vaults()->description(0)));
     }},
    {"vault_list_delete_professional",
     [](MainWindow &window, Fixtures &fx) {
         auto *screen = listWithVaults(window, fx);
         runDetached(window.app().core(),
                     screen->onDeleteVaultPressed(screen->list()->vaults()->description(2)));
     }},
    {"vault_list_countdown",
     [](MainWindow &window, Fixtures &fx) { tapVersion(listWithVaults(window, fx), 4); }},
    {"vault_list_hidden_settings_unlocked",
     [](MainWindow &window, Fixtures &fx) { tapVersion(listWithVaults(window, fx), 7); }},
    {"vault_list_remigration_note",
     [](MainWindow &window, Fixtures &fx) {
         const VaultDescriptionV5::Flags remigrated{true, true, true};
         listWithVaults(
             window, fx, {PersoVaultPublicDescriptionV5(1, QStringLiteral("Family"), remigrated)},
             fx(QStringLiteral("Family (recovered)"), QStringLiteral("Famille (récupéré)")));
     }},
    {"vault_list_migration_offer",
     [](MainWindow &window, Fixtures &) {
         ListEngine &engine = newEngine({PersoVaultPublicDescriptionV5(1, "Old")});
         window.navigator().push(
             new VaultListScreen(TrelvaneCore::instance(engine.core).vaultList()));
     }},
});

} // namespace
} // namespace trelvane::app::gallery::vault_list_scenes
