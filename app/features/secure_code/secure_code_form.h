#pragma once
// The form of a secure code (title, code, optional note, folder), and the pure rules behind it:
// what a save refuses, and which fields an edition sends.

#include "model/states/element_states.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace trelvane::app {

class AddFieldButton;
class AppContext;
class FolderPickerFormField;
class FormWithPinnedSave;

// What a save gives: the texts as typed, never trimmed; an empty note is an empty text.
struct SecureCodeSubmission {
    QString name;
    QString code;
    QString note;
    QString parentID;
};

// The fields a save refuses: only an empty title or an empty code (blanks are a value).
struct SecureCodeFormErrors {
    bool titleMissing = false;
    bool codeMissing = false;
    bool isValid() const { return !titleMissing && !codeMissing; }
};
[[nodiscard]] SecureCodeFormErrors validateSecureCodeForm(const QString &title,
                                                          const QString &code);

// The edits a save sends: each field the person changed, compared with the code as it was when
// the form opened. Comparing with the code as it is now would send back, as the person's own,
// a value another device changed meanwhile.
struct SecureCodeEdits {
    std::optional<QString> name{};
    std::optional<QString> code{};
    std::optional<QString> note{};
    bool isEmpty() const { return !name && !code && !note; }
};
// A stored note of none equals an empty typed note.
[[nodiscard]] SecureCodeEdits secureCodeEdits(const SecureCodeState &opened,
                                              const SecureCodeSubmission &submitted);

class SecureCodeForm : public QWidget {
    Q_OBJECT
  public:
    // `initial` fills the fields (none: an empty form in the root folder); `onSubmit` receives
    // every valid save.
    SecureCodeForm(AppContext &app, std::optional<SecureCodeState> initial, bool showFolderPicker,
                   std::function<void(const SecureCodeSubmission &)> onSubmit,
                   QWidget *parent = nullptr);

    // While not enabled (the screen saves) neither the Save button nor the keyboard saves.
    void setFormEnabled(bool enabled);
    bool isFormEnabled() const { return m_enabled; }

    // What Save does: validate, show the errors or hand the values over. Whether it submitted.
    bool submit();

    // Shows the note field in place of "Add a field" and gives it the focus.
    void showNote();
    bool noteShown() const { return m_noteShown; }
    QString parentID() const;

    QLineEdit *titleField() const { return m_title; }
    QLineEdit *codeField() const { return m_code; }
    QPlainTextEdit *noteField() const { return m_note; }
    AddFieldButton *addFieldButton() const { return m_addField; }
    FolderPickerFormField *folderField() const { return m_folder; }
    QLabel *titleError() const { return m_titleError; }
    QLabel *codeError() const { return m_codeError; }
    QPushButton *saveButton() const;

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    std::function<void(const SecureCodeSubmission &)> m_onSubmit;
    FormWithPinnedSave *m_pinned = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_code = nullptr;
    QLabel *m_titleError = nullptr;
    QLabel *m_codeError = nullptr;
    FolderPickerFormField *m_folder = nullptr;
    QWidget *m_noteBox = nullptr;
    QPlainTextEdit *m_note = nullptr;
    AddFieldButton *m_addField = nullptr;
    bool m_noteShown = false;
    bool m_enabled = true;
    bool m_focused = false;
};

} // namespace trelvane::app
