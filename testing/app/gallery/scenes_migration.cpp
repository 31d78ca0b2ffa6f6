// The migration screen: both tabs, the professional tab alone, nothing left to migrate, and the
// instructions page of a device without the legacy keys. Each scene reads its legacy list from a
// data folder of its own, so that no other scene sees legacy vaults.
#include "app/features/migration/migrate_from_v5_screen.h"
#include "app/shell/navigator.h"
#include "linux/linux_host.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"
#include "testing/app/gallery/gallery.h"
#include "testing/await.h"
#include "trelvane_core.h"
#include "utils/core_context.h"
#include "utils/trelvane_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <list>
#include <variant>

// A namespace of the file's own: its helpers' names recur in scenes compiled in the same batch.
namespace trelvane::app::gallery::migration_scenes {
namespace {

struct LegacyEngine {
    QTemporaryDir data;
    CoreContext core{AppFlavor::dev, data.path()};
    host::RegisteredLinuxHost linuxHost = host::registerLinuxHost(core);
};

void writeFile(LegacyEngine &engine, const QString &name, const QByteArray &bytes) {
    QFile file(testing::await(TrelvaneFiles::getV5File(engine.core, name)));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
    }
}

// The legacy list as the previous version left it; every vault has its legacy key unless
// `keys` is false. Engines live until the gallery ends: the picture is taken after the scene.
VaultListV5 &legacyList(const QList<AnyVaultDescriptionV5> &entries, bool keys = true) {
    static std::list<LegacyEngine> engines;
    LegacyEngine &engine = engines.emplace_back();
    if (keys) {
        for (const AnyVaultDescriptionV5 &entry : entries) {
            const bool isPerso = std::holds_alternative<PersoVaultPublicDescriptionV5>(entry);
            writeFile(engine,
                      QStringLiteral("keychain_user%1%2")
                          .arg(descriptionOf(entry).id())
                          .arg(isPerso ? QStringLiteral(".keySalt")
                                       : QStringLiteral(".devicePrivateKey")),
                      QByteArrayLiteral("key"));
        }
    }
    writeFile(engine, QStringLiteral("USERS"),
              QByteArray::fromStdString(RawVaultListV5(entries).toJson().dump()));
    TrelvaneCore::Options options;
    options.syncServerUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
    testing::await(TrelvaneCore::initialize(engine.core, options));
    return TrelvaneCore::instance(engine.core).vaultListV5();
}

AnyVaultDescriptionV5 perso(Fixtures &fx, std::int64_t id, VaultDescriptionV5::Flags flags = {}) {
    const QString name = id == 1 ? fx(QStringLiteral("Family"), QStringLiteral("Famille"))
                                 : fx(QStringLiteral("Work"), QStringLiteral("Travail"));
    return PersoVaultPublicDescriptionV5(id, name, flags);
}

AnyVaultDescriptionV5 pro(Fixtures &fx, std::int64_t id, VaultDescriptionV5::Flags flags = {}) {
    return RedEvoraPublicDescriptionV5(
        {.id = id,
         .deviceId = QStringLiteral("device-%1").arg(id),
         .email = fx(QStringLiteral("ann@example.org"), QStringLiteral("ann@example.org")),
         .config = std::make_shared<const RedEvoraConfigV5>(
             fx(QStringLiteral("Acme"), QStringLiteral("Acme")), false),
         .serverUrl = QStringLiteral("http://127.0.0.1:9"),
         .deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>(),
         .oidcConfig = std::nullopt,
         .flags = flags});
}

void push(MainWindow &window, VaultListV5 &legacy, bool hiddenSettingsUnlocked = false) {
    window.navigator().push(
        new MigrateFromV5Screen(window.app(), hiddenSettingsUnlocked, nullptr, &legacy));
}

TRELVANE_GALLERY_SCENES({
    {"migration_both_tabs",
     [](MainWindow &window, Fixtures &fx) {
         push(window, legacyList({perso(fx, 1), pro(fx, 3), perso(fx, 2, {true, false, false})}));
     }},
    {"migration_pro_only",
     [](MainWindow &window, Fixtures &fx) {
         push(window, legacyList({perso(fx, 1, {true, true, true}), pro(fx, 3)}));
     }},
    {"migration_nothing_left",
     [](MainWindow &window, Fixtures &fx) {
         push(window,
              legacyList({perso(fx, 1, {true, true, true}), pro(fx, 3, {true, false, false})}));
     }},
    {"migration_instructions",
     [](MainWindow &window, Fixtures &fx) {
         push(window, legacyList({perso(fx, 1), pro(fx, 3)}, false));
     }},
});

} // namespace
} // namespace trelvane::app::gallery::migration_scenes
