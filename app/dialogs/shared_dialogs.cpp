/*
 * Builds the small modal dialogs and turns their outcome into a typed result. Each show function
 * fills a SharedDialog completely, opens it through the one helper that reaches the layer host,
 * and suspends until an answer comes back as a QVariant. A valid QVariant is the value given by a
 * button or passed to `finish`; an invalid one means that nothing was chosen, and each caller maps
 * it to false, to nothing, or ignores it. The required-field helpers split the same work in two:
 * one builds the widgets, the other wires the save button to them.
 */
#include "app/dialogs/shared_dialogs.h"

#include "app/shell/app_context.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/accessible_combo.h"
#include "app/widgets/advice_tile.h"
#include "app/widgets/alert_text.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/control_icons.h"
#include "model/states/element_states.h"
#include "shared_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace trelvane::app {

namespace {

const QColor kConfirmationWarningOrange(0xF6, 0xA4, 0x00);

// The value is passed on untouched, so the difference between an invalid QVariant and a valid
// false or empty one is still there for the callers to read.
QCoro::Task<QVariant> openSharedDialog(SharedDialog *dialog, QWidget *owner) {
    co_return co_await globalAppRef().layers().open(dialog, owner);
}

} // namespace

// The texts are taken by value so that the coroutine holds its own copies while it is suspended,
// whatever becomes of the caller's strings.
QCoro::Task<bool> showConfirmationDialog(QWidget *owner, QString cancelLabel, QString message,
                                         QString confirmLabel, std::optional<QString> title,
                                         std::optional<QString> warningMessage) {
    auto *dialog = new SharedDialog(title.value_or(QString()));
    dialog->setObjectName(QStringLiteral("confirmationDialog"));
    dialog->addParagraph(message);
    // An absent warning adds no tile at all, while a present but empty one would still add the
    // orange box.
    if (warningMessage) {
        auto *warning =
            new AdviceTile(kConfirmationWarningOrange, controlIcons::warningRounded(Qt::white),
                           *warningMessage, Qt::white, 8, dialog);
        warning->setObjectName(QStringLiteral("confirmationWarning"));
        dialog->body()->addWidget(warning);
    }
    // The second argument is the answer the button gives, so the bools here must agree with the
    // `toBool()` that ends the function.
    dialog->addButton(cancelLabel, false, QStringLiteral("confirmationCancel"));
    dialog->addButton(confirmLabel, true, QStringLiteral("confirmationConfirm"));
    const QVariant answer = co_await openSharedDialog(dialog, owner);
    // A dismissal is a refusal, never "no answer".
    co_return answer.isValid() && answer.toBool();
}

// Works as the plain confirmation does, but with fixed button labels and the danger variant on the
// button that answers true.
QCoro::Task<bool> showDeletionConfirmationDialog(QWidget *owner, QString message,
                                                 std::optional<QString> title) {
    auto *dialog = new SharedDialog(title.value_or(QString()));
    dialog->setObjectName(QStringLiteral("deletionConfirmationDialog"));
    dialog->addParagraph(message);
    dialog->addButton(SharedDialog::tr("Cancel"), false, QStringLiteral("deletionCancel"));
    dialog->addButton(SharedDialog::tr("Delete"), true, QStringLiteral("deletionConfirm"),
                      buttonVariant::danger);
    const QVariant answer = co_await openSharedDialog(dialog, owner);
    co_return answer.isValid() && answer.toBool();
}

// The answer is dropped after the wait: pressing OK and dismissing the dialog end the task in the
// same way.
QCoro::Task<void> showInformationDialog(QWidget *owner, QString title, QString message) {
    auto *dialog = new SharedDialog(title);
    dialog->setObjectName(QStringLiteral("informationDialog"));
    dialog->addParagraph(message);
    // "OK" reads the same in both languages.
    dialog->addButton(SharedDialog::tr("OK"), true, QStringLiteral("informationOk"));
    co_await openSharedDialog(dialog, owner);
}

