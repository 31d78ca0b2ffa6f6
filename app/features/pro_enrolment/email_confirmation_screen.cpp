// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "email_confirmation_screen.h"

#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/pro_enrolment/red_evora_setup_screen.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "trelvane_core.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <variant>

namespace trelvane::app {
namespace {

// The vault's description: the registry's list, else the controller the registry holds for it.
std::optional<RedEvoraPublicDescription> enrolledVault(CoreContext &core, std::int64_t index) {
    VaultListOrchestrator &registry = TrelvaneCore::instance(core).vaultList();
    // The list mixes kinds of vault in one variant. get_if gives null for the others, so an index
    // is compared among professional vaults only.
    for (const VaultDescription &description : registry.value()) {
        if (const auto *pro = std::get_if<RedEvoraPublicDescription>(&description)) {
            if (pro->index() == index) {
                // The description is returned as a copy, so the caller's value stays valid when
                // the registry's list changes.
                return *pro;
            }
        }
    }
    if (const auto *controller = registry.redEvoraOrchestrators().find(index)) {
        return (*controller)->description();
    }
    return std::nullopt;
}

// Looking the controller up inside the coroutine matters: if the lookup throws, the exception is
// stored in the task and comes back to validate() as a failed Outcome, like a refused code. The
// index and the code are taken by value, so they live in the coroutine's frame; `core` is a
// reference and has to outlive the task.
QCoro::Task<void> checkDeviceCode(CoreContext &core, std::int64_t index, QString code) {
    // This shared pointer keeps the controller alive across the await, even if the registry drops
    // the vault meanwhile.
    const std::shared_ptr<RedEvoraOrchestrator> controller =
        TrelvaneCore::instance(core).redEvora(index);
    co_await controller->checkDevice(std::move(code));
}

// Plain text is forced because these labels show an organisation's name, an address and error
// messages: markup in them appears as typed instead of being rendered.
QLabel *confirmationLabel(const QString &name, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Builds the page once and leaves the vault's own texts to refresh(). Enter in the field and the
// "Validate" button share onValidate(), so both pass through the same m_busy guard.
EmailConfirmationScreen::EmailConfirmationScreen(AppContext &app, std::int64_t vaultIndex,
                                                 QWidget *parent)
    : AppBarScreen(app, tr("Email verification"), parent), m_app(app), m_vaultIndex(vaultIndex) {
    setObjectName(QStringLiteral("emailConfirmationScreen"));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("emailConfirmationScroll"));
    // The content follows the viewport's width, which lets the word-wrapped labels break their
    // lines. With the horizontal bar switched off, wider content would be out of reach.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    scroll->setWidget(content);
    body()->addWidget(scroll);

    m_bank = confirmationLabel(QStringLiteral("emailConfirmationBankName"), content);
    m_bank->setProperty("role", QStringLiteral("title"));
    m_bank->setAlignment(Qt::AlignHCenter);
    m_bank->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold; color: #2C5384;"));
    column->addWidget(m_bank);
    m_email = confirmationLabel(QStringLiteral("emailConfirmationEmail"), content);
    m_email->setAlignment(Qt::AlignHCenter);
    m_email->setStyleSheet(QStringLiteral("font-size: 16px;"));
    column->addWidget(m_email);
    column->addSpacing(16);
    m_instructions = confirmationLabel(QStringLiteral("emailConfirmationInstructions"), content);
    column->addWidget(m_instructions);

    auto *label = new QLabel(tr("Verification code"), content);
    label->setObjectName(QStringLiteral("verificationCodeLabel"));
    label->setTextFormat(Qt::PlainText);
    m_field = new QLineEdit(content);
    m_field->setObjectName(QStringLiteral("verificationCodeField"));
    m_field->setAccessibleName(tr("Verification code"));
    m_field->setPlaceholderText(tr("xxxxxxxx"));
    // A code: nothing to correct or complete, and nothing for a keyboard to remember.
    m_field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                                 Qt::ImhSensitiveData);
    m_field->setMinimumHeight(40);
    label->setBuddy(m_field);
    connect(m_field, &QLineEdit::returnPressed, this, &EmailConfirmationScreen::onValidate);
    column->addWidget(label);
    column->addWidget(m_field);

    m_error = confirmationLabel(QStringLiteral("emailConfirmationError"), content);
    m_error->setStyleSheet(QStringLiteral("color: #B00020; font-size: 12px;"));
    m_error->hide();
    column->addWidget(m_error);

    m_validate = new QPushButton(tr("Validate"), content);
    m_validate->setObjectName(QStringLiteral("emailConfirmationValidate"));
    m_validate->setAccessibleName(tr("Validate"));
    m_validate->setAutoDefault(false);
    m_validate->setMinimumHeight(44);
    m_validate->setCursor(Qt::PointingHandCursor);
    connect(m_validate, &QPushButton::clicked, this, &EmailConfirmationScreen::onValidate);
    column->addWidget(m_validate);
    column->addStretch(1);

