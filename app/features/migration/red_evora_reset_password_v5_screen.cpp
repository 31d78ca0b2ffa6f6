// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "red_evora_reset_password_v5_screen.h"

#include "app/desktop/clipboard_copy.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/items/note_card.h"
#include "app/features/pro_reset/reset_request_form.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/utils/text_utils.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/obscure_text_button.h"
#include "app/widgets/tile_card.h"
#include "migrations/from_v5_to_v6/legacy_red_evora.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace trelvane::app {

// The third step is built up front and stays hidden until showPassword fills it. m_hidden starts
// true, so the first recovered password appears masked. The form is created without a parent and
// gets its owner only when the scroll area takes it in setWidget.
RedEvoraResetPasswordV5Screen::RedEvoraResetPasswordV5Screen(
    AppContext &app, std::shared_ptr<RedEvoraV5ForgottenPasswordInterface> vault, QWidget *parent)
    : AppBarScreen(app, tr("Trelvane PRO password reset"), parent), m_app(app),
      m_vault(std::move(vault)), m_form(new ResetRequestForm),
      m_hidden(new BoolNotifier(true, this)) {
    setObjectName(QStringLiteral("redEvoraResetPasswordV5Screen"));

    m_recoveredStep = new QWidget(m_form);
    m_recoveredStep->setObjectName(QStringLiteral("resetRecoveredStep"));
    auto *step = new QVBoxLayout(m_recoveredStep);
    step->setContentsMargins(0, 24, 0, 0);
    step->setSpacing(8);
    step->addWidget(resetStepHeading(tr("3. Your password has been recovered:"),
                                     QStringLiteral("resetRecoveredHeading"), m_recoveredStep));
    const QString label = tr("Password");
    auto *title = tileCardTitle(label);
    title->setObjectName(QStringLiteral("resetRecoveredTitle"));
    m_subtitle = new TileCardTextSubtitle(QString());
    m_subtitle->setObjectName(QStringLiteral("resetRecoveredPassword"));
    m_reveal = new ObscureTextButton(m_hidden, 20, label.toLower());
    m_reveal->setObjectName(QStringLiteral("resetRecoveredReveal"));
    // Starts without a value: showPassword sets it and wipePassword takes it away again.
    m_copy = new ClipboardButton(std::nullopt, label, true);
    m_copy->setObjectName(QStringLiteral("resetRecoveredCopy"));
    m_card = new TileCard(
        title, m_subtitle,
        [this, label] {
            // The card exists before any code is accepted, so the password is looked up at the
            // click instead of being captured when the card is built.
            if (m_password) {
                runDetached(m_app.core(), copyToClipboard(m_password, label, true));
            }
        },
        {m_reveal, m_copy}, m_recoveredStep);
    m_card->setObjectName(QStringLiteral("resetRecoveredCard"));
    m_card->area()->setAccessibleName(label);
    // Tab reaches the card before its buttons, as they show.
    QWidget::setTabOrder(m_form->verifyButton(), m_card->area());
    // Each call only places its second widget after its first; together the three calls chain
    // "Verify code", the card, the eye and the copy button.
    QWidget::setTabOrder(m_card->area(), m_reveal);
    QWidget::setTabOrder(m_reveal, m_copy);
    step->addWidget(m_card);
    m_recoveredStep->hide();
    m_form->column()->addWidget(m_recoveredStep);
    m_form->column()->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("redEvoraResetPasswordV5Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_form);
    body()->addWidget(scroll, 1);

    connect(m_form, &ResetRequestForm::requestPressed, this,
            &RedEvoraResetPasswordV5Screen::onRequestResetPressed);
    connect(m_form, &ResetRequestForm::verifyPressed, this,
            &RedEvoraResetPasswordV5Screen::onVerifyCodePressed);
    connect(m_hidden, &BoolNotifier::changed, this, [this] { refreshPassword(); });
    // The way back must also work while the page stands above a dialog (see goBack).
    QObject::disconnect(backButton(), &QToolButton::clicked, this, nullptr);
    // Must follow the disconnect above, which drops every connection from this signal to the page
    // and would take this one too.
    connect(backButton(), &QToolButton::clicked, this, &RedEvoraResetPasswordV5Screen::goBack);
}

// Leaving the stack hides the page first, which puts it back beneath the layers.
RedEvoraResetPasswordV5Screen::~RedEvoraResetPasswordV5Screen() {
    // Runs while the child widgets still exist: wipePassword writes to m_copy, which the base
    // QWidget destructor deletes later.
    wipePassword();
}

bool RedEvoraResetPasswordV5Screen::isPasswordHidden() const {
    return m_hidden->value();
}

// m_running is shared with onVerifyCodePressed, so neither button starts anything while a request
// or a verification is under way.
void RedEvoraResetPasswordV5Screen::onRequestResetPressed() {
    if (m_running) {
        return;
    }
    runDetached(m_app.core(), requestReset());
}

void RedEvoraResetPasswordV5Screen::onVerifyCodePressed(const QString &code) {
    if (m_running) {
        return;
    }
    runDetached(m_app.core(), verifyCode(code));
}

// The page can be destroyed during the await. What follows it therefore works with locals and
// static calls and touches no member.
QCoro::Task<void> RedEvoraResetPasswordV5Screen::requestReset() {
    QPointer<RedEvoraResetPasswordV5Screen> self = this;
    // The flow keeps the vault object alive even if the page goes.
    const std::shared_ptr<RedEvoraV5ForgottenPasswordInterface> vault = m_vault;
    m_running = true;
    // Clears m_running whichever way the coroutine ends, an exception included. It goes through
    // the QPointer because the page may be gone by then.
    struct Running {
        QPointer<RedEvoraResetPasswordV5Screen> screen;
        ~Running() {
            if (screen) {
                screen->m_running = false;
            }
        }
    } running{self};
    auto requesting = vault->requestPasswordReset();
    const auto requested = co_await runWithLoading(std::move(requesting));
    if (requested.isFailure()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(requested.failure().exception())
                .value_or(QString()));
        co_return;
    }
    TrelvaneNotifications::success(resetRequestStatusText(requested.value()));
}

