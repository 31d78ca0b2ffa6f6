// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "vault_pairing_screen.h"

#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_creation/create_vault_scaffold.h"
#include "app/features/vault_selection/password_dialog.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/utils/input_formatters.h"
#include "app/utils/validators.h"
#include "app/widgets/qr_button.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/physical_data_transfer/device_pairing_data_to_transfer.h"
#include "features/physical_data_transfer/physical_transfer_methods.h"
#include "trelvane_core.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace trelvane::app {

namespace {

// The server's answer to a transfer fetched once already.
bool isConsumedTransfer(const CoreFailure &failure) {
    // The cast gives null when the failure is of another type, so the text is compared only for an
    // OtherAPIException. One carrying "already_consumed" gives true; one with any other text gives
    // false, and check() then shows the failure's own translation.
    const auto *refusal = failure.as<OtherAPIException>();
    return refusal && refusal->error() == QStringLiteral("already_consumed");
}

} // namespace

// Also shown once the fetch has succeeded and the pairing stops later, at the password, the name
// or the creation: the server hands a transfer out once, so the typed code is spent by then.
QString VaultPairingScreen::consumedTransferText() {
    return tr("This code can no longer be used. Generate a new code on your other device and "
              "start the pairing again.");
}

// An empty optional means the user will type the code; a value fills the field here and makes
// showEvent() start the check without a click.
VaultPairingScreen::VaultPairingScreen(AppContext &app, std::optional<QString> code,
                                       QWidget *parent)
    : Screen(parent), m_app(app), m_code(std::move(code)) {
    setObjectName(QStringLiteral("vaultPairingScreen"));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *heading =
        new QLabel(tr("Pairing of this device with an existing vault on another device"), content);
    heading->setObjectName(QStringLiteral("vaultPairingHeading"));
    heading->setProperty("role", QStringLiteral("title"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setStyleSheet(QStringLiteral("font-size: 22px; color: #2C5384;"));
    column->addWidget(heading);

    auto *instructions = new QLabel(
        tr("To generate a code\n - Go to the \"Synchronized devices\" tab of the source device and "
           "click on the icon at the bottom right.\n - Then on Generate a synchronization code\n - "
           "Copy or scan the synchronization code below"),
        content);
    instructions->setObjectName(QStringLiteral("vaultPairingInstructions"));
    instructions->setTextFormat(Qt::PlainText);
    instructions->setWordWrap(true);
    column->addWidget(instructions);

    auto *label = new QLabel(tr("Code"), content);
    label->setObjectName(QStringLiteral("pairingCodeLabel"));
    label->setTextFormat(Qt::PlainText);
    m_field = new QLineEdit(content);
    m_field->setObjectName(QStringLiteral("pairingCodeField"));
    m_field->setAccessibleName(tr("Code"));
    m_field->setPlaceholderText(tr("XXXXXXXX-XXXXXXXX-XXXXXXXX"));
    // A code is no word: nothing to correct, complete or capitalise.
    m_field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                                 Qt::ImhSensitiveData);
    label->setBuddy(m_field);
    // A link's code enters as it came; the mask acts on what is typed afterwards.
    m_field->setText(m_code.value_or(QString()));
    usePairingCodeFormatting(m_field);
    // Enter and the Continue button both end in onContinue(), so the same validation and the same
    // m_checking test apply to both.
    connect(m_field, &QLineEdit::returnPressed, this, &VaultPairingScreen::onContinue);
    m_scan = new QRButton(content);
    m_scan->setObjectName(QStringLiteral("pairingCodeScan"));
    m_error = new QLabel(content);
    m_error->setObjectName(QStringLiteral("pairingCodeError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("color: #B00020; font-size: 12px;"));
    m_error->hide();

    auto *field = new QVBoxLayout;
    field->setSpacing(4);
    field->addWidget(label);
    field->addWidget(m_field);
    field->addWidget(m_error);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    // Aligned to the top so the button stays level with the label and field when the error line
    // appears and makes the column beside it taller.
    row->addWidget(m_scan, 0, Qt::AlignTop);
    row->addLayout(field, 1);
    column->addLayout(row);

    // Both callbacks capture this. The layout below makes the scaffold a child of the screen, so
    // it is destroyed with the screen they point to.
    m_scaffold = new CreateVaultScaffold(
        app, tr("Back"), [this] { m_app.navigator().pop(); }, tr("Continue"),
        [this] { onContinue(); }, content, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
}

VaultPairingScreen::~VaultPairingScreen() = default;

void VaultPairingScreen::showEvent(QShowEvent *event) {
    Screen::showEvent(event);
    // A widget gets a show event each time it becomes visible again. Without the flag, a later one
    // would take the focus back and submit the link's code a second time.
    if (m_linkChecked) {
        return;
    }
    m_linkChecked = true;
    m_field->setFocus();
    if (m_code) {
        // Once, after the first frame: the link's code is checked as Continue would.
        QTimer::singleShot(0, this, &VaultPairingScreen::onContinue);
    }
}

// Tells whether the screen is still among the navigator's pages, which a non-null QPointer does
// not prove: the object can outlive its place there. The const_cast only matches the list's
// pointer type; nothing is modified.
bool VaultPairingScreen::isMounted() const {
    return m_app.navigator().pages().contains(const_cast<VaultPairingScreen *>(this));
}

void VaultPairingScreen::onContinue() {
    const QString code = m_field->text();
    const std::optional<QString> fault = transferCodeValidator(code);
    // A valid code gives no fault, so this clears and hides the message of an earlier try. It
    // happens before the m_checking test, so the label follows the field even while a request is
    // running.
    m_error->setText(fault.value_or(QString()));
    m_error->setVisible(fault.has_value());
    if (fault || m_checking) {
        return;
    }
    // A QCoro task runs at once up to its first suspension, so m_checking is already true when
    // this call returns and a second Continue during the fetch stops above.
    runDetached(m_app.core(), check(code));
}

// Fetches the encrypted vault once, then tries to open that same copy until it succeeds or the
// user gives up. With a master password mistyped once, it is decrypted three times (built-in
// password, wrong one, right one) but the server is asked only once. The code is taken by value
// because the caller's string is gone after the first suspension.
QCoro::Task<void> VaultPairingScreen::check(QString code) {
    // Becomes null if the screen is destroyed during a co_await. It must be tested after each one,
    // before any member is touched, including the reset of m_checking.
    QPointer<VaultPairingScreen> self = this;
    AppContext &app = m_app;
    m_checking = true;
    auto fetching = PhysicalTransferMethods::checkPhysicalDataTransferCode(
        app.core(), code, PhysicalDataTransferType::devicePairing);
    const Outcome<QString> fetched = co_await runWithLoading(std::move(fetching));
    if (!self) {
        co_return;
    }
    m_checking = false;
    if (fetched.isFailure()) {
        if (isConsumedTransfer(fetched.failure())) {
            // An earlier attempt took the vault from the server and stopped before the end.
            TrelvaneNotifications::error(consumedTransferText());
        } else {
            TrelvaneNotifications::error(
                TrelvaneCoreExceptionTranslations::t(fetched.failure().pointer()));
        }
        co_return;
    }
    // Kept in the coroutine for all the attempts below, since a second fetch of this code would be
    // refused as consumed.
    const QString encrypted = fetched.value();

    m_checking = true;
    // A vault without a password of its own travels under the built-in one.
    auto opening = PersoVaultOrchestrator::decryptPairingDataWithDefaultPassword(encrypted);
    Outcome<DevicePairingDataToTransfer> opened = co_await runWithLoading(std::move(opening));
    if (!self) {
        co_return;
    }
    m_checking = false;
    if (opened.isSuccess()) {
        co_await self->nameAndCreate(std::move(opened.value()), std::nullopt);
        co_return;
    }
    // These two failures mean that the built-in password does not fit, so they lead to the
    // password prompt without an error. Any other failure is shown and ends the attempt.
    if (!opened.failure().as<WrongMasterPasswordException>() &&
        !opened.failure().as<DecryptionException>()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(opened.failure().pointer()));
        co_return;
    }

    // The vault has a master password: asked until it opens the vault or the user gives up.
    for (;;) {
        QString title = tr("Type vault password");
        const std::optional<QString> password = co_await showPasswordDialog(this, title);
        // The screen may have left the navigator while the dialog was open; the pairing then ends
        // without a message.
        if (!self || !isMounted()) {
            co_return;
        }
        if (!password) {
            // The transfer is used up: the user is told so now rather than at the next try.
            TrelvaneNotifications::error(consumedTransferText());
            co_return;
        }
        m_checking = true;
        auto decrypting =
            PersoVaultOrchestrator::decryptPairingDataWithPassword(encrypted, *password);
        Outcome<DevicePairingDataToTransfer> decrypted =
            co_await runWithLoading(std::move(decrypting));
        if (!self) {
            co_return;
        }
        m_checking = false;
        if (decrypted.isSuccess()) {
            // The password that opened the data goes along, to be given to the new vault; the
            // built-in case above passes nullopt instead.
            co_await self->nameAndCreate(std::move(decrypted.value()), password);
            co_return;
        }
        // Whatever the failure, it is shown and the loop asks again.
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(decrypted.failure().pointer()));
    }
}

// Last step for both ways of opening the data: asks for a name, creates the vault and replaces
// this screen with it. The parameters are held by value, so they survive the wait for the dialog.
QCoro::Task<void> VaultPairingScreen::nameAndCreate(DevicePairingDataToTransfer data,
                                                    std::optional<QString> password) {
    QPointer<VaultPairingScreen> self = this;
    AppContext &app = m_app;
    const QString consumed = consumedTransferText();
    QString title = tr("Name of your vault");
    const std::optional<QString> name = co_await showTextEditionDialog(this, title);
    if (!self || !isMounted()) {
        co_return;
    }
    if (!name) {
        // The user stays here, with the code typed; that code is used up, though.
        TrelvaneNotifications::error(consumed);
        co_return;
    }
    m_checking = true;
    // The data and the password are moved away here, so creation can be tried only once per call;
    // a failure ends the pairing instead of asking for the name again.
    auto creating = TrelvaneCore::instance(app.core())
                        .vaultList()
                        .createPersoVaultByPairing(*name, std::move(data), std::move(password));
    const Outcome<PersoVaultPublicDescription> created =
        co_await runWithLoading(std::move(creating));
    if (!self) {
        co_return;
    }
    m_checking = false;
    if (created.isFailure()) {
        // Two messages: the cause, then the reminder that trying again takes a new code.
        TrelvaneNotifications::notifyMultiple(
            {{TrelvaneCoreExceptionTranslations::t(created.failure().pointer()),
              NotificationType::error},
             {consumed, NotificationType::error}});
        co_return;
    }
    const PersoVaultPublicDescription &vault = created.value();
    TrelvaneNotifications::success(tr("Vault %1 created").arg(vault.name()));
    // This takes the screen off the navigator, so from here on only locals are used: app, and
    // vault, which refers into the outcome held by the coroutine.
    app.navigator().popToRoot();
    // Set before the push, because VaultScreen is given no vault, only the context and its
    // options.
    app.setCurrentVault({false, vault.index()});
    const VaultScreen::Options options{.shouldPromptPasswordSetup = false, .isPairing = true};
    app.navigator().push(new VaultScreen(app, options));
}

} // namespace trelvane::app
