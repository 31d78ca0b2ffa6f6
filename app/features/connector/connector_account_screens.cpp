/*
 * Two forms for accounts that exist both at a partner and in the vault: one creates such an
 * account, the other edits its title, e-mail addresses and note. Creation makes the account at the
 * partner, records it in the vault, then connects and opens the partner's page; m_created carries
 * the first result over to a retry when recording fails. Edition tells the partner about changed
 * addresses before it edits the vault. Both run as detached coroutines that copy their input
 * before the first wait and check a QPointer before touching the page again.
 */
#include "app/features/connector/connector_account_screens.h"

#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/internet_account/link_opening.h"
#include "app/features/internet_account/website_suggestions.h"
#include "app/features/items/item_operations.h"
#include "app/features/vault_list/vault_names.h"
#include "app/shell/detached.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "app/utils/text_utils.h"
#include "app/utils/validators.h"
#include "app/utils/web_addresses.h"
#include "app/widgets/growing_note_edit.h"
#include "features/connector/connector_api.h"
#include "features/connector/trelvane_core_connector.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "trelvane_core.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <stdexcept>
#include <vector>

namespace trelvane::app {

// --- shared pieces -------------------------------------------------------------------------------

Json newsletterConsentValue(bool consent) {
    return Json(consent);
}

// An e-mail address is sent and stored as an object with one \"address\" entry, not as a bare
// string. The edition screen reads the same shape back.
Json emailValue(const QString &address) {
    return Json{{"address", address.toStdString()}};
}

// Pairs each declared field with the text at the same index and keeps their order. For an e-mail,
// a consent and a last name, the results are an object, a boolean and a string. The text at the
// consent's index is ignored, but it must be there to keep the later ones in step.
QList<SharedFieldStructure> sharedFieldsOf(const QList<ButtonFieldDeclaration> &fields,
                                           const QStringList &texts, bool newsletterConsent) {
    QList<SharedFieldStructure> shared;
    shared.reserve(fields.size());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const ButtonFieldDeclaration &field = fields[i];
        // A list of texts that is too short gives empty values for the remaining fields instead of
        // reading past its end.
        const QString text = i < texts.size() ? texts[i] : QString();
        Json value;
        switch (field.type) {
        case RequestableField::email:
            value = emailValue(text);
            break;
        case RequestableField::newsletterConsent:
            value = newsletterConsentValue(newsletterConsent);
            break;
        default:
            value = Json(text.toStdString());
            break;
        }
        shared.append(SharedFieldStructure{field.type, field.key, std::move(value)});
    }
    return shared;
}

// Hints shape the keyboard an input method offers; they do not check what was typed. Each kind
// starts from no predictive text and may add to it.
Qt::InputMethodHints requestedFieldHints(RequestableField type) {
    const Qt::InputMethodHints plain = Qt::ImhNoPredictiveText;
    switch (type) {
    case RequestableField::firstname:
    case RequestableField::lastname:
        return plain | Qt::ImhNoAutoUppercase;
    case RequestableField::dateOfBirth:
        return plain | Qt::ImhDate | Qt::ImhTime;
    case RequestableField::email:
        return plain | Qt::ImhEmailCharactersOnly;
    case RequestableField::phoneNumber:
        return plain | Qt::ImhDigitsOnly;
    // Listed without a default label, so that a compiler can warn when a new kind is added and not
    // handled. These kinds get the plain hints.
    case RequestableField::postalAddress:
    case RequestableField::title:
    case RequestableField::iban:
    case RequestableField::newsletterConsent:
        break;
    }
    return plain;
}