    m_resend = new QPushButton(tr("Send me another email"), content);
    m_resend->setObjectName(QStringLiteral("emailConfirmationResend"));
    m_resend->setAccessibleName(tr("Send me another email"));
    m_resend->setAutoDefault(false);
    m_resend->setMinimumHeight(44);
    m_resend->setCursor(Qt::PointingHandCursor);
    // Outlined: the teal border and text on nothing.
    m_resend->setStyleSheet(QStringLiteral("QPushButton { background-color: transparent; color: "
                                           "%1; border: 1px solid %1; }"
                                           "QPushButton:hover { background-color: "
                                           "rgba(0, 171, 169, 20); }")
                                .arg(colors::secondary.name()));
    connect(m_resend, &QPushButton::clicked, this, &EmailConfirmationScreen::onResend);
    column->addWidget(m_resend);

    // Passing `this` as the context ends the connection with the page, so the lambda cannot run on
    // a destroyed screen.
    connect(&TrelvaneCore::instance(app.core()).vaultList(), &VaultListOrchestrator::valueChanged,
            this, [this] { refresh(); });
    // The signal reports later changes only, so the first fill is done by hand, after the three
    // labels it writes to exist.
    refresh();
}

void EmailConfirmationScreen::showEvent(QShowEvent *event) {
    AppBarScreen::showEvent(event);
    // A page can be shown more than once. Only the first time moves the focus, so a later show
    // leaves it where the person put it.
    if (!m_shown) {
        m_shown = true;
        m_field->setFocus();
    }
}

// Runs at construction and at each change of the registry's list, and rereads the description by
// index every time rather than keeping a copy.
void EmailConfirmationScreen::refresh() {
    const std::optional<RedEvoraPublicDescription> vault =
        enrolledVault(m_app.core(), m_vaultIndex);
    if (!vault) {
        // Deleted meanwhile: the texts it showed stay until the page goes.
        return;
    }
    m_bank->setText(vault->config().bankName());
    m_email->setText(vault->email());
    m_instructions->setText(tr("Type here the code you received by email at ") + vault->email());
}

// No value empties and hides the label; any value shows it.
void EmailConfirmationScreen::setError(const std::optional<QString> &text) {
    m_error->setText(text.value_or(QString()));
    m_error->setVisible(text.has_value());
}

// The text is passed on as typed, even when empty: no check is made here, and the verdict is left
// to checkDevice().
void EmailConfirmationScreen::onValidate() {
    // validate() runs at once up to its first suspension and sets m_busy on the way, so a second
    // Enter during a check is dropped here.
    if (m_busy) {
        return;
    }
    setError(std::nullopt);
    runDetached(m_app.core(), validate(m_field->text()));
}

void EmailConfirmationScreen::onResend() {
    // The flag is shared with validate(), so a check and a new e-mail never run at the same time
    // from this page. The old error stays until resend() knows its result.
    if (m_busy) {
        return;
    }
    runDetached(m_app.core(), resend());
}

// Runs the check under the loading overlay, then takes one of three ways: success returns to the
// vault list, a revoked device loses its vault, and any other failure stays on the page for
// another try.
QCoro::Task<void> EmailConfirmationScreen::validate(QString code) {
    QPointer<EmailConfirmationScreen> self = this;
    // The context and the index are copied out of the page first, because leaving this page below
    // may end it while they are still needed.
    AppContext &app = m_app;
    const std::int64_t index = m_vaultIndex;
    m_busy = true;
    auto checking = checkDeviceCode(app.core(), index, std::move(code));
    const Outcome<void> checked = co_await runWithLoading(std::move(checking));
    // The page was destroyed during the await: no member may be touched, m_busy included.
    if (!self) {
        co_return;
    }
    // Released before the outcomes are told apart, otherwise a wrong code would leave both buttons
    // dead.
    m_busy = false;
    if (checked.isSuccess()) {
        returnToVaultListOpening(app, index);
        co_return;
    }
    // This case has to be tested before the general one below, which would merely show the text
    // under the field.
    if (checked.failure().as<ProDeviceRevokedException>()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(checked.failure().pointer()));
        // The pages are left before the deletion starts, so none stays open above the list for a
        // vault that is going away.
        app.navigator().popToRoot();
        // The organisation no longer knows this device: it revokes itself and the vault goes
        // from this device. Nobody waits; a failure reaches the error reporter.
        runDetached(
            app.core(),
            TrelvaneCore::instance(app.core()).vaultList().revokeAndDeleteRedEvora(index, true));
        co_return;
    }
    setError(TrelvaneCoreExceptionTranslations::t(checked.failure().pointer()));
}

// On failure the typed code is kept and only the error changes; the field is emptied only once a
// new e-mail has been sent.
QCoro::Task<void> EmailConfirmationScreen::resend() {
    QPointer<EmailConfirmationScreen> self = this;
    AppContext &app = m_app;
    m_busy = true;
    auto sending = TrelvaneCore::instance(app.core()).vaultList().resendEmail(m_vaultIndex);
    const Outcome<void> sent = co_await runWithLoading(std::move(sending));
    if (!self) {
        co_return;
    }
    m_busy = false;
    // runWithLoading() hands a failure back as a value, so it is examined here instead of being
    // caught.
    if (sent.isFailure()) {
        setError(TrelvaneCoreExceptionTranslations::t(sent.failure().pointer()));
        co_return;
    }
    setError(std::nullopt);
    m_field->clear();
    m_field->setFocus();
    TrelvaneNotifications::info(tr("Email sent"));
}

} // namespace trelvane::app
