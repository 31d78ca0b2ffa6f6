/*
 * Asks for a vault's password and hands it to the waiting coroutine, or nothing when the dialog is
 * cancelled. With a check callback the dialog stays open until the check succeeds, showing an
 * error or, for a blocked login, a countdown during which submitting is held back. Without one,
 * the typed text is returned as it is. A process-wide marker remembers the latest dialog, so that
 * other code can close it; the dialog's own exits clear the flag before they close.
 */
#include "app/features/vault_selection/password_dialog.h"

#include "app/errors/trelvane_core_exception_translations.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/layer_host.h"
#include "app/shell/run_with_loading.h"
#include "app/theme/trelvane_theme.h"
#include "app/utils/secret_field.h"
#include "app/widgets/obscure_text_button.h"
#include "exceptions/trelvane_core_exception.h"
#include "utils/timer_source.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace trelvane::app {

namespace {

// The password dialog shown last and whether it is marked as shown: at most one is expected.
struct PasswordDialogMarker {
    bool shown = false;
    // Becomes null by itself when the dialog is destroyed, whatever the flag says.
    QPointer<PasswordDialog> dialog;
};

PasswordDialogMarker &marker() {
    static PasswordDialogMarker instance;
    return instance;
}

const QString kSmallErrorStyle = QStringLiteral("color: %1; font-size: 12px;");

// Keeps the widget's place in the layout while it is hidden, so the dialog does not jump when an
// error appears.
void keepRoomWhenHidden(QWidget *widget) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

// What the dialog shows for an error of a check.
QString passwordErrorText(const TrelvaneCoreException &error) {
    if (dynamic_cast<const WrongMasterPasswordException *>(&error) != nullptr) {
        return PasswordDialog::tr("Wrong password");
    }
    // An untranslated error gives an empty text, for which setError() hides the line.
    return TrelvaneCoreExceptionTranslations::t(error).value_or(QString());
}

} // namespace

// Returned by reference, so that assigning to it replaces the clock for every countdown. It gives
// UTC, which a change of time zone does not move.
RetryClock &passwordDialogClock() {
    static RetryClock clock = [] { return QDateTime::currentDateTimeUtc(); };
    return clock;
}

ErrorPasswordMessage::ErrorPasswordMessage(const QString &text, QWidget *parent)
    : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setStyleSheet(kSmallErrorStyle.arg(colors::error.name()));
}

