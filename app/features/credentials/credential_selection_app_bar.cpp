/*
 * Builds the bar shown while credentials are ticked and runs its bulk move and deletion as
 * coroutines. The bar keeps no list of its own: its buttons read or change the shared
 * SelectedCredentials, whose changed signal leads back to refresh(), where the count and the
 * enabled buttons are set. Both bulk actions work on a copy of the list taken at the click. They
 * first ask the user and run their checks, then start one task per item with synchronisation
 * switched off, save the edits, and end with a single synchronisation. Ticks are dropped at the
 * very end, so an early return leaves them in place.
 */
#include "app/features/credentials/credential_selection_app_bar.h"
#include "app/features/credentials/item_menu_look.h"

#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/credentials/credential_action_menu.h"
#include "app/features/credentials/folder_menu.h"
#include "app/features/credentials/folder_picker.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/features/credentials/vault_access.h"
#include "app/features/items/item_operations.h"
#include "app/l10n/translations.h"
#include "app/shell/detached.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/control_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <utility>
#include <vector>

namespace trelvane::app {

namespace {

// The width is in the units of the icon drawings below, whose coordinates run from 0 to 1: the
// default 0.08 gives a stroke of about 2 pixels on a 24 pixel icon (0.08 * 24 = 1.92).
QPen strokePen(const QColor &color, qreal width = 0.08) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Three lines of a list and a minus sign.
QIcon playlistRemoveIcon(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        painter.setPen(strokePen(c));
        painter.drawLine(QPointF(0.12, 0.26), QPointF(0.72, 0.26));
        painter.drawLine(QPointF(0.12, 0.44), QPointF(0.72, 0.44));
        // The third line stops at 0.46, short of the other two, to leave room for the minus sign
        // that starts at 0.58.
        painter.drawLine(QPointF(0.12, 0.62), QPointF(0.46, 0.62));
        painter.drawLine(QPointF(0.58, 0.72), QPointF(0.9, 0.72));
    });
}

// Two ticks, each followed by a line.
QIcon checklistIcon(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        painter.setPen(strokePen(c));
        // One pass draws one tick and its line around the height y. For y = 0.3 the tick goes from
        // (0.1, 0.3) down to (0.2, 0.39) and up to (0.38, 0.2).
        for (const qreal y : {0.3, 0.7}) {
            painter.drawPolyline(
                QPolygonF({QPointF(0.1, y), QPointF(0.2, y + 0.09), QPointF(0.38, y - 0.1)}));
            painter.drawLine(QPointF(0.5, y), QPointF(0.9, y));
        }
    });
}

// A sheet with a folded corner and an arrow going right through it.
QIcon fileMoveIcon(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        QPainterPath sheet;
        sheet.moveTo(0.2, 0.1);
        sheet.lineTo(0.58, 0.1);
        sheet.lineTo(0.8, 0.32);
        sheet.lineTo(0.8, 0.9);
        sheet.lineTo(0.2, 0.9);
        sheet.closeSubpath();
        painter.fillPath(sheet, c);
        // White and not `c`: the arrow lies on the sheet just filled with `c` and would vanish in
        // that colour.
        QPen pen = strokePen(Qt::white, 0.07);
        painter.setPen(pen);
        painter.drawLine(QPointF(0.32, 0.58), QPointF(0.66, 0.58));
        painter.drawLine(QPointF(0.55, 0.47), QPointF(0.66, 0.58));
        painter.drawLine(QPointF(0.55, 0.69), QPointF(0.66, 0.58));
    });
}

