// The vault screen: a personal vault, a professional one, and a legacy professional vault opened
// read-only.
#include "app/features/vault/vault_screen.h"
#include "app/shell/app_context.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/model/raw_pro_vault_content.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "testing/app/gallery/gallery.h"
#include "testing/app/gallery/gallery_vaults.h"
#include "testing/await.h"
#include "trelvane_core.h"

namespace trelvane::app::gallery {
namespace {

// The screen is given the context but not the index, so the current vault must be set before it is
// built. isPro has to match the kind of vault that index belongs to.
void open(MainWindow &window, bool isPro, std::int64_t index) {
    AppContext &app = window.app();
    app.setCurrentVault({isPro, index});
    window.navigator().push(new VaultScreen(app, {}));
}

// The results are dropped: these calls are made only for their effect on fx, with the same text
// for both languages.
void proFixtures(Fixtures &fx) {
    fx(QStringLiteral("Acme Industries"), QStringLiteral("Acme Industries"));
    fx(QStringLiteral("ann.martin@acme-industries.example"),
       QStringLiteral("ann.martin@acme-industries.example"));
    fx(QStringLiteral("PRO"), QStringLiteral("PRO"));
}

TRELVANE_GALLERY_SCENES({
    {"vault_personal",
     [](MainWindow &window, Fixtures &fx) {
         fx(QStringLiteral("Family"), QStringLiteral("Family"));
         // The vault is made while the arguments are evaluated, so it exists before open selects
         // its index.
         open(window, false, galleryPersonalVault(window.app(), QStringLiteral("Family")));
     }},
    {"vault_professional",
     [](MainWindow &window, Fixtures &fx) {
         proFixtures(fx);
         // This scene and the next use different indexes, 1000 and 1001, so the writable vault and
         // the read-only one are never the same vault. The last argument is what makes the second
         // read-only.
         open(window, true, galleryProfessionalVault(window.app(), 1000, false));
     }},
    {"vault_professional_read_only",
     [](MainWindow &window, Fixtures &fx) {
         proFixtures(fx);
         open(window, true, galleryProfessionalVault(window.app(), 1001, true));
     }},
});

} // namespace
} // namespace trelvane::app::gallery