// Opens the partner's page with the user id and connection token in its query. Returns false when
// the address is refused or the opening throws, so a caller must not take the call itself as proof
// that a page was opened.
bool openPartnerRedirection(const QString &redirectionUri, const QString &userId,
                            const QString &connectionToken) {
    // The address comes from the partner's answer: nothing but a web page is opened.
    if (!openableAddress(redirectionUri)) {
        return false;
    }
    const QueryParameters query{{QStringLiteral("userId"), userId},
                                {QStringLiteral("connectionToken"), connectionToken}};
    // Built here only to look at the scheme of the complete address; the opening below starts
    // again from the same two parts.
    const QUrl opened = urlWithQuery(redirectionUri, query);
    // QUrl lowercases the scheme, so the comparison also accepts an address written with HTTPS in
    // capitals.
    if (opened.scheme() != QLatin1String("http") && opened.scheme() != QLatin1String("https")) {
        return false;
    }
    try {
        openUrl(redirectionUri, query);
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

namespace connector_parts {

// The buddy ties the label to its field, which lets assistive technologies name the field after
// it.
QLabel *fieldLabel(const QString &text, QWidget *buddy, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(buddy);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colors::primary.name()));
    return label;
}

// A message under a field, hidden until a check fails.
QLabel *errorLabel(const QString &name, QWidget *parent) {
    auto *error = new QLabel(parent);
    error->setObjectName(name);
    error->setTextFormat(Qt::PlainText);
    error->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors::error.name()));
    error->hide();
    return error;
}

// One call covers both outcomes: a message is shown, and no message clears and hides the label.
// Validation can therefore call it for each field, and an error disappears once it is corrected.
void showError(QLabel *label, const std::optional<QString> &message) {
    label->setText(message.value_or(QString()));
    label->setVisible(message.has_value());
}