QToolButton *makeIconButton(const char *objectName, const QString &tip, const QIcon &icon,
                            QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setToolTip(tip);
    // The button shows no text, so the tip also serves as the name a screen reader announces.
    button->setAccessibleName(tip);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// False for an empty list. One such item among the selected is enough to disable deletion in
// refresh() and to bar shared folders as the destination of a move.
bool anyOneElementShared(const QList<CredentialElement> &items) {
    return std::any_of(items.cbegin(), items.cend(), [](const CredentialElement &item) {
        return elementState(item).isOneElementSharedVault();
    });
}

// The test reads the id's text: a slash means the item lives inside a shared vault. A batch with
// one such item needs the full synchronisation instead of the one for the vault alone.
bool anyInsideSharedVault(const QList<CredentialElement> &items) {
    return std::any_of(items.cbegin(), items.cend(), [](const CredentialElement &item) {
        return elementState(item).id().contains(u'/');
    });
}

// Whether a selected internet account holds a TOTP key as the current vault has it now: the
// list may hold copies taken before another device's synchronisation added one.
bool anyTotpNow(AppContext &app, const QList<CredentialElement> &selected) {
    // The selected copies are looked at first, as they need no tree. Ids of accounts without a key
    // are gathered on the way and then looked up in the current tree: if the copy of account "a1"
    // has no key but the tree's "a1" has one, the answer is true.
    QSet<QString> accounts;
    for (const CredentialElement &item : selected) {
        if (isInternetAccountWithTotp(item)) {
            return true;
        }
        if (std::holds_alternative<InternetAccountState>(item)) {
            accounts.insert(elementState(item).id());
        }
    }
    // No internet account is selected, so the tree need not be fetched.
    if (accounts.isEmpty()) {
        return false;
    }
    const FolderTree root = currentFolderTree(app);
    return !root.allElementsWhere([&accounts](const CredentialElement &item) {
                    return isInternetAccountWithTotp(item) &&
                           accounts.contains(elementState(item).id());
                })
                .isEmpty();
}

// The arguments are taken by value because the coroutine goes on after the loop that called it has
// moved to the next item; its frame keeps them alive across the waits. The `false` passed to each
// operation leaves the synchronisation to synchroniseBatch().
QCoro::Task<void> moveWithoutSync(VaultItemOps ops, CredentialElement item, QString destination) {
    const QString id = elementState(item).id();
    // This test has to come before those on the kind: a one-item shared vault also holds one of
    // the three kinds, but it is the vault that must be moved, not the item in it.
    if (elementState(item).isOneElementSharedVault()) {
        co_await ops.moveSharedVaultIntoFolder(id, std::move(destination), false);
    } else if (std::holds_alternative<SecureCodeState>(item)) {
        co_await ops.moveSecureCode(id, std::move(destination), false);
    } else if (std::holds_alternative<ConnectorAccountState>(item)) {
        co_await ops.moveConnectorAccount(id, std::move(destination), false);
    } else {
        co_await ops.moveInternetAccount(id, std::move(destination), false);
    }
}

// The batch's one synchronisation: the whole account when a shared vault took part, the vault
// alone otherwise. Its failures are the synchronisation indicator's to show.
QCoro::Task<void> synchroniseBatch(VaultItemOps ops, bool full) {
    // No exception leaves this coroutine, so a move can start it detached and a deletion can await
    // it without losing the reset of the selection that follows.
    try {
        if (full) {
            co_await ops.fullSynchro();
        } else {
            co_await ops.vaultSynchro();
        }
    } catch (...) {
        // The vault went away meanwhile: nothing left to synchronise.
    }
}

// Runs `deletion` as a task of its own, so that a refusal raised before its first wait is kept
// in the task like any other.
QCoro::Task<void> startDeletion(const CredentialDeletion &deletion, VaultItemOps ops,
                                CredentialElement item) {
    // `ops` and `item` are copies in this frame, so the references handed to `deletion` stay valid
    // until it ends. `deletion` itself is a reference: the caller must keep the function alive
    // until the task is done, as deleteSelectedCredentials() does with its own parameter.
    co_await deletion(ops, item);
}

void showLoading() {
    // The app is looked up at the time of the call and may be absent, in which case nothing
    // happens. hideLoading() runs after waits, when the app may have gone away.
    if (AppContext *app = tryGlobalAppRef()) {
        app->loading().show();
    }
}

void hideLoading() {
    if (AppContext *app = tryGlobalAppRef()) {
        app->loading().hide();
    }
}

} // namespace