// Takes the code by value: the caller holds only a reference, which a suspended coroutine could
// outlive.
QCoro::Task<void> RedEvoraResetPasswordV5Screen::verifyCode(QString code) {
    QPointer<RedEvoraResetPasswordV5Screen> self = this;
    const std::shared_ptr<RedEvoraV5ForgottenPasswordInterface> vault = m_vault;
    m_running = true;
    struct Running {
        QPointer<RedEvoraResetPasswordV5Screen> screen;
        ~Running() {
            if (screen) {
                screen->m_running = false;
            }
        }
    } running{self};
    auto verifying = vault->verifyResetTokenV5(code);
    code.fill(QChar(0));
    auto verified = co_await runWithLoading(std::move(verifying));
    // A rejected code returns before showPassword, so a password recovered by an earlier code
    // stays on the card.
    if (verified.isFailure()) {
        TrelvaneNotifications::error(resetVerifyFailureText(verified.failure().pointer()));
        co_return;
    }
    QString &password = verified.value();
    // If the page was closed during the await, the result is shown nowhere and the flow ends
    // quietly.
    if (self) {
        self->showPassword(password);
    }
    password.fill(QChar(0));
}

// Replaces any earlier password. m_hidden is left as it is, so a second accepted code shows its
// password unmasked if the eye was left open.
void RedEvoraResetPasswordV5Screen::showPassword(QString password) {
    wipePassword();
    m_password = std::move(password);
    m_copy->setValue(m_password);
    refreshPassword();
    m_recoveredStep->show();
}

// Runs after each change of the password and each toggle of m_hidden. The card's text is derived
// from these two and is set nowhere else once the page is built.
void RedEvoraResetPasswordV5Screen::refreshPassword() {
    const QString text = m_password.value_or(QString());
    m_subtitle->setFullText(m_hidden->value() ? StringX::hideCharacters(text) : text);
}

// Can be called repeatedly: without a password it returns at once, which covers the first
// showPassword and a page closed before any code was accepted.
void RedEvoraResetPasswordV5Screen::wipePassword() {
    if (!m_password) {
        return;
    }
    // Emptied together with m_password, so that the copy button and the card agree on having
    // nothing to copy.
    m_copy->setValue(std::nullopt);
    m_password->fill(QChar(0));
    m_password.reset();
}