// The address the enrolment of a professional vault used; none for a personal vault.
std::optional<QString> enrolmentAddress(AppContext &app) {
    const CurrentVault vault = app.currentVault();
    if (!vault.isPro) {
        return std::nullopt;
    }
    // The address is only a convenience for filling in the form, so a failure to read it counts as
    // having none.
    try {
        return TrelvaneCore::instance(app.core()).redEvora(vault.index)->description().email();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The host the account is named after, read as the partner client reads the address.
QString partnerHost(const QString &url) {
    try {
        return connector::partnerAddress(url, QString()).host();
    } catch (const std::exception &) {
        // When the partner client rejects the address, Qt's lenient reading is tried, which also
        // accepts a text without a scheme. The host may then still be empty.
        return QUrl::fromUserInput(url).host();
    }
}

// The refusal of the vault first: no account is made at the partner for a vault that cannot
// record it (its password would be known to nobody).
QCoro::Task<CreatedConnectorAccount> createAtPartner(CoreContext &core, CurrentVault vault,
                                                     QString url,
                                                     QList<SharedFieldStructure> fields) {
    // Runs inside the coroutine, so a refusal is kept in the task and reaches the caller as a
    // failed outcome, like an error from the partner.
    VaultItemOps(core, vault).checkWritable();
    co_return co_await TrelvaneCoreConnector::createConnectorAccount(core, std::move(url),
                                                                     std::move(fields));
}

// Parameters are taken by value because the coroutine keeps them in its own frame, whatever
// happens to the caller's copies. The core is a reference and has to outlive the task.
QCoro::Task<ConnectorConnection> connectToPartner(CoreContext &core, QString url, QString userId,
                                                  QString password,
                                                  std::optional<QString> buttonId) {
    co_return co_await TrelvaneCoreConnector::connect(core, std::move(url), std::move(userId),
                                                      std::move(password), std::move(buttonId));
}

QCoro::Task<void> updateAtPartner(CoreContext &core, QString url, QString userId, QString password,
                                  QList<SharedFieldStructure> emails) {
    co_await TrelvaneCoreConnector::updateData(core, std::move(url), std::move(userId),
                                               std::move(password), std::move(emails));
}

} // namespace connector_parts

// --- creation ------------------------------------------------------------------------------------

CreateConnectorAccountScreen::CreateConnectorAccountScreen(AppContext &app, QString url,
                                                           QString buttonId,
                                                           QList<ButtonFieldDeclaration> fields,
                                                           QWidget *parent)
    : AppBarScreen(app, QString(), parent), m_url(std::move(url)), m_buttonId(std::move(buttonId)),
      m_fields(std::move(fields)) {
    setObjectName(QStringLiteral("createConnectorAccountScreen"));
    m_vaultName = new CurrentVaultNameHolder(app, this);
    titleLabel()->setText(m_vaultName->value());
    // The title follows the vault's name while the form is open, for instance after a renaming.
    connect(m_vaultName, &CurrentVaultNameHolder::changed, this,
            [this](const QString &name) { titleLabel()->setText(name); });

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("createConnectorAccountScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(4);

    auto *intro = new QLabel(tr("Create new account for") + QLatin1Char('\n') + m_url, content);
    intro->setObjectName(QStringLiteral("createConnectorAccountIntro"));
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignCenter);
    intro->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(colors::primary.name()));
    column->addWidget(intro);

    const std::optional<QString> enrolled = connector_parts::enrolmentAddress(app);
    // Read once: the addresses already used in this vault.
    const QStringList candidates = currentVaultLoginCandidates(app);
    // Adds one entry per declared field to m_edits, m_errors and m_suggestions. The three lists
    // stay parallel to m_fields, and validate, fieldTexts and sharedFieldsOf all count on equal
    // indexes.
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        const ButtonFieldDeclaration &field = m_fields[i];
        column->addSpacing(12);
        if (field.type == RequestableField::newsletterConsent) {
            // A consent has no line edit, but null entries hold its place. Without them, with the
            // fields e-mail, consent and last name, the last name's edit would sit at index 1
            // instead of 2.
            m_edits.append(nullptr);
            m_errors.append(nullptr);
            m_suggestions.append(nullptr);
            // The box is made once. A further consent field would share it, and sharedFieldsOf
            // gives the same answer to each.
            if (!m_newsletter) {
                m_newsletter = new QCheckBox(tr("Receive the newsletter"), content);
                m_newsletter->setObjectName(QStringLiteral("connectorNewsletterBox"));
                m_newsletter->setAccessibleName(m_newsletter->text());
                // Starts unticked, so the partner receives a consent only when the person gives
                // it.
                m_newsletter->setChecked(false);
            }
            column->addWidget(m_newsletter);
            continue;
        }
        // Only e-mail fields are filled in beforehand, and only in a professional vault whose
        // enrolment address could be read.
        const QString initial =
            field.type == RequestableField::email && enrolled ? *enrolled : QString();
        auto *edit = new QLineEdit(initial, content);
        edit->setObjectName(QStringLiteral("connectorField.%1").arg(i));
        edit->setAccessibleName(field.key);
        edit->setInputMethodHints(requestedFieldHints(field.type));
        column->addWidget(connector_parts::fieldLabel(field.key, edit, content));
        column->addWidget(edit);
        auto *error =
            connector_parts::errorLabel(QStringLiteral("connectorFieldError.%1").arg(i), content);
        column->addWidget(error);
        auto *suggestions = new LoginSuggestions(candidates, content);
        // The initial text was set before the connection below existed, so the suggestions are
        // told of it by hand.
        suggestions->setText(edit->text());
        column->addWidget(suggestions);
        connect(edit, &QLineEdit::textChanged, suggestions, &LoginSuggestions::setText);
        // Choosing a suggestion changes the edit, which informs the suggestions in turn. It ends
        // there, as QLineEdit emits textChanged only when the text really changes.
        connect(suggestions, &LoginSuggestions::chosen, edit,
                [edit](const QString &login) { edit->setText(login); });
        connect(edit, &QLineEdit::returnPressed, this, [this] { onCreateAccountPressed(); });
        m_edits.append(edit);
        m_errors.append(error);
        m_suggestions.append(suggestions);
    }

    column->addSpacing(24);
    m_send = new QPushButton(tr("Send data and create account"), content);
    m_send->setObjectName(QStringLiteral("connectorSendButton"));
    m_send->setAccessibleName(m_send->text());
    m_send->setAutoDefault(false);
    m_send->setCursor(Qt::PointingHandCursor);
    connect(m_send, &QPushButton::clicked, this, [this] { onCreateAccountPressed(); });
    column->addWidget(m_send, 0, Qt::AlignHCenter);
    column->addStretch(1);

    scroll->setWidget(content);
    body()->addWidget(scroll);
}

