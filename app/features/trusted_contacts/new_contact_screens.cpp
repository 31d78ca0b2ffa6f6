/*
 * Carries both sides of a contact invitation as two chains of two screens. The inviting side
 * checks a name, has the vault generate a transfer code, then shows that code as a QR code and
 * inside a message to send. The invited side checks a typed code, fetches the data behind it, then
 * asks for a name and accepts the relationship. The steps that call the vault share one shape: a
 * synchronous check, then a detached coroutine that waits behind the loading overlay and either
 * reports the failure or moves on.
 */
#include "app/features/trusted_contacts/new_contact_screens.h"
#include "app/features/credentials/vault_access.h"

#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/items/item_operations.h"
#include "app/features/trusted_contacts/recovery_code_screens.h"
#include "app/features/vault_list/vault_names.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/utils/input_formatters.h"
#include "app/utils/validators.h"
#include "app/utils/web_addresses.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/qr_button.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "trelvane_core.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace trelvane::app {
namespace {

// Bottom margin of the QR screen's column; the other screens pass 16.
constexpr int inviteKBottomSpace = 128;

// Hands back two things: the content widget, to be used as parent of what the screen adds, and
// through `column` the layout to add it to. The layout is installed before setWidget(), as
// QScrollArea requires for the content to show.
QWidget *inviteScrollingContent(AppBarScreen *screen, QVBoxLayout *&column, int bottom) {
    auto *scroll = new QScrollArea(screen);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, bottom);
    column->setSpacing(16);
    scroll->setWidget(content);
    screen->body()->addWidget(scroll);
    return content;
}

// Plain text matters because contact names and messages end up in these labels: a name such as
// "<b>Al</b>" is shown as typed instead of being rendered as rich text.
QLabel *invitePlainLabel(const QString &text, const QString &name, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Builds label, input and error line as one tight group, 4 pixels apart inside a column spaced by
// 16. The object names derive from `name`: "newContactName" gives newContactNameLabel,
// newContactNameField and newContactNameError.
ContactFormField inviteAddField(QVBoxLayout *column, const QString &labelText, const QString &name,
                                QWidget *parent) {
    ContactFormField made{};
    auto *box = new QVBoxLayout;
    box->setSpacing(4);
    made.label = invitePlainLabel(labelText, name + QStringLiteral("Label"), parent);
    box->addWidget(made.label);
    made.field = new QLineEdit(parent);
    made.field->setObjectName(name + QStringLiteral("Field"));
    made.field->setAccessibleName(labelText);
    made.field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    made.field->setMinimumHeight(40);
    made.label->setBuddy(made.field);
    box->addWidget(made.field);
    made.error = invitePlainLabel(QString(), name + QStringLiteral("Error"), parent);
    made.error->setStyleSheet(QStringLiteral("color: #B00020; font-size: 12px;"));
    // A hidden widget takes no room in a layout, so the error line opens up only once
    // inviteShowCheck() has something to show.
    made.error->hide();
    box->addWidget(made.error);
    column->addLayout(box);
    return made;
}

// Shows the check's answer under the field; true when there was nothing to say.
bool inviteShowCheck(const ContactFormField &field, const std::optional<QString> &error) {
    if (error) {
        field.error->setText(*error);
        field.error->show();
        field.field->setFocus(Qt::OtherFocusReason);
        return false;
    }
    field.error->hide();
    return true;
}

QPushButton *inviteMainButton(const QString &text, const QString &name, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setAutoDefault(false);
    button->setMinimumHeight(44);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The example first name of the contact-name hints.
QString inviteExampleName() {
    return NewContactScreen::tr("Ex: Alice");
}

void inviteShowEngineError(const CoreFailure &failure) {
    TrelvaneNotifications::error(TrelvaneCoreExceptionTranslations::t(failure.pointer()));
}

// The invited side's titles stay on one line: their text shrinks, down to 12 pixels, to fit.
void inviteFitTitle(QWidget *screen, QLabel *title) {
    // With no minimum and an ignored size hint, the title's text no longer dictates a width to the
    // layout, so a long title cannot hold the screen wider than its window.
    title->setMinimumWidth(0);
    title->setSizePolicy(QSizePolicy::Ignored, title->sizePolicy().verticalPolicy());
    // From the title's left edge to the screen's right edge, less the bar's margin.
    const int room = screen->width() - title->mapTo(screen, QPoint(0, 0)).x() - 16;
    // Measured in bold because the style sheet set below draws it in bold; regular metrics would
    // come out too narrow.
    QFont font = title->font();
    font.setBold(true);
    int size = 18;
    // Takes the first size that fits. On a screen 360 wide with the title starting at 56, the room
    // is 360 - 56 - 16 = 288: a title measuring 300 at 18 pixels and 285 at 17 gets 17. Sizes 18
    // to 13 are measured; 12 is the floor and is used without measuring.
    for (; size > 12; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(title->text()) <= room) {
            break;
        }
    }
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;").arg(size));
}

} // namespace