void RedEvoraResetPasswordV5Screen::goBack() {
    Navigator &navigator = m_app.navigator();
    // After a pop another page is current; a late second press would otherwise pop that one as
    // well.
    if (navigator.current() != this) {
        return;
    }
    if (!m_lifted) {
        navigator.maybePop();
        return;
    }
    // A back request would close the dialog beneath (the navigator's top layer) instead of
    // leaving this page.
    if (!m_app.loading().isLoading()) {
        // Popping directly skips the back request, hence the loading check made here: the page
        // stays while an operation is running.
        navigator.pop();
    }
}

void RedEvoraResetPasswordV5Screen::keyPressEvent(QKeyEvent *event) {
    // Escape in the code field is the field's, as everywhere in the window.
    const auto *line = qobject_cast<const QLineEdit *>(focusWidget());
    const bool inField = event->key() == Qt::Key_Escape && line && !line->isReadOnly();
    // Without a lift both keys go to AppBarScreen. With one, Key_Back leaves even from the code
    // field, since inField is computed for Escape alone.
    if (m_lifted && !inField && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back)) {
        event->accept();
        goBack();
        return;
    }
    AppBarScreen::keyPressEvent(event);
}

void RedEvoraResetPasswordV5Screen::showEvent(QShowEvent *event) {
    AppBarScreen::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored; they change nothing in the stacking. With no layer open there is nothing to rise
    // above.
    if (!event->spontaneous() && m_app.layers().count() > 0) {
        liftAboveLayers();
    }
}

void RedEvoraResetPasswordV5Screen::hideEvent(QHideEvent *event) {
    AppBarScreen::hideEvent(event);
    // Minimising the window must not drop the page beneath the dialog, so only hides made by the
    // application count.
    if (!event->spontaneous()) {
        returnBeneathLayers();
    }
}

void RedEvoraResetPasswordV5Screen::liftAboveLayers() {
    if (m_lifted) {
        return;
    }
    LayerHost &layers = m_app.layers();
    // The page's frame: the navigator's ancestor that is the layers' sibling.
    QWidget *frame = &m_app.navigator();
    // raise() reorders siblings only, so the climb stops at the ancestor sharing the layers'
    // parent. If there is none, frame ends up null and the page stays where it is.
    while (frame && frame->parentWidget() != layers.parentWidget()) {
        frame = frame->parentWidget();
    }
    if (!frame) {
        return;
    }
    // Serves both as the "is lifted" flag and as the widget to put back. As a QPointer it turns
    // null if the frame is destroyed.
    m_lifted = frame;
    frame->raise();
    // Through the covers' bookkeeping, so that the loading overlay, when it goes, gives the page
    // back enabled.
    uncover(frame, "layers");
    // The loading overlay and the toasts stay above everything.
    for (const char *name : {"loadingOverlay", "toastHost"}) {
        // The order of the names matters: each raise goes on top of the previous one, so the
        // toasts end above the loading overlay. Only direct children are searched, as only
        // siblings of the frame can be stacked against it.
        if (auto *widget = frame->parentWidget()->findChild<QWidget *>(
                QString::fromLatin1(name), Qt::FindDirectChildrenOnly)) {
            widget->raise();
        }
    }
    m_form->requestButton()->setFocus(Qt::OtherFocusReason);
}

void RedEvoraResetPasswordV5Screen::returnBeneathLayers() {
    if (!m_lifted) {
        return;
    }
    // Kept in a local because m_lifted is cleared first; from then on the page counts as not
    // lifted.
    QPointer<QWidget> frame = m_lifted;
    m_lifted = nullptr;
    frame->lower();
    LayerHost &layers = m_app.layers();
    // Undoes the uncover of liftAboveLayers, but only while a layer is still open; otherwise
    // nothing would be above the frame to justify covering it.
    if (layers.count() > 0) {
        cover(frame, "layers");
    }
    // Hands the keyboard back to the dialog that is on top again.
    if (Layer *top = layers.top()) {
        top->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace trelvane::app