// Gives one text per declared field, with an empty string where there is no edit, so the result
// can be passed to sharedFieldsOf beside m_fields.
QStringList CreateConnectorAccountScreen::fieldTexts() const {
    QStringList texts;
    for (const QLineEdit *edit : m_edits) {
        texts.append(edit ? edit->text() : QString());
    }
    return texts;
}

// Goes through all the fields without stopping at the first error, so that each message is brought
// up to date in one pass.
bool CreateConnectorAccountScreen::validate() {
    bool valid = true;
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (!m_edits[i]) {
            continue;
        }
        // A field that does not say whether it is mandatory counts as optional.
        const bool missing = m_fields[i].mandatory.value_or(false) && m_edits[i]->text().isEmpty();
        connector_parts::showError(m_errors[i],
                                   missing ? std::optional<QString>(tr("This field is required"))
                                           : std::nullopt);
        valid = valid && !missing;
    }
    return valid;
}

// Both the button and the Return key in a field lead here. m_working refuses a second press while
// a creation is under way.
void CreateConnectorAccountScreen::onCreateAccountPressed() {
    if (m_working || !validate()) {
        return;
    }
    runDetached(app().core(), create());
}

// Runs the three steps in order. A failure in the first two stops the flow and frees the form for
// another try; a failed connection does not, since the account exists and is recorded by then.
QCoro::Task<void> CreateConnectorAccountScreen::create() {
    QPointer<CreateConnectorAccountScreen> self = this;
    AppContext &app = this->app();
    CoreContext &core = app.core();
    const QString url = m_url;
    const QString buttonId = m_buttonId;
    // Set before the first wait. The task runs up to that point as soon as it is called, so a
    // second press cannot slip in.
    m_working = true;

    // Set when an earlier try made the account at the partner but could not record it. The retry
    // goes straight to the recording, as a second creation would leave the first account without a
    // record.
    std::optional<Created> made = m_created;
    if (!made) {
        // Kept with the result, so the account is recorded in the vault that was current when it
        // was made, even if another one is opened during a wait.
        const CurrentVault vault = app.currentVault();
        QList<SharedFieldStructure> shared =
            sharedFieldsOf(m_fields, fieldTexts(), m_newsletter && m_newsletter->isChecked());
        auto creating = connector_parts::createAtPartner(core, vault, url, shared);
        auto created = co_await runWithLoading(std::move(creating));
        if (created.isFailure()) {
            TrelvaneNotifications::error(
                tr("Account creation error: ") +
                TrelvaneCoreExceptionTranslations::t(created.failure().pointer()));
            if (self) {
                m_working = false;
            }
            co_return;
        }
        // Holds everything the recording needs: the password and user id from the answer, the
        // fields as they were sent, and the vault. Edits made to the form after a failed recording
        // do not alter what the retry records.
        made = Created{created.value().password, created.value().userId, std::move(shared), vault};
        // Even when the screen went away meanwhile, the account is recorded below.
        if (self) {
            m_created = made;
        }
    }
    // A local copy, as m_created is gone when the page is.
    const Created account = *made;

    JsonObjectList accountData;
    for (const SharedFieldStructure &field : account.sent) {
        accountData.append(field.toJson());
    }
    const VaultItemOps ops(core, account.vault);
    auto recording = ops.createConnectorAccount(
        accountData, account.userId, connector_parts::partnerHost(url), account.password, url);
    // On failure m_created is left as it is, which is what lets the next press resume from here.
    const Outcome<void> recorded = co_await runWithLoading(std::move(recording));
    if (recorded.isFailure()) {
        TrelvaneNotifications::error(
            tr("Account creation error: ") +
            TrelvaneCoreExceptionTranslations::t(recorded.failure().pointer()));
        if (self) {
            m_working = false;
        }
        co_return;
    }
    if (self) {
        // Only after the recording succeeded. Clearing it earlier would make a retry create
        // another account.
        m_created.reset();
    }

    auto connecting =
        connector_parts::connectToPartner(core, url, account.userId, account.password, buttonId);
    const auto connection = co_await runWithLoading(std::move(connecting));
    // A refused connection is notified on its own and the flow goes on to report the created
    // account, because nothing made so far is undone by it.
    if (connection.isFailure()) {
        TrelvaneNotifications::error(tr("Cannot connect: ") + TrelvaneCoreExceptionTranslations::t(
                                                                  connection.failure().pointer()));
    } else {
        openPartnerRedirection(connection.value().redirectionUri, account.userId,
                               connection.value().connectionToken);
    }
    TrelvaneNotifications::success(tr("Account created"));
    if (self) {
        // Freed before leaving, since the page may no longer be among those shown once the vault
        // screen is back. A page that went away earlier skips both steps.
        m_working = false;
        returnToVaultScreen(app);
    }
}

