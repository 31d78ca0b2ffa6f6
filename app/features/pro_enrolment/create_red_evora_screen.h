#pragma once
// The first step of enrolling this device in an organisation's professional vault: the address
// of the organisation's server, typed or taken from a set-up link.
//
// The enrolment, as a person drives it (accessible names in quotes, keyboard paths after "->"):
//   Vault list: "Add a vault" -> page "Vault setup": the card "PRO vault", then "Continue".
//     With a machine policy naming the organisation, the address step is skipped (the overlay
//     reads "Verifying <organisation>...") and the e-mail step opens.
//   Address step (object name "createRedEvoraScreen"): the field "PRO setup URL" has the focus
//     on arrival -> type the address, Enter (or the button "Continue"). "Back" returns, "Close"
//     goes back to the vault list, "Scan" is shown disabled. A field check ("This field is
//     required", "Invalid url") shows under the field, a server's refusal in red below it; the
//     overlay reads "Verifying <organisation>..." while the organisation is checked. A set-up
//     link ("trelvane://pro-setup?url=...") opens this step filled in and continues by itself.
//   E-mail step ("redEvoraSetupScreen"): heading "PRO vault setup", the organisation's name, the
//     field "Type your pro email" focused -> type the address, Enter (or "Continue"); "Back".
//     Checks "This field is required", "Invalid email"; a refusal shows in red under the note.
//     An authorised device returns to the vault list, which opens the new vault once.
//   Code step ("emailConfirmationScreen", title "Email verification"): the field
//     "Verification code" focused -> type the mailed code, Enter (or "Validate"). A wrong code
//     shows in red under the field; "Send me another email" mails a new code, empties the field,
//     focuses it again and shows the toast "Email sent". The bar's "Back" keeps the vault: it
//     waits in the vault list for its code. Success returns to the vault list, which opens the
//     vault once.

#include "app/shell/navigator.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;

namespace trelvane::app {

class AppContext;
class CreateVaultScaffold;

// The overlay message while the organisation is checked.
QString verifyingOrganisationMessage(const QString &bankName);

class CreateRedEvoraScreen : public Screen {
    Q_OBJECT
  public:
    // With `url` (from a set-up link) the screen continues by itself once shown.
    explicit CreateRedEvoraScreen(AppContext &app, std::optional<QString> url = std::nullopt,
                                  QWidget *parent = nullptr);

    // Nothing for an acceptable address, else "This field is required" or "Invalid url".
    static std::optional<QString> urlValidator(const QString &text);

    QLineEdit *urlField() const { return m_field; }
    // The field check's message, hidden while there is none.
    QLabel *fieldError() const { return m_fieldError; }
    // Why the server or the organisation check refused, hidden while there is nothing to say.
    QLabel *errorText() const { return m_error; }
    CreateVaultScaffold *scaffold() const { return m_scaffold; }
    bool isBusy() const { return m_busy; }

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void onContinue();
    // Asks the organisation's configuration at the field's address, follows a move it names,
    // then has the organisation checked.
    QCoro::Task<void> request();
    void setError(const std::optional<QString> &text);
    bool isMounted() const;

    AppContext &m_app;
    std::optional<QString> m_url;
    CreateVaultScaffold *m_scaffold = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_fieldError = nullptr;
    QLabel *m_error = nullptr;
    bool m_busy = false;
    bool m_shown = false;
};

} // namespace trelvane::app
