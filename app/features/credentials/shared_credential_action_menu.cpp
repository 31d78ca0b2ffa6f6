/*
 * Offers the actions on a shared credential from a three-dot button and carries them out. Opening
 * the menu builds a fresh one, whose entries depend on whether the user owns the item and whether
 * it is selected; a change of selection refills it while it is open. The slower actions run as
 * detached coroutines on copies of the item, so they outlive the menu and the tile. Unsharing,
 * leaving and deleting first ask for confirmation, then run the operation behind a loading display
 * and report the outcome as a notification. The operations branch on the current vault, as
 * professional and personal vaults have different controllers.
 */
#include "app/features/credentials/shared_credential_action_menu.h"

#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/credentials/credential_action_menu.h"
#include "app/features/credentials/credential_tiles.h"
#include "app/features/credentials/folder_picker.h"
#include "app/features/credentials/item_menu_look.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/features/credentials/vault_access.h"
#include "app/features/devices/all_devices_up_to_version.h"
#include "app/features/items/item_operations.h"
#include "app/shell/detached.h"
#include "app/shell/layer_host.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/control_icons.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "model/element_id.h"
#include "trelvane_core.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>
#include <stdexcept>

namespace trelvane::app {

namespace {

// The version that the user's devices are checked against before a shared item is moved; an older
// device leads to a warning, not to a refusal.
const QString kSharedItemMoveMinimumVersion = QStringLiteral("7.1.0");

// Gives the dialogs their owner, or null once the page has been destroyed. The handlers hold the
// page as a QPointer because it can disappear while they are suspended.
QWidget *sharedItemDialogOwner(const QPointer<QWidget> &screen) {
    return screen ? screen.data() : nullptr;
}

// Looks at InternetAccountState alone; for an item of another kind the answer is false, and
// deletion goes on to its confirmation.
bool sharedItemHasTotp(const CredentialElement &item) {
    const auto *account = std::get_if<InternetAccountState>(&item);
    return account && account->totp().has_value();
}

// The vault and the item are taken by value so that they live in the coroutine frame across the
// awaits; a reference to the caller's item could dangle once the menu is gone. The core is a
// reference and must outlive the task.
QCoro::Task<void> unshareSharedItem(CoreContext &core, CurrentVault vault, CredentialElement item) {
    const CredentialElementState &state = elementState(item);
    const QString id = state.id();
    const QString parentID = state.parentID();
    TrelvaneCore &facade = TrelvaneCore::instance(core);
    if (vault.isPro) {
        auto controller = facade.redEvora(vault.index);
        if (std::holds_alternative<SecureCodeState>(item)) {
            co_await controller->unshareSharedSecureCode(id, parentID);
        } else if (std::holds_alternative<ConnectorAccountState>(item)) {
            co_await controller->unshareSharedConnectorAccount(id, parentID);
        } else {
            // The last branch takes whatever is neither a secure code nor a connector account, so
            // a new kind of element would be treated as an internet account until it gets a branch
            // of its own.
            co_await controller->unshareSharedInternetAccount(id, parentID);
        }
        co_return;
    }
    auto controller = facade.personalVault(vault.index);
    if (std::holds_alternative<SecureCodeState>(item)) {
        co_await controller->unshareSharedSecureCode(id, parentID);
    } else if (std::holds_alternative<ConnectorAccountState>(item)) {
        co_await controller->unshareSharedConnectorAccount(id, parentID);
    } else {
        co_await controller->unshareSharedInternetAccount(id, parentID);
    }
}

// Menus draw an entry's text on one line; the entry that stops receiving an item is written on two
// (its text holds a line feed). Each line is drawn as an entry of its own, one under the other.
class TwoLineEntryStyle : public QProxyStyle {
  public:
    // Measures a multi-line entry as a single-line one holding its longest line, then adds the
    // height of the further lines. Other contents go to the base style unchanged.
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (type != CT_MenuItem || !item || !item->text.contains(u'\n')) {
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        }
        const QStringList lines = item->text.split(u'\n');
        const QFontMetrics metrics(item->font);
        QString longest;
        for (const QString &line : lines) {
            if (metrics.horizontalAdvance(line) > metrics.horizontalAdvance(longest)) {
                longest = line;
            }
        }
        QStyleOptionMenuItem single(*item);
        single.text = longest;
        // The width received counts the whole text as if on one line, so that part is swapped for
        // the longest line. With a width of 220, a whole text of 180 and a longest line of 120,
        // 160 remains: the room for icon and margins is kept.
        const QSize contents(size.width() - metrics.horizontalAdvance(item->text) +
                                 metrics.horizontalAdvance(longest),
                             size.height());
        QSize result = QProxyStyle::sizeFromContents(type, &single, contents, widget);
        // The base height already covers one line, so only the others are added, plus 4 pixels of
        // air. Two lines with a spacing of 16 add 16 * 1 + 4 = 20.
        result.rheight() += metrics.lineSpacing() * int(lines.size() - 1) + 4;
        return result;
    }

