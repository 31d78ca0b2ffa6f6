// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "red_evora_reset_password_screen.h"

#include "api/trelvane_pro_api.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/master_password/create_password_screen.h"
#include "app/features/pro_reset/reset_request_form.h"
#include "app/features/vault/vault_screen.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "trelvane_core.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace trelvane::app {

namespace {

// Overwrites a secret text in place once the flow ends, so that it does not linger in freed
// memory.
struct ResetWipedOnExit {
    QString &text;
    ~ResetWipedOnExit() {
        text.fill(QChar(0));
        text.clear();
    }
};

} // namespace

RedEvoraResetPasswordScreen::RedEvoraResetPasswordScreen(AppContext &app, std::int64_t vaultIndex,
                                                         QWidget *parent)
    : AppBarScreen(app, tr("Trelvane PRO password reset"), parent), m_app(app),
      m_vaultIndex(vaultIndex), m_form(new ResetRequestForm) {
    setObjectName(QStringLiteral("redEvoraResetPasswordScreen"));
    m_form->column()->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("redEvoraResetPasswordScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_form);
    body()->addWidget(scroll, 1);

    connect(m_form, &ResetRequestForm::requestPressed, this,
            &RedEvoraResetPasswordScreen::onRequestResetPressed);
    connect(m_form, &ResetRequestForm::verifyPressed, this,
            &RedEvoraResetPasswordScreen::onVerifyCodePressed);
}

RedEvoraResetPasswordScreen::~RedEvoraResetPasswordScreen() {
    // A good code left the old master password with the vault's server client. When no new
    // password was applied the vault is still locked: the old one is dropped with the page
    // rather than kept in memory for nothing.
    if (!m_recovered || m_updating) {
        return;
    }
    try {
        const auto controller = TrelvaneCore::instance(m_app.core()).redEvora(m_vaultIndex);
        if (controller && !controller->hasContent()) {
            controller->proApi().setMasterPassword(std::nullopt);
        }
    } catch (...) {
        // The vault was removed meanwhile: its client went with it.
    }
}

bool RedEvoraResetPasswordScreen::stillShown() const {
    return m_app.navigator().pages().contains(const_cast<RedEvoraResetPasswordScreen *>(this));
}

void RedEvoraResetPasswordScreen::onRequestResetPressed() {
    if (m_running) {
        return;
    }
    runDetached(m_app.core(), requestReset());
}

void RedEvoraResetPasswordScreen::onVerifyCodePressed(const QString &code) {
    if (m_running) {
        return;
    }
    runDetached(m_app.core(), verifyCode(code));
}

QCoro::Task<void> RedEvoraResetPasswordScreen::requestReset() {
    QPointer<RedEvoraResetPasswordScreen> self = this;
    m_running = true;
    struct Running {
        QPointer<RedEvoraResetPasswordScreen> screen;
        ~Running() {
            if (screen) {
                screen->m_running = false;
            }
        }
    } running{self};
    std::shared_ptr<RedEvoraOrchestrator> controller;
    try {
        controller = TrelvaneCore::instance(m_app.core()).redEvora(m_vaultIndex);
    } catch (...) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(std::current_exception()));
        co_return;
    }
    auto requesting = controller->requestPasswordReset();
    const auto requested = co_await runWithLoading(std::move(requesting));
    if (requested.isFailure()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(requested.failure().exception())
                .value_or(QString()));
        co_return;
    }
    TrelvaneNotifications::success(resetRequestStatusText(requested.value()));
}

QCoro::Task<void> RedEvoraResetPasswordScreen::verifyCode(QString code) {
    QPointer<RedEvoraResetPasswordScreen> self = this;
    AppContext &app = m_app;
    m_running = true;
    struct Running {
        QPointer<RedEvoraResetPasswordScreen> screen;
        ~Running() {
            if (screen) {
                screen->m_running = false;
            }
        }
    } running{self};
    const ResetWipedOnExit codeWiped{code};
    std::shared_ptr<RedEvoraOrchestrator> controller;
    try {
        controller = TrelvaneCore::instance(app.core()).redEvora(m_vaultIndex);
    } catch (...) {
        TrelvaneNotifications::error(resetVerifyFailureText(std::current_exception()));
        co_return;
    }
    auto verifying = controller->verifyResetToken(code);
    const auto verified = co_await runWithLoading(std::move(verifying));
    if (verified.isFailure()) {
        // The error's own text: the class of the refusal (not yet approved, wrong code...),
        // never the code.
        TrelvaneNotifications::error(resetVerifyFailureText(verified.failure().pointer()));
        co_return;
    }
    if (!self) {
        // The page went while the code was checked: nobody will choose a new password.
        if (!controller->hasContent()) {
            controller->proApi().setMasterPassword(std::nullopt);
        }
        co_return;
    }
    m_recovered = true;
    if (!stillShown()) {
        co_return;
    }
    co_await defineNewPassword();
}

QCoro::Task<void> RedEvoraResetPasswordScreen::defineNewPassword() {
    QPointer<RedEvoraResetPasswordScreen> self = this;
    AppContext &app = m_app;
    const std::int64_t vaultIndex = m_vaultIndex;
    auto *choosing = new CreatePasswordScreen(app, tr("Choose a master password"), true);
    const QVariant chosen = co_await app.navigator().pushForResult(choosing);
    if (!self || !stillShown() || !chosen.isValid() || chosen.toString().isEmpty()) {
        co_return;
    }
    QString password = chosen.toString();
    const ResetWipedOnExit passwordWiped{password};
    std::shared_ptr<RedEvoraOrchestrator> controller;
    try {
        controller = TrelvaneCore::instance(app.core()).redEvora(vaultIndex);
    } catch (...) {
        TrelvaneNotifications::error(
            tr("The password could not be set") + QStringLiteral(": ") +
            TrelvaneCoreExceptionTranslations::t(std::current_exception()));
        co_return;
    }
    // Its non-fatal errors (a copy that could not be refreshed) leave the new password working.
    auto updating = controller->updateMasterPasswordFromLockedVault(password);
    // The update logs in with the recovered password: a page going meanwhile leaves it alone.
    m_updating = true;
    const auto updated = co_await runWithLoading(std::move(updating));
    if (self) {
        m_updating = false;
    }
    if (updated.isFailure()) {
        if (!self && !controller->hasContent()) {
            // The page that would have let the person try again is gone.
            controller->proApi().setMasterPassword(std::nullopt);
        }
        if (self && stillShown()) {
            TrelvaneNotifications::error(
                tr("The password could not be set") + QStringLiteral(": ") +
                TrelvaneCoreExceptionTranslations::t(updated.failure().exception())
                    .value_or(QString()));
        }
        co_return;
    }
    if (self) {
        m_recovered = false;
    }
    TrelvaneNotifications::success(tr("Password saved"));
    if (!self || !stillShown()) {
        co_return;
    }
    app.navigator().popToRoot();
    app.setCurrentVault({true, vaultIndex});
    app.navigator().push(new VaultScreen(app, VaultScreen::Options()));
}

} // namespace trelvane::app
