/*
 * Builds the form for a secure code and turns what is typed into a submission or into visible
 * errors. The Save button, Enter in the title or code field and the callback given to the note
 * editor all lead to submit(), which validates and then calls the function received at
 * construction. The form stores nothing itself: its owner does the saving and blocks further
 * submissions meanwhile through setFormEnabled(). The free functions hold the rules without any
 * widget, and secureCodeEdits() lets an owner reduce a submission to the fields that differ from
 * the opened code.
 */
#include "app/features/secure_code/secure_code_form.h"

#include "app/features/credentials/folder_picker.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/add_field_button.h"
#include "app/widgets/app_bar_screen.h"
#include "app/widgets/control_icons.h"
#include "app/widgets/growing_note_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace trelvane::app {

// Tests the raw texts without trimming: a title of one space with the code "12" is valid, while an
// empty title with the code "12" sets titleMissing only.
SecureCodeFormErrors validateSecureCodeForm(const QString &title, const QString &code) {
    return {.titleMissing = title.isEmpty(), .codeMissing = code.isEmpty()};
}

// Sets an optional only for a field that differs. Opened as "Gate", "1234" and no note, then
// submitted as "Gate", "5678" and an empty note, it gives only code = "5678". The submitted
// parentID is not compared, so a change of folder never shows up here.
SecureCodeEdits secureCodeEdits(const SecureCodeState &opened,
                                const SecureCodeSubmission &submitted) {
    SecureCodeEdits edits;
    if (submitted.name != opened.name()) {
        edits.name = submitted.name;
    }
    if (submitted.code != opened.code()) {
        edits.code = submitted.code;
    }
    // Erasing a stored note sets edits.note to an empty text, which is not the same as an unset
    // one: isEmpty() is then false and the erasure is sent.
    if (submitted.note != opened.note().value_or(QString())) {
        edits.note = submitted.note;
    }
    return edits;
}

namespace secure_code_form_parts {

// A sheet with three lines of text: the note entry of "Add a field".
QIcon noteIcon(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        QPainterPath sheet;
        sheet.addRoundedRect(QRectF(0.18, 0.1, 0.64, 0.8), 0.08, 0.08);
        QPainterPath lines;
        // The coordinates are fractions of a unit square. The lines at 0.32 and 0.48 are 0.4 wide;
        // the one at 0.64 fails y < 0.6 and is 0.26 wide, like the short last line of a paragraph.
        for (const double y : {0.32, 0.48, 0.64}) {
            lines.addRect(QRectF(0.3, y, y < 0.6 ? 0.4 : 0.26, 0.06));
        }
        // The lines are cut out of the sheet rather than painted over it, so the background shows
        // through them and one colour is enough for the icon.
        painter.fillPath(sheet.subtracted(lines), c);
    });
}

// The buddy must exist before its label, which is why the constructor creates each field first and
// then adds the label above it.
QLabel *fieldLabel(const QString &text, QWidget *buddy, const QString &name, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(buddy);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colors::primary.name()));
    return label;
}

// "This field is required" under a field, hidden until a save finds the field empty.
QLabel *requiredError(const QString &name, QWidget *parent) {
    auto *error = new QLabel(SecureCodeForm::tr("This field is required"), parent);
    error->setObjectName(name);
    error->setTextFormat(Qt::PlainText);
    error->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors::error.name()));
    error->hide();
    return error;
}

} // namespace secure_code_form_parts

