// Getting back into a personal vault through a trusted contact: restoring it from the contact's
// backup, and replacing a forgotten master password; each empty, and with a code of the wrong
// form checked.
#include "app/features/vault_creation/create_vault_scaffold.h"
#include "app/features/vault_recovery/recovery_screens.h"
#include "testing/app/gallery/gallery.h"

#include <QLineEdit>
#include <QPushButton>

// A namespace of the file's own: its helpers' names recur in scenes compiled in the same batch.
namespace trelvane::app::gallery::recovery_scenes {
namespace recovery_scenes {
namespace {

// No vault is read by these pages until a code is checked: any index does.
constexpr std::int64_t kVaultIndex = 1;

QString shortCode(Fixtures &fx) {
    return fx(QStringLiteral("K7P2QX9M-4TRW"), QStringLiteral("K7P2QX9M-4TRW"));
}

TRELVANE_GALLERY_SCENES({
    {"recovery_restore_empty",
     [](MainWindow &window, Fixtures &) {
         window.navigator().push(new RecoverVaultScreen(window.app()));
     }},
    {"recovery_restore_wrong_format",
     [](MainWindow &window, Fixtures &fx) {
         auto *screen = new RecoverVaultScreen(window.app());
         window.navigator().push(screen);
         screen->findChild<QLineEdit *>(QStringLiteral("recoverVaultName"))
             ->setText(fx(QStringLiteral("Family"), QStringLiteral("Famille")));
         screen->findChild<QLineEdit *>(QStringLiteral("recoveryCodeField"))
             ->setText(shortCode(fx));
         // Checked only: nothing is sent for a code of the wrong form.
         screen->scaffold()->continueButton()->click();
     }},
    {"recovery_forgotten_password_empty",
     [](MainWindow &window, Fixtures &) {
         window.navigator().push(new ForgottenPasswordScreen(window.app(), kVaultIndex));
     }},
    {"recovery_forgotten_password_wrong_format",
     [](MainWindow &window, Fixtures &fx) {
         auto *screen = new ForgottenPasswordScreen(window.app(), kVaultIndex);
         window.navigator().push(screen);
         screen->findChild<QLineEdit *>(QStringLiteral("recoveryCodeField"))
             ->setText(shortCode(fx));
         screen->findChild<QPushButton *>(QStringLiteral("forgottenPasswordValidate"))->click();
     }},
});

} // namespace
} // namespace recovery_scenes
} // namespace trelvane::app::gallery::recovery_scenes