// The bar owns neither `app` nor `selection`. The selection is kept in a QPointer, which turns
// null when it is deleted, so the click handlers test it before use; `app` is a plain reference
// and must outlive the bar.
CredentialSelectionAppBar::CredentialSelectionAppBar(AppContext &app,
                                                     SelectedCredentials &selection,
                                                     FilteredTree filteredTree, QWidget *parent)
    : QWidget(parent), m_app(app), m_selection(&selection),
      m_filteredTree(std::move(filteredTree)) {
    setObjectName(QStringLiteral("credentialSelectionAppBar"));
    // A widget of its own class paints its style sheet background only when asked to.
    setAttribute(Qt::WA_StyledBackground, true);
    // The rule names the object so that the background applies to the bar and does not spread to
    // its buttons and title. It must match the object name set above.
    setStyleSheet(QStringLiteral("#credentialSelectionAppBar { background: %1; }")
                      .arg(colors::surface.name()));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);

    m_close = makeIconButton("selectionClose", tr("Exit selection mode"),
                             controlIcons::close(colors::primary), this);
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_selection) {
            m_selection->reset();
        }
    });
    row->addWidget(m_close);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("selectionTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setProperty("role", QStringLiteral("title"));
    m_title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px; color: %1;")
                               .arg(colors::primary.name()));
    // The stretch of 1 gives the title all the free width, which pushes the four action buttons to
    // the right edge.
    row->addWidget(m_title, 1);

    m_unselectAll = makeIconButton("selectionUnselectAll", tr("Unselect all"),
                                   playlistRemoveIcon(colors::primary), this);
    connect(m_unselectAll, &QToolButton::clicked, this, [this] {
        if (m_selection) {
            m_selection->unselectAll();
        }
    });
    row->addWidget(m_unselectAll);

    m_selectAll = makeIconButton("selectionSelectAll", tr("Select all"),
                                 checklistIcon(colors::primary), this);
    connect(m_selectAll, &QToolButton::clicked, this, &CredentialSelectionAppBar::selectAll);
    row->addWidget(m_selectAll);

    m_move =
        makeIconButton("selectionMove", tr("Move to folder"), fileMoveIcon(colors::primary), this);
    connect(m_move, &QToolButton::clicked, this, [this] {
        // The selection may be gone or hold no list, and reading an empty value would be
        // undefined. Past this test the list is copied into the coroutine's parameter, so ticks
        // changed while the folder picker is open do not alter what is moved.
        if (!m_selection || !m_selection->value()) {
            return;
        }
        runDetached(m_app.core(),
                    moveSelectedCredentials(m_app, m_selection, *m_selection->value()));
    });
    row->addWidget(m_move);

    m_delete = makeIconButton("selectionDelete", tr("Delete selected items"),
                              menuIcons::deleteBin(colors::primary), this);
    connect(m_delete, &QToolButton::clicked, this, [this] {
        if (!m_selection || !m_selection->value()) {
            return;
        }
        // The deletion function is left to its default, deleteCredentialWithoutSync(). The page is
        // passed for the dialogs because the coroutine may outlast this bar.
        runDetached(m_app.core(), deleteSelectedCredentials(m_app, ownerScreen(), m_selection,
                                                            *m_selection->value()));
    });
    row->addWidget(m_delete);

    connect(&selection, &SelectedCredentials::changed, this, &CredentialSelectionAppBar::refresh);
    // Sets the count and the buttons for ticks that exist already; the signal tells of later
    // changes alone. All the child widgets must have been made by now, as refresh() uses them
    // without a test.
    refresh();
}

QSize CredentialSelectionAppBar::sizeHint() const {
    return {QWidget::sizeHint().width(), kHeight};
}

void CredentialSelectionAppBar::refresh() {
    // A selection that is gone or holds no list counts as empty: the title reads "0 selected" and
    // unselect all, move and delete are disabled.
    const QList<CredentialElement> selected =
        m_selection ? m_selection->value().value_or(QList<CredentialElement>())
                    : QList<CredentialElement>();
    const qsizetype n = selected.size();
    const bool shared = anyOneElementShared(selected);
    m_title->setText(tr("%1 selected").arg(n));
    m_title->setAccessibleName(m_title->text());
    m_unselectAll->setEnabled(n > 0);
    m_move->setEnabled(n > 0);
    // With three items ticked, one of them a one-item shared vault, moving stays possible but
    // deletion is disabled for the whole selection.
    m_delete->setEnabled(n > 0 && !shared);
}

void CredentialSelectionAppBar::selectAll() {
    if (!m_selection) {
        return;
    }
    // The tree is asked for at each click, so the ticks follow the filter and search in force now.
    // The items are copied out of it before the selection changes, and the pointer is not used
    // after that.
    const FolderTree *tree = m_filteredTree ? m_filteredTree() : nullptr;
    const QList<CredentialElement> items =
        tree ? selectableCredentials(*tree) : QList<CredentialElement>();
    // One change for the whole list: each tick would otherwise repaint the list and this bar.
    m_selection->unselectAll();
    // With nothing to tick the selection stays emptied. The return also protects constLast()
    // below, which needs at least one item.
    if (items.isEmpty()) {
        return;
    }
    {
        // Signals are held back for all items but the last. With five items, 0 to 3 are ticked
        // silently and item 4 is ticked after the blocker is gone, which announces the whole list
        // at once. Widening the blocker's scope over that last call would leave the bar with an
        // old count.
        const QSignalBlocker quiet(m_selection.data());
        for (qsizetype i = 0; i + 1 < items.size(); ++i) {
            m_selection->select(items.at(i));
        }
    }
    m_selection->select(items.constLast());
}

