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

class QLabel;
class QLineEdit;
class QPushButton;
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

class SharedDialog;

// A required text field of a dialog: its label, the field, and "This field is required" under it
// (hidden, its room kept: the dialog is sized once, when it opens).
struct RequiredTextField {
    QLabel *label;
    QLineEdit *field;
    QLabel *error;
};
// Adds the field to the dialog's body, named `objectName` followed by "Field", its label and
// error by "Label" and "Error".
RequiredTextField addRequiredTextField(SharedDialog *dialog, const QString &labelText,
                                       const QString &objectName, const QString &text = QString());
// SAVE and Enter in the field answer its text as typed (not trimmed); an empty text shows the
// error instead.
void submitRequiredText(SharedDialog *dialog, QPushButton *save, const RequiredTextField &field);

// The address that pairs a new device, as a QR code and as text, with a copy button.
QCoro::Task<void> showUrlDialog(QWidget *owner, QString url);

// A drop-down of "name (login)" in the given order: the chosen account's id, or nothing.
QCoro::Task<std::optional<QString>> showInternetAccountPicker(QWidget *owner,
                                                              QList<InternetAccountState> accounts);

// Before migrating a professional vault's data: true to go on.
QCoro::Task<bool> migrationWarning(QWidget *owner);

} // namespace trelvane::app