// Fills one column of fields, sets the starting visibility of the note, and only then wraps the
// column in the pinned-save container and connects the ways to submit. The initial code is read
// here only; later changes to the stored code do not reach the fields.
SecureCodeForm::SecureCodeForm(AppContext &app, std::optional<SecureCodeState> initial,
                               bool showFolderPicker,
                               std::function<void(const SecureCodeSubmission &)> onSubmit,
                               QWidget *parent)
    : QWidget(parent), m_onSubmit(std::move(onSubmit)) {
    setObjectName(QStringLiteral("secureCodeForm"));
    auto *fields = new QWidget;
    fields->setObjectName(QStringLiteral("secureCodeFields"));
    auto *column = new QVBoxLayout(fields);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);

    auto *intro = new QLabel(
        tr("You can save a secret code : bike padlock, parking digicode, wifi code..."), fields);
    intro->setObjectName(QStringLiteral("secureCodeIntro"));
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("color: %1;").arg(colors::primary.name()));
    column->addWidget(intro);
    column->addSpacing(16);

    m_title = new QLineEdit(initial ? initial->name() : QString(), fields);
    m_title->setObjectName(QStringLiteral("secureCodeTitleField"));
    m_title->setAccessibleName(tr("Code title"));
    m_title->setPlaceholderText(tr("Bike padlock"));
    m_title->setInputMethodHints(Qt::ImhNoPredictiveText);
    column->addWidget(secure_code_form_parts::fieldLabel(
        tr("Code title"), m_title, QStringLiteral("secureCodeTitleLabel"), fields));
    column->addWidget(m_title);
    m_titleError =
        secure_code_form_parts::requiredError(QStringLiteral("secureCodeTitleError"), fields);
    column->addWidget(m_titleError);
    column->addSpacing(12);

    // Shown in clear, as a door code is read off the screen; kept out of predictive input.
    m_code = new QLineEdit(initial ? initial->code() : QString(), fields);
    m_code->setObjectName(QStringLiteral("secureCodeCodeField"));
    m_code->setAccessibleName(tr("Code"));
    m_code->setPlaceholderText(tr("1234"));
    m_code->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    column->addWidget(secure_code_form_parts::fieldLabel(
        tr("Code"), m_code, QStringLiteral("secureCodeCodeLabel"), fields));
    column->addWidget(m_code);
    m_codeError =
        secure_code_form_parts::requiredError(QStringLiteral("secureCodeCodeError"), fields);
    column->addWidget(m_codeError);
    column->addSpacing(12);

    // Without the picker m_folder stays null, and parentID() relies on that to fall back to the
    // root folder.
    if (showFolderPicker) {
        m_folder = new FolderPickerFormField(app, fields);
        m_folder->setObjectName(QStringLiteral("secureCodeFolderField"));
        column->addWidget(m_folder->createLabel(fields));
        column->addWidget(m_folder);
        column->addSpacing(12);
    }

    m_noteBox = new QWidget(fields);
    m_noteBox->setObjectName(QStringLiteral("secureCodeNoteBox"));
    auto *noteColumn = new QVBoxLayout(m_noteBox);
    noteColumn->setContentsMargins(0, 0, 0, 0);
    noteColumn->setSpacing(4);
    // The editor receives submit() as a callback, so a save started from the note passes the same
    // enabled check and validation as the button.
    m_note = new GrowingNoteEdit([this] { submit(); }, m_noteBox);
    m_note->setObjectName(QStringLiteral("secureCodeNoteField"));
    m_note->setAccessibleName(tr("Note"));
    m_note->setInputMethodHints(Qt::ImhNoPredictiveText);
    m_note->setPlainText(initial ? initial->note().value_or(QString()) : QString());
    noteColumn->addWidget(secure_code_form_parts::fieldLabel(
        tr("Note"), m_note, QStringLiteral("secureCodeNoteLabel"), m_noteBox));
    noteColumn->addWidget(m_note);
    column->addWidget(m_noteBox);

    auto *noteEntry = new QAction(secure_code_form_parts::noteIcon(colors::primary), tr("Note"));
    noteEntry->setObjectName(QStringLiteral("secureCodeAddNote"));
    m_addField = new AddFieldButton({noteEntry}, fields);
    m_addField->setAccessibleName(m_addField->text());
    connect(noteEntry, &QAction::triggered, this, [this] { showNote(); });
    column->addWidget(m_addField, 0, Qt::AlignLeft);
    column->addStretch(1);

    // A stored note that is empty counts as none. Exactly one of the note box and the "Add a
    // field" button is visible, here and after showNote().
    m_noteShown = initial && initial->note() && !initial->note()->isEmpty();
    m_noteBox->setVisible(m_noteShown);
    m_addField->setVisible(!m_noteShown);

    m_pinned = new FormWithPinnedSave(fields, this);
    m_pinned->saveButton()->setAccessibleName(m_pinned->saveButton()->text());
    connect(m_pinned->saveButton(), &QPushButton::clicked, this, [this] { submit(); });
    connect(m_title, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(m_code, &QLineEdit::returnPressed, this, [this] { submit(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pinned);
}

QPushButton *SecureCodeForm::saveButton() const {
    return m_pinned->saveButton();
}

// The flag is needed besides the disabled button, because Enter in a text field calls submit()
// without going through the button. The fields themselves stay editable.
void SecureCodeForm::setFormEnabled(bool enabled) {
    m_enabled = enabled;
    m_pinned->saveButton()->setEnabled(enabled);
}

// "0_0" is the root folder. A form opened for an edition has no picker and so reports this value
// too, which moves nothing, since secureCodeEdits() ignores the folder.
QString SecureCodeForm::parentID() const {
    return m_folder ? m_folder->folderId() : QStringLiteral("0_0");
}

// Returns true once the values are handed over, which does not mean that they are saved. The
// enabled check comes first, so a repeated Enter during a save neither submits again nor changes
// the errors.
bool SecureCodeForm::submit() {
    if (!m_enabled) {
        return false;
    }
    const SecureCodeFormErrors errors = validateSecureCodeForm(m_title->text(), m_code->text());
    // Both errors are updated on every attempt, so one that has been corrected disappears even if
    // the other remains. When both fields are empty, the title takes the focus.
    m_titleError->setVisible(errors.titleMissing);
    m_codeError->setVisible(errors.codeMissing);
    if (!errors.isValid()) {
        (errors.titleMissing ? m_title : m_code)->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // A hidden note field is empty: nothing was typed in it.
    m_onSubmit({.name = m_title->text(),
                .code = m_code->text(),
                .note = m_note->toPlainText(),
                .parentID = parentID()});
    return true;
}

// One-way: nothing in the form hides the note box again. The box is shown before the focus is
// requested, as a hidden widget cannot take it.
void SecureCodeForm::showNote() {
    m_noteShown = true;
    m_addField->hide();
    m_noteBox->show();
    m_note->setFocus(Qt::OtherFocusReason);
}

// Only the first show puts the focus on the title. When the page is hidden and shown again, the
// focus is left where it was.
void SecureCodeForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!m_focused) {
        m_focused = true;
        m_title->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace trelvane::app
