/*
 * Shows the trusted contacts of the current personal vault as one page and runs the actions
 * offered on them. A change of the vault's state makes the page read the contacts again, replace
 * the model's rows, and set the warnings and the list's height from them. The delegate paints the
 * rows; a click on a painted button, the keyboard's button and the context menu all end in the
 * same popup. A chosen entry starts a detached coroutine that calls the vault and tells the result
 * by a toast or a new screen. It works on copies and a guarded pointer, since page and menu may be
 * gone while it waits.
 */
#include "app/features/trusted_contacts/contact_list_view.h"
#include "app/features/credentials/vault_access.h"

#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/trusted_contacts/new_contact_screens.h"
#include "app/features/trusted_contacts/recovery_code_screens.h"
#include "app/features/vault_controls/footer.h"
#include "app/features/vault_list/vault_names.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/layer_host.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/assets.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/accessible_rows.h"
#include "app/widgets/advice_tile.h"
#include "app/widgets/control_icons.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/sync_notifier/sync_state.h"
#include "trelvane_core.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionMenuItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <memory>
#include <stdexcept>

namespace trelvane::app {
namespace {

const QColor contactKDangerOrange(0xF6, 0xA4, 0x00);
const QColor contactKRed(0xB0, 0x00, 0x20);
// Set on the menu's actions by openMenu and read back by ContactMenu. Both sides go through this
// constant, so the two spellings cannot drift apart.
constexpr char contactKDangerProperty[] = "contactMenuDanger";
// Room under the last row, so that it can be scrolled clear of the speed dial floating over the
// page: the dial takes 56 pixels and its margin 16, that is 72 of these 128.
constexpr int contactKBottomSpace = 128;
constexpr int contactKDialSize = 56;
constexpr int contactKEntrySize = 44;
constexpr int contactKRowPadding = 10;
constexpr int contactKTitlePixels = 16;
constexpr int contactKLinePixels = 13;
constexpr int contactKLineHeight = 20;

// Follows the default QLocale, where QString's own toUpper ignores the locale, so the labels get
// the capitals of that language.
QString contactUpper(const QString &text) {
    return QLocale().toUpper(text);
}

QIcon contactBlockIcon(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        painter.setPen(controlIcons::roundPen(c, 0.09));
        painter.setBrush(Qt::NoBrush);
        // The coordinates are fractions of a unit square. The bar ends on the circle's line: at 45
        // degrees a radius of 0.36 reaches about 0.25 from the centre on each axis, hence the run
        // from 0.25 to 0.75.
        painter.drawEllipse(QPointF(0.5, 0.5), 0.36, 0.36);
        painter.drawLine(QPointF(0.25, 0.25), QPointF(0.75, 0.75));
    });
}

QIcon contactEditIcon(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        // Body and tip are one outline, the tip being the corner at (0.18, 0.82). The second
        // polygon is the other end of the pencil, shifted by 0.04 on each axis to leave a narrow
        // gap.
        QPolygonF pencil({QPointF(0.18, 0.82), QPointF(0.22, 0.64), QPointF(0.64, 0.22),
                          QPointF(0.78, 0.36), QPointF(0.36, 0.78)});
        painter.drawPolygon(pencil);
        painter.drawPolygon(QPolygonF(
            {QPointF(0.68, 0.18), QPointF(0.76, 0.1), QPointF(0.9, 0.24), QPointF(0.82, 0.32)}));
    });
}

QIcon contactDeleteIcon(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        controlIcons::paintBin(painter, QRectF(0, 0, 1, 1), c);
    });
}

QIcon contactEntryIcon(ContactTileAction action) {
    // There is no default case, so a compiler that checks enum switches can point out an action
    // added without a choice here; the return after the switch serves values outside the enum. The
    // red icons go to the same three actions that contactMenuEntries marks as dangerous, and the
    // two places have to be kept in step by hand.
    switch (action) {
    case ContactTileAction::cancelDataBackup:
    case ContactTileAction::cancelMasterPasswordBackup:
        return contactBlockIcon(contactKRed);
    case ContactTileAction::initDataBackup:
        return controlIcons::save(colors::primary);
    case ContactTileAction::giveBackupOfMyMasterPassword:
    case ContactTileAction::generateMasterPasswordBackupCode:
        return Assets::icons::keys.icon(colors::primary);
    case ContactTileAction::edit:
        return contactEditIcon(colors::primary);
    case ContactTileAction::delete_:
        return contactDeleteIcon(contactKRed);
    case ContactTileAction::reinvite:
        return Assets::icons::userPlus.icon(colors::primary);
    case ContactTileAction::generateDataBackupCode:
        return {};
    }
    return {};
}

// A menu whose destructive entries are written in red.
class ContactMenu : public QMenu {
  public:
    using QMenu::QMenu;

  protected:
    // The base fills the option first, palette included, so the red has to be written after it.
    // The highlighted role is part of the list to keep the entry red while it is selected.
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override {
        QMenu::initStyleOption(option, action);
        if (action && action->property(contactKDangerProperty).toBool()) {
            for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText,
                                    QPalette::HighlightedText}) {
                option->palette.setColor(role, contactKRed);
            }
        }
    }
};

// The tile is still on screen: its list exists, is part of the interface and still holds the
// contact.
bool contactStillShown(AppContext &app, const QPointer<QWidget> &owner, const QString &contactId) {
    // The page may have been destroyed during a wait, which empties the QPointer, so it is tested
    // before it is handed to the navigator.
    if (!owner || !app.navigator().shows(owner.data())) {
        return false;
    }
    // The contacts are read afresh from the current vault and not from the page. A contact removed
    // meanwhile, a vault that was locked, or a switch to a professional vault therefore all give
    // the answer no.
    const QList<Contact> contacts = contactList(app);
    return std::any_of(contacts.cbegin(), contacts.cend(),
                       [&contactId](const Contact &c) { return c.id == contactId; });
}

