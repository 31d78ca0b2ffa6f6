#pragma once
// The master password of a legacy professional vault, retrieved through the organisation's reset
// procedure before migrating or opening it read-only.
//
// The page (object name "redEvoraResetPasswordV5Screen", app bar "Trelvane PRO password reset")
// shows the two steps of the professional reset, then, once a code was accepted, "3. Your
// password has been recovered:" and a card "Password" whose text is one "*" per character until
// the eye button reveals it; the copy button and a click on the card copy it as a secret. The
// person then types it into the password dialog left open below: while this page shows it stands
// above that dialog, and leaving it (Back, Escape) shows the dialog again.
//
// Accessible names (journeys): the back arrow "Back"; push buttons "Request reset" and "Verify
// code"; the text field "Reset code received by email"; then the card "Password" (a click copies),
// the eye "Show password" / "Hide password" and the copy button "Copy Password".
// Keyboard: Tab goes Back, "Request reset", the code field, "Verify code", then the card, the eye
// and the copy button; Space presses the focused one (Enter too on the card); Enter in the code
// field verifies it; Escape leaves the page (never the dialog below) unless the loading overlay
// shows.

#include "app/widgets/app_bar_screen.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;

namespace trelvane {
class RedEvoraV5ForgottenPasswordInterface;
}

namespace trelvane::app {

class AppContext;
class BoolNotifier;
class ClipboardButton;
class ObscureTextButton;
class ResetRequestForm;
class TileCard;
class TileCardTextSubtitle;

class RedEvoraResetPasswordV5Screen : public AppBarScreen {
    Q_OBJECT
  public:
    // `vault` is the legacy vault of the flow that pushed the screen; the screen shares it.
    RedEvoraResetPasswordV5Screen(AppContext &app,
                                  std::shared_ptr<RedEvoraV5ForgottenPasswordInterface> vault,
                                  QWidget *parent = nullptr);
    ~RedEvoraResetPasswordV5Screen() override;

    ResetRequestForm *form() const { return m_form; }
    // The third step: absent until a code was accepted.
    QWidget *recoveredStep() const { return m_recoveredStep; }
    TileCard *passwordCard() const { return m_card; }
    TileCardTextSubtitle *passwordText() const { return m_subtitle; }
    ObscureTextButton *revealButton() const { return m_reveal; }
    ClipboardButton *copyButton() const { return m_copy; }
    bool isPasswordHidden() const;
    bool hasRecoveredPassword() const { return m_password.has_value(); }

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    void onRequestResetPressed();
    void onVerifyCodePressed(const QString &code);
    QCoro::Task<void> requestReset();
    QCoro::Task<void> verifyCode(QString code);
    void showPassword(QString password);
    void refreshPassword();
    void wipePassword();
    void goBack();
    // While a layer (the password dialog that pushed this page) is open, the page is lifted
    // above it and usable; it goes back beneath when the page stops showing.
    void liftAboveLayers();
    void returnBeneathLayers();

    AppContext &m_app;
    std::shared_ptr<RedEvoraV5ForgottenPasswordInterface> m_vault;
    ResetRequestForm *m_form;
    QWidget *m_recoveredStep;
    BoolNotifier *m_hidden;
    TileCardTextSubtitle *m_subtitle;
    ObscureTextButton *m_reveal;
    ClipboardButton *m_copy;
    TileCard *m_card;
    std::optional<QString> m_password;
    QPointer<QWidget> m_lifted;
    bool m_running = false;
};

} // namespace trelvane::app