// The returned pointers belong to widgets parented to the dialog, so they are valid no longer than
// it is. For the name "textEdition" the three widgets are called "textEditionLabel",
// "textEditionField" and "textEditionError".
RequiredTextField addRequiredTextField(SharedDialog *dialog, const QString &labelText,
                                       const QString &objectName, const QString &text) {
    auto *label = new QLabel(labelText, dialog);
    label->setObjectName(objectName + QStringLiteral("Label"));
    // Without this, QLabel would guess the format and could render a caller's text that looks like
    // markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    auto *field = new QLineEdit(text, dialog);
    field->setObjectName(objectName + QStringLiteral("Field"));
    field->setAccessibleName(labelText);
    label->setBuddy(field);
    auto *error = new QLabel(dialog);
    markAsAlert(error);
    error->setText(SharedDialog::tr("This field is required"));
    error->setObjectName(objectName + QStringLiteral("Error"));
    error->setTextFormat(Qt::PlainText);
    error->setStyleSheet(QStringLiteral("color: #B00020; font-size: 12px;"));
    // A hidden widget normally gives up its place in the layout. Keeping it means that showing the
    // error later moves nothing in a dialog whose size is already set.
    QSizePolicy keepRoom = error->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    error->setSizePolicy(keepRoom);
    error->hide();
    auto *form = new QVBoxLayout;
    form->setSpacing(4);
    form->addWidget(label);
    form->addWidget(field);
    form->addWidget(error);
    dialog->body()->addLayout(form);
    return {label, field, error};
}

void submitRequiredText(SharedDialog *dialog, QPushButton *save, const RequiredTextField &field) {
    // The pointers are copied out because the handlers outlive this call, and the struct behind
    // `field` may be gone by the time they run.
    QLineEdit *edit = field.field;
    QLabel *error = field.error;
    // Any text passes, blanks alone included; only an empty one is refused.
    auto submit = [dialog, edit, error] {
        if (edit->text().isEmpty()) {
            error->show();
            announceAlert(error);
            edit->setFocus(Qt::OtherFocusReason);
            return;
        }
        // Reached only with a text of at least one character, so the answer is a valid QVariant
        // and cannot be mistaken for a cancel.
        dialog->finish(edit->text());
    };
    // With the dialog as context object, the connection ends when the dialog is destroyed, and the
    // captured pointers are not used after that.
    QObject::connect(save, &QPushButton::clicked, dialog, submit);
    QObject::connect(edit, &QLineEdit::returnPressed, dialog, submit);
    // The error goes away at the first character typed, without waiting for another attempt to
    // save; clearing the field does not bring it back.
    QObject::connect(edit, &QLineEdit::textChanged, error, [error, edit] {
        if (!edit->text().isEmpty()) {
            error->hide();
        }
    });
}

QCoro::Task<std::optional<QString>> showTextEditionDialog(QWidget *owner, QString title,
                                                          std::optional<QString> initialValue) {
    auto *dialog = new SharedDialog(QString());
    dialog->setObjectName(QStringLiteral("textEditionDialog"));
    // The title is shown as the field's label and the dialog's own title stays empty, so the
    // accessible name has to be set by hand.
    dialog->setAccessibleName(title);
    dialog->setDismissible(false);
    const RequiredTextField required = addRequiredTextField(
        dialog, title, QStringLiteral("textEdition"), initialValue.value_or(QString()));
    // Cancel answers an invalid QVariant, which becomes nullopt below; an empty string here would
    // read as a typed text.
    dialog->addButton(SharedDialog::tr("Cancel"), QVariant(), QStringLiteral("textEditionCancel"));
    // An action button, because saving must be able to refuse an empty text and leave the dialog
    // open.
    QPushButton *save =
        dialog->addActionButton(SharedDialog::tr("Save"), QStringLiteral("textEditionSave"));
    submitRequiredText(dialog, save, required);
    const QVariant answer = co_await openSharedDialog(dialog, owner);
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}

