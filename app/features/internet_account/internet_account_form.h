#pragma once
// The internet-account form behind the creation and edition screens: title, login, password with
// its live rating, TOTP key, web addresses, folder and note. It checks the fields when the person
// saves and hands the collected values to the screen's submit action; it writes nothing itself.

#include "model/record_fields.h"
#include "model/states/element_states.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace trelvane {
class TrelvaneZxcvbn;
class WebsiteConfig;
} // namespace trelvane

namespace trelvane::app {

class AppContext;
class AddFieldButton;
class BoolNotifier;
class FolderPickerFormField;
class LoginSuggestions;
class WebsiteSuggestions;

// What one valid save hands to the screen.
struct InternetAccountSubmission {
    QString name;
    QString login;
    // As typed, never trimmed.
    QString password;
    // Normalised, placeholders left out.
    QStringList urls;
    // None rather than an empty text.
    OptionalText note;
    QString parentID;
    OptionalTotp totp;
    // Whether the person removed the key or set a new one since the form opened.
    bool totpChanged = false;
};

// The form's rules, without widgets.
namespace InternetAccountFormModel {

enum class UrlError { none, severalEmpty, invalid };

// The address as the lenient reader writes it back: "https://host" for a bare host name,
// "https://" for an empty or blank text.
[[nodiscard]] QString normalisedUrl(const QString &text);
// The fields' addresses in order, normalised, those that normalise to "https://" left out.
[[nodiscard]] QStringList normalisedUrls(const QStringList &fields);
// One verdict per field: several fields forbid an empty one; a text that is no URI reference at
// all is invalid; a single empty field is fine.
[[nodiscard]] QList<UrlError> urlErrors(const QStringList &fields);
// Every suggestion once, in the order of first appearance.
[[nodiscard]] QStringList distinctSuggestions(const QStringList &suggestions);
// The text rated for a password: a blank for an empty one.
[[nodiscard]] QString ratedText(const QString &password);

} // namespace InternetAccountFormModel

class InternetAccountForm : public QWidget {
    Q_OBJECT
  public:
    using SubmitAction = std::function<void(InternetAccountSubmission)>;
    using PasswordSource = std::function<QCoro::Task<std::optional<QString>>(QWidget *owner)>;
    using TotpKeySource = std::function<QCoro::Task<std::optional<TotpUrlDescriptor>>()>;

    // `initial`: the values shown first (none for a plain creation). `creation` shows the web
    // site suggestions above the title.
    InternetAccountForm(AppContext &app, std::optional<InternetAccountState> initial, bool creation,
                        bool showFolderPicker, QWidget *parent = nullptr);
    ~InternetAccountForm() override;

    void setSubmitAction(SubmitAction action) { m_submit = std::move(action); }
    // The button that saves: pressing it saves; it is enabled only while the form is.
    void attachSaveButton(QPushButton *save);
    // False while the screen saves: Save is disabled and saving does nothing.
    void setFormEnabled(bool enabled);
    bool formEnabled() const { return m_enabled; }

    // Where generated passwords and new TOTP keys come from (the sheet and the key screen unless
    // a test says otherwise).
    void setPasswordSource(PasswordSource source) { m_passwordSource = std::move(source); }
    void setTotpKeySource(TotpKeySource source) { m_totpKeySource = std::move(source); }

    // What pressing Save does.
    void save();
    // The "Add a field" entries, as the menu runs them.
    void addUrlField();
    void showNote();
    QCoro::Task<void> addTotpKey();
    // The generator button's flow.
    QCoro::Task<void> generatePassword();
    // The TOTP row's delete button's flow (after the confirmation).
    QCoro::Task<void> removeTotpKey();
    // A chosen web-site suggestion.
    void chooseWebsite(const WebsiteConfig &site);

    // For tests and the gallery.
    QLineEdit *titleField() const { return m_title; }
    QLineEdit *loginField() const { return m_login; }
    QLineEdit *passwordField() const { return m_password; }
    QPlainTextEdit *noteField() const { return m_note; }
    QList<QLineEdit *> urlFields() const;
    QList<QLabel *> urlLabels() const;
    QList<QLabel *> urlErrorLabels() const;
    QLabel *titleError() const { return m_titleError; }
    QLabel *warningText() const { return m_warningText; }
    QWidget *warningRow() const { return m_warningRow; }
    QWidget *suggestionsBlock() const { return m_suggestions; }
    QLabel *suggestionsText() const { return m_suggestionsText; }
    QWidget *totpRow() const { return m_totpRow; }
    AddFieldButton *addFieldButton() const { return m_addField; }
    QAction *urlEntry() const { return m_urlEntry; }
    QAction *noteEntry() const { return m_noteEntry; }
    QAction *totpEntry() const { return m_totpEntry; }
    BoolNotifier *passwordHidden() const { return m_passwordHidden; }
    const OptionalTotp &totp() const { return m_totp; }
    const QString &parentID() const { return m_parentID; }
    // The suggestions shown while the password field has the focus.
    const QStringList &shownSuggestions() const { return m_suggestionLines; }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    struct UrlRow {
        QPointer<QWidget> row;
        QPointer<QLabel> label;
        QPointer<QLineEdit> field;
        QPointer<QLabel> error;
    };

    void buildUrlRow(const QString &text);
    void removeUrlRow(QWidget *row);
    void relabelUrls();
    void rate(const QString &password);
    void refreshSuggestionsVisibility();
    void refreshTotp();
    void refreshNote();
    void refreshEntries();
    void makeEstimator();

    AppContext &m_app;
    bool m_enabled = true;
    SubmitAction m_submit;
    PasswordSource m_passwordSource;
    TotpKeySource m_totpKeySource;

    OptionalTotp m_totp;
    bool m_totpChanged = false;
    QString m_parentID;
    bool m_noteShown = false;
    std::unique_ptr<TrelvaneZxcvbn> m_estimator;
    QStringList m_suggestionLines;

    WebsiteSuggestions *m_websites = nullptr;
    QLineEdit *m_title = nullptr;
    QLabel *m_titleError = nullptr;
    QLineEdit *m_login = nullptr;
    LoginSuggestions *m_logins = nullptr;
    QLineEdit *m_password = nullptr;
    BoolNotifier *m_passwordHidden = nullptr;
    QToolButton *m_generate = nullptr;
    QWidget *m_warningRow = nullptr;
    QLabel *m_warningText = nullptr;
    QWidget *m_suggestions = nullptr;
    QLabel *m_suggestionsText = nullptr;
    QWidget *m_totpRow = nullptr;
    QVBoxLayout *m_urlBox = nullptr;
    std::vector<UrlRow> m_urls;
    FolderPickerFormField *m_folder = nullptr;
    QWidget *m_noteBlock = nullptr;
    QPlainTextEdit *m_note = nullptr;
    AddFieldButton *m_addField = nullptr;
    QAction *m_urlEntry = nullptr;
    QAction *m_noteEntry = nullptr;
    QAction *m_totpEntry = nullptr;
    QPointer<QPushButton> m_save;
    bool m_askingTotpRemoval = false;
    bool m_focusedOnce = false;
};

} // namespace trelvane::app