void contactShowFailure(const CoreFailure &failure) {
    TrelvaneNotifications::error(TrelvaneCoreExceptionTranslations::t(failure.pointer()));
}

// The operations the engine runs inside the synchronisation indicator record their failures there
// and return normally: the synchronisation button tells those; the tile tells that it was done.
QCoro::Task<void> contactRunInsideIndicator(AppContext &, QCoro::Task<void> operation,
                                            QString success) {
    // A failure that comes out of the task itself is told here and takes the place of the success
    // message. The task and the message are taken by value, so the coroutine owns them while it is
    // suspended.
    auto outcome = co_await runWithLoading(std::move(operation));
    if (outcome.isFailure()) {
        contactShowFailure(outcome.failure());
        co_return;
    }
    TrelvaneNotifications::success(success);
}

// The confirmation with "CANCEL"; `confirmColor` paints the confirm label.
QCoro::Task<bool> contactConfirmAction(AppContext &app, QWidget *owner, QString message,
                                       QString confirmLabel, std::optional<QString> title,
                                       std::optional<QColor> confirmColor = std::nullopt) {
    const QString cancel = contactUpper(ContactListView::tr("Cancel"));
    // A QCoro task starts running when it is created, not when it is awaited. The lines below
    // count on that: the dialog has to be the top layer already when its button is looked up, and
    // awaiting it first would leave nothing to colour.
    auto dialog = showConfirmationDialog(owner, cancel, std::move(message), std::move(confirmLabel),
                                         std::move(title));
    if (confirmColor) {
        // If the layer or the button is not found, the dialog keeps its usual colour and the
        // question is asked all the same.
        if (Layer *top = app.layers().top()) {
            if (auto *confirm =
                    top->findChild<QPushButton *>(QStringLiteral("confirmationConfirm"))) {
                confirm->setStyleSheet(
                    QStringLiteral("QPushButton { color: %1; }").arg(confirmColor->name()));
            }
        }
    }
    co_return co_await std::move(dialog);
}

// Before handing back a contact's backup: the person asking must be the contact.
QCoro::Task<bool> contactIdentityWarning(AppContext &app, QWidget *owner, QString name) {
    // One arg call is enough for the three places where the name appears, since it replaces each
    // occurrence of the marker.
    const QString message =
        ContactListView::tr(
            "CAREFUL: Before proceeding, make sure that the person who asks you to activate this "
            "procedure is indeed %1. Do not trust a simple written message. You must see %1 or "
            "talk to him or her on the phone to verify his identity. Without that, you could "
            "reveal %1's data to an usurper.")
            .arg(name);
    // The name goes in before the capitals are made, so it is written like the rest of the label:
    // for Anna, "THIS IS ANNA, PROCEED".
    const QString confirm = contactUpper(ContactListView::tr("THIS IS %1, PROCEED").arg(name));
    const QString title = ContactListView::tr("With great power comes great responsibility");
    co_return co_await contactConfirmAction(app, owner, message, confirm, title,
                                            contactKDangerOrange);
}

// Goes from the identity warning, through the version question for a master password, to the
// making of the code and the screen that shows it. The contact is a copy and the page a guarded
// pointer, because the page can disappear at each of the waits in between.
QCoro::Task<void> contactPushRecoveryCode(AppContext &app, QPointer<QWidget> owner, Contact contact,
                                          bool masterPassword) {
    auto vault = currentPersonalVault(app);
    if (!vault) {
        co_return;
    }
    const bool confirmed = co_await contactIdentityWarning(app, owner.data(), contact.name);
    // Nothing has been asked of the vault yet, so a refusal, or a contact that went out of sight
    // while the dialog was open, can end the procedure silently with nothing to undo.
    if (!confirmed || !contactStillShown(app, owner, contact.id)) {
        co_return;
    }
    bool allKeys = false;
    if (masterPassword) {
        const QString question =
            ContactListView::tr("What version of the app is your contact using?");
        const QString older = ContactListView::tr("7.0 to 7.3");
        const QString newer = ContactListView::tr("7.4 or higher");
        // The two versions ride on a yes-or-no dialog. "7.0 to 7.3" sits on the cancel button and
        // gives false, "7.4 or higher" on the confirm button and gives true; that answer becomes
        // allKeys.
        auto asked = showConfirmationDialog(owner.data(), older, question, newer);
        // Version numbers read as written: the dialog's buttons would shout them otherwise.
        if (Layer *top = app.layers().top()) {
            for (const auto &[name, text] : {std::pair{"confirmationCancel", older},
                                             std::pair{"confirmationConfirm", newer}}) {
                if (auto *button = top->findChild<QPushButton *>(QString::fromLatin1(name))) {
                    button->setText(text);
                }
            }
        }
        // A dismissed question still makes a code: with the last key only.
        allKeys = co_await std::move(asked);
        // Checked a second time, because the version question was one more wait during which the
        // page or the contact could go.
        if (!contactStillShown(app, owner, contact.id)) {
            co_return;
        }
        auto operation = vault->sendContactMasterPasswordBackup(contact.id, allKeys);
        auto outcome = co_await runWithLoading(std::move(operation));
        if (outcome.isFailure()) {
            contactShowFailure(outcome.failure());
            co_return;
        }
        app.navigator().push(new ContactMasterPasswordToRestoreScreen(
            app, contact.name, outcome.value().expirationDate().toQDateTime(),
            outcome.value().physicalTransferCodes()));
        co_return;
    }
    // A data backup needs no version question, so the code is made straight after the identity
    // warning.
    auto operation = vault->sendContactDataBackupToRestore(contact.id);
    auto outcome = co_await runWithLoading(std::move(operation));
    if (outcome.isFailure()) {
        contactShowFailure(outcome.failure());
        co_return;
    }
    app.navigator().push(new ContactBackupToRestoreScreen(
        app, contact.name, outcome.value().expirationDate().toQDateTime(),
        outcome.value().physicalTransferCodes()));
}

} // namespace

