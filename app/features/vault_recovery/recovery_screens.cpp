// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "recovery_screens.h"

#include "api/perso_json.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_creation/create_vault_scaffold.h"
#include "app/features/vault_selection/password_dialog.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "app/utils/input_formatters.h"
#include "app/utils/validators.h"
#include "app/widgets/qr_button.h"
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/perso_vault_recovery.h"
#include "features/physical_data_transfer/physical_transfer_methods.h"
#include "features/trusted_contacts/data_backup.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "trelvane_core.h"
#include "utils/core_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace trelvane::app {
namespace {

// What the server answers for a transfer that was fetched before.
constexpr auto kTransferAlreadyConsumed = "already_consumed";

// Starts hidden; the validate() methods set its text and visibility together, so an empty error
// takes no room.
QLabel *recoveryErrorLine(const QString &objectName, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #B00020; font-size: 12px;"));
    label->hide();
    return label;
}

QLabel *recoveryParagraph(const QString &text, const QString &objectName, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Overwrites a secret text in place once nothing else shares it (the engine's copies are gone by
// then), so that it does not linger in freed memory.
struct RecoveryWipedOnExit {
    // A reference, so the wiped string must be declared before this object: locals are destroyed
    // in reverse order, and the text must still exist when the destructor runs.
    QString &text;
    ~RecoveryWipedOnExit() {
        // fill() keeps the length and so overwrites every character; clearing first would let the
        // buffer go with the text still in it.
        text.fill(QChar(0));
        text.clear();
    }
};

// An engine step's value, or its failure as it was raised (not yet turned into an engine error:
// a failure of another kind shows its own text).
template <typename T> struct RecoveryStep {
    // After recoveryCaught or recoveryCaughtVoid exactly one of the two is set: the value on
    // success, the failure otherwise.
    std::optional<T> value;
    std::exception_ptr failure;
};

// Turns a raised exception into an ordinary result. runWithLoading then sees a task that
// succeeded, and the caller finds the original exception in the step through recoveryFailureOf.
template <typename T> QCoro::Task<RecoveryStep<T>> recoveryCaught(QCoro::Task<T> operation) {
    RecoveryStep<T> step;
    try {
        T value = co_await std::move(operation);
        step.value = std::move(value);
    } catch (...) {
        step.failure = std::current_exception();
    }
    co_return step;
}

QCoro::Task<RecoveryStep<Done>> recoveryCaughtVoid(QCoro::Task<void> operation) {
    RecoveryStep<Done> step;
    try {
        co_await std::move(operation);
        // Done takes the place of the missing value, so that a void step is read the same way as
        // the others.
        step.value = Done();
    } catch (...) {
        step.failure = std::current_exception();
    }
    co_return step;
}

// runWithLoading never fails around a recoveryCaught step; the failure, if any, as raised.
template <typename T>
std::exception_ptr recoveryFailureOf(const Outcome<RecoveryStep<T>> &outcome) {
    // The outcome's own failure is looked at first, as there is no step to read in that case. A
    // null result means that the step succeeded, and its value may be dereferenced only then.
    return outcome.isFailure() ? outcome.failure().pointer() : outcome.value().failure;
}

// The failure is taken by value because the callers start this detached and may end before the
// report is written. Without a registered reporter nothing happens.
QCoro::Task<void> reportRecoveryFailure(CoreContext &core, std::exception_ptr failure) {
    if (auto reporter = core.registry().tryGet<ErrorReporter>()) {
        co_await reporter->reportException(traceHere(), std::move(failure));
    }
}

// The engine's message for an engine error, the failure's own text for any other.
QString recoveryFailureShown(const std::exception_ptr &failure) {
    // An exception_ptr cannot be inspected directly; throwing it again is the way to learn its
    // type. The pointer must not be null, which the callers check before they come here.
    try {
        std::rethrow_exception(failure);
    } catch (const TrelvaneCoreException &exception) {
        return recoveryCodeFailureText(exception);
    } catch (...) {
    }
    return errorText(failure);
}

} // namespace

// --- RecoveryCodeField -------------------------------------------------------------------------

RecoveryCodeField::RecoveryCodeField(QWidget *parent)
    : QWidget(parent), m_field(new QLineEdit(this)),
      m_error(recoveryErrorLine(QStringLiteral("recoveryCodeError"), this)) {
    setObjectName(QStringLiteral("recoveryCode"));
    auto *label = new QLabel(tr("Code"), this);
    label->setObjectName(QStringLiteral("recoveryCodeLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(m_field);
    m_field->setObjectName(QStringLiteral("recoveryCodeField"));
    m_field->setAccessibleName(tr("Code"));
    m_field->setPlaceholderText(tr("XXXXXXXX-XXXXXXXX-XXXXXXXX"));
    // A one-time code opens a backup: no input method keeps or completes it.
    m_field->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                 Qt::ImhNoAutoUppercase);
    usePairingCodeFormatting(m_field);

    auto *scan = new QRButton(this);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(label);
    column->addWidget(m_field);
    column->addWidget(m_error);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Aligned to the top, the button stays level with the label when the error line appears and
    // makes the column taller.
    row->addWidget(scan, 0, Qt::AlignTop);
    row->addLayout(column, 1);
}

QString RecoveryCodeField::code() const {
    return m_field->text();
}

// The validator returns an error text or nothing. Nothing means acceptable, and it also clears the
// error of an earlier attempt. This is a local check; the code is submitted later, in the screens'
// recover().
bool RecoveryCodeField::validate() {
    const std::optional<QString> error = transferCodeValidator(code());
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    return !error;
}

QString recoveryCodeFailureText(const TrelvaneCoreException &failure) {
    // Both the exception's type and its error code must match. The pointer form of dynamic_cast
    // gives null for another type, so the second test is skipped instead of raising.
    if (dynamic_cast<const OtherAPIException *>(&failure) &&
        failure.error() == QLatin1String(kTransferAlreadyConsumed)) {
        return RecoveryCodeField::tr(
            "This code has already been used. Ask your trusted contact to generate a new one.");
    }
    // An error without a translation gives an empty text.
    return TrelvaneCoreExceptionTranslations::t(failure).value_or(QString());
}

// --- RecoverVaultScreen ------------------------------------------------------------------------

RecoverVaultScreen::RecoverVaultScreen(AppContext &app, QWidget *parent)
    : Screen(parent), m_app(app), m_name(new QLineEdit),
      m_nameError(recoveryErrorLine(QStringLiteral("recoverVaultNameError"), nullptr)) {
    setObjectName(QStringLiteral("recoverVaultScreen"));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *heading = recoveryParagraph(tr("Recovery of saved data"),
                                      QStringLiteral("recoverVaultHeading"), content);
    heading->setStyleSheet(QStringLiteral("font-size: 22px;"));
    column->addWidget(heading);
    column->addSpacing(16);

    auto *nameLabel = recoveryParagraph(tr("Name of your vault"),
                                        QStringLiteral("recoverVaultNameLabel"), content);
    nameLabel->setBuddy(m_name);
    // The name field and its error line were made in the initialiser list, before this content
    // widget existed. They get their parent here, which from then on owns them.
    m_name->setParent(content);
    m_name->setObjectName(QStringLiteral("recoverVaultName"));
    m_name->setAccessibleName(tr("Name of your vault"));
    m_name->setPlaceholderText(tr("Eg. Camille"));
    m_name->setInputMethodHints(Qt::ImhNoPredictiveText);
    m_nameError->setParent(content);
    column->addWidget(nameLabel);
    column->addWidget(m_name);
    column->addWidget(m_nameError);
    column->addSpacing(16);

    column->addWidget(
        recoveryParagraph(tr("Ask one of your trusted contacts to whom you have entrusted a "
                             "backup of your data to generate a recovery code for you."),
                          QStringLiteral("recoverVaultExplanation"), content));
    column->addSpacing(8);
    m_code = new RecoveryCodeField(content);
    column->addWidget(m_code);

    // Enter in either field and the Finish button all end in onFinishPressed(), so its checks hold
    // for each of them.
    connect(m_name, &QLineEdit::returnPressed, this, &RecoverVaultScreen::onFinishPressed);
    connect(m_code->field(), &QLineEdit::returnPressed, this, &RecoverVaultScreen::onFinishPressed);

    m_scaffold = new CreateVaultScaffold(
        app, tr("Back"), [this] { m_app.navigator().pop(); }, tr("Finish"),
        [this] { onFinishPressed(); }, content, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
}

void RecoverVaultScreen::showEvent(QShowEvent *event) {
    Screen::showEvent(event);
    // A page gets a show event each time it becomes visible again. The flag limits the focus to
    // the first one, so that coming back does not move the cursor out of the code field.
    if (!m_focused) {
        m_focused = true;
        m_name->setFocus();
    }
}

bool RecoverVaultScreen::validate() {
    const bool nameGiven = !m_name->text().isEmpty();
    m_nameError->setText(nameGiven ? QString() : tr("This field is required"));
    m_nameError->setVisible(!nameGiven);
    // Both fields show their error at once.
    const bool codeValid = m_code->validate();
    // Joined only here: with validate() called after the &&, an empty name would skip the code's
    // check and leave its error line stale.
    return nameGiven && codeValid;
}

void RecoverVaultScreen::onFinishPressed() {
    // The running test comes first, so a press during a run does not even touch the error lines.
    if (m_running || !validate()) {
        return;
    }
    // A QCoro task runs at once up to its first suspension, so m_running is already true when
    // recover() returns here, and a second press finds it set.
    runDetached(m_app.core(), recover());
}

// Existing is not enough: a page may have left the navigator and not be deleted yet. The
// const_cast is there because the list holds non-const pointers; the page is only compared.
bool RecoverVaultScreen::stillShown() const {
    return m_app.navigator().pages().contains(const_cast<RecoverVaultScreen *>(this));
}

// Exchanges the code for the backup, asks for the master password, reads the backup, then creates
// the vault and opens it. After every wait the page is looked for again, since the user may have
// left it meanwhile; the flow then ends without a message.
QCoro::Task<void> RecoverVaultScreen::recover() {
    QPointer<RecoverVaultScreen> self = this;
    // Taken out of the page because it is still needed after popToRoot(), when the page and its
    // members may be gone.
    AppContext &app = m_app;
    m_running = true;
    // Cleared on every way out, while the page still exists.
    struct Running {
        // A QPointer, as this guard lives in the coroutine's frame and can outlast the page; it
        // then finds null and does nothing.
        QPointer<RecoverVaultScreen> screen;
        ~Running() {
            if (screen) {
                screen->m_running = false;
            }
        }
    } running{self};

    auto checking = PhysicalTransferMethods::checkPhysicalDataTransferCode(
        app.core(), m_code->code(), PhysicalDataTransferType::dataRecovery);
    auto checked = co_await runWithLoading(std::move(checking));
    // The order matters: stillShown() is a member call and may be made only once `self` is known
    // not to be null.
    if (!self || !stillShown()) {
        co_return;
    }
    if (checked.isFailure()) {
        TrelvaneNotifications::error(recoveryCodeFailureText(checked.failure().exception()));
        co_return;
    }
    // Moved, not copied: `checked` outlives the wiper below, and a copy sharing its buffer would
    // make fill() write to a new buffer and leave the payload in the old one.
    QString payload = std::move(checked.value());
    const RecoveryWipedOnExit payloadWiped{payload};

    const QString title = tr("Type your master password to continue");
    std::optional<QString> password = co_await showPasswordDialog(this, title);
    // No password means that the dialog was cancelled, which ends the flow silently. The code has
    // been submitted by then.
    if (!self || !stillShown() || !password) {
        co_return;
    }
    // Declared outside the try block because the retry loop below uses it on each turn.
    std::optional<DataBackupToRestore> backup;
    try {
        backup = DataBackupToRestore::fromJson(decodeJsonObject(payload));
    } catch (...) {
        // The contact's application sent something this one cannot read: say so rather than end
        // without a word. The reading errors never quote the text they read.
        runDetached(app.core(), reportRecoveryFailure(app.core(), std::current_exception()));
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(BadCryptoFormatException()).value_or(QString()));
        co_return;
    }
    const QString name = m_name->text();
    // Each turn asks for the password again but reuses the name and the backup already read. Going
    // back to the code would not work, as a transfer is fetched once and then refused as already
    // used. The loop ends with a created vault, a cancelled dialog or the page going away.
    while (true) {
        auto creating = TrelvaneCore::instance(app.core())
                            .vaultList()
                            .createPersoVaultFromBackup(name, *backup, *password);
        auto created = co_await runWithLoading(std::move(creating));
        if (!self || !stillShown()) {
            co_return;
        }
        if (created.isSuccess()) {
            const PersoVaultPublicDescription &description = created.value();
            TrelvaneNotifications::success(tr("Vault ") + description.name() + tr(" created"));
            // From here on the page may be deleted, so only `app` and `description` are used.
            // `description` refers into `created`, which belongs to the coroutine's frame and not
            // to the page.
            app.navigator().popToRoot();
            // The false says that this is a personal vault: indexes are looked up within one kind.
            app.setCurrentVault({false, description.index()});
            app.navigator().push(new VaultScreen(app, VaultScreen::Options()));
            co_return;
        }
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(created.failure().exception())
                .value_or(QString()));
        // The error stays visible as a toast while the dialog opens again; a cancelled dialog
        // leaves the page with its fields as typed.
        password = co_await showPasswordDialog(this, title);
        if (!self || !stillShown() || !password) {
            co_return;
        }
    }
}

// --- ForgottenPasswordScreen -------------------------------------------------------------------

ForgottenPasswordScreen::ForgottenPasswordScreen(AppContext &app, std::int64_t vaultIndex,
                                                 QWidget *parent)
    : AppBarScreen(app, tr("Forgotten password"), parent), m_app(app), m_vaultIndex(vaultIndex) {
    setObjectName(QStringLiteral("forgottenPasswordScreen"));
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(recoveryParagraph(
        tr("If you have setup a forgotten password with one of your trusted contacts, you must ask "
           "them to generate a code for you to type/scan here."),
        QStringLiteral("forgottenPasswordExplanation"), content));
    m_code = new RecoveryCodeField(content);
    column->addWidget(m_code);
    m_validate = new QPushButton(tr("Validate"), content);
    m_validate->setObjectName(QStringLiteral("forgottenPasswordValidate"));
    m_validate->setAutoDefault(false);
    m_validate->setMinimumHeight(44);
    m_validate->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_validate);
    column->addStretch(1);
    body()->addWidget(content);

    connect(m_validate, &QPushButton::clicked, this, &ForgottenPasswordScreen::onValidatePressed);
    // Enter in the code field takes the same path as the button, and so passes the same checks.
    connect(m_code->field(), &QLineEdit::returnPressed, this,
            &ForgottenPasswordScreen::onValidatePressed);
}

void ForgottenPasswordScreen::showEvent(QShowEvent *event) {
    AppBarScreen::showEvent(event);
    if (!m_focused) {
        m_focused = true;
        m_code->field()->setFocus(Qt::OtherFocusReason);
    }
}

void ForgottenPasswordScreen::onValidatePressed() {
    // A press during a run is ignored; otherwise a malformed code stops here, with its error
    // shown, before the server is asked.
    if (m_running || !m_code->validate()) {
        return;
    }
    runDetached(m_app.core(), recover());
}

bool ForgottenPasswordScreen::stillShown() const {
    return m_app.navigator().pages().contains(const_cast<ForgottenPasswordScreen *>(this));
}

// Exchanges the code for the backup keys, opens the vault's data with them, asks for a new
// password, encrypts the data with it and opens the vault. Up to the encryption nothing is written
// by this flow, so leaving the page simply ends it. From the encryption on, the result is handled
// even without the page.
QCoro::Task<void> ForgottenPasswordScreen::recover() {
    QPointer<ForgottenPasswordScreen> self = this;
    AppContext &app = m_app;
    CoreContext &core = app.core();
    // Copied because popToRoot() may delete the page before the index is used for the last time.
    const std::int64_t vaultIndex = m_vaultIndex;
    m_running = true;
    struct Running {
        QPointer<ForgottenPasswordScreen> screen;
        ~Running() {
            if (screen) {
                screen->m_running = false;
            }
        }
    } running{self};
    // The backup keys, the vault's content and the key that opened it are kept in this flow
    // only, and wiped when it ends.
    QString keys;
    QString content;
    QString key;
    // The three wipers follow their strings, so they run before the strings are destroyed. They
    // cover every way out; a string not filled yet is empty, and wiping it does nothing.
    const RecoveryWipedOnExit keysWiped{keys};
    const RecoveryWipedOnExit contentWiped{content};
    const RecoveryWipedOnExit keyWiped{key};
    TrelvaneCorePasswordRecoveryMethods recovery = TrelvaneCore::instance(core).passwordRecovery();

    // A failure of an engine step: reported, then told (the screen stays as it is).
    const auto fail = [&core](const std::exception_ptr &failure) {
        runDetached(core, reportRecoveryFailure(core, failure));
        TrelvaneNotifications::error(recoveryFailureShown(failure));
    };

    // Wrapped in recoveryCaught, unlike in RecoverVaultScreen, so that a failure that is no engine
    // error keeps its own text for the toast and the report.
    auto checking = recoveryCaught(PhysicalTransferMethods::checkPhysicalDataTransferCode(
        core, m_code->code(), PhysicalDataTransferType::passwordRecovery));
    auto checked = co_await runWithLoading(std::move(checking));
    if (!self || !stillShown()) {
        co_return;
    }
    if (const std::exception_ptr failure = recoveryFailureOf(checked)) {
        fail(failure);
        co_return;
    }
    // The first value() is the outcome's, the second the step's optional. Dereferencing it is
    // allowed because a null failure was established just above.
    keys = std::move(*checked.value().value);

    auto retrieving =
        recoveryCaught(recovery.retrieveVaultDataFromPasswordBackupKey(vaultIndex, keys));
    auto retrieved = co_await runWithLoading(std::move(retrieving));
    if (!self || !stillShown()) {
        co_return;
    }
    // The page stays open on a failure, but going on from here takes a new press, and with it a
    // new check of the code in the field.
    if (const std::exception_ptr failure = recoveryFailureOf(retrieved)) {
        fail(failure);
        co_return;
    }
    // The content and the key go into strings declared at the top, so that their wipers cover them
    // whatever happens next.
    content = std::move(retrieved.value().value->content);
    key = std::move(retrieved.value().value->passwordBackupKey);

    const QString title = tr("New password");
    // The new password is asked for only now: before the keys have opened the vault there would be
    // nothing to encrypt with it.
    std::optional<QString> password = co_await showPasswordDialog(this, title);
    if (!self || !stillShown() || !password) {
        co_return;
    }
    // Moved out of the optional, which outlives the wiper below; a copy sharing its buffer would
    // escape the overwriting.
    QString newPassword = std::move(*password);
    const RecoveryWipedOnExit passwordWiped{newPassword};
    auto encrypting = recoveryCaughtVoid(
        recovery.encryptDataWithNewPassword(vaultIndex, content, key, newPassword));
    auto encrypted = co_await runWithLoading(std::move(encrypting));
    // Here the failure is examined before the page, the reverse of the earlier steps: returning
    // first because the page is gone would lose it.
    if (const std::exception_ptr failure = recoveryFailureOf(encrypted)) {
        // The vault file may have changed: the failure is reported even when nobody sees it.
        if (self && stillShown()) {
            fail(failure);
        } else {
            // Without the page there is a report but no toast.
            runDetached(core, reportRecoveryFailure(core, failure));
        }
        co_return;
    }
    // Told before the page is looked for: the password is changed by now, and a user who left the
    // page must know which one opens the vault.
    TrelvaneNotifications::success(tr("Password updated"));
    // A user who went elsewhere is not pulled into the vault.
    if (!self || !stillShown()) {
        co_return;
    }
    // Only the frame's own `app` and `vaultIndex` are used from here, as this call may delete the
    // page.
    app.navigator().popToRoot();
    app.setCurrentVault({false, vaultIndex});
    app.navigator().push(new VaultScreen(app, VaultScreen::Options()));
}

} // namespace trelvane::app
