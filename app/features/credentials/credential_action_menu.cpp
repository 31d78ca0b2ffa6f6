/*
 * Builds the three-dot menu of an expanded item and carries out what its entries promise. Each
 * press makes a fresh menu; fillMenu() turns the list from credentialMenuEntries() into actions
 * whose handlers hold copies of the item and guarded pointers to page and selection. Editing and
 * selecting act at once, while moving, sharing and deleting start detached coroutines that ask the
 * user first, run the vault operation under runWithLoading() and report its outcome in a
 * notification. Because the tile can vanish during any of these waits, nothing after the press
 * relies on the button still existing.
 */
#include "app/features/credentials/credential_action_menu.h"
#include "app/dialogs/shared_dialogs.h"
#include "app/features/connector/connector_account_screens.h"
#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/credential_tiles.h"
#include "app/features/credentials/folder_picker.h"
#include "app/features/credentials/item_menu_look.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/features/credentials/vault_access.h"
#include "app/features/devices/all_devices_up_to_version.h"
#include "app/features/internet_account/internet_account_screens.h"
#include "app/features/items/item_operations.h"
#include "app/features/secure_code/secure_code_screens.h"
#include "app/features/trusted_contacts/contact.h"
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_list/vault_names.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/layer_host.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/control_icons.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace trelvane::app {

namespace {

const QString kItemSharingMinimumVersion = QStringLiteral("7.1.0");

// Gives null once the page is gone. It is asked anew for each dialog, since the page may disappear
// during an earlier wait.
QWidget *menuDialogOwner(const QPointer<QWidget> &screen) {
    return screen ? screen.data() : nullptr;
}

// Parameters are taken by value because the coroutine suspends: its frame then keeps them alive
// until the operation ends, whatever happens to the caller's own. An item that is neither a secure
// code nor a connector account is treated as an internet account, here and in the two helpers
// below.
QCoro::Task<void> moveMenuItem(VaultItemOps ops, CredentialElement item, QString destination) {
    const QString id = elementState(item).id();
    if (std::holds_alternative<SecureCodeState>(item)) {
        co_await ops.moveSecureCode(id, std::move(destination), true);
    } else if (std::holds_alternative<ConnectorAccountState>(item)) {
        co_await ops.moveConnectorAccount(id, std::move(destination), true);
    } else {
        co_await ops.moveInternetAccount(id, std::move(destination), true);
    }
}

QCoro::Task<void> deleteMenuItem(VaultItemOps ops, CredentialElement item) {
    // The pointer leads into the coroutine's own copy of the item, so it stays valid across the
    // wait. A connector account is deleted by its whole state, the other kinds by id.
    if (const auto *code = std::get_if<SecureCodeState>(&item)) {
        co_await ops.deleteSecureCode(code->id(), true);
    } else if (const auto *connector = std::get_if<ConnectorAccountState>(&item)) {
        co_await ops.deleteConnectorAccount(*connector, true);
    } else {
        co_await ops.deleteInternetAccount(elementState(item).id(), true);
    }
}

QCoro::Task<void> shareMenuItem(VaultItemOps ops, CredentialElement item, QString myName) {
    // This refers into the by-value parameter, not to the caller's item. The name is empty when
    // the vault is professional, because onSharePressed() asks for one only in a personal vault.
    const CredentialElementState &state = elementState(item);
    const QString id = state.id();
    const QString parentID = state.parentID();
    if (std::holds_alternative<SecureCodeState>(item)) {
        co_await ops.setupSharedVaultWithUniqueSecureCode(id, parentID, std::move(myName));
    } else if (std::holds_alternative<ConnectorAccountState>(item)) {
        co_await ops.setupSharedVaultWithUniqueConnectorAccount(id, parentID, std::move(myName));
    } else {
        co_await ops.setupSharedVaultWithUniqueInternetAccount(id, parentID, std::move(myName));
    }
}

} // namespace

bool isInternetAccountWithTotp(const CredentialElement &item) {
    const auto *account = std::get_if<InternetAccountState>(&item);
    return account && account->totp().has_value();
}

// The result becomes the action's object name in fillMenu(), and shownAction() finds the entry by
// it, so both sides depend on these strings. The name for deletion drops the underscore that the
// enumerator needs because "delete" is a C++ keyword.
QString credentialActionName(CredentialAction action) {
    switch (action) {
    case CredentialAction::edit:
        return QStringLiteral("CredentialAction.edit");
    case CredentialAction::move:
        return QStringLiteral("CredentialAction.move");
    case CredentialAction::select:
        return QStringLiteral("CredentialAction.select");
    case CredentialAction::unselect:
        return QStringLiteral("CredentialAction.unselect");
    case CredentialAction::share:
        return QStringLiteral("CredentialAction.share");
    case CredentialAction::delete_:
        return QStringLiteral("CredentialAction.delete");
    }
    return {};
}

// A slash in the id marks an item inside a shared vault. An owner's unselected item with no slash
// in its id gets edit, move, select, share and delete_; an item in somebody else's shared vault
// gets edit, move and delete_. Select and unselect exclude each other.
QList<CredentialAction> credentialMenuEntries(bool isOwner, bool isSelected,
                                              const QString &itemId) {
    QList<CredentialAction> entries{CredentialAction::edit, CredentialAction::move};
    if (isOwner) {
        entries.append(isSelected ? CredentialAction::unselect : CredentialAction::select);
    }
    if (!itemId.contains(u'/')) {
        entries.append(CredentialAction::share);
    }
    entries.append(CredentialAction::delete_);
    return entries;
}

CredentialActionMenu::CredentialActionMenu(AppContext &app, CredentialElement item, QWidget *parent)
    : TileMenuButton(parent), m_app(app), m_item(std::move(item)) {
    setObjectName(QStringLiteral("credentialActionMenu"));
    setIcon(menuIcons::moreVertical(Qt::white));
    setIconSize(QSize(24, 24));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Actions"));
    setAccessibleName(tr("Actions"));
    connect(this, &QToolButton::clicked, this, &CredentialActionMenu::showMenu);
}

CredentialActionMenu::~CredentialActionMenu() {
    // The menu is created without a parent, so no widget deletes it along with this button. The
    // guarded pointer is null when a closed menu has already been deleted, and deleting null does
    // nothing.
    delete m_menu.data();
}

bool CredentialActionMenu::offers(const CredentialElement &item) {
    return std::holds_alternative<InternetAccountState>(item) ||
           std::holds_alternative<SecureCodeState>(item) ||
           std::holds_alternative<ConnectorAccountState>(item);
}

SelectedCredentials *CredentialActionMenu::selection() const {
    return tileSelection(this, elementState(m_item).id());
}

QWidget *CredentialActionMenu::ownerScreen() const {
    return pageOf(parentWidget());
}

SelectedCredentials *tileSelection(const QWidget *inside, const QString &itemId) {
    // The tile lies on a layer beside its list, inside the list's parent.
    QWidget *tile = nullptr;
    // The climb starts at the parent, so `inside` itself is not tested. The nearest tile above it
    // is remembered first; a vault screen met on the way settles the answer at once, with or
    // without a tile.
    for (QWidget *up = inside ? inside->parentWidget() : nullptr; up; up = up->parentWidget()) {
        if (!tile && qobject_cast<CredentialTile *>(up)) {
            tile = up;
            continue;
        }
        if (auto *vault = qobject_cast<VaultScreen *>(up)) {
            return &vault->selectedCredentials();
        }
        // Lists are searched only above the tile: before one is found there is nothing to compare
        // them with.
        if (!tile) {
            continue;
        }
        const auto lists = up->findChildren<CredentialListFolded *>(Qt::FindDirectChildrenOnly);
        for (CredentialListFolded *list : lists) {
            // The tile itself is compared, not just the id, so another list that shows the same
            // item is not mistaken for the one holding this tile.
            if (list->expandedTile(itemId) == tile) {
                return list->selection();
            }
        }
    }
    return nullptr;
}

QWidget *pageOf(QWidget *widget) {
    // Unlike tileSelection(), the climb begins with the widget itself, so a page passed in is
    // returned as it is. A null widget gives null.
    for (QWidget *up = widget; up; up = up->parentWidget()) {
        if (qobject_cast<Screen *>(up)) {
            return up;
        }
    }
    return widget ? widget->window() : nullptr;
}

QAction *CredentialActionMenu::shownAction(CredentialAction action) const {
    return menuEntryNamed(m_menu, credentialActionName(action));
}

void CredentialActionMenu::showMenu() {
    if (m_menu) {
        // Closing deletes it.
        m_menu->close();
    }
    // Without parent: the header's blue style sheet would colour the menu too.
    m_menu = new ItemMenu();
    m_menu->setObjectName(QStringLiteral("credentialActionMenu.menu"));
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setStyleSheet(QStringLiteral("QMenu::separator { height: 16px; }"));
    // The entries must be in place before the popup below, which positions the menu by its size
    // hint.
    fillMenu();
    if (SelectedCredentials *selected = selection()) {
        // "Select" and "Unselect" follow the selection while the menu is open.
        QPointer<CredentialActionMenu> self(this);
        // Queued: the change may come from one of the menu's own entries, still being handled.
        connect(
            selected, &SelectedCredentials::changed, m_menu,
            [self] {
                // The call is queued, so by the time it runs the button may be gone or the menu
                // closed; a hidden menu is not refilled. The menu is the connection's context, so
                // the connection ends with it and repeated presses do not pile up handlers.
                if (self && self->m_menu && self->m_menu->isVisible()) {
                    self->fillMenu();
                }
            },
            Qt::QueuedConnection);
    }
    // Lines up the right edges of menu and button: with a button 32 wide and a menu 180 wide, x is
    // -148 from the button's left edge, and y is its bottom.
    m_menu->popup(mapToGlobal(QPoint(width() - m_menu->sizeHint().width(), height())));
}

void CredentialActionMenu::fillMenu() {
    // Clearing also deletes the actions the menu owns, and their connections with them, so a
    // refill leaves no old handler behind.
    m_menu->clear();
    // Handlers act on copies: the tile may be rebuilt, or gone, before they end.
    AppContext *app = &m_app;
    const CredentialElement item = m_item;
    const QString id = elementState(item).id();
    const CurrentVault vault = m_app.currentVault();
    // Selection and page are looked up now, while the button still sits in the widget tree. The
    // guarded pointers turn null if either is destroyed before an entry is chosen.
    QPointer<SelectedCredentials> selected = selection();
    QPointer<QWidget> page = ownerScreen();
    // Outside shared vaults everything is the user's.
    const bool isOwner = !id.contains(u'/') || amIOwner(m_app.core(), vault, id);
    const bool isSelected = selected && selected->isSelected(elementState(item));
    const QColor primary(tiles::kPrimary);

    for (const CredentialAction choice : credentialMenuEntries(isOwner, isSelected, id)) {
        QAction *action = nullptr;
        switch (choice) {
        case CredentialAction::edit:
            action = m_menu->addAction(menuIcons::edit(primary), tr("Edit"));
            connect(action, &QAction::triggered, m_menu,
                    [app, item] { onEditPressed(*app, item); });
            break;
        case CredentialAction::move:
            action = m_menu->addAction(menuIcons::moveIntoFolder(primary), tr("Move to folder"));
            // Calling the coroutine copies item and page into its frame, so once started it needs
            // neither this lambda nor the menu, which is deleted on closing. Only the app context
            // is held by reference and has to outlive the action.
            connect(action, &QAction::triggered, m_menu, [app, item, page] {
                runDetached(app->core(), onMovePressed(*app, page, item));
            });
            break;
        case CredentialAction::select:
            action = m_menu->addAction(menuIcons::checkBox(primary), tr("Select"));
            // The selection may have been destroyed since the menu was filled; the entry then does
            // nothing.
            connect(action, &QAction::triggered, m_menu, [selected, item] {
                if (selected) {
                    selected->select(item);
                }
            });
            break;
        case CredentialAction::unselect:
            action = m_menu->addAction(menuIcons::checkBox(primary), tr("Unselect"));
            connect(action, &QAction::triggered, m_menu, [selected, item] {
                if (selected) {
                    selected->unselect(elementState(item));
                }
            });
            break;
        case CredentialAction::share:
            action = m_menu->addAction(menuIcons::group(primary), tr("Share"));
            // The vault captured at filling time goes along, so a share applies to the vault the
            // menu was opened in.
            connect(action, &QAction::triggered, m_menu, [app, item, page, vault] {
                runDetached(app->core(), onSharePressed(*app, page, item, vault));
            });
            break;
        case CredentialAction::delete_:
            m_menu->addSeparator();
            action = m_menu->addAction(menuIcons::deleteBin(kMenuDangerRed), tr("Delete"));
            ItemMenu::markDanger(action);
            connect(action, &QAction::triggered, m_menu, [app, item, page] {
                runDetached(app->core(), onDeletePressed(*app, page, item));
            });
            break;
        }
        // Each case above sets the action. A new CredentialAction offered by
        // credentialMenuEntries() needs a case too, or this line would use a null pointer.
        action->setObjectName(credentialActionName(choice));
    }
}

// The first two editors are given only the id, the connector's the state as it was when the menu
// was filled. For any other kind no screen is pushed.
void onEditPressed(AppContext &app, const CredentialElement &item) {
    if (const auto *account = std::get_if<InternetAccountState>(&item)) {
        app.navigator().push(new InternetAccountEditionScreen(app, account->id()));
    } else if (const auto *code = std::get_if<SecureCodeState>(&item)) {
        app.navigator().push(new SecureCodeEditionScreen(app, code->id()));
    } else if (const auto *connector = std::get_if<ConnectorAccountState>(&item)) {
        app.navigator().push(new EditConnectorAccountScreen(app, *connector));
    }
}

QCoro::Task<void> onMovePressed(AppContext &app, QPointer<QWidget> screen, CredentialElement item) {
    Q_UNUSED(screen);
    const QString id = elementState(item).id();
    const QString parentID = elementState(item).parentID();
    // The item's present folder is handed to the picker as disabled, and the check after it also
    // ends the move if that folder comes back, since nothing would change.
    QSet<QString> disabled{parentID};
    const std::optional<FolderForDisplay> chosen =
        co_await showFolderPicker(app, true, std::move(disabled));
    if (!chosen || chosen->id() == parentID) {
        co_return;
    }
    // Read after the picker has closed, so both ownership checks and the move itself work on the
    // same vault.
    const CurrentVault vault = app.currentVault();
    // The destination counts as shared when it is a shared vault itself or lies inside one, which
    // the slash in its id shows. Any other folder needs no ownership check.
    if ((chosen->isSharedVault() || chosen->id().contains(u'/')) &&
        !amIOwner(app.core(), vault, chosen->id())) {
        TrelvaneNotifications::info(
            CredentialActionMenu::tr("You do not have write access to this shared vault"));
        co_return;
    }
    // The source is checked separately: owning the destination does not give the right to take an
    // item out of a shared vault someone else owns.
    if (id.contains(u'/') && !amIOwner(app.core(), vault, id)) {
        TrelvaneNotifications::info(
            CredentialActionMenu::tr("You cannot move elements out of this this shared vault"));
        co_return;
    }
    // Affects the wording only; connector and internet accounts are both reported as accounts.
    const bool isCode = std::holds_alternative<SecureCodeState>(item);
    const VaultItemOps ops(app.core(), vault);
    auto move = moveMenuItem(ops, item, chosen->id());
    const auto outcome = co_await runWithLoading(std::move(move));
    if (outcome.isSuccess()) {
        TrelvaneNotifications::success(isCode ? CredentialActionMenu::tr("Secure code moved")
                                              : CredentialActionMenu::tr("Account moved"));
    } else {
        TrelvaneNotifications::error(isCode ? CredentialActionMenu::tr("Cannot move code")
                                            : CredentialActionMenu::tr("Cannot move account"));
    }
}

QCoro::Task<bool> showVersionWarning(QWidget *owner, bool isPro) {
    const QLocale locale;
    QString title = locale.toUpper(CredentialActionMenu::tr("Warning"));
    QString warning =
        isPro ? CredentialActionMenu::tr(
                    "Caution! Your shared elements will go back to the root folder if you open "
                    "your vault on another device that is not on version 7.1.0 or later yet.")
              : CredentialActionMenu::tr(
                    "Caution! This action WILL PREVENT you from OPENING your vault on your other "
                    "devices that are not on version 7.1.0 or later yet.");
    QString cancel = locale.toUpper(CredentialActionMenu::tr("Cancel"));
    QString confirm = locale.toUpper(CredentialActionMenu::tr("Continue anyway"));
    // A QCoro task starts running when it is called, not when it is awaited. Keeping the task in a
    // variable leaves room to restyle the button before waiting for the answer.
    auto asking = showConfirmationDialog(owner, std::move(cancel), QString(), std::move(confirm),
                                         std::move(title), std::move(warning));
    // The dialog is open now: its confirm button takes the danger red.
    if (Layer *layer = globalAppRef().layers().top()) {
        // The button is found by its object name in the topmost layer; if it is not there, the
        // dialog simply keeps its usual look.
        if (auto *button = layer->findChild<QPushButton *>(QStringLiteral("confirmationConfirm"))) {
            button->setProperty("variant", QString::fromLatin1(buttonVariant::danger));
            // Setting a dynamic property does not make a style sheet apply again by itself.
            // Unpolishing and polishing has the selectors evaluated with the new value.
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
    }
    co_return co_await std::move(asking);
}

QCoro::Task<void> showTotpDeletionRefusal(QWidget *owner) {
    QString title = CredentialActionMenu::tr("Deletion forbidden");
    QString message =
        CredentialActionMenu::tr("You cannot delete an internet account with a TOTP "
                                 "key. You must manually remove the TOTP key before.");
    co_await showInformationDialog(owner, std::move(title), std::move(message));
}

QCoro::Task<void> onSharePressed(AppContext &app, QPointer<QWidget> screen, CredentialElement item,
                                 CurrentVault vault) {
    // The result only chooses which question is asked: a plain confirmation when the devices are
    // up to version, else the warning. Either way the share goes on only after a yes.
    const bool upToVersion = co_await allDevicesUpToVersion(app, kItemSharingMinimumVersion);
    bool confirmed = false;
    if (upToVersion) {
        QString cancel = QLocale().toUpper(CredentialActionMenu::tr("Cancel"));
        QString message =
            CredentialActionMenu::tr("Are you sure you want to share this credential?");
        QString ok = CredentialActionMenu::tr("OK");
        confirmed = co_await showConfirmationDialog(menuDialogOwner(screen), std::move(cancel),
                                                    std::move(message), std::move(ok));
    } else {
        confirmed = co_await showVersionWarning(menuDialogOwner(screen), vault.isPro);
    }
    if (!confirmed) {
        co_return;
    }
    QString myName;
    // Only a personal vault needs an accepted contact and a display name. A professional one skips
    // this block and shares with an empty name.
    if (!vault.isPro) {
        const QList<Contact> contacts = contactList(app);
        // Pending invitations do not count: two pending contacts stop the share, one accepted
        // contact among them lets it go on. An empty list gives false as well.
        const bool anyAccepted = std::any_of(contacts.cbegin(), contacts.cend(),
                                             [](const Contact &c) { return !c.invitationPending; });
        if (!anyAccepted) {
            TrelvaneNotifications::info(
                CredentialActionMenu::tr("You must add a trusted contact first"));
            co_return;
        }
        // The page may have closed during the waits above. The name dialog is opened on the page
        // itself, so without one the share ends silently.
        if (!screen) {
            co_return;
        }
        QString title = CredentialActionMenu::tr("Your name to display for this shared credential");
        const std::optional<QString> name =
            co_await showTextEditionDialog(screen, std::move(title), currentVaultName(app));
        // No value means no name was given; the share ends before any vault operation has started.
        if (!name) {
            co_return;
        }
        myName = *name;
    }
    // Uses the vault passed in, not the current one, because the item's id and parent id were read
    // in that vault.
    const VaultItemOps ops(app.core(), vault);
    auto share = shareMenuItem(ops, std::move(item), std::move(myName));
    const auto outcome = co_await runWithLoading(std::move(share));
    // These two read the same in every language.
    if (outcome.isSuccess()) {
        TrelvaneNotifications::success(CredentialActionMenu::tr("Credential successfully shared"));
    } else {
        TrelvaneNotifications::error(CredentialActionMenu::tr("Cannot share credential"));
    }
}

QCoro::Task<void> onDeletePressed(AppContext &app, QPointer<QWidget> screen,
                                  CredentialElement item) {
    // This comes before the confirmation, so the user is not asked to confirm a deletion that is
    // then refused. Secure codes, connector accounts and internet accounts without a TOTP key
    // pass.
    if (isInternetAccountWithTotp(item)) {
        co_await showTotpDeletionRefusal(menuDialogOwner(screen));
        co_return;
    }
    QString message = CredentialActionMenu::tr("Delete this item?");
    const bool confirmed =
        co_await showDeletionConfirmationDialog(menuDialogOwner(screen), std::move(message));
    if (!confirmed) {
        co_return;
    }
    // Created only after the confirmation, so it works on the vault that is current at that
    // moment.
    const VaultItemOps ops = VaultItemOps::current(app);
    auto deletion = deleteMenuItem(ops, std::move(item));
    const auto outcome = co_await runWithLoading(std::move(deletion));
    if (outcome.isSuccess()) {
        TrelvaneNotifications::success(CredentialActionMenu::tr("Credential deleted"));
    } else {
        TrelvaneNotifications::error(CredentialActionMenu::tr("Cannot delete this credential"));
    }
}

} // namespace trelvane::app