QString contactTileActionName(ContactTileAction action) {
    // The table is indexed by the enumerator's value, so its order has to follow the enum's. An
    // action added to the enum alone would shift the names or read past the end. The trailing
    // underscore of `delete_` is not part of its name here: it gives "ContactTileAction.delete".
    // openMenu uses the result as the object name of the menu's action.
    static const char *const names[] = {"initDataBackup",
                                        "cancelDataBackup",
                                        "cancelMasterPasswordBackup",
                                        "generateDataBackupCode",
                                        "generateMasterPasswordBackupCode",
                                        "reinvite",
                                        "edit",
                                        "delete",
                                        "giveBackupOfMyMasterPassword"};
    return QStringLiteral("ContactTileAction.") +
           QString::fromLatin1(names[static_cast<int>(action)]);
}

// Builds the menu from the contact's flags alone, in display order, without touching the vault. A
// pending contact gives five entries: reinvite, divider, header, edit and delete. An accepted one
// whose two backups this vault holds gives eleven: three headers, two dividers and two actions
// under each header.
QList<ContactMenuEntry> contactMenuEntries(const Contact &contact) {
    using Kind = ContactMenuEntry::Kind;
    using A = ContactTileAction;
    const auto header = [](const QString &text) { return ContactMenuEntry{Kind::header, text}; };
    const auto entry = [](const QString &text, A action, bool danger = false) {
        return ContactMenuEntry{Kind::action, text, action, danger};
    };
    const ContactMenuEntry divider{Kind::divider};
    QList<ContactMenuEntry> entries;
    // While the invitation is pending the backup entries are left out altogether, whatever the
    // backup flags say.
    if (contact.invitationPending) {
        entries.append(entry(ContactListView::tr("Reinvite"), A::reinvite));
    } else {
        entries.append(header(ContactListView::tr("My data")));
        // Each backup of mine takes one place in the menu, which holds either the entry that
        // creates it or the one that revokes it. The revoking side carries the danger mark.
        entries.append(
            contact.hasMyDataBackup
                ? entry(ContactListView::tr("Revoke data backup"), A::cancelDataBackup, true)
                : entry(ContactListView::tr("Entrust data backup"), A::initDataBackup));
        entries.append(contact.hasMyMasterPasswordBackup
                           ? entry(ContactListView::tr("Revoke master password backup"),
                                   A::cancelMasterPasswordBackup, true)
                           : entry(ContactListView::tr("Send a backup of my master password"),
                                   A::giveBackupOfMyMasterPassword));
        entries.append(divider);
        entries.append(header(ContactListView::tr("My contact's data")));
        if (contact.iHaveHisDataBackup) {
            entries.append(entry(ContactListView::tr("Generate a data recovery code"),
                                 A::generateDataBackupCode));
        }
        if (contact.iHaveHisMasterPasswordBackup) {
            entries.append(entry(ContactListView::tr("Generate a master password recovery code"),
                                 A::generateMasterPasswordBackupCode));
        }
    }
    entries.append(divider);
    entries.append(header(ContactListView::tr("Other actions")));
    entries.append(entry(ContactListView::tr("Edit name"), A::edit));
    entries.append(entry(ContactListView::tr("Delete"), A::delete_, true));
    return entries;
}

// The lines under the name, shared by sizeHint, paint and the accessible description, so a row is
// measured with exactly the lines painted in it. A group title appears only when a line follows
// it. With my data backup and the contact's master password backup there are four lines, two
// titles and two indented; with no backup at all the list is empty.
QList<ContactTileLine> contactTileLines(const Contact &c) {
    QList<ContactTileLine> lines;
    if (c.hasMyDataBackup || c.hasMyMasterPasswordBackup) {
        lines.append({ContactListView::tr("My data"), false});
    }
    if (c.hasMyDataBackup) {
        lines.append({ContactListView::tr("My data backup"), true});
    }
    if (c.hasMyMasterPasswordBackup) {
        lines.append({ContactListView::tr("My master password backup"), true});
    }
    if (c.iHaveHisDataBackup || c.iHaveHisMasterPasswordBackup) {
        lines.append({ContactListView::tr("My contact's data"), false});
    }
    if (c.iHaveHisDataBackup) {
        lines.append({ContactListView::tr("Their data backup"), true});
    }
    if (c.iHaveHisMasterPasswordBackup) {
        lines.append({ContactListView::tr("Their master password backup"), true});
    }
    return lines;
}

