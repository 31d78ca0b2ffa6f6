// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "red_evora_setup_screen.h"

#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/pro_enrolment/email_confirmation_screen.h"
#include "app/features/vault_creation/create_vault_scaffold.h"
#include "app/features/vault_list/presentation/vault_list_screen.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/run_with_loading.h"
#include "app/theme/assets.h"
#include "app/utils/validators.h"
#include "trelvane_core.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace trelvane::app {

// The order counts: the stack is emptied down to its root first, then the root is given the index,
// so the list is already in front when it learns which vault to open. If the root is not a
// VaultListScreen, only the return happens. Callers should use nothing of their own page
// afterwards, as it has just been popped.
void returnToVaultListOpening(AppContext &app, std::int64_t vaultIndex) {
    app.navigator().popToRoot();
    if (auto *list = qobject_cast<VaultListScreen *>(app.navigator().root())) {
        list->initialRedEvoraIndex().set(vaultIndex);
    }
}

// The empty text is tested first so that it gets its own message instead of "Invalid email".
// Nothing is trimmed: a single space is not empty and goes on to the pattern.
std::optional<QString> RedEvoraSetupScreen::emailValidator(const QString &text) {
    if (text.isEmpty()) {
        return tr("This field is required");
    }
    // match() looks for the pattern anywhere in the text, so whether the whole address has to fit
    // depends on the anchors in emailRegExp() itself.
    if (!emailRegExp().match(text).hasMatch()) {
        return tr("Invalid email");
    }
    return std::nullopt;
}