    // Draws a multi-line entry in several passes of the base style, which keeps its colours,
    // highlight and icon column the same as those of its neighbours.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (element != CE_MenuItem || !item || !item->text.contains(u'\n')) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const QStringList lines = item->text.split(u'\n');
        QStyleOptionMenuItem part(*item);
        // The first pass covers the full rectangle without text or icon, so the background and
        // highlight form one block, including pixels that the division into lines leaves over.
        part.text.clear();
        part.icon = QIcon();
        QProxyStyle::drawControl(element, &part, painter, widget);
        // A rectangle 51 pixels high with two lines gives 51 / 2 = 25 for each: they start at
        // offsets 0 and 25, and the last pixel is covered by the first pass alone. The division
        // needs at least one line, and the line feed tested above guarantees two.
        const int lineHeight = item->rect.height() / int(lines.size());
        for (int index = 0; index < lines.size(); ++index) {
            part.rect = QRect(item->rect.left(), item->rect.top() + index * lineHeight,
                              item->rect.width(), lineHeight);
            part.text = lines[index];
            // The icon goes with the first line; the following lines get an empty one so that it
            // is not repeated.
            part.icon = index == 0 ? item->icon : QIcon();
            QProxyStyle::drawControl(element, &part, painter, widget);
        }
    }
};

} // namespace

namespace sharedMenuIcons {

// The group icon is captured by value because the drawing function may run after this one has
// returned. The stroke is drawn after the group, so it lies on top, from the upper left to the
// lower right.
QIcon groupCrossedOut(const QColor &color) {
    const QIcon group = menuIcons::group(color);
    return controlIcons::drawnIcon(color, [group](QPainter &painter, const QColor &c) {
        group.paint(&painter, QRect(0, 0, 1, 1));
        QPen pen(c, 0.08);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(0.12, 0.12), QPointF(0.88, 0.88));
    });
}

QIcon logOut(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        QPen pen(c, 0.08);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The door, open on the right, and the arrow leaving through it.
        painter.drawPolyline(QPolygonF(
            {QPointF(0.5, 0.2), QPointF(0.18, 0.2), QPointF(0.18, 0.8), QPointF(0.5, 0.8)}));
        painter.drawLine(QPointF(0.38, 0.5), QPointF(0.86, 0.5));
        painter.drawPolyline(
            QPolygonF({QPointF(0.7, 0.34), QPointF(0.86, 0.5), QPointF(0.7, 0.66)}));
    });
}

} // namespace sharedMenuIcons

// These strings become the object names of the menu entries, and shownAction finds an entry by the
// same string. Changing one affects whoever looks an entry up by name. The deletion entry drops
// the trailing underscore of its enumerator.
QString sharedCredentialActionName(SharedCredentialAction action) {
    switch (action) {
    case SharedCredentialAction::edit:
        return QStringLiteral("SharedCredentialAction.edit");
    case SharedCredentialAction::move:
        return QStringLiteral("SharedCredentialAction.move");
    case SharedCredentialAction::select:
        return QStringLiteral("SharedCredentialAction.select");
    case SharedCredentialAction::unselect:
        return QStringLiteral("SharedCredentialAction.unselect");
    case SharedCredentialAction::unshare:
        return QStringLiteral("SharedCredentialAction.unshare");
    case SharedCredentialAction::leave:
        return QStringLiteral("SharedCredentialAction.leave");
    case SharedCredentialAction::delete_:
        return QStringLiteral("SharedCredentialAction.delete");
    }
    return {};
}