// --- edition -------------------------------------------------------------------------------------

EditConnectorAccountScreen::EditConnectorAccountScreen(AppContext &app,
                                                       ConnectorAccountState account,
                                                       QWidget *parent)
    : AppBarScreen(app, tr("Account edition"), parent), m_account(std::move(account)) {
    setObjectName(QStringLiteral("editConnectorAccountScreen"));

    // Only the e-mail entries are edited. An entry of a kind this version does not know is left
    // out of the form (it goes back to the vault unchanged) rather than refusing the screen.
    const JsonObjectList &data = m_account.accountData();
    // Collects the e-mail entries and remembers the place of each in the stored list. With the
    // entries last name, e-mail, title and e-mail, m_emails holds two items with dataIndex 1 and
    // 3, shown as edits 0 and 1.
    for (qsizetype i = 0; i < data.size(); ++i) {
        const Json &entry = data[i];
        // The stored list is loose JSON, so the shape is checked before each access. An entry that
        // is not an object, or has no textual type, is passed over.
        if (!entry.is_object()) {
            continue;
        }
        const auto type = entry.find("type");
        if (type == entry.end() || !type->is_string()) {
            continue;
        }
        try {
            if (fieldFromString(QString::fromStdString(type->get<std::string>())) !=
                RequestableField::email) {
                continue;
            }
        } catch (const UnmanagedValueError &) {
            continue;
        }
        // The key and address start empty and stay so when the entry lacks them. The field is
        // still shown, and validate then asks for an address.
        EmailField email{static_cast<int>(i), QString(), QString()};
        if (const auto key = entry.find("key"); key != entry.end() && key->is_string()) {
            email.key = QString::fromStdString(key->get<std::string>());
        }
        if (const auto value = entry.find("value"); value != entry.end() && value->is_object()) {
            if (const auto address = value->find("address");
                address != value->end() && address->is_string()) {
                email.address = QString::fromStdString(address->get<std::string>());
            }
        }
        m_emails.append(email);
    }

    auto *fields = new QWidget;
    fields->setObjectName(QStringLiteral("editConnectorAccountFields"));
    auto *column = new QVBoxLayout(fields);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);

    m_title = new QLineEdit(m_account.name(), fields);
    m_title->setObjectName(QStringLiteral("connectorTitleField"));
    m_title->setAccessibleName(tr("Account title"));
    m_title->setInputMethodHints(Qt::ImhNoPredictiveText);
    column->addWidget(connector_parts::fieldLabel(tr("Account title"), m_title, fields));
    column->addWidget(m_title);
    m_titleError = connector_parts::errorLabel(QStringLiteral("connectorTitleError"), fields);
    column->addWidget(m_titleError);
    connect(m_title, &QLineEdit::returnPressed, this, [this] { onSavePressed(); });

    // m_emailEdits and m_emailErrors are filled in the order of m_emails, and validate and save
    // use one index for all three.
    for (qsizetype i = 0; i < m_emails.size(); ++i) {
        column->addSpacing(24);
        auto *edit = new QLineEdit(m_emails[i].address, fields);
        edit->setObjectName(QStringLiteral("connectorEmailField.%1").arg(i));
        edit->setAccessibleName(m_emails[i].key);
        edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhEmailCharactersOnly);
        column->addWidget(connector_parts::fieldLabel(m_emails[i].key, edit, fields));
        column->addWidget(edit);
        auto *error =
            connector_parts::errorLabel(QStringLiteral("connectorEmailError.%1").arg(i), fields);
        column->addWidget(error);
        connect(edit, &QLineEdit::returnPressed, this, [this] { onSavePressed(); });
        m_emailEdits.append(edit);
        m_emailErrors.append(error);
    }

    column->addSpacing(24);
    // The callback lets the note trigger the same save as the button and the Return key in the
    // other fields.
    m_note = new GrowingNoteEdit([this] { onSavePressed(); }, fields);
    m_note->setObjectName(QStringLiteral("connectorNoteField"));
    m_note->setAccessibleName(tr("Note"));
    m_note->setPlainText(m_account.note().value_or(QString()));
    column->addWidget(connector_parts::fieldLabel(tr("Note"), m_note, fields));
    column->addWidget(m_note);
    column->addStretch(1);

    m_page = new FormWithPinnedSave(fields, this);
    body()->addWidget(m_page);
    connect(m_page->saveButton(), &QPushButton::clicked, this, [this] { onSavePressed(); });
}

