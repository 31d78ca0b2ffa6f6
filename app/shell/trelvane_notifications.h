#pragma once
// Toasts: the one way the application reports the outcome of an operation without a dialog. One
// call shows one message and removes the others; notifyMultiple stacks several. Callable from any
// code on the interface thread, without a screen: the sink is found through globalAppRef().

#include <QList>
#include <QPair>
#include <QString>

namespace trelvane::app {

enum class NotificationType { info, success, error };

// Where toasts go: the window's toast host, or a recording sink in tests.
class ToastSink {
  public:
    virtual ~ToastSink() = default;
    // Removes every toast shown, then shows this one.
    virtual void showToast(const QString &text, NotificationType type) = 0;
    // Shows one toast per entry, in order from the bottom up, keeping those already shown.
    virtual void showToasts(const QList<QPair<QString, NotificationType>> &entries) = 0;
    // As showToast, but no later single toast removes this one: it shows above it instead.
    virtual void showLastingToast(const QString &text, NotificationType type) {
        showToast(text, type);
    }
};

namespace TrelvaneNotifications {
void info(const QString &text);
void success(const QString &text);
void error(const QString &text);
// A success that a later single toast does not remove (that one shows above it) for its whole
// time: for an outcome that work started by it may follow at once with a message of its own (a
// new vault's first synchronisation failing offline), so that the outcome is always seen.
void lastingSuccess(const QString &text);
// An ordered map from text to kind: a text given twice keeps its first place and its last kind.
void notifyMultiple(const QList<QPair<QString, NotificationType>> &entries);
} // namespace TrelvaneNotifications

} // namespace trelvane::app