// The order of the list is the order in the menu. An owner with an unselected item gets edit,
// move, select, unshare, delete; a recipient gets move, select, leave. Selection swaps one entry
// and never changes their number.
QList<SharedCredentialAction> sharedCredentialMenuEntries(bool isOwner, bool isSelected) {
    using A = SharedCredentialAction;
    QList<A> entries;
    if (isOwner) {
        entries.append(A::edit);
    }
    entries.append(A::move);
    entries.append(isSelected ? A::unselect : A::select);
    if (isOwner) {
        entries.append(A::unshare);
    }
    entries.append(isOwner ? A::delete_ : A::leave);
    return entries;
}

// Turns a missing number into an exception. Called inside a coroutine, it does not throw at the
// caller directly: the task stores the exception and raises it where the task is awaited.
std::int64_t requireSharedVaultNumber(const QString &elementId) {
    const std::optional<std::int64_t> number = sharedVaultNumberOf(elementId);
    if (!number) {
        throw std::invalid_argument("the element is not in a shared vault of the organisation");
    }
    return *number;
}

// A professional vault leaves by the number of the shared vault. A personal one has no such call
// here: the user's own recipient index is looked up and that recipient is removed.
QCoro::Task<void> leaveSharedVaultOf(CoreContext &core, CurrentVault vault, QString elementId) {
    TrelvaneCore &facade = TrelvaneCore::instance(core);
    if (vault.isPro) {
        const std::int64_t number = requireSharedVaultNumber(elementId);
        co_await facade.redEvora(vault.index)->leaveSharedVault(number);
        co_return;
    }
    auto controller = facade.personalVault(vault.index);
    // Raises when the vault no longer holds that shared vault: the operation fails then.
    const std::int64_t me = controller->sharedVaultMyRecipientIndex(elementId);
    // The id is moved away in this call, so the index above has to be read first.
    co_await controller->removeRecipientFromSharedVault(std::move(elementId), me);
}

// Removes the shared vault for all its recipients, not just for the user, which is why the
// caller's confirmation says so. The professional branch needs the vault's number and fails before
// contacting the controller when the id yields none.
QCoro::Task<void> deleteSharedVaultOf(CoreContext &core, CurrentVault vault, QString elementId) {
    TrelvaneCore &facade = TrelvaneCore::instance(core);
    if (vault.isPro) {
        const std::int64_t number = requireSharedVaultNumber(elementId);
        co_await facade.redEvora(vault.index)->deleteSharedVault(number);
        co_return;
    }
    co_await facade.personalVault(vault.index)
        ->deleteSharedVaultForAllRecipients(std::move(elementId));
}