// Runs one menu entry from its question to its toast or screen. The contact is a copy taken when
// the menu opened, so its name and id stay valid even if the model is reset meanwhile. `app` is
// held by reference and has to outlive the coroutine.
QCoro::Task<void> runContactAction(AppContext &app, QPointer<QWidget> owner, Contact contact,
                                   ContactTileAction action) {
    // The vault is fetched once, before the first wait, so the later steps act on the vault the
    // action was chosen in, even if another one becomes current in between.
    auto vault = currentPersonalVault(app);
    if (!vault) {
        co_return;
    }
    const QString name = contact.name;
    const QString id = contact.id;
    const QString proceed = contactUpper(ContactListView::tr("Proceed"));
    switch (action) {
    case ContactTileAction::reinvite: {
        const QString myName = currentVaultName(app);
        auto operation = vault->generateTrustedContactInvitation(myName, name, true);
        auto outcome = co_await runWithLoading(std::move(operation));
        if (outcome.isFailure()) {
            contactShowFailure(outcome.failure());
            co_return;
        }
        // Reinviting asks nothing first, so the wait to guard against is the one for the
        // invitation itself: its screen is not pushed over a page that has gone or for a contact
        // that is no longer there.
        if (contactStillShown(app, owner, id)) {
            app.navigator().push(
                new NewContactQRScreen(app, name, myName, outcome.value().physicalTransferCodes(),
                                       outcome.value().expirationDate().toQDateTime()));
        }
        co_return;
    }
    case ContactTileAction::initDataBackup: {
        const QString message =
            ContactListView::tr("You are about to give %1 an access to an encrypted copy of your "
                                "data. If you have a master password, %1 will not be able to read "
                                "it. Do you want to proceed?")
                .arg(name);
        // The vault's operation may only be created after this answer. A QCoro task starts as soon
        // as it is made, so a call to the vault placed above the question would begin the backup
        // before the user has agreed.
        const bool confirmed = co_await contactConfirmAction(
            app, owner.data(), message, proceed, ContactListView::tr("Entrust data backup"));
        if (!confirmed || !contactStillShown(app, owner, id)) {
            co_return;
        }
        co_await contactRunInsideIndicator(
            app, vault->initDataBackupWithTrustedContact(id),
            ContactListView::tr("Encrypted copy of your data sent to ") + name);
        co_return;
    }
    case ContactTileAction::cancelDataBackup: {
        const QString message =
            ContactListView::tr("%1 will no longer be able to help you recover your data in case "
                                "you lose all your devices. Do you want to proceed?")
                .arg(name);
        // The same order as for entrusting: the answer, then the check that the contact is still
        // shown, then the call that starts the work.
        const bool confirmed = co_await contactConfirmAction(
            app, owner.data(), message, proceed, ContactListView::tr("Revoke data backup"));
        if (!confirmed || !contactStillShown(app, owner, id)) {
            co_return;
        }
        co_await contactRunInsideIndicator(
            app, vault->cancelDataBackupWithTrustedContact(id),
            ContactListView::tr("Data backup with %1 revoked.").arg(name));
        co_return;
    }
    case ContactTileAction::cancelMasterPasswordBackup: {
        const QString message = ContactListView::tr("%1 will no longer be able to help you reset "
                                                    "your master password. Do you want to proceed?")
                                    .arg(name);
        // The master password backup is revoked apart from the data backup: each has its own flag,
        // menu entry and vault call, and revoking one here asks nothing about the other.
        const bool confirmed =
            co_await contactConfirmAction(app, owner.data(), message, proceed,
                                          ContactListView::tr("Revoke master password backup"));
        if (!confirmed || !contactStillShown(app, owner, id)) {
            co_return;
        }
        co_await contactRunInsideIndicator(
            app, vault->cancelMasterPasswordBackupWithTrustedContact(id),
            ContactListView::tr("'Master password backup with %1 revoked.").arg(name));
        co_return;
    }
    // This entry asks nothing, so no wait lies between the choice and the call to the vault.
    case ContactTileAction::giveBackupOfMyMasterPassword:
        co_await contactRunInsideIndicator(
            app, vault->initMasterPasswordBackupWithTrustedContact(id),
            ContactListView::tr("Forgotten password procedure activated"));
        co_return;
    // The last argument picks the path through contactPushRecoveryCode: false makes a data
    // recovery code, while true adds the version question and makes a master password code.
    case ContactTileAction::generateDataBackupCode:
        co_await contactPushRecoveryCode(app, owner, contact, false);
        co_return;
    case ContactTileAction::generateMasterPasswordBackupCode:
        co_await contactPushRecoveryCode(app, owner, contact, true);
        co_return;
    case ContactTileAction::edit: {
        const QString title = ContactListView::tr("New contact name");
        const std::optional<QString> newName =
            co_await showTextEditionDialog(owner.data(), title, name);
        // No value means that the dialog gave no new name; the contact is then left as it was and
        // no toast appears.
        if (!newName) {
            co_return;
        }
        co_await contactRunInsideIndicator(app, vault->editTrustedContact(id, *newName),
                                           ContactListView::tr("Contact updated"));
        co_return;
    }
    case ContactTileAction::delete_: {
        const QString message =
            ContactListView::tr("This will remove the accounts and backups %1 shares with you and "
                                "%1 will no longer have access to the accounts you share with him "
                                "or her.\nThis DOES NOT delete any shared vault that you could "
                                "have with this contact.")
                .arg(name);
        const QString title = ContactListView::tr("Delete this trusted contact ?");
        // The question goes through the deletion dialog and not through contactConfirmAction, so
        // no button labels or colour are passed. Only a confirmation leads on to the vault.
        const bool confirmed =
            co_await showDeletionConfirmationDialog(owner.data(), message, title);
        if (!confirmed) {
            co_return;
        }
        co_await contactRunInsideIndicator(app, vault->revokeTrustedContact(id),
                                           ContactListView::tr("Contact deleted"));
        co_return;
    }
    }
}

// A full reset in place of row-by-row changes. Views drop their current row and selection on it,
// which is why showContacts notes the current contact beforehand and selects it again afterwards.
void ContactListModel::setContacts(QList<Contact> contacts) {
    beginResetModel();
    m_contacts = std::move(contacts);
    endResetModel();
}

