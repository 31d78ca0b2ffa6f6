// The vault chooser of links: every vault (two personal, one professional), and the personal
// vaults only. The vaults live in an engine of the scenes' own, so that the gallery's shared
// registry stays empty.
#include "app/features/vault_list/choose_vault_to_unlock.h"
#include "app/shell/navigator.h"
#include "linux/linux_host.h"
#include "testing/app/gallery/gallery.h"
#include "testing/await.h"
#include "trelvane_core.h"
#include "utils/core_context.h"

#include <QTemporaryDir>

#include <list>

namespace trelvane::app::gallery {
namespace {

struct ChooserEngine {
    QTemporaryDir data;
    CoreContext core{AppFlavor::dev, data.path()};
    host::RegisteredLinuxHost linuxHost = host::registerLinuxHost(core);
};

// Engines live until the gallery ends: the page still lists their vaults when it is grabbed.
VaultListOrchestrator &vaultsOf(Fixtures &fx) {
    static std::list<ChooserEngine> engines;
    ChooserEngine &engine = engines.emplace_back();
    TrelvaneCore::Options options;
    options.syncServerUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
    testing::await(TrelvaneCore::initialize(engine.core, options));
    auto &registry = TrelvaneCore::instance(engine.core).vaultList();
    testing::await(
        registry.createPersoVault(fx(QStringLiteral("Family"), QStringLiteral("Famille"))));
    testing::await(
        registry.createPersoVault(fx(QStringLiteral("Work"), QStringLiteral("Travail"))));
    const std::int64_t index = testing::await(registry.getNextVaultIndex());
    RedEvoraPublicDescription description(
        {.index = index,
         .deviceId = QStringLiteral("device-%1").arg(index),
         .email = fx(QStringLiteral("ann@example.org"), QStringLiteral("ann@example.org")),
         .config = RedEvoraConfig({.bankName = fx(QStringLiteral("Acme Industries"),
                                                  QStringLiteral("Acme Industries"))}),
         .serverUrl = QStringLiteral("http://127.0.0.1:9"),
         .deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>()});
    testing::await(
        registry._addRedEvora(std::make_shared<RedEvoraOrchestrator>(engine.core, description)));
    return registry;
}

void showChooser(MainWindow &window, Fixtures &fx, bool personalOnly) {
    window.navigator().push(
        new ChooseVaultToUnlock(window.app(), vaultsOf(fx), nullptr, personalOnly, false));
}

TRELVANE_GALLERY_SCENES({
    {"vault_chooser_all", [](MainWindow &window, Fixtures &fx) { showChooser(window, fx, false); }},
    {"vault_chooser_personal_only",
     [](MainWindow &window, Fixtures &fx) { showChooser(window, fx, true); }},
});

} // namespace
} // namespace trelvane::app::gallery
