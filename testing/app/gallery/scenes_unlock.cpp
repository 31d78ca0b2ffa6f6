// The master-password dialog: as it opens, after a wrong password, and while a blocked
// professional login counts down.
#include "app/features/vault_selection/password_dialog.h"
#include "app/features/vault_selection/vault_selection.h"
#include "app/shell/layer_host.h"
#include "exceptions/trelvane_core_exception.h"
#include "testing/app/gallery/gallery.h"

#include <QLineEdit>
#include <QPushButton>

namespace trelvane::app::gallery {
namespace {

// Types `password` into the open dialog and presses Continue.
void submit(MainWindow &window, const QString &password) {
    // Call this only once the dialog is open: it takes the top layer and uses the results of the
    // lookups directly. The field and the button are found by object name, so renaming either in
    // the dialog breaks the two scenes that submit.
    Layer *dialog = window.layers().top();
    dialog->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(password);
    dialog->findChild<QPushButton *>(QStringLiteral("passwordContinue"))->click();
}

TRELVANE_GALLERY_SCENES({
    {"unlock_password_dialog",
     [](MainWindow &window, Fixtures &fx) {
         // No password check is given, because this scene never presses Continue.
         PasswordDialogOptions options;
         options.vaultNameDescriptors = {fx(QStringLiteral("Family"), QStringLiteral("Famille"))};
         options.onForgotPasswordPressed = [] {};
         showPasswordDialog(&window, unlockTitle(), options);
     }},
    {"unlock_password_wrong",
     [](MainWindow &window, Fixtures &fx) {
         PasswordDialogOptions options;
         options.vaultNameDescriptors = {fx(QStringLiteral("Family"), QStringLiteral("Famille"))};
         options.onForgotPasswordPressed = [] {};
         // The refusal is returned inside the result rather than thrown, and the typed password is
         // ignored, so whatever submit enters counts as wrong.
         options.onCheckPassword = [](QString) -> QCoro::Task<PasswordCheckResult> {
             co_return PasswordCheckResult{std::make_exception_ptr(WrongMasterPasswordException())};
         };
         showPasswordDialog(&window, unlockTitle(), options);
         // The dialog must already be shown here, since submit works on the top layer.
         submit(window, QStringLiteral("not it"));
     }},
    {"unlock_password_blocked",
     [](MainWindow &window, Fixtures &fx) {
         PasswordDialogOptions options;
         options.vaultNameDescriptors = {
             fx(QStringLiteral("Acme Bank"), QStringLiteral("Banque Acme")),
             fx(QStringLiteral("ann@acme.example"), QStringLiteral("ann@acme.example"))};
         options.onCheckPassword = [](QString) -> QCoro::Task<PasswordCheckResult> {
             // The end of the block is worked out when the check runs, not when the options are
             // filled in, so the countdown starts from about 1 minute 31 seconds however long the
             // dialog took to open. The time is in UTC.
             co_return PasswordCheckResult{std::make_exception_ptr(
                 AuthBlockedException(QDateTime::currentDateTimeUtc().addSecs(91)))};
         };
         showPasswordDialog(&window, unlockTitle(), options);
         submit(window, QStringLiteral("not it"));
     }},
});

} // namespace
} // namespace trelvane::app::gallery
