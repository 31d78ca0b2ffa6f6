#pragma once
// Accounts at partner services (connectors) kept in a vault: the creation screen opened by a
// partner's link, the edition screen of the item menu, and the content of their expanded tile.

#include "app/shell/app_context.h"
#include "app/widgets/app_bar_screen.h"
#include "features/connector/connector_records.h"
#include "model/states/element_states.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace trelvane::app {

class CurrentVaultNameHolder;
class FormWithPinnedSave;
class LoginSuggestions;

// The value sent for a field asking for the newsletter consent: the box's state as a JSON boolean
// (a partner reads a yes or no, never a text to interpret).
[[nodiscard]] Json newsletterConsentValue(bool consent);
// The value of an e-mail field: {"address": <text>}.
[[nodiscard]] Json emailValue(const QString &address);

// The fields sent to the partner, one per requested field in order: an address object for an
// e-mail, the consent flag for the newsletter, the text for anything else. `texts` holds one
// text per requested field (the newsletter's is ignored).
[[nodiscard]] QList<SharedFieldStructure>
sharedFieldsOf(const QList<ButtonFieldDeclaration> &fields, const QStringList &texts,
               bool newsletterConsent);

// The input hints of a requested field's text field: never predictive or corrected, plus the
// kind of keyboard the field wants.
[[nodiscard]] Qt::InputMethodHints requestedFieldHints(RequestableField type);

// Opens the partner's redirection in the browser with exactly the query "userId" then
// "connectionToken"; only an http or https address is opened. False when nothing was opened.
bool openPartnerRedirection(const QString &redirectionUri, const QString &userId,
                            const QString &connectionToken);

// Asks for the fields the partner requests, creates the account at the partner and in the
// current vault, then connects to the partner.
class CreateConnectorAccountScreen : public AppBarScreen {
    Q_OBJECT
  public:
    CreateConnectorAccountScreen(AppContext &app, QString url, QString buttonId,
                                 QList<ButtonFieldDeclaration> fields, QWidget *parent = nullptr);

    // One per requested field; null for the newsletter consent, which has the check box.
    const QList<QLineEdit *> &fieldEdits() const { return m_edits; }
    const QList<QLabel *> &fieldErrors() const { return m_errors; }
    const QList<LoginSuggestions *> &fieldSuggestions() const { return m_suggestions; }
    QCheckBox *newsletterBox() const { return m_newsletter; }
    QPushButton *sendButton() const { return m_send; }
    bool isWorking() const { return m_working; }

  private:
    void onCreateAccountPressed();
    bool validate();
    QStringList fieldTexts() const;
    QCoro::Task<void> create();

    QString m_url;
    QString m_buttonId;
    QList<ButtonFieldDeclaration> m_fields;
    QList<QLineEdit *> m_edits;
    QList<QLabel *> m_errors;
    QList<LoginSuggestions *> m_suggestions;
    QCheckBox *m_newsletter = nullptr;
    QPushButton *m_send = nullptr;
    CurrentVaultNameHolder *m_vaultName = nullptr;
    bool m_working = false;

    // An account the partner created whose recording in the vault failed: the next press records
    // it again rather than creating a second one whose password nobody would hold.
    struct Created {
        QString password;
        QString userId;
        QList<SharedFieldStructure> sent;
        CurrentVault vault;
    };
    std::optional<Created> m_created;
};

// "Account edition" of a connector account: title, e-mail addresses (passed on to the partner
// first) and note.
class EditConnectorAccountScreen : public AppBarScreen {
    Q_OBJECT
  public:
    EditConnectorAccountScreen(AppContext &app, ConnectorAccountState account,
                               QWidget *parent = nullptr);

    QLineEdit *titleField() const { return m_title; }
    QLabel *titleError() const { return m_titleError; }
    const QList<QLineEdit *> &emailEdits() const { return m_emailEdits; }
    const QList<QLabel *> &emailErrors() const { return m_emailErrors; }
    QPlainTextEdit *noteField() const { return m_note; }
    QPushButton *saveButton() const;
    bool isSaving() const { return m_saving; }

  private:
    struct EmailField {
        int dataIndex; // its place in the account data
        QString key;
        QString address; // as stored
    };

    bool validate();
    void onSavePressed();
    QCoro::Task<void> save();
    void setSaving(bool saving);
    void close();

    ConnectorAccountState m_account;
    QList<EmailField> m_emails;
    QLineEdit *m_title = nullptr;
    QLabel *m_titleError = nullptr;
    QList<QLineEdit *> m_emailEdits;
    QList<QLabel *> m_emailErrors;
    QPlainTextEdit *m_note = nullptr;
    FormWithPinnedSave *m_page = nullptr;
    bool m_saving = false;
};

} // namespace trelvane::app