QString contactInvitationQrContent(const QString &code) {
    return QStringLiteral("trelvane://contact-protocol?&code=") + code;
}

QString contactInvitationMessage(const QString &webLink, const QDateTime &expiry) {
    const ExpiryTexts when = expiryTexts(expiry);
    // The three values go into a single arg() call, which replaces the markers in one pass.
    // Chained calls would search the already inserted link again and could take an escape in it,
    // such as %20, for a marker.
    return NewContactQRScreen::tr(
               "Hello,\nI would like to be able to share password with you via Trelvane. It is a "
               "free and secure password manager app.\n\nSimply click on this link to accept this "
               "invitation : %1 .\n\nNotice this link is private and can only be used once. It "
               "cannot be shared. It will expire on %2 at %3.")
        .arg(webLink, when.date, when.time);
}

// Answers nullopt when the name is accepted, otherwise the text to show under the field. Names are
// compared exactly, so "Alice" and "alice" count as two different names.
std::optional<QString> contactNameValidator(const QString &name, const QList<Contact> &contacts,
                                            const std::optional<QString> &initialName) {
    if (name.isEmpty()) {
        return NewContactScreen::tr("This field is required");
    }
    // Must come before the search: a contact invited again may already be in the list under this
    // very name. With the initial name "Bob" and the contacts Bob and Alice, "Bob" passes and
    // "Alice" is refused.
    if (initialName && name == *initialName) {
        return std::nullopt;
    }
    for (const Contact &contact : contacts) {
        if (contact.name == name) {
            return NewContactScreen::tr("Name already taken");
        }
    }
    return std::nullopt;
}

// An initial name does three things: it fills the field, it is exempt from the duplicate check,
// and its presence is passed to the vault when the invitation is generated.
NewContactScreen::NewContactScreen(AppContext &app, std::optional<QString> initialName,
                                   QWidget *parent)
    : AppBarScreen(app, tr("Generate an invitation (1/2)"), parent), m_app(app),
      m_initialName(std::move(initialName)) {
    setObjectName(QStringLiteral("newContactScreen"));
    QVBoxLayout *column = nullptr;
    QWidget *content = inviteScrollingContent(this, column, 16);
    m_contactName = inviteAddField(column, tr("New trusted contact name"),
                                   QStringLiteral("newContactName"), content);
    m_contactName.field->setPlaceholderText(inviteExampleName());
    if (m_initialName) {
        m_contactName.field->setText(*m_initialName);
    }
    const ContactFormField myName = inviteAddField(column, tr("Your name for this invitation"),
                                                   QStringLiteral("invitationMyName"), content);
    m_myName = myName.field;
    m_myName->setText(currentVaultName(app));
    m_next = inviteMainButton(tr("Next"), QStringLiteral("newContactNext"), content);
    column->addWidget(m_next);
    column->addStretch(1);

    connect(m_next, &QPushButton::clicked, this, &NewContactScreen::next);
    connect(m_contactName.field, &QLineEdit::returnPressed, this, &NewContactScreen::next);
    connect(m_myName, &QLineEdit::returnPressed, this, &NewContactScreen::next);
    m_contactName.field->setFocus(Qt::OtherFocusReason);
}

// Reads the contact list at each attempt, so the duplicate check runs against the contacts of that
// moment and not those known when the screen opened. Only the contact's name is checked; the
// user's own name goes on as typed.
void NewContactScreen::next() {
    const QString name = m_contactName.field->text();
    if (!inviteShowCheck(m_contactName,
                         contactNameValidator(name, contactList(m_app), m_initialName))) {
        return;
    }
    runDetached(m_app.core(), invite(name, m_myName->text()));
}

// The names are taken by value so that the coroutine owns them while it is suspended. The screen
// may be destroyed during the wait: what is needed afterwards is copied to locals first, and no
// member is read after the co_await.
QCoro::Task<void> NewContactScreen::invite(QString contactName, QString myName) {
    QPointer<NewContactScreen> self(this);
    AppContext &app = m_app;
    const auto vault = currentPersonalVault(app);
    if (!vault) {
        co_return;
    }
    // The last argument tells whether the screen was opened with a name, even if the user has
    // since typed another one.
    auto operation =
        vault->generateTrustedContactInvitation(myName, contactName, m_initialName.has_value());
    auto outcome = co_await runWithLoading(std::move(operation));
    // A failure is reported before looking at the screen, since the notification does not depend
    // on it. If the screen is still there, the typed names remain for another try.
    if (outcome.isFailure()) {
        inviteShowEngineError(outcome.failure());
        co_return;
    }
    // The null test comes first, as shows() needs a live screen. Without this check, a user who
    // left during the wait would have the QR screen pushed over wherever they went.
    if (!self || !app.navigator().shows(self.data())) {
        co_return;
    }
    const PhysicalDataTransferDTO &transfer = outcome.value();
    app.navigator().push(new NewContactQRScreen(app, contactName, myName,
                                                transfer.physicalTransferCodes(),
                                                transfer.expirationDate().toQDateTime()));
}

