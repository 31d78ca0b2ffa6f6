#pragma once
// The small modal dialogs that screens open with one call and await. Each opens as an in-window
// layer above the current route and always answers, even when closed from outside (then as if
// dismissed). `owner`: the widget whose flow waits; when it goes away the dialog closes.
//
// Dismissible dialogs close without an answer on Escape or a click outside; the text and address
// dialogs close only through their buttons.

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace trelvane {
class InternetAccountState;
}

namespace trelvane::app {

// True for the confirm button; false for the cancel button or a dismissal. With a warning
// message, an orange box holding it under the message.
QCoro::Task<bool> showConfirmationDialog(QWidget *owner, QString cancelLabel, QString message,
                                         QString confirmLabel,
                                         std::optional<QString> title = std::nullopt,
                                         std::optional<QString> warningMessage = std::nullopt);

// CANCEL and a red DELETE.
QCoro::Task<bool> showDeletionConfirmationDialog(QWidget *owner, QString message,
                                                 std::optional<QString> title = std::nullopt);

// The title, the message and OK; ends when the dialog closes.
QCoro::Task<void> showInformationDialog(QWidget *owner, QString title, QString message);

// One required field labelled with the title: the text as typed (not trimmed), or nothing when
// cancelled. Enter in the field saves.
QCoro::Task<std::optional<QString>>
showTextEditionDialog(QWidget *owner, QString title,
                      std::optional<QString> initialValue = std::nullopt);

// The address that pairs a new device, as a QR code and as text, with a copy button.
QCoro::Task<void> showUrlDialog(QWidget *owner, QString url);

// A drop-down of "name (login)" in the given order: the chosen account's id, or nothing.
QCoro::Task<std::optional<QString>> showInternetAccountPicker(QWidget *owner,
                                                              QList<InternetAccountState> accounts);

// Before migrating a professional vault's data: true to go on.
QCoro::Task<bool> migrationWarning(QWidget *owner);

} // namespace trelvane::app