QPointer<QWidget> CredentialSelectionAppBar::ownerScreen() {
    // The nearest Screen above the bar is taken. Without one the answer is the top-level window,
    // which is the bar itself when it has no parent.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (qobject_cast<Screen *>(up)) {
            return up;
        }
    }
    return window();
}

QList<CredentialElement> selectableCredentials(const FolderTree &tree) {
    // An item with id "abc" is kept. One with id "v1/abc" is left out when its vault holds several
    // items and kept when it is a one-item shared vault.
    return tree.allElementsWhere([](const CredentialElement &item) {
        const CredentialElementState &state = elementState(item);
        return !state.id().contains(u'/') || state.isOneElementSharedVault();
    });
}

QCoro::Task<void> moveSelectedCredentials(AppContext &app, QPointer<SelectedCredentials> selection,
                                          QList<CredentialElement> selected) {
    if (selected.isEmpty()) {
        co_return;
    }
    // A shared vault cannot be placed inside another one.
    const bool canPickSharedFolders = !anyOneElementShared(selected);
    QSet<QString> noDisabledFolder;
    const std::optional<FolderForDisplay> chosen =
        co_await showFolderPicker(app, canPickSharedFolders, std::move(noDisabledFolder));
    // The picker was closed without a choice: nothing is moved and the ticks stay.
    if (!chosen) {
        co_return;
    }
    // Read after the picker's wait, so that the ownership test and the moves both refer to the
    // vault that is current now.
    const CurrentVault vault = app.currentVault();
    const QString destination = chosen->id();
    // Covers the shared vault itself and the folders in it: a folder with id "v1/f2" is not a
    // shared vault, yet its slash shows that it lies in one.
    const bool intoSharedVault = chosen->isSharedVault() || destination.contains(u'/');
    // Tested before any move starts, so a refusal leaves nothing half done.
    if (intoSharedVault && !amIOwner(app.core(), vault, destination)) {
        TrelvaneNotifications::info(
            CredentialSelectionAppBar::tr("You do not have write access to this shared vault"));
        co_return;
    }
    const VaultItemOps ops(app.core(), vault);
    std::vector<QCoro::Task<void>> moves;
    moves.reserve(selected.size());
    for (const CredentialElement &item : std::as_const(selected)) {
        // A QCoro task starts running when it is created, so the moves overlap at their waits
        // instead of running one after the other.
        moves.push_back(moveWithoutSync(ops, item, destination));
    }
    // The moves and the saving become one task, so the loading overlay covers both and a failure
    // in either ends in the single error below.
    auto all = thenSaveEdits(ops, awaitAllEdits(std::move(moves)));
    const auto outcome = co_await runWithLoading(std::move(all));
    if (outcome.isFailure()) {
        // The moves that went through stay queued; the next synchronisation sends them.
        TrelvaneNotifications::error(CredentialSelectionAppBar::tr("Cannot move selected item(s)"));
        co_return;
    }
    // Not awaited: the success message does not depend on the network. Moving "a" between private
    // folders synchronises the vault alone; moving "v1/a" out, or anything into a shared vault,
    // takes the full synchronisation.
    runDetached(app.core(),
                synchroniseBatch(ops, intoSharedVault || anyInsideSharedVault(selected)));
    TrelvaneNotifications::success(CredentialSelectionAppBar::tr("Items moved"));
    if (selection) {
        selection->reset();
    }
}

QCoro::Task<void> deleteCredentialWithoutSync(const VaultItemOps &ops,
                                              const CredentialElement &item) {
    // Copies: the caller's arguments may be gone before the deletion ends.
    const VaultItemOps vaultOps = ops;
    const CredentialElement element = item;
    // The pointers lead into the local `element`, which therefore has to stay in the frame during
    // the waits. A connector account is deleted by its whole state, the other two kinds by their
    // id.
    if (const auto *code = std::get_if<SecureCodeState>(&element)) {
        co_await vaultOps.deleteSecureCode(code->id(), false);
    } else if (const auto *connector = std::get_if<ConnectorAccountState>(&element)) {
        co_await vaultOps.deleteConnectorAccount(*connector, false);
    } else {
        co_await vaultOps.deleteInternetAccount(elementState(element).id(), false);
    }
}