// Wraps the ordinary confirmation and recolours its button. The dialog's task is started first and
// awaited last, because the button does not exist before the start and the answer arrives only
// after the await. If no layer or button is found, the dialog still works, in its usual colour.
QCoro::Task<bool> showDangerConfirmation(QWidget *owner, QString cancelLabel, QString message,
                                         QString confirmLabel, std::optional<QString> title) {
    auto asking = showConfirmationDialog(owner, std::move(cancelLabel), std::move(message),
                                         std::move(confirmLabel), std::move(title));
    // The dialog is open now: its confirm button takes the danger red.
    if (Layer *layer = globalAppRef().layers().top()) {
        if (auto *button = layer->findChild<QPushButton *>(QStringLiteral("confirmationConfirm"))) {
            button->setProperty("variant", QString::fromLatin1(buttonVariant::danger));
            // A style sheet does not look at a changed dynamic property by itself; removing and
            // reapplying the style makes it evaluate the new variant.
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
    }
    co_return co_await std::move(asking);
}

// The item is a copy taken when the button is built. The labels are translated in the context of
// CredentialActionMenu, so both menus share their translations.
SharedCredentialActionMenu::SharedCredentialActionMenu(AppContext &app, CredentialElement item,
                                                       QWidget *parent)
    : TileMenuButton(parent), m_app(app), m_item(std::move(item)) {
    setObjectName(QStringLiteral("sharedCredentialActionMenu"));
    setIcon(menuIcons::moreVertical(Qt::white));
    setIconSize(QSize(24, 24));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(CredentialActionMenu::tr("Actions"));
    setAccessibleName(CredentialActionMenu::tr("Actions"));
    connect(this, &QToolButton::clicked, this, &SharedCredentialActionMenu::showMenu);
}

// The menu has no parent, so nothing else would delete it if the button went away while it was
// open. Deleting a null pointer does nothing.
SharedCredentialActionMenu::~SharedCredentialActionMenu() {
    delete m_menu.data();
}

// Null when there is no menu, or when the open one does not offer this action to this user.
QAction *SharedCredentialActionMenu::shownAction(SharedCredentialAction action) const {
    return menuEntryNamed(m_menu, sharedCredentialActionName(action));
}

// Builds a new menu at each opening, so ownership and selection are read afresh. The entries are
// filled in before the popup, because its position depends on their width.
void SharedCredentialActionMenu::showMenu() {
    if (m_menu) {
        // Closing deletes it.
        m_menu->close();
    }
    // Without parent: the header's blue style sheet would colour the menu too.
    m_menu = new ItemMenu();
    m_menu->setObjectName(QStringLiteral("sharedCredentialActionMenu.menu"));
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    auto *style = new TwoLineEntryStyle();
    // setStyle does not take ownership; as a child of the menu, the style is freed together with
    // it.
    style->setParent(m_menu);
    m_menu->setStyle(style);
    m_menu->setStyleSheet(QStringLiteral("QMenu::separator { height: 16px; }"));
    fillMenu();
    // Without a selection for this tile there is nothing to follow, and the menu is simply not
    // refreshed. The menu is the receiver of the connection, so the connection ends when the menu
    // is deleted.
    if (SelectedCredentials *selected = tileSelection(this, elementState(m_item).id())) {
        // "Select" and "Unselect" follow the selection while the menu is open.
        QPointer<SharedCredentialActionMenu> self(this);
        // Queued: the change may come from one of the menu's own entries, still being handled.
        connect(
            selected, &SelectedCredentials::changed, m_menu,
            [self] {
                // By the time the queued call runs, the menu may have closed, as it does after a
                // click on one of its entries; refilling is then pointless.
                if (self && self->m_menu && self->m_menu->isVisible()) {
                    self->fillMenu();
                }
            },
            Qt::QueuedConnection);
    }
    // Aligns the right edges of menu and button, with the menu just below. For a button 40 wide
    // and a menu 200 wide, x is 40 - 200 = -160 relative to the button.
    m_menu->popup(mapToGlobal(QPoint(width() - m_menu->sizeHint().width(), height())));
}

// Runs both at opening and when the selection changes. Clearing deletes the actions the menu owns,
// together with their connections, so a refill leaves no duplicate handlers; pointers from
// shownAction do not survive it.
void SharedCredentialActionMenu::fillMenu() {
    m_menu->clear();
    // Handlers act on copies: the tile may be rebuilt, or gone, before they end.
    AppContext *app = &m_app;
    const CredentialElement item = m_item;
    const QString id = elementState(item).id();
    QPointer<SelectedCredentials> selected = tileSelection(this, id);
    QPointer<QWidget> page = pageOf(parentWidget());
    // A value already held in m_isOwner takes precedence over what amIOwner returns.
    const bool isOwner = m_isOwner.value_or(amIOwner(m_app.core(), m_app.currentVault(), id));
    const bool isSelected = selected && selected->isSelected(elementState(item));
    const QColor primary(tiles::kPrimary);

    for (const SharedCredentialAction choice : sharedCredentialMenuEntries(isOwner, isSelected)) {
        QAction *action = nullptr;
        switch (choice) {
        case SharedCredentialAction::edit:
            action = m_menu->addAction(menuIcons::edit(primary), CredentialActionMenu::tr("Edit"));
            connect(action, &QAction::triggered, m_menu,
                    [app, item] { onEditPressed(*app, item); });
            break;
        case SharedCredentialAction::move:
            action = m_menu->addAction(menuIcons::moveIntoFolder(primary),
                                       CredentialActionMenu::tr("Move to folder"));
            connect(action, &QAction::triggered, m_menu, [app, item, page] {
                // The lambda is not a coroutine itself: it passes its captures by value to one,
                // whose frame keeps them. The task can therefore go on after the menu has deleted
                // the lambda.
                runDetached(app->core(), onMovePressed(*app, page, item));
            });
            break;
        case SharedCredentialAction::select:
            action =
                m_menu->addAction(menuIcons::checkBox(primary), CredentialActionMenu::tr("Select"));
            connect(action, &QAction::triggered, m_menu, [selected, item] {
                // The selection is held by a guarded pointer and may be gone by the time the entry
                // is clicked; the click then has no effect.
                if (selected) {
                    selected->select(item);
                }
            });
            break;
        case SharedCredentialAction::unselect:
            action = m_menu->addAction(menuIcons::checkBox(primary),
                                       CredentialActionMenu::tr("Unselect"));
            connect(action, &QAction::triggered, m_menu, [selected, item] {
                if (selected) {
                    selected->unselect(elementState(item));
                }
            });
            break;
        case SharedCredentialAction::unshare:
            action = m_menu->addAction(sharedMenuIcons::groupCrossedOut(primary), tr("Unshare"));
            connect(action, &QAction::triggered, m_menu, [app, item, page] {
                runDetached(app->core(), onUnsharePressed(*app, page, item));
            });
            break;
        case SharedCredentialAction::leave:
            // The separator, 16 pixels high through the menu's style sheet, keeps the destructive
            // entry away from the others and makes a slip less likely.
            m_menu->addSeparator();
            // The line feed in the text is what makes TwoLineEntryStyle draw this entry on two
            // lines; a translation without one gives an ordinary entry.
            action = m_menu->addAction(sharedMenuIcons::logOut(kMenuDangerRed),
                                       tr("No longer receive\nthis item"));
            ItemMenu::markDanger(action);
            connect(action, &QAction::triggered, m_menu, [app, item, page] {
                runDetached(app->core(), onLeavePressed(*app, page, item));
            });
            break;
        case SharedCredentialAction::delete_:
            m_menu->addSeparator();
            action = m_menu->addAction(menuIcons::deleteBin(kMenuDangerRed),
                                       CredentialActionMenu::tr("Delete"));
            ItemMenu::markDanger(action);
            connect(action, &QAction::triggered, m_menu, [app, item, page] {
                runDetached(app->core(), onDeletePressed(*app, page, item));
            });
            break;
        }
        // Relies on the switch having set an action for the choice. A new enumerator needs its own
        // case, or this line dereferences null.
        action->setObjectName(sharedCredentialActionName(choice));
    }
}

void SharedCredentialActionMenu::onEditPressed(AppContext &app, const CredentialElement &item) {
    // The editors queue their changes on the shared vault holding the item.
    trelvane::app::onEditPressed(app, item);
}

// Checks the devices, lets the user pick a folder, then moves the item. Declining the warning or
// picking no folder ends it without a message.
QCoro::Task<void> SharedCredentialActionMenu::onMovePressed(AppContext &app,
                                                            QPointer<QWidget> screen,
                                                            CredentialElement item) {
    const CurrentVault vault = app.currentVault();
    const bool upToVersion = co_await allDevicesUpToVersion(app, kSharedItemMoveMinimumVersion);
    if (!upToVersion) {
        const bool goOn = co_await showVersionWarning(sharedItemDialogOwner(screen), vault.isPro);
        if (!goOn) {
            co_return;
        }
    }
    // The check and the warning can take a while; if the user has left the page meanwhile, no
    // folder picker opens over another one.
    if (!app.navigator().shows(screen)) {
        co_return;
    }
    // A reference into the coroutine's own copy of the item, which is not moved from here, so it
    // stays valid across the awaits below.
    const CredentialElementState &state = elementState(item);
    // The folder derived from the item's present parent is handed to the picker as disabled, as
    // moving the item there would change nothing.
    QSet<QString> disabled{inSharedVault(state.parentID())};
    const std::optional<FolderForDisplay> chosen =
        co_await showFolderPicker(app, false, std::move(disabled));
    if (!chosen) {
        co_return;
    }
    // Just chooses the wording of the messages; a connector account is reported as an account.
    const bool isCode = std::holds_alternative<SecureCodeState>(item);
    const VaultItemOps ops = VaultItemOps::current(app);
    auto move = ops.moveSharedVaultIntoFolder(state.id(), chosen->id(), true);
    const auto outcome = co_await runWithLoading(std::move(move));
    if (outcome.isSuccess()) {
        TrelvaneNotifications::success(isCode ? CredentialActionMenu::tr("Secure code moved")
                                              : CredentialActionMenu::tr("Account moved"));
    } else {
        TrelvaneNotifications::error(isCode ? CredentialActionMenu::tr("Cannot move code")
                                            : CredentialActionMenu::tr("Cannot move account"));
    }
}

// Asks first, and starts the operation only on a yes. A failure is shown with its translated
// cause.
QCoro::Task<void> SharedCredentialActionMenu::onUnsharePressed(AppContext &app,
                                                               QPointer<QWidget> screen,
                                                               CredentialElement item) {
    QString cancel = QLocale().toUpper(tr("Cancel"));
    QString message = tr("It will be deleted for all recipients");
    QString ok = tr("OK");
    QString title = tr("Unshare this credential?");
    const bool confirmed = co_await showDangerConfirmation(
        sharedItemDialogOwner(screen), std::move(cancel), std::move(message), std::move(ok), title);
    if (!confirmed) {
        co_return;
    }
    // Last use of the item, so it is moved into the operation, which keeps it in its own frame.
    auto unshare = unshareSharedItem(app.core(), app.currentVault(), std::move(item));
    const auto outcome = co_await runWithLoading(std::move(unshare));
    if (outcome.isSuccess()) {
        TrelvaneNotifications::success(tr("Credential unshared"));
    } else {
        TrelvaneNotifications::error(
            tr("Cannot unshare credential: ") +
            TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer()));
    }
}