QPushButton *EditConnectorAccountScreen::saveButton() const {
    return m_page->saveButton();
}

// Checks the title and each address and refreshes their messages together. The note is not
// checked, as it may be empty.
bool EditConnectorAccountScreen::validate() {
    const bool titleMissing = m_title->text().isEmpty();
    connector_parts::showError(m_titleError,
                               titleMissing ? std::optional<QString>(tr("This field is required"))
                                            : std::nullopt);
    bool valid = !titleMissing;
    for (qsizetype i = 0; i < m_emailEdits.size(); ++i) {
        const QString text = m_emailEdits[i]->text();
        std::optional<QString> message;
        // Emptiness is tested before the format, so a blank field is reported as required and not
        // as badly formed.
        if (text.isEmpty()) {
            message = tr("This field is required");
        } else if (!emailRegExp().match(text).hasMatch()) {
            message = tr("Invalid format");
        }
        connector_parts::showError(m_emailErrors[i], message);
        valid = valid && !message;
    }
    return valid;
}

// The flag stops saves started from the keyboard, and the disabled button stops clicks. They are
// set together so that they cannot disagree.
void EditConnectorAccountScreen::setSaving(bool saving) {
    m_saving = saving;
    m_page->saveButton()->setEnabled(!saving);
}

// Removes exactly this page from the navigator, so a page that was opened above it in the meantime
// stays.
void EditConnectorAccountScreen::close() {
    Screen *page = this;
    app().navigator().removeIf([page](Screen *shown) { return shown == page; });
}

// Nothing is started while a save is running or a check fails; validate has then already shown the
// messages.
void EditConnectorAccountScreen::onSavePressed() {
    if (m_saving || !validate()) {
        return;
    }
    runDetached(app().core(), save());
}