NextRetryTimer::NextRetryTimer(QDateTime retryDate, TimerSource &timers,
                               std::function<void()> onEnd, QWidget *parent)
    : QLabel(parent), m_retryDate(std::move(retryDate)), m_timers(timers),
      m_onEnd(std::move(onEnd)) {
    setObjectName(QStringLiteral("nextRetryTimer"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setStyleSheet(kSmallErrorStyle.arg(colors::error.name()));
    redraw();
}

NextRetryTimer::~NextRetryTimer() = default;

// 125 seconds give 2'5", 60 give 1'0" and 45 give 45": the seconds are not padded, and the minutes
// are left out when there are none.
QString NextRetryTimer::format(qint64 secondsLeft) {
    const qint64 minutes = secondsLeft / 60;
    const qint64 seconds = secondsLeft % 60;
    QString text;
    if (minutes > 0) {
        text += QString::number(minutes) + QLatin1Char('\'');
    }
    return text + QString::number(seconds) + QLatin1Char('"');
}

void NextRetryTimer::redraw() {
    if (m_ended) {
        return;
    }
    // Computed from the date at each tick instead of counting down, so late ticks or a suspended
    // computer do not make the countdown drift.
    const qint64 msecsLeft = passwordDialogClock()().msecsTo(m_retryDate);
    // Strictly negative: with 90500 ms left the text says 1'30", and during the last second it
    // says 0" until the date has passed.
    if (msecsLeft < 0) {
        m_ended = true;
        clear();
        // Deferred because the dialog's callback deletes this label, and because redraw() is also
        // called by the constructor, before the dialog has stored the pointer. With `this` as
        // context, the call is dropped if the label goes first.
        QTimer::singleShot(0, this, [this] {
            if (m_onEnd) {
                m_onEnd();
            }
        });
        return;
    }
    setText(tr("Too many attempts, retry in ") + format(msecsLeft / 1000));
    // Each tick starts the next one, so the chain stops by itself once the date has passed.
    m_tick = m_timers.startOneShot(std::chrono::seconds(1), [this] { redraw(); });
}

// With vault names given, these become the heading, one per line, and the title moves into a
// paragraph below. The heading is built from `options` before it is moved into m_options, as the
// base class is initialised ahead of the members; the body must therefore read m_options.
PasswordDialog::PasswordDialog(const QString &title, PasswordDialogOptions options,
                               TimerSource &timers, QWidget *parent)
    : SharedDialog(options.vaultNameDescriptors.isEmpty()
                       ? title
                       : options.vaultNameDescriptors.join(QLatin1Char('\n')),
                   parent),
      m_options(std::move(options)), m_timers(timers), m_field(new QLineEdit(this)),
      m_error(new ErrorPasswordMessage(QString(), this)), m_countdownSlot(new QWidget(this)),
      m_alive(std::make_shared<bool>(true)) {
    setObjectName(QStringLiteral("passwordDialog"));
    setAccessibleName(title);
    if (!m_options.vaultNameDescriptors.isEmpty()) {
        addParagraph(title)->setObjectName(QStringLiteral("passwordDialogTitleText"));
    }

    auto *label = new QLabel(tr("Your vault's password"), this);
    label->setObjectName(QStringLiteral("passwordFieldLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(m_field);
    m_field->setObjectName(QStringLiteral("passwordField"));
    m_field->setAccessibleName(tr("Your vault's password"));
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                 Qt::ImhNoAutoUppercase | Qt::ImhHiddenText);
    m_field->setMinimumWidth(280);
    // Starts as true to agree with the masked echo mode set above; the field follows this notifier
    // from then on.
    auto *hidden = new BoolNotifier(true, this);
    auto *obscure = new ObscureTextButton(hidden, 24, tr("Your vault's password"), this);
    obscure->setObjectName(QStringLiteral("passwordObscure"));
    connect(hidden, &BoolNotifier::changed, m_field, [this](bool isHidden) {
        m_field->setEchoMode(isHidden ? QLineEdit::Password : QLineEdit::Normal);
    });
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(4);
    fieldRow->addWidget(m_field, 1);
    fieldRow->addWidget(obscure);

    m_error->setObjectName(QStringLiteral("passwordError"));
    keepRoomWhenHidden(m_error);
    m_error->hide();
    m_countdownSlot->setObjectName(QStringLiteral("retrySlot"));
    auto *slotLayout = new QVBoxLayout(m_countdownSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);

    auto *form = new QVBoxLayout;
    form->setSpacing(4);
    form->addWidget(label);
    form->addLayout(fieldRow);
    form->addWidget(m_error);
    form->addWidget(m_countdownSlot);
    body()->addLayout(form);

    if (m_options.onForgotPasswordPressed) {
        auto *forgotten = new QPushButton(tr("Forgotten password"), this);
        forgotten->setObjectName(QStringLiteral("passwordForgotten"));
        forgotten->setProperty("variant", QString::fromLatin1(buttonVariant::text));
        forgotten->setAutoDefault(false);
        body()->addWidget(forgotten, 0, Qt::AlignLeft);
        connect(forgotten, &QPushButton::clicked, this, [this] {
            if (m_checking) {
                return;
            }
            // Copied first: closing may lead to the dialog's destruction, and the callback kept in
            // m_options would go with it before it is called.
            const auto onForgot = *m_options.onForgotPasswordPressed;
            if (m_options.keepOpenOnForgotPassword) {
                onForgot();
                return;
            }
            // Cleared before the callback runs, so that whatever it opens does not find this
            // dialog still marked.
            marker().shown = false;
            close(QVariant());
            onForgot();
        });
    }

    QPushButton *cancel = addActionButton(tr("Cancel"), QStringLiteral("passwordCancel"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        marker().shown = false;
        // An invalid QVariant stands for "no password"; showPasswordDialog turns it into nullopt.
        close(QVariant());
    });
    m_continue = addActionButton(tr("Continue"), QStringLiteral("passwordContinue"));
    connect(m_continue, &QPushButton::clicked, this, &PasswordDialog::onSubmit);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // Enter waits for the end of a blocked login's countdown, as Continue does.
        if (!m_retryDate) {
            onSubmit();
        }
    });

    // A newer dialog takes the marker over from an older one.
    marker() = {true, this};
    // Put off to the event loop, since the dialog is not on screen yet while it is being
    // constructed.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::OtherFocusReason); });
}

PasswordDialog::~PasswordDialog() {
    *m_alive = false;
    // Covers the ways out that do not pass through close(), such as the layer host destroying the
    // dialog.
    wipeSecretField(m_field);
}

void PasswordDialog::setError(const QString &text) {
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void PasswordDialog::setRetryDate(std::optional<QDateTime> date) {
    m_retryDate = std::move(date);
    delete m_countdown;
    // The dialog is sized once, when it opens: the countdown takes the error line's room.
    QSizePolicy policy = m_error->sizePolicy();
    // With a countdown, the hidden error line gives up its reserved room to it; without one, it
    // reserves the room again.
    policy.setRetainSizeWhenHidden(!m_retryDate);
    m_error->setSizePolicy(policy);
    if (m_retryDate) {
        m_countdown = new NextRetryTimer(
            *m_retryDate, m_timers, [this] { setRetryDate(std::nullopt); }, m_countdownSlot);
        m_countdownSlot->layout()->addWidget(m_countdown);
    }
    m_continue->setEnabled(!m_retryDate);
}

// Leaves the marker alone: callers clear it first.
void PasswordDialog::close(const QVariant &answer) {
    wipeSecretField(m_field);
    finish(answer);
}

// Every submission first clears the last error and countdown. An empty password never gets past
// this method, with or without a check.
void PasswordDialog::onSubmit() {
    if (m_checking) {
        return;
    }
    setError(QString());
    setRetryDate(std::nullopt);
    const QString password = m_field->text();
    if (password.isEmpty()) {
        setError(tr("This field is required"));
        m_field->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!m_options.onCheckPassword) {
        marker().shown = false;
        close(password);
        return;
    }
    // The check stops touching the dialog once the dialog is gone.
    runDetached(globalAppRef().core(), check(password));
}

// The password is taken by value, so it lives in the coroutine's frame and stays valid after the
// field is wiped.
QCoro::Task<void> PasswordDialog::check(QString password) {
    const std::weak_ptr<bool> alive = m_alive;
    // Holds back a second submission and the forgotten-password button while the check runs;
    // Cancel still works.
    m_checking = true;
    QCoro::Task<PasswordCheckResult> checking = (*m_options.onCheckPassword)(password);
    Outcome<PasswordCheckResult> outcome = co_await runWithLoading(std::move(checking));
    // No member may be touched before this test: the user may have cancelled during the check, and
    // the weak pointer expires with the dialog.
    if (alive.expired()) {
        co_return;
    }
    m_checking = false;
    // A check can fail in two ways: the task itself raised, handled here, or it finished with an
    // error in its result, handled below. Both leave the dialog open for another try.
    if (outcome.isFailure()) {
        setError(passwordErrorText(outcome.failure().exception()));
        co_return;
    }
    if (const std::exception_ptr &error = outcome.value().error) {
        const CoreFailure failure = CoreFailure::of(error);
        // A blocked login shows the countdown instead of an error text, and it disables Continue
        // until the date has passed.
        if (const auto *blocked = failure.as<AuthBlockedException>()) {
            setRetryDate(blocked->nextRetryDate());
        } else {
            setError(passwordErrorText(failure.exception()));
        }
        co_return;
    }
    marker().shown = false;
    close(password);
}

QCoro::Task<std::optional<QString>> showPasswordDialog(QWidget *owner, QString title,
                                                       PasswordDialogOptions options) {
    AppContext &app = globalAppRef();
    auto *dialog = new PasswordDialog(title, std::move(options), app.timers());
    const QVariant answer = co_await app.layers().open(dialog, owner);
    // Cancelled, or closed without an answer. An empty string cannot be confused with this, since
    // onSubmit() refuses one.
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}

void closePasswordDialogIfShown() {
    const PasswordDialogMarker &shown = marker();
    AppContext *app = tryGlobalAppRef();
    // The flag alone is not enough: the dialog may be destroyed already, or the application
    // context not exist.
    if (shown.shown && shown.dialog && app != nullptr) {
        app->layers().close(shown.dialog);
    }
}

// Tells the flag alone, without looking at whether the dialog still exists.
bool passwordDialogMarkedShown() {
    return marker().shown;
}

} // namespace trelvane::app