// The list is flat, and a valid parent is one of its rows, so it has to report no children.
int ContactListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_contacts.size());
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const {
    // An index kept over a change to a shorter list can point past the end; it gets an empty value
    // instead of reading outside the list.
    if (!index.isValid() || index.row() >= m_contacts.size()) {
        return {};
    }
    const Contact &contact = m_contacts[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return contact.name;
    case Qt::AccessibleDescriptionRole: {
        // The rows are painted, so assistive technologies depend on these texts. The tile's lines
        // are joined in their order and the pending note comes last: with only my data backup the
        // description is "My data, My data backup".
        QStringList parts;
        for (const ContactTileLine &line : contactTileLines(contact)) {
            parts << line.text;
        }
        if (contact.invitationPending) {
            parts << ContactListView::tr("Invitation pending");
        }
        return parts.join(QStringLiteral(", "));
    }
    // This role gives the row number and not the record; the contact itself has to be looked up in
    // contacts() with it.
    case kContactRole:
        return index.row();
    default:
        return {};
    }
}

// The one place that fixes where a row's menu button lies. Painting, clicks, the real button laid
// over the current row and the popup's position all use it, so a change here moves them together.
// QRect::right() is the last pixel inside the row, so the button ends one pixel short of it.
QRect TrustedContactTile::menuButtonRect(const QRect &row) {
    return QRect(row.right() - kMenuButtonSide, row.top() + 8, kMenuButtonSide, kMenuButtonSide);
}

QSize TrustedContactTile::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const {
    // The delegate reads whole contacts and not roles, so it needs this very model. Under another
    // one a row is measured without lines, and paint draws nothing.
    const auto *model = qobject_cast<const ContactListModel *>(index.model());
    const int lines =
        model ? static_cast<int>(contactTileLines(model->contacts()[index.row()]).size()) : 0;
    // The taller of the button and the text counts, with padding above and below. Four lines make
    // a text of 24 + 4 * 20 = 104 pixels, and a row of 124 if the button is not taller. The 24 of
    // the title band is written out in paint as well, so the two have to change together.
    const int height =
        contactKRowPadding * 2 + std::max(kMenuButtonSide, 24 + lines * contactKLineHeight);
    return QSize(option.rect.width(), height);
}

void TrustedContactTile::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
    const auto *model = qobject_cast<const ContactListModel *>(index.model());
    if (!model) {
        return;
    }
    const Contact &contact = model->contacts()[index.row()];
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    if (option.state & QStyle::State_Selected || option.state & QStyle::State_MouseOver) {
        painter->fillRect(row, QColor(0xF5, 0xF7, 0xFA));
    }
    // A thin divider between tiles.
    if (index.row() + 1 < model->rowCount()) {
        painter->setPen(QColor(0xE0, 0xE0, 0xE0));
        painter->drawLine(row.bottomLeft(), row.bottomRight());
    }
    const QRect icon(row.left() + 8, row.top() + contactKRowPadding, 24, 24);
    Assets::icons::user.icon(colors::primary).paint(painter, icon);

    const QRect menu = menuButtonRect(row);
    Assets::icons::moreVert.icon(colors::primary).paint(painter, menu.adjusted(8, 8, -8, -8));
    // The limit for the texts, moved left as the row fills up: first by the button and 8 pixels,
    // then by the pending note and 12 more. Whatever is painted later stops at it.
    int right = menu.left() - 8;
    if (contact.invitationPending) {
        QFont pendingFont = option.font;
        pendingFont.setPixelSize(12);
        pendingFont.setItalic(true);
        painter->setFont(pendingFont);
        const QString pending = ContactListView::tr("Invitation pending");
        const int width = QFontMetrics(pendingFont).horizontalAdvance(pending);
        painter->setPen(contactKDangerOrange.darker(120));
        painter->drawText(QRect(right - width, row.top() + contactKRowPadding, width, 24),
                          Qt::AlignVCenter | Qt::AlignRight, pending);
        right -= width + 12;
    }

    const int textLeft = icon.right() + 12;
    // In a narrow row the button and the note can leave less than nothing, and a negative width
    // would make an invalid rectangle.
    const int available = std::max(0, right - textLeft);
    QFont title = option.font;
    title.setBold(true);
    title.setPixelSize(contactKTitlePixels);
    // Shrunk to fit, down to 12 points; elided beyond.
    while (title.pixelSize() > 12 &&
           QFontMetrics(title).horizontalAdvance(contact.name) > available) {
        title.setPixelSize(title.pixelSize() - 1);
    }
    painter->setFont(title);
    painter->setPen(colors::primary);
    painter->drawText(QRect(textLeft, row.top() + contactKRowPadding, available, 24),
                      Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(title).elidedText(contact.name, Qt::ElideRight, available));

    QFont small = option.font;
    small.setPixelSize(contactKLinePixels);
    painter->setFont(small);
    painter->setPen(QColor(0x55, 0x55, 0x55));
    // Starts right under the title band and goes down one line height per line, in the same
    // measures that sizeHint added up.
    int y = row.top() + contactKRowPadding + 24;
    for (const ContactTileLine &line : contactTileLines(contact)) {
        // Indented lines start 16 pixels further in but keep the same right limit, so their box
        // becomes narrower by as much and stays clear of the button.
        const int left = textLeft + (line.indented ? 16 : 0);
        painter->drawText(QRect(left, y, std::max(0, right - left), contactKLineHeight),
                          Qt::AlignVCenter | Qt::AlignLeft, line.text);
        y += contactKLineHeight;
    }
    painter->restore();
}