// Compares the form with the stored account, updates the partner if an address changed, then edits
// only the changed parts of the vault. A failure at either stage leaves the form open with the
// typed texts, ready for another try.
QCoro::Task<void> EditConnectorAccountScreen::save() {
    QPointer<EditConnectorAccountScreen> self = this;
    AppContext &app = this->app();
    CoreContext &core = app.core();
    // The account and the texts are copied before the first wait, so the rest of the flow does not
    // depend on the page staying open or the fields staying as they are.
    const ConnectorAccountState account = m_account;
    const QString title = m_title->text();
    const QString note = m_note->toPlainText();
    QStringList addresses;
    bool addressesChanged = false;
    for (qsizetype i = 0; i < m_emails.size(); ++i) {
        addresses.append(m_emailEdits[i]->text());
        // Compared with the address read when the screen was opened. m_emails is not updated after
        // the partner accepts a change, so a retry after a failed vault edit sends the addresses
        // again.
        addressesChanged = addressesChanged || addresses.last() != m_emails[i].address;
    }
    // Null and empty count as equal: an account without a note and an untouched, empty note field
    // are no change.
    const bool titleChanged = !areEqualOrBothEmptyOrNull(title, account.name());
    const bool noteChanged = !areEqualOrBothEmptyOrNull(note, account.note());
    // Nothing to do: the page closes without a request, a notification or a synchronization.
    if (!titleChanged && !addressesChanged && !noteChanged) {
        close();
        co_return;
    }
    const QList<EmailField> emails = m_emails;
    setSaving(true);

    if (addressesChanged) {
        // A vault that cannot take the change is known before the partner is told: the partner
        // and the vault never end up holding different addresses.
        const VaultItemOps current = VaultItemOps::current(app);
        try {
            current.checkWritable();
        } catch (...) {
            TrelvaneNotifications::error(
                TrelvaneCoreExceptionTranslations::t(std::current_exception()));
            // No check of self is needed here, as nothing has been awaited yet and the page is
            // still there.
            setSaving(false);
            co_return;
        }
        QList<SharedFieldStructure> sent;
        // Sends all the e-mail fields, including the unchanged ones, each under its own key. The
        // loop runs over the copy because the list is read in parallel with addresses.
        for (qsizetype i = 0; i < emails.size(); ++i) {
            sent.append(SharedFieldStructure{RequestableField::email, emails[i].key,
                                             emailValue(addresses[i])});
        }
        auto updating = connector_parts::updateAtPartner(core, account.url(), account.login(),
                                                         account.password(), sent);
        const Outcome<void> updated = co_await runWithLoading(std::move(updating));
        // The vault has not been touched at this point, so stopping here leaves its stored
        // addresses as they were.
        if (updated.isFailure()) {
            TrelvaneNotifications::error(
                tr("Data update error: ") +
                TrelvaneCoreExceptionTranslations::t(updated.failure().pointer()));
            if (self) {
                setSaving(false);
            }
            co_return;
        }
    }

    const VaultItemOps ops = VaultItemOps::current(app);
    // Tasks start running when they are called, so the edits are under way before they are awaited
    // together below. There is at least one, because the case without changes returned earlier.
    std::vector<QCoro::Task<void>> started;
    if (titleChanged) {
        started.push_back(ops.editConnectorAccountName(account.id(), title));
    }
    if (addressesChanged) {
        // Starts from the complete stored list, so entries that are not shown in the form go back
        // as they were.
        JsonObjectList data = account.accountData();
        for (qsizetype i = 0; i < emails.size(); ++i) {
            // dataIndex leads from the form's order to the stored order: with e-mails at places 1
            // and 3, the second edit changes entry 3.
            Json &entry = data[emails[i].dataIndex];
            // Replaces only the value; the type, the key and whatever else the entry holds are
            // kept.
            entry["value"] = emailValue(addresses[i]);
        }
        started.push_back(ops.editConnectorAccountData(account.id(), std::move(data)));
    }
    if (noteChanged) {
        started.push_back(ops.editConnectorAccountNote(account.id(), OptionalText(note)));
    }
    // One task covers the pending edits and the saving that follows them, so the loading display
    // and the error handling below apply to the whole.
    auto editing = thenSaveEdits(ops, awaitAllEdits(std::move(started)));
    const Outcome<void> edited = co_await runWithLoading(std::move(editing));
    if (edited.isFailure()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(edited.failure().pointer()));
        // The page may have gone during the wait. The error was notified in either case, but only
        // a living page has a button to enable again.
        if (self) {
            setSaving(false);
        }
        co_return;
    }
    // Reached only once the edits have succeeded. It does not need the page, so it also happens
    // when the person has already left.
    ops.startFullSynchro();
    TrelvaneNotifications::success(tr("Account edited"));
    if (self) {
        setSaving(false);
        close();
    }
}

} // namespace trelvane::app