// The code reaches the user in three forms: inside the QR content, bare in the transfer block, and
// within the link of the message. `myName` is used only for that link. The code is not moved in
// the initialisers because the body still needs it.
NewContactQRScreen::NewContactQRScreen(AppContext &app, QString contactName, QString myName,
                                       QString code, QDateTime expiry, QWidget *parent)
    : AppBarScreen(app, tr("Generate an invitation (2/2)"), parent), m_app(app),
      m_qrContent(contactInvitationQrContent(code)),
      m_message(contactInvitationMessage(contactInvitationWebLink(myName, code), expiry)) {
    setObjectName(QStringLiteral("newContactQRScreen"));
    QVBoxLayout *column = nullptr;
    QWidget *content = inviteScrollingContent(this, column, inviteKBottomSpace);

    column->addWidget(invitePlainLabel(
        tr("If %1 is next to you, show him/her this QR code to scan or copy.").arg(contactName),
        QStringLiteral("invitationNextToYou"), content));
    addTransferCodeBlock(column, m_qrContent, code, content);
    column->addWidget(invitePlainLabel(
        tr("If %1 is not next to you, you can send him/her this message:").arg(contactName),
        QStringLiteral("invitationNotNextToYou"), content));

    auto *box = new QFrame(content);
    box->setObjectName(QStringLiteral("invitationMessageBox"));
    // The selector names the box itself because QLabel derives from QFrame: a bare QFrame rule
    // would also give the message label its own background and rounded corners.
    box->setStyleSheet(
        QStringLiteral("QFrame#invitationMessageBox { background: #F0F0F0; border-radius: 8px; }"));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    QLabel *message = invitePlainLabel(m_message, QStringLiteral("invitationMessage"), box);
    // It holds the invitation code: copied only by the button below, as the code itself.
    message->setTextInteractionFlags(Qt::NoTextInteraction);
    message->setAccessibleName(m_message);
    boxLayout->addWidget(message);
    column->addWidget(box);

    auto *copyRow = new QHBoxLayout;
    copyRow->setSpacing(8);
    copyRow->addStretch();
    auto *copyText =
        invitePlainLabel(tr("Copy Message"), QStringLiteral("copyMessageText"), content);
    // Beside a stretch, a wrapping label could be squeezed onto several lines; this keeps the
    // caption on one line next to its button.
    copyText->setWordWrap(false);
    copyRow->addWidget(copyText);
    auto *copy = new ClipboardButton(m_message, tr("Message"), true, std::nullopt, content);
    copy->setObjectName(QStringLiteral("copyInvitationMessage"));
    copyRow->addWidget(copy);
    column->addLayout(copyRow);

    auto *finish = inviteMainButton(tr("Finish"), QStringLiteral("invitationFinish"), content);
    connect(finish, &QPushButton::clicked, this, [this] { returnToVaultScreen(m_app); });
    column->addWidget(finish);
    column->addStretch(1);
}

NewContactScanScreen::NewContactScanScreen(AppContext &app, QWidget *parent)
    : AppBarScreen(app, tr("Type or scan an invitation code (1/2)"), parent), m_app(app) {
    setObjectName(QStringLiteral("newContactScanScreen"));
    QVBoxLayout *column = nullptr;
    QWidget *content = inviteScrollingContent(this, column, 16);
    auto *heading = invitePlainLabel(tr("Type or scan the code generated by your contact"),
                                     QStringLiteral("scanInvitationHeading"), content);
    heading->setStyleSheet(QStringLiteral("font-size: 22px;"));
    column->addWidget(heading);

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *scan = new QRButton(content);
    // Aligned to the top so that the button stays in place when the error line appears and makes
    // the field's column taller.
    row->addWidget(scan, 0, Qt::AlignTop);
    auto *fieldColumn = new QVBoxLayout;
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    // Added to the inner column, not the screen's, so that the label and the error stay lined up
    // with the field, beside the scan button.
    m_code = inviteAddField(fieldColumn, tr("Code"), QStringLiteral("invitationCode"), content);
    m_code.field->setPlaceholderText(tr("XXXXXXXX-XXXXXXXX-XXXXXXXX"));
    usePairingCodeFormatting(m_code.field);
    row->addLayout(fieldColumn, 1);
    column->addLayout(row);

    m_validate =
        inviteMainButton(tr("Validate"), QStringLiteral("scanInvitationValidate"), content);
    column->addWidget(m_validate);
    column->addStretch(1);
    connect(m_validate, &QPushButton::clicked, this, &NewContactScanScreen::validate);
    connect(m_code.field, &QLineEdit::returnPressed, this, &NewContactScanScreen::validate);
    m_code.field->setFocus(Qt::OtherFocusReason);
}

