// The password reset of a professional vault (empty, and with the empty code checked), and the
// legacy reset with a recovered password, still hidden.
#include "app/features/migration/red_evora_reset_password_v5_screen.h"
#include "app/features/pro_reset/red_evora_reset_password_screen.h"
#include "app/features/pro_reset/reset_request_form.h"
#include "migrations/from_v5_to_v6/legacy_red_evora.h"
#include "testing/app/gallery/gallery.h"

#include <QLineEdit>
#include <QPushButton>

namespace trelvane::app::gallery {
namespace pro_reset_scenes {
namespace {

// Nothing is read from the vault until a button is pressed: any index does.
constexpr std::int64_t kVaultIndex = 1;

// A legacy vault that accepts any code at once and gives back `password`.
class AcceptingLegacyVault : public RedEvoraV5ForgottenPasswordInterface {
  public:
    explicit AcceptingLegacyVault(QString password) : m_password(std::move(password)) {}
    QCoro::Task<PasswordResetRequestStatus> requestPasswordReset() override {
        co_return PasswordResetRequestStatus::mailSent;
    }
    QCoro::Task<QString> verifyResetTokenV5(QString) override { co_return m_password; }

  private:
    QString m_password;
};

TRELVANE_GALLERY_SCENES({
    {"pro_reset_empty",
     [](MainWindow &window, Fixtures &) {
         window.navigator().push(new RedEvoraResetPasswordScreen(window.app(), kVaultIndex));
     }},
    {"pro_reset_code_required",
     [](MainWindow &window, Fixtures &) {
         auto *screen = new RedEvoraResetPasswordScreen(window.app(), kVaultIndex);
         window.navigator().push(screen);
         // Checked only: nothing is sent for an empty code.
         screen->form()->verifyButton()->click();
     }},
    {"pro_reset_legacy_recovered",
     [](MainWindow &window, Fixtures &fx) {
         auto vault = std::make_shared<AcceptingLegacyVault>(
             fx(QStringLiteral("Autumn-Harbour-42"), QStringLiteral("Automne-Port-42")));
         auto *screen = new RedEvoraResetPasswordV5Screen(window.app(), vault);
         window.navigator().push(screen);
         screen->form()->codeField()->setText(
             fx(QStringLiteral("813305"), QStringLiteral("813305")));
         screen->form()->verifyButton()->click();
     }},
});

} // namespace
} // namespace pro_reset_scenes
} // namespace trelvane::app::gallery
