#pragma once
// The master-password dialog: one obscured field, its error line, the retry countdown of a
// blocked login and an optional "Forgotten password". Each Continue runs the caller's check
// behind the loading overlay; the dialog closes only when the check passes, the user cancels or
// the dialog is closed from outside (a browser-extension request).

#include "app/dialogs/shared_dialog.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;

namespace trelvane {
class OneShotTimer;
class TimerSource;
} // namespace trelvane

namespace trelvane::app {

// Where the countdown reads the time; the wall clock unless a test replaces it.
using RetryClock = std::function<QDateTime()>;
RetryClock &passwordDialogClock();

// One error line under a password field, in the error red and small type.
class ErrorPasswordMessage : public QLabel {
    Q_OBJECT
  public:
    explicit ErrorPasswordMessage(const QString &text = QString(), QWidget *parent = nullptr);
};

// "Too many attempts, retry in 1'30"": redrawn every second until the retry date, then calls
// `onEnd` once, on the next turn of the event loop, and draws nothing more.
class NextRetryTimer : public QLabel {
    Q_OBJECT
  public:
    NextRetryTimer(QDateTime retryDate, TimerSource &timers, std::function<void()> onEnd,
                   QWidget *parent = nullptr);
    ~NextRetryTimer() override;

    // The text for `secondsLeft` (never negative): whole minutes and an apostrophe when at least
    // one is left, then the seconds beyond them and a double quote.
    static QString format(qint64 secondsLeft);

  private:
    void redraw();

    QDateTime m_retryDate;
    TimerSource &m_timers;
    std::function<void()> m_onEnd;
    std::unique_ptr<OneShotTimer> m_tick;
    bool m_ended = false;
};

// What the check of a typed password yields: no error when it is right, else the error to show.
// A check may also fail by raising.
struct PasswordCheckResult {
    std::exception_ptr error;
};
using PasswordCheck = std::function<QCoro::Task<PasswordCheckResult>(QString password)>;

struct PasswordDialogOptions {
    std::optional<PasswordCheck> onCheckPassword;
    // Offers "Forgotten password"; run after the dialog closed.
    std::optional<std::function<void()>> onForgotPasswordPressed;
    // The dialog stays open under what "Forgotten password" shows: the legacy reset gives back
    // the password to type into it.
    bool keepOpenOnForgotPassword = false;
    // Lines naming the vault, shown as the dialog's title above the title text.
    QStringList vaultNameDescriptors;
};

class PasswordDialog : public SharedDialog {
    Q_OBJECT
  public:
    PasswordDialog(const QString &title, PasswordDialogOptions options, TimerSource &timers,
                   QWidget *parent = nullptr);
    ~PasswordDialog() override;

    bool isChecking() const { return m_checking; }

  private:
    void onSubmit();
    QCoro::Task<void> check(QString password);
    void setError(const QString &text);
    void setRetryDate(std::optional<QDateTime> date);
    // Closes with `answer`, wiping the field first so the typed text is kept nowhere longer.
    void close(const QVariant &answer);

    PasswordDialogOptions m_options;
    TimerSource &m_timers;
    QLineEdit *m_field;
    ErrorPasswordMessage *m_error;
    QPointer<NextRetryTimer> m_countdown;
    QWidget *m_countdownSlot;
    QPushButton *m_continue;
    std::optional<QDateTime> m_retryDate;
    bool m_checking = false;
    std::shared_ptr<bool> m_alive;
};

// Shows the dialog over `owner`'s window and waits: the typed password once accepted, or
// nothing when cancelled, dismissed, closed from outside or left for "Forgotten password".
QCoro::Task<std::optional<QString>> showPasswordDialog(QWidget *owner, QString title,
                                                       PasswordDialogOptions options = {});

// Closes the password dialog shown, if any, with no answer. The marker stays as it is.
void closePasswordDialogIfShown();

// Whether the last drawn password dialog is marked as shown (its own closing actions clear it).
bool passwordDialogMarkedShown();

} // namespace trelvane::app