bool TrustedContactTile::editorEvent(QEvent *event, QAbstractItemModel *model,
                                     const QStyleOptionViewItem &option, const QModelIndex &index) {
    // The button in a row is only painted, so its click is recognised here from where the pointer
    // is released. A left release inside the rectangle is consumed and handed to the page as a
    // signal; everything else goes to the base, which keeps the usual handling of items.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton &&
            menuButtonRect(option.rect).contains(mouse->position().toPoint())) {
            emit menuRequested(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// Builds the scrolled column first and the floating speed dial after it, so that the dial lies
// over the page. The vault is fetched once and the page stays with it. Two calls depend on the
// order: setDialOpen needs both the dial and its panel, and refresh comes last because it touches
// the warnings, the list, the model and the row's button.
ContactListView::ContactListView(AppContext &app, QWidget *parent)
    : QWidget(parent), m_app(app), m_vault(currentPersonalVault(app)) {
    setObjectName(QStringLiteral("contactList"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("contactListScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, contactKBottomSpace);
    column->setSpacing(12);

    auto *explanation = new QLabel(
        tr("This page displays your trusted contacts.\n\nYou can share secrets with them "
           "securely, and you can nominate them to help you recover your data if you've lost all "
           "your devices, or to help you recover your master password if you've forgotten "
           "it.\n\nPlease note that if you lose all your devices and also have forgotten your "
           "master password, your data will no longer be decryptable."),
        content);
    explanation->setObjectName(QStringLiteral("contactListExplanation"));
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    QFont small = explanation->font();
    small.setPixelSize(12);
    explanation->setFont(small);
    column->addWidget(explanation);

    // Both warnings are built once with fixed texts; after that showContacts only shows or hides
    // them.
    m_dataDanger = new AdviceTile(
        contactKDangerOrange, controlIcons::warningRounded(Qt::white),
        tr("DANGER! You have not set up a backup of your vault with a trusted contact. If you "
           "lose all your devices, your data will be lost."),
        Qt::white, 12, content);
    m_dataDanger->setObjectName(QStringLiteral("dataBackupDanger"));
    column->addWidget(m_dataDanger);
    m_passwordDanger = new AdviceTile(
        contactKDangerOrange, controlIcons::warningRounded(Qt::white),
        tr("DANGER! You have not set up a backup of your master password with a trusted contact. "
           "You will not be able to use the forgotten password procedure. Go to \"menu\" > "
           "\"Vault's password & biometry\" to active the backup."),
        Qt::white, 12, content);
    m_passwordDanger->setObjectName(QStringLiteral("passwordBackupDanger"));
    column->addWidget(m_passwordDanger);

    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    column->addWidget(divider);

    m_empty = new QLabel(tr("No trusted contacts."), content);
    m_empty->setObjectName(QStringLiteral("noTrustedContacts"));
    m_empty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_empty);

    m_model = new ContactListModel(this);
    m_list = new QListView(content);
    m_list->setObjectName(QStringLiteral("contactRows"));
    m_list->setAccessibleName(tr("Trusted contacts"));
    m_list->setModel(m_model);
    // setItemDelegate does not take ownership, so the list is made the parent and deletes the
    // delegate with itself.
    auto *tile = new TrustedContactTile(m_list);
    m_list->setItemDelegate(tile);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // fitList makes the list as tall as its rows, so it needs no bar of its own and the page
    // scrolls as a whole.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(m_list);
    column->addStretch(1);
    scroll->setWidget(content);

    connect(tile, &TrustedContactTile::menuRequested, this,
            [this](const QModelIndex &index) { openMenu(index.row()); });
    setAccessibleRows(m_list, {.showMenu = [this](int row) { openMenu(row); }});
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint &at) {
        // A request that falls on no row is taken to mean the current one. Without a current row
        // the number is -1, which openMenu ignores.
        const QModelIndex index = m_list->indexAt(at);
        openMenu(index.isValid() ? index.row() : m_list->currentIndex().row());
    });

    // One menu button over the current row: the way in for the keyboard and assistive
    // technologies, the rows' own buttons being painted.
    m_rowMenuButton = new QToolButton(m_list->viewport());
    m_rowMenuButton->setObjectName(QStringLiteral("contactMenuButton"));
    m_rowMenuButton->setIcon(Assets::icons::moreVert.icon(colors::primary));
    m_rowMenuButton->setIconSize(QSize(24, 24));
    m_rowMenuButton->setAutoRaise(true);
    m_rowMenuButton->setFixedSize(TrustedContactTile::kMenuButtonSide,
                                  TrustedContactTile::kMenuButtonSide);
    m_rowMenuButton->setToolTip(tr("Contact actions"));
    m_rowMenuButton->setAccessibleName(tr("Contact actions"));
    m_rowMenuButton->hide();
    connect(m_rowMenuButton, &QToolButton::clicked, this,
            [this] { openMenu(m_list->currentIndex().row()); });
    // The selection model is made by setModel, so this connection has to come after it. Giving the
    // list another model later would bring a new selection model without the connection.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { placeRowMenuButton(); });

    // The floating speed dial and its entries, over the list.
    m_dial = new QToolButton(this);
    m_dial->setObjectName(QStringLiteral("contactSpeedDial"));
    m_dial->setFixedSize(contactKDialSize, contactKDialSize);
    m_dial->setIconSize(QSize(28, 28));
    m_dial->setCursor(Qt::PointingHandCursor);
    m_dial->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; "
                                         "border-radius: %2px; }")
                              .arg(colors::secondary.name())
                              .arg(contactKDialSize / 2));
    // The panel is only created below. The lambda reads the member at the time of a click, when
    // the constructor has long finished.
    connect(m_dial, &QToolButton::clicked, this, [this] { setDialOpen(!m_panel->isVisible()); });

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("contactSpeedDialPanel"));
    // Escape closes the menu, as it closes the desktop's menus.
    m_panel->installEventFilter(this);
    auto *entries = new QVBoxLayout(m_panel);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(12);
    const QColor primary = QColor::fromRgba(TrelvaneSpeedDialChild::kPrimary);
    const QList<TrelvaneSpeedDialChild> children = {
        TrelvaneSpeedDialChild(tr("Scan an invitation code"),
                               Assets::icons::qrCodeScanner.icon(Qt::white),
                               [this] { m_app.navigator().push(new NewContactScanScreen(m_app)); }),
        TrelvaneSpeedDialChild(tr("Generate an invitation"),
                               Assets::icons::userPlus.icon(Qt::white),
                               [this] { m_app.navigator().push(new NewContactScreen(m_app)); }),
    };
    int number = 0;
    for (const TrelvaneSpeedDialChild &child : children) {
        auto *line = new QHBoxLayout;
        // (56 - 44) / 2 = 6 pixels on the right put the smaller entry buttons on the dial's
        // vertical axis, since placeFloating lines up the right edges of the panel and the dial.
        line->setContentsMargins(0, 0, (contactKDialSize - contactKEntrySize) / 2, 0);
        line->setSpacing(12);
        line->addStretch();
        auto *label = new QLabel(child.label, m_panel);
        label->setTextFormat(Qt::PlainText);
        QFont font = label->font();
        font.setPixelSize(TrelvaneSpeedDialChild::kLabelPixelSize);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: white; "
                                            "border-radius: 6px; padding: 4px 10px; }")
                                 .arg(primary.name()));
        line->addWidget(label);
        auto *button = new QToolButton(m_panel);
        // setDialOpen finds the first entry by the name ending in 0 to give it the focus, so the
        // numbering has to start there.
        button->setObjectName(QStringLiteral("contactSpeedDialEntry%1").arg(number++));
        button->setAccessibleName(child.label);
        button->setToolTip(child.label);
        button->setIcon(child.child);
        button->setIconSize(QSize(22, 22));
        button->setFixedSize(contactKEntrySize, contactKEntrySize);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; "
                                             "border-radius: %2px; }")
                                  .arg(primary.name())
                                  .arg(contactKEntrySize / 2));
        // Copied because `children` is local to the constructor and is gone by the time the button
        // is clicked.
        const std::function<void()> onTap = child.onTap;
        connect(button, &QToolButton::clicked, this, [this, onTap] {
            // The panel closes before the new screen is pushed, so coming back to this page does
            // not find the speed dial still open.
            setDialOpen(false);
            onTap();
        });
        line->addWidget(button);
        entries->addLayout(line);
    }
    // Besides hiding the panel, this first call gives the dial its icon, name, tooltip and place.
    setDialOpen(false);

    // Without a personal vault the page is built all the same, and refresh then fills it with an
    // empty list.
    if (m_vault) {
        connect(m_vault.get(), &PersoVaultOrchestrator::valueChanged, this,
                &ContactListView::refresh);
    }
    refresh();
}