// The base class handles the event first, then the title is fitted to the new width. Qt also
// delivers a resize event before a widget is first shown, so the title is already fitted at that
// point.
void NewContactScanScreen::resizeEvent(QResizeEvent *event) {
    AppBarScreen::resizeEvent(event);
    inviteFitTitle(this, titleLabel());
}

// The form of the code is checked locally first; a refused code never starts the loading overlay
// or a call to the vault.
void NewContactScanScreen::validate() {
    const QString code = m_code.field->text();
    if (!inviteShowCheck(m_code, transferCodeValidator(code))) {
        return;
    }
    runDetached(m_app.core(), retrieve(code));
}

// Follows the same rules as NewContactScreen::invite(): the code is held by value, `app` and
// `self` are taken before the wait, and the next screen is pushed only if this one is still shown.
QCoro::Task<void> NewContactScanScreen::retrieve(QString code) {
    QPointer<NewContactScanScreen> self(this);
    AppContext &app = m_app;
    const auto vault = currentPersonalVault(app);
    if (!vault) {
        co_return;
    }
    auto operation = vault->retrieveContactDataFromPairingCode(code);
    auto outcome = co_await runWithLoading(std::move(operation));
    if (outcome.isFailure()) {
        // Only the user's own invitation is told apart: any other failure of a typed code reads
        // as a wrong code.
        if (outcome.failure().as<SelfInvitationException>()) {
            inviteShowEngineError(outcome.failure());
        } else {
            TrelvaneNotifications::error(tr("Invalid code"));
        }
        co_return;
    }
    if (!self || !app.navigator().shows(self.data())) {
        co_return;
    }
    // No contact has been added yet. The fetched data is moved into the name screen, and the
    // relationship is accepted only when a name is validated there; leaving that screen earlier
    // accepts nothing.
    app.navigator().push(new NewContactSetNameScreen(app, std::move(outcome.value())));
}

NewContactSetNameScreen::NewContactSetNameScreen(AppContext &app, TrustedContactData data,
                                                 QWidget *parent)
    : AppBarScreen(app, tr("Choose the new contact name (2/2)"), parent), m_app(app),
      m_data(std::move(data)) {
    setObjectName(QStringLiteral("newContactSetNameScreen"));
    QVBoxLayout *column = nullptr;
    QWidget *content = inviteScrollingContent(this, column, 16);
    m_name = inviteAddField(column, tr("New trusted contact name"),
                            QStringLiteral("acceptedContactName"), content);
    m_name.field->setPlaceholderText(inviteExampleName());
    // Read from the member, since `data` was moved from in the initialisers. The name that came
    // with the invitation is only a suggestion, which the user can change.
    m_name.field->setText(m_data.name());
    m_validate = inviteMainButton(tr("Validate"), QStringLiteral("acceptContactValidate"), content);
    column->addWidget(m_validate);
    column->addStretch(1);
    connect(m_validate, &QPushButton::clicked, this, &NewContactSetNameScreen::validate);
    connect(m_name.field, &QLineEdit::returnPressed, this, &NewContactSetNameScreen::validate);
    m_name.field->setFocus(Qt::OtherFocusReason);
}

void NewContactSetNameScreen::resizeEvent(QResizeEvent *event) {
    AppBarScreen::resizeEvent(event);
    inviteFitTitle(this, titleLabel());
}

void NewContactSetNameScreen::validate() {
    const QString name = m_name.field->text();
    // No initial name is given here, so the suggested name gets no exemption: if a contact already
    // bears it, the user has to choose another.
    if (!inviteShowCheck(m_name, contactNameValidator(name, contactList(m_app)))) {
        return;
    }
    runDetached(m_app.core(), accept(name));
}

// Needs no QPointer to the screen, unlike the other two coroutines: after the wait it uses only
// `app`, taken beforehand, and the static tr(). The success message and the return to the vault
// therefore do not depend on this screen still being shown.
QCoro::Task<void> NewContactSetNameScreen::accept(QString name) {
    AppContext &app = m_app;
    const auto vault = currentPersonalVault(app);
    if (!vault) {
        co_return;
    }
    auto operation = vault->acceptTrustedContactRelationship(m_data, name);
    auto outcome = co_await runWithLoading(std::move(operation));
    if (outcome.isFailure()) {
        inviteShowEngineError(outcome.failure());
        co_return;
    }
    // Shows the name returned by the vault, not the one typed.
    TrelvaneNotifications::success(tr("Trusted contact %1 added").arg(outcome.value()));
    returnToVaultScreen(app);
}

} // namespace trelvane::app