// Follows the same steps as unsharing, but the dialog has no title and a failure is reported
// without its cause. What is left is the shared vault found by the item's id.
QCoro::Task<void> SharedCredentialActionMenu::onLeavePressed(AppContext &app,
                                                             QPointer<QWidget> screen,
                                                             CredentialElement item) {
    QString cancel = QLocale().toUpper(tr("Cancel"));
    QString message = tr("No longer receive this item?");
    QString ok = tr("OK");
    const bool confirmed = co_await showDangerConfirmation(
        sharedItemDialogOwner(screen), std::move(cancel), std::move(message), std::move(ok));
    if (!confirmed) {
        co_return;
    }
    auto leave = leaveSharedVaultOf(app.core(), app.currentVault(), elementState(item).id());
    const auto outcome = co_await runWithLoading(std::move(leave));
    if (outcome.isSuccess()) {
        TrelvaneNotifications::success(tr("You no longer receive this item"));
    } else {
        TrelvaneNotifications::error(tr("Cannot unsubscribe"));
    }
}

QCoro::Task<void> SharedCredentialActionMenu::onDeletePressed(AppContext &app,
                                                              QPointer<QWidget> screen,
                                                              CredentialElement item) {
    // Tested before the confirmation, so the user is not asked to approve a deletion that is then
    // refused. The account must lose its TOTP key before it can be deleted here.
    if (sharedItemHasTotp(item)) {
        co_await showTotpDeletionRefusal(sharedItemDialogOwner(screen));
        co_return;
    }
    QString title = tr("Delete this shared credential?");
    QString message = tr("It will be deleted for all recipients");
    const bool confirmed = co_await showDeletionConfirmationDialog(
        sharedItemDialogOwner(screen), std::move(message), std::move(title));
    if (!confirmed) {
        co_return;
    }
    auto deletion = deleteSharedVaultOf(app.core(), app.currentVault(), elementState(item).id());
    const auto outcome = co_await runWithLoading(std::move(deletion));
    if (outcome.isSuccess()) {
        TrelvaneNotifications::success(tr("Shared credential successfully deleted"));
    } else {
        TrelvaneNotifications::error(
            tr("Cannot delete this shared credential: ") +
            TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer()));
    }
}

} // namespace trelvane::app