ContactListView::~ContactListView() {
    // The menu has no parent, so nothing else would delete it when the page goes while it is open.
    // Once it has been deleted after closing, the guarded pointer is null and this does nothing.
    delete m_menu.data();
}

void ContactListView::refresh() {
    // The vault is asked about its password only when it is unlocked; the test on the left stops
    // the evaluation otherwise. While it is locked the contacts are empty and the password warning
    // stays hidden.
    const bool unlocked = m_vault && m_vault->value().unlocked();
    showContacts(m_vault ? contactsOf(m_vault->value()) : QList<Contact>(),
                 unlocked && m_vault->hasPassword());
}

// Brings the page in line with a set of contacts: the warnings and the empty note first, then the
// rows, then the current row, and last the sizes and places that depend on them.
void ContactListView::showContacts(QList<Contact> contacts, bool hasPassword) {
    const bool anyData = std::any_of(contacts.cbegin(), contacts.cend(),
                                     [](const Contact &c) { return c.hasMyDataBackup; });
    const bool anyPassword = std::any_of(contacts.cbegin(), contacts.cend(), [](const Contact &c) {
        return c.hasMyMasterPasswordBackup;
    });
    // One contact holding the backup is enough to hide its warning. With no contacts at all any_of
    // is false, so the data warning shows; the password warning also needs a vault that has a
    // password.
    m_dataDanger->setVisible(!anyData);
    m_passwordDanger->setVisible(hasPassword && !anyPassword);
    m_empty->setVisible(contacts.isEmpty());
    m_list->setVisible(!contacts.isEmpty());
    // Noted by id before the reset, which clears the current index, because the same contact may
    // come back on another row. If the contact above it was deleted, the current one moves from
    // row 2 to row 1 and is found there by the loop below.
    const QString current = m_list->currentIndex().isValid()
                                ? m_model->contacts()[m_list->currentIndex().row()].id
                                : QString();
    m_model->setContacts(std::move(contacts));
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->contacts()[row].id == current) {
            m_list->setCurrentIndex(m_model->index(row));
        }
    }
    // The button has to be placed by hand here: a reset clears the current index without emitting
    // currentChanged, and the button could otherwise stay over a row that has gone.
    fitList();
    placeRowMenuButton();
}

void ContactListView::fitList() {
    // The whole list shows inside the page's scrolling: no scrolling of its own.
    int height = 0;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        // The heights come from the delegate's sizeHint and change with the backup lines, so the
        // sum has to be made again after each change of the contacts. Rows of 64 and 104 pixels
        // give a list of 170, with the 2 added below.
        height += m_list->sizeHintForRow(row);
    }
    m_list->setFixedHeight(height + 2);
}

void ContactListView::placeRowMenuButton() {
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid()) {
        m_rowMenuButton->hide();
        return;
    }
    // The same rectangle as the painted icon, so the real button covers it exactly and the current
    // row does not seem to have two.
    const QRect rect = TrustedContactTile::menuButtonRect(m_list->visualRect(current));
    m_rowMenuButton->move(rect.topLeft());
    m_rowMenuButton->show();
    m_rowMenuButton->raise();
}