QCoro::Task<void> showUrlDialog(QWidget *owner, QString url) {
    auto *dialog = new SharedDialog(SharedDialog::tr("Connect a new device"));
    dialog->setObjectName(QStringLiteral("urlDialog"));
    dialog->setDismissible(false);
    auto *code = new QrCodeView(url, dialog);
    dialog->body()->addWidget(code, 0, Qt::AlignHCenter);
    dialog->addParagraph(
        SharedDialog::tr("Scan this QR code or copy this URL on your new device."));
    auto *address = new QLabel(url, dialog);
    address->setObjectName(QStringLiteral("urlDialogUrl"));
    address->setTextFormat(Qt::PlainText);
    address->setWordWrap(true);
    address->setAlignment(Qt::AlignHCenter);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    dialog->body()->addWidget(address);
    dialog->addButton(SharedDialog::tr("Cancel"), QVariant(), QStringLiteral("urlDialogCancel"));
    auto *copy = new ClipboardButton(url, SharedDialog::tr("Url"), false);
    copy->setObjectName(QStringLiteral("urlDialogCopy"));
    dialog->addButtonControl(copy);
    co_await openSharedDialog(dialog, owner);
}

QCoro::Task<std::optional<QString>>
showInternetAccountPicker(QWidget *owner, QList<InternetAccountState> accounts) {
    auto *dialog = new SharedDialog(SharedDialog::tr("Select an account"));
    dialog->setObjectName(QStringLiteral("internetAccountPicker"));
    auto *choices = new QComboBox(dialog);
    choices->setObjectName(QStringLiteral("internetAccountChoices"));
    choices->setAccessibleName(SharedDialog::tr("Select an account"));
    // The width follows the minimum length of 8 characters instead of the longest entry, so a long
    // login does not widen the dialog.
    choices->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    choices->setMinimumContentsLength(8);
    for (const auto &account : accounts) {
        choices->addItem(account.name() + QStringLiteral(" (") + account.login() +
                             QStringLiteral(")"),
                         account.id());
    }
    // QComboBox selects the first entry as soon as one is added. Resetting to -1 forces a
    // deliberate choice; with no accounts it is -1 already and OK stays disabled.
    choices->setCurrentIndex(-1);
    chooseComboEntriesByAccessibleAction(choices);
    dialog->body()->addWidget(choices);
    dialog->addButton(SharedDialog::tr("Cancel"), QVariant(), QStringLiteral("pickerCancel"));
    QPushButton *ok = dialog->addActionButton(SharedDialog::tr("OK"), QStringLiteral("pickerOk"));
    ok->setEnabled(false);
    // Connected after the reset to -1, so the initial disabled state is set by hand above and this
    // handler only follows later changes.
    QObject::connect(choices, &QComboBox::currentIndexChanged, ok,
                     [ok](int index) { ok->setEnabled(index >= 0); });
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, choices] {
        if (choices->currentIndex() >= 0) {
            dialog->finish(choices->currentData());
        }
    });
    const QVariant answer = co_await openSharedDialog(dialog, owner);
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}

// Here the danger variant is on Cancel, which answers false, and Continue keeps the default look.
QCoro::Task<bool> migrationWarning(QWidget *owner) {
    auto *dialog = new SharedDialog(SharedDialog::tr("DATA MIGRATION!"));
    dialog->setObjectName(QStringLiteral("migrationWarning"));
    dialog->addParagraph(SharedDialog::tr("Your data need to be migrated."));
    dialog->addParagraph(SharedDialog::tr("Please do not quit the app while this is running."));
    dialog->addButton(SharedDialog::tr("Cancel"), false, QStringLiteral("migrationCancel"),
                      buttonVariant::danger);
    dialog->addButton(SharedDialog::tr("Continue"), true, QStringLiteral("migrationContinue"));
    const QVariant answer = co_await openSharedDialog(dialog, owner);
    co_return answer.isValid() && answer.toBool();
}

} // namespace trelvane::app