// The configuration and the address are kept for the page's whole life because enrol() needs them
// at each attempt. Both parameters are moved from in the initialiser list, so the body must read
// m_config, not `config`.
RedEvoraSetupScreen::RedEvoraSetupScreen(AppContext &app, RedEvoraConfig config, QString url,
                                         QWidget *parent)
    : Screen(parent), m_app(app), m_config(std::move(config)), m_url(std::move(url)) {
    setObjectName(QStringLiteral("redEvoraSetupScreen"));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *icon = new QLabel(content);
    icon->setObjectName(QStringLiteral("proSetupIcon"));
    icon->setPixmap(
        Assets::appIcon128.image().scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    column->addWidget(icon, 0, Qt::AlignHCenter);

    auto *heading = new QLabel(tr("PRO vault setup"), content);
    heading->setObjectName(QStringLiteral("proSetupHeading"));
    heading->setProperty("role", QStringLiteral("title"));
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignHCenter);
    heading->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold; color: #2C5384;"));
    column->addWidget(heading);

    auto *bank = new QLabel(m_config.bankName(), content);
    bank->setObjectName(QStringLiteral("proSetupBankName"));
    // The name comes from the organisation's configuration; as plain text, any markup in it is
    // shown literally.
    bank->setTextFormat(Qt::PlainText);
    bank->setWordWrap(true);
    bank->setAlignment(Qt::AlignHCenter);
    bank->setStyleSheet(QStringLiteral("font-size: 18px;"));
    column->addWidget(bank);
    column->addSpacing(12);

    auto *label = new QLabel(tr("Type your pro email"), content);
    label->setObjectName(QStringLiteral("proEmailLabel"));
    label->setTextFormat(Qt::PlainText);
    m_field = new QLineEdit(content);
    m_field->setObjectName(QStringLiteral("proEmailField"));
    m_field->setAccessibleName(tr("Type your pro email"));
    m_field->setPlaceholderText(tr("camille@company.com"));
    m_field->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText |
                                 Qt::ImhNoAutoUppercase);
    m_field->setMinimumHeight(40);
    label->setBuddy(m_field);
    connect(m_field, &QLineEdit::returnPressed, this, &RedEvoraSetupScreen::onContinue);
    m_fieldError = new QLabel(content);
    m_fieldError->setObjectName(QStringLiteral("proEmailCheck"));
    m_fieldError->setTextFormat(Qt::PlainText);
    m_fieldError->setStyleSheet(QStringLiteral("color: #B00020; font-size: 12px;"));
    m_fieldError->hide();
    column->addWidget(label);
    column->addWidget(m_field);
    column->addWidget(m_fieldError);

    auto *note = new QLabel(
        tr("An e-mail will be sent to this address to confirm this device activation."), content);
    note->setObjectName(QStringLiteral("proEmailNote"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    column->addWidget(note);

    m_error = new QLabel(content);
    m_error->setObjectName(QStringLiteral("proSetupError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #B00020; font-size: 12px;"));
    m_error->hide();
    column->addWidget(m_error);

    // The form is finished before the scaffold receives it. "Back" pops the page without looking
    // at m_busy, so the page can be left during an enrolment; enrol() allows for that after its
    // await.
    m_scaffold = new CreateVaultScaffold(
        app, tr("Back"), [this] { m_app.navigator().pop(); }, tr("Continue"),
        [this] { onContinue(); }, content, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
}

void RedEvoraSetupScreen::showEvent(QShowEvent *event) {
    Screen::showEvent(event);
    // Only the first show sets the focus, so coming back to this page later does not move it.
    if (!m_shown) {
        m_shown = true;
        m_field->setFocus();
    }
}

void RedEvoraSetupScreen::setError(const std::optional<QString> &text) {
    m_error->setText(text.value_or(QString()));
    m_error->setVisible(text.has_value());
}

// Checks the address locally and starts enrol() only if it passes. An empty field, for example,
// shows "This field is required", takes the focus back and sends nothing.
void RedEvoraSetupScreen::onContinue() {
    if (m_busy) {
        return;
    }
    // An earlier refusal is cleared before the local check, so it never stands beside a new field
    // message.
    setError(std::nullopt);
    const QString email = m_field->text();
    const std::optional<QString> fault = emailValidator(email);
    // Written for both results: a valid address also removes the message left by the previous
    // attempt.
    m_fieldError->setText(fault.value_or(QString()));
    m_fieldError->setVisible(fault.has_value());
    if (fault) {
        m_field->setFocus();
        return;
    }
    runDetached(m_app.core(), enrol(email));
}

// Asks the registry to enrol the device, then goes to the vault list or to the code step,
// depending on the status returned.
QCoro::Task<void> RedEvoraSetupScreen::enrol(QString email) {
    QPointer<RedEvoraSetupScreen> self = this;
    AppContext &app = m_app;
    m_busy = true;
    // Only the e-mail is moved. m_url and m_config stay with the page, so a refused attempt can be
    // repeated with another address.
    auto enrolling = TrelvaneCore::instance(app.core())
                         .vaultList()
                         .initNonValidatedRedEvora(std::move(email), m_url, m_config);
    const auto enrolled = co_await runWithLoading(std::move(enrolling));
    if (!self) {
        co_return;
    }
    // Reset before the failure is handled, so that "Continue" works again after a refusal.
    m_busy = false;
    if (enrolled.isFailure()) {
        setError(TrelvaneCoreExceptionTranslations::t(enrolled.failure().pointer()));
        co_return;
    }
    const auto [status, index] = enrolled.value();
    // `self` only tells that the object still exists. A page may be off the stack and not yet
    // destroyed, and without this test it would push the code step over whatever is shown now.
    if (!app.navigator().pages().contains(this)) {
        // Left meanwhile: the vault waits in the vault list.
        co_return;
    }
    // An authorised device needs no code. Every other status leads to the code step below.
    if (status == DeviceAccessRequestResult::authorized) {
        returnToVaultListOpening(app, index);
        co_return;
    }
    // This page stays on the stack beneath the code step; a successful code later removes both
    // through popToRoot().
    app.navigator().push(new EmailConfirmationScreen(app, index));
}

} // namespace trelvane::app