QCoro::Task<void> deleteSelectedCredentials(AppContext &app, QPointer<QWidget> owner,
                                            QPointer<SelectedCredentials> selection,
                                            QList<CredentialElement> selected,
                                            CredentialDeletion deletion) {
    if (selected.isEmpty()) {
        co_return;
    }
    // A single account with a TOTP key stops the whole batch: with ten items ticked and one key
    // among them, none is deleted.
    if (anyTotpNow(app, selected)) {
        // The page may have been closed meanwhile; the dialog then gets no parent.
        co_await showTotpDeletionRefusal(owner ? owner.data() : nullptr);
        co_return;
    }
    const qsizetype n = selected.size();
    QString question = n == 1 ? CredentialSelectionAppBar::tr("Delete this item?")
                              : CredentialSelectionAppBar::tr("Delete these %1 items?").arg(n);
    const bool confirmed = co_await showDeletionConfirmationDialog(owner ? owner.data() : nullptr,
                                                                   std::move(question));
    if (!confirmed) {
        co_return;
    }
    // A key may have arrived while the question was shown.
    if (anyTotpNow(app, selected)) {
        co_await showTotpDeletionRefusal(owner ? owner.data() : nullptr);
        co_return;
    }

    // Taken after the dialogs, so the deletions go to the vault that is current now and not at the
    // click.
    const VaultItemOps ops = VaultItemOps::current(app);
    // Every deletion starts now; they only queue events and interleave at their waits.
    std::vector<std::pair<CredentialElement, QCoro::Task<void>>> running;
    running.reserve(selected.size());
    for (const CredentialElement &item : std::as_const(selected)) {
        // Each task is kept beside its item so that a refusal can later be reported with the
        // item's name.
        running.emplace_back(item, startDeletion(deletion, ops, item));
    }
    showLoading();
    std::vector<std::pair<CredentialElement, CoreFailure>> failures;
    for (auto &[item, task] : running) {
        // toEither() hands a failure back as a value. One refused item therefore does not end the
        // loop, and no refusal jumps past hideLoading(). The tasks are already running together;
        // awaiting them in turn keeps the failures in the order of the selection.
        const auto outcome = co_await toEither(std::move(task));
        if (outcome.isFailure()) {
            failures.emplace_back(item, outcome.failure());
        }
    }
    // Nothing is said deleted before the deletions are written to this device.
    Outcome<void> saved{Done()};
    // With one refusal out of three there are two deletions to save. With three out of three there
    // is nothing to save, and `saved` keeps its initial success, so the report falls to the test
    // for a complete refusal.
    if (failures.size() < running.size()) {
        saved = co_await toEither(ops.saveEdits());
    }
    hideLoading();
    // The deletions could not be written: no item is reported as deleted, nothing is synchronised
    // and the ticks stay.
    if (saved.isFailure()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(saved.failure().pointer()));
        co_return;
    }

    // When all are refused, one general message replaces a toast per item.
    if (failures.size() == running.size()) {
        TrelvaneNotifications::error(
            CredentialSelectionAppBar::tr("Cannot delete selected item(s)"));
        co_return;
    }
    // Some went through and some did not: one success toast comes first, then one error per
    // distinct text. A batch without a refusal shows no toast here.
    if (!failures.empty()) {
        QList<QPair<QString, NotificationType>> toasts{
            {CredentialSelectionAppBar::tr("Items deleted"), NotificationType::success}};
        QSet<QString> shown;
        for (const auto &[item, failure] : std::as_const(failures)) {
            const QString text = CredentialSelectionAppBar::tr("Cannot delete credential %1:\n%2")
                                     .arg(elementState(item).name(),
                                          TrelvaneCoreExceptionTranslations::t(failure.pointer()));
            // Two items of one name refused for one reason read the same: shown once.
            if (!shown.contains(text)) {
                shown.insert(text);
                toasts.append({text, NotificationType::error});
            }
        }
        TrelvaneNotifications::notifyMultiple(toasts);
    }
    // Awaited, unlike after a move, so the ticks last until the synchronisation has ended. The
    // selection may be deleted during that wait, hence the test that follows.
    co_await synchroniseBatch(ops, anyInsideSharedVault(selected));
    if (selection) {
        selection->reset();
    }
}

} // namespace trelvane::app