void ContactListView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeFloating();
    // The rows follow the width of the page and their buttons sit at the right edge, so the button
    // moves even though the current row stays the same.
    placeRowMenuButton();
}

void ContactListView::placeFloating() {
    const int margin = 16;
    // Counted from the bottom right corner: in a page of 400 by 600 the dial goes to 400 - 56 - 16
    // = 328 and 600 - 56 - 16 = 528. The page has no layout for these two widgets, so each resize
    // has to come through here.
    m_dial->move(width() - contactKDialSize - margin, height() - contactKDialSize - margin);
    m_dial->raise();
    // The panel takes its own size first, because its position is worked out from its width and
    // height. In the same page its right edge is at 384, like the dial's, and it ends 12 pixels
    // above the dial.
    m_panel->adjustSize();
    m_panel->move(width() - margin - m_panel->width(), m_dial->y() - 12 - m_panel->height());
    m_panel->raise();
}

void ContactListView::setDialOpen(bool open) {
    // Read before the visibility changes: hiding the panel takes the focus away from its buttons,
    // and the answer would then be no.
    const bool focusInside = m_panel->isAncestorOf(QApplication::focusWidget());
    m_panel->setVisible(open);
    m_dial->setIcon(open ? controlIcons::close(Qt::white)
                         : Assets::icons::userPlus.icon(Qt::white));
    const QString name = open ? tr("Close") : tr("Add a trusted contact");
    m_dial->setAccessibleName(name);
    m_dial->setToolTip(name);
    placeFloating();
    // Opened, the focus goes to its first entry; closed, back to the menu button.
    if (open) {
        if (auto *first =
                m_panel->findChild<QToolButton *>(QStringLiteral("contactSpeedDialEntry0"))) {
            first->setFocus(Qt::OtherFocusReason);
        }
    } else if (focusInside && m_dial->isVisible()) {
        // The focus comes back only if it was in the panel, so closing does not pull it away from
        // elsewhere. The call from the constructor leaves it alone, as the dial is not visible
        // yet.
        m_dial->setFocus(Qt::OtherFocusReason);
    }
}

bool ContactListView::eventFilter(QObject *watched, QEvent *event) {
    // The focus is on an entry button and not on the panel. Qt passes a key that the button leaves
    // unused on to its parent, and the filter catches it there; returning true keeps Escape from
    // travelling further up.
    if (watched == m_panel && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->accept();
        setDialOpen(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ContactListView::openMenu(int row) {
    // Callers pass the current row without testing it, so -1 for no row has to end here quietly.
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    // One menu at a time: the earlier one is closed, and its WA_DeleteOnClose attribute takes care
    // of deleting it.
    if (m_menu) {
        m_menu->close();
    }
    // A copy and not a reference, because the vault can change and reset the model while the menu
    // is open. The entries and the action started from them then go on with the contact as it was
    // when the menu opened.
    const Contact contact = m_model->contacts()[row];
    m_list->setCurrentIndex(m_model->index(row));
    // Without parent: the page's style sheets must not reach it; deleted when closed.
    auto *menu = new ContactMenu();
    menu->setObjectName(QStringLiteral("contactMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu::separator { height: 16px; }"));
    // Three quarters of the window's width, so 600 pixels in a window of 800.
    menu->setMaximumWidth(window()->width() * 3 / 4);
    for (const ContactMenuEntry &entry : contactMenuEntries(contact)) {
        switch (entry.kind) {
        case ContactMenuEntry::Kind::divider:
            menu->addSeparator();
            break;
        case ContactMenuEntry::Kind::header: {
            QAction *header = menu->addAction(entry.text);
            QFont font = header->font();
            font.setPixelSize(14);
            font.setBold(true);
            header->setFont(font);
            // A disabled action cannot be chosen, which makes it a plain title; it gets no
            // connection either.
            header->setEnabled(false);
            break;
        }
        case ContactMenuEntry::Kind::action: {
            // The optional may be read without a test because contactMenuEntries fills it for each
            // entry of this kind. An action entry built without one would break that.
            QAction *item = menu->addAction(contactEntryIcon(*entry.action), entry.text);
            item->setObjectName(contactTileActionName(*entry.action));
            item->setProperty(contactKDangerProperty, entry.danger);
            // Taken out by value, since `entry` and the list it belongs to are gone when the user
            // chooses. The page is captured as a guarded pointer, which the coroutine can test
            // after its waits.
            const ContactTileAction action = *entry.action;
            AppContext *app = &m_app;
            QPointer<QWidget> owner(this);
            // With the page as the context object the connection ends with it, so an action cannot
            // start from a page that no longer exists. A coroutine already started goes on by
            // itself.
            connect(item, &QAction::triggered, this, [app, owner, contact, action] {
                runDetached(app->core(), runContactAction(*app, owner, contact, action));
            });
            break;
        }
        }
    }
    m_menu = menu;
    // visualRect counts in the viewport's coordinates, so the point is mapped to the screen
    // through the viewport.
    const QRect rect = TrustedContactTile::menuButtonRect(m_list->visualRect(m_model->index(row)));
    const QPoint at = m_list->viewport()->mapToGlobal(rect.bottomRight());
    // The menu's right edge is put under the button's: with the button ending at 900 and a menu
    // 260 wide, it starts at 640. popup returns at once, unlike exec, so the menu lives on after
    // this method and m_menu has to remember it.
    menu->popup(QPoint(at.x() - menu->sizeHint().width(), at.y()));
}

} // namespace trelvane::app
